#include "platform/db/PgStatement.h"
#include "platform/app/DateTime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <libpq-fe.h>
#include <poll.h>

namespace platform::db {

namespace {

// pg_type OIDs that the driver reads as something other than text.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegProc = 24,
    kXid = 28,
    kCid = 29,
    kNumeric = 1700,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbsTime = 702,
    kRelTime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimeTz = 1266,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kOidOid = 2278,
    kBytea = 17,
    kBit = 1560,
    kVarBit = 1562
};

QMetaType ValueType(Oid oid)
{
    switch (oid) {
    case kBool: return QMetaType::fromType<bool>();
    case kInt8: return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kOidOid:
    case kRegProc:
    case kXid:
    case kCid: return QMetaType::fromType<int>();
    case kNumeric:
    case kFloat4:
    case kFloat8: return QMetaType::fromType<double>();
    case kAbsTime:
    case kRelTime:
    case kDate: return QMetaType::fromType<QDate>();
    case kTime:
    case kTimeTz: return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz: return QMetaType::fromType<QDateTime>();
    case kBytea: return QMetaType::fromType<QByteArray>();
    default: return QMetaType::fromType<QString>();
    }
}

QVariant NumberValue(const char* val)
{
    bool ok = false;
    const double d = QByteArray::fromRawData(val, qsizetype(qstrlen(val))).toDouble(&ok);
    if (ok) return d;
    if (qstricmp(val, "NaN") == 0) return qQNaN();
    if (qstricmp(val, "Infinity") == 0) return qInf();
    if (qstricmp(val, "-Infinity") == 0) return -qInf();
    return QVariant();
}

// A time stamp with a zone is moved into the local one; without, it is read as a local time.
QVariant TimestampValue(const char* val)
{
    QString text = QString::fromLatin1(val);
    if (text.size() < 10) return QDateTime();
    const QChar sign = text.at(text.size() - 3);
    if (sign == u'-' || sign == u'+') text += QStringLiteral(":00");
    return QDateTime::fromString(text, Qt::ISODate).toLocalTime();
}

QVariant BytesValue(const char* val)
{
    size_t len = 0;
    unsigned char* data = PQunescapeBytea(reinterpret_cast<const unsigned char*>(val), &len);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(len));
    PQfreemem(data);
    return bytes;
}

// The value of a cell as the driver gives it: the OID's value type, null as a null of that type.
QVariant CellValue(const PGresult* r, int column)
{
    const Oid oid = PQftype(r, column);
    const QMetaType type = ValueType(oid);
    if (PQgetisnull(r, 0, column)) return QVariant(type);
    const char* val = PQgetvalue(r, 0, column);
    switch (type.id()) {
    case QMetaType::Bool: return val[0] == 't';
    case QMetaType::QString: return QString::fromUtf8(val);
    case QMetaType::LongLong:
        return val[0] == '-' ? QVariant(QByteArray(val).toLongLong()) : QVariant(QByteArray(val).toULongLong());
    case QMetaType::Int: return atoi(val);
    case QMetaType::Double: return NumberValue(val);
    case QMetaType::QDate: return val[0] ? QDate::fromString(QString::fromLatin1(val), Qt::ISODate) : QDate();
    case QMetaType::QTime: return val[0] ? QTime::fromString(QString::fromLatin1(val), Qt::ISODate) : QTime();
    case QMetaType::QDateTime: return TimestampValue(val);
    case QMetaType::QByteArray: return BytesValue(val);
    default: return QVariant();
    }
}

// A column's length as the driver states it (numeric: its precision; bit strings: their width).
int ColumnLength(const PGresult* r, int column)
{
    const int size = PQfsize(r, column), mod = PQfmod(r, column);
    switch (PQftype(r, column)) {
    case kTimestamp:
    case kTimestampTz: return size;
    case kNumeric: return mod != -1 ? mod >> 16 : size;
    case kBit:
    case kVarBit: return mod;
    default: return size == -1 && mod >= 4 ? mod - 4 : size;
    }
}

// The driver's null: no value, or an empty text, byte string or date.
bool IsNullValue(const QVariant& v)
{
    if (v.isNull()) return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return !v.toTime().isValid();
    default: return false;
    }
}

std::atomic<int> gPrepared{0};

}   // namespace

TPgStatement::TPgStatement(const QSqlDatabase& db, pg_conn* conn, std::function<bool()> askStop)
    : FDb(db), FConn(conn), FAskStop(std::move(askStop))
{}

TPgStatement::~TPgStatement()
{
    Finish();
    Deallocate();
}

pg_conn* TPgStatement::ClientHandle(const QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // The driver declares the type as PGconn*, which Qt names after the structure behind the alias.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

QString TPgStatement::Placeholder(int index) const { return u'$' + QString::number(index + 1); }

void TPgStatement::BindNamed(const QString& placeholder, const QVariant& value)
{
    Q_UNUSED(placeholder);
    FValues << value;
}

void TPgStatement::Fail(const char* what, PGresult* result)
{
    QString text = QString::fromUtf8(PQerrorMessage(FConn));
    QString code;
    if (result) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        text += QStringLiteral("(%1)").arg(code);
    }
    FError = QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", what), text,
                       QSqlError::StatementError, code);
}

// Whatever the connection still had to say of an earlier statement is dropped, as the driver does. Once
// the caller asked to stop, nothing more is sent.
bool TPgStatement::Send(const QString& sql)
{
    if (FCancelled) return false;
    while (PGresult* r = PQgetResult(FConn)) PQclear(r);
    if (!PQsendQuery(FConn, sql.toUtf8().constData())) return false;
    FPending = true;
    return true;
}

// The server's next answer, awaited on the socket; null once the statement has no more.
PGresult* TPgStatement::NextResult()
{
    Await();
    PGresult* r = PQgetResult(FConn);
    if (!r) FPending = false;
    return r;
}

void TPgStatement::Await()
{
    const int socket = PQsocket(FConn);
    while (socket >= 0 && PQisBusy(FConn)) {
        pollfd p{socket, POLLIN, 0};
        // A signal (Ctrl+C) ends the wait early, so the caller is asked at once.
        const int ready = ::poll(&p, 1, FAskStop ? 10 : -1);
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && !PQconsumeInput(FConn)) return;   // the connection failed: PQgetResult tells how
        if (FAskStop && !FCancelled && !FDraining && FAskStop()) Cancel();
    }
}

void TPgStatement::Cancel()
{
    FCancelled = true;
    if (PGcancel* c = PQgetCancel(FConn)) {
        char error[256];
        PQcancel(c, error, int(sizeof error));
        PQfreeCancel(c);
    }
}

// Ends the statement's answer: a statement still sending rows is cancelled rather than read to the end.
void TPgStatement::Finish()
{
    if (FResult) PQclear(FResult);
    FResult = nullptr;
    if (!FPending) return;
    if (!FCancelled && FMoreRows) Cancel();
    FDraining = true;
    while (PGresult* r = NextResult()) PQclear(r);
    FDraining = false;
}

void TPgStatement::Deallocate()
{
    if (FName.isEmpty() || PQstatus(FConn) != CONNECTION_OK) return;
    PQclear(PQexec(FConn, QStringLiteral("DEALLOCATE %1").arg(FName).toUtf8().constData()));
    FName.clear();
}

bool TPgStatement::Prepare(const QString& sent)
{
    FError = QSqlError();
    Finish();
    Deallocate();
    const QString name = QStringLiteral("ven124_stmt_%1").arg(++gPrepared, 0, 16);
    if (!Send(QStringLiteral("PREPARE %1 AS ").arg(name) + sent)) {
        Fail("Unable to prepare statement", nullptr);
        return false;
    }
    PGresult* r = NextResult();
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) Fail("Unable to prepare statement", r);
    PQclear(r);
    Finish();
    if (ok) FName = name;
    return ok;
}

// The bound values as the driver writes them into its EXECUTE.
QString TPgStatement::Literals() const
{
    QString out;
    for (const QVariant& v : FValues) {
        QSqlField f(QString(), v.metaType());
        if (IsNullValue(v)) f.clear();
        else f.setValue(v);
        if (!out.isEmpty()) out += QStringLiteral(", ");
        out += FDb.driver()->formatValue(f);
    }
    return out;
}

bool TPgStatement::Exec()
{
    FError = QSqlError();
    Finish();
    FSelect = FMoreRows = FExecuted = false;
    FBeforeFirst = true;
    const QString literals = Literals();
    const QString sql = literals.isEmpty() ? QStringLiteral("EXECUTE %1").arg(FName)
                                           : QStringLiteral("EXECUTE %1 (%2)").arg(FName, literals);
    if (!Send(sql)) {
        Fail("Unable to send query", nullptr);
        return false;
    }
    PQsetSingleRowMode(FConn);
    FResult = NextResult();
    switch (FResult ? PQresultStatus(FResult) : PGRES_FATAL_ERROR) {
    case PGRES_SINGLE_TUPLE: FMoreRows = true; [[fallthrough]];
    case PGRES_TUPLES_OK: FSelect = true; [[fallthrough]];
    case PGRES_COMMAND_OK: FExecuted = true; return true;
    default: Fail("Unable to create query", FResult); return false;
    }
}

// As a query of Qt's: -1 once the statement failed.
int TPgStatement::RowsAffected() { return FExecuted && FResult ? QByteArray(PQcmdTuples(FResult)).toInt() : -1; }

QSqlRecord TPgStatement::Record() const
{
    QSqlRecord rec;
    if (!FResult || !FSelect) return rec;
    for (int c = 0; c < PQnfields(FResult); ++c) {
        QSqlField f(QString::fromUtf8(PQfname(FResult, c)), ValueType(PQftype(FResult, c)));
        f.setLength(ColumnLength(FResult, c));
        f.setSqlType(int(PQftype(FResult, c)));
        rec.append(f);
    }
    return rec;
}

// Rows come one result each; the statement's last result has none.
bool TPgStatement::Next()
{
    if (FBeforeFirst) {
        FBeforeFirst = false;
        return FResult && PQntuples(FResult) > 0;
    }
    if (!FMoreRows) return false;
    PQclear(FResult);
    FResult = NextResult();
    const ExecStatusType status = FResult ? PQresultStatus(FResult) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) return true;
    FMoreRows = false;
    if (status != PGRES_TUPLES_OK) Fail("Unable to get result", FResult);
    return false;
}

QVariant TPgStatement::Value(int column) { return CellValue(FResult, column); }

// A time stamp without a zone is a wall-clock reading already: its fields are taken as they are, without the
// local date-time the driver's value makes of it first (each one costs a look at the system's zone file:
// most of the time the client spent reading a report's rows). Other values, and texts of another shape (infinity, years BC, finer
// than milliseconds, which the driver rounds, into the next day if need be), go the driver's way.
QVariant TPgStatement::CalendarCell(int column)
{
    if (PQftype(FResult, column) == kTimestamp && !PQgetisnull(FResult, 0, column)) {
        const char* val = PQgetvalue(FResult, 0, column);
        const auto digits = [val](std::initializer_list<int> at) {
            for (int i : at)
                if (val[i] < '0' || val[i] > '9') return false;
            return true;
        };
        const size_t length = qstrlen(val);
        if (length >= 19 && digits({0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) && val[4] == '-' && val[7] == '-' &&
            val[10] == ' ' && val[13] == ':' && val[16] == ':' && (length == 19 || (val[19] == '.' && length <= 23))) {
            const QDate date = QDate::fromString(QLatin1String(val, 10), Qt::ISODate);
            const QTime time = QTime::fromString(QLatin1String(val + 11), Qt::ISODateWithMs);
            if (date.isValid() && time.isValid()) return app::CalendarDateTime(date, time);
        }
    }
    return TDriverStatement::CalendarCell(column);
}

}   // namespace platform::db
