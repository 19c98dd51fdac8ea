// Memory of the freight query's rows on a month of N invoices (SQLite; default 200000):
//   bench_freight_memory [invoices]
// Each way of reading the rows runs in a process of its own, which prints its own peak resident memory
// (VmHWM; see ChildProcess.h for why not the parent's reading of it):
// - variants: the rows kept as one QVariant per value, as the query kept them before its column store;
// - buffered: TQuery::Open (the column store);
// - streamed: TQuery::ForEachRow, nothing kept;
// - ven124-report --csv over the same month, started by a small launcher process (this program with
//   --peak-of) that reads the report's peak from wait4: the kernel counts in it the launcher's memory
//   before the report's exec as well, so the launcher's own peak, printed beside it, is the floor.
// For the first three: the fetch time and the heap the kept rows take (bytes per row; none when
// streamed). The engine's own memory for the statement (its caches, its sorts) is there before: a first
// run of the statement, rows read and dropped, comes ahead of the measured one. The database is generated once into
// build/bench/freight-mem-<invoices>/ and reused afterwards.
#include "ChildProcess.h"
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "reports/freight_sales/FreightQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

QTextStream out(stdout);

// Bytes the allocator has handed out and not taken back.
qint64 HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

void Bind(platform::db::TQuery& q)
{
    using platform::app::ToDateTime;
    FreightQuery::Bind(q, 0, 0, ToDateTime(QDate(2026, 11, 1).startOfDay()), ToDateTime(QDate(2026, 11, 30).startOfDay()),
                       QString());
}

void Report(const char* mode, int rows, qint64 ms, qint64 heap)
{
    out << mode << ": " << rows << " rows, fetch " << ms << " ms, rows kept " << QString::number(heap / 1048576.0, 'f', 1)
        << " MB (" << QString::number(double(heap) / qMax(rows, 1), 'f', 0) << " bytes per row)";
}

// One way of reading, in this process.
int RunMode(const QString& mode, const QString& dir)
{
    const quint32 h = erpdb::OpenConnection(dir);
    platform::db::TDatabase database;
    database.SetDatabaseName(QStringLiteral("Data_Base"));
    database.AdoptHandle(h);
    {
        auto warm = platform::db::NewQuery(QStringLiteral("Data_Base"));
        warm->SetStatement(FreightQuery::Statement());
        Bind(*warm);
        warm->ForEachRow([] {});
    }
    const qint64 heapBefore = HeapInUse();
    QElapsedTimer t;
    t.start();
    if (mode == u"variants") {
        // The fetch loop the query had, into one QVariant per value.
        QSqlQuery q(platform::db::TSession::Default().Connection(h));
        q.setForwardOnly(true);
        if (!q.prepare(FreightQuery::Text(platform::db::TEngine::SQLite)))
            throw platform::app::EDatabaseError(q.lastError().text());
        q.bindValue(QStringLiteral(":EMPRESA"), 0.0);
        q.bindValue(QStringLiteral(":TRANSPORTADORA"), 0.0);
        q.bindValue(QStringLiteral(":DATA_INICIAL"), QStringLiteral("2026-11-01 00:00:00"));
        q.bindValue(QStringLiteral(":DATA_FINAL"), QStringLiteral("2026-11-30 00:00:00"));
        q.bindValue(QStringLiteral(":PLACA_VEICULO"), QStringLiteral("TODAS"));
        if (!q.exec()) throw platform::app::EDatabaseError(q.lastError().text());
        std::vector<QVariant> rows;
        const int cols = q.record().count();
        while (q.next())
            for (int c = 0; c < cols; ++c) rows.push_back(q.value(c));
        const qint64 ms = t.elapsed();
        Report("variants", int(rows.size() / size_t(qMax(cols, 1))), ms, HeapInUse() - heapBefore);
    } else if (mode == u"buffered") {
        auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(FreightQuery::Statement());
        Bind(*q);
        q->Open();
        const qint64 ms = t.elapsed();
        Report("buffered", q->RecordCount(), ms, HeapInUse() - heapBefore);
    } else {
        auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(FreightQuery::Statement());
        Bind(*q);
        double weight = 0;
        const int rows = q->ForEachRow([&] { weight += q->FieldByName(QStringLiteral("PESO_BRUTO")).AsFloat(); });
        const qint64 ms = t.elapsed();
        Report("streamed", rows, ms, HeapInUse() - heapBefore);
    }
    out << Qt::endl;
    database.DetachHandle();
    erpdb::CloseConnection(h);
    out << "PEAK " << bench::PeakKb() << Qt::endl;
    return 0;
}

// Runs one of this program's measuring modes, passes on what it prints and gives the peak resident memory it
// read of itself ("PEAK kB", or of the program it launched and the launcher's own), in MB; -1 when it failed.
struct TPeak {
    double Mb = -1;
    double FloorMb = -1;   // the launcher's own peak, when the figure is a launched program's
};
TPeak PeakOf(const QStringList& args)
{
    out.flush();
    bool ok = false;
    const QByteArray output = bench::RunCaptured(args, ok);
    TPeak peak;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("PEAK ")) {
            const QList<QByteArray> v = line.split(' ');
            peak.Mb = v.value(1).toLongLong() / 1024.0;
            if (v.size() > 2) peak.FloorMb = v.value(2).toLongLong() / 1024.0;
        } else if (!line.isEmpty()) {
            out << line << Qt::endl;
        }
    }
    return ok ? peak : TPeak{};
}

// The launcher: starts the program, waits for it and prints "PEAK <its maxrss kB> <own peak kB>". It does
// nothing else before, so that the memory the kernel counts from before the program's exec is little.
int Launch(char** argv)
{
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 1;
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    QTextStream(stdout) << "PEAK " << ru.ru_maxrss << ' ' << bench::PeakKb() << Qt::endl;
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--peak-of") return Launch(argv + 2);
    QCoreApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"--mode") {
        try {
            if (args.at(2) != u"none") return RunMode(args.at(2), args.at(3));
            out << "PEAK " << bench::PeakKb() << Qt::endl;
            return 0;
        } catch (const platform::app::Exception& e) {
            QTextStream(stderr) << "bench_freight_memory: " << e.Message() << "\n";
            return 1;
        }
    }
    const QString sizeText = args.size() > 1 ? args.at(1) : QStringLiteral("200000");
    const erpdb::TGeneratorSize size = erpdb::TGeneratorSize::Parse(sizeText);
    if (!size.IsValid()) {
        QTextStream(stderr) << "bench_freight_memory: \"" << sizeText << "\" is not a number of invoices\n";
        return 2;
    }
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/freight-mem-") + sizeText;
    const QString marker = dir + QStringLiteral("/.generated");
    if (!QFile::exists(marker)) {
        out << "Generating " << size.Invoices << " invoices into " << dir << " ..." << Qt::endl;
        erpdb::CreateDatabase(dir);
        const quint32 h = erpdb::OpenConnection(dir);
        erpdb::TGenerator(h).Generate(size);
        erpdb::RunScript(h, QStringLiteral("ANALYZE"));
        erpdb::CloseConnection(h);
        QFile f(marker);
        if (f.open(QIODevice::WriteOnly)) f.write("ok\n");
    }
    const QString self = QCoreApplication::applicationFilePath();
    const double base = PeakOf({self, QStringLiteral("--mode"), QStringLiteral("none"), dir}).Mb;
    out << "process without rows: peak resident " << QString::number(base, 'f', 1) << " MB" << Qt::endl;
    for (const char* mode : {"variants", "buffered", "streamed"}) {
        const double peak = PeakOf({self, QStringLiteral("--mode"), QLatin1String(mode), dir}).Mb;
        out << "  " << mode << " process: peak resident " << QString::number(peak, 'f', 1) << " MB" << Qt::endl;
    }
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../ven124-report");
    if (QFile::exists(tool)) {
        QTemporaryDir tmp;
        QElapsedTimer t;
        t.start();
        const TPeak peak = PeakOf({self, QStringLiteral("--peak-of"), tool, QStringLiteral("--database"), dir,
                                   QStringLiteral("--from"), QStringLiteral("2026-11-01"), QStringLiteral("--to"),
                                   QStringLiteral("2026-11-30"), QStringLiteral("--csv"),
                                   tmp.filePath(QStringLiteral("rows.csv"))});
        out << "ven124-report --csv: " << t.elapsed() << " ms, peak resident " << QString::number(peak.Mb, 'f', 1)
            << " MB (launcher's own " << QString::number(peak.FloorMb, 'f', 1) << " MB), "
            << QFile(tmp.filePath(QStringLiteral("rows.csv"))).size() << " bytes written" << Qt::endl;
    }
    return 0;
}
