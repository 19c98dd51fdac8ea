#pragma once
#include "platform/db/Query.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace platform::db {

// Table model over a query for the data grid: one column per visible field, headed by its
// DisplayLabel, cells showing DisplayText. Follows the query's open, close, edits and visibility.
class TQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TQueryModel(QObject* parent = nullptr);
    void SetQuery(TQuery* q);
    TQuery* Query() const { return FQuery; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Field position in the query of a model column, -1 when out of range.
    int FieldIndex(int column) const;
    // Model column of a field position, -1 when hidden.
    int ColumnOf(int fieldIndex) const;
    // Role that carries the field's value (QVariant of its own type).
    static constexpr int ValueRole = Qt::UserRole + 1;

private:
    void Rebuild();
    QPointer<TQuery> FQuery;
    std::vector<int> FColumns;
    bool FResetting = false;
};

}   // namespace platform::db
