#include "platform/report/DisplayList.h"
#include "platform/report/PdfDevice.h"

#include "platform/app/Exceptions.h"

#include <QPainter>
#include <cstring>

namespace platform::report {

namespace {

template <class T, class Same>
int Find(std::vector<T>& list, const T& value, Same same, int limit)
{
    for (size_t i = list.size(); i-- > 0;)
        if (same(list[i], value)) return int(i);
    if (int(list.size()) >= limit)
        throw platform::app::Exception(QStringLiteral("O relatório usa estilos demais (mais de %1).").arg(limit));
    list.push_back(value);
    return int(list.size() - 1);
}

constexpr int kMaxRes = 0xffff, kMaxBrush = 0xfff;

} // namespace

int TPageResources::Font(const QFont& font)
{
    return Find(FFonts, font, [](const QFont& a, const QFont& b) { return a == b; }, kMaxRes);
}

int TPageResources::TextStyle(int font, const QColor& color)
{
    return Find(FTextStyles, TTextStyle{font, color},
                [](const TTextStyle& a, const TTextStyle& b) { return a.Font == b.Font && a.Color == b.Color; }, kMaxRes);
}

int TPageResources::Pen(const QPen& pen)
{
    return Find(FPens, pen, [](const QPen& a, const QPen& b) { return a == b; }, kMaxRes);
}

int TPageResources::Brush(const QBrush& brush)
{
    return Find(FBrushes, brush, [](const QBrush& a, const QBrush& b) { return a == b; }, kMaxBrush);
}

int TPageResources::Image(const QImage& image)
{
    return Find(FImages, image, [](const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey(); }, kMaxRes);
}

void TDisplayList::Reset(std::shared_ptr<const TPageResources> resources)
{
    FRes = std::move(resources);
    FOps.clear();
    FNums.clear();
    FChars.clear();
}

void TDisplayList::Push(TKind kind, double x, double y, uint32_t data, int arg, int res)
{
    FOps.push_back({float(x), float(y), data, uint16_t(res), uint16_t((int(kind) << 12) | arg)});
}

uint32_t TDisplayList::Nums(std::initializer_list<double> v)
{
    const auto at = uint32_t(FNums.size());
    for (double d : v) FNums.push_back(float(d));
    return at;
}

QRectF TDisplayList::RectAt(const TOp& op, uint32_t i) const
{
    return {op.X, op.Y, FNums[i], FNums[i + 1]};
}

void TDisplayList::Text(int style, const QPointF& at, const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0) return;
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    bool latin1 = true;
    for (qsizetype i = 0; i < n; ++i)
        if (u[i] > 0xff) {
            latin1 = false;
            break;
        }
    const auto data = uint32_t(FChars.size());
    const size_t bytes = size_t(n) * (latin1 ? 1 : 2);
    const bool isLong = n >= kLongText;
    FChars.resize(FChars.size() + bytes + (isLong ? sizeof(qint64) : 0));
    char* out = FChars.data() + data;
    if (isLong) {
        const qint64 len = n;
        std::memcpy(out, &len, sizeof len);
        out += sizeof len;
    }
    if (latin1) {
        for (qsizetype i = 0; i < n; ++i) out[i] = char(u[i]);
    } else {
        std::memcpy(out, u, bytes);
    }
    Push(latin1 ? kText8 : kText16, at.x(), at.y(), data, isLong ? kLongText : int(n), style);
}

void TDisplayList::FillRect(const QRectF& r, int brush)
{
    Push(kFill, r.x(), r.y(), Nums({r.width(), r.height()}), 0, brush);
}

void TDisplayList::Line(const QPointF& a, const QPointF& b, int pen)
{
    Push(kLine, a.x(), a.y(), Nums({b.x(), b.y()}), 0, pen);
}

void TDisplayList::Rect(const QRectF& r, int pen, int brush)
{
    Push(kRect, r.x(), r.y(), Nums({r.width(), r.height()}), brush, pen);
}

void TDisplayList::RoundedRect(const QRectF& r, double xRadius, double yRadius, int pen, int brush)
{
    Push(kRoundRect, r.x(), r.y(), Nums({r.width(), r.height(), xRadius, yRadius}), brush, pen);
}

void TDisplayList::Ellipse(const QRectF& r, int pen, int brush)
{
    Push(kEllipse, r.x(), r.y(), Nums({r.width(), r.height()}), brush, pen);
}

void TDisplayList::Image(const QRectF& target, const QRectF& clip, int image)
{
    Push(kImage, target.x(), target.y(),
         Nums({target.width(), target.height(), clip.x(), clip.y(), clip.width(), clip.height()}), 0, image);
}

void TDisplayList::ClipStart(const QRectF& r)
{
    Push(kClip, r.x(), r.y(), Nums({r.width(), r.height()}), 0, 0);
}

void TDisplayList::ClipEnd() { Push(kUnclip, 0, 0, 0, 0, 0); }

void TDisplayList::Draw(QPainter& p) const
{
    if (FOps.empty() || !FRes) return;
    const TPageResources& res = *FRes;
    // PDF pages take their texts straight, without Qt's text layout.
    auto* pdf = dynamic_cast<TPdfDevice*>(p.device());
    int font = -1;
    QRgb color = 0;
    bool penSet = false;   // the painter's pen is the one the last text set
    QString text;
    for (const TOp& op : FOps) {
        switch (op.Kind()) {
        case kText8:
        case kText16: {
            const char* c = FChars.data() + op.Data;
            qsizetype n = op.Arg();
            if (n == kLongText) {
                qint64 len;
                std::memcpy(&len, c, sizeof len);
                n = qsizetype(len);
                c += sizeof len;
            }
            if (op.Kind() == kText8) text = QString::fromLatin1(c, n);
            else text = QString(reinterpret_cast<const QChar*>(c), n);
            const TPageResources::TTextStyle& st = res.FTextStyles[op.Res];
            const QFont& f = res.FFonts[size_t(st.Font)];
            if (pdf) {
                pdf->DrawText(f, st.Color, QPointF(op.X, op.Y), text);
                break;
            }
            if (st.Font != font) {
                p.setFont(f);
                font = st.Font;
            }
            if (!penSet || color != st.Color.rgba()) {
                p.setPen(QPen(st.Color, 0));
                color = st.Color.rgba();
                penSet = true;
            }
            p.drawText(QPointF(op.X, op.Y), text);
            break;
        }
        case kFill:
            p.fillRect(RectAt(op, op.Data), res.FBrushes[op.Res].color());
            break;
        case kLine:
            p.setPen(res.FPens[op.Res]);
            p.drawLine(QPointF(op.X, op.Y), QPointF(FNums[op.Data], FNums[op.Data + 1]));
            penSet = false;
            break;
        case kRect:
        case kRoundRect:
        case kEllipse:
            p.setBrush(res.FBrushes[size_t(op.Arg())]);
            p.setPen(res.FPens[op.Res]);
            if (op.Kind() == kRect) p.drawRect(RectAt(op, op.Data));
            else if (op.Kind() == kEllipse) p.drawEllipse(RectAt(op, op.Data));
            else p.drawRoundedRect(RectAt(op, op.Data), FNums[op.Data + 2], FNums[op.Data + 3]);
            p.setBrush(Qt::NoBrush);
            penSet = false;
            break;
        case kImage: {
            const float* n = FNums.data() + op.Data;
            p.save();
            p.setClipRect(QRectF(n[2], n[3], n[4], n[5]));
            p.drawImage(QRectF(op.X, op.Y, n[0], n[1]), res.FImages[op.Res]);
            p.restore();
            break;
        }
        case kClip:
            p.save();
            p.setClipRect(RectAt(op, op.Data));
            break;
        case kUnclip:
            p.restore();
            font = -1;
            penSet = false;
            break;
        }
    }
}

} // namespace platform::report
