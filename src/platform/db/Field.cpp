/*
 * Reads and writes the values of a query's current row and decides which field type a database
 * column or value has. Types come from a SQLite declaration, a PostgreSQL type OID or the QVariant
 * a driver returned, and ISO date text is recognised along the way. Each TField reader first asks
 * Cell for the row store's typed cell and falls back to the raw variant, converting it by the
 * field's declared type. Writes go only to the query's edit buffer and need the edit state.
 * TParam::SetValue sends a variant to the float, date or string setter by its type.
 */
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/FieldValues.h"

#include <cmath>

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
    // Reached only for a value that none of the cases names.
    return QString();
}

namespace {

// Reads count decimal digits starting at pos, so "0507" gives 507. On the first non-digit it sets
// ok to false and returns 0. It never sets ok back to true, so several calls can share one flag
// and any failure among them shows. The caller must make sure pos + count is inside s.
int Digits(QStringView s, int pos, int count, bool& ok)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(pos + i);
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" (or with 'T', and an optional fraction): SQLite's date text.
bool ParseIsoDateTime(QStringView s, QDateTime& out)
{
    // Only 10 characters, or 19 and more, are accepted. Lengths 11 to 18 fail here, and the
    // 19-or-more case guarantees that indexes 10 to 18 can be read below.
    if (s.size() != 10 && s.size() < 19) return false;
    if (s.at(4) != u'-' || s.at(7) != u'-') return false;
    bool ok = true;
    const int y = Digits(s, 0, 4, ok), mo = Digits(s, 5, 2, ok), d = Digits(s, 8, 2, ok);
    if (!ok) return false;
    // QDate rejects impossible parts such as month 13 or day 30 of February.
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
    // Fraction digits are weighted 100, 10 and 1 milliseconds, and the loop stops once the scale
    // reaches 0. So ".5" gives 500 and ".1234" gives 123, with the fourth digit never examined; a
    // bare "." gives 0 ms.
    if (s.size() > 19) {
        if (s.at(19) != u'.') return false;
        int scale = 100;
        for (int i = 20; i < s.size() && scale > 0; ++i, scale /= 10) {
            const QChar c = s.at(i);
            if (c < u'0' || c > u'9') return false;
            ms += (c.unicode() - u'0') * scale;
        }
    }
    // QTime rejects hour 24, minute 60 and the like, which Digits alone would let through.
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
    // Day 0 is 1899-12-30, so 1900-01-01 becomes day 2.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    double days = static_cast<double>(date.toJulianDay() - epoch);
    if (withTime) {
        if (h > 23 || mi > 59 || se > 59) return false;
        // The time becomes a fraction of a day, so 12:00:00 adds 0.5. Leap seconds (se of 60) are
        // rejected above.
        const double frac = (h * 3600 + mi * 60 + se) / 86400.0;
        // Before day 0 the fraction moves the value further from zero: day -1 at 06:00 gives
        // -1.25.
        days = days >= 0 ? days + frac : days - frac;
    }
    out = days;
    return true;
}

// Straight to day numbers, skipping QDateTime's time-zone work (hot in report loops).
bool ParseIsoToDays(QStringView s, TDateTime& out)
{
    // Unlike ParseIsoDateTime, only exactly 10 or 19 characters pass, so text with a fraction
    // returns false and the caller takes the slower QDateTime path.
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

bool IsInteger(TFieldType t) { return t == TFieldType::ftInteger || t == TFieldType::ftLargeint || t == TFieldType::ftSmallint; }

bool IsNumeric(TFieldType t) { return IsInteger(t) || IsFloat(t); }

// A value within 1e-9 of a whole day prints as the short date alone; any other value gets the long
// time appended after a space.
QString DateTimeText(TDateTime v)
{
    const auto& fs = app::FormatSettings();
    // v - floor(v) always lies in [0,1), so for negative values the time part is measured from the
    // day below: -1.25 gives 0.75.
    const double frac = v - std::floor(v);
    if (std::fabs(frac) < 1e-9) return app::FormatDateTime(fs.ShortDateFormat, v);
    return app::FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, v);
}

TDateTime TimeDays(const QTime& t) { return app::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()); }

bool IsText(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftMemo; }

}   // namespace

// SQLite's declared type. Decimals count as such only where the database is told to keep them
// (ENABLE BCD=TRUE); otherwise they are floating point, as the module's database has always read them.
TFieldType TypeFromDecl(const QString& decl, bool bcd)
{
    // The checks run top down and the first match wins. "DATETIME" and "TIMESTAMP" become
    // ftDateTime, and a bare "TIME" becomes ftTime. "SMALLINT" is tested before "INT", while
    // "BIGINT" and "INTEGER" give ftInteger, never ftLargeint. "NUMERIC(10,2)" gives ftFloat
    // unless bcd is set. An empty declaration falls through to ftFloat.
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

// Every integer width maps to ftInteger. A non-null string that parses as ISO date text counts as
// ftDateTime. Null values and every other type count as ftString.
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
    // Only these three OIDs override the value's own type; for numeric, bcd chooses between ftBCD
    // and ftFloat.
    switch (oid) {
    case 21: return TFieldType::ftSmallint;   // int2
    case 1700: return bcd ? TFieldType::ftBCD : TFieldType::ftFloat;   // numeric
    case 1083: return TFieldType::ftTime;   // time
    default: return TypeFromValue(typed);
    }
}

bool IsFloat(TFieldType t) { return t == TFieldType::ftFloat || t == TFieldType::ftBCD || t == TFieldType::ftCurrency; }

bool IsDate(TFieldType t) { return t == TFieldType::ftDate || t == TFieldType::ftDateTime; }

// Numbers are read as day numbers. Strings are tried as ISO text first, then in the application's
// date format, and anything else throws EConvertError. A null variant reaches the string path as
// empty text, so callers check for null before calling.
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
    // Any other type, a zoned value, or one whose date or time part is invalid passes through
    // unchanged.
    if (v.typeId() != QMetaType::QDateTime) return v;
    const QDateTime dt = v.toDateTime();
    if (dt.timeSpec() != Qt::LocalTime || !dt.date().isValid() || !dt.time().isValid()) return v;
    return app::CalendarDateTime(dt);
}

// A date alone gives midnight and numbers give the time of their day number. Strings are trimmed,
// then tried against the formats in order. After that comes the time part of ISO date-time text,
// and failing all of these throws EConvertError.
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
    // The formats are strict, so "12:30:45.250" fails the first and matches the second, and "9:05"
    // is matched only by "H:mm".
    for (const char* format : {"HH:mm:ss", "HH:mm:ss.zzz", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(format));
        if (t.isValid()) return t;
    }
    QDateTime dt;
    if (ParseIsoDateTime(s, dt)) return dt.time();
    throw app::EConvertError(QStringLiteral("'%1' is not a valid time").arg(s));
}

QDateTime DateTimeValue(const QVariant& v) { return VariantToDateTime(v); }

// ---------------------------------------------------------------- TField

bool TField::Cell(TRowStore::TCell& c) const
{
    // Returns true with an empty cell when the query is inactive or has no current row. It returns
    // false in edit state, because the row store then does not hold the values being edited;
    // callers must then read through Raw, which uses the edit buffer.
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
    // In edit state the value comes from the edit buffer slot of this field's index, not from the
    // stored row.
    if (q->FState == TQuery::TDataSetState::dsEdit) return q->FEditBuffer[FIndex];
    return q->FRows.Get(q->FRow, FIndex);
}

bool TField::IsNull() const
{
    TRowStore::TCell c;
    // A typed cell answers from its own null flag. Variant-kind cells and the edit state fall back
    // to checking the raw variant.
    if (Cell(c) && (c.Null || c.Kind != TRowStore::kVariant)) return c.Null;
    return Raw().isNull();
}

void TField::SetVisible(bool v)
{
    if (FVisible == v) return;
    FVisible = v;
    // The view is told only when the flag actually changes and the query's controls are not
    // disabled.
    if (!FQuery->ControlsDisabled()) Q_EMIT FQuery->layoutChanged();
}

// Each reader takes the common cells straight from the buffer and reads any other value as the driver
// gave it; both ways give the same result.
QVariant TField::Value() const
{
    TRowStore::TCell c;
    if (Cell(c)) {
        if (c.Null) return QVariant();
        // A fast path is taken only when the cell's kind matches the field's type family. Any
        // mismatch, such as an integer cell in a float field, falls through to the variant
        // conversion below.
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
    // A double in an integer field is returned as it is, so its fraction is kept rather than
    // truncated.
    case TFieldType::ftLargeint: return v.metaType().id() == QMetaType::Double ? v : QVariant(v.toLongLong());
    case TFieldType::ftString:
    case TFieldType::ftMemo: return v.toString();
    default: return v;
    }
}

void TField::SetValue(const QVariant& v)
{
    TQuery* q = FQuery;
    // Only the edit state is accepted. Dates are normalised to QDateTime, times to QTime and float
    // types to double, and other types are stored as given.
    if (q->FState != TQuery::TDataSetState::dsEdit) throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    QVariant stored = v;
    if (!v.isNull()) {
        if (IsDate(FType)) stored = VariantToDateTime(v);
        else if (FType == TFieldType::ftTime) stored = VariantToTime(v);
        else if (IsFloat(FType)) stored = v.toDouble();
    } else {
        // Any null input, whatever its type, is stored as an invalid QVariant.
        stored = QVariant();
    }
    q->FEditBuffer[FIndex] = stored;
}

// The day number is turned into a QDateTime and passed through SetValue, so the edit-state check
// and the date normalisation still apply.
void TField::AsDateTime(TDateTime v) { SetValue(app::ToQDateTime(v)); }

// Null gives an empty string and booleans give "True" or "False". Dates go through DateTimeText,
// so a value at midnight shows only its date.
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
        // A double found in an integer field is formatted as a float so its fraction is not lost.
        return v.metaType().id() == QMetaType::Double ? app::FloatToStr(v.toDouble()) : QString::number(v.toLongLong());
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return DateTimeText(app::ToDateTime(VariantToDateTime(v)));
    case TFieldType::ftTime: return app::FormatDateTime(app::FormatSettings().LongTimeFormat, TimeDays(VariantToTime(v)));
    case TFieldType::ftBoolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

// Null gives 0. Date and time fields skip the fast path and return day numbers. Strings are parsed
// with the application's StrToFloat.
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

// Null gives 0. Integer cells are used whatever the field type. Strings are trimmed and parsed
// with StrToInt. Doubles are rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3.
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

// This is the 64-bit counterpart of AsInteger, with the same null, string and rounding rules
// (llround).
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

// Packed ISO cells are unpacked and converted straight to a day number. If the parts form no valid
// date, reading falls back to the raw value. Time fields return the day fraction of their time.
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
    // ParseIsoToDays handles plain ISO text without building a QDateTime. Anything it rejects,
    // such as text with a fraction, goes on to VariantToDateTime.
    if (v.metaType().id() == QMetaType::QString) {
        TDateTime d = 0;
        if (ParseIsoToDays(v.toString(), d)) return d;
    }
    return app::ToDateTime(VariantToDateTime(v));
}

// Null reads as false; any other value follows QVariant::toBool.
bool TField::AsBoolean() const
{
    const QVariant v = Raw();
    return !v.isNull() && v.toBool();
}

// Anything that is not already bytes is turned into its string and encoded as UTF-8.
QByteArray TField::AsBytes() const
{
    const QVariant v = Raw();
    if (v.isNull()) return QByteArray();
    if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

// A display format is used only for numeric, date and time fields. Every other case, and an empty
// format, shows AsString.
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
    if (v.isNull()) {
        Clear();
        return;
    }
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

}   // namespace platform::db
