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
#include <vector>

class QPainter;

namespace platform::report {

// The fonts, pens, brushes and pictures the pages of one run draw with; pages name them by number,
// so a page holds only positions and texts.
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
    std::vector<QFont> FFonts;
    std::vector<TTextStyle> FTextStyles;
    std::vector<QPen> FPens;
    std::vector<QBrush> FBrushes;
    std::vector<QImage> FImages;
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

private:
    enum TKind : uint8_t { kText8, kText16, kFill, kLine, kRect, kRoundRect, kEllipse, kImage, kClip, kUnclip };
    // 16 bytes; a text of 4095 characters or more keeps its length in front of its characters.
    struct TOp {
        float X, Y;
        uint32_t Data;   // texts: first byte in FChars; the others: first number in FNums
        uint16_t Res;    // text style, pen or picture
        uint16_t KindArg;   // kind in the top 4 bits; below, a text's length or a shape's brush
        TKind Kind() const { return TKind(KindArg >> 12); }
        int Arg() const { return KindArg & 0xfff; }
    };
    static_assert(sizeof(TOp) == 16);
    static constexpr int kLongText = 0xfff;
    void Push(TKind kind, double x, double y, uint32_t data, int arg, int res);
    uint32_t Nums(std::initializer_list<double> v);
    QRectF RectAt(const TOp& op, uint32_t i) const;

    std::shared_ptr<const TPageResources> FRes;
    std::vector<TOp> FOps;
    std::vector<float> FNums;
    std::vector<char> FChars;
};

} // namespace platform::report
