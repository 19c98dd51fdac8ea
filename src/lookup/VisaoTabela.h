#pragma once
// The table view of the multi-select lookup dialog: a fixed set of columns, each bound by name to
// a field of a query, shown or hidden one by one; a check-box column edits the query's local
// cache; cell colours come from a drawing handler.
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>

namespace lookup {

class TVisaoTabela;

class TColunaVisao : public QObject {
    Q_OBJECT
public:
    TColunaVisao(TVisaoTabela* view, const QString& name, int index);
    QString FieldName;   // the field it shows; empty or unknown: an empty column
    QString Caption;   // empty: the field's label
    bool CheckBox = false;   // 1 checked, 0 unchecked; a click edits the field in the cache
    bool ReadOnly = true;
    int MinWidth = 0;
    int Index() const { return FIndex; }
    bool Visible() const;
    void SetVisible(bool on);

private:
    TVisaoTabela* FView;
    int FIndex;
};

// Colours of one cell: the handler may change both.
struct TCoresCelula {
    QColor Texto;
    QColor Fundo;
};

class TVisaoTabela : public platform::ui::TWinControl<QTableView> {
    Q_OBJECT
public:
    TVisaoTabela(QWidget* parent, const QString& name, const QStringList& columnNames);

    void SetDataSet(platform::db::TQuery* query);
    platform::db::TQuery* DataSet() const { return FQuery; }
    TColunaVisao* Coluna(int index) const { return FColunas.at(index); }
    int ColumnCount() const { return FColunas.size(); }

    // The text a column shows in a row (empty when unbound).
    QString Texto(int row, int column) const;
    // Automatic widths share the view's width among the columns; off, each column keeps its own.
    void SetColumnAutoWidth(bool on);
    bool ColumnAutoWidth() const { return FAutoWidth; }
    void ApplyBestFit();
    // Repaints and re-reads captions and visibility after the columns were changed.
    void Refresh();

    // Runs for every cell drawn: row, column, whether the row is the focused one.
    std::function<void(int Row, int Column, bool Focused, TCoresCelula& Cores)> OnCustomDrawCell;

    QPoint CellPoint(int row, int column) const;

private:
    friend class TModeloVisao;
    void FollowQuery();
    platform::db::TQuery* FQuery = nullptr;
    QList<TColunaVisao*> FColunas;
    class TModeloVisao* FModelo;
    bool FAutoWidth = true;
    bool FSyncing = false;
};

}   // namespace lookup
