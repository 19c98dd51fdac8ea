// Opens the preview on a report of about 2 000 pages, with and without page thumbnails: time until
// page 1 shows (with its thumbnails drawn), time until every page is laid out, thumbnails drawn.
// usage: bench_preview_open [rows]
#include "report/ReportFixture.h"

#include "framework/U_Preview.h"
#include "platform/app/Application.h"
#include "platform/app/Formatting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace platform::report;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    platform::app::Application();
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 81600;
    // 10 companies, 20 carriers each, shipments of 12 rows: about 40 rows a page.
    auto pipe = fixture::MakeRows(10, 20, std::max(1, rows / 2400), 12);
    std::printf("rows: %d\n", pipe->RowCount());
    for (bool thumbnails : {false, true}) {
        fixture::TFixtureReport f(pipe.get());
        f.report.ThumbnailSettings.Visible = thumbnails;
        TF_Preview w;
        w.AfterConstruction();
        w.ppViewer1->SetReport(&f.report);
        QElapsedTimer t;
        t.start();
        w.show();
        while (!w.Executed) QApplication::processEvents();
        w.ppViewer1->viewport()->repaint();
        if (thumbnails) w.ppThumbnails->viewport()->repaint();
        const double firstMs = t.nsecsElapsed() / 1e6;
        while (w.ppViewer1->Generating()) QApplication::processEvents();
        const double allMs = t.nsecsElapsed() / 1e6;
        std::printf("thumbnails %-3s: page 1 shown %.1f ms, %d pages laid out %.0f ms, thumbnails drawn %d\n",
                    thumbnails ? "on" : "off", firstMs, w.ppViewer1->PageCount(), allMs,
                    thumbnails ? w.ppThumbnails->DrawnCount() : 0);
    }
    return 0;
}
