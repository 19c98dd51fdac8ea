// exportar_excel2 against libxlsxwriter alone, writing the same values: rows/s, the ratio, and how
// much the peak memory grows while writing (it should not follow the row count).
//   bench_export_xlsx [rows]   (default 200000)
//
// The rows are the freight query's: its result over a generated month, repeated up to the row count
// in a table of the same columns and types, read back with one query.
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "framework/C_Print_Form5.h"
#include "platform/app/Application.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/xlsx/WorkbookWriter.h"
#include "reports/freight_sales/FreightQuery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <cmath>
#include <variant>
#include <vector>

using namespace platform::db;

namespace {

QTextStream out(stdout);

// Peak resident memory in kB since the last reset (Linux).
void ResetPeak()
{
    // Writing "5" to clear_refs resets this process's VmHWM to its current resident size, so a
    // later VmHWM reading is the peak since this call. If the file cannot be opened nothing is
    // reset, and the reading then covers the whole life of the process.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Gives the number that follows `key` in /proc/self/status, for example 123456 from "VmHWM:
// 123456 kB". The key must include its colon. Gives -1 when the file cannot be read or has no such
// line.
long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs one statement on connection h and turns a failure into EDatabaseError carrying the driver's
// message.
void Exec(quint32 h, const QString& sql)
{
    QSqlQuery q(TSession::Default().Connection(h));
    if (!q.exec(sql)) throw platform::app::EDatabaseError(q.lastError().text());
}

// Column type for the copy table, so that reading it back gives fields of the same kinds.
// ftInteger and ftLargeint both become INTEGER, the two date kinds become TIMESTAMP, and any other
// type becomes VARCHAR(200).
QString Decl(TFieldType t)
{
    switch (t) {
    case TFieldType::ftFloat: return QStringLiteral("DOUBLE PRECISION");
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return QStringLiteral("INTEGER");
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return QStringLiteral("TIMESTAMP");
    default: return QStringLiteral("VARCHAR(200)");
    }
}

// The freight month's rows, repeated into talvo_ven.bench_frete until it holds `rows` rows.
void MakeRows(quint32 h, int rows)
{
    // The freight statement over November 2026, with 0 for the first two parameters and an empty
    // last one.
    auto q = NewQuery(QStringLiteral("Data_Base"));
    q->SetStatement(FreightQuery::Statement());
    FreightQuery::Bind(*q, 0, 0, platform::app::EncodeDate(2026, 11, 1), platform::app::EncodeDate(2026, 11, 30), QString());
    q->Open();
    // An empty result would make the `r % RecordCount()` below a division by zero.
    if (q->RecordCount() == 0) throw platform::app::Exception(QStringLiteral("the freight month is empty"));
    QStringList cols, marks;
    for (int c = 0; c < q->FieldCount(); ++c) {
        // Columns are named c0, c1, … here. OpenBench later gives them the freight query's column
        // names as display labels.
        cols << QStringLiteral("c%1 %2").arg(c).arg(Decl(q->Fields(c).DataType()));
        marks << QStringLiteral("?");
    }
    Exec(h, QStringLiteral("CREATE TABLE talvo_ven.bench_frete (%1)").arg(cols.join(u',')));
    QSqlDatabase db = TSession::Default().Connection(h);
    // All inserts run in one transaction, committed once after the loop.
    db.transaction();
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO talvo_ven.bench_frete VALUES (%1)").arg(marks.join(u',')));
    for (int r = 0; r < rows; ++r) {
        // The source rows cycle in order. With 1500 source rows, copy row 1500 takes source row 0
        // and copy row 3001 takes source row 1.
        const int src = r % q->RecordCount();
        for (int c = 0; c < q->FieldCount(); ++c) {
            QVariant v = q->RawValue(src, c);
            // Date-times are bound as "yyyy-MM-dd HH:mm:ss" text rather than as QDateTime values.
            if (v.typeId() == QMetaType::QDateTime) v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ins.bindValue(c, v);
        }
        if (!ins.exec()) throw platform::app::EDatabaseError(ins.lastError().text());
    }
    db.commit();
    out << "freight query: " << q->RecordCount() << " rows of " << q->FieldCount() << " fields, repeated to " << rows << Qt::endl;
}

// Reads at most `rows` rows of the copy, so rows / 4 gives the quarter set. Only columns that have
// a name get a label, and the labels become the header row of both exports.
std::unique_ptr<TQuery> OpenBench(int rows, const QStringList& names)
{
    auto q = NewQuery(QStringLiteral("Data_Base"));
    q->SQL() << QStringLiteral("select * from talvo_ven.bench_frete limit %1").arg(rows);
    q->Open();
    for (int c = 0; c < q->FieldCount() && c < names.size(); ++c) q->Fields(c).SetDisplayLabel(names[c]);
    return q;
}

using Value = std::variant<double, QByteArray>;   // number (dates: serial with a date format) or UTF-8 text
// One value of the extracted grid, stored row-major with FieldCount() cells per record.
struct RawCell {
    Value value;
    int format = 0;   // 0 none, 1 date, 2 date-time
};

// What exportar_excel2 writes, taken out of the query beforehand so the raw run times the writing only.
std::vector<RawCell> Extract(TQuery& q)
{
    std::vector<RawCell> cells;
    cells.reserve(size_t(q.RecordCount()) * size_t(q.FieldCount()));
    for (q.First(); !q.Eof(); q.Next())
        for (int c = 0; c < q.FieldCount(); ++c) {
            const TField& f = q.Fields(c);
            switch (f.DataType()) {
            case TFieldType::ftFloat: cells.push_back({f.AsFloat(), 0}); break;
            case TFieldType::ftInteger: cells.push_back({double(f.AsLargeInt()), 0}); break;
            case TFieldType::ftDate:
            case TFieldType::ftDateTime: {
                const double d = f.AsDateTime();
                // When the day fraction is below 1e-6 the cell gets the date format, otherwise
                // date-time. For example, d = 45000.5 has fraction 0.5, so it gets format 2.
                cells.push_back({platform::xlsx::TWorkbookWriter::ExcelSerial(d), std::fabs(d - std::round(d)) < 1e-6 ? 1 : 2});
                break;
            }
            default: cells.push_back({f.DisplayText().toUtf8(), 0}); break;
            }
        }
    return cells;
}

void WriteRaw(const QString& path, const std::vector<RawCell>& cells, TQuery& q)
{
    lxw_workbook_options o{};
    // In constant_memory mode libxlsxwriter flushes each row once a later row is started. Cells
    // must therefore be written in row order, header first, which the loop below keeps.
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &o);
    // Both sheets and both formats are created before any cell is written. The second sheet takes
    // the library's default name.
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Relatório");
    workbook_add_worksheet(wb, nullptr);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    const int cols = q.FieldCount();
    for (int c = 0; c < cols; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), q.Fields(c).DisplayLabel().toUtf8().constData(), nullptr);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Cell i lands one row below its record because row 0 holds the header. With 20 columns, i
        // = 45 goes to row 3, column 5.
        const lxw_row_t r = lxw_row_t(i / size_t(cols) + 1);
        const lxw_col_t c = lxw_col_t(i % size_t(cols));
        const RawCell& cell = cells[i];
        if (const double* d = std::get_if<double>(&cell.value))
            worksheet_write_number(ws, r, c, *d, cell.format == 1 ? date : cell.format == 2 ? dateTime : nullptr);
        else worksheet_write_string(ws, r, c, std::get<QByteArray>(cell.value).constData(), nullptr);
    }
    // workbook_close writes the file and frees the workbook. wb, ws and the formats must not be
    // used after it.
    if (workbook_close(wb) != LXW_NO_ERROR) throw platform::app::Exception(QStringLiteral("raw write failed"));
}

// Wall seconds of the write, VmHWM after the write minus VmRSS before it, and the size of the
// written file.
struct Run {
    double seconds = 0;
    long peakGrowthKb = 0;
    qint64 bytes = 0;
};

Run TimeExport(TF_Print_Form5& f, TQuery& q, const QString& path)
{
    // The recorder answers No to the question asked at the end of the export and keeps every box
    // shown. A successful export shows exactly one box, with the completion caption.
    platform::app::MessageBoxRecorder answers;   // "Deseja visualizar a planilha?" No
    answers.answers << platform::app::mrNo;
    // The peak is reset first, so VmHWM afterwards starts from the same resident size that is
    // taken as the base.
    ResetPeak();
    const long base = StatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    f.exportar_excel2(&q, path);
    // The figures are taken before the check of the boxes, so the check is not timed.
    Run r{t.nsecsElapsed() / 1e9, StatusKb("VmHWM:") - base, QFileInfo(path).size()};
    if (answers.shown.size() != 1 || answers.shown[0].caption != QStringLiteral(".:: Processo Concluído ::."))
        throw platform::app::Exception(QStringLiteral("the export failed: ") +
                                       (answers.shown.isEmpty() ? QString() : answers.shown[0].text));
    return r;
}

Run TimeRaw(TQuery& q, const QString& path)
{
    // The cells are extracted before the reset and the timer. Their memory is therefore already in
    // the base, and reading the query is not counted in either figure.
    const std::vector<RawCell> cells = Extract(q);
    ResetPeak();
    const long base = StatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    WriteRaw(path, cells, q);
    return {t.nsecsElapsed() / 1e9, StatusKb("VmHWM:") - base, QFileInfo(path).size()};
}

}   // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless QT_QPA_PLATFORM is already set.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    platform::app::FormatSettings() = platform::app::TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    try {
        QTemporaryDir dir;
        erpdb::CreateDatabase(dir.path());
        const quint32 h = erpdb::OpenConnection(dir.path());
        erpdb::TGenerator(h).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("2000")));
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("Data_Base"));
        // The TDatabase shares handle h. It is detached before h is closed at the end.
        db.AdoptHandle(h);
        MakeRows(h, rows);

        TF_Print_Form5* form = nullptr;
        // The form is taken out of the application's components and held by the unique_ptr, which
        // deletes it before the connection is closed.
        platform::app::Application()->CreateForm(form);
        platform::app::Application()->RemoveComponent(form);
        std::unique_ptr<TF_Print_Form5> f(form);

        const QStringList& names = FreightQuery::ColumnNames();
        auto small = OpenBench(rows / 4, names);
        auto q = OpenBench(rows, names);
        // Warm the page cache and the code once, on the small set.
        TimeExport(*f, *small, dir.filePath(QStringLiteral("aquecimento.xlsx")));

        // The quarter-size run is kept so its peak growth can be set against the full run's. The
        // timing run just before it warmed the caches on the same query.
        const Run quarter = TimeExport(*f, *small, dir.filePath(QStringLiteral("quarto.xlsx")));
        const Run ours = TimeExport(*f, *q, dir.filePath(QStringLiteral("exportar_excel2.xlsx")));
        // Runs after exportar_excel2 on the same query. Extract walks it again from First().
        const Run raw = TimeRaw(*q, dir.filePath(QStringLiteral("libxlsxwriter.xlsx")));
        const int n = q->RecordCount();
        out << QStringLiteral("%1 rows x %2 fields").arg(n).arg(q->FieldCount()) << Qt::endl;
        out << QStringLiteral("exportar_excel2  %1 s  %2 rows/s  peak +%3 MB  file %4 MB")
                   .arg(ours.seconds, 0, 'f', 2)
                   .arg(n / ours.seconds, 0, 'f', 0)
                   .arg(ours.peakGrowthKb / 1024.0, 0, 'f', 1)
                   .arg(ours.bytes / 1048576.0, 0, 'f', 1)
            << Qt::endl;
        out << QStringLiteral("libxlsxwriter    %1 s  %2 rows/s  peak +%3 MB  file %4 MB")
                   .arg(raw.seconds, 0, 'f', 2)
                   .arg(n / raw.seconds, 0, 'f', 0)
                   .arg(raw.peakGrowthKb / 1024.0, 0, 'f', 1)
                   .arg(raw.bytes / 1048576.0, 0, 'f', 1)
            << Qt::endl;
        // Both exports write the same n rows, so raw seconds over ours equals our rows/s over raw
        // rows/s. For example, 2.0 s against 2.5 s gives 0.80.
        out << QStringLiteral("ratio (exportar_excel2 / libxlsxwriter rows/s): %1  (target >= 0.80)")
                   .arg(raw.seconds / ours.seconds, 0, 'f', 2)
            << Qt::endl;
        out << QStringLiteral("peak growth at %1 rows: +%2 MB; at %3 rows: +%4 MB")
                   .arg(small->RecordCount())
                   .arg(quarter.peakGrowthKb / 1024.0, 0, 'f', 1)
                   .arg(n)
                   .arg(ours.peakGrowthKb / 1024.0, 0, 'f', 1)
            << Qt::endl;
        // The queries and the form go before the handle is detached and closed.
        small.reset();
        q.reset();
        f.reset();
        db.DetachHandle();
        erpdb::CloseConnection(h);
    } catch (const platform::app::Exception& e) {
        // Any platform exception, including a failed export or raw write, ends the bench with
        // status 1.
        out << "bench_export_xlsx: " << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
