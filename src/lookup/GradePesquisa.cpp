#include "lookup/GradePesquisa.h"

#include "platform/app/Application.h"

namespace lookup {

using platform::app::Dispatch;
using platform::db::TQuery;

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

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int f = FModel->FieldIndex(section);
        if (f < 0 || !DataSet() || !OnTitleClick) return;
        const QString campo = DataSet()->Fields(f).FieldName();
        Dispatch(this, [&] { OnTitleClick(campo); });
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (FSyncing || !cur.isValid()) return;
        TQuery* q = DataSet();
        if (!q || !q->Active() || q->CurrentRow() == cur.row()) return;
        Dispatch(this, [&] { q->SetRecNo(cur.row() + 1); });
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { FollowQuery(); });
}

void TGradePesquisa::SetDataSet(TQuery* query)
{
    if (TQuery* old = DataSet()) disconnect(old, nullptr, this, nullptr);
    FModel->SetQuery(query);
    if (query) connect(query, &TQuery::scrolled, this, [this] { FollowQuery(); });
    FollowQuery();
}

void TGradePesquisa::FollowQuery()
{
    TQuery* q = DataSet();
    if (!q || !q->Active() || q->CurrentRow() < 0 || FModel->columnCount() == 0) return;
    FSyncing = true;
    QModelIndex atual = currentIndex();
    const int coluna = atual.isValid() && atual.column() < FModel->columnCount() ? atual.column() : 0;
    setCurrentIndex(FModel->index(q->CurrentRow(), coluna));
    FSyncing = false;
}

QStringList TGradePesquisa::ColumnFieldNames() const
{
    QStringList out;
    if (TQuery* q = DataSet(); q && q->Active())
        for (int c = 0; c < FModel->columnCount(); ++c) out << q->Fields(FModel->FieldIndex(c)).FieldName();
    return out;
}

int TGradePesquisa::ColumnOfField(const QString& fieldName) const
{
    return ColumnFieldNames().indexOf(fieldName);
}

QPoint TGradePesquisa::TitlePoint(int column) const
{
    QHeaderView* h = horizontalHeader();
    return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
}

QPoint TGradePesquisa::CellPoint(int row, int column) const
{
    return visualRect(FModel->index(row, column)).center();
}

} // namespace lookup
