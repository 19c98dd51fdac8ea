// A read that fails after some rows were fetched (damaged pages, an I/O error, a cut connection) is a
// database error with the driver's text and leaves the query closed: never a shorter result taken for
// the whole one. Plain selects, the lookup routine and the freight report's query.
#include "data/DatabaseHelpers.h"
#include "erpdb/src/Generator.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"
#include "reports/freight_sales/FreightQuery.h"
#include "support/ErpdbFixture.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::db;
using platform::app::EDatabaseError;

namespace {

constexpr int kRows = 3000;

// A table far larger than one page, its rows in key order across many pages of talvo_ven's file.
void FillProbeTable(ErpdbFixture& fx)
{
    fx.Exec(QStringLiteral("CREATE TABLE talvo_ven.fetch_probe (id INTEGER PRIMARY KEY, grupo INTEGER, texto VARCHAR(200));"));
    QString rows;
    for (int i = 1; i <= kRows; ++i)
        rows += QStringLiteral("INSERT INTO talvo_ven.fetch_probe VALUES (%1, 1, '%2');")
                    .arg(i)
                    .arg(QString(150, QChar(u'a' + i % 26)));
    fx.Exec(QStringLiteral("BEGIN;") + rows + QStringLiteral("COMMIT;"));
}

QString SchemaFile(const ErpdbFixture& fx, const QString& schema) { return fx.Folder() + u'/' + schema + QStringLiteral(".db"); }

// Overwrites the second half of a database file's pages (the header page and the first half stay sound).
void DamageLaterPages(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    QVERIFY2(pages >= 20, qPrintable(QStringLiteral("%1 has only %2 pages").arg(path).arg(pages)));
    QVERIFY(f.seek(pages / 2 * 4096));
    QVERIFY(f.write(QByteArray((pages - pages / 2) * 4096, char(0xA5))) > 0);
    f.close();
}

// A SQLite file layer that fails every read of one file beyond an offset, like a disk that stops answering.
struct FaultyReads {
    static inline sqlite3_vfs* Real = nullptr;
    static inline sqlite3_vfs Vfs{};
    static inline QByteArray Target;   // file name suffix
    static inline sqlite3_int64 FailFrom = -1;   // no failure while negative
    static inline int Failures = 0;

    struct File {
        sqlite3_file Base;
        bool Watched;
        sqlite3_file* RealFile() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
    {
        if (Of(f)->Watched && FailFrom >= 0 && off >= FailFrom) {
            ++Failures;
            return SQLITE_IOERR_READ;
        }
        return Of(f)->RealFile()->pMethods->xRead(Of(f)->RealFile(), buf, n, off);
    }
    static int Close(sqlite3_file* f) { return Of(f)->RealFile()->pMethods->xClose(Of(f)->RealFile()); }
    static int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
    {
        return Of(f)->RealFile()->pMethods->xWrite(Of(f)->RealFile(), b, n, o);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 s) { return Of(f)->RealFile()->pMethods->xTruncate(Of(f)->RealFile(), s); }
    static int Sync(sqlite3_file* f, int fl) { return Of(f)->RealFile()->pMethods->xSync(Of(f)->RealFile(), fl); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* s)
    {
        return Of(f)->RealFile()->pMethods->xFileSize(Of(f)->RealFile(), s);
    }
    static int Lock(sqlite3_file* f, int l) { return Of(f)->RealFile()->pMethods->xLock(Of(f)->RealFile(), l); }
    static int Unlock(sqlite3_file* f, int l) { return Of(f)->RealFile()->pMethods->xUnlock(Of(f)->RealFile(), l); }
    static int CheckLock(sqlite3_file* f, int* r)
    {
        return Of(f)->RealFile()->pMethods->xCheckReservedLock(Of(f)->RealFile(), r);
    }
    static int Control(sqlite3_file* f, int op, void* a)
    {
        return Of(f)->RealFile()->pMethods->xFileControl(Of(f)->RealFile(), op, a);
    }
    static int Sector(sqlite3_file* f) { return Of(f)->RealFile()->pMethods->xSectorSize(Of(f)->RealFile()); }
    static int Device(sqlite3_file* f) { return Of(f)->RealFile()->pMethods->xDeviceCharacteristics(Of(f)->RealFile()); }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        static const sqlite3_io_methods methods = {1,       Close,   Read,      Write,   Truncate, Sync,   FileSize,
                                                   Lock,    Unlock,  CheckLock, Control, Sector,   Device, nullptr,
                                                   nullptr, nullptr, nullptr,   nullptr, nullptr};
        File* file = Of(f);
        file->Base.pMethods = nullptr;
        const int rc = Real->xOpen(Real, name, file->RealFile(), flags, outFlags);
        if (file->RealFile()->pMethods) {
            file->Watched = name && QByteArray(name).endsWith(Target);
            file->Base.pMethods = &methods;
        }
        return rc;
    }

    // Connections opened from now on read through this layer.
    static void Install(const QByteArray& target)
    {
        Target = target;
        FailFrom = -1;
        Failures = 0;
        if (Real) return;
        Real = sqlite3_vfs_find(nullptr);
        Vfs = *Real;
        Vfs.iVersion = 1;
        Vfs.zName = "ven124_faulty_reads";
        Vfs.szOsFile = static_cast<int>(sizeof(File)) + Real->szOsFile;
        Vfs.xOpen = Open;
        sqlite3_vfs_register(&Vfs, 1);
    }
    static void Remove()
    {
        if (!Real) return;
        sqlite3_vfs_unregister(&Vfs);
        sqlite3_vfs_register(Real, 1);
        Real = nullptr;
    }
};

// Makes a PostgreSQL connection's socket read as closed by the network from now on: its next read
// finds the end of the stream, whatever the server still had to send.
void CutSocket(quint32 handle)
{
    QSqlQuery q(Session().Connection(handle));
    QVERIFY(q.exec(QStringLiteral("SELECT inet_client_port()")) && q.next());
    const int port = q.value(0).toInt();
    q.finish();
    int found = -1;
    DIR* d = opendir("/proc/self/fd");
    QVERIFY(d);
    while (dirent* e = readdir(d)) {
        const int fd = atoi(e->d_name);
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (fd <= 2 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) continue;
        int local = -1;
        if (a.ss_family == AF_INET) local = ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
        else if (a.ss_family == AF_INET6) local = ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
        if (local == port) found = fd;
    }
    closedir(d);
    QVERIFY2(found >= 0, "the connection's socket was not found");
    int pair[2];
    QVERIFY(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    close(pair[1]);
    QVERIFY(dup2(pair[0], found) == found);
    close(pair[0]);
}

std::unique_ptr<TQuery> ProbeSelect()
{
    auto q = NewQuery(QStringLiteral("Data_Base"));
    q->SQL() << QStringLiteral("select id, texto from talvo_ven.fetch_probe order by id");
    return q;
}

std::unique_ptr<TQuery> FreightReport()
{
    auto q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(FreightQuery::Statement());
    FreightQuery::Bind(*q, 0, 0, platform::app::EncodeDate(2026, 11, 1), platform::app::EncodeDate(2026, 11, 30), QString());
    return q;
}

// The query fails with a database error whose text is not empty, and is left closed.
void ExpectFailure(TQuery& q, const QString& expected = QString())
{
    try {
        q.Open();
        QFAIL(qPrintable(QStringLiteral("the query succeeded with %1 rows").arg(q.RecordCount())));
    } catch (const EDatabaseError& e) {
        QVERIFY(!e.Message().trimmed().isEmpty());
        if (!expected.isEmpty()) QVERIFY2(e.Message().contains(expected, Qt::CaseInsensitive), qPrintable(e.Message()));
    }
    QVERIFY(!q.Active());
    QCOMPARE(q.RecordCount(), 0);
}

}   // namespace

class tst_FetchFailure : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        FaultyReads::Remove();
        Session().OnRowFetched = nullptr;
    }

    void damagedPagesFailTheSelect()
    {
        if (ErpdbFixture::OnPostgres()) QSKIP("damaged database files are the embedded engine's");
        ErpdbFixture fx;
        FillProbeTable(fx);
        DamageLaterPages(SchemaFile(fx, QStringLiteral("talvo_ven")));
        // A connection of its own: the fixture's has the sound pages in its cache.
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(fx.OpenAnotherConnection());

        auto q = ProbeSelect();
        ExpectFailure(*q, QStringLiteral("malformed"));
        // The lookup routine reads the same pages: its key lies beyond the damage.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 LookupValue(QStringLiteral("talvo_ven.fetch_probe"), QStringLiteral("texto"),
                                             QStringLiteral("id"), QString(), kRows - 1));
        // A first row that is sound and later rows that are not: the whole answer fails.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            LookupValue(QStringLiteral("talvo_ven.fetch_probe"), QStringLiteral("texto"), QStringLiteral("grupo"), QString(), 1));
    }

    void damagedPagesFailTheFreightReport()
    {
        if (ErpdbFixture::OnPostgres()) QSKIP("damaged database files are the embedded engine's");
        ErpdbFixture fx;
        erpdb::TGenerator(fx.Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("400")));
        for (const QString& schema : {QStringLiteral("talvo_ven"), QStringLiteral("talvo_mat")})
            DamageLaterPages(SchemaFile(fx, schema));
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(fx.OpenAnotherConnection());
        auto q = FreightReport();
        ExpectFailure(*q);
    }

    void readErrorMidFetch()
    {
        if (ErpdbFixture::OnPostgres()) QSKIP("the file layer is the embedded engine's");
        ErpdbFixture fx;
        FillProbeTable(fx);
        FaultyReads::Install("/talvo_ven.db");
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(fx.OpenAnotherConnection());

        auto q = ProbeSelect();
        int seen = 0;
        Session().OnRowFetched = [&](quint32, int rows) {
            seen = rows;
            // Past the first rows the disk stops answering.
            if (rows == 100) FaultyReads::FailFrom = QFile(SchemaFile(fx, QStringLiteral("talvo_ven"))).size() / 2;
        };
        ExpectFailure(*q, QStringLiteral("disk I/O error"));
        QVERIFY(FaultyReads::Failures > 0);
        QVERIFY2(seen >= 100 && seen < kRows, qPrintable(QString::number(seen)));
    }

    // Rows read once (straight to a file) fail the same way: the rows before the failure were handed on,
    // then the error comes, and the query is closed.
    void readErrorMidStream()
    {
        if (ErpdbFixture::OnPostgres()) QSKIP("the file layer is the embedded engine's");
        ErpdbFixture fx;
        FillProbeTable(fx);
        FaultyReads::Install("/talvo_ven.db");
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(fx.OpenAnotherConnection());

        auto q = ProbeSelect();
        Session().OnRowFetched = [&](quint32, int rows) {
            if (rows == 100) FaultyReads::FailFrom = QFile(SchemaFile(fx, QStringLiteral("talvo_ven"))).size() / 2;
        };
        int handed = 0;
        try {
            q->ForEachRow([&] { ++handed; });
            QFAIL(qPrintable(QStringLiteral("the stream ended well after %1 rows").arg(handed)));
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("disk I/O error"), Qt::CaseInsensitive), qPrintable(e.Message()));
        }
        QVERIFY2(handed >= 99 && handed < kRows, qPrintable(QString::number(handed)));
        QVERIFY(!q->Active());
        QCOMPARE(q->RecordCount(), 0);
    }

    void connectionLostMidStreamOfTheReport()
    {
        ErpdbFixture fx;
        erpdb::TGenerator(fx.Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("1500")));
        const quint32 reportConnection = fx.OpenAnotherConnection();
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(reportConnection);
        auto report = FreightReport();
        bool cut = false;
        Session().OnRowFetched = [&](quint32 h, int fetched) {
            if (h != reportConnection || fetched != 10 || cut) return;
            cut = true;
            if (fx.Engine() == TEngine::PostgreSQL) CutSocket(h);
            else Session().CloseConnection(h);
        };
        int handed = 0;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, report->ForEachRow([&] { ++handed; }));
        Session().OnRowFetched = nullptr;
        QVERIFY(cut);
        QVERIFY2(handed < 1000, qPrintable(QString::number(handed)));
        QVERIFY(!report->Active());
    }

    // The connection goes away while the report's rows are half fetched: the error reaches the application's
    // handler (the error window once the module installs it), nothing of the partial result remains, and a
    // new connection runs the same report.
    void connectionLostMidFetchOfTheReport()
    {
        ErpdbFixture fx;
        erpdb::TGenerator(fx.Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("1500")));
        const quint32 reportConnection = fx.OpenAnotherConnection();
        TDatabase& database = fx.Database();
        database.DetachHandle();
        database.AdoptHandle(reportConnection);
        auto report = FreightReport();
        report->Open();
        const int rows = report->RecordCount();
        // Far more than the client reads ahead of the rows it takes.
        QVERIFY2(rows > 1000, qPrintable(QString::number(rows)));

        bool cut = false;
        Session().OnRowFetched = [&](quint32 h, int fetched) {
            if (h != reportConnection || fetched != 10 || cut) return;
            cut = true;
            if (fx.Engine() == TEngine::PostgreSQL) CutSocket(h);
            else Session().CloseConnection(h);
        };
        QStringList errors;
        auto previous = platform::app::Application()->OnException;
        platform::app::Application()->OnException = [&](QObject*, const platform::app::Exception& e) {
            errors << QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
        };
        platform::app::Dispatch(nullptr, [&] { report->Open(); });
        platform::app::Application()->OnException = previous;
        Session().OnRowFetched = nullptr;
        QVERIFY(cut);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("EDatabaseError: ")) && errors.first().size() > 20,
                 qPrintable(errors.first()));
        QVERIFY(!report->Active());
        QCOMPARE(report->RecordCount(), 0);

        database.DetachHandle();
        database.AdoptHandle(fx.Handle());
        report->Open();
        QCOMPARE(report->RecordCount(), rows);
    }
};

QTEST_MAIN(tst_FetchFailure)
#include "tst_fetch_failure.moc"
