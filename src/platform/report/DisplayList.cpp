/*
 * Records a page as a compact list of drawing operations and replays it on a QPainter.
 * TPageResources keeps the fonts, text styles, pens, brushes and images of a run in indexed lists
 * without repeats, shared by all its pages. TDisplayList stores a 16-byte TOp per drawing whose
 * low 28 bits name such an index, with extra numbers in FNums and text bytes in FChars. Draw walks
 * the ops in order, looks resources up by index and skips setting fonts and pens the painter
 * already holds; on a TPdfDevice it hands texts straight to the device.
 */
#include "platform/report/DisplayList.h"
#include "platform/report/PdfDevice.h"

#include "platform/app/Exceptions.h"
#include "platform/app/OutputText.h"

#include <QPainter>
#include <bit>
#include <cstring>

namespace platform::report {

namespace {

// Values that hash alike are told apart by the list's own test; colours equal only within rounding
// may hash apart and take an entry each, which draws the same.
size_t HashOf(const QColor& c) { return std::hash<QRgb>()(c.rgba()); }

// Combines two hashes so that both parts change the key.
size_t Mix(size_t a, size_t b) { return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2)); }

}   // namespace

template <class T>
template <class Same>
int TPageResources::TList<T>::Find(const T& value, size_t hash, Same same)
{
    // The newest few are what a report draws with over and over; past them, the hash.
    constexpr size_t kRecent = 8;
    const size_t n = Items.size();
    // Scans back from the newest item, at most eight; with 20 items it checks indices 19 down to
    // 12.
    for (size_t i = n; i-- > 0 && n - i <= kRecent;)
        if (same(Items[i], value)) return int(i);
    // With eight or fewer items the scan has already seen them all, so the hash map is consulted
    // only beyond that.
    if (n > kRecent) {
        const auto [from, to] = ByHash.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (same(Items[size_t(it->second)], value)) return it->second;
    }
    // An index must fit in the 28 bits below the kind in KindRes.
    if (n >= TDisplayList::kMaxRes)
        throw platform::app::Exception(QStringLiteral("O relatório usa estilos demais (mais de %1).").arg(TDisplayList::kMaxRes));
    Items.push_back(value);
    // Every item is entered in the hash map, even while the list is short.
    ByHash.emplace(hash, int(n));
    return int(n);
}

int TPageResources::Font(const QFont& font)
{
    return FFonts.Find(font, qHash(font), [](const QFont& a, const QFont& b) { return a == b; });
}

int TPageResources::TextStyle(int font, const QColor& color)
{
    return FTextStyles.Find(TTextStyle{font, color}, Mix(size_t(font), HashOf(color)),
                            [](const TTextStyle& a, const TTextStyle& b) { return a.Font == b.Font && a.Color == b.Color; });
}

int TPageResources::Pen(const QPen& pen)
{
    // The hash uses only colour and width; pens that differ in style or cap share a hash and are
    // told apart by ==.
    return FPens.Find(pen, Mix(HashOf(pen.color()), std::hash<double>()(pen.widthF())),
                      [](const QPen& a, const QPen& b) { return a == b; });
}

int TPageResources::Brush(const QBrush& brush)
{
    return FBrushes.Find(brush, Mix(HashOf(brush.color()), size_t(brush.style())),
                         [](const QBrush& a, const QBrush& b) { return a == b; });
}

int TPageResources::Image(const QImage& image)
{
    // Images match by cacheKey, not by pixels, so two images that look the same but have different
    // keys take two entries.
    return FImages.Find(image, std::hash<qint64>()(image.cacheKey()),
                        [](const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey(); });
}

void TDisplayList::Reset(std::shared_ptr<const TPageResources> resources)
{
    FRes = std::move(resources);
    FOps.clear();
    FNums.clear();
    FChars.clear();
}

void TDisplayList::Push(TKind kind, double x, double y, uint32_t data, int res)
{
    // The kind goes in the top 4 bits and the resource in the low 28; coordinates are narrowed to
    // float.
    FOps.push_back({float(x), float(y), data, (uint32_t(kind) << 28) | uint32_t(res)});
}

uint32_t TDisplayList::Nums(std::initializer_list<double> v)
{
    // Returns the offset of the first number appended, which the op keeps in Data.
    const auto at = uint32_t(FNums.size());
    for (double d : v) FNums.push_back(float(d));
    return at;
}

// bit_cast stores the int's bits unchanged in a float slot, so IndexAt gets exactly the same index
// back, where a numeric conversion could round large ones.
void TDisplayList::Index(int i) { FNums.push_back(std::bit_cast<float>(uint32_t(i))); }

int TDisplayList::IndexAt(uint32_t i) const { return int(std::bit_cast<uint32_t>(FNums[i])); }

QRectF TDisplayList::RectAt(const TOp& op, uint32_t i) const { return {op.X, op.Y, FNums[i], FNums[i + 1]}; }

void TDisplayList::Text(int style, const QPointF& at, const QString& given)
{
    // Every output shows control characters in caret notation, never raw (a NUL, a terminal's escape).
    const QString text = platform::app::VisibleText(given);
    const qsizetype n = text.size();
    if (n == 0) return;
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    bool latin1 = true;
    // When every UTF-16 unit is at most 0xFF, each takes one byte: "Ação" needs 4 bytes, while a
    // text with one Cyrillic letter keeps two bytes per unit.
    for (qsizetype i = 0; i < n; ++i)
        if (u[i] > 0xff) {
            latin1 = false;
            break;
        }
    const size_t at0 = FChars.size();
    const size_t bytes = size_t(n) * (latin1 ? 1 : 2);
    FChars.resize(at0 + bytes);
    char* out = FChars.data() + at0;
    if (latin1) {
        for (qsizetype i = 0; i < n; ++i) out[i] = char(u[i]);
    } else {
        std::memcpy(out, u, bytes);
    }
    // Data is the end offset; the start is where the previous text ended, so texts must be
    // appended in order.
    Push(latin1 ? kText8 : kText16, at.x(), at.y(), uint32_t(FChars.size()), style);
}

void TDisplayList::FillRect(const QRectF& r, int brush) { Push(kFill, r.x(), r.y(), Nums({r.width(), r.height()}), brush); }

void TDisplayList::Line(const QPointF& a, const QPointF& b, int pen) { Push(kLine, a.x(), a.y(), Nums({b.x(), b.y()}), pen); }

void TDisplayList::Rect(const QRectF& r, int pen, int brush)
{
    Push(kRect, r.x(), r.y(), Nums({r.width(), r.height()}), pen);
    // The brush follows width and height at Data + 2; for RoundedRect it follows four numbers at
    // Data + 4, where Draw reads it.
    Index(brush);
}

void TDisplayList::RoundedRect(const QRectF& r, double xRadius, double yRadius, int pen, int brush)
{
    Push(kRoundRect, r.x(), r.y(), Nums({r.width(), r.height(), xRadius, yRadius}), pen);
    Index(brush);
}

void TDisplayList::Ellipse(const QRectF& r, int pen, int brush)
{
    Push(kEllipse, r.x(), r.y(), Nums({r.width(), r.height()}), pen);
    Index(brush);
}

void TDisplayList::Image(const QRectF& target, const QRectF& clip, int image)
{
    // Six numbers: the target's width and height, then the clip rectangle.
    Push(kImage, target.x(), target.y(), Nums({target.width(), target.height(), clip.x(), clip.y(), clip.width(), clip.height()}),
         image);
}

void TDisplayList::ClipStart(const QRectF& r) { Push(kClip, r.x(), r.y(), Nums({r.width(), r.height()}), 0); }

void TDisplayList::ClipEnd() { Push(kUnclip, 0, 0, 0, 0); }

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
    uint32_t chars = 0;   // where the next text starts
    for (const TOp& op : FOps) {
        switch (op.Kind()) {
        case kText8:
        case kText16: {
            // For texts "AB" then "Ç", Data is 2 and 3: the first reads bytes 0 to 2, the second
            // bytes 2 to 3.
            const char* c = FChars.data() + chars;
            const qsizetype bytes = qsizetype(op.Data - chars);
            chars = op.Data;
            if (op.Kind() == kText8) text = QString::fromLatin1(c, bytes);
            else text = QString(reinterpret_cast<const QChar*>(c), bytes / 2);
            const TPageResources::TTextStyle& st = res.FTextStyles.Items[op.Res()];
            const QFont& f = res.FFonts.Items[size_t(st.Font)];
            if (pdf) {
                pdf->DrawText(f, st.Color, QPointF(op.X, op.Y), text);
                break;
            }
            if (st.Font != font) {
                p.setFont(f);
                font = st.Font;
            }
            // Lines and shapes set their own pens and clear penSet, so the next text sets its
            // colour again.
            if (!penSet || color != st.Color.rgba()) {
                p.setPen(QPen(st.Color, 0));
                color = st.Color.rgba();
                penSet = true;
            }
            p.drawText(QPointF(op.X, op.Y), text);
            break;
        }
        // Fills with the brush's colour only.
        case kFill: p.fillRect(RectAt(op, op.Data), res.FBrushes.Items[op.Res()].color()); break;
        case kLine:
            p.setPen(res.FPens.Items[op.Res()]);
            p.drawLine(QPointF(op.X, op.Y), QPointF(FNums[op.Data], FNums[op.Data + 1]));
            penSet = false;
            break;
        case kRect:
        case kRoundRect:
        case kEllipse:
            p.setBrush(res.FBrushes.Items[size_t(IndexAt(op.Data + (op.Kind() == kRoundRect ? 4 : 2)))]);
            p.setPen(res.FPens.Items[op.Res()]);
            if (op.Kind() == kRect) p.drawRect(RectAt(op, op.Data));
            else if (op.Kind() == kEllipse) p.drawEllipse(RectAt(op, op.Data));
            else p.drawRoundedRect(RectAt(op, op.Data), FNums[op.Data + 2], FNums[op.Data + 3]);
            p.setBrush(Qt::NoBrush);
            penSet = false;
            break;
        case kImage: {
            const float* n = FNums.data() + op.Data;
            // save and restore keep the picture's clip from reaching later ops.
            p.save();
            p.setClipRect(QRectF(n[2], n[3], n[4], n[5]));
            p.drawImage(QRectF(op.X, op.Y, n[0], n[1]), res.FImages.Items[op.Res()]);
            p.restore();
            break;
        }
        case kClip:
            // The painter state saved here is restored by the matching kUnclip.
            p.save();
            p.setClipRect(RectAt(op, op.Data));
            break;
        case kUnclip:
            p.restore();
            // restore can bring back an earlier font and pen, so both caches are forgotten.
            font = -1;
            penSet = false;
            break;
        }
    }
}

}   // namespace platform::report
