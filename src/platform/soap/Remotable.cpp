/*
 * Counts live TRemotable objects and calls an optional observer as each one is destroyed, and
 * implements the XML Schema decimal and dateTime values. Each TryParse reads the lexical form
 * character by character, returns false on anything it does not match, and writes to out only on
 * success. The constructors and SetText turn a false into ESOAPError, quoting at most 64
 * characters of the text. AsText rebuilds the lexical form from the stored parts.
 */
#include "platform/soap/Remotable.h"

#include "platform/soap/SoapErrors.h"

#include <QDate>
#include <QRegularExpression>
#include <atomic>

namespace platform::soap {

namespace {
// Atomic, so objects created and destroyed on different threads keep the count exact.
std::atomic<qint64> gLive{0};
// A plain function pointer; null means no observer is called.
std::atomic<TRemotable::TDestroyObserver> gObserver{nullptr};

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads exactly n digits at pos.
bool ReadDigits(const QString& s, qsizetype& pos, int n, int& value)
{
    if (pos + n > s.size()) return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s.at(pos + i);
        if (!IsDigit(c)) return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    pos += n;
    return true;
}
}   // namespace

TRemotable::TRemotable() { ++gLive; }

TRemotable::~TRemotable()
{
    --gLive;
    // Runs in the base destructor, after the derived parts are gone, so only the address is
    // meaningful to the observer.
    if (TDestroyObserver o = gObserver.load()) o(this);
}

qint64 TRemotable::LiveCount() { return gLive.load(); }
void TRemotable::SetDestroyObserver(TDestroyObserver observer) { gObserver.store(observer); }

void TObjectArray::Clear()
{
    for (std::unique_ptr<TRemotable>& item : FItems) item.reset();   // reset clears the slot, then destroys
    FItems.clear();
}

// --- TXSDecimal

TXSDecimal::TXSDecimal(const QString& text) { SetText(text); }

void TXSDecimal::SetText(const QString& text)
{
    // On failure the current value is left unchanged.
    if (!TryParse(text, *this)) throw ESOAPError(QStringLiteral("Valor decimal inválido: \"%1\"").arg(text.left(64)));
}

// Example: "-1.50e1" gives digits "150", two fraction digits and exponent 1, so the scale is 1 and
// AsText gives "-15.0". "2e3" has scale -3, so three zeros are appended, giving digits "2000" with
// scale 0.
bool TXSDecimal::TryParse(const QString& text, TXSDecimal& out)
{
    const QString s = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    // A sign alone leaves the digits empty and is refused; ".5" and "5." are both accepted.
    if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) negative = s[pos++] == u'-';
    QString digits;
    qsizetype intDigits = 0, fracDigits = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        digits += s[pos++];
        ++intDigits;
    }
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        while (pos < s.size() && IsDigit(s[pos])) {
            digits += s[pos++];
            ++fracDigits;
        }
    }
    if (digits.isEmpty()) return false;
    qint64 exponent = 0;
    if (pos < s.size() && (s[pos] == u'e' || s[pos] == u'E')) {
        ++pos;
        bool expNegative = false;
        if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) expNegative = s[pos++] == u'-';
        const qsizetype start = pos;
        while (pos < s.size() && IsDigit(s[pos])) {
            exponent = exponent * 10 + (s[pos++].unicode() - u'0');
            if (exponent > 400) return false;   // beyond any amount a service sends
        }
        if (pos == start) return false;
        if (expNegative) exponent = -exponent;
    }
    if (pos != s.size()) return false;
    // The scale is the count of digits after the point. A negative exponent raises it: "1.5e-2"
    // gives digits "15" with scale 3.
    qint64 scale = fracDigits - exponent;
    if (scale < 0) {
        digits += QString(scale * -1, u'0');
        scale = 0;
    }
    qsizetype lead = 0;
    while (lead < digits.size() - 1 && digits[lead] == u'0') ++lead;
    digits = digits.mid(lead);
    out.FDigits = digits;
    out.FScale = int(scale);
    // A value with no nonzero digit, such as "-0.00", is stored as not negative.
    out.FNegative = negative && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return true;
}

QString TXSDecimal::AsText() const
{
    QString d = FDigits;
    if (FScale > 0) {
        // Pads so that a digit precedes the point: digits "15" with scale 3 become "0015", then
        // "0.015".
        if (d.size() <= FScale) d = QString(FScale + 1 - d.size(), u'0') + d;
        d.insert(d.size() - FScale, u'.');
    }
    return FNegative ? u'-' + d : d;
}

// Compares normalized texts: trailing fraction zeros and a bare point are dropped, so "1.50"
// equals "1.5" and "15.0" equals "15".
bool TXSDecimal::operator==(const TXSDecimal& o) const
{
    auto normal = [](const TXSDecimal& v) {
        QString t = v.AsText();
        if (t.contains(u'.')) {
            while (t.endsWith(u'0')) t.chop(1);
            if (t.endsWith(u'.')) t.chop(1);
        }
        return t == QLatin1String("-0") ? QStringLiteral("0") : t;
    };
    return normal(*this) == normal(o);
}

// --- TXSDateTime

TXSDateTime::TXSDateTime(const QString& text)
{
    if (!TryParse(text, *this)) throw ESOAPError(QStringLiteral("Data/hora inválida: \"%1\"").arg(text.left(64)));
}

// The accepted form is year-month-dayThh:mm:ss, with an optional fraction and an optional zone of
// Z or ±hh:mm. The year may be negative and has four to six digits. Month, day, hour, minute,
// second and zone fields have exactly two digits each.
bool TXSDateTime::TryParse(const QString& text, TXSDateTime& out)
{
    const QString s = text.trimmed();
    qsizetype pos = 0;
    bool negativeYear = false;
    if (pos < s.size() && s[pos] == u'-') {
        negativeYear = true;
        ++pos;
    }
    qsizetype yearStart = pos;
    int year = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        year = year * 10 + (s[pos++].unicode() - u'0');
        // A year longer than six digits is refused. More than four digits may not start with zero,
        // so "0999" passes and "00999" does not.
        if (pos - yearStart > 6) return false;
    }
    if (pos - yearStart < 4) return false;
    if (pos - yearStart > 4 && s[yearStart] == u'0') return false;
    int month, day, hour, minute, second;
    if (pos >= s.size() || s[pos++] != u'-' || !ReadDigits(s, pos, 2, month)) return false;
    if (pos >= s.size() || s[pos++] != u'-' || !ReadDigits(s, pos, 2, day)) return false;
    if (pos >= s.size() || s[pos++] != u'T' || !ReadDigits(s, pos, 2, hour)) return false;
    if (pos >= s.size() || s[pos++] != u':' || !ReadDigits(s, pos, 2, minute)) return false;
    if (pos >= s.size() || s[pos++] != u':' || !ReadDigits(s, pos, 2, second)) return false;
    QString fraction;
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        while (pos < s.size() && IsDigit(s[pos])) fraction += s[pos++];
        // The fraction must have one to twelve digits and is kept as text, so its trailing zeros
        // survive a round trip.
        if (fraction.isEmpty() || fraction.size() > 12) return false;
    }
    bool hasZone = false;
    int zone = 0;
    // Anything left after the seconds or fraction must be a zone. "-03:30" gives -210 minutes, and
    // both Z and "+00:00" give 0.
    if (pos < s.size()) {
        hasZone = true;
        if (s[pos] == u'Z') {
            ++pos;
        } else if (s[pos] == u'+' || s[pos] == u'-') {
            const bool minus = s[pos++] == u'-';
            int zh, zm;
            if (!ReadDigits(s, pos, 2, zh) || pos >= s.size() || s[pos++] != u':' || !ReadDigits(s, pos, 2, zm)) return false;
            // Offsets are limited to ±14:00.
            if (zh > 14 || zm > 59 || (zh == 14 && zm != 0)) return false;
            zone = (zh * 60 + zm) * (minus ? -1 : 1);
        } else {
            return false;
        }
    }
    if (pos != s.size()) return false;
    if (year == 0 || month < 1 || month > 12 || minute > 59 || second > 59) return false;
    // Hour 24 is accepted only as 24:00:00, with an all-zero fraction if there is one.
    if (hour > 24 || (hour == 24 && (minute || second || fraction.contains(QRegularExpression(QStringLiteral("[1-9]"))))))
        return false;
    // Proleptic Gregorian: leap years before 1900 follow the same rule.
    const int astroYear = negativeYear ? -year : year;
    // The day is checked against QDate's month length for that year, so February 29 passes only in
    // leap years.
    if (day < 1 || day > QDate(astroYear, month, 1).daysInMonth()) return false;
    out.FYear = astroYear;
    out.FMonth = month;
    out.FDay = day;
    out.FHour = hour;
    out.FMinute = minute;
    out.FSecond = second;
    out.FFraction = fraction;
    out.FHasZone = hasZone;
    out.FZoneMinutes = zone;
    return true;
}

// The year is zero-padded to four digits, with a minus for negative years. The fraction is written
// as stored, and a zone of 0 minutes is written as Z.
QString TXSDateTime::AsText() const
{
    QString t = QStringLiteral("%1%2-%3-%4T%5:%6:%7")
                    .arg(FYear < 0 ? QStringLiteral("-") : QString())
                    .arg(qAbs(FYear), 4, 10, QChar(u'0'))
                    .arg(FMonth, 2, 10, QChar(u'0'))
                    .arg(FDay, 2, 10, QChar(u'0'))
                    .arg(FHour, 2, 10, QChar(u'0'))
                    .arg(FMinute, 2, 10, QChar(u'0'))
                    .arg(FSecond, 2, 10, QChar(u'0'));
    if (!FFraction.isEmpty()) t += u'.' + FFraction;
    if (FHasZone) {
        if (FZoneMinutes == 0) {
            t += u'Z';
        } else {
            const int a = qAbs(FZoneMinutes);
            t += QStringLiteral("%1%2:%3")
                     .arg(QChar(FZoneMinutes < 0 ? u'-' : u'+'))
                     .arg(a / 60, 2, 10, QChar(u'0'))
                     .arg(a % 60, 2, 10, QChar(u'0'));
        }
    }
    return t;
}

}   // namespace platform::soap
