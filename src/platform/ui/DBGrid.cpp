/*
 * Connects a query to a table view. TDataSource holds the query and signals when it is swapped;
 * TDBGrid then re-points its model and its scroll connection, and after every model reset Rebuild
 * makes one TColumn per model column. The current row is kept in step both ways: the query's
 * scrolled signal moves the view's current cell, and a cell change in the view moves the query's
 * record, with FSyncing stopping each side from echoing the other. GridDelegate paints cells in
 * the colours OnCustomDrawCell chooses and shows a check indicator in the check-box column, which
 * a left click or the space bar toggles through SetChecked.
 */
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace platform::ui {

using platform::app::Dispatch;
using platform::db::TQuery;

TDataSource::TDataSource(QObject* owner, const QString& name, TQuery* dataSet) : QObject(owner), FDataSet(dataSet)
{
    setObjectName(name);
}

void TDataSource::SetDataSet(TQuery* q)
{
    // Setting the same query again emits nothing, so the grid does not rebind and rebuild its
    // columns for no change.
    if (FDataSet == q) return;
    FDataSet = q;
    Q_EMIT dataSetChanged();
}

// ---- columns -------------------------------------------------------------------------------

platform::db::TField* TColumn::Field() const
{
    // Null when the column has no grid, the grid has no query, or the query is closed; the field
    // is found by name, not by column position.
    TQuery* q = FGrid ? FGrid->DataSet() : nullptr;
    return q && q->Active() ? q->FindField(FFieldName) : nullptr;
}

// ---- painting ------------------------------------------------------------------------------

namespace {
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const TCellColors c = FGrid->CellColors(index.row(), index.column());
        // An invalid colour, the default in TCellColors, keeps the style's own, so a handler sets
        // only what it changes; the text colour also replaces the highlighted one so it survives
        // selection.
        if (c.Background.isValid()) opt.backgroundBrush = c.Background;
        if (c.Text.isValid()) {
            opt.palette.setColor(QPalette::Text, c.Text);
            opt.palette.setColor(QPalette::HighlightedText, c.Text);
        }
        if (c.Bold) opt.font.setBold(true);
        TColumn* col = FGrid->Columns(index.column());
        // Field names match case-insensitively; a column with an empty field name never matches
        // because an empty check field is ruled out first.
        if (col && !FGrid->CheckBoxField().isEmpty() &&
            col->FieldName().compare(FGrid->CheckBoxField(), Qt::CaseInsensitive) == 0) {
            // A check box instead of the value.
            opt.text.clear();
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            opt.checkState = FGrid->IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        }
        FGrid->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, FGrid);
    }

private:
    TDBGrid* FGrid;
};
}   // namespace

// ---- grid ----------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent, const QString& name) : TWinControl<QTableView>(parent, name)
{
    FModel = new platform::db::TQueryModel(this);
    setModel(FModel);
    setItemDelegate(new GridDelegate(this));
    // Cells never open an editor; the only writes from the grid go through SetChecked.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont bold = DefaultFont(true);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMouseTracking(true);

    // The column list depends on the query's fields, so it is rebuilt on each model reset.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { Rebuild(); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        TColumn* col = Columns(section);
        if (col && OnTitleClick) Dispatch(this, [&] { OnTitleClick(col); });
    });
    // A row change made in the view moves the query to match; SetRecNo is 1-based, so view row 4
    // becomes record 5. FSyncing is held during the call so FollowQueryRow does not move the view
    // back, and changes made by FollowQueryRow itself are skipped here.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        TQuery* q = DataSet();
        if (FSyncing || !now.isValid() || !q || !q->Active() || now.row() == q->CurrentRow()) return;
        FSyncing = true;
        Dispatch(this, [&] { q->SetRecNo(now.row() + 1); });
        FSyncing = false;
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        Dispatch(this, [this] {
            if (OnClick) OnClick(this);
        });
    });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource* ds)
{
    // All signals from the old source to this grid are dropped, so swapping its data set later no
    // longer rebinds this grid.
    if (FDataSource) disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = ds;
    auto attach = [this] {
        TQuery* q = DataSet();
        FModel->SetQuery(q);
        // Only the current query's scrolled signal may drive the view; attach runs now and again
        // each time the source's data set changes.
        disconnect(FScrollConnection);
        if (q) FScrollConnection = connect(q, &TQuery::scrolled, this, [this] { FollowQueryRow(); });
        Rebuild();
    };
    if (ds) connect(ds, &TDataSource::dataSetChanged, this, attach);
    attach();
}

void TDBGrid::Rebuild()
{
    // The old columns are destroyed, so TColumn pointers taken before a rebuild no longer refer to
    // live columns.
    FColumns.clear();
    TQuery* q = DataSet();
    for (int c = 0; c < FModel->columnCount(); ++c) {
        auto col = std::make_unique<TColumn>();
        col->FGrid = this;
        col->FIndex = c;
        // A negative field index leaves the name empty, so ColumnByFieldName and the check-box
        // column never match that column.
        const int f = FModel->FieldIndex(c);
        col->FFieldName = q && f >= 0 ? q->Fields(f).FieldName() : QString();
        FColumns.push_back(std::move(col));
    }
    FollowQueryRow();
}

void TDBGrid::FollowQueryRow()
{
    TQuery* q = DataSet();
    if (!q || !q->Active() || q->RecordCount() == 0 || FSyncing) return;
    // No current cell gives column -1, read as 0; the column is clamped to the last one, so column
    // 5 of a three-column grid becomes 2.
    const int col = qMax(0, currentIndex().column());
    const QModelIndex target = FModel->index(q->CurrentRow(), qMin(col, FModel->columnCount() - 1));
    if (target.isValid() && target != currentIndex()) {
        FSyncing = true;
        setCurrentIndex(target);
        FSyncing = false;
    }
}

TColumn* TDBGrid::Columns(int index) const { return index >= 0 && index < ColumnCount() ? FColumns[index].get() : nullptr; }

TColumn* TDBGrid::ColumnByFieldName(const QString& name) const
{
    for (const auto& c : FColumns)
        if (c->FieldName().compare(name, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

int TDBGrid::SelectedIndex() const
{
    const int c = currentIndex().column();
    // With no current cell this reads as the first column, so SelectedField returns column 0 when
    // there is one.
    return c < 0 ? 0 : c;
}

void TDBGrid::SetSelectedIndex(int index)
{
    if (index < 0 || index >= ColumnCount()) return;
    // The row is kept and only the column changes; with no current cell, row 0 is used.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    const QModelIndex target = FModel->index(row, index);
    if (target.isValid()) setCurrentIndex(target);
}

void TDBGrid::SetCheckBoxColumn(const QString& fieldName, const QVariant& checkedValue, const QVariant& uncheckedValue)
{
    FCheckField = fieldName;
    FChecked = checkedValue;
    FUnchecked = uncheckedValue;
    // Repaints so the cells already shown gain or lose the check box at once.
    viewport()->update();
}

bool TDBGrid::IsChecked(int row) const
{
    TQuery* q = DataSet();
    if (!q || !q->Active() || FCheckField.isEmpty()) return false;
    const platform::db::TField* f = q->FindField(FCheckField);
    if (!f || row < 0 || row >= q->RecordCount()) return false;
    const QVariant v = q->ValueAt(row, f->Index());
    // Values compare as strings, so a checked value of 1 matches a stored 1 or "1"; a null value
    // is never checked.
    return !v.isNull() && v.toString() == FChecked.toString();
}

void TDBGrid::SetChecked(int row, bool on)
{
    TQuery* q = DataSet();
    if (!q || !q->Active() || FCheckField.isEmpty() || row < 0 || row >= q->RecordCount()) return;
    // Edit and Post work on the current record, so the query is first moved to this row (1-based).
    q->SetRecNo(row + 1);
    q->Edit();
    q->FieldByName(FCheckField).SetValue(on ? FChecked : FUnchecked);
    q->Post();
    viewport()->update();
}

TCellColors TDBGrid::CellColors(int row, int column) const
{
    TCellColors c;
    TColumn* col = Columns(column);
    if (OnCustomDrawCell && col) {
        // CellColors is const for painting, but Dispatch and the handler take a non-const grid.
        auto* self = const_cast<TDBGrid*>(this);
        // Runs for each painted cell; without a handler or with an out-of-range column the colours
        // stay at their defaults.
        Dispatch(self, [&] { OnCustomDrawCell(self, row, col, c); });
    }
    return c;
}

void TDBGrid::keyPressEvent(QKeyEvent* e)
{
    // Space toggles only on the check-box column with a current cell; any other key takes the
    // normal path with OnKeyDown, OnKeyPress and typing.
    if (e->key() == Qt::Key_Space && !FCheckField.isEmpty()) {
        TColumn* col = SelectedField();
        if (col && col->FieldName().compare(FCheckField, Qt::CaseInsensitive) == 0 && currentIndex().isValid()) {
            const int row = currentIndex().row();
            Dispatch(this, [&] { SetChecked(row, !IsChecked(row)); });
            e->accept();
            return;
        }
    }
    TWinControl<QTableView>::keyPressEvent(e);
}

void TDBGrid::mousePressEvent(QMouseEvent* e)
{
    // The base handles the press first, so the clicked cell becomes current before any toggle;
    // only the left button toggles.
    TWinControl<QTableView>::mousePressEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid() || e->button() != Qt::LeftButton || FCheckField.isEmpty()) return;
    TColumn* col = Columns(idx.column());
    if (col && col->FieldName().compare(FCheckField, Qt::CaseInsensitive) == 0) {
        const int row = idx.row();
        Dispatch(this, [&] { SetChecked(row, !IsChecked(row)); });
    }
}

}   // namespace platform::ui
