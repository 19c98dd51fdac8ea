/*
 * Puts a query's rows into a QTableView through an internal table model that reads each cell
 * straight from the query by row and field index, with columns matched to fields by name. The view
 * and the query follow each other's current row: moving the view's current row sets the query's
 * record number, and the query's opened and scrolled signals move the view's current index back,
 * with FSyncing keeping one move from echoing into the other. Check-box columns write 0 or 1 into
 * their field through Edit and Post, and cell colours come from OnCustomDrawCell. Calls into query
 * code and the handler go through Dispatch, so exceptions are reported instead of crossing Qt's
 * event loop.
 */
#include "lookup/VisaoTabela.h"

#include "lookup/GradePesquisa.h"
#include "platform/app/Application.h"

#include <QHeaderView>

namespace lookup {

using platform::app::Dispatch;
using platform::db::TField;
using platform::db::TQuery;

// The model holds no data of its own: every method reads the view's query and column list, so it
// has to be reset whenever either of them changes.
class TModeloVisao : public QAbstractTableModel {
public:
    explicit TModeloVisao(TVisaoTabela* view) : QAbstractTableModel(view), V(view) {}
    TVisaoTabela* V;

    // Resolves the field on every call. It is null when the query is missing or closed, when the
    // column has no FieldName, or when FindField returns null for that name.
    TField* Campo(int column) const
    {
        TQuery* q = V->FQuery;
        if (!q || !q->Active()) return nullptr;
        const QString& nome = V->FColunas.at(column)->FieldName;
        return nome.isEmpty() ? nullptr : q->FindField(nome);
    }
    int rowCount(const QModelIndex& p = QModelIndex()) const override
    {
        // A flat table: child indexes have no rows, and a missing or closed query shows zero rows
        // while the columns stay.
        return p.isValid() || !V->FQuery || !V->FQuery->Active() ? 0 : V->FQuery->RecordCount();
    }
    int columnCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : V->FColunas.size(); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal) return QVariant();
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole) return QVariant();
        const TColunaVisao* c = V->FColunas.at(section);
        // Only a null Caption falls back to the field label; an empty but non-null caption gives a
        // blank header.
        if (!c->Caption.isNull()) return c->Caption;
        const TField* f = Campo(section);
        return f ? f->DisplayLabel() : QString();
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (V->FColunas.at(i.column())->CheckBox) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        TQuery* q = V->FQuery;
        if (!i.isValid() || !q || !q->Active() || i.row() >= q->RecordCount()) return QVariant();
        const TColunaVisao* c = V->FColunas.at(i.column());
        const TField* f = Campo(i.column());
        if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
            // The colours are black on white unless the handler changes them. Focus means the
            // query's current record, because the view's own selection is turned off.
            TCoresCelula cores{QColor(Qt::black), QColor(Qt::white)};
            const bool focada = i.row() == q->CurrentRow();
            if (V->OnCustomDrawCell) Dispatch(V, [&] { V->OnCustomDrawCell(i.row(), i.column(), focada, cores); });
            return role == Qt::ForegroundRole ? cores.Texto : cores.Fundo;
        }
        if (!f) return QVariant();
        if (c->CheckBox) {
            // A field value of 1 is checked; any other value, including a null one that converts
            // to 0, is unchecked.
            if (role == Qt::CheckStateRole) return q->ValueAt(i.row(), f->Index()).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        }
        if (role == Qt::DisplayRole) return q->DisplayTextAt(i.row(), f->Index());
        return QVariant();
    }
    bool setData(const QModelIndex& i, const QVariant& value, int role) override
    {
        TQuery* q = V->FQuery;
        TField* f = Campo(i.column());
        // Only check-box columns accept edits, and only through the check state; anything else
        // returns false.
        if (role != Qt::CheckStateRole || !f || !V->FColunas.at(i.column())->CheckBox) return false;
        bool ok = false;
        Dispatch(V, [&] {
            // Record numbers are 1-based, so view row 0 is record 1. If any step throws, ok stays
            // false, the error is reported and no change is announced.
            q->SetRecNo(i.row() + 1);
            q->Edit();
            f->SetValue(value.toInt() == Qt::Checked ? 1 : 0);
            q->Post();
            ok = true;
        });
        // Every column of the row is announced as changed, not just the clicked cell.
        if (ok) Q_EMIT dataChanged(index(i.row(), 0), index(i.row(), columnCount() - 1));
        return ok;
    }
    void Reset()
    {
        // An empty begin/end pair makes attached views drop their cached row and column counts and
        // query everything again.
        beginResetModel();
        endResetModel();
    }
    void Row(int r)
    {
        if (r >= 0 && r < rowCount()) Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
};

TColunaVisao::TColunaVisao(TVisaoTabela* view, const QString& name, int index) : QObject(view), FView(view), FIndex(index)
{
    setObjectName(name);
}

bool TColunaVisao::Visible() const { return !FView->isColumnHidden(FIndex); }

void TColunaVisao::SetVisible(bool on) { FView->setColumnHidden(FIndex, !on); }

TVisaoTabela::TVisaoTabela(QWidget* parent, const QString& name, const QStringList& columnNames)
    : TWinControl<QTableView>(parent, name)
{
    // Column i gets index i, which must match the model's column number because Visible and
    // SetVisible use it.
    for (int i = 0; i < columnNames.size(); ++i) FColunas << new TColunaVisao(this, columnNames.at(i), i);
    FModelo = new TModeloVisao(this);
    setModel(FModelo);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);   // the drawing handler paints the focused row
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    SetColumnAutoWidth(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                // FSyncing is set while FollowQuery moves the index, so a move that came from the
                // query is not written back to it.
                if (FSyncing || !cur.isValid() || !FQuery || !FQuery->Active()) return;
                if (FQuery->CurrentRow() != cur.row()) Dispatch(this, [&] { FQuery->SetRecNo(cur.row() + 1); });
                // Both the old row and the new row repaint, because the focused flag passed to the
                // drawing handler changes for each.
                FModelo->Row(prev.row());
                FModelo->Row(cur.row());
            });
}

void TVisaoTabela::SetDataSet(TQuery* query)
{
    // Drops every connection from the old query to this view, so its signals no longer reach the
    // model.
    if (FQuery) disconnect(FQuery, nullptr, this, nullptr);
    FQuery = query;
    if (query) {
        // Opening changes the row count, so the model is reset first and then the current index
        // moves to the query's record.
        connect(query, &TQuery::opened, this, [this] {
            FModelo->Reset();
            FollowQuery();
        });
        connect(query, &TQuery::closed, this, [this] { FModelo->Reset(); });
        connect(query, &TQuery::rowChanged, this, [this](int r) { FModelo->Row(r); });
        connect(query, &TQuery::scrolled, this, [this] { FollowQuery(); });
    }
    FModelo->Reset();
}

void TVisaoTabela::FollowQuery()
{
    if (!FQuery || !FQuery->Active() || FQuery->CurrentRow() < 0) return;
    FSyncing = true;
    const QModelIndex atual = currentIndex();
    // Keeps the current column if it is still visible, otherwise takes the first visible one. For
    // example, with column 0 hidden and no current index, column 1 is chosen; with every column
    // hidden the index is left alone.
    int coluna = atual.isValid() && !isColumnHidden(atual.column()) ? atual.column() : -1;
    for (int c = 0; coluna < 0 && c < FColunas.size(); ++c)
        if (!isColumnHidden(c)) coluna = c;
    if (coluna >= 0) setCurrentIndex(FModelo->index(FQuery->CurrentRow(), coluna));
    FSyncing = false;
    viewport()->update();
}

QString TVisaoTabela::Texto(int row, int column) const
{
    return FModelo->data(FModelo->index(row, column), Qt::DisplayRole).toString();
}

void TVisaoTabela::SetColumnAutoWidth(bool on)
{
    FAutoWidth = on;
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void TVisaoTabela::ApplyBestFit()
{
    // The same rule as every lookup grid; the check-box column keeps its own width.
    for (int c = 0; c < FColunas.size(); ++c)
        if (!isColumnHidden(c) && !FColunas.at(c)->CheckBox)
            setColumnWidth(c, std::max(LarguraDaColuna(this, c, FModelo->Campo(c)), FColunas.at(c)->MinWidth));
}

void TVisaoTabela::Refresh()
{
    // Makes the header ask headerData again, so captions changed directly on the columns show up.
    Q_EMIT FModelo->headerDataChanged(Qt::Horizontal, 0, FColunas.size() - 1);
    viewport()->update();
}

QPoint TVisaoTabela::CellPoint(int row, int column) const { return visualRect(FModelo->index(row, column)).center(); }

}   // namespace lookup
