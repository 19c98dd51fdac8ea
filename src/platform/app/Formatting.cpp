/*
 * Converts numbers and dates to and from text under a TFormatSettings. That is either the
 * process-wide one built once from the environment's numeric locale, or one the caller passes.
 * FormatFloat splits a format into sections, Parse turns each section into a SectionShape,
 * RoundDecimal yields the rounded digits, and Render lays them out with the settings' separators.
 * FormatFixed and FormatNumber only build such a format. Date tokens are interpreted by hand, and
 * the parsers accept only the settings' separators.
 */
#include "platform/app/Formatting.h"
#include "platform/app/Exceptions.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace platform::app {

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings fs;
    // Only the separators come from the locale; the date and time fields keep the defaults of
    // TFormatSettings. An empty locale string falls back to '.' and ','.
    fs.DecimalSeparator = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().at(0);
    fs.ThousandSeparator = locale.groupSeparator().isEmpty() ? QChar(u',') : locale.groupSeparator().at(0);
    return fs;
}

TFormatSettings TFormatSettings::ForSystem(const QLocale& system)
{
    // The ERP's users are Brazilian: a machine that names no locale (C/POSIX: servers, cron jobs,
    // a bare session) gets the Brazilian separators; any locale it does name gives its own.
    if (system.language() == QLocale::C) return TFormatSettings();
    return FromLocale(system);
}

QLocale NumericLocale()
{
    QString name;
    // The first variable that is set and non-empty wins, so an empty LC_ALL falls through to
    // LC_NUMERIC.
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        name = qEnvironmentVariable(var);
        if (!name.isEmpty()) break;
    }
    // "pt_BR.UTF-8@euro": the codeset and the modifier say nothing about separators.
    name = name.section(u'@', 0, 0).section(u'.', 0, 0);
    // An unset environment or a C/POSIX name gives QLocale::c(), which ForSystem turns into the
    // Brazilian defaults.
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return QLocale::c();
    return QLocale(name);
}

TFormatSettings& FormatSettings()
{
    // Built on the first call only, so locale variables changed afterwards have no effect. The
    // reference is mutable, so a change made through it reaches every default argument that uses
    // FormatSettings().
    static TFormatSettings settings = TFormatSettings::ForSystem(NumericLocale());
    return settings;
}

namespace {

// Splits "a;b;c" into sections, ignoring ';' inside quotes.
QStringList SplitSections(const QString& format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        // Quote characters stay in the section text for Parse to drop. A quote left open keeps
        // every later ';' in the same section.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            cur += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Layout of one format section: the literal text before the first and after the last digit
// placeholder, plus the counts that decide padding, grouping and decimals.
struct SectionShape {
    QString prefix, suffix;
    int intZeros = 0;   // '0' placeholders before the point
    int decZeros = 0;   // '0' placeholders after the point (forced digits)
    int decTotal = 0;   // all placeholders after the point
    bool thousands = false;
    bool hasPoint = false;
    bool hasDigits = false;
};

SectionShape Parse(const QString& section)
{
    SectionShape s;
    // seenDigit moves literals from prefix to suffix once the digit area begins. afterDigits
    // closes that area, so placeholders written after a literal are copied as text.
    bool seenDigit = false, afterDigits = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
                continue;
            }
            (seenDigit ? s.suffix : s.prefix) += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        const bool placeholder = (c == u'0' || c == u'#');
        if (placeholder && !afterDigits) {
            seenDigit = true;
            s.hasDigits = true;
            if (s.hasPoint) {
                ++s.decTotal;
                // decZeros is the position of the last '0' after the point. So "0.0#0" forces
                // three decimals, while "0.0##" forces one out of three.
                if (c == u'0') s.decZeros = s.decTotal;
            } else if (c == u'0') {
                ++s.intZeros;
            }
        } else if (c == u'.' && !afterDigits && !s.hasPoint) {
            s.hasPoint = true;
            seenDigit = true;
        } else if (c == u',' && !afterDigits && !s.hasPoint) {
            s.thousands = true;
        } else {
            if (seenDigit) afterDigits = true;
            (seenDigit ? s.suffix : s.prefix) += c;
        }
    }
    return s;
}

// Decimal digits of |value| rounded half away from zero at `decimals`, read from the
// 15 significant digits a double holds, so 2.675 rounds to 2.68 as a user expects.
void RoundDecimal(double value, int decimals, QString& intPart, QString& fracPart)
{
    char buf[64];
    // For 2.675 this prints "2.67500000000000e+00": the lead digit is at buf[0], fourteen more are
    // at buf[2..15], and the exponent is read from buf[17].
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde[+-]XX
    QString mant;
    mant += QChar(buf[0]);
    for (int i = 2; i < 16; ++i) mant += QChar(buf[i]);
    int exp = std::atoi(buf + 17);
    // digits string mant represents 0.mant * 10^(exp+1)
    int pointPos = exp + 1;   // number of integer digits
    QString digits = mant;
    // Values below 1 get leading zeros. For 0.004, exp is -3, so digits become "00" followed by
    // "400..." and there are no integer digits.
    if (pointPos <= 0) {
        digits = QString(-pointPos, u'0') + digits;
        pointPos = 0;
    }
    int keep = pointPos + decimals;
    if (keep < 0) {
        intPart = "0";
        fracPart = QString(decimals, u'0');
        return;
    }
    while (digits.size() < keep + 1) digits += u'0';
    // Rounding looks only at the first dropped digit. For 2.675 at 2 decimals it keeps "267", sees
    // '5' and gives "268".
    bool roundUp = digits.at(keep) >= u'5';
    QString kept = digits.left(keep);
    if (roundUp) {
        int i = kept.size() - 1;
        while (i >= 0) {
            if (kept[i] == u'9') {
                kept[i] = u'0';
                --i;
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        // The carry ran through every digit, so a new leading digit widens the integer part. For
        // 9.995 at 2 decimals, "999" becomes "1000", read as 10 and 00.
        if (i < 0) {
            kept.prepend(u'1');
            ++pointPos;
        }
    }
    intPart = kept.left(pointPos);
    fracPart = kept.mid(pointPos);
    // strip leading zeros of the integer part
    int nz = 0;
    while (nz < intPart.size() - 1 && intPart[nz] == u'0') ++nz;
    intPart = intPart.mid(nz);
    if (intPart.isEmpty()) intPart = "0";
}

bool IsZero(const QString& intPart, const QString& fracPart)
{
    for (QChar c : intPart)
        if (c != u'0') return false;
    for (QChar c : fracPart)
        if (c != u'0') return false;
    return true;
}

QString Group(const QString& digits, QChar sep)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit that starts a group of three counted from the right,
        // so "1234567" with ',' gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

QString Render(const SectionShape& s, const QString& intIn, const QString& fracIn, const TFormatSettings& fs)
{
    QString intPart = intIn;
    // With no '0' before the point, a zero integer part prints nothing, so "#.00" shows 0.5 as
    // ",50" under the default settings.
    if (intPart == u"0" && s.intZeros == 0) intPart.clear();
    while (intPart.size() < s.intZeros) intPart.prepend(u'0');
    // Trailing zeros beyond the forced decimals are dropped next. With "#,0.0#" and the default
    // settings, 1234.5 renders as "1.234,5".
    QString frac = fracIn;
    while (frac.size() > s.decZeros && frac.endsWith(u'0')) frac.chop(1);
    QString out = s.prefix;
    // A null ThousandSeparator turns grouping off even when the section asks for it.
    out += s.thousands && !fs.ThousandSeparator.isNull() ? Group(intPart, fs.ThousandSeparator) : intPart;
    if (!frac.isEmpty()) out += fs.DecimalSeparator + frac;
    out += s.suffix;
    return out;
}

}   // namespace

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    // NaN and infinity print fixed words and never go through the sections.
    if (format.isEmpty()) return FloatToStr(value, fs);
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const QStringList sections = SplitSections(format);
    const SectionShape pos = Parse(sections.value(0));
    // An empty second or third section counts as absent, so "0;;" behaves like "0".
    const bool hasNeg = sections.size() > 1 && !sections.at(1).isEmpty();
    const bool hasZero = sections.size() > 2 && !sections.at(2).isEmpty();

    // A negative value with its own section is drawn by that section, which supplies any sign as
    // literal text. Either way, RoundDecimal works on the absolute value.
    SectionShape use = (value < 0 && hasNeg) ? Parse(sections.at(1)) : pos;
    if (!use.hasDigits) {
        // A section of literals only prints itself.
        return use.prefix + use.suffix;
    }
    QString ip, fp;
    RoundDecimal(value, use.decTotal, ip, fp);
    if (IsZero(ip, fp)) {
        // A value that rounds to zero never shows a minus sign.
        const SectionShape z = hasZero ? Parse(sections.at(2)) : pos;
        if (!z.hasDigits) return z.prefix + z.suffix;
        // Rounding 0.0 produces the zero digits that the zero section's decimals need, since ip
        // and fp were sized for the other section.
        RoundDecimal(0.0, z.decTotal, ip, fp);
        return Render(z, ip, fp, fs);
    }
    QString text = Render(use, ip, fp, fs);
    // Without a negative section, the minus sign goes in front of the whole text, prefix included.
    if (value < 0 && !hasNeg) text.prepend(u'-');
    return text;
}

QString FormatFixed(double value, int decimals, const TFormatSettings& fs)
{
    // decimals 2 builds "0.00"; zero or fewer builds "0", which prints an integer.
    QString f = QStringLiteral("0");
    if (decimals > 0) f += u'.' + QString(decimals, u'0');
    return FormatFloat(f, value, fs);
}

QString FormatNumber(double value, int decimals, const TFormatSettings& fs)
{
    // decimals 2 builds "#,0.00", which is grouped, so 1234.5 gives "1.234,50" under the default
    // settings.
    QString f = QStringLiteral("#,0");
    if (decimals > 0) f += u'.' + QString(decimals, u'0');
    return FormatFloat(f, value, fs);
}

QString FloatToStr(double value, const TFormatSettings& fs)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Fifteen significant digits, as many as a double reliably holds. 'g' switches to exponent
    // form for very large or small values, for example "1E+20" after the upper-casing.
    QString s = QString::number(value, 'g', 15);
    if (s.contains(u'e')) {
        return s.replace(u'.', fs.DecimalSeparator).toUpper();
    }
    s.replace(u'.', fs.DecimalSeparator);
    return s;
}

// ---------------------------------------------------------------- dates

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    const QDateTime dt = ToQDateTime(value);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const int n = format.size();
    // Set by an hour token and kept across ':' and blanks, so the m of "hh:mm" or "h mm" reads as
    // minutes rather than month.
    bool lastWasHour = false;
    auto count = [&](int i, QChar c) {
        int k = i;
        while (k < n && format[k].toLower() == c) ++k;
        return k - i;
    };
    for (int i = 0; i < n;) {
        QChar c = format[i];
        QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            // Quoted text is copied without its quotes, and an unclosed quote runs to the end of
            // the format.
            int j = i + 1;
            while (j < n && format[j] != c) out += format[j++];
            i = j + 1;
            continue;
        }
        if (lc == u'd') {
            int k = count(i, u'd');
            // One or two d's print the day number, and three or four print day names from the
            // default QLocale, not from fs. Five expand the short date format, and six or more
            // print nothing.
            if (k == 1) out += QString::number(d.day());
            else if (k == 2) out += QString::asprintf("%02d", d.day());
            else if (k == 3) out += QLocale().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (k == 4) out += QLocale().dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (k == 5) out += FormatDateTime(fs.ShortDateFormat, value, fs);
            i += k;
            lastWasHour = false;
        } else if (lc == u'm') {
            int k = count(i, u'm');
            // Only one or two m's can mean minutes; "mmm" after an hour is still a month name.
            if (lastWasHour && k <= 2) {
                out += k == 1 ? QString::number(t.minute()) : QString::asprintf("%02d", t.minute());
            } else if (k == 1) out += QString::number(d.month());
            else if (k == 2) out += QString::asprintf("%02d", d.month());
            else if (k == 3) out += QLocale().monthName(d.month(), QLocale::ShortFormat);
            else out += QLocale().monthName(d.month(), QLocale::LongFormat);
            i += k;
            lastWasHour = false;
        } else if (lc == u'y') {
            int k = count(i, u'y');
            // One or two y's print the last two digits of the year, and three or more print four.
            out += k <= 2 ? QString::asprintf("%02d", d.year() % 100) : QString::asprintf("%04d", d.year());
            i += k;
        } else if (lc == u'h') {
            int k = count(i, u'h');
            out += k == 1 ? QString::number(t.hour()) : QString::asprintf("%02d", t.hour());
            i += k;
            lastWasHour = true;
            continue;
        } else if (lc == u'n') {
            int k = count(i, u'n');
            out += k == 1 ? QString::number(t.minute()) : QString::asprintf("%02d", t.minute());
            i += k;
        } else if (lc == u's') {
            int k = count(i, u's');
            out += k == 1 ? QString::number(t.second()) : QString::asprintf("%02d", t.second());
            i += k;
        } else if (lc == u'z') {
            int k = count(i, u'z');
            // One or two z's print the milliseconds unpadded, and three or more pad them to three
            // digits.
            out += k >= 3 ? QString::asprintf("%03d", t.msec()) : QString::number(t.msec());
            i += k;
        } else if (c == u'/') {
            out += fs.DateSeparator;
            ++i;
        } else if (c == u':') {
            out += fs.TimeSeparator;
            ++i;
            continue;   // keeps "h:mm" reading mm as minutes
        } else {
            out += c;
            ++i;
            if (c != u' ') lastWasHour = false;
            continue;
        }
        if (lc != u'h') lastWasHour = false;
    }
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, value, fs); }

bool TryStrToDate(const QString& text, TDateTime& out, const TFormatSettings& fs)
{
    // Reads day, month and year in the order the short date format gives them.
    const QString s = Trim(text);
    // Exactly three parts are required. Blanks around the separators are allowed because each part
    // is trimmed before toInt.
    const QStringList parts = s.split(fs.DateSeparator);
    if (parts.size() != 3) return false;
    QString order;
    // Field order follows the first d, m and y in the short date format, so "yyyy-mm-dd" gives
    // "ymd". A format lacking any of the three falls back to "dmy".
    for (QChar c : fs.ShortDateFormat.toLower()) {
        if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c)) order += c;
    }
    if (order.size() != 3) order = QStringLiteral("dmy");
    int vals[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        vals[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    int day = vals[order.indexOf(u'd')], month = vals[order.indexOf(u'm')], year = vals[order.indexOf(u'y')];
    // A year written with two digits or fewer is windowed: 49 becomes 2049 and 50 becomes 1950.
    if (parts[order.indexOf(u'y')].trimmed().size() <= 2) year += (year < 50 ? 2000 : 1900);
    const QDate d(year, month, day);
    // QDate rejects impossible dates, so "31/02/2020" fails rather than rolling over into March.
    if (!d.isValid()) return false;
    out = ToDateTime(d);
    return true;
}

TDateTime StrToDate(const QString& text, const TFormatSettings& fs)
{
    TDateTime v;
    if (!TryStrToDate(text, v, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

// ---------------------------------------------------------------- numbers

bool TryStrToFloat(const QString& text, double& out, const TFormatSettings& fs)
{
    QString s = Trim(text);
    if (s.isEmpty()) return false;
    if (fs.DecimalSeparator != u'.') {
        // With another decimal separator, any '.' is refused, so grouped text such as "1.234,5"
        // fails.
        if (s.contains(u'.')) return false;
        s.replace(fs.DecimalSeparator, u'.');
    }
    for (QChar c : s) {
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok) return false;
    out = v;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& fs)
{
    double v;
    if (!TryStrToFloat(text, v, fs)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double StrToFloatDef(const QString& text, double def, const TFormatSettings& fs)
{
    double v;
    return TryStrToFloat(text, v, fs) ? v : def;
}

bool TryStrToInt(const QString& text, int& out)
{
    const QString s = Trim(text);
    bool ok = false;
    int v = 0;
    // A leading '$' reads hexadecimal, so "$FF" gives 255. Values out of int range fail through
    // toInt's ok flag.
    if (s.startsWith(u'$')) v = s.mid(1).toInt(&ok, 16);
    else v = s.toInt(&ok, 10);
    if (!ok) return false;
    out = v;
    return true;
}

int StrToInt(const QString& text)
{
    int v;
    if (!TryStrToInt(text, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDef(const QString& text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

QString IntToStr(long long value) { return QString::number(value); }

QString UpperCase(const QString& s)
{
    // Only ASCII letters change, so "ção" becomes "çãO".
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return r;
}

QString Trim(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32) ++b;
    while (e > b && s[e - 1].unicode() <= 32) --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    int b = 0;
    while (b < s.size() && s[b].unicode() <= 32) ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s)
{
    int e = s.size();
    while (e > 0 && s[e - 1].unicode() <= 32) --e;
    return s.left(e);
}

}   // namespace platform::app
