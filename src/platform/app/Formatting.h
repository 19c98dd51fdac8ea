#pragma once
#include "platform/app/DateTime.h"
#include <QString>

namespace platform::app {

// The module's own copy of the run-time format settings.
struct TFormatSettings {
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");

    static TFormatSettings FromLocale(const class QLocale& locale);
    // The one rule of every program: the system locale's separators, the Brazilian ones when the
    // system names no locale (C/POSIX).
    static TFormatSettings ForSystem(const class QLocale& system);
};

// The locale that numbers follow: the first of LC_ALL, LC_NUMERIC and LANG that is set. LANGUAGE and
// LC_MESSAGES name the languages of messages only and never change the separators.
class QLocale NumericLocale();

// The process-wide settings, made once by ForSystem from NumericLocale().
TFormatSettings& FormatSettings();

// Number formats of the original platform: sections "pos;neg;zero", 0 # . , and quoted literals.
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs = FormatSettings());
// Fixed notation (no thousands) and number notation (with thousands), n decimals.
QString FormatFixed(double value, int decimals, const TFormatSettings& fs = FormatSettings());
QString FormatNumber(double value, int decimals, const TFormatSettings& fs = FormatSettings());
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());

// Date formats: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, / and : from the settings.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs = FormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, TDateTime& out, const TFormatSettings& fs = FormatSettings());

double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, double& out, const TFormatSettings& fs = FormatSettings());
double StrToFloatDef(const QString& text, double def, const TFormatSettings& fs = FormatSettings());
int StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int& out);
int StrToIntDef(const QString& text, int def);
QString IntToStr(long long value);

// Upper-cases a..z only, as the platform did; accented letters keep their case.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
// Removes blanks and control characters (code <= 32) at both ends.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

}   // namespace platform::app
