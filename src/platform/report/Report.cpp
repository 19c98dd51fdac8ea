/*
 * Formats row values into text, measures and draws report components, and paginates a report run.
 * A TGeneration reads one pipeline row per Produce call and turns it into queued bands and markers
 * (group starts and ends, keep-together brackets, page breaks). NextPage takes items from that
 * queue and draws the page header, the title, reprinted group headers, body bands while they fit,
 * and the footer into a display list that it hands to a sink. Components build per-run state once
 * in Prepare (fonts, advance tables, field indexes), then Resolve text for each row and Draw it.
 * While a run works, TActive makes it the report's active generation.
 */
#include "platform/report/Report.h"
#include "platform/report/Devices.h"
#include "platform/report/Viewer.h"

#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/app/OutputText.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

using platform::app::Exception;

namespace platform::report {

namespace {
constexpr double kEps = 0.5;   // LU: rounding slack when deciding whether a band fits

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS": dates the embedded database hands over as text.
bool LooksLikeIsoDate(const QString& s)
{
    // Lengths 10, 19 and 23 admit a date, a date with seconds, and one with milliseconds; only the
    // date digits and the separator at index 10 are checked, the rest is left to the parser.
    if (s.size() != 10 && s.size() != 19 && s.size() != 23) return false;
    if (s[4] != u'-' || s[7] != u'-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!IsDigit(s[i])) return false;
    if (s.size() > 10 && (s[10] != u' ' && s[10] != u'T')) return false;
    return true;
}

QString FormatDate(platform::app::TDateTime t, const QString& fmt)
{
    using namespace platform::app;
    if (!fmt.isEmpty()) return FormatDateTime(fmt, t);
    const auto& fs = FormatSettings();
    // With no format, a value with no time part (equal to its DateOf) shows as the short date, and
    // any other value also gets the long time.
    if (t == DateOf(t)) return FormatDateTime(fs.ShortDateFormat, t);
    return FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, t);
}
}   // namespace

QString FormatValue(const QVariant& value, const QString& displayFormat)
{
    using namespace platform::app;
    // Floating values use FloatToStr or the format; integers use their plain text unless a format
    // is given, and are then formatted as doubles.
    if (value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return displayFormat.isEmpty() ? FloatToStr(value.toDouble()) : FormatFloat(displayFormat, value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: return displayFormat.isEmpty() ? value.toString() : FormatFloat(displayFormat, value.toDouble());
    case QMetaType::QDate: return FormatDate(ToDateTime(value.toDate()), displayFormat);
    case QMetaType::QDateTime: return FormatDate(ToDateTime(value.toDateTime()), displayFormat);
    case QMetaType::QString: {
        const QString s = value.toString();
        // A date-shaped string is parsed and shown as a date; if parsing fails, a display format
        // can still turn a numeric string into a formatted number, and otherwise the visible text
        // is returned.
        if (LooksLikeIsoDate(s)) {
            const QDateTime dt = s.size() == 10 ? CalendarDateTime(QDate::fromString(s, Qt::ISODate))
                                                : CalendarDateTime(QDateTime::fromString(s, Qt::ISODateWithMs));
            if (dt.isValid()) return FormatDate(ToDateTime(dt), displayFormat);
        }
        if (!displayFormat.isEmpty()) {
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (ok) return FormatFloat(displayFormat, d);
        }
        return VisibleText(s);
    }
    default: return VisibleText(value.toString());
    }
}

// Accepts only "#,0." followed by zeros, optionally with a negative section that starts with "-"
// or "(" and has the same number of decimals. Any other format leaves FFast false, so Format falls
// back to FormatFloat.
bool TNumberFormat::Compile(const QString& format)
{
    FFormat = format;
    FFast = false;
    static const QRegularExpression shape(QStringLiteral(R"(^#,0\.(0+)(?:;(-|\()#,0\.(0+)(\)?))?$)"));
    const QRegularExpressionMatch m = shape.match(format);
    // More than 20 decimals always goes to the general routine.
    if (!m.hasMatch() || m.captured(1).size() > 20) return false;
    FDecimals = int(m.captured(1).size());
    if (m.hasCaptured(2)) {
        // A "(" is accepted only together with a closing ")", and each the other way round.
        if (m.captured(3).size() != FDecimals || (m.captured(2) == u"(") != (m.captured(4) == u")")) return false;
        FNegPrefix = m.captured(2);
        FNegSuffix = m.captured(4);
    } else {
        FNegPrefix = QStringLiteral("-");
        FNegSuffix.clear();
    }
    FFast = true;
    // Checked against the general routine on values that exercise rounding, carrying, grouping and signs.
    for (double v : {0.0, -0.0, 0.4, -0.0004, 0.5, -0.5, 1.0005, 999.9995, -1234.5678, 1234567.891, 1e15, -2.675, 0.125, 1e-30})
        if (Format(v) != platform::app::FormatFloat(format, v)) {
            FFast = false;
            break;
        }
    return FFast;
}

QString TNumberFormat::Format(double value) const
{
    // Non-finite and huge values go to FormatFloat, as does any format that Compile rejected.
    if (!FFast || !std::isfinite(value) || std::fabs(value) >= 1e100) return platform::app::FormatFloat(FFormat, value);
    // The decimal digits of the value rounded half up at the last decimal, as FormatFloat rounds.
    // printf's "%.14e" digits, without its locale and formatting machinery.
    char buf[32];
    // to_chars writes "d.dddddddddddddde±XX": one digit, a point and 14 digits (16 characters), so
    // the exponent starts at buf + 17 and point is the count of integer digits; e.g. 1234.5678
    // gives exponent 3 and point 4.
    const auto sci = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
    *sci.ptr = '\0';
    char digits[160];
    int n = 0, point = std::atoi(buf + 17) + 1;
    // A value below 1 gets its leading zeros after the point; e.g. 0.004 has point -2 and gets
    // "00" before "4". At most FDecimals + 2 zeros are added, which is enough to make a tinier
    // value round to zero.
    if (point <= 0) {
        for (int i = 0, pad = std::min(-point, FDecimals + 2); i < pad; ++i) digits[n++] = '0';
        point = 0;
    }
    digits[n++] = buf[0];
    for (int i = 2; i < 16; ++i) digits[n++] = buf[i];
    const int keep = point + FDecimals;
    while (n < keep + 1) digits[n++] = '0';
    char kept[160];
    int k = 0;
    // Rounds half up at the last kept decimal; e.g. 1234.5678 with two decimals has keep 6 and
    // dropped digit 7, so "123456" becomes "123457", which prints as 1,234.57.
    if (digits[keep] >= '5') {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // Every kept digit was a 9: e.g. 9.996 with two decimals becomes "000", a leading 1 is
        // added and point grows, which gives 10.00.
        if (i < 0) {
            kept[k++] = '1';
            ++point;
        }
    }
    for (int i = 0; i < keep; ++i) kept[k++] = digits[i];
    int first = 0;
    while (first < point - 1 && kept[first] == '0') ++first;
    bool zero = true;
    for (int i = first; i < k; ++i)
        if (kept[i] != '0') zero = false;
    // -0.0, and any negative that rounds to zero (-0.0004 with two decimals), print without a
    // sign.
    const bool negative = value < 0 && !zero;
    const auto& fs = platform::app::FormatSettings();
    QString out;
    out.reserve(k + 8);
    if (negative) out += FNegPrefix;
    const int intDigits = point - first;
    if (intDigits <= 0) out += u'0';
    for (int i = 0; i < intDigits; ++i) {
        // A separator comes before each digit that has a multiple of three digits to its right,
        // e.g. 1234567 gives 1,234,567; a null ThousandSeparator turns grouping off.
        if (i > 0 && (intDigits - i) % 3 == 0 && !fs.ThousandSeparator.isNull()) out += fs.ThousandSeparator;
        out += QLatin1Char(kept[first + i]);
    }
    out += fs.DecimalSeparator;
    for (int i = point; i < k; ++i) out += QLatin1Char(kept[i]);
    if (negative) out += FNegSuffix;
    return out;
}

// ---- components

TReportComponent::TReportComponent(TBand* band, const QString& name) : QObject(band) { setObjectName(name); }
// A component's QObject parent is its band; Report() goes on from the band and is null when there
// is no band.
TBand* TReportComponent::Band() const { return static_cast<TBand*>(parent()); }
TReport* TReportComponent::Report() const { return Band() ? Band()->Report() : nullptr; }

// A text's font as one run measures and names it.
struct TTextRun : TComponentRun {
    QFont Font;
    // Advance has one entry per code below 256, filled for 32..255 by PrepareText; MaxAdvance is
    // the widest of them.
    std::vector<float> Advance;
    float MaxAdvance = 0;
    std::optional<QFontMetricsF> Metrics;
    double Ascent = 0;
    // FontRes is the font's index in the run's page resources; StyleRes is the cached style made
    // for StyleColor.
    int FontRes = -1;
    int StyleRes = -1;
    QColor StyleColor;

    // Width without shaping: Latin-1 advances are tabled once (kerning is off, so they add up).
    double TextWidth(const QString& text) const
    {
        double w = 0;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // Any control or non-Latin-1 character sends the whole string to the font metrics
            // instead.
            if (u < 32 || u >= 256) return Metrics->horizontalAdvance(text);
            w += Advance[u];
        }
        return w;
    }
};

namespace {

// A text that shows a field of the row through a display format.
struct TFieldRun : TTextRun {
    int Index = -1;
    TNumberFormat Number;

    void Resolve(TGeneration& g, const QString& field, const QString& format)
    {
        Index = g.ResolveField(field);
        // The result of Compile is ignored: a format that the fast path cannot handle only makes
        // Format call FormatFloat.
        Number.Compile(format);
    }
};

struct TDBTextRun : TFieldRun {
    // Consecutive rows often repeat a value (dates, names): its text is formatted once.
    QVariant LastValue;
    // LastText is the text made for LastValue, the previous value this component formatted.
    QString LastText;
    // Dates cost a calendar conversion each: a report spans few distinct days.
    QHash<qint64, QString> DateTexts;
};

struct TDBCalcRun : TFieldRun {
    // The running sum: TGeneration adds each row's field value and zeroes it when the reset group
    // starts.
    double Value = 0;
};

struct TMemoRun : TTextRun {
    // -1 means no data field, so the memo prints its fixed Lines.
    int Index = -1;
};

}   // namespace

QFont TCustomText::MakeFont() const
{
    QFont f(Font.Name);
    // Pixel sizes in logical units keep measuring and drawing identical on every device.
    f.setPixelSize(std::max(1, int(std::lround(PtToLU(Font.Size)))));
    f.setBold(Font.Bold);
    f.setItalic(Font.Italic);
    f.setUnderline(Font.Underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    // With kerning off, a string's width is the sum of its characters' advances, which
    // TTextRun::TextWidth depends on.
    f.setKerning(false);
    return f;
}

void TCustomText::PrepareText(TGeneration& g, TTextRun& run) const
{
    // Builds the per-run font state that every text component shares: metrics, ascent, the Latin-1
    // advance table, the widest advance and the font resource.
    run.Font = MakeFont();
    run.Metrics.emplace(run.Font);
    run.Ascent = run.Metrics->ascent();
    run.Advance.assign(256, 0.f);
    for (int c = 32; c < 256; ++c) {
        run.Advance[size_t(c)] = float(run.Metrics->horizontalAdvance(QChar(c)));
        run.MaxAdvance = std::max(run.MaxAdvance, run.Advance[size_t(c)]);
    }
    run.FontRes = g.Resources().Font(run.Font);
}

std::unique_ptr<TComponentRun> TCustomText::Prepare(TGeneration& g) const
{
    auto run = std::make_unique<TTextRun>();
    PrepareText(g, *run);
    return run;
}

int TCustomText::Style(TGeneration& g, TComponentRun* r) const
{
    auto& run = static_cast<TTextRun&>(*r);
    // The style resource is made again only when Font.Color differs from the cached color, e.g.
    // after a before-print event recolors a label between rows.
    if (run.StyleRes >= 0 && run.StyleColor == Font.Color) return run.StyleRes;
    run.StyleRes = g.Resources().TextStyle(run.FontRes, Font.Color);
    run.StyleColor = Font.Color;
    return run.StyleRes;
}

namespace {

// Characters that would break a line or draw nothing sensible in one.
bool LineControl(QChar c)
{
    const char16_t u = c.unicode();
    // C0 controls, DEL and C1 controls, and the Unicode line and paragraph separators.
    return u < 32 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

}   // namespace

QString TCustomText::FitLine(const TTextRun& run, const QString& text, double width) const
{
    // A run of line breaks and other controls ("\r\n") shows as one space; one at the end as nothing.
    QString line;
    line.reserve(text.size());
    bool gap = false;
    for (QChar c : text) {
        if (LineControl(c)) {
            gap = true;
            continue;
        }
        // A gap turns into a space only after text has started and before more text follows, so
        // controls at the start or end add nothing.
        if (gap && !line.isEmpty()) line += u' ';
        gap = false;
        line += c;
    }
    // An infinite width, which DrawLine passes when not eliding, always returns here with the
    // controls cleaned out and the text left whole.
    if (run.TextWidth(line) <= width + kEps) return line;

    static const QString ellipsis = QString(QChar(0x2026));
    // Characters are taken while each still fits the room left after the ellipsis, a surrogate
    // pair counting as one; e.g. width 30, ellipsis 6 and advances of 10 give room 24, two
    // characters, and "ab…".
    double room = width - run.Metrics->horizontalAdvance(ellipsis);
    qsizetype cut = 0;
    while (cut < line.size()) {
        const qsizetype n = line.at(cut).isHighSurrogate() && cut + 1 < line.size() ? 2 : 1;
        const char16_t u = line.at(cut).unicode();
        const double w = n == 1 && u < 256 ? run.Advance[u] : run.Metrics->horizontalAdvance(line.mid(cut, n));
        if (w > room + kEps) break;
        room -= w;
        cut += n;
    }
    // An accent is never parted from its letter.
    while (cut > 0 && cut < line.size() && line.at(cut).isMark()) --cut;
    while (cut > 0 && line.at(cut - 1) == u' ') --cut;
    return line.left(cut) + ellipsis;
}

void TCustomText::DrawLine(TDisplayList& page, double x, double y, const QString& full, int style, TGeneration& g,
                           const TTextRun& run, bool elide) const
{
    const double w = MMToLU(Width);
    const double left = x + MMToLU(Left), top = y + MMToLU(Top);
    // The background fills the design frame even when the text is empty.
    if (!Transparent) page.FillRect(QRectF(left, top, w, MMToLU(Height)), g.Resources().Brush(Color));
    if (full.isEmpty()) return;
    // Most texts fit as they are, and a left-aligned one that surely fits is not even measured.
    const bool clean = std::none_of(full.begin(), full.end(), LineControl);
    // Character count times the widest advance is an upper bound on the width; e.g. 8 characters
    // at most 50 LU wide surely fit a 400 LU frame.
    const bool sure = clean && Alignment == taLeftJustify && full.size() * run.MaxAdvance <= w;
    // Text with controls gets a width over the frame, so it always passes through FitLine, which
    // turns the controls into spaces.
    double tw = sure ? 0 : clean ? run.TextWidth(full) : w + 1;
    QString text = full;
    if (tw > w + kEps) {
        // Without eliding, FitLine only cleans the text, which may still be too wide and is then
        // clipped below.
        text = FitLine(run, full, elide ? w : std::numeric_limits<double>::infinity());
        if (text.isEmpty()) return;
        tw = run.TextWidth(text);
    }
    double tx = left;
    if (Alignment == taRightJustify) tx = left + w - tw;
    else if (Alignment == taCenter) tx = left + (w - tw) / 2;
    if (tw <= w + kEps) {
        page.Text(style, QPointF(tx, top + run.Ascent), text);
    } else {
        // A frame too narrow even for the ellipsis: cut at the frame, as the field's box would.
        page.ClipStart(QRectF(left, top, w, std::max(MMToLU(Height), run.Metrics->height())));
        page.Text(style, QPointF(tx, top + run.Ascent), text);
        page.ClipEnd();
    }
}

void TLabel::Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
                  TComponentRun* run) const
{
    DrawLine(page, x, y, text, style, g, static_cast<const TTextRun&>(*run));
}

std::unique_ptr<TComponentRun> TDBText::Prepare(TGeneration& g) const
{
    auto run = std::make_unique<TDBTextRun>();
    PrepareText(g, *run);
    run->Resolve(g, DataField, DisplayFormat);
    return run;
}

QString TDBText::Resolve(TGeneration& g, TComponentRun* r) const
{
    auto& run = static_cast<TDBTextRun&>(*r);
    const QVariant& v = g.RowValue(run.Index);
    if (v.isNull()) return {};
    // The type is compared as well, so equal values of different types, such as an int and a
    // double, do not share a cached text.
    if (v.typeId() == run.LastValue.typeId() && v == run.LastValue) return run.LastText;
    qint64 key = -1;
    const int type = v.typeId();
    if (type == QMetaType::QDate) {
        // A date keys as its Julian day times 86,400,000; a datetime adds its milliseconds into
        // the day, e.g. 10 seconds adds 10000.
        key = v.toDate().toJulianDay() * 86400000LL;
    } else if (type == QMetaType::QDateTime) {
        // The wall-clock date and time the text shows; no time zone arithmetic.
        const QDateTime dt = v.toDateTime();
        key = dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
    } else if (!DisplayFormat.isEmpty() && (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)) {
        run.LastText = run.Number.Format(v.toDouble());
        run.LastValue = v;
        return run.LastText;
    }
    if (key >= 0) {
        auto it = run.DateTexts.constFind(key);
        if (it != run.DateTexts.constEnd()) {
            run.LastText = *it;
        } else {
            // The date cache is emptied once it holds more than 4096 texts, so a run over many
            // distinct dates keeps its memory bounded.
            if (run.DateTexts.size() > 4096) run.DateTexts.clear();
            run.LastText = FormatValue(v, DisplayFormat);
            run.DateTexts.insert(key, run.LastText);
        }
    } else {
        run.LastText = FormatValue(v, DisplayFormat);
    }
    run.LastValue = v;
    return run.LastText;
}

void TDBText::Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
                   TComponentRun* run) const
{
    // A display format makes the field a number or a date.
    DrawLine(page, x, y, text, style, g, static_cast<const TTextRun&>(*run), DisplayFormat.isEmpty());
}

std::unique_ptr<TComponentRun> TDBCalc::Prepare(TGeneration& g) const
{
    auto run = std::make_unique<TDBCalcRun>();
    PrepareText(g, *run);
    run->Resolve(g, DataField, DisplayFormat);
    return run;
}

double TDBCalc::Value() const
{
    // Reads the sum from the report's active generation, so it answers only while a run works (for
    // example in a before-print event) and returns 0 otherwise.
    const TReport* r = Report();
    const TGeneration* g = r ? r->ActiveGeneration() : nullptr;
    return g ? g->CalcValue(this) : 0;
}

QString TDBCalc::Resolve(TGeneration&, TComponentRun* r) const
{
    const auto& run = static_cast<const TDBCalcRun&>(*r);
    return DisplayFormat.isEmpty() ? platform::app::FloatToStr(run.Value) : run.Number.Format(run.Value);
}

void TDBCalc::Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
                   TComponentRun* run) const
{
    // Calculated totals are never elided: DrawLine clips one that is too wide.
    DrawLine(page, x, y, text, style, g, static_cast<const TTextRun&>(*run), false);
}

QString TSystemVariable::Resolve(TGeneration& g, TComponentRun*) const
{
    using namespace platform::app;
    // The print time is taken once when the generation starts, so every page shows the same one.
    const TDateTime t = g.PrintDateTime();
    switch (VarType) {
    case vtPrintDateTime:
        return FormatDateTime(DisplayFormat.isEmpty() ? FormatSettings().ShortDateFormat + u' ' + FormatSettings().LongTimeFormat
                                                      : DisplayFormat,
                              t);
    case vtDate: return FormatDateTime(DisplayFormat.isEmpty() ? FormatSettings().ShortDateFormat : DisplayFormat, t);
    case vtTime: return FormatDateTime(DisplayFormat.isEmpty() ? FormatSettings().LongTimeFormat : DisplayFormat, t);
    // Page numbers give no text here: Draw asks the generation for the page number when the band
    // is drawn on a page.
    default: return {};
    }
}

void TSystemVariable::Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
                           TComponentRun* r) const
{
    const auto& run = static_cast<const TTextRun&>(*r);
    if (VarType == vtPageNo) DrawLine(page, x, y, QString::number(g.PageNo()), style, g, run, false);
    else if (VarType == vtPageNoDesc) DrawLine(page, x, y, QStringLiteral("Página %1").arg(g.PageNo()), style, g, run, false);
    else DrawLine(page, x, y, text, style, g, run, false);
}

std::unique_ptr<TComponentRun> TMemo::Prepare(TGeneration& g) const
{
    auto run = std::make_unique<TMemoRun>();
    PrepareText(g, *run);
    // A memo with no DataField prints its fixed Lines.
    run->Index = DataField.isEmpty() ? -1 : g.ResolveField(DataField);
    return run;
}

QStringList TMemo::WrapText(const QString& text) const { return Wrap(QFontMetricsF(MakeFont()), text); }

QStringList TMemo::Wrap(const QFontMetricsF& fm, const QString& text) const
{
    QStringList out;
    // Greedy word wrap: CRs are removed, each LF starts a paragraph, a blank paragraph stays as
    // one empty line, and empty words are skipped, so runs of spaces collapse into one.
    const double w = MMToLU(Width) + kEps;
    QString norm = text;
    norm.remove(u'\r');
    const QStringList paragraphs = norm.split(u'\n');
    for (const QString& para : paragraphs) {
        if (para.trimmed().isEmpty()) {
            out << QString();
            continue;
        }
        QString line;
        const QStringList words = para.split(u' ', Qt::SkipEmptyParts);
        for (const QString& word : words) {
            QString cand = line.isEmpty() ? word : line + u' ' + word;
            if (fm.horizontalAdvance(cand) <= w) {
                line = std::move(cand);
                continue;
            }
            if (!line.isEmpty()) out << line;
            line = word;
            // A word wider than the frame is broken between characters.
            while (line.size() > 1 && fm.horizontalAdvance(line) > w) {
                int n = line.size() - 1;
                while (n > 1 && fm.horizontalAdvance(line.left(n)) > w) --n;
                out << line.left(n);
                line = line.mid(n);
            }
        }
        out << line;
    }
    return out;
}

QString TMemo::Resolve(TGeneration& g, TComponentRun* r) const
{
    const auto& run = static_cast<const TMemoRun&>(*r);
    const QString text = run.Index >= 0 ? FormatValue(g.RowValue(run.Index), QString()) : Lines;
    // The lines are joined with LF, which ContentHeight counts and Draw splits on.
    return Wrap(*run.Metrics, text).join(u'\n');
}

double TMemo::ContentHeight(const TComponentRun* r, const QString& text) const
{
    const auto& run = static_cast<const TMemoRun&>(*r);
    // The line count is newlines plus one; e.g. three wrapped lines contain 2 newlines. With
    // Stretch the height grows past the frame but never drops below it.
    const double lines = double(text.count(u'\n') + 1);
    const double h = lines * run.Metrics->lineSpacing();
    return Stretch ? std::max(h, MMToLU(Height)) : MMToLU(Height);
}

void TMemo::Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g, TComponentRun* r) const
{
    const auto& run = static_cast<const TMemoRun&>(*r);
    const double left = x + MMToLU(Left), top = y + MMToLU(Top), w = MMToLU(Width);
    const double h = ContentHeight(r, text);
    if (!Transparent) page.FillRect(QRectF(left, top, w, h), g.Resources().Brush(Color));
    const double ls = run.Metrics->lineSpacing();
    double ty = top + run.Ascent;
    qsizetype start = 0;
    // Using <= also visits the empty line after a trailing newline; an empty line only moves down
    // by the line spacing.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QString line = text.mid(start, end - start);
        if (!line.isEmpty()) {
            const double tw = run.TextWidth(line);
            double tx = left;
            if (Alignment == taRightJustify) tx = left + w - tw;
            else if (Alignment == taCenter) tx = left + (w - tw) / 2;
            page.Text(style, QPointF(tx, ty), line);
        }
        ty += ls;
        start = end + 1;
    }
}

void TLine::Draw(TDisplayList& page, double x, double y, const QString&, int, TGeneration& g, TComponentRun*) const
{
    const double l = x + MMToLU(Left), t = y + MMToLU(Top), w = MMToLU(Width), h = MMToLU(Height);
    const double pw = PtToLU(Weight);
    QPen pen(Color, pw);
    // Flat caps and the half-width offset keep the stroke inside the edge it runs along; e.g. a
    // top line is centered half a pen width below the top.
    pen.setCapStyle(Qt::FlatCap);
    const int res = g.Resources().Pen(pen);
    switch (Position) {
    case lpTop: page.Line(QPointF(l, t + pw / 2), QPointF(l + w, t + pw / 2), res); break;
    case lpBottom: page.Line(QPointF(l, t + h - pw / 2), QPointF(l + w, t + h - pw / 2), res); break;
    case lpLeft: page.Line(QPointF(l + pw / 2, t), QPointF(l + pw / 2, t + h), res); break;
    case lpRight: page.Line(QPointF(l + w - pw / 2, t), QPointF(l + w - pw / 2, t + h), res); break;
    }
}

void TShape::Draw(TDisplayList& page, double x, double y, const QString&, int, TGeneration& g, TComponentRun*) const
{
    const QRectF r(x + MMToLU(Left), y + MMToLU(Top), MMToLU(Width), MMToLU(Height));
    const int brush = g.Resources().Brush(BrushClear ? QBrush(Qt::NoBrush) : QBrush(BrushColor));
    const int pen = g.Resources().Pen(PenWidth > 0 ? QPen(PenColor, PtToLU(PenWidth)) : QPen(Qt::NoPen));
    // The outline is inset by half the pen width, so the stroke stays inside the frame.
    const QRectF inner = PenWidth > 0
        ? r.adjusted(PtToLU(PenWidth) / 2, PtToLU(PenWidth) / 2, -PtToLU(PenWidth) / 2, -PtToLU(PenWidth) / 2)
        : r;
    switch (Shape) {
    case stRectangle: page.Rect(inner, pen, brush); break;
    case stRoundRect: page.RoundedRect(inner, MMToLU(1.5), MMToLU(1.5), pen, brush); break;
    case stEllipse: page.Ellipse(inner, pen, brush); break;
    }
}

void TImage::Draw(TDisplayList& page, double x, double y, const QString&, int, TGeneration& g, TComponentRun*) const
{
    if (Picture.isNull()) return;
    const QRectF frame(x + MMToLU(Left), y + MMToLU(Top), MMToLU(Width), MMToLU(Height));
    QRectF target = frame;
    // Without stretching, the picture's pixel size is read as 96 per inch and converted to LU;
    // stretching with aspect kept scales it to fit the frame; a plain stretch fills the frame.
    if (!Stretch || MaintainAspectRatio) {
        QSizeF s = Picture.size();
        if (Stretch) s.scale(frame.size(), Qt::KeepAspectRatio);
        else s = QSizeF(s.width() * LUPerMM * 25.4 / 96.0, s.height() * LUPerMM * 25.4 / 96.0);
        target = QRectF(frame.topLeft(), s);
        if (Center) target.moveCenter(frame.center());
    }
    page.Image(target, frame, g.Resources().Image(Picture));
}

// ---- bands, groups, report

TBand::TBand(QObject* owner, TBandType type, const QString& name) : QObject(owner), FType(type) { setObjectName(name); }

TReport* TBand::Report() const
{
    QObject* o = parent();
    // A band's parent is either a group, whose report it reports, or the report itself.
    if (auto* g = qobject_cast<TGroup*>(o)) return g->Report();
    return qobject_cast<TReport*>(o);
}

TGroup* TBand::Group() const { return qobject_cast<TGroup*>(parent()); }

TGroup::TGroup(TReport* report, const QString& name, const QString& breakName) : QObject(report), BreakName(breakName)
{
    setObjectName(name);
    // The group owns its header and footer bands as QObject children, named after the group.
    FHeader = new TBand(this, btGroupHeader, name + QStringLiteral("HeaderBand"));
    FFooter = new TBand(this, btGroupFooter, name + QStringLiteral("FooterBand"));
}

TReport* TGroup::Report() const { return qobject_cast<TReport*>(parent()); }

TReport::TReport(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
    FTitle = new TBand(this, btTitle, QStringLiteral("TitleBand"));
    FHeader = new TBand(this, btHeader, QStringLiteral("HeaderBand"));
    FDetail = new TBand(this, btDetail, QStringLiteral("DetailBand"));
    FSummary = new TBand(this, btSummary, QStringLiteral("SummaryBand"));
    FFooter = new TBand(this, btFooter, QStringLiteral("FooterBand"));
}

TReport::~TReport()
{
    // A viewer that outlives its report (a preview still open when the window that owns both goes) must
    // drop its generation while the bands and pipeline it reads still exist.
    if (FViewer) FViewer->SetReport(nullptr);
}

TGroup* TReport::AddGroup(const QString& name, const QString& breakName)
{
    auto* g = new TGroup(this, name, breakName);
    FGroups.push_back(g);
    return g;
}

int TReport::GroupIndex(const TGroup* g) const
{
    for (size_t i = 0; i < FGroups.size(); ++i)
        if (FGroups[i] == g) return int(i);
    return -1;
}

QVariant TReport::FieldValue(const QString& name) const
{
    // While a run works, values come from its row context (the row it last read or is reading),
    // not from the pipeline cursor, which may already have moved on.
    if (FActive) return FActive->FieldValue(name);
    if (!DataPipeline) throw Exception(QStringLiteral("O relatório \"%1\" não tem pipeline de dados.").arg(objectName()));
    return DataPipeline->FieldValue(name);
}

int TReport::PageNo() const { return FActive ? FActive->PageNo() : 0; }

bool TReport::Reprinting() const { return FActive && FActive->Reprinting(); }

void TReport::Print()
{
    switch (DeviceType) {
    case dtPDFFile: PrintToPdf(*this, TextFileName); return;
    case dtPrinter: PrintToPrinter(*this); return;
    case dtScreen:
        if (!FViewer) throw Exception(QStringLiteral("O relatório \"%1\" não está ligado a um visualizador.").arg(objectName()));
        FViewer->Generate();
        return;
    }
    // Reached only for a DeviceType outside the three handled ones.
    throw Exception(QStringLiteral("Dispositivo de impressão desconhecido: %1.").arg(int(DeviceType)));
}

// ---- generation

// Makes a run the one its report's FieldValue, PageNo and Reprinting answer for while it works, and
// gives the report back to whichever run (if any) was working before: a before-print event may run
// another report, or this one again.
class TGeneration::TActive {
public:
    // FSlot refers to the report's FActive, so nested runs set it and give it back like a stack.
    explicit TActive(TGeneration& g) : FSlot(g.ActiveSlot()), FPrevious(FSlot) { FSlot = &g; }
    ~TActive() { FSlot = FPrevious; }
    TActive(const TActive&) = delete;
    TActive& operator=(const TActive&) = delete;

private:
    TGeneration*& FSlot;
    TGeneration* FPrevious;
};

TGeneration::TGeneration(TReport& report)
    : FReport(report), FPipe(report.DataPipeline), FContext(&FLast), FResources(std::make_shared<TPageResources>())
{
    // The run is active during construction, so BeforePrint and field lookups see it.
    const TActive active(*this);
    FPrintDateTime = platform::app::Now();
    if (FPipe) {
        // FCur and FLast hold one value per pipeline field; FContext starts at FLast.
        FCur.resize(size_t(FPipe->FieldCount()));
        FLast.resize(size_t(FPipe->FieldCount()));
    }
    // BeforePrint runs before the groups and bands are read, so changes it makes are in place for
    // this run.
    if (report.BeforePrint) report.BeforePrint(&report);
    // Every field name is resolved here, once: a missing field stops the run before any page exists.
    const auto& groups = report.Groups();
    FCalcsByGroup.resize(groups.size());
    // Each group's break field is resolved now, so a missing name throws before any page exists.
    for (TGroup* g : groups) FBreakIndex.push_back(ResolveField(g->BreakName));
    // FOpen tells whether each group is open; FOpenRows keeps the row each open group began with,
    // for its reprinted header.
    FOpen.assign(groups.size(), 0);
    FOpenRows.resize(groups.size());
    PrepareBand(FTitle, report.Title());
    PrepareBand(FHeader, report.Header());
    PrepareBand(FDetail, report.Detail());
    PrepareBand(FSummary, report.Summary());
    PrepareBand(FFooter, report.Footer());
    FGroupHeaders.resize(groups.size());
    FGroupFooters.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        PrepareBand(FGroupHeaders[g], groups[g]->Header());
        PrepareBand(FGroupFooters[g], groups[g]->Footer());
    }
}

TGeneration::~TGeneration() = default;

TGeneration*& TGeneration::ActiveSlot() { return FReport.FActive; }

void TGeneration::PrepareBand(TBandRun& run, TBand* band)
{
    run.Band = band;
    run.Parts.reserve(band->Components().size());
    for (const TReportComponent* c : band->Components()) {
        run.Parts.push_back({c, c->Prepare(*this)});
        const auto* calc = qobject_cast<const TDBCalc*>(c);
        auto* sum = dynamic_cast<TDBCalcRun*>(run.Parts.back().Run.get());
        if (!calc || !sum) continue;
        // Each running sum is added to on every row, and zeroed when its ResetGroup starts if that
        // group is one of this report's groups.
        const int gi = FReport.GroupIndex(calc->ResetGroup);
        if (gi >= 0) FCalcsByGroup[size_t(gi)].push_back(&sum->Value);
        FCalcs.push_back({calc, sum->Index, &sum->Value});
    }
}

double TGeneration::CalcValue(const TDBCalc* calc) const
{
    for (const TCalc& c : FCalcs)
        if (c.Comp == calc) return *c.Value;
    return 0;
}

int TGeneration::ResolveField(const QString& name) const
{
    if (!FPipe)
        throw Exception(QStringLiteral("O relatório \"%1\" usa o campo \"%2\" mas não tem pipeline de dados.")
                            .arg(FReport.objectName(), name));
    return FPipe->FieldIndex(name);
}

QVariant TGeneration::FieldValue(const QString& name) const
{
    const int i = ResolveField(name);
    // An index outside the context row gives null.
    return size_t(i) < FContext->size() ? (*FContext)[size_t(i)] : QVariant();
}

void TGeneration::ReadRow(std::vector<QVariant>& row)
{
    const int n = int(row.size());
    for (int i = 0; i < n; ++i) row[size_t(i)] = FPipe->Value(i);
    ++FRowsRead;
}

void TGeneration::Seek()
{
    // Only when another run moved the cursor since this one, and the pipeline knows its position,
    // is the cursor moved back to this run's FPosition; a pipeline that answers -1 is left as it
    // is.
    if (FPipe->FReader == this) return;
    FPipe->FReader = this;
    const long long at = FPipe->Position();
    if (at >= 0 && at != FPosition) FPipe->SetPosition(FPosition);
}

bool TGeneration::Present(const TBandRun& b) const
{
    return b.Band->Height > 0 || !b.Parts.empty();   // visibility is decided after its before-print event
}

TGeneration::TQueued* TGeneration::NewItem(TKind kind)
{
    TQueued* q;
    // Items are reused through FFree; FStore owns every item, so the pointers in FQueue and FFree
    // stay valid for the whole run.
    if (!FFree.empty()) {
        q = FFree.back();
        FFree.pop_back();
    } else {
        FStore.push_back(std::make_unique<TQueued>());
        q = FStore.back().get();
    }
    // Every field is reset so a reused item carries nothing over from its last use.
    q->Kind = kind;
    q->Band = nullptr;
    q->Height = 0;
    q->Items.clear();
    q->Group = -1;
    q->Row.clear();
    return q;
}

bool TGeneration::Evaluate(TBandRun& br, TQueued& q)
{
    TBand* band = br.Band;
    // The event runs first and may hide the band; the method then returns false before it touches
    // q.
    if (band->BeforePrint) band->BeforePrint(band);
    if (!band->Visible) return false;
    q.Band = &br;
    q.Items.clear();
    double h = MMToLU(band->Height);
    for (TPart& p : br.Parts) {
        const TReportComponent* c = p.Comp;
        if (!c->Visible) continue;
        TComponentRun* run = p.Run.get();
        const bool page = c->PageDependent();
        // Page-dependent components get their text at draw time, so they are given empty text here
        // but still a style.
        QString text = page ? QString() : c->Resolve(*this, run);
        // Other components with empty text get style -1, so no style resource is made for them.
        const int style = page || !text.isEmpty() ? c->Style(*this, run) : -1;
        // e.g. a memo at Top 5 mm whose content is taller than the band raises the band's height
        // to 5 mm plus the content height.
        if (c->Stretches()) h = std::max(h, MMToLU(c->Top) + c->ContentHeight(run, text));
        q.Items.push_back({&p, std::move(text), style});
    }
    q.Height = h;
    return true;
}

void TGeneration::EmitBand(TBandRun& band)
{
    if (!Present(band)) return;
    TQueued* q = NewItem(kBand);
    // A band hidden by its event returns its item to the free list.
    if (Evaluate(band, *q)) FQueue.push_back(q);
    else FFree.push_back(q);
}

void TGeneration::EmitGroupMark(TKind kind, int group)
{
    // Marks are queued only for groups that reprint their header; a start mark copies the row the
    // group began with.
    if (!FReport.Groups()[size_t(group)]->ReprintOnSubsequentPage) return;
    TQueued* q = NewItem(kind);
    q->Group = group;
    if (kind == kGroupStart) q->Row = FCur;
    FQueue.push_back(q);
}

double TGeneration::ReprintHeaders(double y)
{
    const std::vector<QVariant>* context = FContext;
    for (size_t g = 0; g < FGroupHeaders.size(); ++g) {
        if (!FOpen[g]) continue;
        TBandRun& header = FGroupHeaders[g];
        if (!Present(header)) continue;
        // Each open group's header is evaluated against the row its group began with, with
        // FReprinting set so events can tell through Reprinting(); FScratch is used as its item
        // and the context is restored afterwards.
        FContext = &FOpenRows[g];
        FReprinting = true;
        const bool shown = Evaluate(header, FScratch);
        FReprinting = false;
        FContext = context;
        if (!shown) continue;
        DrawBand(FScratch, y);
        y += FScratch.Height;
    }
    return y;
}

bool TGeneration::Produce()
{
    // Each call reads at most one row and queues its bands, or at the end queues the closing
    // footers and the summary; it returns false once everything has been produced.
    if (FProduced) return false;
    const auto& groups = FReport.Groups();
    const int ng = int(FGroupHeaders.size());
    if (!FStarted) {
        FStarted = true;
        if (FPipe) {
            FPipe->FReader = this;
            FPipe->First();
        }
    } else if (FPipe) {
        Seek();
    }
    if (FPipe && !FPipe->Eof()) {
        ReadRow(FCur);
        int level = -1;
        // The first row opens every group (level 0); later rows find the outermost group whose
        // break value changed, e.g. with groups by region and then by city, a change of city alone
        // gives level 1.
        if (FFirstRow) {
            level = ng > 0 ? 0 : -1;
        } else {
            for (int g = 0; g < ng; ++g) {
                const size_t fi = size_t(FBreakIndex[size_t(g)]);
                if (!(FCur[fi] == FLast[fi])) {
                    level = g;
                    break;
                }
            }
        }
        if (level >= 0 && !FFirstRow) {
            // Footers belong to the group that ends: they see its last row.
            FContext = &FLast;
            // Footers close from the innermost group out to the changed level, each followed by
            // its keep-together end and its group-end mark.
            for (int g = ng - 1; g >= level; --g) {
                EmitBand(FGroupFooters[size_t(g)]);
                if (groups[size_t(g)]->KeepTogether) Emit(kKeepEnd);
                EmitGroupMark(kGroupEnd, g);
            }
        }
        FContext = &FCur;
        if (level >= 0) {
            // Headers then open from the changed level inward, each after its sums are zeroed, so
            // the new group's detail starts counting from zero.
            for (int g = level; g < ng; ++g) {
                for (double* sum : FCalcsByGroup[size_t(g)]) *sum = 0;
                if (groups[size_t(g)]->NewPage) Emit(kNewPage);
                if (groups[size_t(g)]->KeepTogether) Emit(kKeepStart);
                EmitBand(FGroupHeaders[size_t(g)]);
                EmitGroupMark(kGroupStart, g);
            }
        }
        // Sums take in the current row before the detail band is evaluated, so the detail shows
        // totals that include its own row; null values add nothing.
        for (const TCalc& c : FCalcs) {
            const QVariant& v = FCur[size_t(c.Index)];
            if (!v.isNull()) *c.Value += v.toDouble();
        }
        EmitBand(FDetail);
        // After the swap FLast is the row just read, which later footers and lookups see; the next
        // ReadRow overwrites FCur.
        FCur.swap(FLast);
        FContext = &FLast;
        FFirstRow = false;
        Seek();   // a before-print event may have run another report on these rows
        FPipe->Next();
        ++FPosition;
        return true;
    }
    FContext = &FLast;
    // When there were no rows no group was opened, so only the summary is queued.
    if (!FFirstRow)
        for (int g = ng - 1; g >= 0; --g) {
            EmitBand(FGroupFooters[size_t(g)]);
            if (groups[size_t(g)]->KeepTogether) Emit(kKeepEnd);
            EmitGroupMark(kGroupEnd, g);
        }
    EmitBand(FSummary);
    // Returns true once more even when nothing was queued; the next call returns false.
    FProduced = true;
    return true;
}

TGeneration::TQueued* TGeneration::Peek()
{
    // Produces rows until an item is queued or the data is exhausted.
    while (FQueue.empty())
        if (!Produce()) return nullptr;
    return FQueue.front();
}

void TGeneration::Pop()
{
    FFree.push_back(FQueue.front());
    FQueue.pop_front();
}

double TGeneration::MeasureSegment(double capacity)
{
    // FQueue.front() is the segment's start marker; only as far as needed to know whether it fits.
    double h = 0;
    // Nested brackets are counted by depth so the segment ends at its own matching end; reaching
    // the end of the data returns the height found so far.
    int depth = 0;
    for (size_t i = 0;; ++i) {
        while (i >= FQueue.size())
            if (!Produce()) return h;
        const TQueued* q = FQueue[i];
        if (q->Kind == kKeepStart) ++depth;
        else if (q->Kind == kKeepEnd && --depth == 0) return h;
        else if (q->Kind == kBand) {
            h += q->Height;
            // Stops as soon as the sum exceeds the capacity, so a long segment is not read
            // further.
            if (h > capacity + kEps) return h;
        }
    }
}

void TGeneration::DrawBand(TQueued& q, double y)
{
    // Bands are drawn from the left margin; each component adds its own Left and Top.
    const double x = MMToLU(FReport.MarginLeft);
    for (const TItem& it : q.Items) it.Part->Comp->Draw(FPage, x, y, it.Text, it.Style, *this, it.Part->Run.get());
}

bool TGeneration::NextPage(TPageSink& sink)
{
    if (FDone) return false;
    const TActive active(*this);
    // Each page has the header, the title on the first page only, reprinted group headers, body
    // items until one does not fit, and the footer at the bottom.
    ++FPageNo;
    FPage.Reset(FResources);
    const double pageH = MMToLU(FReport.PageHeight());
    double y = MMToLU(FReport.MarginTop);
    TQueued& scratch = FScratch;
    if (Present(FHeader) && Evaluate(FHeader, scratch)) {
        DrawBand(scratch, y);
        y += scratch.Height;
    }
    if (FPageNo == 1 && Present(FTitle) && Evaluate(FTitle, scratch)) {
        DrawBand(scratch, y);
        y += scratch.Height;
    }
    // A group that goes on from the last page shows its heading again; it is not body, so what
    // follows may still move whole to this page.
    y = ReprintHeaders(y);
    // The footer's design height is kept free above the bottom margin, and the footer is drawn
    // there.
    const double footerH = Present(FFooter) ? MMToLU(FFooter.Band->Height) : 0;
    const double bottom = pageH - MMToLU(FReport.MarginBottom) - footerH;
    const double capacity = bottom - y;
    bool hasBody = false;
    for (;;) {
        TQueued* q = Peek();
        if (!q) {
            FDone = true;
            break;
        }
        if (q->Kind == kNewPage) {
            // A page break ends only a page that already has body; at a page's top it is dropped,
            // so consecutive breaks make no blank page.
            if (hasBody) break;
            Pop();
            continue;
        }
        if (q->Kind == kKeepStart) {
            const double seg = MeasureSegment(capacity);
            // A kept segment moves to the next page only if this page has body, the segment does
            // not fit what is left, and it fits this page's full body capacity; a taller segment
            // starts here and is split.
            if (hasBody && y + seg > bottom + kEps && seg <= capacity + kEps) break;
            Pop();
            continue;
        }
        if (q->Kind == kKeepEnd) {
            Pop();
            continue;
        }
        if (q->Kind == kGroupStart || q->Kind == kGroupEnd) {
            // Marks update the open groups as they are passed, so the next page reprints the
            // headers of groups open at its break.
            FOpen[size_t(q->Group)] = q->Kind == kGroupStart;
            if (q->Kind == kGroupStart) FOpenRows[size_t(q->Group)].swap(q->Row);
            Pop();
            continue;
        }
        // The first body item on a page is always drawn even when it is taller than the space, so
        // an oversized band cannot stop pagination.
        if (hasBody && y + q->Height > bottom + kEps) break;
        DrawBand(*q, y);
        y += q->Height;
        hasBody = true;
        Pop();
    }
    if (FDone && !FQueue.empty()) FDone = false;
    // The footer is evaluated again for each page, so it can show page-dependent values.
    if (footerH > 0 && Evaluate(FFooter, scratch)) DrawBand(scratch, bottom);
    // The sink receives every page, including the last; the call after FDone is set returns false.
    sink.AddPage(FPageNo, FPage);
    return true;
}

}   // namespace platform::report
