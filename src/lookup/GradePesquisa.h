#pragma once
// The read-only grid of the lookup dialogs: one column per visible field of a query, the grid's
// current row and the query's current row kept together, title clicks reported by field name.
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/ui/Controls.h"

#include <QHeaderView>
#include <QTableView>
#include <functional>

namespace lookup {

class TGradePesquisa : public platform::ui::TWinControl<QTableView> {
    Q_OBJECT
public:
    TGradePesquisa(QWidget* parent, const QString& name);

    void SetDataSet(platform::db::TQuery* query);
    platform::db::TQuery* DataSet() const { return FModel->Query(); }
    platform::db::TQueryModel* Model() const { return FModel; }

    // Title click: the name of the field behind the clicked column.
    std::function<void(const QString& FieldName)> OnTitleClick;

    // Names of the fields shown, in column order.
    QStringList ColumnFieldNames() const;
    // Model column showing a field, -1 when hidden or absent.
    int ColumnOfField(const QString& fieldName) const;
    // Centre of a column's title / of a cell, in the header's and the viewport's coordinates.
    QPoint TitlePoint(int column) const;
    QPoint CellPoint(int row, int column) const;

private:
    void FollowQuery();
    platform::db::TQueryModel* FModel;
    bool FSyncing = false;
};

} // namespace lookup
