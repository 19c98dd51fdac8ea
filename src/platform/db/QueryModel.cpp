/*
 * Presents a query's records as a flat Qt table: one row per record, and one column per visible
 * field, kept in field order. SetQuery ties the query's open, close and layout signals to a model
 * reset that wraps Rebuild, which recomputes the column-to-field map FColumns. A changed row
 * becomes a dataChanged over that whole row. With no query, or an inactive one, the model answers
 * zero rows and empty values.
 */
#include "platform/db/QueryModel.h"

namespace platform::db {

TQueryModel::TQueryModel(QObject* parent) : QAbstractTableModel(parent) {}

void TQueryModel::SetQuery(TQuery* q)
{
    beginResetModel();
    if (FQuery) disconnect(FQuery, nullptr, this, nullptr);
    FQuery = q;
    if (q) {
        // FResetting pairs each aboutToOpen or aboutToClose with the opened or closed that
        // follows, so only one reset is open at a time.
        auto begin = [this] {
            if (!FResetting) {
                FResetting = true;
                beginResetModel();
            }
        };
        auto end = [this] {
            Rebuild();
            if (FResetting) {
                FResetting = false;
                endResetModel();
            }
        };
        connect(q, &TQuery::aboutToOpen, this, begin);
        connect(q, &TQuery::opened, this, end);
        connect(q, &TQuery::aboutToClose, this, begin);
        connect(q, &TQuery::closed, this, end);
        // A layout change runs both halves together, so the column map is rebuilt inside a single
        // reset.
        connect(q, &TQuery::layoutChanged, this, [this, begin, end] {
            begin();
            end();
        });
        connect(q, &TQuery::rowChanged, this, [this](int row) {
            if (!FColumns.empty()) Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(FColumns.size()) - 1));
        });
        connect(q, &QObject::destroyed, this, [this] {
            beginResetModel();
            // With no columns left, columnCount returns 0 for the rest of the model's life or
            // until SetQuery is called again.
            FColumns.clear();
            endResetModel();
        });
    }
    Rebuild();
    endResetModel();
}

void TQueryModel::Rebuild()
{
    // FColumns[c] is the field position of model column c: with fields 0 to 3 and field 1 hidden,
    // it becomes {0, 2, 3}.
    FColumns.clear();
    if (!FQuery || !FQuery->Active()) return;
    for (int i = 0; i < FQuery->FieldCount(); ++i)
        if (FQuery->Fields(i).Visible()) FColumns.push_back(i);
}

int TQueryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FQuery || !FQuery->Active()) return 0;
    return FQuery->RecordCount();
}

int TQueryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(FColumns.size()); }

int TQueryModel::FieldIndex(int column) const
{
    return column >= 0 && column < static_cast<int>(FColumns.size()) ? FColumns[column] : -1;
}

int TQueryModel::ColumnOf(int fieldIndex) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i] == fieldIndex) return static_cast<int>(i);
    return -1;
}

QVariant TQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !FQuery || !FQuery->Active()) return QVariant();
    const int f = FieldIndex(index.column());
    // The record bound is checked here because a view may ask for a row the query no longer holds.
    if (f < 0 || index.row() >= FQuery->RecordCount()) return QVariant();
    try {
        if (role == Qt::DisplayRole) return FQuery->DisplayTextAt(index.row(), f);
        if (role == ValueRole) return FQuery->ValueAt(index.row(), f);
        if (role == Qt::TextAlignmentRole) {
            const TFieldType t = FQuery->Fields(f).DataType();
            // Numeric field types align right, and every other type aligns left.
            const bool numeric = t == TFieldType::ftFloat || t == TFieldType::ftInteger || t == TFieldType::ftLargeint ||
                t == TFieldType::ftSmallint || t == TFieldType::ftBCD || t == TFieldType::ftCurrency;
            return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
    } catch (...) {
        // A value that cannot be shown leaves the cell empty rather than breaking the paint.
    }
    return QVariant();
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !FQuery || !FQuery->Active()) return QVariant();
    const int f = FieldIndex(section);
    return f < 0 ? QVariant() : QVariant(FQuery->Fields(f).DisplayLabel());
}

}   // namespace platform::db
