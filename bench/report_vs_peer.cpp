// The freight report against its peer drawn in Python with ReportLab (bench/peer_report.py), on the same rows:
//   bench_report_vs_peer [sizes...] [--rounds N]
// A size is the generator's ("demo" or a number of invoices; default 5000 and 50000: about 4 800 and 47 000 rows). Each database is generated once into build/bench/peer-<size>/; ven124-report writes its rows as
// CSV for the peer. Our side times layout + PDF of the opened query, the peer times drawing its canvas (neither
// counts reading rows or starting up); they run interleaved, best of N rounds in processor time. Also shown:
// our layout alone, without a device, and what the preview keeps of its pages.
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/Devices.h"
#include "platform/report/QueryPipeline.h"
#include "reports/freight_sales/FreightLayout.h"
#include "reports/freight_sales/FreightQuery.h"
#include "support/BuildPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

using namespace platform::report;

namespace {

// The shared stream for results; each line ends with Qt::endl, which flushes it as soon as it is
// written.
QTextStream out(stdout);

// std::clock counts only this process's processor time, so the peer's processor time comes from
// the peer's own printed report.
double Cpu() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Lays each page out on a display list and drops it: the layout's own cost.
class TDiscardSink : public TPageSink {
public:
    void AddPage(int, const TDisplayList&) override {}
};

// Keeps the best of the rounds: both times start huge so that the first Keep sets them, and each
// keeps its own minimum, so Cpu and Wall can come from different rounds.
struct TRun {
    double Cpu = 1e9, Wall = 1e9;
    int Pages = 0;
    qint64 Bytes = 0;
    void Keep(double cpu, double wall)
    {
        Cpu = std::min(Cpu, cpu);
        Wall = std::min(Wall, wall);
    }
};

// Prefers a database that is already generated, first under freight-<size>_h11 and then under
// peer-<size>; a directory counts only once its .generated marker exists, so an interrupted
// generation is run again instead of reused.
QString Database(const QString& size)
{
    // bench_freight_query's database of the same size serves as well (the report reads its month alone).
    QString shared = QCoreApplication::applicationDirPath() + QStringLiteral("/freight-") + size + QStringLiteral("_h11");
    if (QFile::exists(shared + QStringLiteral("/.generated"))) return shared;
    QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/peer-") + size;
    if (QFile::exists(dir + QStringLiteral("/.generated"))) return dir;
    out << "Generating the " << size << " database into " << dir << " ..." << Qt::endl;
    erpdb::CreateDatabase(dir);
    const quint32 h = erpdb::OpenConnection(dir);
    erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse(size));
    erpdb::CloseConnection(h);
    // The marker is written last, after generation and after the connection is closed; if it can't
    // be written, the next run generates again.
    QFile f(dir + QStringLiteral("/.generated"));
    if (f.open(QIODevice::WriteOnly)) f.write("ok\n");
    return dir;
}

// Returns false when the CSV export or the peer fails or gives unexpected output; main then stops
// with exit code 1.
bool Bench(const QString& size, int rounds, const QString& work)
{
    const QString dir = Database(size);
    const QString csv = work + QStringLiteral("/rows-") + size + QStringLiteral(".csv");
    const QString ours = work + QStringLiteral("/ours-") + size + QStringLiteral(".pdf");
    const QString theirs = work + QStringLiteral("/peer-") + size + QStringLiteral(".pdf");
    const QString bin = QCoreApplication::applicationDirPath();
    {
        QProcess p;
        // The sibling ven124-report exports the same month's rows as CSV for the peer; a wait of
        // more than 10 minutes or a non-zero exit ends this size.
        p.start(bin + QStringLiteral("/../ven124-report"),
                {QStringLiteral("--database"), dir, QStringLiteral("--from"), QStringLiteral("2026-11-01"),
                 QStringLiteral("--to"), QStringLiteral("2026-11-30"), QStringLiteral("--csv"), csv});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            QTextStream(stderr) << "ven124-report failed: " << p.readAllStandardError() << "\n";
            return false;
        }
    }

    const quint32 handle = erpdb::OpenConnection(dir);
    platform::db::TDatabase database;
    database.SetDatabaseName(QStringLiteral("Data_Base"));
    database.AdoptHandle(handle);
    bool ok = true;
    {
        auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(FreightQuery::Statement());
        using platform::app::ToDateTime;
        // The same November 2026 range given to the export above, so both sides draw the same
        // rows.
        const double from = ToDateTime(QDate(2026, 11, 1).startOfDay()), to = ToDateTime(QDate(2026, 11, 30).startOfDay());
        FreightQuery::Bind(*q, 0, 0, from, to, QString());
        q->Open();
        const int rows = q->RecordCount();

        QObject owner;
        TQueryPipeline pipeline(q.get(), QStringLiteral("DBPipeline1"));
        TFreightLayout layout;
        layout.BuildFreightLayout(&owner, &pipeline);
        // The same upper-cased user name goes into our header and to the peer, so both PDFs carry
        // the same text.
        const QString user = erpdb::DefaultUser().toUpper();
        layout.SetHeaderTexts({QStringLiteral("<Todas>"), QStringLiteral("<Todas>"), QStringLiteral("01/11/2026"),
                               QStringLiteral("30/11/2026"), QStringLiteral("<Todas>"), user});
        layout.ppRelatorio->DeviceType = dtPDFFile;
        layout.ppRelatorio->TextFileName = ours;

        const auto& fs = platform::app::FormatSettings();
        const QString script = SourcePath(QStringLiteral("bench/peer_report.py"));
        TRun us, peer, layoutOnly;
        // Matches the peer's one-line summary; the captures are, in order, rows, pages, processor
        // seconds, wall seconds and PDF bytes.
        static const QRegularExpression line(
            QStringLiteral(R"(rows (\d+) pages (\d+) cpu ([0-9.]+) wall ([0-9.]+) bytes (\d+))"));
        // Each round runs ours, then the peer, then our layout alone, so a slow spell of the
        // machine falls on all three alike.
        for (int r = 0; r < rounds; ++r) {
            double c0 = Cpu();
            QElapsedTimer t;
            t.start();
            // Writes the PDF to `ours`, replacing it each round.
            layout.ppRelatorio->Print();
            us.Keep(Cpu() - c0, t.nsecsElapsed() / 1e9);

            QProcess p;
            // The Debian interpreter: python3-reportlab is installed for it.
            p.start(QStringLiteral("/usr/bin/python3"),
                    {script, QStringLiteral("--csv"), csv, QStringLiteral("--pdf"), theirs, QStringLiteral("--user"), user,
                     QStringLiteral("--decimal"), QString(fs.DecimalSeparator), QStringLiteral("--thousands"),
                     QString(fs.ThousandSeparator)});
            // Each peer run may take up to 20 minutes; a failure leaves the loop with ok false, so
            // no table is printed.
            if (!p.waitForFinished(1200000) || p.exitCode() != 0) {
                QTextStream(stderr) << "peer_report.py failed: " << p.readAllStandardError() << "\n";
                ok = false;
                break;
            }
            const auto m = line.match(QString::fromUtf8(p.readAllStandardOutput()));
            // A different row count means the peer read other data, so the comparison stops.
            if (!m.hasMatch() || m.captured(1).toInt() != rows) {
                QTextStream(stderr) << "peer_report.py: unexpected output or row count\n";
                ok = false;
                break;
            }
            peer.Keep(m.captured(3).toDouble(), m.captured(4).toDouble());
            // Pages and bytes come from the latest successful round.
            peer.Pages = m.captured(2).toInt();
            peer.Bytes = m.captured(5).toLongLong();

            c0 = Cpu();
            t.restart();
            int pages = 0;
            {
                // A generation into a discarding sink times layout without any device.
                TGeneration gen(*layout.ppRelatorio);
                TDiscardSink sink;
                while (gen.NextPage(sink)) ++pages;
            }
            layoutOnly.Keep(Cpu() - c0, t.nsecsElapsed() / 1e9);
            // Our PDF run has no page count of its own, so it takes the one counted here.
            us.Pages = layoutOnly.Pages = pages;
        }
        us.Bytes = QFileInfo(ours).size();
        if (ok) {
            // Rates are per processor second; for example, 47000 rows in 2.0 s print 23500 rows/s.
            // KB/page is shown only when Bytes is non-zero, and layoutOnly never sets it.
            const auto row = [rows](const char* name, const TRun& x) {
                out << QString::asprintf("  %-22s %7.3f s cpu (%6.3f wall)  %8.0f rows/s  %7.0f pages/s  %5d pages", name, x.Cpu,
                                         x.Wall, rows / x.Cpu, x.Pages / x.Cpu, x.Pages);
                if (x.Bytes) out << QString::asprintf("  %6.2f KB/page", x.Bytes / 1024.0 / std::max(1, x.Pages));
                out << Qt::endl;
            };
            out << "Size " << size << ": " << rows << " rows, best of " << rounds << " interleaved rounds" << Qt::endl;
            row("VEN124 layout + PDF", us);
            row("ReportLab peer", peer);
            row("VEN124 layout only", layoutOnly);
            // Above 1 means the peer used more processor time than ours.
            out << QString::asprintf("  ratio (peer time / ours, processor): %.2f", peer.Cpu / us.Cpu) << Qt::endl;
            // What the preview keeps of the same pages.
            TPageStore kept;
            {
                TGeneration gen(*layout.ppRelatorio);
                // Generates once more into a page store, which keeps each page, to weigh the
                // display lists the preview would hold.
                while (gen.NextPage(kept)) {}
            }
            // For example, 3 MB kept over 1000 pages is about 3 KB a page, and 6000 such pages
            // make 18 MB.
            const double perPage = double(kept.Bytes()) / std::max(1, kept.PageCount());
            out << QString::asprintf("  preview display lists  %.2f KB/page (%.0f MB for 6 000 pages)", perPage / 1024,
                                     perPage * 6000 / (1024 * 1024))
                << Qt::endl;
        }
    }
    // Reached whether or not the rounds succeeded, so the handle is detached and closed in both
    // cases.
    database.DetachHandle();
    erpdb::CloseConnection(handle);
    return ok;
}

}   // namespace

int main(int argc, char** argv)
{
    // Without a display set, Qt's offscreen platform lets QApplication and painting run with no
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    QStringList sizes;
    int rounds = 3;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // Every argument other than --rounds and its value is taken as a size; rounds is at least
        // 1.
        if (args.at(i) == u"--rounds" && i + 1 < args.size()) rounds = std::max(1, args.at(++i).toInt());
        else sizes << args.at(i);
    }
    if (sizes.isEmpty()) sizes = {QStringLiteral("5000"), QStringLiteral("50000")};
    QTemporaryDir work;
    try {
        for (const QString& s : sizes) {
            // Each size is checked only just before its own run, so an invalid size after a valid
            // one exits with 2 only after the earlier sizes have run.
            if (!erpdb::TGeneratorSize::Parse(s).IsValid()) {
                QTextStream(stderr) << "bench_report_vs_peer: \"" << s << "\" is not a size\n";
                return 2;
            }
            if (!Bench(s, rounds, work.path())) return 1;
        }
    } catch (const platform::app::Exception& e) {
        // An exception raised during any size's run ends the program with code 1.
        QTextStream(stderr) << "bench_report_vs_peer: " << e.Message() << "\n";
        return 1;
    }
    return 0;
}
