// Lays out a large grouped report and writes it to PDF: rows/s, pages/s, time to the first page, peak memory.
// usage: bench_report_layout [rows] [output.pdf]
#include "report/ReportFixture.h"

#include "platform/report/Devices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace platform::report;

namespace {
// ru_maxrss is the process's peak resident size, in kilobytes on Linux; it never falls, so each
// later reading includes every earlier peak.
long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Records each page and drops it: the cost of layout and display lists without keeping them.
class TDiscardSink : public TPageSink {
public:
    // The page number and display list are ignored, so nothing builds up from page to page.
    void AddPage(int, const TDisplayList&) override {}
};
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 300000;
    QTemporaryDir dir;
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath("report_layout.pdf");

    // 10 companies, 20 carriers each, shipments of 12 rows.
    const int perShipment = 12, carriers = 20, companies = 10;
    // One shipment for every carrier of every company takes 2400 rows: the default 300000 gives
    // 125 shipments, and any request under 2400 is held at 1.
    const int shipments = std::max(1, rows / (perShipment * carriers * companies));
    auto pipe = fixture::MakeRows(companies, carriers, shipments, perShipment);
    // Read after the rows are built and before layout, so it is the peak the data alone reached.
    const long rssData = PeakRssKb();
    fixture::TFixtureReport f(pipe.get());
    const int n = pipe->RowCount();

    QElapsedTimer t;
    t.start();
    double firstPageMs = 0;
    int layoutPages = 0;
    {
        // The generator lives in its own scope so that it is destroyed before layoutS is read; the
        // first-page time is taken when NextPage first returns true.
        TGeneration gen(f.report);
        TDiscardSink sink;
        while (gen.NextPage(sink)) {
            if (++layoutPages == 1) firstPageMs = t.nsecsElapsed() / 1e6;
        }
    }
    const double layoutS = t.nsecsElapsed() / 1e9;

    f.report.DeviceType = dtPDFFile;
    f.report.TextFileName = out;
    t.restart();
    f.report.Print();
    const double pdfS = t.nsecsElapsed() / 1e9;
    // The page count the PDF itself reports is printed next to the layout's count so the two can
    // be compared.
    const int pdfPages = PdfInfo(out).value("Pages").toInt();

    std::printf("rows                 %d\n", n);
    std::printf("pages                %d (PDF reports %d)\n", layoutPages, pdfPages);
    std::printf("time to first page   %.2f ms\n", firstPageMs);
    std::printf("layout only          %.2f s  %.0f rows/s  %.0f pages/s\n", layoutS, n / layoutS, layoutPages / layoutS);
    std::printf("to PDF               %.2f s  %.0f rows/s  %.0f pages/s  (%lld KB)\n", pdfS, n / pdfS, layoutPages / pdfS,
                QFileInfo(out).size() / 1024);
    std::printf("peak memory          %ld MB (rows in memory: %ld MB)\n", PeakRssKb() / 1024, rssData / 1024);
    return 0;
}
