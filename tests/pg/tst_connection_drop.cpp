// A connection that goes away while the report runs: the failure reaches the application's exception
// handler (the error window once the module installs it) as a database error, and the process carries
// on with a new connection. Runs on SQLite and, as *_pg, on PostgreSQL.
#include "erpdb/src/Generator.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/db/Query.h"
#include "reports/freight_sales/FreightQuery.h"
#include "support/ErpdbFixture.h"

#include <QtTest>

using namespace platform::db;
using platform::app::Application;
using platform::app::EDatabaseError;
using platform::app::Exception;

namespace {

std::unique_ptr<TQuery> FreightReport()
{
    auto q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(FreightQuery::Statement());
    FreightQuery::Bind(*q, 0, 0, platform::app::EncodeDate(2026, 11, 1), platform::app::EncodeDate(2026, 11, 30), QString());
    return q;
}

struct Caught {
    int Count = 0;
    QString ClassName;
    QString Message;
};

}   // namespace

class tst_ConnectionDrop : public QObject {
    Q_OBJECT
private slots:
    void dropInTheMiddleOfAReportReachesTheHandler()
    {
        ErpdbFixture fx;
        erpdb::TGenerator(fx.Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("tiny")));
        const quint32 reportConnection = fx.OpenAnotherConnection();
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(reportConnection);

        auto report = FreightReport();
        report->Open();
        const int rows = report->RecordCount();
        QVERIFY(rows > 0);

        Caught caught;
        auto previous = Application()->OnException;
        Application()->OnException = [&](QObject*, const Exception& e) {
            ++caught.Count;
            caught.ClassName = QString::fromLatin1(e.ClassName());
            caught.Message = e.Message();
        };
        const int liveQueries = TQuery::LiveCount();
        fx.CutConnection(reportConnection);
        // The report's next run, as the window's handler runs it: through the application's dispatch.
        platform::app::Dispatch(nullptr, [&] { report->Open(); });
        QCOMPARE(caught.Count, 1);
        QCOMPARE(caught.ClassName, QString("EDatabaseError"));
        QVERIFY(!caught.Message.trimmed().isEmpty());
        QVERIFY(!report->Active());
        QCOMPARE(TQuery::LiveCount(), liveQueries);

        // Using the dead connection again fails the same way instead of taking the process down.
        platform::app::Dispatch(nullptr, [&] { FreightReport()->Open(); });
        QCOMPARE(caught.Count, 2);
        QCOMPARE(caught.ClassName, QString("EDatabaseError"));
        QVERIFY2(!caught.Message.trimmed().isEmpty(), "a dead connection failed without a word");
        Application()->OnException = previous;

        // The host carries on: a new connection runs the same report.
        database.DetachHandle();
        database.AdoptHandle(fx.Handle());
        report->Open();
        QCOMPARE(report->RecordCount(), rows);
    }

    void serverGoneAtConnectIsAClearError()
    {
        ErpdbFixture fx;
        TConnectionSpec connSpec;
        if (fx.Engine() == TEngine::PostgreSQL) {
            connSpec = TConnectionSpec::FromServerName(QStringLiteral("pgsql:ven124_no_such_database@127.0.0.1:1"));
            connSpec.User = QStringLiteral("talvo");
        } else {
            connSpec = TConnectionSpec::FromServerName(QStringLiteral("sqlite:") + fx.Folder() + QStringLiteral("/missing"));
        }
        connSpec.Password = QStringLiteral("S3CRET-never-shown");
        const int before = Session().Handles().size();
        try {
            Session().OpenConnection(connSpec);
            QFAIL("connected to nothing");
        } catch (const EDatabaseError& e) {
            QVERIFY(!e.Message().isEmpty());
            QVERIFY(!e.Message().contains(connSpec.Password));
        }
        QCOMPARE(Session().Handles().size(), before);
    }
};

QTEST_MAIN(tst_ConnectionDrop)
#include "tst_connection_drop.moc"
