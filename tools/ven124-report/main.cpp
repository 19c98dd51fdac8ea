// ven124-report: the VEN124 sales freight report without a window, for scheduled runs and servers.
// Same query, same layout, same formatting as the report window; the filters are options.
//
//   ven124-report --database DIR --from 2026-11-01 --to 2026-11-30 --pdf out.pdf [--csv rows.csv] [--xlsx rows.xlsx]
#include "data/DatabaseHelpers.h"
#include "data/U_Datamodule_Library.h"
#include "erpdb/src/Erpdb.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"
#include "platform/app/Formatting.h"
#include "platform/app/OutputText.h"
#include "platform/app/SafeFile.h"
#include "platform/db/ConnectionOptions.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/report/Devices.h"
#include "platform/report/QueryPipeline.h"
#include "platform/xlsx/WorkbookWriter.h"
#include "reports/freight_sales/FreightLayout.h"
#include "reports/freight_sales/FreightQuery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace platform;

namespace {

constexpr int ExitOk = 0, ExitFailed = 1, ExitUsage = 2;

// Ctrl+C or SIGTERM: the run stops at the next step of the statement, row or page, nothing is committed
// (the old files stay), and the exit code is the shell's 128 + signal. A second signal ends it at once.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int sig)
{
    if (gStopSignal) _exit(128 + sig);
    gStopSignal = sig;
}

bool StopAsked() { return gStopSignal != 0; }

// A bad option: the message and exit code 2.
struct UsageError {
    QString message;
};

struct Options {
    db::TConnectionSpec connSpec;
    double empresa = 0;
    double transportadora = 0;
    app::TDateTime dataInicial = 0;
    app::TDateTime dataFinal = 0;
    QString placa;
    int language = 1;
    QString pdf, csv, xlsx;
};

double ParseCode(const QString& option, const QString& text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    if (!ok) throw UsageError{QStringLiteral("--%1: \"%2\" não é um código numérico inteiro").arg(option, text)};
    return double(v);
}

app::TDateTime ParseDate(const QString& option, const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1: \"%2\" não é uma data (use AAAA-MM-DD ou dd/mm/aaaa)").arg(option, text)};
    // The window takes no date before 1900 (such a date reads as none there); here the reason is said.
    if (d.year() < 1900)
        throw UsageError{
            QStringLiteral("--%1: \"%2\": data fora do intervalo aceito (01/01/1900 a 31/12/9999)").arg(option, text)};
    return app::EncodeDate(d.year(), d.month(), d.day());
}

// An output goes to a regular file or a new name in an existing folder (through a symbolic link, to the
// file it names), checked before the database is read. Returns that file.
QString CheckOutput(const QString& option, const QString& path)
{
    if (path.isEmpty()) return {};
    QString target;
    const QString problem = app::OutputProblem(path, &target);
    if (!problem.isEmpty()) throw UsageError{QStringLiteral("--%1: \"%2\": %3").arg(option, path, problem)};
    return target;
}

Options ParseOptions(const QCommandLineParser& p)
{
    Options o;
    try {
        o.connSpec = db::ConnectionFromOptions(p);
    } catch (const app::EConvertError& e) {
        throw UsageError{e.Message()};
    }

    if (p.isSet(QStringLiteral("company"))) o.empresa = ParseCode(QStringLiteral("company"), p.value(QStringLiteral("company")));
    if (p.isSet(QStringLiteral("carrier")))
        o.transportadora = ParseCode(QStringLiteral("carrier"), p.value(QStringLiteral("carrier")));

    // The window's three date checks, in its order and with its words.
    if (!p.isSet(QStringLiteral("from"))) throw UsageError{QStringLiteral("É obrigatório preencher a Data Inicial (--from).")};
    o.dataInicial = ParseDate(QStringLiteral("from"), p.value(QStringLiteral("from")));
    if (!p.isSet(QStringLiteral("to"))) throw UsageError{QStringLiteral("É obrigatório preencher a Data Final (--to).")};
    o.dataFinal = ParseDate(QStringLiteral("to"), p.value(QStringLiteral("to")));
    if (o.dataInicial <= 0) throw UsageError{QStringLiteral("É obrigatório preencher a Data Inicial (--from).")};
    if (o.dataFinal <= 0) throw UsageError{QStringLiteral("É obrigatório preencher a Data Final (--to).")};
    if (o.dataInicial > o.dataFinal)
        throw UsageError{QStringLiteral("A Data Final deverá ser maior ou igual a Data Inicial (--from/--to).")};

    // As the window's plate field, which takes capitals only.
    o.placa = p.value(QStringLiteral("plate")).toUpper();
    bool ok = false;
    o.language = p.value(QStringLiteral("language")).toInt(&ok);
    if (!ok || o.language < 1 || o.language > 3)
        throw UsageError{QStringLiteral("--language: \"%1\" não é 1, 2 ou 3").arg(p.value(QStringLiteral("language")))};

    o.pdf = p.value(QStringLiteral("pdf"));
    o.csv = p.value(QStringLiteral("csv"));
    o.xlsx = p.value(QStringLiteral("xlsx"));
    if (o.pdf.isEmpty() && o.csv.isEmpty() && o.xlsx.isEmpty())
        throw UsageError{QStringLiteral("nada a gravar: informe --pdf, --csv ou --xlsx")};
    const QStringList outputs{o.pdf, o.csv, o.xlsx};
    const QStringList targets{CheckOutput(QStringLiteral("pdf"), o.pdf), CheckOutput(QStringLiteral("csv"), o.csv),
                              CheckOutput(QStringLiteral("xlsx"), o.xlsx)};
    for (int i = 0; i < targets.size(); ++i)
        for (int j = i + 1; j < targets.size(); ++j)
            if (!targets[i].isEmpty() && targets[i] == targets[j])
                throw UsageError{QStringLiteral("o mesmo arquivo \"%1\" foi pedido para duas saídas").arg(outputs[i])};
    return o;
}

// ---- the rows as CSV and XLSX -------------------------------------------------------------

bool IsDateField(const db::TField& f)
{
    return f.DataType() == db::TFieldType::ftDate || f.DataType() == db::TFieldType::ftDateTime;
}

bool IsNumberField(const db::TField& f)
{
    switch (f.DataType()) {
    case db::TFieldType::ftFloat:
    case db::TFieldType::ftBCD:
    case db::TFieldType::ftCurrency:
    case db::TFieldType::ftInteger:
    case db::TFieldType::ftSmallint:
    case db::TFieldType::ftLargeint: return true;
    default: return false;
    }
}

// `text`: a text field, quoted also where a spreadsheet would otherwise read it as a number ("4549-", "00123").
QString CsvQuoted(const QString& s, bool text = false)
{
    // Digits with separators, a sign before or after, a percent: what spreadsheets take for a number.
    static const QRegularExpression number(QStringLiteral(R"(^\s*[-+(]?[\d.,\s]*\d[\d.,\s]*[-+)%]?\s*$)"));
    const bool quote = s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r') ||
        (text && number.match(s).hasMatch());
    if (!quote) return s;
    return u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A text that a spreadsheet would run as a formula (a customer named "=HYPERLINK(...)") stays text
// behind an apostrophe, as spreadsheets themselves mark text; any other text ("-", "-5 kg") is written as it is.
QString CsvText(const QString& s)
{
    const QString t = app::VisibleText(s);
    return app::ReadsAsFormula(t) ? u'\'' + t : t;
}

// The calendar value of a date cell; invalid when the value is no date (then it goes out as text).
QDateTime DateValue(const db::TField& f, const QVariant& v)
{
    if (!IsDateField(f) && v.typeId() != QMetaType::QDateTime && v.typeId() != QMetaType::QDate) return {};
    try {
        return db::DateTimeValue(v);
    } catch (const app::EConvertError&) {
        return {};
    }
}

// Values as data, not as display: ISO dates and numbers with a point, so other programs read them back.
QString CsvValue(db::TQuery& q, int row, int col)
{
    const QVariant v = q.ValueAt(row, col);
    if (v.isNull()) return {};
    const db::TField& f = q.Fields(col);
    if (const QDateTime dt = DateValue(f, v); dt.isValid())
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate) : dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    const QString s = v.toString();
    bool isNumber = false;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
        v.typeId() == QMetaType::ULongLong || (IsNumberField(f) && (s.toDouble(&isNumber), isNumber)))
        return s;
    return CsvQuoted(CsvText(s), true);
}

// The rows go out one at a time, from a buffered query or straight from the fetch.
class TCsvWriter {
public:
    explicit TCsvWriter(const QString& path) : FFile(path, QStringLiteral("CSV"))
    {
        FFile.Open();
        FOut.setDevice(&FFile);
        FOut.setEncoding(QStringConverter::Utf8);
    }
    void Header(db::TQuery& q)
    {
        QStringList header;
        for (int c = 0; c < q.FieldCount(); ++c) header << CsvQuoted(q.Fields(c).FieldName());
        FOut << header.join(u',') << "\r\n";
    }
    void Row(db::TQuery& q, int row)
    {
        QStringList line;
        for (int c = 0; c < q.FieldCount(); ++c) line << CsvValue(q, row, c);
        FOut << line.join(u',') << "\r\n";
    }
    // Everything written; Commit() then only puts the file in place.
    void Finish()
    {
        FOut.flush();
        FFile.Flush();
    }
    void Commit() { FFile.Commit(); }

private:
    app::TSafeFile FFile;
    QTextStream FOut;
};

class TXlsxWriter {
public:
    // The module's own workbook writer: rows stream out, the file replaces the old one only when complete.
    explicit TXlsxWriter(const QString& path) : FBook(path), FSheet(FBook.AddSheet(QStringLiteral("Relatório"))) {}
    void Header(db::TQuery& q)
    {
        for (int c = 0; c < q.FieldCount(); ++c) FBook.WriteText(FSheet, 0, c, q.Fields(c).FieldName(), true);
    }
    void Row(db::TQuery& q, int row)
    {
        ++FRow;
        for (int c = 0; c < q.FieldCount(); ++c) {
            const QVariant v = q.ValueAt(row, c);
            if (v.isNull()) continue;
            const db::TField& f = q.Fields(c);
            if (const QDateTime dt = DateValue(f, v); dt.isValid()) {
                FBook.WriteDateTime(FSheet, FRow, c, app::ToDateTime(dt));
                continue;
            }
            bool isNum = false;
            const double d = v.toDouble(&isNum);
            if ((IsNumberField(f) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
                 v.typeId() == QMetaType::Int) &&
                isNum && std::isfinite(d))
                FBook.WriteNumber(FSheet, FRow, c, d);
            else FBook.WriteText(FSheet, FRow, c, v.toString());
        }
    }
    // Everything written; Commit() then only puts the file in place.
    void Finish()
    {
        FBook.FreezeTopRows(FSheet, 1);
        FBook.Finish();
    }
    void Commit() { FBook.Commit(); }
    int CutCells() const { return FBook.CutCells(); }

private:
    platform::xlsx::TWorkbookWriter FBook;
    int FSheet;
    int FRow = 0;
};

// ---- the report -----------------------------------------------------------------------------

QString CodeText(double code) { return app::FloatToStr(code); }

// Qt wants a private runtime folder; servers and cron jobs often have none. The usual one in TMPDIR is
// used only when it is a real folder of ours (never through a name planted there); otherwise a fresh
// folder is made, and removed again at the end.
struct TRuntimeFolder {
    QByteArray Fresh;

    TRuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
        const QByteArray base = QFile::encodeName(QDir::tempPath()) + "/ven124-runtime-" + QByteArray::number(getuid());
        if (::mkdir(base.constData(), 0700) == 0 || errno == EEXIST) {
            const int fd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                struct stat st {};
                const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == getuid() &&
                    ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
                ::close(fd);
                if (ours) {
                    qputenv("XDG_RUNTIME_DIR", base);
                    return;
                }
            }
        }
        QByteArray fresh = base + "-XXXXXX";
        if (!::mkdtemp(fresh.data())) return;
        Fresh = fresh;
        qputenv("XDG_RUNTIME_DIR", Fresh);
    }
    ~TRuntimeFolder()
    {
        if (!Fresh.isEmpty()) QDir(QFile::decodeName(Fresh)).removeRecursively();
    }
};

int Run(const Options& o, QTextStream& out, QTextStream& err)
{
    app::Application()->CreateForm(DataModule_Library);
    const quint32 handle = db::Session().OpenConnection(o.connSpec);
    struct CloseConnection {
        quint32 h;
        ~CloseConnection()
        {
            if (DataModule_Library) DataModule_Library->Database1->DetachHandle();
            db::Session().CloseConnection(h);
        }
    } closer{handle};
    DataModule_Library->Database1->AdoptHandle(handle);
    DataModule_Library->siLangDispatcher_Main->SetActiveLanguage(o.language);

    // The header says what the window would say for the same filters.
    TFreightHeaderTexts texts;
    QString nomeEmpresa = QStringLiteral("<Todas>");
    if (o.empresa != 0) {
        const QVariant nome = LookupValue(QStringLiteral("talvo_fis.empresa"), QStringLiteral("razao_social"),
                                          QStringLiteral("codigo_empresa"), FreightCompanyCondition(), o.empresa);
        if (nome.isNull()) {
            err << "ven124-report: A empresa informada não foi encontrada! (" << CodeText(o.empresa) << ")\n";
            nomeEmpresa.clear();
        } else {
            nomeEmpresa = nome.toString();
        }
    }
    QString nomeTransportadora = QStringLiteral("<Todas>");
    if (o.transportadora > 0) {
        const QVariant nome = LookupValue(QStringLiteral("TALVO_VEN.TRANSPORTADORA"), QStringLiteral("RAZAO_SOCIAL"),
                                          QStringLiteral("SEQUENCIAL_TRANSPORTADORA"), QString(), o.transportadora);
        if (nome.isNull()) throw UsageError{QStringLiteral("Transportadora não localizada: %1").arg(CodeText(o.transportadora))};
        nomeTransportadora = nome.toString();
    }
    texts.Empresa = FreightFilterText(CodeText(o.empresa), o.empresa, nomeEmpresa);
    texts.Transportadora = FreightFilterText(CodeText(o.transportadora), o.transportadora, nomeTransportadora);
    texts.PeriodoFaturamentoIni = app::FormatDateTime(QStringLiteral("dd/mm/yyyy"), o.dataInicial);
    texts.PeriodoFaturamentoFim = app::FormatDateTime(QStringLiteral("dd/mm/yyyy"), o.dataFinal);
    texts.PlacaVeiculo = FreightPlateText(o.placa);
    texts.NomeUsuario = GetDbUser();

    db::TQuery q;
    q.SetDatabaseName(QStringLiteral("Data_Base"));
    q.SetStatement(FreightQuery::Statement());
    FreightQuery::Bind(q, o.empresa, o.transportadora, o.dataInicial, o.dataFinal, o.placa);
    q.OnProgress = StopAsked;
    // Written only when every row was read: a fetch failing midway replaces no file.
    std::unique_ptr<app::TSafeFile> pdf;
    std::unique_ptr<TCsvWriter> csv;
    std::unique_ptr<TXlsxWriter> xlsx;
    if (!o.csv.isEmpty()) csv = std::make_unique<TCsvWriter>(o.csv);
    if (!o.xlsx.isEmpty()) xlsx = std::make_unique<TXlsxWriter>(o.xlsx);
    auto header = [&] {
        if (csv) csv->Header(q);
        if (xlsx) xlsx->Header(q);
    };
    auto row = [&](int r) {
        if (csv) csv->Row(q, r);
        if (xlsx) xlsx->Row(q, r);
    };
    int rows = 0;
    if (o.pdf.isEmpty()) {
        // Rows only: they stream from the database to the files, never all in memory.
        rows = q.ForEachRow([&] { row(q.CurrentRow()); }, header);
    } else {
        // The report needs every row at hand; the files are written from the same rows.
        q.Open();
        rows = q.RecordCount();
        QObject owner;
        report::TQueryPipeline pipeline(&q, QStringLiteral("DBPipeline1"));
        pipeline.UserName = QStringLiteral("DBPipeline1");
        TFreightLayout layout;
        layout.BuildFreightLayout(&owner, &pipeline);
        layout.SetHeaderTexts(texts);
        if (std::unique_ptr<QImage> logo = GetCompanyLogo()) layout.ppImage1->Picture = *logo;
        layout.ppRelatorio->DeviceType = report::dtPDFFile;
        layout.ppRelatorio->TextFileName = o.pdf;
        layout.ppRelatorio->OnPageWritten = StopAsked;
        pdf = std::make_unique<app::TSafeFile>(o.pdf, QStringLiteral("PDF"));
        pdf->Open();
        report::PrintToPdf(*layout.ppRelatorio, *pdf);
        if (csv || xlsx) {
            header();
            for (int r = 0; r < rows; ++r) row(r);
        }
        q.Close();
    }
    if (StopAsked()) throw app::EAbort();
    // All the outputs or none: each is complete on disk before the first replaces its old file.
    if (pdf) pdf->Flush();
    if (csv) csv->Finish();
    if (xlsx) xlsx->Finish();
    if (pdf) {
        pdf->Commit();
        out << "PDF: " << app::AbsoluteName(o.pdf) << "\n";
    }
    if (csv) {
        csv->Commit();
        out << "CSV: " << app::AbsoluteName(o.csv) << "\n";
    }
    if (xlsx) {
        xlsx->Commit();
        out << "XLSX: " << app::AbsoluteName(o.xlsx) << "\n";
        if (const int cut = xlsx->CutCells()) err << "ven124-report: aviso: " << xlsx::TWorkbookWriter::CutCellsText(cut) << "\n";
    }
    out << rows << " linhas\n";
    return ExitOk;
}

// Messages name files as the file system does, in bytes: the text reaches the terminal through
// EncodeName, which gives a name back the bytes it came with.
struct TConsole {
    explicit TConsole(FILE* to) : To(to) {}
    ~TConsole() { Flush(); }
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;
    void Flush()
    {
        Stream.flush();
        const QByteArray bytes = app::EncodeName(Text);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), To);
        std::fflush(To);
        Text.clear();
    }
    QString Text;
    QTextStream Stream{&Text};
    FILE* To;
};

}   // namespace

int main(int argc, char** argv)
{
    // A batch tool: no display needed (fonts and PDF work offscreen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const TRuntimeFolder runtime;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ven124-report"));
    QApplication::setApplicationVersion(QStringLiteral(VEN124_VERSION));
    erpdb::InstallConnectionOpeners();
    TConsole console(stdout), errors(stderr);
    QTextStream& out = console.Stream;
    QTextStream& err = errors.Stream;

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("VEN124 - Relatório de Frete de Vendas: writes the report as PDF and the query rows as CSV or XLSX."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions(db::ConnectionOptions());
    p.addOptions({
        {"company", "Company code; 0 = all companies.", "code", "0"},
        {"carrier", "Carrier code; 0 = all carriers.", "code", "0"},
        {"from", "First invoice date (YYYY-MM-DD or dd/mm/yyyy).", "date"},
        {"to", "Last invoice date (YYYY-MM-DD or dd/mm/yyyy).", "date"},
        {"plate", "Vehicle plate; empty = all plates.", "plate"},
        {"language", "Language: 1 Portuguese, 2 Spanish, 3 English.", "n", "1"},
        {"pdf", "Write the report to this PDF file.", "file"},
        {"csv", "Write the query rows to this CSV file.", "file"},
        {"xlsx", "Write the query rows to this XLSX file.", "file"},
    });
    if (!p.parse(app::ArgumentNames(argc, argv))) {
        err << "ven124-report: " << p.errorText() << "\n";
        return ExitUsage;
    }
    if (p.isSet(QStringLiteral("help"))) {
        out << p.helpText();
        return ExitOk;
    }
    if (p.isSet(QStringLiteral("version"))) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return ExitOk;
    }
    if (!p.positionalArguments().isEmpty()) {
        err << "ven124-report: argumento inesperado \"" << p.positionalArguments().first() << "\"\n";
        return ExitUsage;
    }
    app::FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    int rc = ExitFailed;
    try {
        rc = Run(ParseOptions(p), out, err);
    } catch (const app::EAbort&) {
        rc = ExitFailed;
    } catch (const UsageError& e) {
        err << "ven124-report: " << e.message << "\n";
        rc = ExitUsage;
    } catch (const app::Exception& e) {
        err << "ven124-report: " << e.Message() << "\n";
        rc = ExitFailed;
    } catch (const std::exception& e) {
        err << "ven124-report: " << e.what() << "\n";
        rc = ExitFailed;
    }
    // A signal after the files were in place changes nothing.
    if (gStopSignal && rc != ExitOk) {
        err << "ven124-report: interrompido; nenhum arquivo foi gravado\n";
        rc = 128 + gStopSignal;
    }
    console.Flush();
    errors.Flush();
    app::TApplication::DestroyInstance();
    return rc;
}
