#pragma once
#include "platform/db/QueryModel.h"
#include "platform/ui/Controls.h"

#include <QTableView>
#include <memory>
#include <vector>

namespace platform::ui {

// Links a grid to the query it shows.
class TDataSource : public QObject {
    Q_OBJECT
public:
    TDataSource(QObject* owner, const QString& name, platform::db::TQuery* dataSet = nullptr);
    platform::db::TQuery* DataSet() const { return FDataSet; }
    void SetDataSet(platform::db::TQuery* q);
Q_SIGNALS:
    void dataSetChanged();

private:
    QPointer<platform::db::TQuery> FDataSet;
};

class TDBGrid;

// One grid column: a visible field of the query, in field order.
class TColumn {
public:
    int Index() const { return FIndex; }
    QString FieldName() const { return FFieldName; }
    platform::db::TField* Field() const;
    TDBGrid* Grid() const { return FGrid; }

private:
    friend class TDBGrid;
    TDBGrid* FGrid = nullptr;
    int FIndex = 0;
    QString FFieldName;
};

// Colours of one cell, for a handler that paints some cells differently.
struct TCellColors {
    QColor Background;
    QColor Text;
    bool Bold = false;
};

// Data grid over a query: one column per visible field titled by its display label, the current
// row follows the query's, title clicks reported with the column, read-only unless a check-box
// column is set, Tab moves between cells.
class TDBGrid : public TWinControl<QTableView>, public TColumnSelector {
    Q_OBJECT
public:
    TDBGrid(QWidget* parent, const QString& name);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* ds);
    platform::db::TQuery* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TColumn* Columns(int index) const;
    TColumn* ColumnByFieldName(const QString& name) const;
    TColumn* SelectedField() const { return Columns(SelectedIndex()); }

    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;
    int FieldCount() const override { return ColumnCount(); }

    // The column of this field shows a check box: checked when the value is `checkedValue`; a click
    // or the space bar on it writes the other value into the query's row (a local, cached edit).
    void SetCheckBoxColumn(const QString& fieldName, const QVariant& checkedValue = 1, const QVariant& uncheckedValue = 0);
    QString CheckBoxField() const { return FCheckField; }
    bool IsChecked(int row) const;
    void SetChecked(int row, bool on);

    std::function<void(TColumn* Column)> OnTitleClick;
    // Called for each painted cell; `row` is the query row (0-based).
    std::function<void(TDBGrid* Sender, int row, TColumn* Column, TCellColors& colors)> OnCustomDrawCell;

    platform::db::TQueryModel* Model() const { return FModel; }
    // Colours a painted cell would get (what OnCustomDrawCell decides), for tests and printing.
    TCellColors CellColors(int row, int column) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Rebuild();
    void FollowQueryRow();
    friend class TColumn;
    QPointer<TDataSource> FDataSource;
    platform::db::TQueryModel* FModel;
    std::vector<std::unique_ptr<TColumn>> FColumns;
    QString FCheckField;
    QVariant FChecked = 1, FUnchecked = 0;
    bool FSyncing = false;
    QMetaObject::Connection FScrollConnection;
};

}   // namespace platform::ui
