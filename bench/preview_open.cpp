// Opens the preview on a report of about 2 000 pages, with and without page thumbnails: time until
// page 1 shows (with its thumbnails drawn), time until every page is laid out, thumbnails drawn, and the
// memory the laid-out pages take (heap in use after the run minus before it, per page).
// usage: bench_preview_open [rows]
//        bench_preview_open --database DIR [--save DIR]
// With --database, the freight report of November 2026 from that sample database (see ./run demo);
// --save writes every page as the preview paints it (page width, about 1200 pixels wide) to DIR/page-N.png.
// With --database it also times the statement (opened buffered, as "&Visualiza" opens it) and prints the sum of
// that and page 1 without thumbnails: the wait from "&Visualiza" to page 1, less the window's own few steps.
#include "report/ReportFixture.h"

#include "data/DatabaseHelpers.h"
#include "erpdb/src/Erpdb.h"
#include "framework/U_Preview.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/app/Formatting.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/QueryPipeline.h"
#include "reports/freight_sales/FreightLayout.h"
#include "reports/freight_sales/FreightQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <malloc.h>

using namespace platform::report;

namespace {

double HeapMB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Shows `report` in a new preview and waits until every page is laid out; gives the time to page 1 in ms.
double Open(TReport& report, bool thumbnails, const QString& save)
{
    report.ThumbnailSettings.Visible = thumbnails;
    TF_Preview w;
    w.AfterConstruction();
    w.ppViewer1->SetReport(&report);
    const double heap0 = HeapMB();
    QElapsedTimer t;
    t.start();
    w.show();
    while (!w.Executed) QApplication::processEvents();
    w.ppViewer1->viewport()->repaint();
    if (thumbnails) w.ppThumbnails->viewport()->repaint();
    const double firstMs = t.nsecsElapsed() / 1e6;
    while (w.ppViewer1->Generating()) QApplication::processEvents();
    const double allMs = t.nsecsElapsed() / 1e6;
    const int pages = w.ppViewer1->PageCount();
    const double heapMB = HeapMB() - heap0;
    std::printf("thumbnails %-3s: page 1 shown %.1f ms, %d pages laid out %.0f ms, thumbnails drawn %d, "
                "pages in memory %.1f MB (%.1f KB/page)\n",
                thumbnails ? "on" : "off", firstMs, pages, allMs, thumbnails ? w.ppThumbnails->DrawnCount() : 0, heapMB,
                heapMB * 1024 / std::max(1, pages));
    if (save.isEmpty()) return firstMs;
    QDir().mkpath(save);
    w.resize(1200 + 2 * w.ppViewer1->DeadSpace, 1000);
    w.ppViewer1->SetZoomSetting(zsPageWidth);
    for (int n = 1; n <= pages; ++n) {
        w.ppViewer1->GotoPage(n);
        QApplication::processEvents();
        w.ppViewer1->viewport()->grab().save(QStringLiteral("%1/page-%2.png").arg(save).arg(n));
    }
    return firstMs;
}

}   // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    platform::app::Application();
    QString database, save;
    int rows = 81600;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--database" && i + 1 < args.size()) database = args.at(++i);
        else if (args.at(i) == u"--save" && i + 1 < args.size()) save = args.at(++i);
        else rows = std::max(1, args.at(i).toInt());
    }
    if (database.isEmpty()) {
        // 10 companies, 20 carriers each, shipments of 12 rows: about 40 rows a page.
        auto pipe = fixture::MakeRows(10, 20, std::max(1, rows / 2400), 12);
        std::printf("rows: %d\n", pipe->RowCount());
        for (bool thumbnails : {false, true}) {
            fixture::TFixtureReport f(pipe.get());
            Open(f.report, thumbnails, thumbnails ? QString() : save);
        }
        return 0;
    }

    const quint32 handle = erpdb::OpenConnection(database);
    platform::db::TDatabase db;
    db.SetDatabaseName(QStringLiteral("Data_Base"));
    db.AdoptHandle(handle);
    {
        auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(FreightQuery::Statement());
        using platform::app::ToDateTime;
        FreightQuery::Bind(*q, 0, 0, ToDateTime(QDate(2026, 11, 1).startOfDay()), ToDateTime(QDate(2026, 11, 30).startOfDay()),
                           QString());
        QElapsedTimer t;
        t.start();
        q->Open();
        const double statementMs = t.nsecsElapsed() / 1e6;
        std::printf("rows: %d, statement opened in %.0f ms\n", q->RecordCount(), statementMs);
        QObject owner;
        TQueryPipeline pipeline(q.get(), QStringLiteral("DBPipeline1"));
        TFreightLayout layout;
        layout.BuildFreightLayout(&owner, &pipeline);
        // Fixed texts: the pages of two runs compare equal.
        layout.SetHeaderTexts({QStringLiteral("<Todas>"), QStringLiteral("<Todas>"), QStringLiteral("01/11/2026"),
                               QStringLiteral("30/11/2026"), QStringLiteral("<Todas>"), QStringLiteral("BENCH")});
        if (std::unique_ptr<QImage> logo = GetCompanyLogo()) layout.ppImage1->Picture = *logo;
        layout.ppSystemVariableEmissao->VarType = vtPageNoDesc;
        const double firstMs = Open(*layout.ppRelatorio, false, save);
        Open(*layout.ppRelatorio, true, QString());
        std::printf("statement and page 1: %.0f ms\n", statementMs + firstMs);
    }
    db.DetachHandle();
    erpdb::CloseConnection(handle);
    return 0;
}
