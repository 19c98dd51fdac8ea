/*
 * Shows a report's pages in a scrolling preview and a strip of page thumbnails. A TViewer holds at
 * most one TGeneration at a time. Generate lays out the first page at once, and a zero-interval
 * single-shot timer then makes the remaining pages in slices. Navigation calls GenerateUpTo to
 * make pages on demand before SetPage clamps to and shows one. Pages collect in FPages, which the
 * run writes into as its page sink, and the run is dropped when it reports no more pages or
 * throws. TThumbnails follows the viewer through its pagesChanged and pageShown signals and draws
 * each page, scaled down, into a cached pixmap.
 */
#include "platform/report/Viewer.h"
#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

namespace platform::report {

TViewer::TViewer(QWidget* parent) : QAbstractScrollArea(parent)
{
    BackgroundColor = palette().color(QPalette::Dark);
    setFrameShape(QFrame::NoFrame);
    // Single-shot with interval 0, so it fires once the event loop is free; BackgroundStep
    // restarts it for as long as a run remains.
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, [this] { platform::app::Dispatch(this, [this] { BackgroundStep(); }); });
    verticalScrollBar()->setSingleStep(16);
    horizontalScrollBar()->setSingleStep(16);
    // Scrolling only repaints, because paintEvent reads the bar values to place the page.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TViewer::~TViewer()
{
    FTimer.stop();
    FGeneration.reset();
    // The report's link back is cleared only if it still points here, so a viewer attached to the
    // report later keeps its own link.
    if (FReport && FReport->FViewer == this) FReport->FViewer = nullptr;
}

void TViewer::SetReport(TReport* report)
{
    if (FReport == report) return;
    // Drops the old report's run and pages before switching to the new report.
    Clear();
    if (FReport && FReport->FViewer == this) FReport->FViewer = nullptr;
    FReport = report;
    if (report) report->FViewer = this;
}

void TViewer::Clear()
{
    FTimer.stop();
    FGeneration.reset();
    FPages.Clear();
    FPageNo = 0;
    UpdateScrollBars();
    viewport()->update();
    // Lets the thumbnails see the count fall to zero and discard their pictures.
    Q_EMIT pagesChanged();
}

void TViewer::Generate()
{
    if (!FReport) throw platform::app::Exception(QStringLiteral("O visualizador não tem relatório."));
    Clear();
    // A failure on the first page drops this new run and rethrows; Clear has already removed the
    // earlier pages, so none are left.
    FGeneration = std::make_unique<TGeneration>(*FReport);
    try {
        GenerateUpTo(1);
    } catch (...) {
        FGeneration.reset();
        throw;
    }
    // Does nothing when the run produced no page, since SetPage returns early with an empty page
    // list.
    SetPage(1, true);
    // The background timer starts only if the run did not already finish while making page 1.
    if (FGeneration) FTimer.start();
}

void TViewer::GenerateUpTo(int pageNo)
{
    // A negative pageNo asks for every page and loops until the run ends; GotoPage(5) with 2 pages
    // made calls NextPage until there are 5 pages or no run.
    while (FGeneration && (pageNo < 0 || FPages.PageCount() < pageNo)) {
        try {
            // Either signal of the end resets FGeneration through FinishGeneration, which ends
            // this loop.
            if (!FGeneration->NextPage(FPages) || FGeneration->Done()) FinishGeneration();
        } catch (...) {
            // A run that failed half-way keeps the pages it made; the error goes to the caller.
            FGeneration.reset();
            FTimer.stop();
            UpdateStatus();
            throw;
        }
    }
}

void TViewer::FinishGeneration()
{
    FGeneration.reset();
    FTimer.stop();
    UpdateStatus();
}

void TViewer::BackgroundStep()
{
    if (!FGeneration) return;
    QElapsedTimer t;
    t.start();
    // Small slices keep the window responsive while the remaining pages are made.
    while (FGeneration && t.elapsed() < 40) GenerateUpTo(FPages.PageCount() + 1);
    UpdateStatus();
    if (FGeneration) FTimer.start();
}

void TViewer::SetStatus(const QString& s)
{
    if (s == FStatus) return;
    FStatus = s;
    if (OnStatusChange) OnStatusChange(this);
}

void TViewer::UpdateStatus()
{
    Q_EMIT pagesChanged();
    // Empty with no pages; while a run lasts the text names the current page and the one being
    // made, otherwise the current page and the total.
    if (FPages.PageCount() == 0) SetStatus(QString());
    else if (FGeneration) SetStatus(QStringLiteral("Página %1 - gerando página %2...").arg(FPageNo).arg(FPages.PageCount() + 1));
    else SetStatus(QStringLiteral("Página %1 de %2").arg(FPageNo).arg(FPages.PageCount()));
}

void TViewer::SetPage(int pageNo, bool force)
{
    if (FPages.PageCount() == 0) return;
    // Asking for page 4 of 3 finished pages stays on 3; with no change and no force nothing
    // repaints, and only the status is refreshed.
    pageNo = std::clamp(pageNo, 1, FPages.PageCount());
    const bool changed = pageNo != FPageNo;
    FPageNo = pageNo;
    if (changed || force) {
        UpdateScrollBars();
        viewport()->update();
        Q_EMIT pageShown(FPageNo);
        if (OnPageChange) OnPageChange(this);
    }
    UpdateStatus();
}

void TViewer::FirstPage() { SetPage(1); }
void TViewer::PriorPage() { SetPage(FPageNo - 1); }

void TViewer::NextPage()
{
    // The next page is made first so it exists to show; if the run ends instead, the clamp keeps
    // the current page.
    GenerateUpTo(FPageNo + 1);
    SetPage(FPageNo + 1);
}

void TViewer::LastPage()
{
    GenerateUpTo(-1);
    SetPage(FPages.PageCount());
}

void TViewer::GotoPage(int pageNo)
{
    GenerateUpTo(pageNo);
    SetPage(pageNo);
}

void TViewer::Print()
{
    if (!FReport) throw platform::app::Exception(QStringLiteral("O visualizador não tem relatório."));
    GenerateUpTo(-1);   // the print dialog offers every page
    SetStatus(QStringLiteral("Imprimindo..."));
    try {
        // Laid out again at the printer's resolution; the pages on screen stay as they are.
        PrintToPrinter(*FReport, FPages.PageCount(), window());
    } catch (...) {
        UpdateStatus();
        throw;
    }
    UpdateStatus();
}

void TViewer::SetZoomSetting(TZoomSetting z)
{
    FZoomSetting = z;
    if (z == zs100Percent) FZoomPercentage = 100;
    UpdateScrollBars();
    viewport()->update();
}

void TViewer::SetZoomPercentage(int percent)
{
    // At least 1 percent, so the scale never reaches zero.
    FZoomPercentage = std::max(1, percent);
    FZoomSetting = zsPercentage;
    UpdateScrollBars();
    viewport()->update();
}

double TViewer::Scale() const
{
    // At 96 dpi this is 96 / 25.4 / 100 ≈ 0.0378 pixels per LU, so an A4 width of 21000 LU is
    // about 794 pixels.
    const double full = logicalDpiX() / 25.4 / LUPerMM;   // pixels per LU at 100%
    if (!FReport) return full;
    const double pw = MMToLU(FReport->PageWidth()), ph = MMToLU(FReport->PageHeight());
    const QSize vp = viewport()->size();
    // The width left after dead space on both sides, kept at least 1 pixel so a tiny viewport
    // gives no zero or negative scale; an 854-pixel viewport with DeadSpace 30 gives 794 / 21000.
    const double byWidth = std::max(1.0, double(vp.width() - 2 * DeadSpace)) / pw;
    switch (FZoomSetting) {
    case zsPageWidth: return byWidth;
    // The smaller of the width fit and the height fit, so the whole page is visible.
    case zsWholePage: return std::min(byWidth, std::max(1.0, double(vp.height() - 2 * DeadSpace)) / ph);
    case zs100Percent: return full;
    case zsPercentage: return full * FZoomPercentage / 100.0;
    }
    return full;
}

QSizeF TViewer::PagePixels() const
{
    if (!FReport) return {};
    const double s = Scale();
    return {MMToLU(FReport->PageWidth()) * s, MMToLU(FReport->PageHeight()) * s};
}

int TViewer::VertBottom() const
{
    // Qt's maximum already is the range minus the visible height.
    return verticalScrollBar()->maximum();
}

void TViewer::UpdateScrollBars()
{
    const QSizeF pg = PagePixels();
    const QSize vp = viewport()->size();
    // The scrollable area is the page plus dead space on both sides; a range of 0 means the page
    // fits in that direction.
    const int w = int(std::ceil(pg.width())) + 2 * DeadSpace, h = int(std::ceil(pg.height())) + 2 * DeadSpace;
    horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
}

void TViewer::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void TViewer::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), BackgroundColor);
    const TDisplayList* pic = FPages.Page(FPageNo);
    if (!pic || !FReport) return;
    const QSizeF pg = PagePixels();
    double x = DeadSpace - horizontalScrollBar()->value();
    // When the page with its dead space is narrower than the viewport it is centred and the
    // horizontal bar is ignored.
    if (pg.width() + 2 * DeadSpace < viewport()->width()) x = (viewport()->width() - pg.width()) / 2;
    const double y = DeadSpace - verticalScrollBar()->value();
    p.fillRect(QRectF(x, y, pg.width(), pg.height()), PageColor);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.translate(x, y);
    // From here the painter works in LU from the paper's corner, the coordinates of the display
    // lists, and the clip hides anything drawn beyond the paper.
    p.scale(Scale(), Scale());
    p.setClipRect(QRectF(0, 0, MMToLU(FReport->PageWidth()), MMToLU(FReport->PageHeight())));
    pic->Draw(p);
}

// ---- thumbnails ----------------------------------------------------------------------------------

TThumbnails::TThumbnails(TViewer* viewer, QWidget* parent) : QAbstractScrollArea(parent), FViewer(viewer)
{
    setObjectName(QStringLiteral("ppThumbnails"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = palette();
    // The colour is copied once, at construction; a later change to the viewer's BackgroundColor
    // does not reach the strip.
    pal.setColor(QPalette::Window, viewer->BackgroundColor);
    setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(16);
    connect(viewer, &TViewer::pagesChanged, this, [this] { Follow(); });
    connect(viewer, &TViewer::pageShown, this, [this] { ShowCurrent(); });
    connect(viewer, &QObject::destroyed, this, [this] {
        // After the viewer is gone the count is zero, so paintEvent returns before reaching it.
        FCount = 0;
        FCache.clear();
        viewport()->update();
    });
    Follow();
}

QSize TThumbnails::ThumbSize() const
{
    const TReport* r = FViewer ? FViewer->Report() : nullptr;
    if (!r || r->PageWidth() <= 0) return {ThumbWidth, ThumbWidth};
    // Landscape pages take the whole width; portrait ones the same height as a landscape one would.
    const double ratio = r->PageHeight() / r->PageWidth();
    // Landscape pages take ThumbWidth across; an A4 portrait page (ratio ≈ 1.414) gets height 0.75
    // × ThumbWidth and width about 0.53 × ThumbWidth.
    if (ratio <= 1) return {ThumbWidth, int(std::lround(ThumbWidth * ratio))};
    const int h = int(std::lround(ThumbWidth * 0.75));
    return {int(std::lround(h / ratio)), h};
}

// One item is the thumbnail, a line for its page number and a gap of half the dead space.
int TThumbnails::ItemHeight() const { return ThumbSize().height() + fontMetrics().height() + DeadSpace / 2; }

QSize TThumbnails::sizeHint() const { return {ThumbWidth + DeadSpace + style()->pixelMetric(QStyle::PM_ScrollBarExtent), 300}; }

QRect TThumbnails::ItemRect(int pageNo) const
{
    const QSize t = ThumbSize();
    // Items stack from half the dead space down, shifted by the scroll offset, and are centred
    // across the viewport.
    const int top = DeadSpace / 2 + (pageNo - 1) * ItemHeight() - verticalScrollBar()->value();
    return {(viewport()->width() - t.width()) / 2, top, t.width(), t.height()};
}

int TThumbnails::PageAt(const QPoint& pos) const
{
    const int y = pos.y() + verticalScrollBar()->value() - DeadSpace / 2;
    if (y < 0) return 0;
    // The row is found by dividing by the item height; the hit must then lie within the thumbnail
    // grown by 4 pixels plus its label, so clicks in the gaps give 0.
    const int page = y / ItemHeight() + 1;
    return page <= FCount && ItemRect(page).adjusted(-4, -4, 4, fontMetrics().height() + 4).contains(pos) ? page : 0;
}

void TThumbnails::Follow()
{
    const int count = FViewer ? FViewer->PageCount() : 0;
    if (count == FCount) return;
    // The count falls only after the viewer's pages were cleared, so the cached pictures belong to
    // an earlier run.
    if (count < FCount) FCache.clear();   // a new run: the old pictures are gone
    FCount = count;
    UpdateScrollBar();
    viewport()->update();
}

void TThumbnails::ShowCurrent()
{
    const int page = FViewer ? FViewer->AbsolutePageNo() : 0;
    if (page > 0) {
        // Widened by the gap above and the label below; the bar moves just far enough to bring the
        // whole item into view.
        const QRect r = ItemRect(page).adjusted(0, -DeadSpace / 2, 0, fontMetrics().height() + DeadSpace / 2);
        QScrollBar* bar = verticalScrollBar();
        if (r.top() < 0) bar->setValue(bar->value() + r.top());
        else if (r.bottom() > viewport()->height()) bar->setValue(bar->value() + r.bottom() - viewport()->height());
    }
    viewport()->update();
}

void TThumbnails::UpdateScrollBar()
{
    const int total = DeadSpace / 2 + FCount * ItemHeight();
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void TThumbnails::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBar();
}

const QPixmap* TThumbnails::Thumb(int pageNo)
{
    // Pictures are keyed by page number and drawn only on first request; FDrawn counts each
    // drawing.
    if (const QPixmap* cached = FCache.object(pageNo)) return cached;
    const TDisplayList* pic = FViewer ? FViewer->Page(pageNo) : nullptr;
    const TReport* r = FViewer ? FViewer->Report() : nullptr;
    if (!pic || !r) return nullptr;
    const QSize t = ThumbSize();
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels and tagged with the ratio, so it stays sharp on high-density screens
    // while taking logical-pixel space.
    auto* pm = new QPixmap(t * dpr);
    pm->setDevicePixelRatio(dpr);
    pm->fill(FViewer->PageColor);
    QPainter p(pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Each axis is scaled on its own, mapping the paper's LU onto the thumbnail's pixels.
    p.scale(t.width() / MMToLU(r->PageWidth()), t.height() / MMToLU(r->PageHeight()));
    p.setClipRect(QRectF(0, 0, MMToLU(r->PageWidth()), MMToLU(r->PageHeight())));
    pic->Draw(p);
    p.end();
    ++FDrawn;
    FCache.insert(pageNo, pm);
    return FCache.object(pageNo);
}

void TThumbnails::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (!FCount || !FViewer) return;
    const int ih = ItemHeight();
    const int scroll = verticalScrollBar()->value();
    // Only items that reach into the viewport are drawn; with item height 100, scroll 250 and
    // DeadSpace 30, drawing starts at (250 − 15) / 100 + 1 = 3.
    const int first = std::max(1, (scroll - DeadSpace / 2) / ih + 1);
    const int last = std::min(FCount, (scroll + viewport()->height()) / ih + 1);
    const int current = FViewer->AbsolutePageNo();
    for (int page = first; page <= last; ++page) {
        const QRect r = ItemRect(page);
        if (page == current) p.fillRect(r.adjusted(-4, -4, 4, 4), palette().color(QPalette::Highlight));
        if (const QPixmap* pm = Thumb(page)) p.drawPixmap(r.topLeft(), *pm);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QFont f = font();
        f.setBold(page == current);
        p.setFont(f);
        p.setPen(page == current ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Light));
        p.drawText(QRect(0, r.bottom() + 4, viewport()->width(), fontMetrics().height()), Qt::AlignHCenter,
                   QString::number(page));
    }
}

void TThumbnails::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !FViewer) return;
    // A click outside every item gives page 0 and is ignored.
    const int page = PageAt(e->position().toPoint());
    if (page > 0) platform::app::Dispatch(this, [&] { FViewer->GotoPage(page); });
}

}   // namespace platform::report
