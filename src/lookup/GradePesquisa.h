#pragma once
// The read-only grid of the lookup dialogs: one column per visible field of a query, the grid's
// current row and the query's current row kept together, title clicks reported by field name.
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/ui/Controls.h"

#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <functional>

namespace lookup {

// The width every lookup grid gives a column: the wider of its title and its field's display width
// (for text of a known size, that size in characters, as the original grid did; otherwise the
// longest text among the first rows), capped so one long field cannot push the others out of sight.
int LarguraDaColuna(const QTableView* grid, int column, const platform::db::TField* field);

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
    // Sizes the columns by LarguraDaColuna; a column the user resized keeps the user's width while
    // the grid shows the same fields.
    void AjustaColunas();
    platform::db::TQueryModel* FModel;
    bool FSyncing = false;
    bool FAjustando = false;
    QStringList FCamposAjustados;
    QHash<QString, int> FLarguras;   // by field: the width the rule or the user gave
    QSet<QString> FLarguraDoUsuario;
};

}   // namespace lookup
