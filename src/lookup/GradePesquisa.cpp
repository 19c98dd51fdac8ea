/*
 * Implements the read-only lookup grid over a query, shown through a TQueryModel. The grid's
 * current row and the query's current row follow each other both ways, and FSyncing keeps each
 * side from echoing the other. When the model resets, AjustaColunas sizes the columns with
 * LarguraDaColuna and FollowQuery reselects the query's row. FAjustando is raised from
 * modelAboutToBeReset through the grid's own sizing, so header resizes during that time are not
 * recorded as the user's. Widths the user sets are remembered by field name until the list of
 * shown fields changes.
 */
#include "lookup/GradePesquisa.h"

#include "platform/app/Application.h"

#include <QStyle>
#include <algorithm>

namespace lookup {

using platform::app::Dispatch;
using platform::db::TField;
using platform::db::TQuery;

int LarguraDaColuna(const QTableView* grid, int column, const TField* field)
{
    const QAbstractItemModel* m = grid->model();
    const QHeaderView* header = grid->horizontalHeader();
    const int margem = grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Title width is the header text's advance plus two header margins plus 8 pixels.
    const int titulo = QFontMetrics(header->font()).horizontalAdvance(m->headerData(column, Qt::Horizontal).toString()) +
        2 * margem + 8;
    const QFontMetrics fm(grid->font());
    int dados = 0;
    // A text field with a declared size is measured by that size, not by its rows. For example,
    // size 10 at an average character width of 7 gives 70 pixels.
    if (field && field->DataType() == platform::db::TFieldType::ftString && field->Size() > 0) {
        dados = field->Size() * fm.averageCharWidth();
    } else {
        // Enough rows to see the typical width without reading a long result through.
        const int linhas = std::min(m->rowCount(), 200);
        for (int r = 0; r < linhas; ++r) dados = std::max(dados, fm.horizontalAdvance(m->data(m->index(r, column)).toString()));
    }
    // Room for the focus frame on both sides plus a 4-pixel pad.
    dados += 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 4;
    // The cap is two thirds of the window width held between 150 and 400, but never below the
    // title. A 900-wide window gives min(600, 400) = 400, and a 300-wide one gives 200. A column
    // with title 60 and data 500 in the 900-wide window therefore gets 400.
    const int limite = std::max(titulo, std::clamp(grid->window()->width() * 2 / 3, 150, 400));
    return std::min(std::max(titulo, dados), limite);
}

TGradePesquisa::TGradePesquisa(QWidget* parent, const QString& name)
    : TWinControl<QTableView>(parent, name), FModel(new platform::db::TQueryModel(this))
{
    setModel(FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont titulo = horizontalHeader()->font();
    titulo.setBold(true);
    horizontalHeader()->setFont(titulo);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(12);

    // A section with no field behind it (FieldIndex below zero) is ignored. So is any click while
    // no query or no handler is set. The field name is read before the handler runs through
    // Dispatch.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int f = FModel->FieldIndex(section);
        if (f < 0 || !DataSet() || !OnTitleClick) return;
        const QString campo = DataSet()->Fields(f).FieldName();
        Dispatch(this, [&] { OnTitleClick(campo); });
    });
    // Moving the grid row moves the query to that row. SetRecNo counts from 1, while CurrentRow
    // and the grid count from 0, hence the +1. FSyncing suppresses this while FollowQuery is
    // itself setting the grid's row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (FSyncing || !cur.isValid()) return;
        TQuery* q = DataSet();
        if (!q || !q->Active() || q->CurrentRow() == cur.row()) return;
        Dispatch(this, [&] { q->SetRecNo(cur.row() + 1); });
    });
    // Sizing comes before FollowQuery so the reselected row is shown with the final widths.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        AjustaColunas();
        FollowQuery();
    });
    // While the rows are replaced the header lays its sections out anew: that is not the user.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FAjustando = true; });
    // Only resizes made while FAjustando is false are kept as the user's, by field name. A section
    // beyond the known fields is ignored.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int largura) {
        if (FAjustando) return;
        const QStringList campos = ColumnFieldNames();
        if (section >= campos.size()) return;
        FLarguraDoUsuario.insert(campos.at(section));
        FLarguras[campos.at(section)] = largura;
    });
}

void TGradePesquisa::AjustaColunas()
{
    const QStringList campos = ColumnFieldNames();
    // Cleared before the early return so that, with no fields, the flag set by modelAboutToBeReset
    // does not stay raised and block the user's resizes.
    FAjustando = false;
    if (campos.isEmpty()) return;   // closed between two searches: the widths wait for the rows
    // A different field list starts over: remembered widths and user choices belong only to the
    // fields they were taken for.
    if (campos != FCamposAjustados) {
        FCamposAjustados = campos;
        FLarguras.clear();
        FLarguraDoUsuario.clear();
    }
    // Raised around the grid's own setColumnWidth calls so sectionResized does not record them as
    // the user's.
    FAjustando = true;
    for (int c = 0; c < campos.size(); ++c) {
        const QString& campo = campos.at(c);
        // Widths only grow for columns the user has not touched. A column that was 120 and now
        // measures 80 stays 120, while a user width is applied as stored.
        int largura = FLarguras.value(campo);
        // A search that shows fewer rows does not make a column jump narrower.
        if (!FLarguraDoUsuario.contains(campo))
            largura = std::max(largura, LarguraDaColuna(this, c, &DataSet()->Fields(FModel->FieldIndex(c))));
        FLarguras[campo] = largura;
        setColumnWidth(c, largura);
    }
    FAjustando = false;
}

void TGradePesquisa::SetDataSet(TQuery* query)
{
    // Every connection from the old query to this grid is dropped so its scrolling no longer moves
    // the grid.
    if (TQuery* old = DataSet()) disconnect(old, nullptr, this, nullptr);
    FModel->SetQuery(query);
    if (query) connect(query, &TQuery::scrolled, this, [this] { FollowQuery(); });
    FollowQuery();
}

void TGradePesquisa::FollowQuery()
{
    TQuery* q = DataSet();
    // Nothing is selected while the query is closed, has no current row (-1) or the model has no
    // columns.
    if (!q || !q->Active() || q->CurrentRow() < 0 || FModel->columnCount() == 0) return;
    FSyncing = true;
    QModelIndex atual = currentIndex();
    // The current column is kept when it still exists; otherwise column 0 is used.
    const int coluna = atual.isValid() && atual.column() < FModel->columnCount() ? atual.column() : 0;
    setCurrentIndex(FModel->index(q->CurrentRow(), coluna));
    FSyncing = false;
}

QStringList TGradePesquisa::ColumnFieldNames() const
{
    QStringList out;
    // Empty when there is no query or it is closed; AjustaColunas relies on this to wait for rows.
    if (TQuery* q = DataSet(); q && q->Active())
        for (int c = 0; c < FModel->columnCount(); ++c) out << q->Fields(FModel->FieldIndex(c)).FieldName();
    return out;
}

int TGradePesquisa::ColumnOfField(const QString& fieldName) const { return ColumnFieldNames().indexOf(fieldName); }

QPoint TGradePesquisa::TitlePoint(int column) const
{
    QHeaderView* h = horizontalHeader();
    // x is the middle of the section as scrolled in the viewport; y is half the header height.
    return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
}

QPoint TGradePesquisa::CellPoint(int row, int column) const { return visualRect(FModel->index(row, column)).center(); }

}   // namespace lookup
