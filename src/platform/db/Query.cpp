#include "platform/db/Query.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <sqlite3.h>

namespace platform::db {

using app::EDatabaseError;
using app::TDateTime;

QString FieldTypeName(TFieldType t)
{
    switch (t) {
    case TFieldType::ftUnknown: return QStringLiteral("ftUnknown");
    case TFieldType::ftString: return QStringLiteral("ftString");
    case TFieldType::ftInteger: return QStringLiteral("ftInteger");
    case TFieldType::ftLargeint: return QStringLiteral("ftLargeint");
    case TFieldType::ftFloat: return QStringLiteral("ftFloat");
    case TFieldType::ftDate: return QStringLiteral("ftDate");
    case TFieldType::ftDateTime: return QStringLiteral("ftDateTime");
    case TFieldType::ftBoolean: return QStringLiteral("ftBoolean");
    case TFieldType::ftBlob: return QStringLiteral("ftBlob");
    case TFieldType::ftMemo: return QStringLiteral("ftMemo");
    case TFieldType::ftSmallint: return QStringLiteral("ftSmallint");
    case TFieldType::ftBCD: return QStringLiteral("ftBCD");
    case TFieldType::ftCurrency: return QStringLiteral("ftCurrency");
    case TFieldType::ftTime: return QStringLiteral("ftTime");
    }
    return QString();
}

namespace {

int Digits(QStringView s, int pos, int count, bool& ok)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(pos + i);
        if (c < u'0' || c > u'9') { ok = false; return 0; }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" (or with 'T', and an optional fraction): SQLite's date text.
bool ParseIsoDateTime(QStringView s, QDateTime& out)
{
    if (s.size() != 10 && s.size() < 19) return false;
    if (s.at(4) != u'-' || s.at(7) != u'-') return false;
    bool ok = true;
    const int y = Digits(s, 0, 4, ok), mo = Digits(s, 5, 2, ok), d = Digits(s, 8, 2, ok);
    if (!ok) return false;
    const QDate date(y, mo, d);
    if (!date.isValid()) return false;
    if (s.size() == 10) {
        out = app::CalendarDateTime(date);
        return true;
    }
    if ((s.at(10) != u' ' && s.at(10) != u'T') || s.at(13) != u':' || s.at(16) != u':') return false;
    const int h = Digits(s, 11, 2, ok), mi = Digits(s, 14, 2, ok), se = Digits(s, 17, 2, ok);
    if (!ok) return false;
    int ms = 0;
    if (s.size() > 19) {
        if (s.at(19) != u'.') return false;
        int scale = 100;
        for (int i = 20; i < s.size() && scale > 0; ++i, scale /= 10) {
            const QChar c = s.at(i);
            if (c < u'0' || c > u'9') return false;
            ms += (c.unicode() - u'0') * scale;
        }
    }
    const QTime time(h, mi, se, ms);
    if (!time.isValid()) return false;
    out = app::CalendarDateTime(date, time);
    return true;
}

// The day number of an ISO date text's parts (AsDateTime's reading of such a text).
bool IsoPartsToDays(int y, int mo, int d, bool withTime, int h, int mi, int se, TDateTime& out)
{
    const QDate date(y, mo, d);
    if (!date.isValid()) return false;
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    double days = static_cast<double>(date.toJulianDay() - epoch);
    if (withTime) {
        if (h > 23 || mi > 59 || se > 59) return false;
        const double frac = (h * 3600 + mi * 60 + se) / 86400.0;
        days = days >= 0 ? days + frac : days - frac;
    }
    out = days;
    return true;
}

// Straight to day numbers, skipping QDateTime's time-zone work (hot in report loops).
bool ParseIsoToDays(QStringView s, TDateTime& out)
{
    if (s.size() != 10 && s.size() != 19) return false;
    if (s.at(4) != u'-' || s.at(7) != u'-') return false;
    bool ok = true;
    const int y = Digits(s, 0, 4, ok), mo = Digits(s, 5, 2, ok), d = Digits(s, 8, 2, ok);
    if (!ok) return false;
    int h = 0, mi = 0, se = 0;
    if (s.size() == 19) {
        if ((s.at(10) != u' ' && s.at(10) != u'T') || s.at(13) != u':' || s.at(16) != u':') return false;
        h = Digits(s, 11, 2, ok), mi = Digits(s, 14, 2, ok), se = Digits(s, 17, 2, ok);
        if (!ok) return false;
    }
    return IsoPartsToDays(y, mo, d, s.size() == 19, h, mi, se, out);
}

// SQLite's declared type. Decimals count as such only where the database is told to keep them
// (ENABLE BCD=TRUE); otherwise they are floating point, as the module's database has always read them.
TFieldType TypeFromDecl(const QString& decl, bool bcd)
{
    const QString t = decl.toUpper();
    if (t.contains(u"TIME") && !t.contains(u"DATE") && !t.contains(u"TIMESTAMP")) return TFieldType::ftTime;
    if (t.contains(u"DATE") || t.contains(u"TIME")) return TFieldType::ftDateTime;
    if (t.contains(u"SMALLINT") || t.contains(u"INT2") || t.contains(u"TINYINT")) return TFieldType::ftSmallint;
    if (t.contains(u"INT")) return TFieldType::ftInteger;
    if (t.contains(u"MONEY") || t.contains(u"CURRENCY")) return TFieldType::ftCurrency;
    if (bcd && (t.contains(u"NUMERIC") || t.contains(u"DECIMAL"))) return TFieldType::ftBCD;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT")) return TFieldType::ftString;
    if (t.contains(u"BLOB") || t.contains(u"RAW")) return TFieldType::ftBlob;
    if (t.contains(u"BOOL")) return TFieldType::ftBoolean;
    return TFieldType::ftFloat;
}

TFieldType TypeFromValue(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TFieldType::ftInteger;
    case QMetaType::Double:
    case QMetaType::Float: return TFieldType::ftFloat;
    case QMetaType::QDate: return TFieldType::ftDate;
    case QMetaType::QDateTime: return TFieldType::ftDateTime;
    case QMetaType::QTime: return TFieldType::ftTime;
    case QMetaType::QByteArray: return TFieldType::ftBlob;
    case QMetaType::Bool: return TFieldType::ftBoolean;
    default: break;
    }
    if (!v.isNull() && v.metaType().id() == QMetaType::QString) {
        QDateTime dt;
        if (ParseIsoDateTime(v.toString(), dt)) return TFieldType::ftDateTime;
    }
    return TFieldType::ftString;
}

// PostgreSQL's column types (pg_type OIDs) that the driver's value types do not tell apart.
TFieldType TypeFromPostgres(int oid, const QVariant& typed, bool bcd)
{
    switch (oid) {
    case 21: return TFieldType::ftSmallint;   // int2
    case 1700: return bcd ? TFieldType::ftBCD : TFieldType::ftFloat;   // numeric
    case 1083: return TFieldType::ftTime;     // time
    default: return TypeFromValue(typed);
    }
}

bool IsInteger(TFieldType t)
{
    return t == TFieldType::ftInteger || t == TFieldType::ftLargeint || t == TFieldType::ftSmallint;
}

bool IsFloat(TFieldType t) { return t == TFieldType::ftFloat || t == TFieldType::ftBCD || t == TFieldType::ftCurrency; }

bool IsNumeric(TFieldType t) { return IsInteger(t) || IsFloat(t); }

bool IsDate(TFieldType t) { return t == TFieldType::ftDate || t == TFieldType::ftDateTime; }

QDateTime VariantToDateTime(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return app::CalendarDateTime(v.toDateTime());
    case QMetaType::QDate: return app::CalendarDateTime(v.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: return app::ToQDateTime(v.toDouble());
    default: break;
    }
    QDateTime dt;
    const QString s = v.toString();
    if (ParseIsoDateTime(s, dt)) return dt;
    TDateTime d = 0;
    if (app::TryStrToDate(s, d)) return app::ToQDateTime(d);
    throw app::EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
}

// A driver's date-time without a zone comes as a local time, which a day without local midnight makes
// invalid (its fields survive): it is kept as the calendar value the database holds.
QVariant CalendarValue(QVariant v)
{
    if (v.typeId() != QMetaType::QDateTime) return v;
    const QDateTime dt = v.toDateTime();
    if (dt.timeSpec() != Qt::LocalTime || !dt.date().isValid() || !dt.time().isValid()) return v;
    return app::CalendarDateTime(dt);
}

QString DateTimeText(TDateTime v)
{
    const auto& fs = app::FormatSettings();
    const double frac = v - std::floor(v);
    if (std::fabs(frac) < 1e-9) return app::FormatDateTime(fs.ShortDateFormat, v);
    return app::FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, v);
}

QString Mask(QString text, const QStringList& secrets)
{
    for (const QString& s : secrets) text.replace(s, QStringLiteral("********"));
    return text;
}

} // namespace

QDateTime DateTimeValue(const QVariant& v) { return VariantToDateTime(v); }

QString ErrorText(const QSqlError& e)
{
    const QString db = e.databaseText().trimmed();
    const QString text = db.isEmpty() ? e.text().trimmed() : db;
    return text.isEmpty() ? QStringLiteral("O banco de dados recusou o comando sem informar o motivo.") : text;
}

// ---------------------------------------------------------------- TField

namespace {

using TKind = TRowStore::TKind;

QTime VariantToTime(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QTime: return v.toTime();
    case QMetaType::QDateTime: return v.toDateTime().time();
    case QMetaType::QDate: return QTime(0, 0);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: return app::ToQDateTime(v.toDouble()).time();
    default: break;
    }
    const QString s = v.toString().trimmed();
    for (const char* format : {"HH:mm:ss", "HH:mm:ss.zzz", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(format));
        if (t.isValid()) return t;
    }
    QDateTime dt;
    if (ParseIsoDateTime(s, dt)) return dt.time();
    throw app::EConvertError(QStringLiteral("'%1' is not a valid time").arg(s));
}

TDateTime TimeDays(const QTime& t) { return app::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()); }

bool IsText(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftMemo; }

} // namespace

bool TField::Cell(TRowStore::TCell& c) const
{
    const TQuery* q = FQuery;
    if (!q->FActive || q->FRow < 0) {
        c = {};
        return true;
    }
    if (q->FState == TQuery::TDataSetState::dsEdit) return false;
    c = q->FRows.Cell(q->FRow, FIndex);
    return true;
}

QVariant TField::Raw() const
{
    const TQuery* q = FQuery;
    if (!q->FActive || q->FRow < 0) return QVariant();
    if (q->FState == TQuery::TDataSetState::dsEdit) return q->FEditBuffer[FIndex];
    return q->FRows.Get(q->FRow, FIndex);
}

bool TField::IsNull() const
{
    TRowStore::TCell c;
    if (Cell(c) && (c.Null || c.Kind != TRowStore::kVariant)) return c.Null;
    return Raw().isNull();
}

void TField::SetVisible(bool v)
{
    if (FVisible == v) return;
    FVisible = v;
    if (!FQuery->ControlsDisabled()) Q_EMIT FQuery->layoutChanged();
}

// Each reader takes the common cells straight from the buffer and reads any other value as the driver
// gave it; both ways give the same result.
QVariant TField::Value() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return QVariant();
        if (c.Kind == TRowStore::kDouble && IsFloat(FType)) return FQuery->FRows.Decode(c, FIndex);
        if ((c.Kind == TRowStore::kInt || c.Kind == TRowStore::kLongLong) && IsInteger(FType)) return QVariant(qlonglong(c.Bits));
        if (c.Kind == TRowStore::kString && IsText(FType)) return QVariant(FQuery->FRows.Text(c.Bits));
    }
    const QVariant v = Raw();
    if (v.isNull()) return QVariant();
    switch (FType) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return VariantToDateTime(v);
    case TFieldType::ftTime: return VariantToTime(v);
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency: return v.toDouble();
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint: return v.metaType().id() == QMetaType::Double ? v : QVariant(v.toLongLong());
    case TFieldType::ftString:
    case TFieldType::ftMemo: return v.toString();
    default: return v;
    }
}

void TField::SetValue(const QVariant& v)
{
    TQuery* q = FQuery;
    if (q->FState != TQuery::TDataSetState::dsEdit)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    QVariant stored = v;
    if (!v.isNull()) {
        if (IsDate(FType)) stored = VariantToDateTime(v);
        else if (FType == TFieldType::ftTime) stored = VariantToTime(v);
        else if (IsFloat(FType)) stored = v.toDouble();
    } else {
        stored = QVariant();
    }
    q->FEditBuffer[FIndex] = stored;
}

void TField::AsDateTime(TDateTime v) { SetValue(app::ToQDateTime(v)); }

QString TField::AsString() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return QString();
        if (c.Kind == TRowStore::kString && IsText(FType)) return FQuery->FRows.Text(c.Bits);
        if (c.Kind == TRowStore::kDouble && IsFloat(FType)) return app::FloatToStr(FQuery->FRows.Decode(c, FIndex).toDouble());
        if ((c.Kind == TRowStore::kInt || c.Kind == TRowStore::kLongLong) && IsInteger(FType))
            return QString::number(qlonglong(c.Bits));
    }
    const QVariant v = Raw();
    if (v.isNull()) return QString();
    switch (FType) {
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
    case TFieldType::ftCurrency: return app::FloatToStr(v.toDouble());
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftLargeint:
        return v.metaType().id() == QMetaType::Double ? app::FloatToStr(v.toDouble()) : QString::number(v.toLongLong());
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return DateTimeText(app::ToDateTime(VariantToDateTime(v)));
    case TFieldType::ftTime: return app::FormatDateTime(app::FormatSettings().LongTimeFormat, TimeDays(VariantToTime(v)));
    case TFieldType::ftBoolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

double TField::AsFloat() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return 0;
        if (!IsDate(FType) && FType != TFieldType::ftTime) {
            if (c.Kind == TRowStore::kDouble) return FQuery->FRows.Decode(c, FIndex).toDouble();
            if (c.Kind == TRowStore::kInt || c.Kind == TRowStore::kLongLong) return double(qint64(c.Bits));
        }
    }
    const QVariant v = Raw();
    if (v.isNull()) return 0;
    if (IsDate(FType)) return app::ToDateTime(VariantToDateTime(v));
    if (FType == TFieldType::ftTime) return TimeDays(VariantToTime(v));
    if (v.metaType().id() == QMetaType::QString) return app::StrToFloat(v.toString());
    return v.toDouble();
}

int TField::AsInteger() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return 0;
        if (c.Kind == TRowStore::kInt || c.Kind == TRowStore::kLongLong) return static_cast<int>(qint64(c.Bits));
    }
    const QVariant v = Raw();
    if (v.isNull()) return 0;
    if (v.metaType().id() == QMetaType::QString) return app::StrToInt(v.toString().trimmed());
    if (v.metaType().id() == QMetaType::Double) return static_cast<int>(std::lround(v.toDouble()));
    return static_cast<int>(v.toLongLong());
}

qint64 TField::AsLargeInt() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return 0;
        if (c.Kind == TRowStore::kInt || c.Kind == TRowStore::kLongLong) return qint64(c.Bits);
    }
    const QVariant v = Raw();
    if (v.isNull()) return 0;
    if (v.metaType().id() == QMetaType::Double) return std::llround(v.toDouble());
    if (v.metaType().id() == QMetaType::QString) return app::StrToInt(v.toString().trimmed());
    return v.toLongLong();
}

TDateTime TField::AsDateTime() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return 0;
        if ((c.Kind == TRowStore::kIsoDate || c.Kind == TRowStore::kIsoDateTime) && FType != TFieldType::ftTime) {
            int y, mo, d, h, mi, se;
            TRowStore::UnpackIso(c.Bits, y, mo, d, h, mi, se);
            TDateTime days = 0;
            if (IsoPartsToDays(y, mo, d, c.Kind == TRowStore::kIsoDateTime, h, mi, se, days)) return days;
        }
    }
    const QVariant v = Raw();
    if (v.isNull()) return 0;
    if (FType == TFieldType::ftTime) return TimeDays(VariantToTime(v));
    if (v.metaType().id() == QMetaType::QString) {
        TDateTime d = 0;
        if (ParseIsoToDays(v.toString(), d)) return d;
    }
    return app::ToDateTime(VariantToDateTime(v));
}

bool TField::AsBoolean() const
{
    const QVariant v = Raw();
    return !v.isNull() && v.toBool();
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Raw();
    if (v.isNull()) return QByteArray();
    if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

QString TField::DisplayText() const
{
    if (IsNull()) return QString();
    if (!FDisplayFormat.isEmpty()) {
        if (IsNumeric(FType)) return app::FormatFloat(FDisplayFormat, AsFloat());
        if (IsDate(FType) || FType == TFieldType::ftTime) return app::FormatDateTime(FDisplayFormat, AsDateTime());
    }
    return AsString();
}

// ---------------------------------------------------------------- TParam

void TParam::SetValue(const QVariant& v)
{
    if (v.isNull()) { Clear(); return; }
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: AsFloat(v.toDouble()); break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: AsDate(app::ToDateTime(v.toDateTime())); break;
    default: AsString(v.toString()); break;
    }
}

// ---------------------------------------------------------------- TQuery

namespace {
std::atomic<int> gLiveQueries{0};
}

int TQuery::LiveCount() { return gLiveQueries.load(); }

TQuery::TQuery(QObject* owner) : QObject(owner) { ++gLiveQueries; }

TQuery::~TQuery()
{
    DetachFromDatabase();
    --gLiveQueries;
}

void TQuery::SetDatabaseName(const QString& name)
{
    if (FActive) Close();
    FDatabaseName = name;
}

void TQuery::SetStatement(const TStatement& s)
{
    FSQL.Clear();
    FSQL.AddStrings(s.OracleLines());
    FStatement = std::make_unique<TStatement>(s);
}

QString TQuery::TextFor(TEngine e) const
{
    const QString oracle = FSQL.Joined();
    if (e == TEngine::Oracle) return oracle;
    if (FStatement && FStatement->Oracle == oracle) return FStatement->Text(e);
    return Catalog().Translate(FSQL.Lines(), e);
}

void TQuery::SyncParams()
{
    if (FSyncedVersion == FSQL.Version()) return;
    std::vector<std::unique_ptr<TParam>> next;
    for (const QString& name : ParamNames(FSQL.Joined())) {
        auto p = std::make_unique<TParam>();
        p->FName = name;
        for (auto& old : FParams)
            if (old && old->FName.compare(name, Qt::CaseInsensitive) == 0) {
                p->FType = old->FType;
                p->FValue = old->FValue;
                break;
            }
        next.push_back(std::move(p));
    }
    FParams = std::move(next);
    FSyncedVersion = FSQL.Version();
}

TParam* TQuery::FindParam(const QString& name)
{
    SyncParams();
    for (auto& p : FParams)
        if (p->FName.compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TParam& TQuery::ParamByName(const QString& name)
{
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

int TQuery::ParamCount()
{
    SyncParams();
    return static_cast<int>(FParams.size());
}

TParam& TQuery::Params(int index)
{
    SyncParams();
    if (index < 0 || index >= static_cast<int>(FParams.size()))
        throw EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index));
    return *FParams[index];
}

TDatabase& TQuery::ResolveDatabase()
{
    if (FDatabaseName.isEmpty()) throw EDatabaseError(QStringLiteral("Query has no database name"));
    return TDatabase::ByName(FDatabaseName);
}

void TQuery::DetachFromDatabase()
{
    if (FDatabase) FDatabase->Unregister(this);
    FDatabase = nullptr;
}

void TQuery::NotActive() const { throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset")); }

void TQuery::RefuseWhileStreaming() const
{
    if (FStreaming) throw EDatabaseError(QStringLiteral("A consulta já está entregando as suas linhas; ela não pode ser executada de novo antes do fim."));
}

void TQuery::Open()
{
    RefuseWhileStreaming();
    if (FActive) Close();
    if (BeforeOpen) BeforeOpen(this);
    Run(true);
    if (AfterOpen) AfterOpen(this);
}

void TQuery::ExecSQL()
{
    RefuseWhileStreaming();
    if (FActive) Close();
    Run(false);
}

int TQuery::ForEachRow(const std::function<void()>& onRow, const std::function<void()>& onFields)
{
    RefuseWhileStreaming();
    if (FActive) Close();
    int rows = 0;
    const std::function<void()> counted = [&] {
        ++rows;
        onRow();
    };
    try {
        Run(true, &counted, onFields ? &onFields : nullptr);
    } catch (...) {
        Deactivate();
        throw;
    }
    Deactivate();
    return rows;
}

void TQuery::Run(bool wantRows, const std::function<void()>* onRow, const std::function<void()>* onFields)
{
    TDatabase& database = ResolveDatabase();
    QSqlDatabase db = database.Connection();
    const quint32 handle = database.Handle();
    const TEngine engine = Session().Engine(handle);
    // A connection the server ended earlier stays closed; the driver would fail without a word.
    if (!db.isOpen()) throw EDatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta (ela pode ter caído)."));
    // On PostgreSQL another statement would drop the stream's rows still to come, without an error.
    if (database.FStreaming)
        throw EDatabaseError(QStringLiteral("A conexão está entregando as linhas de outra consulta; esta só pode ser executada depois."));
    SyncParams();
    struct StreamScope {
        TQuery* q;
        TDatabase* db;
        StreamScope(TQuery* query, TDatabase* database) : q(query), db(database)
        {
            if (!db) return;
            q->FStreaming = db->FStreaming = true;
            q->FStopStream = false;
        }
        ~StreamScope()
        {
            if (!db) return;
            q->FStreaming = db->FStreaming = false;
            q->FStopStream = false;
        }
    } streamScope(this, onRow ? &database : nullptr);

    // The caller's progress callback, for as long as this statement runs.
    bool stopped = false;
    auto askStop = [this, &stopped] {
        if (!stopped && OnProgress) {
            try {
                stopped = OnProgress();
            } catch (...) {
                stopped = true;   // a callback that fails cannot let the statement go on
            }
        }
        return stopped;
    };
    struct ProgressScope {
        sqlite3* h = nullptr;
        ~ProgressScope()
        {
            if (h) sqlite3_progress_handler(h, 0, nullptr, nullptr);
        }
    } progress;
    if (OnProgress && engine == TEngine::SQLite) {
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            progress.h = *static_cast<sqlite3* const*>(h.constData());
            // About every millisecond of work; a non-zero answer interrupts the statement.
            sqlite3_progress_handler(
                progress.h, 4000, [](void* ask) { return (*static_cast<decltype(askStop)*>(ask))() ? 1 : 0; }, &askStop);
        }
    }

    const QString oracleText = FSQL.Joined();
    const QString text = TextFor(engine);
    if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("No SQL statement available"));
    if (engine != TEngine::Oracle && IsAnonymousBlock(text))
        throw EDatabaseError(QStringLiteral("This PL/SQL block has no %1 form in the statement catalog").arg(EngineName(engine)));
    const QStringList statements = engine == TEngine::Oracle ? QStringList{text} : SplitStatements(text);

    TStatementTrace trace;
    trace.Handle = handle;
    trace.Engine = engine;
    trace.OracleText = Mask(oracleText, FSecrets);
    trace.SentText = Mask(text, FSecrets);

    auto paramFor = [&](const QString& name) -> TParam& {
        for (auto& p : FParams)
            if (p->FName.compare(name, Qt::CaseInsensitive) == 0) {
                if (!p->Bound()) throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(p->FName));
                return *p;
            }
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    };
    auto bindValue = [&](const TParam& p) -> QVariant {
        switch (p.FType) {
        case TParam::TParamType::Float: return p.FValue.toDouble();
        case TParam::TParamType::Integer: return p.FValue.toInt();
        case TParam::TParamType::String: return p.FValue.toString();
        case TParam::TParamType::Date: {
            const QDateTime dt = app::ToQDateTime(p.FValue.toDouble());
            const QDateTime whole = app::CalendarDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
            // As text, the calendar value itself: PostgreSQL's driver would send a date-time as an instant,
            // which the server moves into its session's zone.
            if (engine != TEngine::Oracle) return whole.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Oracle's driver sends the zone offset along and the server compares in its session's zone, which
            // the module's sessions share with the machine: the local date-time, as always.
            return QDateTime(whole.date(), whole.time());
        }
        default: return QVariant(QMetaType::fromType<QString>());
        }
    };

    int affected = 0;
    // Streamed rows pass through the query's own store, one at a time (a few more while the type of a
    // column waits for its first value).
    TRowStore buffered;
    TRowStore& rows = onRow ? FRows : buffered;
    std::vector<std::unique_ptr<TField>> fields;
    int cols = 0;
    // The query opens on the fields read; a name met twice is found as its first column.
    auto takeFields = [&] {
        FFields = std::move(fields);
        FFieldIndex.clear();
        for (const auto& f : FFields) {
            const QString key = f->FName.toUpper();
            if (!FFieldIndex.contains(key)) FFieldIndex.insert(key, f->FIndex);
        }
        ++FGeneration;
        FActive = true;
        FState = TDataSetState::dsBrowse;
    };
    // Several statements stand for one anonymous block: like the block, they take effect whole or not at all.
    const bool block = engine != TEngine::Oracle && statements.size() > 1;
    // PostgreSQL knows savepoints only inside a transaction: outside the host's, the block is one of its own.
    bool ownTransaction = false;
    auto plain = [&](const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql)) throw EDatabaseError(ErrorText(q.lastError()));
    };
    try {
        if (block) {
            QSqlQuery sp(db);
            if (!sp.exec(QStringLiteral("SAVEPOINT ven124_block"))) {
                if (engine != TEngine::PostgreSQL || sp.lastError().nativeErrorCode() != u"25P01")
                    throw EDatabaseError(ErrorText(sp.lastError()));
                plain(QStringLiteral("BEGIN"));
                ownTransaction = true;
            }
        }
        for (int si = 0; si < statements.size(); ++si) {
            const QString& st = statements.at(si);
            const bool last = si == statements.size() - 1;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            const auto refs = ScanParams(st);
            QString sent;
            QVariantList values;
            // PostgreSQL types a parameter from its context; where there is none (":x is null", "select :x")
            // the parameter gets an explicit type from its bound value, and only there, so indexes still serve.
            std::vector<QString> casts(refs.size());
            auto buildSent = [&] {
                sent.clear();
                sent.reserve(st.size());
                int at = 0;
                for (size_t ri = 0; ri < refs.size(); ++ri) {
                    const TParamRef& r = refs[ri];
                    sent += QStringView(st).mid(at, r.Pos - at);
                    sent += casts[ri].isEmpty() ? QStringLiteral("?") : QStringLiteral("CAST(? AS %1)").arg(casts[ri]);
                    at = r.Pos + r.Length;
                }
                sent += QStringView(st).mid(at);
            };
            if (engine == TEngine::Oracle) {
                sent = st;
            } else {
                for (const TParamRef& r : refs) values << bindValue(paramFor(r.Name));
                buildSent();
            }
            while (!q.prepare(sent)) {
                const QSqlError err = q.lastError();
                if (engine != TEngine::PostgreSQL || err.nativeErrorCode() != u"42P18") throw EDatabaseError(ErrorText(err));
                static const QRegularExpression untyped(QStringLiteral(R"(parameter \$(\d+))"));
                const int n = untyped.match(err.databaseText()).captured(1).toInt();
                if (n < 1 || n > static_cast<int>(refs.size()) || !casts[n - 1].isEmpty()) throw EDatabaseError(ErrorText(err));
                switch (paramFor(refs[n - 1].Name).FType) {
                case TParam::TParamType::Float: casts[n - 1] = QStringLiteral("numeric"); break;
                case TParam::TParamType::Integer: casts[n - 1] = QStringLiteral("integer"); break;
                case TParam::TParamType::Date: casts[n - 1] = QStringLiteral("timestamp"); break;
                default: casts[n - 1] = QStringLiteral("text"); break;
                }
                buildSent();
            }
            if (engine == TEngine::Oracle) {
                for (const QString& name : ParamNames(st)) q.bindValue(u':' + name, bindValue(paramFor(name)));
            } else {
                for (const QVariant& v : values) q.addBindValue(v);
            }
            if (!q.exec()) throw EDatabaseError(ErrorText(q.lastError()));
            if (q.numRowsAffected() > 0) affected += q.numRowsAffected();
            if (!(wantRows && last)) continue;
            if (!q.isSelect()) throw EDatabaseError(QStringLiteral("The statement returned no result set"));

            const QSqlRecord rec = q.record();
            cols = rec.count();
            const bool bcd =
                database.Params().Values(QStringLiteral("ENABLE BCD")).trimmed().compare(u"TRUE", Qt::CaseInsensitive) == 0;
            std::vector<TFieldType> declared(cols, TFieldType::ftUnknown);
            if (engine == TEngine::SQLite) {
                const QVariant h = q.result()->handle();
                if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0) {
                    auto* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
                    for (int c = 0; stmt && c < cols; ++c)
                        if (const char* d = sqlite3_column_decltype(stmt, c)) declared[c] = TypeFromDecl(QString::fromUtf8(d), bcd);
                }
            } else if (engine == TEngine::PostgreSQL) {
                for (int c = 0; c < cols; ++c)
                    declared[c] = TypeFromPostgres(rec.field(c).typeID(), QVariant(rec.field(c).metaType()), bcd);
            } else {
                for (int c = 0; c < cols; ++c)
                    declared[c] = TypeFromValue(QVariant(rec.field(c).metaType()));
            }
            QStringList names;
            for (int c = 0; c < cols; ++c) names << rec.fieldName(c);
            // Result names read as Oracle would spell them: the caller's text first (when it is this one
            // statement), then what was sent.
            if (engine == TEngine::PostgreSQL)
                names = PostgresFieldNames(names, statements.size() == 1 ? oracleText + u'\n' + st : st);
            int untyped = 0;   // columns typed by their first value (SQLite expressions)
            for (int c = 0; c < cols; ++c) {
                auto f = std::make_unique<TField>();
                f->FQuery = this;
                f->FIndex = c;
                f->FName = names.at(c);
                f->FSize = rec.field(c).length() > 0 ? rec.field(c).length() : 0;
                f->FType = declared[c];
                if (f->FType == TFieldType::ftUnknown) ++untyped;
                fields.push_back(std::move(f));
            }
            auto typeFrom = [&](int row) {
                for (auto& f : fields)
                    if (f->FType == TFieldType::ftUnknown) {
                        const QVariant v = rows.Get(row, f->FIndex);
                        if (!v.isNull()) {
                            f->FType = TypeFromValue(v);
                            --untyped;
                        }
                    }
            };
            // Streaming: the query opens on the rows so far, each is handed on, and the store is emptied.
            auto handOn = [&] {
                if (!FActive) {
                    takeFields();
                    if (onFields) (*onFields)();
                }
                for (int r = 0; r < rows.Rows() && !FStopStream; ++r) {
                    FRow = r;
                    FBof = r == 0;
                    FEof = false;
                    (*onRow)();
                    if (FStopStream) break;   // closed from the callback: the store is gone
                    if (FState == TDataSetState::dsEdit) Cancel();
                }
                if (FStopStream) return;
                rows.DropRows();
                FRow = -1;
            };
            rows.Reset(cols, !onRow);
            const auto& onFetched = Session().OnRowFetched;
            int fetched = 0;
            while (!FStopStream && q.next()) {
                if (engine != TEngine::SQLite && OnProgress && (fetched & 255) == 0 && askStop()) break;
                for (int c = 0; c < cols; ++c) rows.Append(c, CalendarValue(q.value(c)));
                rows.EndRow();
                if (onFetched) onFetched(handle, ++fetched);
                if (untyped > 0) typeFrom(rows.Rows() - 1);
                if (onRow && untyped == 0) handOn();
            }
            if (stopped) throw app::EAbort();
            // next() also ends on a failed read (a damaged page, an I/O error, a lost connection):
            // the rows so far are not the result.
            if (!FStopStream && q.lastError().isValid()) throw EDatabaseError(ErrorText(q.lastError()));
            for (auto& f : fields)
                if (f->FType == TFieldType::ftUnknown) f->FType = TFieldType::ftString;
            if (onRow && !FStopStream) handOn();
        }
        if (block) plain(ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ven124_block"));
    } catch (...) {
        // Whatever failed (the database, or the caller's code on a streamed row), the block is undone.
        if (block) {
            try {
                if (ownTransaction) {
                    plain(QStringLiteral("ROLLBACK"));
                } else {
                    plain(QStringLiteral("ROLLBACK TO ven124_block"));
                    plain(QStringLiteral("RELEASE ven124_block"));
                }
            } catch (const EDatabaseError&) {
                // The original error is the one worth reporting.
            }
        }
        trace.Succeeded = false;
        Session().Trace(trace);
        // Stopped by the caller's wish: the engine's "interrupted" is no error to show.
        if (stopped) throw app::EAbort();
        throw;
    }
    Session().Trace(trace);
    FRowsAffected = affected;
    if (!wantRows || onRow) return;

    Q_EMIT aboutToOpen();
    FRows = std::move(buffered);
    FRows.Seal();
    takeFields();
    FRow = RecordCount() > 0 ? 0 : -1;
    FBof = true;
    FEof = RecordCount() == 0;
    FDatabase = &database;
    database.Register(this);
    Q_EMIT opened();
    Scrolled();
}

void TQuery::Close()
{
    if (FStreaming) FStopStream = true;
    if (!FActive) return;
    if (BeforeClose) BeforeClose(this);
    Q_EMIT aboutToClose();
    Deactivate();
    Q_EMIT closed();
    if (AfterClose) AfterClose(this);
}

void TQuery::Deactivate()
{
    FState = TDataSetState::dsInactive;
    FActive = false;
    FEditBuffer.clear();
    FRows = TRowStore();
    FFields.clear();
    FFieldIndex.clear();
    FRow = -1;
    FBof = FEof = true;
    DetachFromDatabase();
}

void TQuery::Scrolled()
{
    if (FDisableCount > 0) {
        FScrollPending = true;
    } else {
        Q_EMIT scrolled(FRow);
    }
    if (AfterScroll) AfterScroll(this);
}

void TQuery::SetRow(int row)
{
    if (FState == TDataSetState::dsEdit) Post();
    if (row == FRow) return;
    FRow = row;
    Scrolled();
}

void TQuery::First()
{
    if (!FActive) NotActive();
    SetRow(RecordCount() > 0 ? 0 : -1);
    FBof = true;
    FEof = RecordCount() == 0;
}

void TQuery::Last()
{
    if (!FActive) NotActive();
    SetRow(RecordCount() - 1);
    FEof = true;
    FBof = RecordCount() == 0;
}

void TQuery::Next()
{
    if (!FActive) NotActive();
    if (FRow + 1 < RecordCount()) {
        SetRow(FRow + 1);
        FBof = false;
        FEof = false;
    } else {
        if (FState == TDataSetState::dsEdit) Post();
        FEof = true;
    }
}

void TQuery::Prior()
{
    if (!FActive) NotActive();
    if (FRow > 0) {
        SetRow(FRow - 1);
        FBof = false;
        FEof = false;
    } else {
        if (FState == TDataSetState::dsEdit) Post();
        FBof = true;
    }
}

int TQuery::MoveBy(int distance)
{
    if (!FActive) NotActive();
    const int n = RecordCount();
    if (n == 0 || distance == 0) return 0;
    int target = FRow + distance;
    FBof = FEof = false;
    if (target >= n) { target = n - 1; FEof = true; }
    if (target < 0) { target = 0; FBof = true; }
    const int moved = target - FRow;
    SetRow(target);
    return moved;
}

void TQuery::SetRecNo(int recNo)
{
    if (!FActive) NotActive();
    if (recNo < 1 || recNo > RecordCount()) return;
    SetRow(recNo - 1);
    FBof = FEof = false;
}

TField& TQuery::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return *FFields[index];
}

TField* TQuery::FindField(const QString& name)
{
    auto it = FFieldIndex.constFind(name.toUpper());
    return it == FFieldIndex.constEnd() ? nullptr : FFields[it.value()].get();
}

TField& TQuery::FieldByName(const QString& name)
{
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList TQuery::FieldNames() const
{
    QStringList out;
    for (const auto& f : FFields) out << f->FName;
    return out;
}

QVariant TQuery::ValueAt(int row, int col) const
{
    if (row == FRow && FState == TDataSetState::dsEdit) return FFields[col]->Value();
    const QVariant v = RawValue(row, col);
    if (v.isNull()) return QVariant();
    const TFieldType t = FFields[col]->FType;
    if (IsDate(t)) return VariantToDateTime(v);
    if (t == TFieldType::ftTime) return VariantToTime(v);
    if (IsFloat(t)) return v.toDouble();
    return v;
}

QString TQuery::DisplayTextAt(int row, int col) const
{
    if (row == FRow) return FFields[col]->DisplayText();
    // Read another row through the field's formatting without moving the cursor.
    auto* self = const_cast<TQuery*>(this);
    const int saved = self->FRow;
    const auto savedState = self->FState;
    self->FRow = row;
    self->FState = TDataSetState::dsBrowse;
    QString s;
    try {
        s = FFields[col]->DisplayText();
    } catch (...) {
        self->FRow = saved;
        self->FState = savedState;
        throw;
    }
    self->FRow = saved;
    self->FState = savedState;
    return s;
}

TBookmark TQuery::GetBookmark() const
{
    if (!FActive || FRow < 0) return {};
    return {FRow, FGeneration};
}

bool TQuery::BookmarkValid(const TBookmark& b) const
{
    return FActive && b.IsValid() && b.Generation == FGeneration && b.Row < RecordCount();
}

void TQuery::GotoBookmark(const TBookmark& b)
{
    if (!BookmarkValid(b)) throw EDatabaseError(QStringLiteral("Record not found"));
    SetRow(b.Row);
    FBof = FEof = false;
}

void TQuery::Edit()
{
    if (!FActive) NotActive();
    if (FState == TDataSetState::dsEdit) return;
    if (!FCachedUpdates) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (FRow < 0) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FEditBuffer.resize(static_cast<size_t>(FieldCount()));
    for (int c = 0; c < FieldCount(); ++c) FEditBuffer[static_cast<size_t>(c)] = FRows.Get(FRow, c);
    FState = TDataSetState::dsEdit;
}

void TQuery::Post()
{
    if (FState != TDataSetState::dsEdit) return;
    for (int c = 0; c < FieldCount(); ++c) {
        // Only what changed is written back: the rest keeps its place in the text pool.
        const QVariant& v = FEditBuffer[static_cast<size_t>(c)];
        const QVariant old = FRows.Get(FRow, c);
        if (old.metaType() != v.metaType() || old.isNull() != v.isNull() || old != v) FRows.Set(FRow, c, v);
    }
    FEditBuffer.clear();
    FState = TDataSetState::dsBrowse;
    if (FDisableCount > 0) FScrollPending = true;
    else Q_EMIT rowChanged(FRow);
}

void TQuery::Cancel()
{
    if (FState != TDataSetState::dsEdit) return;
    FEditBuffer.clear();
    FState = TDataSetState::dsBrowse;
}

void TQuery::EnableControls()
{
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0 && FScrollPending) {
        FScrollPending = false;
        Q_EMIT layoutChanged();
        Q_EMIT scrolled(FRow);
    }
}

std::unique_ptr<TQuery> NewQuery(const QString& databaseName)
{
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(databaseName);
    return q;
}

} // namespace platform::db
