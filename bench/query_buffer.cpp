// Buffers a large result through TQuery and walks it as a report would: rows/s for open and scan, and
// the peak memory the buffered rows take (resident high-water mark before and after the open).
//   bench_query_buffer [rows]   (default 500000)
#include "erpdb/src/Erpdb.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// The process's peak resident memory in bytes (VmHWM), 0 where /proc is not there.
qint64 PeakResident()
{
    // Reads the Linux status file of this process; if it can't be opened, 0 is returned, so both
    // peak readings are 0 and the printed memory growth is 0 rather than an error.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // VmHWM is given in kB, as in "VmHWM:   123456 kB"; the text after the 6-character key is
    // trimmed and split at spaces, and its first field times 1024 gives bytes (123456 kB gives
    // 126418944).
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}
}   // namespace

using namespace platform::db;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    // No argument means 500000 rows; a non-numeric or negative argument still gives one row,
    // because the recursive counter's first SELECT 1 runs before its i < %1 test.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 500000;
    QTemporaryDir dir;
    erpdb::CreateDatabase(dir.path());
    const quint32 h = erpdb::OpenConnection(dir.path());
    // One script creates the table and fills it from a recursive counter: names repeat every 977
    // rows, valor cycles every 1000, and dia falls on days 1 to 28 of November 2026, so every row
    // passes the query's dia >= filter below.
    erpdb::RunScript(h,
                     QStringLiteral("CREATE TABLE talvo_ven.bench (id INTEGER PRIMARY KEY, nome VARCHAR(60), valor "
                                    "NUMERIC(15,2), peso NUMERIC(15,3), dia DATE);"
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO talvo_ven.bench SELECT i, 'Cliente ' || (i % 977), (i % 1000) * 1.25, i * 0.5, "
                                    "'2026-11-' || printf('%02d', 1 + i % 28) || ' 00:00:00' FROM n;")
                         .arg(rows));
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("Data_Base"));
    db.AdoptHandle(h);

    auto q = NewQuery(QStringLiteral("Data_Base"));
    q->SQL() << QStringLiteral("select id, nome, valor, peso, dia from talvo_ven.bench where dia >= :ini order by id");
    q->ParamByName(QStringLiteral("ini")).AsDate(platform::app::EncodeDate(2026, 11, 1));
    // The high-water mark is read just before and just after Open, so the difference is what
    // buffering the result adds to the peak; a peak already reached earlier in the process hides
    // part of it.
    const qint64 peakBefore = PeakResident();
    QElapsedTimer t;
    t.start();
    q->Open();
    const qint64 openMs = t.elapsed();
    const qint64 peakAfter = PeakResident();
    t.restart();
    // The fields are looked up once, outside the loop, and held by reference, so the scan times
    // only moving and reading values.
    TField& valor = q->FieldByName(QStringLiteral("valor"));
    TField& nome = q->FieldByName(QStringLiteral("nome"));
    TField& dia = q->FieldByName(QStringLiteral("dia"));
    double sum = 0;
    qint64 chars = 0;
    q->DisableControls();
    for (q->First(); !q->Eof(); q->Next()) {
        sum += valor.AsFloat();
        chars += nome.AsString().size();
        // Multiplying by zero leaves the sum unchanged but still reads each date; sum and chars
        // are printed as a checksum, so every read has a use.
        sum += dia.AsDateTime() * 0;
    }
    q->EnableControls();
    const qint64 scanMs = t.elapsed();
    // Times under 1 ms are counted as 1 so the rates never divide by zero; for example, 500000
    // rows opened in 0 ms print as 500000000 rows/s.
    std::printf("rows %d  open %lld ms (%.0f rows/s)  scan %lld ms (%.0f rows/s)  checksum %.2f %lld\n", q->RecordCount(),
                static_cast<long long>(openMs), q->RecordCount() * 1000.0 / qMax<qint64>(openMs, 1),
                static_cast<long long>(scanMs), q->RecordCount() * 1000.0 / qMax<qint64>(scanMs, 1), sum,
                static_cast<long long>(chars));
    std::printf("peak memory of the buffered rows %.1f MB, %.0f bytes per row\n", (peakAfter - peakBefore) / 1048576.0,
                double(peakAfter - peakBefore) / qMax(q->RecordCount(), 1));
    // The query is released before the handle is detached and the connection closed.
    q.reset();
    db.DetachHandle();
    erpdb::CloseConnection(h);
    return 0;
}
