/*
 * Turns QPainter drawing into a PDF file written straight to a QIODevice, measuring everything in
 * logical units of 1/100 mm with the y axis flipped to PDF's bottom-up page. TPdfDevice owns a
 * TPdfEngine and forwards document information, page breaks and direct text to it. Between begin
 * and end, each drawing call appends PDF operators to the current page's buffer, and FinishPage
 * writes that buffer as a compressed content stream plus a page object. Images are written as
 * objects as soon as they are first drawn. Fonts are subset from the glyphs actually used and
 * written by end, followed by the shared resources, the page tree, catalog, information dictionary
 * and cross-reference table.
 */
#include "platform/report/PdfDevice.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QtEndian>
#include <bitset>
#include <cmath>
#include <hb-subset.h>
#include <hb.h>
#include <vector>

namespace platform::report {

namespace {

// Points per logical unit: 72 points per inch over 2540 units per inch; a 210 mm width, 21000
// units, becomes 595.276 points.
constexpr double kPtPerLU = 72.0 / 2540.0;

// Coordinates in logical units with one decimal (a micrometre): short, and as exact as the layout.
void Num(QByteArray& b, double v)
{
    // Rounds to tenths and keeps integers, so -12.34 gives t = -123 and prints "-12.3 ", 5.0 gives
    // t = 50 and prints "5 " with no decimal part, and -0.04 rounds to t = 0 and prints "0 ".
    long long t = std::llround(v * 10);
    char buf[32];
    int n = 0;
    if (t < 0) {
        buf[n++] = '-';
        t = -t;
    }
    char digits[24];
    int k = 0;
    // Digits of the integer part come out least significant first and are reversed into buf below;
    // the do loop writes "0" for a zero integer part.
    long long ip = t / 10;
    do {
        digits[k++] = char('0' + ip % 10);
        ip /= 10;
    } while (ip);
    while (k) buf[n++] = digits[--k];
    // Only a non-zero tenth is printed, so whole values stay without a point.
    if (const int f = int(t % 10)) {
        buf[n++] = '.';
        buf[n++] = char('0' + f);
    }
    b.append(buf, n);
    b.append(' ');
}

// A fraction with up to three decimals (colours, widths in font units).
void Real(QByteArray& b, double v)
{
    // Trailing zeros and a bare point are trimmed: 0.5 prints "0.500" and ends as "0.5", 1.0 ends
    // as "1", and a tiny negative such as -0.0001 ends as "-0" and is then written as "0".
    QByteArray s = QByteArray::number(v, 'f', 3);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    if (s == "-0") s = "0";
    b += s;
    b += ' ';
}

// Writes a colour operator for the fill (rg/g) or the stroke (RG/G), ignoring alpha; an equal red,
// green and blue uses the one-operand gray form, so 128,128,128 becomes "0.502 g".
void Color(QByteArray& b, QRgb c, bool stroke)
{
    const int r = qRed(c), g = qGreen(c), bl = qBlue(c);
    if (r == g && g == bl) {
        Real(b, r / 255.0);
        b += stroke ? "G\n" : "g\n";
    } else {
        Real(b, r / 255.0);
        Real(b, g / 255.0);
        Real(b, bl / 255.0);
        b += stroke ? "RG\n" : "rg\n";
    }
}

// The characters that codes 0x80 to 0x9f stand for in the fonts' encoding (0: none).
constexpr char16_t kAnsiHigh[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
                                    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
                                    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// The code of a character in the fonts' encoding, 0 when it has none.
uchar AnsiCode(char16_t u)
{
    // Printable ASCII and 0xa0 to 0xff are their own codes; control characters, 0x7f and 0x80 to
    // 0x9f return 0, and anything above 0xff is found only if it is in the table.
    if ((u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff)) return uchar(u);
    if (u > 0xff)
        for (int i = 0; i < 32; ++i)
            if (kAnsiHigh[i] == u) return uchar(0x80 + i);
    return 0;
}

// The character a code of the fonts' encoding stands for.
char16_t AnsiChar(int code) { return code >= 0x80 && code < 0xa0 ? kAnsiHigh[code - 0x80] : char16_t(code); }

// True when the character can be set as a single byte in the embedded fonts; 0 doubles as "no
// code", so code 0 is never produced.
bool WinAnsi(char16_t u) { return AnsiCode(u) != 0; }

QByteArray Deflate(const QByteArray& data)
{
    // qCompress puts the length in front of the zlib stream; PDF wants the stream alone.
    return qCompress(data, 6).mid(4);
}

// Big-endian reads from a font table give 0 when the two bytes lie past the table's end, so short
// or missing tables yield zeros rather than reading out of bounds.
quint16 BE16(const QByteArray& t, int at) { return at + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + at) : 0; }
qint16 SBE16(const QByteArray& t, int at) { return qint16(BE16(t, at)); }

// A font file holding the tables a PDF viewer needs, taken from the font Qt uses.
QByteArray SfntOf(const QRawFont& raw)
{
    // The tags are listed in ascending byte order, the order an sfnt table directory must keep;
    // tables the font lacks are left out.
    static const char* const tags[] = {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"};
    std::vector<std::pair<const char*, QByteArray>> tables;
    for (const char* tag : tags) {
        QByteArray t = raw.fontTable(tag);
        if (!t.isEmpty()) tables.emplace_back(tag, std::move(t));
    }
    // Binary-search fields of the sfnt header: for 10 tables pow2 = 8 and log2 = 3, giving
    // searchRange 128, entrySelector 3 and rangeShift 10 * 16 - 128 = 32.
    const int n = int(tables.size());
    int pow2 = 1, log2 = 0;
    while (pow2 * 2 <= n) {
        pow2 *= 2;
        ++log2;
    }
    QByteArray out;
    auto put16 = [&out](quint16 v) {
        char b[2];
        qToBigEndian(v, b);
        out.append(b, 2);
    };
    auto put32 = [&out](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        out.append(b, 4);
    };
    put32(0x00010000);
    put16(quint16(n));
    put16(quint16(pow2 * 16));
    put16(quint16(log2));
    put16(quint16(n * 16 - pow2 * 16));
    // Table data starts after the 12-byte header and one 16-byte directory entry per table.
    quint32 offset = quint32(12 + 16 * n);
    for (const auto& [tag, data] : tables) {
        out.append(tag, 4);
        put32(0);   // checksums are not checked by readers of embedded fonts
        put32(offset);
        put32(quint32(data.size()));
        // Each table starts on a four-byte boundary, so the offset advances by the size rounded
        // up; a 13-byte table takes 16.
        offset += quint32((data.size() + 3) & ~3);
    }
    for (const auto& [tag, data] : tables) {
        out += data;
        // Pads with zero bytes to the boundary the directory offsets assumed.
        out.append((4 - data.size() % 4) % 4, '\0');
    }
    return out;
}

// Only the glyphs of the characters used, without hinting.
QByteArray Subset(const QByteArray& sfnt, const std::bitset<256>& used)
{
    // The blob only borrows sfnt's bytes, so the face must be destroyed before this function
    // returns, which it is at the end.
    hb_blob_t* blob = hb_blob_create(sfnt.constData(), uint(sfnt.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    // The face keeps its own reference to the blob, so the local one can be released here.
    hb_blob_destroy(blob);
    QByteArray result;
    if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
        hb_set_t* unicodes = hb_subset_input_unicode_set(input);
        for (int c = 0; c < 256; ++c)
            if (used[size_t(c)]) hb_set_add(unicodes, hb_codepoint_t(AnsiChar(c)));
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
        if (hb_face_t* sub = hb_subset_or_fail(face, input)) {
            hb_blob_t* b = hb_face_reference_blob(sub);
            unsigned int len = 0;
            const char* data = hb_blob_get_data(b, &len);
            result = QByteArray(data, int(len));
            hb_blob_destroy(b);
            hb_face_destroy(sub);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    // When subsetting cannot be set up or fails, the whole font is embedded instead.
    return result.isEmpty() ? sfnt : result;
}

}   // namespace

// Paint engine that renders into PDF operators; its state (transform, pen, brush, clip) comes from
// updateState, and drawing methods read it when they emit operators.
class TPdfEngine : public QPaintEngine {
public:
    TPdfEngine(QIODevice* out, double width, double height)
        : QPaintEngine(QPaintEngine::AllFeatures), FOut(out), FWidth(width), FHeight(height)
    {
        // Room for the page content buffer is reserved up front because every drawing call appends
        // to it.
        FPage.reserve(1 << 16);
    }

    QString Title, Creator, Author, Subject;
    // Creation time defaults to when the engine is built and is written only by end.
    QDateTime Created = QDateTime::currentDateTime();

    bool begin(QPaintDevice*) override
    {
        // Object numbers 1 to 5 are kept for the fixed objects written at the end, so the first
        // NewObject returns 6.
        FOffsets.assign(kFirstFree, 0);
        Write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        // A page is always open from begin on, so end finishes at least one page even if nothing
        // was drawn.
        StartPage();
        return !FError;
    }

    bool end() override
    {
        FinishPage();
        // Fonts and the shared objects can be written only now, once every page has recorded which
        // glyphs it used.
        WriteDocument();
        return !FError;
    }

    bool NewPage()
    {
        // Outside begin and end there is no page to finish.
        if (!isActive()) return false;
        FinishPage();
        StartPage();
        return !FError;
    }

    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override
    {
        const DirtyFlags f = s.state();
        // The transform is taken before the clip below, so a clip arriving together with a new
        // transform is mapped with the new one.
        if (f & DirtyTransform) FMatrix = s.transform();
        if (f & DirtyPen) FPen = s.pen();
        if (f & DirtyBrush) FBrush = s.brush();
        if (f & DirtyClipEnabled) {
            FClipOn = s.isClipEnabled();
            FClipDirty = true;
        }
        if (f & (DirtyClipPath | DirtyClipRegion)) {
            QPainterPath path;
            // The clip is stored already mapped to device coordinates, so later transform changes
            // do not move it.
            if (f & DirtyClipPath) path = FMatrix.map(s.clipPath());
            else path.addRegion(FMatrix.map(s.clipRegion()));
            switch (s.clipOperation()) {
            case Qt::NoClip:
                FClipOn = false;
                FClip = QPainterPath();
                break;
            case Qt::ReplaceClip:
                FClipOn = true;
                FClip = path;
                break;
            case Qt::IntersectClip:
                // Intersecting with no active clip starts from the new path alone.
                FClip = FClipOn ? FClip.intersected(path) : path;
                FClipOn = true;
                break;
            }
            // The clip is written lazily by ApplyClip before the next thing drawn.
            FClipDirty = true;
        }
    }

    void drawTextItem(const QPointF& p, const QTextItem& ti) override
    {
        // Text from QPainter takes the pen's colour, and an empty pen draws no text.
        if (FPen.style() != Qt::NoPen) Text(ti.font(), FPen.color().rgba(), p, ti.text());
    }

    // A string set from its baseline start; the painter's state must be current (syncState).
    void Text(const QFont& f, QRgb color, const QPointF& p, const QString& text)
    {
        if (text.isEmpty()) return;
        // Text is set with real font glyphs only under at most a translation and when every
        // character has a one-byte code; scaling, rotation or any other character sends the whole
        // string to the outline path below.
        bool plain = FMatrix.type() <= QTransform::TxTranslate;
        for (QChar c : text)
            if (!WinAnsi(c.unicode())) plain = false;
        if (!plain) {
            // Outside the fonts' simple encoding (or turned): the glyphs as outlines.
            QPainterPath path;
            path.addText(p, f, text);
            FillPath(FMatrix.map(path), color);
            return;
        }
        // The clip goes in before BT, since ApplyClip may write q or Q, which cannot appear inside
        // a text object.
        ApplyClip();
        const int res = FontRes(f);
        TFace& face = FFaces[size_t(FFonts[size_t(res)].Face)];
        if (!FInText) {
            FPage += "BT\n";
            FInText = true;
            // Td moves relative to the start of the previous line, which BT resets to the origin,
            // so the tracked line start is reset too.
            FLineX = FLineY = 0;
            FCurFont = -1;
        }
        // The font resource is /F followed by its index plus one, matching the names built in
        // WriteFonts; the size is in logical units because the page's cm turns units into points.
        if (FCurFont != res) {
            FPage += "/F";
            FPage += QByteArray::number(res + 1);
            FPage += ' ';
            Real(FPage, FFonts[size_t(res)].Size);
            FPage += "Tf\n";
            FCurFont = res;
        }
        SetFill(color);
        const QPointF at = FMatrix.map(p);
        const double x = at.x(), y = FHeight - at.y();
        // Td takes the offset from the previous line start: strings starting at y = 28000 and then
        // y = 27500 after the flip emit 0 and -500 for y.
        Num(FPage, x - FLineX);
        Num(FPage, y - FLineY);
        FPage += "Td(";
        FLineX = x;
        FLineY = y;
        for (QChar c : text) {
            const uchar u = AnsiCode(c.unicode());
            // Recording each code here decides which glyphs WriteFonts keeps in the subset.
            face.Used.set(u);
            // Parentheses and backslashes would end or escape the literal string, so they get a
            // backslash.
            if (u == '(' || u == ')' || u == '\\') FPage += '\\';
            FPage += char(u);
        }
        FPage += ")Tj\n";
        if (f.underline() || f.strikeOut()) {
            const TFont& font = FFonts[size_t(res)];
            double w = 0;
            // Widths hold thousandths of the font size for codes from 32, so the sum times Size /
            // 1000 is the string's width in logical units: two 500-wide characters at size 1000
            // give 1000.
            for (QChar c : text) w += font.Widths[size_t(AnsiCode(c.unicode()) - 32)];
            w *= font.Size / 1000;
            const QFontMetricsF fm(f);
            // Lines are at least one logical unit thick so that thin metrics still show.
            const double lw = std::max(fm.lineWidth(), 1.0);
            QPainterPath lines;
            // Rectangles are built in user coordinates, below the baseline for the underline and
            // above it for the strike-out, then mapped like the text start.
            if (f.underline()) lines.addRect(QRectF(p.x(), p.y() + fm.underlinePos() - lw / 2, w, lw));
            if (f.strikeOut()) lines.addRect(QRectF(p.x(), p.y() - fm.strikeOutPos() - lw / 2, w, lw));
            FillPath(FMatrix.map(lines), color);
        }
    }

    void drawLines(const QLineF* lines, int count) override
    {
        if (FPen.style() == Qt::NoPen) return;
        Graphics();
        SetStroke();
        // Each line is its own m/l subpath and all are stroked by one S.
        for (int i = 0; i < count; ++i) {
            Point(lines[i].p1());
            FPage += "m ";
            Point(lines[i].p2());
            FPage += "l\n";
        }
        FPage += "S\n";
    }

    void drawRects(const QRectF* rects, int count) override
    {
        const bool fill = FBrush.style() != Qt::NoBrush, stroke = FPen.style() != Qt::NoPen;
        if (!fill && !stroke) return;
        // The re operator only draws axis-aligned boxes, so under rotation or shear each rectangle
        // goes through drawPath instead.
        if (FMatrix.type() > QTransform::TxScale) {
            for (int i = 0; i < count; ++i) {
                QPainterPath path;
                path.addRect(rects[i]);
                drawPath(path);
            }
            return;
        }
        Graphics();
        if (fill) SetFill(FBrush.color().rgba());
        if (stroke) SetStroke();
        for (int i = 0; i < count; ++i) {
            const QRectF r = FMatrix.mapRect(rects[i]);
            Num(FPage, r.left());
            // PDF's re takes the lower-left corner, which after the y flip comes from the
            // rectangle's bottom edge.
            Num(FPage, FHeight - r.bottom());
            Num(FPage, r.width());
            Num(FPage, r.height());
            FPage += fill && stroke ? "re B\n" : fill ? "re f\n" : "re S\n";
        }
    }

    void drawPath(const QPainterPath& path) override
    {
        const bool fill = FBrush.style() != Qt::NoBrush, stroke = FPen.style() != Qt::NoPen;
        if ((!fill && !stroke) || path.isEmpty()) return;
        Graphics();
        // Only the brush's colour is used for the fill.
        if (fill) SetFill(FBrush.color().rgba());
        if (stroke) SetStroke();
        WritePath(FMatrix.map(path));
        const bool even = path.fillRule() == Qt::OddEvenFill;
        // B, f and their starred forms choose nonzero or even-odd filling; a stroke alone ignores
        // the fill rule.
        FPage += fill && stroke ? (even ? "B*\n" : "B\n") : fill ? (even ? "f*\n" : "f\n") : "S\n";
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // Fewer than two points make no line, so nothing is drawn.
        if (count < 2) return;
        QPainterPath path(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        if (mode == PolylineMode) {
            const QBrush brush = FBrush;
            // The brush is cleared just for this call so the open polyline is stroked and never
            // filled, then restored.
            FBrush = Qt::NoBrush;
            drawPath(path);
            FBrush = brush;
            return;
        }
        path.closeSubpath();
        path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        // Pixmaps go through the same image path and resource cache as images.
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        if (image.isNull()) return;
        // The image is written as objects here, at first use, so its objects come before the
        // page's content stream in the file.
        const int id = ImageRes(image, sr);
        Graphics();
        // Only the bounding box of the mapped target is used, so rotation or shear of the image is
        // not kept.
        const QRectF box = FMatrix.mapRect(r);
        // The cm maps the image's unit square onto the box, and q/Q keeps that matrix from
        // reaching later drawing.
        FPage += "q ";
        Num(FPage, box.width());
        FPage += "0 0 ";
        Num(FPage, box.height());
        Num(FPage, box.left());
        Num(FPage, FHeight - box.bottom());
        FPage += "cm /Im";
        FPage += QByteArray::number(id + 1);
        FPage += " Do Q\n";
    }

private:
    // Objects at fixed numbers: the catalog, the page tree, the document information, the resources
    // every page shares, the Unicode map every font shares.
    enum { kCatalog = 1, kPages, kInfo, kResources, kToUnicode, kFirstFree };

    // One per distinct family-and-style name, shared by every size drawn with it; Used collects
    // the one-byte codes drawn and drives the subset.
    struct TFace {
        QRawFont Raw;
        QByteArray Name;
        bool Italic = false;
        std::bitset<256> Used;
    };
    // One per distinct QFont, and its index plus one names its /F resource.
    struct TFont {
        QFont Font;
        int Face = 0;
        double Size = 0;   // LU
        std::vector<double> Widths;   // codes 32..255, thousandths of the size
    };
    // Key and Source together identify an image already written; Object is the number of its image
    // XObject.
    struct TImageRes {
        qint64 Key;
        QRectF Source;
        int Object;
    };
    // Operators last written to the page, so unchanged colours, widths, caps and joins are not
    // repeated; -1 and false mean nothing written yet.
    struct TDrawState {
        QRgb Fill = 0, Stroke = 0;
        double Width = -1;
        int Cap = -1, Join = -1;
        bool FillSet = false, StrokeSet = false;
    };

    void Write(const QByteArray& b)
    {
        // After the first failed write nothing more is written, and begin, end and NewPage report
        // the failure.
        if (FError) return;
        if (FOut->write(b) != b.size()) FError = true;
        // FPos counts every byte sent from this engine's first write, which gives the offsets in
        // the cross-reference table.
        FPos += b.size();
    }
    void Write(const char* s) { Write(QByteArray::fromRawData(s, int(qstrlen(s)))); }

    int NewObject()
    {
        // The offset stays 0 until BeginObject records where the object actually starts.
        FOffsets.push_back(0);
        return int(FOffsets.size()) - 1;
    }
    void BeginObject(int id)
    {
        // Fixed object numbers may be begun in any order, and the table grows to hold them.
        if (size_t(id) >= FOffsets.size()) FOffsets.resize(size_t(id) + 1, 0);
        FOffsets[size_t(id)] = FPos;
        Write(QByteArray::number(id) + " 0 obj\n");
    }
    void WriteStream(int id, const QByteArray& dict, const QByteArray& data, bool compress)
    {
        const QByteArray body = compress ? Deflate(data) : data;
        BeginObject(id);
        // Length is the size of the bytes actually written, so the compressed size when
        // FlateDecode is used.
        Write("<<" + dict + (compress ? "/Filter/FlateDecode" : "") + "/Length " + QByteArray::number(body.size()) +
              ">>\nstream\n");
        Write(body);
        Write("\nendstream\nendobj\n");
    }

    void StartPage()
    {
        FPage.clear();
        // Scales the page from logical units to points (72 / 2540), so all later coordinates are
        // written in logical units.
        FPage += "0.0283465 0 0 0.0283465 0 0 cm\n";
        FInText = false;
        FCurFont = -1;
        // A new content stream starts with PDF's default graphics state, so the clip, text and
        // cached drawing state are forgotten and the clip is written again before the next
        // drawing.
        FClipActive = false;
        FClipDirty = true;
        FState = TDrawState();
    }

    void FinishPage()
    {
        EndText();
        // Closes the clip's q so every page's q and Q stay balanced.
        if (FClipActive) FPage += "Q\n";
        FClipActive = false;
        const int content = NewObject();
        WriteStream(content, QByteArray(), FPage, true);
        const int page = NewObject();
        BeginObject(page);
        // Parent 2 and Resources 4 are the fixed kPages and kResources numbers; those objects are
        // written only at the end.
        Write("<</Type/Page/Parent 2 0 R/Resources 4 0 R/Contents " + QByteArray::number(content) + " 0 R>>\nendobj\n");
        FPageObjects.push_back(page);
    }

    void EndText()
    {
        if (!FInText) return;
        FPage += "ET\n";
        FInText = false;
    }

    // Graphics go outside text objects and inside the current clip.
    void Graphics()
    {
        EndText();
        ApplyClip();
    }

    void ApplyClip()
    {
        if (!FClipDirty) return;
        FClipDirty = false;
        // Q is the only way to remove a PDF clip; it also restores the colours and widths in
        // effect at the matching q, so the cached state goes back to the copy saved there.
        if (FClipActive) {
            EndText();
            FPage += "Q\n";
            FState = FSaved;
            FClipActive = false;
        }
        if (!FClipOn) return;
        EndText();
        FSaved = FState;
        FPage += "q\n";
        WritePath(FClip);
        // W or W* makes the path the clip, and n ends it without painting.
        FPage += FClip.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
        FClipActive = true;
    }

    void Point(const QPointF& p)
    {
        const QPointF m = FMatrix.map(p);
        Num(FPage, m.x());
        Num(FPage, FHeight - m.y());
    }

    // Expects a path already in device coordinates; only y is flipped.
    void WritePath(const QPainterPath& path)
    {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                Num(FPage, e.x);
                Num(FPage, FHeight - e.y);
                FPage += "m\n";
                break;
            case QPainterPath::LineToElement:
                Num(FPage, e.x);
                Num(FPage, FHeight - e.y);
                FPage += "l\n";
                break;
            case QPainterPath::CurveToElement:
                // A CurveToElement is followed by two CurveToDataElements, so the three points are
                // written together as one c and the loop skips the two data elements.
                for (int k = 0; k < 3 && i + k < path.elementCount(); ++k) {
                    Num(FPage, path.elementAt(i + k).x);
                    Num(FPage, FHeight - path.elementAt(i + k).y);
                }
                FPage += "c\n";
                i += 2;
                break;
            case QPainterPath::CurveToDataElement: break;
            }
        }
    }

    void FillPath(const QPainterPath& path, QRgb color)
    {
        Graphics();
        SetFill(color);
        WritePath(path);
        FPage += path.fillRule() == Qt::OddEvenFill ? "f*\n" : "f\n";
    }

    void SetFill(QRgb c)
    {
        // Alpha is forced to opaque so that colours differing only in alpha count as the same for
        // the cache.
        c |= 0xff000000;
        if (FState.FillSet && FState.Fill == c) return;
        Color(FPage, c, false);
        FState.Fill = c;
        FState.FillSet = true;
    }

    void SetStroke()
    {
        const QRgb c = FPen.color().rgba() | 0xff000000;
        if (!FState.StrokeSet || FState.Stroke != c) {
            Color(FPage, c, true);
            FState.Stroke = c;
            FState.StrokeSet = true;
        }
        // The square root of the determinant gives the transform's mean scale factor: scaling by 2
        // in both directions has determinant 4, so a pen of width 3 is written as 6.
        const double scale = std::sqrt(std::abs(FMatrix.determinant()));
        // A cosmetic pen is written as width 0, the thinnest line the viewer can show.
        const double w = FPen.isCosmetic() ? 0 : FPen.widthF() * scale;
        if (w != FState.Width) {
            Num(FPage, w);
            FPage += "w\n";
            FState.Width = w;
        }
        // Qt's flat, round and other caps map to PDF caps 0, 1 and 2; joins below map the same way
        // from miter, round and other joins.
        const int cap = FPen.capStyle() == Qt::FlatCap ? 0 : FPen.capStyle() == Qt::RoundCap ? 1 : 2;
        if (cap != FState.Cap) {
            FPage += QByteArray::number(cap) + " J\n";
            FState.Cap = cap;
        }
        const int join = FPen.joinStyle() == Qt::MiterJoin ? 0 : FPen.joinStyle() == Qt::RoundJoin ? 1 : 2;
        if (join != FState.Join) {
            FPage += QByteArray::number(join) + " j\n";
            FState.Join = join;
        }
    }

    int FontRes(const QFont& f)
    {
        // The font used last is checked first, since consecutive strings mostly share a font.
        if (FLastFont >= 0 && FFonts[size_t(FLastFont)].Font == f) return FLastFont;
        for (size_t i = 0; i < FFonts.size(); ++i)
            if (FFonts[i].Font == f) return FLastFont = int(i);
        TFont font;
        font.Font = f;
        // A pixel size is already in logical units, as one device unit is one logical unit; a
        // point size is converted, so 10 pt becomes 352.78 units.
        font.Size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 2540.0 / 72.0;
        const QRawFont raw = QRawFont::fromFont(f);
        QString family = raw.familyName() + u'-' + raw.styleName();
        const QByteArray name = family.remove(u' ').toLatin1();
        font.Face = -1;
        for (size_t i = 0; i < FFaces.size(); ++i)
            if (FFaces[i].Name == name) font.Face = int(i);
        if (font.Face < 0) {
            TFace face;
            face.Raw = raw;
            face.Name = name;
            face.Italic = raw.style() != QFont::StyleNormal;
            FFaces.push_back(face);
            font.Face = int(FFaces.size()) - 1;
        }
        // The advances the layout measured with: a string set from its start point lands as Qt would set it.
        const QFontMetricsF fm(f);
        font.Widths.resize(224);
        for (int c = 32; c < 256; ++c)
            font.Widths[size_t(c - 32)] = AnsiChar(c) ? fm.horizontalAdvance(QChar(AnsiChar(c))) * 1000.0 / font.Size : 0;
        FFonts.push_back(std::move(font));
        return FLastFont = int(FFonts.size()) - 1;
    }

    int ImageRes(const QImage& image, const QRectF& sr)
    {
        for (size_t i = 0; i < FImages.size(); ++i)
            if (FImages[i].Key == image.cacheKey() && FImages[i].Source == sr) return int(i);
        // Only a valid source rectangle that differs from the whole image causes a cropped copy.
        QImage img = sr.isValid() && sr.toRect() != image.rect() ? image.copy(sr.toRect()) : image;
        const bool alpha = img.hasAlphaChannel();
        const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
        QByteArray data, mask;
        data.reserve(rgb.width() * rgb.height() * 3);
        // Rows are copied one at a time because scanlines may be padded, while the PDF image wants
        // exactly three bytes per pixel per row.
        for (int y = 0; y < rgb.height(); ++y) data.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        int smask = 0;
        if (alpha) {
            const QImage a = img.convertToFormat(QImage::Format_Alpha8);
            for (int y = 0; y < a.height(); ++y) mask.append(reinterpret_cast<const char*>(a.constScanLine(y)), a.width());
            // The alpha channel becomes a separate gray soft-mask image written before the colour
            // image that refers to it.
            smask = NewObject();
            WriteStream(smask,
                        "/Type/XObject/Subtype/Image/Width " + QByteArray::number(a.width()) + "/Height " +
                            QByteArray::number(a.height()) + "/ColorSpace/DeviceGray/BitsPerComponent 8",
                        mask, true);
        }
        const int obj = NewObject();
        WriteStream(obj,
                    "/Type/XObject/Subtype/Image/Width " + QByteArray::number(rgb.width()) + "/Height " +
                        QByteArray::number(rgb.height()) + "/ColorSpace/DeviceRGB/BitsPerComponent 8" +
                        (smask ? "/SMask " + QByteArray::number(smask) + " 0 R" : QByteArray()),
                    data, true);
        FImages.push_back({image.cacheKey(), sr, obj});
        return int(FImages.size()) - 1;
    }

    static QByteArray Escape(const QString& s)
    {
        QByteArray out = "(";
        for (QChar c : s) {
            const char16_t u = c.unicode();
            if (u == u'(' || u == u')' || u == u'\\') out += '\\';
            out += u < 0x20 || u > 0x7e ? '?' : char(u);
        }
        return out + ')';
    }

    // Document information may hold any character: UTF-16 with its byte-order mark, in hex.
    static QByteArray TextString(const QString& s)
    {
        QByteArray out = "<FEFF";
        // Each UTF-16 unit becomes four hex digits: 'A' is 0x41, 0x10041 prints as "10041", and
        // dropping the leading 1 leaves "0041".
        for (QChar c : s) out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
        return out + '>';
    }

    // D:YYYYMMDDHHmmSS with the offset from UTC, as the date was on the writer's clock.
    static QByteArray PdfDate(const QDateTime& t)
    {
        // The offset is in seconds: +3600 gives minutes 60 and writes "+01'00'", and an offset of
        // zero writes Z.
        const int offset = t.offsetFromUtc();
        const int minutes = std::abs(offset) / 60;
        QByteArray d = "(D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        d += offset == 0 ? QByteArray("Z")
                         : (offset > 0 ? "+" : "-") + QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
                QByteArray::number(minutes % 60).rightJustified(2, '0') + '\'';
        return d + ')';
    }

    void WriteFonts(QByteArray& resources)
    {
        std::vector<int> descriptors(FFaces.size(), 0);
        for (size_t i = 0; i < FFaces.size(); ++i) {
            TFace& face = FFaces[i];
            // A face with no code drawn gets no font program or descriptor.
            if (face.Used.none()) continue;
            const QByteArray program = Subset(SfntOf(face.Raw), face.Used);
            const int file = NewObject();
            // Length1 is the font program's size before compression.
            WriteStream(file, "/Length1 " + QByteArray::number(program.size()), program, true);
            const QByteArray head = face.Raw.fontTable("head");
            // Without a known units-per-em the scale assumes 2048, so 2048 font units become 1000.
            const double upem = face.Raw.unitsPerEm() > 0 ? face.Raw.unitsPerEm() : 2048;
            const auto unit = [upem](double v) { return QByteArray::number(qRound(v * 1000 / upem)); };
            const QByteArray post = face.Raw.fontTable("post");
            // The italic angle is a 16.16 fixed-point number at offset 4 of the post table: an
            // angle of -12.5 is stored as -13 and 0x8000, giving -13 + 0.5.
            const double italicAngle = post.size() >= 8 ? SBE16(post, 4) + BE16(post, 6) / 65536.0 : 0;
            // A subset tag of six capitals, different for each face.
            QByteArray tag = "VENAAA";
            // The last two letters count up from the face index, so face 0 ends in AA and face 27
            // ends in BB, distinct for up to 676 faces.
            tag[5] = char('A' + int(i % 26));
            tag[4] = char('A' + int(i / 26 % 26));
            descriptors[i] = NewObject();
            BeginObject(descriptors[i]);
            // The bounding box comes from the head table's signed values at offsets 36 to 42;
            // ascent, descent and cap height come from Qt in pixels and are turned back into font
            // units before scaling to thousandths.
            QByteArray d = "<</Type/FontDescriptor/FontName/" + tag + '+' + face.Name + "/Flags " +
                QByteArray::number(32 + (face.Italic ? 64 : 0)) + "/FontBBox[" + unit(SBE16(head, 36)) + ' ' +
                unit(SBE16(head, 38)) + ' ' + unit(SBE16(head, 40)) + ' ' + unit(SBE16(head, 42)) + "]/ItalicAngle " +
                QByteArray::number(italicAngle, 'f', 1) + "/Ascent " + unit(face.Raw.ascent() * upem / face.Raw.pixelSize()) +
                "/Descent -" + unit(face.Raw.descent() * upem / face.Raw.pixelSize()) + "/CapHeight " +
                unit(face.Raw.capHeight() * upem / face.Raw.pixelSize()) + "/StemV 80/FontFile2 " + QByteArray::number(file) +
                " 0 R>>\nendobj\n";
            Write(d);
            // The font dictionaries below reuse this tagged name, so this loop must run before
            // them.
            face.Name = tag + '+' + face.Name;
        }
        // One font dictionary per face, whatever the sizes drawn with it. The widths come from its largest
        // size, where the rounding of the measured advances weighs least (they differ by a few
        // hundred-thousandths of the size between sizes).
        std::vector<int> widest(FFaces.size(), -1);
        for (size_t i = 0; i < FFonts.size(); ++i) {
            int& w = widest[size_t(FFonts[i].Face)];
            // Picks, for each face, the index of its font with the largest size.
            if (w < 0 || FFonts[i].Size > FFonts[size_t(w)].Size) w = int(i);
        }
        std::vector<int> dictionaries(FFaces.size(), 0);
        for (size_t f = 0; f < FFaces.size(); ++f) {
            if (widest[f] < 0) continue;
            dictionaries[f] = NewObject();
            BeginObject(dictionaries[f]);
            // ToUnicode always refers to the fixed object 5, which all fonts share.
            QByteArray d = "<</Type/Font/Subtype/TrueType/BaseFont/" + FFaces[f].Name +
                "/FirstChar 32/LastChar 255/Encoding/WinAnsiEncoding/ToUnicode 5 0 R/FontDescriptor " +
                QByteArray::number(descriptors[f]) + " 0 R/Widths[";
            for (double w : FFonts[size_t(widest[f])].Widths) Real(d, w);
            d += "]>>\nendobj\n";
            Write(d);
        }
        for (size_t i = 0; i < FFonts.size(); ++i)
            resources += "/F" + QByteArray::number(i + 1) + ' ' + QByteArray::number(dictionaries[size_t(FFonts[i].Face)]) +
                " 0 R";
    }

    void WriteDocument()
    {
        QByteArray fonts;
        WriteFonts(fonts);
        QByteArray images;
        for (size_t i = 0; i < FImages.size(); ++i)
            images += "/Im" + QByteArray::number(i + 1) + ' ' + QByteArray::number(FImages[i].Object) + " 0 R";
        BeginObject(kResources);
        // Written as the fixed object 4 that every page names as its resources.
        Write("<</ProcSet[/PDF/Text/ImageB/ImageC]/Font<<" + fonts + ">>/XObject<<" + images + ">>>>\nendobj\n");

        // Codes 32 to 255 of the fonts' encoding are the Unicode characters of the same number, but for the
        // typographic marks at 0x80 to 0x9f.
        QByteArray high;
        int highCount = 0;
        for (int c = 0x80; c < 0xa0; ++c) {
            if (!AnsiChar(c)) continue;
            // Each line pairs a code in hex with its character padded to four hex digits.
            high += '<' + QByteArray::number(c, 16).toUpper() + "><" +
                QByteArray::number(AnsiChar(c), 16).toUpper().rightJustified(4, '0') + ">\n";
            ++highCount;
        }
        // Written as the fixed object 5; the two ranges cover 0x20 to 0x7e and 0xa0 to 0xff, and
        // the lines above add the codes between.
        WriteStream(kToUnicode, QByteArray(),
                    "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)"
                    "/Ordering(UCS)/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<00><FF>\nendcodespacerange\n2 beginbfrange\n<20><7E><0020>\n<A0><FF><00A0>\n"
                    "endbfrange\n" +
                        QByteArray::number(highCount) + " beginbfchar\n" + high +
                        "endbfchar\nendcmap\nCMapName currentdict/CMap defineresource pop\nend\nend",
                    true);

        QByteArray kids;
        for (int p : FPageObjects) kids += QByteArray::number(p) + " 0 R ";
        BeginObject(kPages);
        QByteArray media;
        Real(media, 0);
        Real(media, 0);
        // The media box is in points, so a 297 mm height, 29700 units, becomes 841.89.
        Real(media, FWidth * kPtPerLU);
        Real(media, FHeight * kPtPerLU);
        Write("<</Type/Pages/MediaBox[" + media.trimmed() + "]/Count " + QByteArray::number(FPageObjects.size()) + "/Kids[" +
              kids.trimmed() + "]>>\nendobj\n");
        BeginObject(kCatalog);
        Write("<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
        BeginObject(kInfo);
        QByteArray info = "<</Title" + TextString(Title) + "/Creator" + TextString(Creator);
        // Title and Creator are always written; Author and Subject only when set.
        if (!Author.isEmpty()) info += "/Author" + TextString(Author);
        if (!Subject.isEmpty()) info += "/Subject" + TextString(Subject);
        Write(info + "/Producer(VEN124)/CreationDate" + PdfDate(Created) + ">>\nendobj\n");

        // The cross-reference table starts where the next byte goes, and startxref must give that
        // offset.
        const qint64 xref = FPos;
        QByteArray x = "xref\n0 " + QByteArray::number(FOffsets.size()) + "\n0000000000 65535 f \n";
        // Entries are found by object number, so the objects may appear in the file in any order;
        // each entry is exactly twenty bytes, a ten-digit offset with generation 0.
        for (size_t i = 1; i < FOffsets.size(); ++i) x += QByteArray::number(FOffsets[i]).rightJustified(10, '0') + " 00000 n \n";
        Write(x);
        Write("trailer\n<</Size " + QByteArray::number(FOffsets.size()) + "/Root 1 0 R/Info 3 0 R>>\nstartxref\n" +
              QByteArray::number(xref) + "\n%%EOF\n");
    }

    // The engine writes to this device but never closes or deletes it.
    QIODevice* FOut;
    double FWidth, FHeight;
    qint64 FPos = 0;
    bool FError = false;
    // Indexed by object number; entry 0 stands for the free head of the cross-reference table.
    std::vector<qint64> FOffsets;
    std::vector<int> FPageObjects;
    // The current page's content stream, compressed and written by FinishPage.
    QByteArray FPage;

    QTransform FMatrix;
    QPen FPen;
    QBrush FBrush;
    // FClipOn is the clip Qt asked for, FClipDirty means it has not yet been written, and
    // FClipActive means a clip's q is open on the page.
    bool FClipOn = false, FClipDirty = false, FClipActive = false;
    QPainterPath FClip;
    // FSaved is the drawing state at the clip's q, restored when Q undoes it.
    TDrawState FState, FSaved;

    bool FInText = false;
    // Index of the font set with Tf in the open text object, -1 when none.
    int FCurFont = -1;
    // Start of the last Td line in page coordinates after the y flip, which the next Td offsets
    // from.
    double FLineX = 0, FLineY = 0;

    std::vector<TFace> FFaces;
    std::vector<TFont> FFonts;
    // Cache of the index FontRes returned last, -1 before any text.
    int FLastFont = -1;
    std::vector<TImageRes> FImages;
};

// Millimetres times 100 give logical units, so a 210 mm by 297 mm page is 21000 by 29700.
TPdfDevice::TPdfDevice(QIODevice* out, double widthMM, double heightMM) : FWidth(widthMM * 100), FHeight(heightMM * 100)
{
    FEngine = std::make_unique<TPdfEngine>(out, FWidth, FHeight);
}

TPdfDevice::~TPdfDevice() = default;

void TPdfDevice::SetTitle(const QString& title) { FEngine->Title = title; }
void TPdfDevice::SetCreator(const QString& creator) { FEngine->Creator = creator; }
void TPdfDevice::SetAuthor(const QString& author) { FEngine->Author = author; }
void TPdfDevice::SetSubject(const QString& subject) { FEngine->Subject = subject; }
bool TPdfDevice::NewPage() { return FEngine->NewPage(); }

void TPdfDevice::DrawText(const QFont& font, const QColor& color, const QPointF& at, const QString& text)
{
    // Text drawn directly skips QPainter, so the painter's pending state is pushed to the engine
    // first; the colour given here is used instead of the pen's.
    FEngine->syncState();
    FEngine->Text(font, color.rgba(), at, text);
}
QPaintEngine* TPdfDevice::paintEngine() const { return FEngine.get(); }

int TPdfDevice::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth: return int(std::lround(FWidth));
    case PdmHeight: return int(std::lround(FHeight));
    case PdmWidthMM: return int(std::lround(FWidth / 100));
    case PdmHeightMM: return int(std::lround(FHeight / 100));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    // At 2540 dots per inch, one device unit is one logical unit, so Qt lays text and shapes out
    // in the same units the engine writes.
    case PdmPhysicalDpiY: return 2540;   // one device unit is a logical unit, 1/100 mm
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(m);
    }
}

}   // namespace platform::report
