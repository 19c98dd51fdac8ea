/*
 * Records the calls a QPainter makes instead of pixels. A painter opened on TRecordingDevice hands
 * every call to its TRecordingEngine. The engine follows pen, brush and clip through updateState
 * and tags each line, rect and text item with the state current when it arrived. Drawn paints a
 * page inside a scope so painting has ended before the vectors are read, then turns them into
 * strings for tests to compare.
 */
#pragma once
// A paint device that keeps what is painted on it, with the pen, brush and clip of each drawing: what a
// page's display list draws, without pixels. Shared by the report and preview tests.
#include "platform/report/Devices.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <vector>

namespace fixture {

class TRecordingEngine : public QPaintEngine {
public:
    // AllFeatures tells QPainter this engine supports every feature, so calls come straight to the
    // overrides below rather than being emulated.
    TRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    struct TText {
        QString Text;
        QPointF At;
        QColor Color;
        int PixelSize;
        bool Clipped;
    };
    std::vector<TText> texts;
    std::vector<std::pair<QLineF, QPen>> lines;
    std::vector<std::pair<QRectF, QBrush>> rects;
    int images = 0;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only the parts marked dirty are copied, so a stored pen, brush or clip lasts across drawing
    // calls until QPainter reports it changed.
    void updateState(const QPaintEngineState& s) override
    {
        if (s.state() & DirtyPen) FPen = s.pen();
        if (s.state() & DirtyBrush) FBrush = s.brush();
        if (s.state() & DirtyClipEnabled) FClip = s.isClipEnabled();
        // A clip region or path counts as clipping unless its operation is NoClip; when both flags
        // come in one update, this overrides the enabled flag read just above.
        if (s.state() & (DirtyClipRegion | DirtyClipPath)) FClip = s.clipOperation() != Qt::NoClip;
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++images; }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF* l, int n) override
    {
        for (int i = 0; i < n; ++i) lines.emplace_back(l[i], FPen);
    }
    void drawRects(const QRectF* r, int n) override
    {
        for (int i = 0; i < n; ++i) rects.emplace_back(r[i], FBrush);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // PixelSize is -1 when the font was sized in points, as QFont reports it; Clipped records
        // only that some clip was active, not whether the text crossed it.
        texts.push_back({item.text(), p, FPen.color(), item.font().pixelSize(), FClip});
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList Texts() const
    {
        QStringList out;
        for (const TText& t : texts) out << t.Text;
        return out;
    }

private:
    QPen FPen;
    QBrush FBrush;
    bool FClip = false;
};

class TRecordingDevice : public QPaintDevice {
public:
    mutable TRecordingEngine engine;
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    // A 30000-unit side over 300 mm gives 100 units a millimetre, matching 2540 dpi (2540 / 25.4 =
    // 100).
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 30000;
        case PdmWidthMM:
        case PdmHeightMM: return 300;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 2540;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};

// What a page draws, one line a drawing: texts with where and in what colour, lines, frames.
inline QStringList Drawn(const platform::report::TDisplayList& page)
{
    TRecordingDevice dev;
    {
        QPainter p(&dev);
        page.Draw(p);
    }
    QStringList out;
    // Output is grouped by kind (texts, then lines, then rects), not by drawing order, and leaves
    // out pens and brushes.
    for (const auto& t : dev.engine.texts)
        out << QString("%1 @%2,%3 %4").arg(t.Text).arg(t.At.x()).arg(t.At.y()).arg(t.Color.name());
    for (const auto& [line, pen] : dev.engine.lines)
        out << QString("line %1,%2 %3,%4").arg(line.x1()).arg(line.y1()).arg(line.x2()).arg(line.y2());
    for (const auto& [rect, brush] : dev.engine.rects)
        out << QString("rect %1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    return out;
}

inline QList<QStringList> Drawn(const platform::report::TPageStore& store)
{
    QList<QStringList> pages;
    // Pages are numbered from 1.
    for (int n = 1; n <= store.PageCount(); ++n) pages << Drawn(*store.Page(n));
    return pages;
}

}   // namespace fixture
