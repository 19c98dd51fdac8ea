/*
 * Builds a fresh ERP database for each test, either on the embedded engine in a temporary folder
 * or on the PostgreSQL test cluster, with the engine picked from VEN124_TEST_ENGINE. The
 * constructor creates the database and opens the main handle. Database() wraps that handle on
 * first use, Exec and Scalar run SQL on it, and OpenAnotherConnection records each extra handle.
 * The destructor releases the wrapper, closes every recorded handle and the main one, resets the
 * server clock, and on PostgreSQL drops the database. StatementRecorder replaces the session's
 * statement observer while it lives and then puts the earlier one back.
 */
#include "support/ErpdbFixture.h"
#include "erpdb/src/Postgres.h"
#include "platform/app/Exceptions.h"

#include <QAtomicInt>
#include <QCoreApplication>

#include <QSqlError>
#include <QSqlQuery>

platform::db::TEngine ErpdbFixture::TestEngine()
{
    // The value is trimmed and lower-cased, so " PG " selects PostgreSQL. Any other value,
    // including unset or empty, falls back to SQLite.
    const QString e = qEnvironmentVariable("VEN124_TEST_ENGINE").trimmed().toLower();
    if (e == u"postgres" || e == u"postgresql" || e == u"pg") return platform::db::TEngine::PostgreSQL;
    return platform::db::TEngine::SQLite;
}

ErpdbFixture::ErpdbFixture(const QString& user)
{
    // The tests' start-up: the first fixture of a test process gives the engine the ERP's openers.
    erpdb::InstallConnectionOpeners();
    // With VEN124_PG_TWIN set to "0" the fixture refuses to start on either engine, before any
    // database exists.
    if (qEnvironmentVariable("VEN124_PG_TWIN") == u"0")
        throw platform::app::EDatabaseError(QStringLiteral("This test uses the ERP test database but has no PostgreSQL twin: "
                                                           "name it in VEN124_POSTGRES_TWINS (CMakeLists.txt)"));
    if (!FDir.isValid()) throw platform::app::EDatabaseError(QStringLiteral("No temporary folder"));
    FEngine = TestEngine();
    if (FEngine == platform::db::TEngine::PostgreSQL) {
        static QAtomicInt counter;
        // The name joins the process id with a counter shared by the whole process, so parallel
        // test processes and several fixtures in one process never collide. For example, the third
        // fixture in process 4120 gets "ven124_t4120_2", because fetchAndAddRelaxed returns the
        // old value and starts at 0.
        FPgDatabase = QStringLiteral("ven124_t%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
        const erpdb::pg::TServer server = erpdb::pg::TestServer();
        erpdb::pg::CreateDatabase(server, FPgDatabase);
        FHandle = erpdb::pg::OpenConnection(server, FPgDatabase, user);
        // The PostgreSQL path returns here, so the temporary folder is left as a scratch folder
        // with no database in it.
        return;
    }
    erpdb::CreateDatabase(FDir.path());
    FHandle = erpdb::OpenConnection(FDir.path(), user);
}

ErpdbFixture::~ErpdbFixture()
{
    // The TDatabase adopted FHandle, so it is released before any handle it may still refer to is
    // closed.
    FDatabase.reset();
    for (quint32 h : FOthers) erpdb::CloseConnection(h);
    erpdb::CloseConnection(FHandle);
    erpdb::ResetServerClock();
    // FPgDatabase is set only on the PostgreSQL path, so SQLite runs skip the drop.
    if (!FPgDatabase.isEmpty()) {
        try {
            erpdb::pg::DropDatabase(erpdb::pg::TestServer(), FPgDatabase);
        } catch (const platform::app::Exception&) {
            // The cluster is thrown away after the run; a database left behind costs nothing.
        }
    }
}

QString ErpdbFixture::ServerName() const
{
    if (FEngine == platform::db::TEngine::PostgreSQL) {
        const erpdb::pg::TServer server = erpdb::pg::TestServer();
        return QStringLiteral("pgsql:%1@%2:%3").arg(FPgDatabase, server.Host).arg(server.Port);
    }
    return QStringLiteral("sqlite:") + FDir.path();
}

platform::db::TDatabase& ErpdbFixture::Database()
{
    if (!FDatabase) {
        FDatabase = std::make_unique<platform::db::TDatabase>();
        FDatabase->SetDatabaseName(QStringLiteral("Data_Base"));
        FDatabase->AdoptHandle(FHandle);
    }
    return *FDatabase;
}

void ErpdbFixture::Exec(const QString& sql)
{
    // The conversion comes before the emptiness check, so a script that becomes only blanks after
    // conversion is not sent at all.
    const QString text = FEngine == platform::db::TEngine::PostgreSQL ? erpdb::pg::ConvertSqliteScript(sql) : sql;
    if (!text.trimmed().isEmpty()) erpdb::RunScript(FHandle, text);
}

QVariant ErpdbFixture::Scalar(const QString& sql) const
{
    QSqlQuery q(platform::db::Session().Connection(FHandle));
    // A failing statement throws with the driver's message. A statement that returns no rows
    // yields an invalid QVariant instead.
    if (!q.exec(sql)) throw platform::app::EDatabaseError(q.lastError().text());
    return q.next() ? q.value(0) : QVariant();
}

quint32 ErpdbFixture::OpenAnotherConnection(const QString& user)
{
    const quint32 h = FEngine == platform::db::TEngine::PostgreSQL
        ? erpdb::pg::OpenConnection(erpdb::pg::TestServer(), FPgDatabase, user)
        : erpdb::OpenConnection(FDir.path(), user);
    // Kept here so the destructor closes it together with the main handle.
    FOthers << h;
    return h;
}

void ErpdbFixture::CutConnection(quint32 handle)
{
    // On PostgreSQL the client handle stays open while the server ends its backend, so the next
    // use fails the way a dropped link would. On SQLite the session itself closes the handle.
    if (FEngine == platform::db::TEngine::PostgreSQL)
        erpdb::pg::TerminateBackend(erpdb::pg::TestServer(), erpdb::pg::BackendPid(handle));
    else platform::db::Session().CloseConnection(handle);
}

StatementRecorder::StatementRecorder()
{
    // The old observer is replaced, not chained, so it gets no traces while the recorder is alive.
    FPrevious = platform::db::Session().OnStatement;
    platform::db::Session().OnStatement = [this](const platform::db::TStatementTrace& t) { Traces << t; };
}

StatementRecorder::~StatementRecorder() { platform::db::Session().OnStatement = FPrevious; }

// One entry per recorded trace, in the order the statements were sent. SentTexts below does the
// same for the sent text.
QStringList StatementRecorder::OracleTexts() const
{
    QStringList out;
    for (const auto& t : Traces) out << t.OracleText;
    return out;
}

QStringList StatementRecorder::SentTexts() const
{
    QStringList out;
    for (const auto& t : Traces) out << t.SentText;
    return out;
}
