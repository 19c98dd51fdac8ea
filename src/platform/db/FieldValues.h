#pragma once
// How values and column types read, shared by the fields and the statement runs (inside platform/db only).
#include "platform/db/Query.h"

namespace platform::db {

// SQLite's declared type (`bcd`: decimals kept as such).
TFieldType TypeFromDecl(const QString& decl, bool bcd);
TFieldType TypeFromValue(const QVariant& v);
// A PostgreSQL column's type from its pg_type OID and the driver's value type.
TFieldType TypeFromPostgres(int oid, const QVariant& typed, bool bcd);
bool IsFloat(TFieldType t);
bool IsDate(TFieldType t);
QDateTime VariantToDateTime(const QVariant& v);
QTime VariantToTime(const QVariant& v);
// A driver's date-time as the calendar value the database holds.
QVariant CalendarValue(QVariant v);

}   // namespace platform::db
