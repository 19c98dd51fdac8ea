// erp-host and ven124-report reach the test database through their connection options only: the
// engine, database, server and user on the command line, the password from the variable named by
// --password-env. On PostgreSQL one account signs in with a password (erpdb/pg/cluster.sh).
#include "erpdb/src/Generator.h"
#include "erpdb/src/Postgres.h"
#include "platform/app/DateTime.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/freight_sales/FreightQuery.h"
#include "support/ErpdbFixture.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::db::TEngine;

namespace {

// The account that must give a password; initTestCase creates it and sets a fresh password only on
// PostgreSQL.
const QString kPasswordUser = QStringLiteral("ven124_password");

// A server that takes every connection and never says a word: a listening loopback socket that
// nobody accepts from (the kernel completes the handshake on its own).
class TSilentServer {
public:
    // Binding to port 0 leaves the choice of a free port to the kernel, and getsockname reads that
    // port back; if any step fails FPort stays 0, which the tests check through Port() > 0.
    TSilentServer()
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(FFd, 8) == 0 &&
            ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            FPort = ntohs(a.sin_port);
    }
    ~TSilentServer()
    {
        if (FFd >= 0) ::close(FFd);
    }
    // Copying is deleted so that only one object ever closes the descriptor.
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
};

// The process's TCP sockets connected to `port` on the loopback.
QList<int> SocketsTo(int port)
{
    QList<int> out;
    // Each entry name in /proc/self/fd is a descriptor number; QDir::System is included because
    // the entries for sockets are links that name no file.
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const int fd = name.toInt();
        struct stat st {};
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // getpeername fails on listening and unconnected sockets, so only connected ones remain;
        // only the family and the peer port are compared, not the address.
        if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
            out << fd;
    }
    return out;
}

// Gives -1 when getsockopt fails; keepAlive uses -2 for its own "not exactly one socket" case, so
// the two stay apart.
int SocketOption(int fd, int level, int option)
{
    int value = -1;
    socklen_t len = sizeof value;
    return ::getsockopt(fd, level, option, &value, &len) == 0 ? value : -1;
}

}   // namespace

class tst_ConnectionOptions : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> fx;
    QTemporaryDir dir;
    QString secret;
    int rows = 0;

    // The embedded engine is reached through the fixture's folder alone and ignores `user`; on
    // PostgreSQL the test server's host and port are passed, and --user only when one is given.
    QStringList Connection(const QString& user = QString()) const
    {
        if (fx->Engine() != TEngine::PostgreSQL) return {"--database", fx->Folder()};
        const erpdb::pg::TServer server = erpdb::pg::TestServer();
        QStringList args{"--engine", "postgres",  "--database", fx->PgDatabase(),
                         "--host",   server.Host, "--port",     QString::number(server.Port)};
        if (!user.isEmpty()) args << "--user" << user;
        return args;
    }
    QProcessEnvironment Env(const QString& passwordValue = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Only the variable under test may bring a password: not the defaults, nor libpq's own sources.
        env.remove("VEN124_DB_PASSWORD");
        env.remove("PGPASSWORD");
        env.insert("PGPASSFILE", "/dev/null");
        // A null value leaves the variable unset, as the "variable unset" row needs, while an
        // empty string would set it to empty.
        if (!passwordValue.isNull()) env.insert("VEN124_TEST_SECRET", passwordValue);
        return env;
    }
    QStringList Report(const QString& name) const
    {
        return {"--from", "2026-11-01",
                "--to",   "2026-11-30",
                "--pdf",  dir.filePath(name + ".pdf"),
                "--csv",  dir.filePath(name + ".csv")};
    }

    // The module reads and deletes the session rows of its connection when the host hands it over:
    // a row planted before a run and gone after it shows that the run reached this very database.
    void PlantSessionRow() const { erpdb::AddSessionRow(fx->Handle(), "*BDE*PLANTED", "x", 99); }
    // The pattern also matches the planted row, so a count of zero means the run consumed the
    // planted row together with its own.
    int SessionRows() const { return fx->Scalar("select count(*) from talvo.talvo_session where name like '*BDE*%'").toInt(); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fx = std::make_unique<ErpdbFixture>();
        // The rows are counted by running the report's own statement over the same month, so the
        // count the report prints and the lines of its CSV can be compared with it.
        erpdb::TGenerator(fx->Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("tiny")));
        fx->Database();
        auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(FreightQuery::Statement());
        FreightQuery::Bind(*q, 0, 0, platform::app::EncodeDate(2026, 11, 1), platform::app::EncodeDate(2026, 11, 30), QString());
        q->Open();
        rows = q->RecordCount();
        QVERIFY(rows > 0);
        if (fx->Engine() == TEngine::PostgreSQL) {
            // The password account, with a password of this run; it may see what the ERP's users see.
            secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
            erpdb::pg::EnsureUser(erpdb::pg::TestServer(), kPasswordUser);
            erpdb::pg::SetPassword(erpdb::pg::TestServer(), kPasswordUser, secret);
        }
    }

    // The batch report: every row of the month, the login in the footer.
    void reportThroughTheOptions()
    {
        const TProgramRun r = RunProgram(
            "ven124-report", Connection(fx->Engine() == TEngine::PostgreSQL ? "talvo" : QString()) + Report("r"), Env());
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("%1 linhas").arg(rows)), qPrintable(r.out));
        QFile csv(dir.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Lines are split on CRLF without empty parts, and one is taken off for the header: a
        // header and 3 records give 4 parts, so 3.
        QCOMPARE(QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts).size() - 1, rows);
        const QString text = PdfText(dir.filePath("r.pdf"));
        QVERIFY2(text.contains("Relatório de Frete de Vendas"), qPrintable(text));
        // The login shows in the footer in capitals.
        QVERIFY(text.contains("TALVO"));
    }

    // The host: logs in, writes the session rows, loads the module (which consumes them), opens the
    // report window and unloads; any failure on the way would wait in a message box instead.
    void hostThroughTheOptions()
    {
        // Planting first means that a count of zero after the run proves the host worked on this
        // database.
        PlantSessionRow();
        const TProgramRun r = RunProgram(
            "erp-host",
            Connection(fx->Engine() == TEngine::PostgreSQL ? "talvo" : QString()) +
                QStringList{"--module", BinaryPath(QStringLiteral("libven124.so")), "--run", "modeless", "--quit-after-run"},
            Env());
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(SessionRows(), 0);
    }

    void password_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("message");
        // "right" is only a marker: password() swaps it for the secret, which exists only once
        // initTestCase has run.
        QTest::newRow("right") << QStringLiteral("right") << 0 << QString();
        QTest::newRow("wrong") << QStringLiteral("wrong-Pa55word") << 1 << QStringLiteral("password authentication failed");
        QTest::newRow("variable unset") << QString() << 1 << QStringLiteral("no password supplied");
    }
    void password()
    {
        if (fx->Engine() != TEngine::PostgreSQL) QSKIP("the embedded engine has no login");
        QFETCH(QString, given);
        QFETCH(int, rc);
        QFETCH(QString, message);
        const QString value = given == u"right" ? secret : given;
        const TProgramRun r = RunProgram(
            "ven124-report", Connection(kPasswordUser) + QStringList{"--password-env", "VEN124_TEST_SECRET"} + Report("p"),
            Env(value));
        // An unexpected success gets its own message, because it means the server never asked this
        // account for a password.
        if (rc != 0 && r.rc == 0)
            QFAIL("signed in without the right password: does the test cluster's pg_hba.conf ask ven124_password for one "
                  "(a cluster started by an older erpdb/pg/cluster.sh does not)?");
        QVERIFY2(r.rc == rc, qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Neither output stream may show the password, whatever the outcome.
        QVERIFY(!r.out.contains(secret) && !r.err.contains(secret));
        if (!value.isEmpty()) QVERIFY(!r.out.contains(value) && !r.err.contains(value));
    }

    // The host signs in with the password as well.
    void hostWithPassword()
    {
        if (fx->Engine() != TEngine::PostgreSQL) QSKIP("the embedded engine has no login");
        PlantSessionRow();
        const TProgramRun r = RunProgram("erp-host",
                                         Connection(kPasswordUser) +
                                             QStringList{"--password-env", "VEN124_TEST_SECRET", "--module",
                                                         BinaryPath(QStringLiteral("libven124.so")), "--run", "modeless",
                                                         "--quit-after-run"},
                                         Env(secret));
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(SessionRows(), 0);
    }

    // A server that accepts and never answers ends the run within the connect time-out, in Portuguese,
    // with the client library's own words on the next line.
    void silentServer()
    {
        // The silent server is a socket of the test and does not depend on the engine under test,
        // so the test runs with the SQLite fixture only.
        if (fx->Engine() != TEngine::SQLite) QSKIP("the silent server is a socket of the test; one run is enough");
        const TSilentServer server;
        QVERIFY(server.Port() > 0);
        const TProgramRun r = RunProgram("ven124-report",
                                         QStringList{"--engine", "postgres", "--database", "erp", "--port",
                                                     QString::number(server.Port()), "--connect-timeout", "2"} +
                                             Report("silent"),
                                         Env());
        QCOMPARE(r.rc, 1);
        // The client library may warn on its own line before (the test's empty password file).
        const QStringList lines = r.err.trimmed().split(u'\n');
        const qsizetype at = lines.indexOf(QStringLiteral("ven124-report: Não foi possível conectar ao banco de dados PostgreSQL "
                                                          "\"erp\" em 127.0.0.1:%1: o servidor não respondeu em 2 s.")
                                               .arg(server.Port()));
        QVERIFY2(at >= 0 && at == lines.size() - 2, qPrintable(r.err));
        QVERIFY2(lines[at + 1].contains("timeout expired"), qPrintable(r.err));
        // The Qt driver name must not reach the user.
        QVERIFY2(!r.err.contains("QPSQL"), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("silent.pdf")));
    }

    // The module's own connection takes its time-outs from its parameters, and refuses a value it cannot use.
    void moduleConnectionTimeOuts_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        // %1 stands for the silent server's port, which the test fills in when it checks.
        QTest::newRow("silent server") << QStringList{"CONNECT TIMEOUT=2"} << "em 127.0.0.1:%1: o servidor não respondeu em 2 s.";
        QTest::newRow("time-out not a number")
            << QStringList{"CONNECT TIMEOUT=dez"}
            << "Parâmetro de conexão CONNECT TIMEOUT inválido: \"dez\" não é um número de segundos de 2 a 3600.";
        // The accepted range is 2 to 3600 seconds, so 1 is refused.
        QTest::newRow("time-out too short") << QStringList{"CONNECT TIMEOUT=1"} << "CONNECT TIMEOUT inválido: \"1\"";
        QTest::newRow("keep-alive negative")
            << QStringList{"CONNECT TIMEOUT=2", "KEEPALIVE=-1"}
            << "Parâmetro de conexão KEEPALIVE inválido: \"-1\" não é um número de segundos de 0 a 3600.";
    }
    void moduleConnectionTimeOuts()
    {
        if (fx->Engine() != TEngine::SQLite) QSKIP("the silent server is a socket of the test; one run is enough");
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        const TSilentServer server;
        QVERIFY(server.Port() > 0);
        // The parameters give the engine, database, host and port in SERVER NAME as
        // "pgsql:database@host:port".
        platform::db::TDatabase database(nullptr);
        database.Params() << QStringLiteral("SERVER NAME=pgsql:erp@127.0.0.1:%1").arg(server.Port())
                          << QStringLiteral("USER NAME=talvo");
        for (const QString& p : params) database.Params() << p;
        QString error;
        try {
            database.Open();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY(!database.Connected());
        // Only messages with a placeholder go through arg, so the others are matched as they
        // stand.
        QVERIFY2(error.contains(message.contains(QLatin1String("%1")) ? message.arg(server.Port()) : message), qPrintable(error));
    }

    // Connections the programs open probe an idle server, so one gone dead is noticed; 0 turns it off.
    void keepAlive_data()
    {
        QTest::addColumn<int>("seconds");   // -1: the default
        QTest::addColumn<int>("idle");   // expected on the socket; 0: no probes
        QTest::addColumn<bool>("module");   // the module's own connection, from its KEEPALIVE parameter
        QTest::newRow("default") << -1 << 60 << false;
        QTest::newRow("45 s") << 45 << 45 << false;
        QTest::newRow("off") << 0 << 0 << false;
        QTest::newRow("module, default") << -1 << 60 << true;
        QTest::newRow("module, 45 s") << 45 << 45 << true;
        QTest::newRow("module, off") << 0 << 0 << true;
    }
    void keepAlive()
    {
        if (fx->Engine() != TEngine::PostgreSQL) QSKIP("the embedded engine has no socket");
        QFETCH(int, seconds);
        QFETCH(int, idle);
        QFETCH(bool, module);
        const erpdb::pg::TServer server = erpdb::pg::TestServer();
        platform::db::TConnectionSpec connection;
        connection.Engine = TEngine::PostgreSQL;
        connection.Database = fx->PgDatabase();
        connection.Host = server.Host;
        connection.Port = server.Port;
        connection.User = QStringLiteral("talvo");
        // Left unset for -1, so the spec keeps its own default, which the rows expect to be 60.
        if (seconds >= 0) connection.KeepAliveS = seconds;
        // Sockets already open to the server before the connection, such as the fixture's own, are
        // taken off afterwards so that only the new connection remains.
        const QList<int> before = SocketsTo(server.Port);
        platform::db::TDatabase database(nullptr);
        quint32 h = 0;
        if (module) {
            database.Params()
                << QStringLiteral("SERVER NAME=pgsql:%1@%2:%3").arg(connection.Database, server.Host).arg(server.Port)
                << QStringLiteral("USER NAME=talvo");
            if (seconds >= 0) database.Params() << QStringLiteral("KEEPALIVE=%1").arg(seconds);
            database.Open();
        } else {
            h = platform::db::Session().OpenConnection(connection);
        }
        QList<int> mine = SocketsTo(server.Port);
        for (int fd : before) mine.removeAll(fd);
        // Both options are read while the connection is still open, before the closing calls
        // below; -2 marks that the new connection was not one single socket.
        const int keep = mine.size() == 1 ? SocketOption(mine[0], SOL_SOCKET, SO_KEEPALIVE) : -2;
        const int keepIdle = mine.size() == 1 ? SocketOption(mine[0], IPPROTO_TCP, TCP_KEEPIDLE) : -2;
        // h is nonzero only when the connection came from the session, not from the module's
        // database.
        if (h) platform::db::Session().CloseConnection(h);
        database.Close();
        QCOMPARE(mine.size(), 1);
        // Any nonzero SO_KEEPALIVE means probes are on; the idle time is checked only then, since
        // it means nothing when probes are off.
        QCOMPARE(keep != 0, idle > 0);
        if (idle > 0) QCOMPARE(keepIdle, idle);
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // 70000 does not fit in a 16-bit port; on port 1 nothing listens on the loopback, so the
        // connection is refused.
        QTest::newRow("port") << QStringList{"--engine", "postgres", "--database", "x", "--port", "70000"} << "--port";
        QTest::newRow("server down") << QStringList{"--engine", "postgres", "--database", "x", "--port", "1"} << "PostgreSQL";
        QTest::newRow("server down, in Portuguese")
            << QStringList{"--engine", "postgres", "--database", "x", "--port", "1"}
            << "Não foi possível conectar ao banco de dados PostgreSQL \"x\" em 127.0.0.1:1.\nconnection to server";
        QTest::newRow("connect time-out") << QStringList{"--engine", "postgres", "--database", "x", "--connect-timeout", "0"}
                                          << "--connect-timeout: \"0\" não é um número de segundos de 2 a 3600";
        QTest::newRow("keep-alive") << QStringList{"--engine", "postgres", "--database", "x", "--keepalive", "-1"}
                                    << "--keepalive: \"-1\" não é um número de segundos de 0 a 3600";
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TProgramRun r = RunProgram("ven124-report", args + Report("bad"), Env());
        // Either exit code is accepted, because the rows mix refused options with failed
        // connections.
        QVERIFY(r.rc == 1 || r.rc == 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("bad.pdf")));
    }
};

QTEST_MAIN(tst_ConnectionOptions)
#include "tst_connection_options.moc"
