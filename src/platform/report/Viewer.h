#pragma once
#include "platform/app/Events.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <memory>

class QScrollBar;

namespace platform::report {

enum TZoomSetting { zsWholePage, zsPageWidth, zs100Percent, zsPercentage };

// Screen device and viewer: shows one page at a time of the report's display lists. Pages are laid
// out on demand and in the background, so the first page shows while the rest is still being made.
class TViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TViewer(QWidget* parent = nullptr);
    ~TViewer() override;

    void SetReport(TReport* report);
    TReport* Report() const { return FReport; }

    TZoomSetting ZoomSetting() const { return FZoomSetting; }
    void SetZoomSetting(TZoomSetting z);
    int ZoomPercentage() const { return FZoomPercentage; }
    void SetZoomPercentage(int percent);   // also selects zsPercentage
    double Scale() const;   // screen pixels per logical unit at the current zoom

    int AbsolutePageNo() const { return FPageNo; }
    int PageCount() const { return FPages.PageCount(); }   // pages laid out so far
    bool Generating() const { return FGeneration != nullptr; }
    const TDisplayList* Page(int pageNo) const { return FPages.Page(pageNo); }
    // Heap bytes the pages laid out so far hold.
    size_t PagesBytes() const { return FPages.Bytes(); }

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void GotoPage(int pageNo);   // out of range goes to the nearest existing page

    QString Status() const { return FStatus; }
    void Print();
    // Lays out the pages still to come now.
    void FinishPages() { GenerateUpTo(-1); }
    void Clear();
    // Starts a new run of the report into this viewer (the "Screen" device); shows page 1.
    void Generate();

    // The scroll box: positions in pixels, line step = the bars' single step.
    QScrollBar* VertScrollBar() const { return verticalScrollBar(); }
    QScrollBar* HorzScrollBar() const { return horizontalScrollBar(); }
    int VertBottom() const;   // the vertical range minus the client height

    QColor BackgroundColor;
    QColor PageColor = Qt::white;
    int DeadSpace = 30;

    platform::app::TNotifyEvent OnPageChange;
    platform::app::TNotifyEvent OnStatusChange;

Q_SIGNALS:
    // The pages laid out so far changed in number (0 after Clear), or the page shown changed.
    void pagesChanged();
    void pageShown(int pageNo);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void GenerateUpTo(int pageNo);   // synchronously; -1 = all
    void BackgroundStep();
    void FinishGeneration();
    void SetPage(int pageNo, bool force = false);
    void SetStatus(const QString& s);
    void UpdateStatus();
    void UpdateScrollBars();
    QSizeF PagePixels() const;

    QPointer<TReport> FReport;
    TPageStore FPages;
    std::unique_ptr<TGeneration> FGeneration;
    QTimer FTimer;
    TZoomSetting FZoomSetting = zsPageWidth;
    int FZoomPercentage = 100;
    int FPageNo = 0;
    QString FStatus;
};

// Page thumbnails beside the viewer's page: one per page laid out so far, the page shown
// highlighted, a click shows that page. Drawn from the viewer's display lists, only when in view and
// kept once drawn, so a long report opens as fast without them.
class TThumbnails : public QAbstractScrollArea {
    Q_OBJECT
public:
    TThumbnails(TViewer* viewer, QWidget* parent);

    int DeadSpace = 30;
    int ThumbWidth = 100;

    int Count() const { return FCount; }
    // Where a page's thumbnail sits in the viewport; PageAt is 0 outside every thumbnail.
    QRect ItemRect(int pageNo) const;
    int PageAt(const QPoint& viewportPos) const;
    // Thumbnails drawn from the display lists so far.
    int DrawnCount() const { return FDrawn; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Follow();
    void ShowCurrent();
    void UpdateScrollBar();
    QSize ThumbSize() const;
    int ItemHeight() const;
    const QPixmap* Thumb(int pageNo);

    QPointer<TViewer> FViewer;
    int FCount = 0;
    int FDrawn = 0;
    QCache<int, QPixmap> FCache{500};
};

}   // namespace platform::report
