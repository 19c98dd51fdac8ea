// Stopping a statement from the caller's progress callback (the busy window's "Cancelar", Ctrl+C in the
// batch tool): the callback is asked while the server still works on the statement, a true answer stops it
// there, the run ends in a silent abort, and the connection serves the next statement at once.
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"
#include "support/ErpdbFixture.h"

#include <QSqlQuery>
#include <QtTest>

using namespace platform::db;

namespace {

// A statement slowed on purpose: it runs for a long while unless it is stopped.
TStatement Slow()
{
    TStatement s;
    s.Oracle = QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < 500000000)\n"
                              "SELECT COUNT(*) N FROM C WHERE :LIMITE > 0");
    s.PostgreSQL = QStringLiteral("SELECT COUNT(*) N FROM (SELECT pg_sleep(20)) S WHERE :LIMITE > 0");
    return s;
}

// Whether the statement still runs on the server, seen from another connection (the embedded engine has
// no server: its callback runs inside the statement by design).
bool RunningOnServer(quint32 observer, const QVariant& pid)
{
    QSqlQuery q(Session().Connection(observer));
    q.prepare(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = ?"));
    q.addBindValue(pid);
    return q.exec() && q.next() && q.value(0).toString() == u"active";
}

}   // namespace

class tst_QueryCancel : public QObject {
    Q_OBJECT
private slots:
    void stopsWhileTheServerWorks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Open") << "open";
        QTest::newRow("ForEachRow") << "stream";
        QTest::newRow("ExecSQL") << "exec";
    }
    void stopsWhileTheServerWorks()
    {
        QFETCH(QString, how);
        ErpdbFixture fx;
        const bool pg = fx.Engine() == TEngine::PostgreSQL;
        const QVariant pid = pg ? fx.Scalar(QStringLiteral("SELECT pg_backend_pid()")) : QVariant();
        const quint32 observer = pg ? fx.OpenAnotherConnection() : 0;
        fx.Database();
        StatementRecorder recorder;

        auto q = NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(Slow());
        q->ParamByName(QStringLiteral("LIMITE")).AsFloat(1);
        int asked = 0;
        bool running = false;
        q->OnProgress = [&] {
            ++asked;
            running = !pg || RunningOnServer(observer, pid);
            return running || asked > 2000;
        };
        bool handed = false;
        auto run = [&] {
            if (how == u"open") q->Open();
            else if (how == u"stream") q->ForEachRow([&] { handed = true; });
            else q->ExecSQL();
        };
        QVERIFY_THROWS_EXCEPTION(platform::app::EAbort, run());
        QVERIFY(running);
        QVERIFY(!handed);
        QVERIFY(!q->Active());
        QCOMPARE(recorder.Traces.size(), 1);
        QVERIFY(!recorder.Traces.first().Succeeded);
        if (pg) QVERIFY(!RunningOnServer(observer, pid));

        // The connection serves the next statement, with the callback no longer asked.
        q->OnProgress = nullptr;
        q->SQL().Clear();
        q->SQL() << QStringLiteral("select count(*) n from talvo.talvo_session where 1 = :um");
        q->ParamByName(QStringLiteral("um")).AsFloat(1);
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
    }
};

QTEST_MAIN(tst_QueryCancel)
#include "tst_query_cancel.moc"
