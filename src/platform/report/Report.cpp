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
    if (t == DateOf(t)) return FormatDateTime(fs.ShortDateFormat, t);
    return FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, t);
}
} // namespace

QString FormatValue(const QVariant& value, const QString& displayFormat)
{
    using namespace platform::app;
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
    case QMetaType::Short:
        return displayFormat.isEmpty() ? value.toString() : FormatFloat(displayFormat, value.toDouble());
    case QMetaType::QDate:
        return FormatDate(ToDateTime(value.toDate()), displayFormat);
    case QMetaType::QDateTime:
        return FormatDate(ToDateTime(value.toDateTime()), displayFormat);
    case QMetaType::QString: {
        const QString s = value.toString();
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
    default:
        return VisibleText(value.toString());
    }
}

bool TNumberFormat::Compile(const QString& format)
{
    FFormat = format;
    FFast = false;
    static const QRegularExpression shape(QStringLiteral(R"(^#,0\.(0+)(?:;(-|\()#,0\.(0+)(\)?))?$)"));
    const QRegularExpressionMatch m = shape.match(format);
    if (!m.hasMatch() || m.captured(1).size() > 20) return false;
    FDecimals = int(m.captured(1).size());
    if (m.hasCaptured(2)) {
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
    if (!FFast || !std::isfinite(value) || std::fabs(value) >= 1e100) return platform::app::FormatFloat(FFormat, value);
    // The decimal digits of the value rounded half up at the last decimal, as FormatFloat rounds.
    // printf's "%.14e" digits, without its locale and formatting machinery.
    char buf[32];
    const auto sci = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
    *sci.ptr = '\0';
    char digits[160];
    int n = 0, point = std::atoi(buf + 17) + 1;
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
    const bool negative = value < 0 && !zero;
    const auto& fs = platform::app::FormatSettings();
    QString out;
    out.reserve(k + 8);
    if (negative) out += FNegPrefix;
    const int intDigits = point - first;
    if (intDigits <= 0) out += u'0';
    for (int i = 0; i < intDigits; ++i) {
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
TBand* TReportComponent::Band() const { return static_cast<TBand*>(parent()); }
TReport* TReportComponent::Report() const { return Band() ? Band()->Report() : nullptr; }

void TCustomText::Prepare(TGeneration& g)
{
    FQFont = QFont(Font.Name);
    // Pixel sizes in logical units keep measuring and drawing identical on every device.
    FQFont.setPixelSize(std::max(1, int(std::lround(PtToLU(Font.Size)))));
    FQFont.setBold(Font.Bold);
    FQFont.setItalic(Font.Italic);
    FQFont.setUnderline(Font.Underline);
    FQFont.setHintingPreference(QFont::PreferNoHinting);
    FQFont.setKerning(false);
    FMetrics.emplace(FQFont);
    FAscent = FMetrics->ascent();
    FAdvance.assign(256, 0.f);
    for (int c = 32; c < 256; ++c) {
        FAdvance[size_t(c)] = float(FMetrics->horizontalAdvance(QChar(c)));
        FMaxAdvance = std::max(FMaxAdvance, FAdvance[size_t(c)]);
    }
    FFont = g.Resources().Font(FQFont);
    FStyle = -1;
}

int TCustomText::Style(TGeneration& g) const
{
    if (FStyle < 0 || FStyleColor != Font.Color) {
        FStyle = g.Resources().TextStyle(FFont, Font.Color);
        FStyleColor = Font.Color;
    }
    return FStyle;
}

double TCustomText::TextWidth(const QString& text) const
{
    double w = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 || u >= 256) return FMetrics->horizontalAdvance(text);
        w += FAdvance[u];
    }
    return w;
}

namespace {

// Characters that would break a line or draw nothing sensible in one.
bool LineControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 32 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString TCustomText::FitLine(const QString& text, double width) const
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
        if (gap && !line.isEmpty()) line += u' ';
        gap = false;
        line += c;
    }
    if (TextWidth(line) <= width + kEps) return line;

    static const QString ellipsis = QString(QChar(0x2026));
    double room = width - FMetrics->horizontalAdvance(ellipsis);
    qsizetype cut = 0;
    while (cut < line.size()) {
        const qsizetype n = line.at(cut).isHighSurrogate() && cut + 1 < line.size() ? 2 : 1;
        const char16_t u = line.at(cut).unicode();
        const double w = n == 1 && u < 256 ? FAdvance[u] : FMetrics->horizontalAdvance(line.mid(cut, n));
        if (w > room + kEps) break;
        room -= w;
        cut += n;
    }
    // An accent is never parted from its letter.
    while (cut > 0 && cut < line.size() && line.at(cut).isMark()) --cut;
    while (cut > 0 && line.at(cut - 1) == u' ') --cut;
    return line.left(cut) + ellipsis;
}

void TCustomText::DrawLine(TDisplayList& page, double x, double y, const QString& full, TGeneration& g, bool elide) const
{
    const double w = MMToLU(Width);
    const double left = x + MMToLU(Left), top = y + MMToLU(Top);
    if (!Transparent) page.FillRect(QRectF(left, top, w, MMToLU(Height)), g.Resources().Brush(Color));
    if (full.isEmpty()) return;
    // Most texts fit as they are, and a left-aligned one that surely fits is not even measured.
    const bool clean = std::none_of(full.begin(), full.end(), LineControl);
    const bool sure = clean && Alignment == taLeftJustify && full.size() * FMaxAdvance <= w;
    double tw = sure ? 0 : clean ? TextWidth(full) : w + 1;
    QString text = full;
    if (tw > w + kEps) {
        text = FitLine(full, elide ? w : std::numeric_limits<double>::infinity());
        if (text.isEmpty()) return;
        tw = TextWidth(text);
    }
    double tx = left;
    if (Alignment == taRightJustify) tx = left + w - tw;
    else if (Alignment == taCenter) tx = left + (w - tw) / 2;
    if (tw <= w + kEps) {
        page.Text(Style(g), QPointF(tx, top + FAscent), text);
    } else {
        // A frame too narrow even for the ellipsis: cut at the frame, as the field's box would.
        page.ClipStart(QRectF(left, top, w, std::max(MMToLU(Height), FMetrics->height())));
        page.Text(Style(g), QPointF(tx, top + FAscent), text);
        page.ClipEnd();
    }
}

void TLabel::Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const
{
    DrawLine(page, x, y, text, g);
}

void TDBText::Prepare(TGeneration& g)
{
    TCustomText::Prepare(g);
    FIndex = g.ResolveField(DataField);
    FLastValue = QVariant();
    FLastText.clear();
    FDateTexts.clear();
    FNumber.Compile(DisplayFormat);
}

QString TDBText::Resolve(TGeneration& g)
{
    const QVariant& v = g.RowValue(FIndex);
    if (v.isNull()) return {};
    if (v.typeId() == FLastValue.typeId() && v == FLastValue) return FLastText;
    qint64 key = -1;
    const int type = v.typeId();
    if (type == QMetaType::QDate) {
        key = v.toDate().toJulianDay() * 86400000LL;
    } else if (type == QMetaType::QDateTime) {
        // The wall-clock date and time the text shows; no time zone arithmetic.
        const QDateTime dt = v.toDateTime();
        key = dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
    } else if (!DisplayFormat.isEmpty() && (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)) {
        FLastText = FNumber.Format(v.toDouble());
        FLastValue = v;
        return FLastText;
    }
    if (key >= 0) {
        auto it = FDateTexts.constFind(key);
        if (it != FDateTexts.constEnd()) {
            FLastText = *it;
        } else {
            if (FDateTexts.size() > 4096) FDateTexts.clear();
            FLastText = FormatValue(v, DisplayFormat);
            FDateTexts.insert(key, FLastText);
        }
    } else {
        FLastText = FormatValue(v, DisplayFormat);
    }
    FLastValue = v;
    return FLastText;
}

void TDBText::Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const
{
    // A display format makes the field a number or a date.
    DrawLine(page, x, y, text, g, DisplayFormat.isEmpty());
}

void TDBCalc::Prepare(TGeneration& g)
{
    TCustomText::Prepare(g);
    FIndex = g.ResolveField(DataField);
    FValue = 0;
    FNumber.Compile(DisplayFormat);
}

QString TDBCalc::Resolve(TGeneration&)
{
    return DisplayFormat.isEmpty() ? platform::app::FloatToStr(FValue) : FNumber.Format(FValue);
}

void TDBCalc::Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const
{
    DrawLine(page, x, y, text, g, false);
}

QString TSystemVariable::Resolve(TGeneration& g)
{
    using namespace platform::app;
    const TDateTime t = g.PrintDateTime();
    switch (VarType) {
    case vtPrintDateTime:
        return FormatDateTime(DisplayFormat.isEmpty() ? FormatSettings().ShortDateFormat + u' ' + FormatSettings().LongTimeFormat
                                                      : DisplayFormat, t);
    case vtDate:
        return FormatDateTime(DisplayFormat.isEmpty() ? FormatSettings().ShortDateFormat : DisplayFormat, t);
    case vtTime:
        return FormatDateTime(DisplayFormat.isEmpty() ? FormatSettings().LongTimeFormat : DisplayFormat, t);
    default:
        return {};
    }
}

void TSystemVariable::Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const
{
    if (VarType == vtPageNo) DrawLine(page, x, y, QString::number(g.PageNo()), g, false);
    else if (VarType == vtPageNoDesc) DrawLine(page, x, y, QStringLiteral("Página %1").arg(g.PageNo()), g, false);
    else DrawLine(page, x, y, text, g, false);
}

void TMemo::Prepare(TGeneration& g)
{
    TCustomText::Prepare(g);
    FIndex = DataField.isEmpty() ? -1 : g.ResolveField(DataField);
}

QStringList TMemo::WrapText(const QString& text) const
{
    QStringList out;
    const double w = MMToLU(Width) + kEps;
    const QFontMetricsF& fm = *FMetrics;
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

QString TMemo::Resolve(TGeneration& g)
{
    const QString text = FIndex >= 0 ? FormatValue(g.RowValue(FIndex), QString()) : Lines;
    return WrapText(text).join(u'\n');
}

double TMemo::ContentHeight(const QString& text) const
{
    const double lines = double(text.count(u'\n') + 1);
    const double h = lines * FMetrics->lineSpacing();
    return Stretch ? std::max(h, MMToLU(Height)) : MMToLU(Height);
}

void TMemo::Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const
{
    const double left = x + MMToLU(Left), top = y + MMToLU(Top), w = MMToLU(Width);
    const double h = ContentHeight(text);
    if (!Transparent) page.FillRect(QRectF(left, top, w, h), g.Resources().Brush(Color));
    const double ls = FMetrics->lineSpacing();
    double ty = top + FAscent;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QString line = text.mid(start, end - start);
        if (!line.isEmpty()) {
            const double tw = TextWidth(line);
            double tx = left;
            if (Alignment == taRightJustify) tx = left + w - tw;
            else if (Alignment == taCenter) tx = left + (w - tw) / 2;
            page.Text(Style(g), QPointF(tx, ty), line);
        }
        ty += ls;
        start = end + 1;
    }
}

void TLine::Draw(TDisplayList& page, double x, double y, const QString&, TGeneration& g) const
{
    const double l = x + MMToLU(Left), t = y + MMToLU(Top), w = MMToLU(Width), h = MMToLU(Height);
    const double pw = PtToLU(Weight);
    QPen pen(Color, pw);
    pen.setCapStyle(Qt::FlatCap);
    const int res = g.Resources().Pen(pen);
    switch (Position) {
    case lpTop: page.Line(QPointF(l, t + pw / 2), QPointF(l + w, t + pw / 2), res); break;
    case lpBottom: page.Line(QPointF(l, t + h - pw / 2), QPointF(l + w, t + h - pw / 2), res); break;
    case lpLeft: page.Line(QPointF(l + pw / 2, t), QPointF(l + pw / 2, t + h), res); break;
    case lpRight: page.Line(QPointF(l + w - pw / 2, t), QPointF(l + w - pw / 2, t + h), res); break;
    }
}

void TShape::Draw(TDisplayList& page, double x, double y, const QString&, TGeneration& g) const
{
    const QRectF r(x + MMToLU(Left), y + MMToLU(Top), MMToLU(Width), MMToLU(Height));
    const int brush = g.Resources().Brush(BrushClear ? QBrush(Qt::NoBrush) : QBrush(BrushColor));
    const int pen = g.Resources().Pen(PenWidth > 0 ? QPen(PenColor, PtToLU(PenWidth)) : QPen(Qt::NoPen));
    const QRectF inner = PenWidth > 0 ? r.adjusted(PtToLU(PenWidth) / 2, PtToLU(PenWidth) / 2, -PtToLU(PenWidth) / 2,
                                                   -PtToLU(PenWidth) / 2)
                                      : r;
    switch (Shape) {
    case stRectangle: page.Rect(inner, pen, brush); break;
    case stRoundRect: page.RoundedRect(inner, MMToLU(1.5), MMToLU(1.5), pen, brush); break;
    case stEllipse: page.Ellipse(inner, pen, brush); break;
    }
}

void TImage::Draw(TDisplayList& page, double x, double y, const QString&, TGeneration& g) const
{
    if (Picture.isNull()) return;
    const QRectF frame(x + MMToLU(Left), y + MMToLU(Top), MMToLU(Width), MMToLU(Height));
    QRectF target = frame;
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
    if (auto* g = qobject_cast<TGroup*>(o)) return g->Report();
    return qobject_cast<TReport*>(o);
}

TGroup* TBand::Group() const { return qobject_cast<TGroup*>(parent()); }

TGroup::TGroup(TReport* report, const QString& name, const QString& breakName) : QObject(report), BreakName(breakName)
{
    setObjectName(name);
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
    if (FGeneration) return FGeneration->FieldValue(name);
    if (!DataPipeline) throw Exception(QStringLiteral("O relatório \"%1\" não tem pipeline de dados.").arg(objectName()));
    return DataPipeline->FieldValue(name);
}

int TReport::PageNo() const { return FGeneration ? FGeneration->PageNo() : 0; }

bool TReport::Reprinting() const { return FGeneration && FGeneration->Reprinting(); }

void TReport::Print()
{
    const QString dev = DeviceType.trimmed();
    if (dev.compare(QLatin1String("PDFFile"), Qt::CaseInsensitive) == 0 || dev.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0) {
        PrintToPdf(*this, TextFileName);
    } else if (dev.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0) {
        PrintToPrinter(*this);
    } else if (dev.compare(QLatin1String("Screen"), Qt::CaseInsensitive) == 0) {
        if (!FViewer) throw Exception(QStringLiteral("O relatório \"%1\" não está ligado a um visualizador.").arg(objectName()));
        FViewer->Generate();
    } else {
        throw Exception(QStringLiteral("Dispositivo de impressão desconhecido: \"%1\".").arg(DeviceType));
    }
}

// ---- generation

TGeneration::TGeneration(TReport& report)
    : FReport(report), FPipe(report.DataPipeline), FContext(&FLast), FResources(std::make_shared<TPageResources>())
{
    if (report.FGeneration) throw Exception(QStringLiteral("O relatório \"%1\" já está sendo gerado.").arg(report.objectName()));
    report.FGeneration = this;
    try {
        FPrintDateTime = platform::app::Now();
        if (FPipe) {
            FCur.resize(size_t(FPipe->FieldCount()));
            FLast.resize(size_t(FPipe->FieldCount()));
        }
        if (report.BeforePrint) report.BeforePrint(&report);
        // Every field name is resolved here, once: a missing field stops the run before any page exists.
        const auto& groups = report.Groups();
        FCalcsByGroup.resize(groups.size());
        for (TGroup* g : groups) FBreakIndex.push_back(ResolveField(g->BreakName));
        FOpen.assign(groups.size(), 0);
        FOpenRows.resize(groups.size());
        std::vector<TBand*> bands{report.Title(), report.Header(), report.Detail(), report.Summary(), report.Footer()};
        for (TGroup* g : groups) {
            bands.push_back(g->Header());
            bands.push_back(g->Footer());
        }
        for (TBand* b : bands)
            for (TReportComponent* c : b->Components()) {
                c->Prepare(*this);
                if (auto* calc = qobject_cast<TDBCalc*>(c)) {
                    const int gi = report.GroupIndex(calc->ResetGroup);
                    if (gi >= 0) FCalcsByGroup[size_t(gi)].push_back(calc);
                    FCalcs.push_back(calc);
                }
            }
    } catch (...) {
        report.FGeneration = nullptr;
        throw;
    }
}

TGeneration::~TGeneration()
{
    if (FReport.FGeneration == this) FReport.FGeneration = nullptr;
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
    return size_t(i) < FContext->size() ? (*FContext)[size_t(i)] : QVariant();
}

void TGeneration::ReadRow(std::vector<QVariant>& row)
{
    const int n = int(row.size());
    for (int i = 0; i < n; ++i) row[size_t(i)] = FPipe->Value(i);
    ++FRowsRead;
}

bool TGeneration::Present(const TBand* b) const
{
    return b->Height > 0 || !b->Components().empty();   // visibility is decided after its before-print event
}

TGeneration::TQueued* TGeneration::NewItem(TKind kind)
{
    TQueued* q;
    if (!FFree.empty()) {
        q = FFree.back();
        FFree.pop_back();
    } else {
        FStore.push_back(std::make_unique<TQueued>());
        q = FStore.back().get();
    }
    q->Kind = kind;
    q->Band = nullptr;
    q->Height = 0;
    q->Items.clear();
    q->Group = -1;
    q->Row.clear();
    return q;
}

bool TGeneration::Evaluate(TBand* band, TQueued& q)
{
    if (band->BeforePrint) band->BeforePrint(band);
    if (!band->Visible) return false;
    q.Band = band;
    q.Items.clear();
    double h = MMToLU(band->Height);
    for (TReportComponent* c : band->Components()) {
        if (!c->Visible) continue;
        q.Items.push_back({c, c->PageDependent() ? QString() : c->Resolve(*this)});
        if (c->Stretches()) h = std::max(h, MMToLU(c->Top) + c->ContentHeight(q.Items.back().Text));
    }
    q.Height = h;
    return true;
}

void TGeneration::EmitBand(TBand* band)
{
    if (!Present(band)) return;
    TQueued* q = NewItem(kBand);
    if (Evaluate(band, *q)) FQueue.push_back(q);
    else FFree.push_back(q);
}

void TGeneration::EmitGroupMark(TKind kind, int group)
{
    if (!FReport.Groups()[size_t(group)]->ReprintOnSubsequentPage) return;
    TQueued* q = NewItem(kind);
    q->Group = group;
    if (kind == kGroupStart) q->Row = FCur;
    FQueue.push_back(q);
}

double TGeneration::ReprintHeaders(double y)
{
    const auto& groups = FReport.Groups();
    const std::vector<QVariant>* context = FContext;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!FOpen[g]) continue;
        TBand* header = groups[g]->Header();
        if (!Present(header)) continue;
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
    if (FProduced) return false;
    const auto& groups = FReport.Groups();
    const int ng = int(groups.size());
    if (!FStarted) {
        FStarted = true;
        if (FPipe) FPipe->First();
    }
    if (FPipe && !FPipe->Eof()) {
        ReadRow(FCur);
        int level = -1;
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
            for (int g = ng - 1; g >= level; --g) {
                EmitBand(groups[size_t(g)]->Footer());
                if (groups[size_t(g)]->KeepTogether) Emit(kKeepEnd);
                EmitGroupMark(kGroupEnd, g);
            }
        }
        FContext = &FCur;
        if (level >= 0) {
            for (int g = level; g < ng; ++g) {
                for (TDBCalc* c : FCalcsByGroup[size_t(g)]) c->FValue = 0;
                if (groups[size_t(g)]->NewPage) Emit(kNewPage);
                if (groups[size_t(g)]->KeepTogether) Emit(kKeepStart);
                EmitBand(groups[size_t(g)]->Header());
                EmitGroupMark(kGroupStart, g);
            }
        }
        for (TDBCalc* c : FCalcs) {
            const QVariant& v = FCur[size_t(c->FIndex)];
            if (!v.isNull()) c->FValue += v.toDouble();
        }
        EmitBand(FReport.Detail());
        FCur.swap(FLast);
        FContext = &FLast;
        FFirstRow = false;
        FPipe->Next();
        return true;
    }
    FContext = &FLast;
    if (!FFirstRow)
        for (int g = ng - 1; g >= 0; --g) {
            EmitBand(groups[size_t(g)]->Footer());
            if (groups[size_t(g)]->KeepTogether) Emit(kKeepEnd);
            EmitGroupMark(kGroupEnd, g);
        }
    EmitBand(FReport.Summary());
    FProduced = true;
    return true;
}

TGeneration::TQueued* TGeneration::Peek()
{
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
    int depth = 0;
    for (size_t i = 0;; ++i) {
        while (i >= FQueue.size())
            if (!Produce()) return h;
        const TQueued* q = FQueue[i];
        if (q->Kind == kKeepStart) ++depth;
        else if (q->Kind == kKeepEnd && --depth == 0) return h;
        else if (q->Kind == kBand) {
            h += q->Height;
            if (h > capacity + kEps) return h;
        }
    }
}

void TGeneration::DrawBand(TQueued& q, double y)
{
    const double x = MMToLU(FReport.MarginLeft);
    for (const TItem& it : q.Items) it.Comp->Draw(FPage, x, y, it.Text, *this);
}

bool TGeneration::NextPage(TPageSink& sink)
{
    if (FDone) return false;
    ++FPageNo;
    FPage.Reset(FResources);
    const double pageH = MMToLU(FReport.PageHeight());
    double y = MMToLU(FReport.MarginTop);
    TQueued& scratch = FScratch;
    if (Present(FReport.Header()) && Evaluate(FReport.Header(), scratch)) {
        DrawBand(scratch, y);
        y += scratch.Height;
    }
    if (FPageNo == 1 && Present(FReport.Title()) && Evaluate(FReport.Title(), scratch)) {
        DrawBand(scratch, y);
        y += scratch.Height;
    }
    // A group that goes on from the last page shows its heading again; it is not body, so what
    // follows may still move whole to this page.
    y = ReprintHeaders(y);
    const double footerH = Present(FReport.Footer()) ? MMToLU(FReport.Footer()->Height) : 0;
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
            if (hasBody) break;
            Pop();
            continue;
        }
        if (q->Kind == kKeepStart) {
            const double seg = MeasureSegment(capacity);
            if (hasBody && y + seg > bottom + kEps && seg <= capacity + kEps) break;
            Pop();
            continue;
        }
        if (q->Kind == kKeepEnd) {
            Pop();
            continue;
        }
        if (q->Kind == kGroupStart || q->Kind == kGroupEnd) {
            FOpen[size_t(q->Group)] = q->Kind == kGroupStart;
            if (q->Kind == kGroupStart) FOpenRows[size_t(q->Group)].swap(q->Row);
            Pop();
            continue;
        }
        if (hasBody && y + q->Height > bottom + kEps) break;
        DrawBand(*q, y);
        y += q->Height;
        hasBody = true;
        Pop();
    }
    if (FDone && !FQueue.empty()) FDone = false;
    if (footerH > 0 && Evaluate(FReport.Footer(), scratch)) DrawBand(scratch, bottom);
    sink.AddPage(FPageNo, FPage);
    return true;
}

} // namespace platform::report
