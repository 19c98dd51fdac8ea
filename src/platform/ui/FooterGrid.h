#pragma once
#include <QMap>
#include <QTableView>

namespace platform::ui {

// Table view with the grid suite's footer: a row of cells under the data rows, one under each
// column, following the columns' widths and horizontal scrolling; a cell may show a summary text.
class TFooterGrid : public QTableView {
    Q_OBJECT
public:
    TFooterGrid(QWidget* parent, const QString& name);

    void SetFooterText(int column, const QString& text);
    QString FooterText(int column) const { return FTexts.value(column); }
    // The footer row, and one column's cell in the footer's coordinates.
    QWidget* Footer() const;
    QRect FooterCellRect(int column) const;

protected:
    void updateGeometries() override;

private:
    class TFooterRow;
    TFooterRow* FFooter;
    QMap<int, QString> FTexts;
};

}   // namespace platform::ui
