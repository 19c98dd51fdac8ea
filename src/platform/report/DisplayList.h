#pragma once
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace platform::report {

// The fonts, pens, brushes and pictures the pages of one run draw with; pages name them by number,
// so a page holds only positions and texts. A before-print event may colour every row differently, so
// each list takes hundreds of millions of entries and finds one by hash once it is past a handful.
class TPageResources {
public:
    int Font(const QFont& font);
    int TextStyle(int font, const QColor& color);
    int Pen(const QPen& pen);
    int Brush(const QBrush& brush);
    int Image(const QImage& image);

private:
    friend class TDisplayList;
    struct TTextStyle {
        int Font;
        QColor Color;
    };
    template <class T>
    struct TList {
        std::vector<T> Items;
        std::unordered_multimap<size_t, int> ByHash;
        template <class Same>
        int Find(const T& value, size_t hash, Same same);
    };
    TList<QFont> FFonts;
    TList<TTextStyle> FTextStyles;
    TList<QPen> FPens;
    TList<QBrush> FBrushes;
    TList<QImage> FImages;
};

// One laid-out page as what it draws, in logical units from the paper's corner: texts from their
// baseline start, lines, rectangles, shapes and pictures. About 16 bytes a drawing plus the text's
// characters (a byte each when Latin-1), so thousands of pages stay in memory; Draw replays it on any
// painter (the screen, a printer, a PDF file) with the same calls the components would make.
class TDisplayList {
public:
    TDisplayList() = default;
    explicit TDisplayList(std::shared_ptr<const TPageResources> resources) : FRes(std::move(resources)) {}

    // Starts an empty page drawn with `resources`; keeps the buffers for the next page.
    void Reset(std::shared_ptr<const TPageResources> resources);

    void Text(int style, const QPointF& at, const QString& text);
    void FillRect(const QRectF& r, int brush);
    void Line(const QPointF& a, const QPointF& b, int pen);
    void Rect(const QRectF& r, int pen, int brush);
    void RoundedRect(const QRectF& r, double xRadius, double yRadius, int pen, int brush);
    void Ellipse(const QRectF& r, int pen, int brush);
    void Image(const QRectF& target, const QRectF& clip, int image);
    // Texts between ClipStart and ClipEnd are cut at `r`.
    void ClipStart(const QRectF& r);
    void ClipEnd();

    void Draw(QPainter& p) const;
    bool IsEmpty() const { return FOps.empty(); }
    int Count() const { return int(FOps.size()); }
    // Heap bytes the page holds (the shared resources not counted).
    size_t Bytes() const { return FOps.capacity() * sizeof(TOp) + FNums.capacity() * sizeof(float) + FChars.capacity(); }

    // Resources of one kind a run can name: more than any run could draw.
    static constexpr uint32_t kMaxRes = (1u << 28) - 1;

private:
    enum TKind : uint8_t { kText8, kText16, kFill, kLine, kRect, kRoundRect, kEllipse, kImage, kClip, kUnclip };
    // 16 bytes. Texts lie one after another in FChars, so a text starts where the one before it ended.
    struct TOp {
        float X, Y;
        uint32_t Data;   // texts: the byte after the last in FChars; the others: first number in FNums
        uint32_t KindRes;   // kind in the top 4 bits; below, the text style, pen, brush or picture
        TKind Kind() const { return TKind(KindRes >> 28); }
        uint32_t Res() const { return KindRes & kMaxRes; }
    };
    static_assert(sizeof(TOp) == 16);
    void Push(TKind kind, double x, double y, uint32_t data, int res);
    uint32_t Nums(std::initializer_list<double> v);
    // A shape's brush rides in the numbers after its geometry, bit for bit.
    void Index(int i);
    int IndexAt(uint32_t i) const;
    QRectF RectAt(const TOp& op, uint32_t i) const;

    std::shared_ptr<const TPageResources> FRes;
    std::vector<TOp> FOps;
    std::vector<float> FNums;
    std::vector<char> FChars;
};

}   // namespace platform::report
