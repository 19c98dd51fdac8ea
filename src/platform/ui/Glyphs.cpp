/*
 * Paints a fixed set of small tool-bar icons in code and hands them out by name through Glyph,
 * which caches each built QIcon in a static hash. Glyph first checks the name against its list. It
 * then renders draw's picture twice, on 16×16 and 32×32 pixmaps whose device pixel ratio keeps the
 * drawing space at 16×16 logical units, so one set of coordinates serves normal and high-density
 * screens. The helpers page, lines and magnifier each set the painter's pen and brush, and that
 * state carries into whatever the calling branch draws next.
 */
#include "platform/ui/Glyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace platform::ui {

namespace {

const QColor kInk(0x20, 0x30, 0x60);   // outlines
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kAccent(0x2f, 0x6f, 0xc0);   // blue fill
const QColor kWarm(0xd0, 0x50, 0x30);   // red-orange
const QColor kGreen(0x30, 0x90, 0x40);

// Outlined sheet whose top-right corner is cut off by 3 units on each side; coordinates ending in
// .5 centre a 1-unit pen on a pixel row, so at scale 1 the outline stays one sharp pixel wide.
void page(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1));
    p.drawPath(path);
}

// Draws n horizontal strokes 2 units apart, starting at y0; for example, y0 4.5 and n 3 give rows
// at 4.5, 6.5 and 8.5.
void lines(QPainter& p, qreal x0, qreal x1, qreal y0, int n)
{
    p.setPen(QPen(kAccent, 1));
    for (int i = 0; i < n; ++i) p.drawLine(QPointF(x0, y0 + 2 * i), QPointF(x1, y0 + 2 * i));
}

// Lens of radius r around c, with a handle along the diagonal from 0.7r to 1.7r past the centre;
// with c at (10,10) and r 3 the handle ends at 15.1, just inside the 16-unit canvas.
void magnifier(QPainter& p, QPointF c, qreal r)
{
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(QColor(0xd8, 0xe8, 0xff));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.7, r * 1.7));
}

// A name without a branch draws nothing. Within a branch, later shapes are painted over earlier
// ones, so the order decides what shows.
void draw(QPainter& p, const QString& name)
{
    if (name == QLatin1String("visualiza")) {
        page(p, QRectF(1.5, 0.5, 10, 13));
        lines(p, 3.5, 9.5, 4.5, 3);
        magnifier(p, QPointF(10, 10), 3);
    } else if (name == QLatin1String("imprime")) {
        // The body rectangle overlaps the lower edge of this first sheet (the body starts at 5.5
        // and the sheet ends at 6.5), and the second sheet is painted over the body afterwards.
        page(p, QRectF(4.5, 0.5, 7, 6));
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xb8, 0xc4, 0xd8));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        page(p, QRectF(4.5, 9.5, 7, 6));
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12.5, 7.5), 0.9, 0.9);
    } else if (name == QLatin1String("sair")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xc8, 0x9a, 0x5c));
        p.drawRect(QRectF(1.5, 0.5, 8, 15));
        p.setBrush(kInk);
        p.drawEllipse(QPointF(7.5, 8.5), 0.8, 0.8);
        p.setPen(QPen(kWarm, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 5.5), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 10.5), QPointF(15, 8));
    } else if (name == QLatin1String("exportar")) {
        page(p, QRectF(1.5, 0.5, 10, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRect(QRectF(3.5, 4.5, 6, 6));
        p.setPen(QPen(kPaper, 1));
        p.drawLine(QPointF(3.5, 7.5), QPointF(9.5, 7.5));
        p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 10.5));
        p.setPen(QPen(kWarm, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        p.drawLine(QPointF(12.5, 9.5), QPointF(15, 12));
        p.drawLine(QPointF(12.5, 14.5), QPointF(15, 12));
    } else if (name == QLatin1String("envia")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xf4, 0xec, 0xc8));
        p.drawRect(QRectF(0.5, 3.5, 15, 10));
        p.drawLine(QPointF(0.5, 3.5), QPointF(8, 9.5));
        p.drawLine(QPointF(15.5, 3.5), QPointF(8, 9.5));
    } else if (name == QLatin1String("salvar")) {
        // A diskette: shutter at the top, label below.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kAccent);
        QPainterPath disk;
        disk.moveTo(1.5, 1.5);
        disk.lineTo(12.5, 1.5);
        disk.lineTo(14.5, 3.5);
        disk.lineTo(14.5, 14.5);
        disk.lineTo(1.5, 14.5);
        disk.closeSubpath();
        p.drawPath(disk);
        p.setBrush(QColor(0xd8, 0xdc, 0xe4));
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.setBrush(kInk);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(9, 2.5, 1.5, 2));
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 8.5, 9, 6));
        lines(p, 5, 11, 10.5, 2);
    } else if (name == QLatin1String("calendario")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 2.5, 13, 12));
        p.setBrush(kWarm);
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // Three rows of four cells: x runs 3, 6, 9, 12 and y runs 7, 9.5, 12. The last cell
        // therefore ends at 14 across and 13.5 down, inside the frame that ends at 14.5.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) p.drawRect(QRectF(3 + col * 3, 7 + row * 2.5, 2, 1.5));
    } else if (name == QLatin1String("localiza")) {
        magnifier(p, QPointF(6.5, 6.5), 4.5);
    } else if (name == QLatin1String("detalhe")) {
        page(p, QRectF(2.5, 0.5, 11, 15));
        lines(p, 4.5, 11.5, 3.5, 6);
    } else if (name == QLatin1String("grafico")) {
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(1.5, 0.5), QPointF(1.5, 14.5));
        p.drawLine(QPointF(1.5, 14.5), QPointF(15.5, 14.5));
        p.setBrush(kAccent);
        p.drawRect(QRectF(3.5, 8.5, 3, 6));
        p.setBrush(kGreen);
        p.drawRect(QRectF(7.5, 4.5, 3, 10));
        p.setBrush(kWarm);
        p.drawRect(QRectF(11.5, 10.5, 3, 4));
    } else if (name == QLatin1String("configura")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xb8, 0xc4, 0xd8));
        // Eight teeth, one every 45 degrees around (8,8), each drawn from 7.5 to 4.5 units out
        // from the centre; save and restore reset the transform, so the translations and rotations
        // do not add up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(i * 45);
            p.drawRect(QRectF(-1.5, -7.5, 3, 3));
            p.restore();
        }
        // The body circle of radius 5 is painted after the teeth and covers their inner ends.
        p.drawEllipse(QPointF(8, 8), 5, 5);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(8, 8), 2, 2);
    } else if (name == QLatin1String("primeira") || name == QLatin1String("anterior") || name == QLatin1String("proxima") ||
               name == QLatin1String("ultima")) {
        // Paging: a triangle towards the direction, with a bar at the end for first and last.
        const bool back = name == QLatin1String("primeira") || name == QLatin1String("anterior");
        const bool end = name == QLatin1String("primeira") || name == QLatin1String("ultima");
        p.save();
        // Mirroring maps x to 16 - x, so the backward glyphs reuse the forward triangle; the bar
        // at 11.5 to 13.5 lands at 2.5 to 4.5.
        if (back) {
            p.translate(16, 0);
            p.scale(-1, 1);
        }
        // For the end glyphs the triangle moves 1.5 units away from the bar, leaving room for it
        // at the triangle's tip.
        const qreal shift = end ? -1.5 : 0;
        QPainterPath tri;
        tri.moveTo(4.5 + shift, 2.5);
        tri.lineTo(11.5 + shift, 8);
        tri.lineTo(4.5 + shift, 13.5);
        tri.closeSubpath();
        p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kAccent);
        p.drawPath(tri);
        if (end) {
            p.setBrush(kInk);
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(11.5, 2.5, 2, 11));
        }
        p.restore();
    } else if (name == QLatin1String("ok")) {
        p.setPen(QPen(kGreen, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(2, 8.5), QPointF(6, 12.5));
        p.drawLine(QPointF(6, 12.5), QPointF(14, 3));
    } else if (name == QLatin1String("cancela")) {
        p.setPen(QPen(kWarm, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
    }
}

}   // namespace

QIcon Glyph(const QString& name)
{
    // Filled once per name. Names outside the known list are never inserted, so each such call
    // checks the list again and returns an empty icon.
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    static const QStringList known = {"visualiza",  "imprime",  "sair",      "exportar", "envia",   "localiza",
                                      "detalhe",    "grafico",  "configura", "ok",       "cancela", "salvar",
                                      "calendario", "primeira", "anterior",  "proxima",  "ultima"};
    QIcon icon;
    if (!known.contains(name)) return icon;
    for (int scale : {1, 2}) {
        // The fill clears the new pixmap, whose contents are otherwise undefined, so only the
        // drawn shapes are opaque.
        QPixmap pm(16 * scale, 16 * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, name);
        p.end();
        icon.addPixmap(pm);
    }
    cache.insert(name, icon);
    return icon;
}

}   // namespace platform::ui
