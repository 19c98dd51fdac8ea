/*
 * Tests a report pipeline over a database query. One test prints a PDF over three rows: first with
 * the query closed, where an exception naming the query is expected, then with it open, checking
 * the drawn text, date format and sums. The other test lets two generations take turns over one
 * open query and compares what each draws with a run alone. Each test builds its own database
 * fixture, and the PDF goes to the temporary directory.
 */
#include "report/PaintRecorder.h"
#include "report/ReportFixture.h"
#include "support/ErpdbFixture.h"

#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"
#include "platform/report/QueryPipeline.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace platform::report;

class tst_QueryPipeline : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Resets the global format settings before any test, since expected strings such as "30,75"
    // and "03/11/2026" depend on them.
    void initTestCase() { platform::app::FormatSettings() = platform::app::TFormatSettings(); }

    void reportOverQuery()
    {
        ErpdbFixture db;
        db.Database();
        platform::db::TQuery q;
        q.setObjectName("Q_Relatorio");
        q.SetDatabaseName("Data_Base");
        // The first two rows share TRANSPORTADORA 101 and ROMANEIO 1, so 10.5 + 20.25 gives 30,75;
        // adding the third row's 1 gives 31,75, the totals checked below.
        q.SQL() << "select 'EMPRESA 1' EMPRESA, 101 TRANSPORTADORA, 1 ROMANEIO, '2026-11-03' DATA, 'ALFA' CLIENTE, 10.5 VALOR, "
                   "null OBS"
                << "union all select 'EMPRESA 1', 101, 1, '2026-11-04', 'BETA', 20.25, null"
                << "union all select 'EMPRESA 1', 102, 2, '2026-11-05', 'GAMA', 1, 'nota'";
        TQueryPipeline pipe(&q, "DBPipeline1");
        fixture::TFixtureReport f(&pipe);
        f.report.DeviceType = dtPDFFile;
        f.report.TextFileName = dir.filePath("query.pdf");

        // a closed query is a clear error, not a crash
        try {
            f.report.Print();
            QFAIL("no exception");
        } catch (const platform::app::Exception& e) {
            QVERIFY2(e.Message().contains("Q_Relatorio"), qPrintable(e.Message()));
        }

        q.Open();
        f.report.Print();
        const QString text = PdfPages(f.report.TextFileName).join('\n');
        QVERIFY2(text.contains("ALFA"), qPrintable(text));
        QVERIFY(text.contains("03/11/2026"));
        QVERIFY2(text.contains("SomaR=30,75"), qPrintable(text));
        QVERIFY(text.contains("SomaT=30,75"));
        QVERIFY(text.contains("SomaT=31,75"));
        QVERIFY(text.contains("SomaG=31,75"));
        QVERIFY(text.contains("nota"));
        // Columns count from zero: EMPRESA, TRANSPORTADORA, ROMANEIO, DATA, then CLIENTE at 4.
        QCOMPARE(pipe.IndexOfField("cliente"), 4);   // names match without regard to case
    }

    // Two runs of a report over one open query, taking turns page by page: each finds its own row
    // again where the other left the query's cursor, and draws the pages a run alone draws.
    void runsSideBySideOverOneQuery()
    {
        ErpdbFixture db;
        db.Database();
        platform::db::TQuery q;
        q.SetDatabaseName("Data_Base");
        // The query yields 300 rows, i from 0 to 299. EMPRESA changes every 150 rows,
        // TRANSPORTADORA every 50 and ROMANEIO every 12, so groups break at many points across
        // pages.
        q.SQL() << "with recursive n(i) as (select 0 union all select i + 1 from n where i < 299)"
                << "select 'EMPRESA ' || (i / 150 + 1) EMPRESA, 100 + i / 50 TRANSPORTADORA, 1000 + i / 12 ROMANEIO,"
                << "  '2026-11-03' DATA, 'CLIENTE ' || i CLIENTE, (i % 7) + 0.25 VALOR, null OBS from n order by i";
        q.Open();
        TQueryPipeline pipe(&q, "DBPipeline1");
        fixture::TFixtureReport f(&pipe);
        f.report.findChild<TSystemVariable*>("varEmissao")->Visible = false;   // runs a moment apart

        TPageStore alone, first, second;
        {
            // The scope ends this run before the two interleaved runs start.
            TGeneration gen(f.report);
            while (gen.NextPage(alone)) {}
        }
        QVERIFY(alone.PageCount() > 4);
        TGeneration a(f.report), b(f.report);
        // a draws one page per turn and b up to two, until both are done, so the cursor positions
        // they need drift apart.
        for (bool moreA = true, moreB = true; moreA || moreB;) {
            if (moreA) moreA = a.NextPage(first);
            for (int i = 0; i < 2 && moreB; ++i) moreB = b.NextPage(second);
        }
        const QList<QStringList> expected = fixture::Drawn(alone);
        QCOMPARE(fixture::Drawn(first), expected);
        QCOMPARE(fixture::Drawn(second), expected);
        // a still reads all 300 rows even though b moves the shared cursor between a's pages.
        QCOMPARE(a.RowsRead(), 300LL);
    }
};

QTEST_MAIN(tst_QueryPipeline)
#include "tst_querypipeline.moc"
