// Ctrl+C or SIGTERM while ven124-report waits for PostgreSQL: the statement is cancelled at once (not when
// the server would have answered), the run exits 130/143 with its message, and the old files stay as they were.
#include "erpdb/src/Generator.h"
#include "erpdb/src/Postgres.h"
#include "support/ErpdbFixture.h"
#include "support/Processes.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace platform::db;

// Each data row runs the report tool against a PostgreSQL test database and signals it while
// another session holds a lock that the report's query needs. The fixture and the temporary folder
// last for the whole test case.
class tst_ReportStop : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;
    // Holds the CSV and PDF that the run is told to replace. Their contents are compared byte for
    // byte after the signal.
    QTemporaryDir dir;

    // Whether a session of this database waits for a lock (the report's, on its lot table).
    bool ReportWaits() const
    {
        // A count above zero means some session of this database is queued behind a lock. While
        // the test holds the lot table, that can only be the report's backend. Once the statement
        // has been cancelled the count must drop to zero again.
        return fx->Scalar(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock'"
                                         " and datname = current_database()"))
                   .toInt() > 0;
    }

private slots:
    void initTestCase()
    {
        // Without PostgreSQL there is no server-side wait to interrupt, so the whole case is
        // skipped before any fixture is made.
        if (!ErpdbFixture::OnPostgres())
            QSKIP("the wait for a server is PostgreSQL's; the embedded engine's stop is tested in the window");
        QVERIFY(dir.isValid());
        fx = std::make_unique<ErpdbFixture>();
        // Fills the database with the "tiny" data set so that the lot table exists and the report
        // has rows to ask for.
        erpdb::TGenerator(fx->Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("tiny")));
    }
    void cleanupTestCase() { fx.reset(); }

    void signalWhileTheServerWaits_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("rc");
        // The expected codes are 128 plus the signal number, the shell convention: SIGINT is 2,
        // giving 130, and SIGTERM is 15, giving 143.
        QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }
    void signalWhileTheServerWaits()
    {
        QFETCH(int, signal);
        QFETCH(int, rc);
        const QString csv = dir.filePath(QStringLiteral("frete.csv")), pdf = dir.filePath(QStringLiteral("frete.pdf"));
        for (const QString& path : {csv, pdf}) {
            QFile f(path);
            // The string "older file" is exactly 10 bytes. A short write fails the check here
            // instead of surfacing later as a content mismatch.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("older file") == 10);
        }
        // Another session holds the lot table: the report's statement waits on the server for as long as it does.
        QSqlQuery lock(Session().Connection(fx->OpenAnotherConnection()));
        // BEGIN and LOCK run in the same session, so the ACCESS EXCLUSIVE lock lasts until that
        // transaction ends. Only the guard's ROLLBACK ends it, so the report cannot finish on its
        // own.
        QVERIFY2(lock.exec(QStringLiteral("BEGIN")) &&
                     lock.exec(QStringLiteral("LOCK TABLE talvo_ven.item_pedido_lote IN ACCESS EXCLUSIVE MODE")),
                 qPrintable(lock.lastError().text()));

        // The host and port of the test server are passed to the tool, so it reaches the same
        // server as the fixture.
        const erpdb::pg::TServer server = erpdb::pg::TestServer();
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        tool.setProcessEnvironment(env);
        tool.start(BinaryPath(QStringLiteral("ven124-report")),
                   {"--engine", "postgres", "--database", fx->PgDatabase(), "--user", "talvo", "--host", server.Host, "--port",
                    QString::number(server.Port), "--from", "2026-11-01", "--to", "2026-11-30", "--csv", csv, "--pdf", pdf});
        QVERIFY(tool.waitForStarted());
        // Runs on every exit from the function, including a failed QVERIFY. It releases the lock
        // first and then kills the tool if it is still alive, so a failing row leaves no process
        // or lock behind.
        auto release = qScopeGuard([&] {
            lock.exec(QStringLiteral("ROLLBACK"));
            if (tool.state() == QProcess::NotRunning) return;
            tool.kill();
            tool.waitForFinished();
        });
        // Polls until the report is queued on the lock or has already exited. If it exited early,
        // the next check fails and prints its stderr.
        QTRY_VERIFY_WITH_TIMEOUT(ReportWaits() || tool.state() == QProcess::NotRunning, 60000);
        QVERIFY2(tool.state() == QProcess::Running, qPrintable(QString::fromUtf8(tool.readAllStandardError())));

        ::kill(pid_t(tool.processId()), signal);
        // The lock is still held at this point, so the tool ends within the timeout only if the
        // signal interrupts the wait.
        const bool ended = tool.waitForFinished(60000);
        QVERIFY2(ended, "the run went on waiting for the server after the signal");
        // NormalExit means the tool caught the signal and exited with its own code rather than
        // being killed by it.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), rc);
        QVERIFY(
            QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("interrompido; nenhum arquivo foi gravado")));
        for (const QString& path : {csv, pdf}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("older file"));
        }
        // The guard has not yet rolled back, so the lock is still held here. A backend of the
        // report still queued on it would show up in this count.
        QVERIFY(!ReportWaits());
    }
};

QTEST_MAIN(tst_ReportStop)
#include "tst_report_stop.moc"
