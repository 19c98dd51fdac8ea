#pragma once
#include <QPaintDevice>
#include <QString>
#include <memory>

class QIODevice;
class QFont;
class QColor;
class QPointF;

namespace platform::report {

class TPdfEngine;

// A PDF file written page by page as a painter draws it, in logical units (1/100 mm) from the paper's
// top left corner. Text that is Latin-1 goes out as one string per call in a subset of its TrueType
// font (no shaping: kerning is off and every glyph has its own advance); other text as outlines.
// Fonts and images are written once and shared by every page; page contents are compressed.
class TPdfDevice : public QPaintDevice {
public:
    TPdfDevice(QIODevice* out, double widthMM, double heightMM);
    ~TPdfDevice() override;
    void SetTitle(const QString& title);
    void SetCreator(const QString& creator);
    void SetAuthor(const QString& author);
    void SetSubject(const QString& subject);
    // Ends the page being drawn and starts another; the first page starts with the painter.
    bool NewPage();
    // Draws text with the painter's transform and clip, without Qt's text layout: what the
    // report engine's texts need, a few times faster.
    void DrawText(const QFont& font, const QColor& color, const QPointF& at, const QString& text);
    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<TPdfEngine> FEngine;
    double FWidth, FHeight;   // LU
};

}   // namespace platform::report
