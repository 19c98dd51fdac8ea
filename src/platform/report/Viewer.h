#pragma once
#include "platform/app/Events.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"

#include <QAbstractScrollArea>
#include <QColor>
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
    double Scale() const;                  // screen pixels per logical unit at the current zoom

    int AbsolutePageNo() const { return FPageNo; }
    int PageCount() const { return FPages.PageCount(); }   // pages laid out so far
    bool Generating() const { return FGeneration != nullptr; }
    const QPicture* Page(int pageNo) const { return FPages.Page(pageNo); }

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void GotoPage(int pageNo);   // out of range goes to the nearest existing page

    QString Status() const { return FStatus; }
    void Print();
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
    TPictureSink FPages;
    std::unique_ptr<TGeneration> FGeneration;
    QTimer FTimer;
    TZoomSetting FZoomSetting = zsPageWidth;
    int FZoomPercentage = 100;
    int FPageNo = 0;
    QString FStatus;
};

} // namespace platform::report
