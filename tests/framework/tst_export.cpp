/*
 * Tests the report window's exports. exportar_excel2 writes a workbook with cells typed by field
 * type, then asks whether to show it and, on Yes, opens it through the desktop's opener or
 * soffice. exportar_excel types cells from their display text, sizes the columns, asks before
 * overwriting and reports success. exportar_pdf points a report at a PDF file. Most tests build a
 * table through ErpdbFixture, open it with OpenRows, create a window with NewWindow, let
 * MessageBoxRecorder capture dialogs and answer them from a queue, and read the workbook back with
 * ReadXlsx. FakePath puts shell scripts on PATH so that program launches are recorded.
 */
#include "XlsxReader.h"
#include "framework/C_Print_Form5.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Query.h"
#include "report/ReportFixture.h"
#include "support/ErpdbFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

using namespace platform::app;

// This registration lets XlsxCell serve as a column type in data-driven tests.
Q_DECLARE_METATYPE(XlsxCell)
using platform::db::NewQuery;
using platform::db::TQuery;

namespace {

// The expected dialog texts, compared exactly against what the recorder captured.
const QString kExcel2Error = "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.";
const QString kOverwrite = "O Arquivo informado já existe. \nDeseja sobrescrever o arquivo existente?";
const QString kDone = "Exportação concluída! \nDeseja visualizar a planilha?";
const QString kNoOpener = "Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\n"
                          "Verifique se algum destes softwares estão instalado!";

// Every kind of field a report query brings: floating point, 32-bit and small integers, a decimal,
// a date, a date-time, a time of day, a memo and a text; row 2 holds nulls only.
void MakeTable(ErpdbFixture& fx)
{
    fx.Database();
    // Row 3 holds extremes: the largest 32-bit integer, negative values and non-ASCII text. nome
    // '00123' is text that looks like digits, so exportar_excel reads it as the number 123 while
    // exportar_excel2 keeps the text "00123".
    fx.Exec("CREATE TABLE talvo_ven.t_export (ord INTEGER, valor DOUBLE PRECISION, qtd INTEGER, itens SMALLINT,"
            " preco NUMERIC(15,2), dia DATE, momento TIMESTAMP, hora TIME, obs TEXT, nome VARCHAR(40));"
            "INSERT INTO talvo_ven.t_export VALUES (1, 1234.5, 42, 7, 10.25, '2026-03-01 00:00:00',"
            " '2026-03-02 13:45:10', '08:30:00', 'obs longa, com vírgula', '00123');"
            "INSERT INTO talvo_ven.t_export VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
            "INSERT INTO talvo_ven.t_export VALUES (3, -0.5, 2147483647, -3, 0.1, '1999-12-31 00:00:00',"
            " '2026-12-15 00:00:00', '23:59:59', 'x', 'Frigorífico Ôk');");
}

std::unique_ptr<TQuery> OpenRows(const QString& where = QString())
{
    auto q = NewQuery("Data_Base");
    // The optional where clause goes on its own line between the select and the order by; an empty
    // argument adds an empty line.
    q->SQL() << "select ord, valor, qtd, itens, preco, dia, momento, hora, obs, nome from talvo_ven.t_export" << where
             << "order by ord";
    q->Open();
    // The label replaces the header text of valor, which is why kHeader has "Valor (R$)" in second
    // place.
    q->FieldByName("valor").SetDisplayLabel("Valor (R$)");
    return q;
}

// The header row in select order: field names, except for the label given to valor.
const QStringList kHeader{"ord", "Valor (R$)", "qtd", "itens", "preco", "dia", "momento", "hora", "obs", "nome"};

std::unique_ptr<TF_Print_Form5> NewWindow()
{
    TF_Print_Form5* f = nullptr;
    Application()->CreateForm(f);
    // Same ownership handover as in the base-window tests: the returned pointer becomes the
    // window's only owner.
    Application()->RemoveComponent(f);
    return std::unique_ptr<TF_Print_Form5>(f);
}

// Hidden and system files are listed too, so any file left behind, temporary or not, changes the
// listing.
QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

QByteArray Contents(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A failed QVERIFY here returns only from this helper, not from the calling test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// exportar_excel2 from a new window, No to the question that follows, and the workbook read back.
void Excel2ThenRead(TQuery* q, const QString& path, XlsxBook& book)
{
    auto f = NewWindow();
    MessageBoxRecorder rec;
    // One No is queued for the question that follows the export, so no opener is started.
    rec.answers << mrNo;
    f->exportar_excel2(q, path);
    // Because these checks return only from the helper, callers test QTest::currentTestFailed
    // before they use book.
    QCOMPARE(rec.shown.size(), 1);
    QCOMPARE(rec.shown[0].text, kDone);
    book = ReadXlsx(path);
    QVERIFY(book.ok);
}

// A folder put first on PATH (alone: no opener of the machine is found) holding fake programs.
class FakePath {
public:
    // PATH becomes the temporary folder alone, so only programs written by Add can be found; the
    // destructor puts back the saved value.
    FakePath() : FSaved(qgetenv("PATH")) { qputenv("PATH", FDir.path().toLocal8Bit()); }
    ~FakePath() { qputenv("PATH", FSaved); }
    // A program that writes its arguments, one a line, to <name>.args and exits with `rc`; with a negative `rc` it
    // writes its process id to <name>.pid and stays (as an opener that runs the application in the foreground).
    QString Add(const QString& name, int rc)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // exec replaces the shell with sleep under the same process id, so the pid file names the
        // process that stays running.
        const QString end = rc < 0 ? QStringLiteral("echo $$ > '%1.pid'\nexec /bin/sleep 600\n").arg(path)
                                   : QStringLiteral("exit %1\n").arg(rc);
        // The arguments are written one per line, which is the format ArgsOf splits on.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.args'\n%2").arg(path, end).toUtf8());
        f.close();
        // The script needs owner-execute permission to be run through a PATH lookup.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The process id of a program that stays, 0 when it has not started.
    qint64 PidOf(const QString& name) const
    {
        QFile f(FDir.filePath(name) + ".pid");
        // trimmed removes the newline that echo writes; a missing pid file gives 0.
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
    QStringList ArgsOf(const QString& name) const
    {
        QFile f(FDir.filePath(name) + ".args");
        if (!f.open(QIODevice::ReadOnly)) return {};
        // Returns an empty list when the script never ran and wrote no args file.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir FDir;
    QByteArray FSaved;
};

}   // namespace

class tst_Export : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function; Brazilian Portuguese formats give a decimal comma, a
    // thousands dot and day/month/year dates, as the expected texts assume.
    void init() { FormatSettings() = TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // ---- exportar_excel2

    void excel2WritesEveryFieldByItsType()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/relatorio.xlsx";
        // The listing taken beforehand proves that exactly one file appears and no temporary file
        // is left.
        const QStringList before = Files(fx.Folder());
        MessageBoxRecorder rec;
        rec.answers << mrNo;
        f->exportar_excel2(q.get(), path);

        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].text, kDone);
        QCOMPARE(rec.shown[0].caption, QString(".:: Processo Concluído ::."));
        QCOMPARE(rec.shown[0].buttons, mbYes | mbNo);
        // The export walks the query to its end.
        QVERIFY(q->Eof());
        QCOMPARE(Files(fx.Folder()).size(), before.size() + 1);
        QVERIFY(Files(fx.Folder()).contains("relatorio.xlsx"));

        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        // The workbook holds the report sheet plus an empty second sheet.
        QCOMPARE(book.sheetNames, (QStringList{"Relatório", "Sheet2"}));
        QVERIFY(book.sheets[1].cells.isEmpty());
        const XlsxSheet& s = book.sheets[0];
        QCOMPARE(s.rowCount(), 4);
        // This route writes no column widths.
        QVERIFY(s.widths.isEmpty());
        // Rows and columns are 1-based: the header is row 1 and the data starts at row 2.
        for (int c = 0; c < kHeader.size(); ++c) QCOMPARE(s.at(1, c + 1), Text(kHeader[c]));
        // Small integers and times are their display text; decimals come as floating point from a database
        // that keeps no decimals (ENABLE BCD off, as the module's). Nulls: 0 for floating point and integers,
        // nothing for dates (day zero would read as 30/12/1899) and for the types written as text.
        const QList<QList<XlsxCell>> rows{
            {Number(1), Number(1234.5), Number(42), Text("7"), Number(10.25), Date(EncodeDate(2026, 3, 1)),
             Date(EncodeDate(2026, 3, 2) + EncodeTime(13, 45, 10)), Text("08:30:00"), Text("obs longa, com vírgula"),
             Text("00123")},
            {Number(2), Number(0), Number(0), Text(""), Number(0), Text(""), Text(""), Text(""), Text(""), Text("")},
            {Number(3), Number(-0.5), Number(2147483647), Text("-3"), Number(0.1), Date(EncodeDate(1999, 12, 31)),
             Date(EncodeDate(2026, 12, 15)), Text("23:59:59"), Text("x"), Text("Frigorífico Ôk")},
        };
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const XlsxCell got = s.at(r + 2, c + 1);
                // On failure, the message names the cell and shows the kind and value of both the
                // actual and the expected cell.
                if (!(got == rows[r][c]))
                    QFAIL(qPrintable(QString("row %1 col %2: %3(%4), expected %5(%6)")
                                         .arg(r + 2)
                                         .arg(c + 1)
                                         .arg(got.kind, got.value.toString(), rows[r][c].kind, rows[r][c].value.toString())));
            }
        // Dates carry a date format: whole days without the time, date-times with it.
        const QByteArray styles = XlsxPart(path, "xl/styles.xml");
        // The date formats are checked in the raw styles part of the file, since the cell reading
        // gives only the kind.
        QVERIFY(styles.contains("formatCode=\"dd/mm/yyyy\""));
        QVERIFY(styles.contains("formatCode=\"dd/mm/yyyy hh:mm:ss\""));
    }

    // Each field type of the database layer and the cell it becomes: floating point as a number, 32-bit
    // integers as integers, dates as date-times, every other type (small integers, decimals, times, texts)
    // as its display text; a null as 0 or as empty text by the same rule.
    void excel2CellByFieldType_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("literal");
        // Decides whether NUMERIC arrives as ftBCD (decimals kept) or as ftFloat.
        QTest::addColumn<bool>("decimals");   // the database keeps decimals (ENABLE BCD=TRUE)
        QTest::addColumn<QString>("format");   // display format of the field
        QTest::addColumn<int>("type");
        QTest::addColumn<XlsxCell>("cell");
        QTest::addColumn<XlsxCell>("nullCell");
        using platform::db::TFieldType;
        QTest::newRow("floating point") << "DOUBLE PRECISION"
                                        << "1234.5" << false << "" << int(TFieldType::ftFloat) << Number(1234.5) << Number(0);
        QTest::newRow("integer") << "INTEGER"
                                 << "-42" << false << "" << int(TFieldType::ftInteger) << Number(-42) << Number(0);
        QTest::newRow("small integer") << "SMALLINT"
                                       << "7" << false << "" << int(TFieldType::ftSmallint) << Text("7") << Text("");
        // With format "#,0" and Brazilian settings, 1234 displays as "1.234"; a small integer is
        // written as its display text, so the cell is Text.
        QTest::newRow("small integer, formatted")
            << "SMALLINT"
            << "1234" << false << "#,0" << int(TFieldType::ftSmallint) << Text("1.234") << Text("");
        QTest::newRow("decimal") << "NUMERIC(15,2)"
                                 << "10.25" << true << "" << int(TFieldType::ftBCD) << Text("10,25") << Text("");
        QTest::newRow("decimal, formatted") << "NUMERIC(15,2)"
                                            << "1234.5" << true << "#,0.00" << int(TFieldType::ftBCD) << Text("1.234,50")
                                            << Text("");
        // With ENABLE BCD off, the same NUMERIC column arrives as ftFloat and becomes a number
        // cell.
        QTest::newRow("decimal where decimals are floating point")
            << "NUMERIC(15,2)"
            << "10.25" << false << "" << int(TFieldType::ftFloat) << Number(10.25) << Number(0);
        QTest::newRow("date") << "DATE"
                              << "'2026-03-01 00:00:00'" << false << "" << int(TFieldType::ftDateTime)
                              << Date(EncodeDate(2026, 3, 1)) << Text("");
        // A time is written as its display text, not as a date-time number.
        QTest::newRow("time") << "TIME"
                              << "'08:30:05'" << false << "" << int(TFieldType::ftTime) << Text("08:30:05") << Text("");
        QTest::newRow("time, formatted") << "TIME"
                                         << "'18:05:00'" << false << "hh:nn" << int(TFieldType::ftTime) << Text("18:05")
                                         << Text("");
        QTest::newRow("text") << "VARCHAR(40)"
                              << "'0042'" << false << "" << int(TFieldType::ftString) << Text("0042") << Text("");
        QTest::newRow("memo") << "TEXT"
                              << "'linha 1, linha 2'" << false << "" << int(TFieldType::ftString) << Text("linha 1, linha 2")
                              << Text("");
    }
    void excel2CellByFieldType()
    {
        QFETCH(QString, declared);
        QFETCH(QString, literal);
        QFETCH(bool, decimals);
        QFETCH(QString, format);
        QFETCH(int, type);
        QFETCH(XlsxCell, cell);
        QFETCH(XlsxCell, nullCell);
        ErpdbFixture fx;
        // The parameter is set before the table is created and the query opened, so the driver
        // types the column by it.
        fx.Database().Params().SetValue("ENABLE BCD", decimals ? "TRUE" : "FALSE");
        fx.Exec(QString("CREATE TABLE talvo_ven.t_tipo (ord INTEGER, v %1);"
                        "INSERT INTO talvo_ven.t_tipo VALUES (1, %2); INSERT INTO talvo_ven.t_tipo VALUES (2, NULL);")
                    .arg(declared, literal));
        auto q = NewQuery("Data_Base");
        q->SQL() << "select v from talvo_ven.t_tipo order by ord";
        q->Open();
        // Checks the type the driver reported first, so that a wrong cell points at the export and
        // not at the typing.
        QCOMPARE(platform::db::FieldTypeName(q->Fields(0).DataType()),
                 platform::db::FieldTypeName(platform::db::TFieldType(type)));
        // An empty format leaves the default display text.
        q->Fields(0).SetDisplayFormat(format);
        XlsxBook book;
        Excel2ThenRead(q.get(), fx.Folder() + "/tipo.xlsx", book);
        // Excel2ThenRead's failures only return from the helper, so the test stops here before
        // reading book.
        if (QTest::currentTestFailed()) return;
        // Row 2 holds the value and row 3 holds the null.
        QCOMPARE(book.sheets[0].at(2, 1), cell);
        QCOMPARE(book.sheets[0].at(3, 1), nullCell);
    }

    void excel2OnAnEmptyQueryWritesTheHeaderAndStillAsks()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        XlsxBook book;
        // With no rows, the helper still sees the question asked after the export.
        Excel2ThenRead(OpenRows("where ord > 99").get(), fx.Folder() + "/vazio.xlsx", book);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(book.sheets[0].rowCount(), 1);
        // Only the header row is written; column 10 is its last name, "nome".
        QCOMPARE(book.sheets[0].at(1, 10), Text("nome"));
    }

    void excel2AgainAddsAnEmptySheetAndOverwritesWithoutAsking()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/duas.xlsx";
        // The old file is replaced without the overwrite question: both recorded dialogs are
        // questions asked after an export.
        Write(path, "older file");
        MessageBoxRecorder rec;
        rec.answers << mrNo << mrNo;
        f->exportar_excel2(q.get(), path);
        f->exportar_excel2(q.get(), path);
        QCOMPARE(rec.shown.size(), 2);
        QCOMPARE(rec.shown[1].text, kDone);
        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        // Each export into the same file adds another empty sheet.
        QCOMPARE(book.sheetNames, (QStringList{"Relatório", "Sheet2", "Sheet3"}));
        // The query is at its end after the first export, yet the second export still writes all
        // three rows, so the export starts from the first row itself.
        QCOMPARE(book.sheets[0].rowCount(), 4);
        QCOMPARE(book.sheets[0].at(4, 10), Text("Frigorífico Ôk"));
    }

    void excel2FailuresShowOneMessageAndLeaveNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");   // a file of that name was there before
        QTest::addColumn<bool>("badValue");   // a field read fails on the last row
        QTest::addColumn<QString>("reason");   // the message's second line holds this
        // Each row sets the file name inside saida, whether a file of that name exists first,
        // whether the last row's qtd is corrupted, and the reason text expected.
        QTest::newRow("missing folder") << "nao/existe/rel.xlsx" << false << false << "não existe";
        QTest::newRow("a folder in the way") << "pasta" << false << false << "é uma pasta";
        QTest::newRow("field read fails midway") << "rel.xlsx" << false << true << "não é número";
        QTest::newRow("field read fails, old file kept") << "rel.xlsx" << true << true << "não é número";
    }

    void excel2FailuresShowOneMessageAndLeaveNoFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(bool, badValue);
        QFETCH(QString, reason);
        ErpdbFixture fx;
        MakeTable(fx);
        const QString out = fx.Folder() + "/saida";
        // Also creates saida/pasta, so the "pasta" row targets a folder.
        QVERIFY(QDir().mkpath(out + "/pasta"));
        const QString path = out + "/" + name;
        if (existing) Write(path, "older file");
        const QStringList before = Files(out);
        auto q = OpenRows();
        if (badValue) {
            // With cached updates, the text is posted into the integer field qtd in memory only;
            // reading it as a number fails once the export reaches the last row.
            q->SetCachedUpdates(true);
            q->Last();
            q->Edit();
            q->FieldByName("qtd").SetValue(QString("não é número"));
            q->Post();
        }
        auto f = NewWindow();
        MessageBoxRecorder rec;
        f->exportar_excel2(q.get(), path);
        QCOMPARE(rec.shown.size(), 1);
        const QStringList lines = rec.shown[0].text.split(u'\n');
        // The message has exactly two lines: the fixed kExcel2Error text, then the reason.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], kExcel2Error);
        QVERIFY2(lines[1].contains(reason), qPrintable(lines[1]));
        QCOMPARE(rec.shown[0].icon, TMsgDlgType::mtInformation);
        QCOMPARE(rec.shown[0].buttons, int(mbOK));
        // The listing is unchanged: no partial or temporary file, and an older file keeps its
        // contents.
        QCOMPARE(Files(out), before);
        if (existing) QCOMPARE(Contents(path), QByteArray("older file"));
        // The writer is not left in its writing state, which the export afterwards relies on.
        QVERIFY(!f->XLS->Writing());
        // The window still exports afterwards.
        rec.answers << mrNo;
        f->exportar_excel2(OpenRows().get(), out + "/depois.xlsx");
        QCOMPARE(rec.shown.last().text, kDone);
        QVERIFY(ReadXlsx(out + "/depois.xlsx").ok);
    }

    // ---- abrir_planilha, with the desktop's opener replaced through PATH

    void yesOpensTheWorkbook_data()
    {
        // Data rows trace the routes: exit code 0 keeps the desktop opener; 3 makes it fail so
        // soffice is tried; no soffice, or soffice exiting with 5, ends in the warning; -1 leaves
        // the opener running, which still counts as the desktop route.
        QTest::addColumn<int>("desktopRc");   // exit code of the desktop's opener; negative: it stays running
        QTest::addColumn<bool>("office");   // LibreOffice installed
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("officeRc");   // exit code of LibreOffice
        QTest::newRow("desktop application") << 0 << true << "desktop" << 0;
        QTest::newRow("LibreOffice Calc") << 3 << true << "office" << 0;
        QTest::newRow("neither: the warning") << 3 << false << "warning" << 0;
        QTest::newRow("LibreOffice dies at once: the warning") << 3 << true << "warning" << 5;
        QTest::newRow("opener in the foreground") << -1 << true << "desktop" << 0;
    }

    void yesOpensTheWorkbook()
    {
        QFETCH(int, desktopRc);
        QFETCH(bool, office);
        QFETCH(QString, route);
        QFETCH(int, officeRc);
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/abrir.xlsx";
        // The scripts receive the absolute path, so the comparisons use it.
        const QString file = QFileInfo(path).absoluteFilePath();
        FakePath fake;
        const QString opener = fake.Add("xdg-open", desktopRc);
        const QString calc = office ? fake.Add("soffice", officeRc) : QString();
        MessageBoxRecorder rec;
        // Yes to the question after the export makes the window try to open the workbook.
        rec.answers << mrYes;
        // The window's events go on while the opener is watched: this one runs inside the export.
        bool inside = false, ranInside = false;
        // A zero-delay timer fires only when events are processed; ranInside becomes true only if
        // that happens while inside is still true.
        QTimer::singleShot(0, [&] { ranInside = inside; });
        inside = true;
        f->exportar_excel2(q.get(), path);
        inside = false;
        QVERIFY(ranInside);
        // The process still exists when the export returns, so the export did not wait for it to
        // end; SIGTERM stops it.
        if (desktopRc < 0) {
            // Not waited for: still running when the export returned.
            const qint64 pid = fake.PidOf("xdg-open");
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid_t(pid), 0), 0);
            ::kill(pid_t(pid), SIGTERM);
        }
        // Every route tries the desktop opener first, with the file as its only argument.
        QCOMPARE(fake.ArgsOf("xdg-open"), QStringList{file});
        QVERIFY(QFileInfo(path).size() > 0);
        if (route == "desktop") {
            QCOMPARE(rec.shown.size(), 1);
            // On the desktop route, ExcelApp holds the opener's path and OpenOffice stays null.
            QCOMPARE(f->ExcelApp.toString(), opener);
            QVERIFY(f->OpenOffice.isNull());
        } else if (route == "office") {
            QCOMPARE(rec.shown.size(), 1);
            // Retried until the args file appears.
            QTRY_COMPARE(fake.ArgsOf("soffice"), (QStringList{"--calc", file}));
            QVERIFY(f->ExcelApp.isNull());
            QCOMPARE(f->OpenOffice.toString(), calc);
            QVERIFY(f->OpenDesktop.toLongLong() > 0);
            // DocOpenOffice holds the workbook as a file URL.
            QCOMPARE(f->DocOpenOffice.toString(), QUrl::fromLocalFile(file).toString());
        } else {
            // In the warning route, a second dialog follows the question, and neither program is
            // kept.
            QCOMPARE(rec.shown.size(), 2);
            QCOMPARE(rec.shown[1].caption, QString(".:: Advertência ::."));
            QCOMPARE(rec.shown[1].text, kNoOpener);
            QCOMPARE(rec.shown[1].icon, TMsgDlgType::mtWarning);
            QVERIFY(f->ExcelApp.isNull() && f->OpenOffice.isNull());
        }
    }

    // ---- exportar_excel

    void excelReadsTheCellTypeFromTheText()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/excel.xlsx";
        MessageBoxRecorder rec;
        // A column count of 0 exports every field, as the 10-column header check shows.
        f->exportar_excel(q.get(), path, 0);
        QCOMPARE(rec.shown.size(), 1);
        // This route asks no question; it only reports success.
        QCOMPARE(rec.shown[0].text, QString("Relatório exportado com sucesso"));
        QCOMPARE(rec.shown[0].icon, TMsgDlgType::mtInformation);
        QVERIFY(q->Eof());
        // The window's cursor is back to the arrow once the export ends.
        QCOMPARE(f->cursor().shape(), Qt::ArrowCursor);

        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        QCOMPARE(book.sheetNames.size(), 1);
        const XlsxSheet& s = book.sheets[0];
        for (int c = 0; c < kHeader.size(); ++c) QCOMPARE(s.at(1, c + 1), Text(kHeader[c]));
        // Digits read as a number (even in a text field), a bare date as a date, a date with a time
        // as text; a null is an empty cell.
        const QList<XlsxCell> first{Number(1),
                                    Number(1234.5),
                                    Number(42),
                                    Number(7),
                                    Number(10.25),
                                    Date(EncodeDate(2026, 3, 1)),
                                    Text("02/03/2026 13:45:10"),
                                    Text("08:30:00"),
                                    Text("obs longa, com vírgula"),
                                    Number(123)};
        for (int c = 0; c < first.size(); ++c) QCOMPARE(s.at(2, c + 1), first[c]);
        QCOMPARE(s.at(3, 1), Number(2));
        // The all-null row 3 writes no cells past column 1.
        for (int c = 2; c <= 10; ++c) QVERIFY2(!s.cells.contains({3, c}), qPrintable(QString::number(c)));
        QCOMPARE(s.at(4, 3), Number(2147483647));
        QCOMPARE(s.at(4, 7), Date(EncodeDate(2026, 12, 15)));
        QCOMPARE(s.at(4, 10), Text("Frigorífico Ôk"));
        // Widths grow only: header length + 3, value text length + 10; the rest keep the default.
        auto width = [&](int col) { return s.widths.value(col, -1); };
        QVERIFY(qAbs(width(2) - 13) < 1);   // "Valor (R$)"
        // Here 19 characters + 10 gives 29; the other columns follow the same rule, e.g. 10 + 10 =
        // 20 for column 3.
        QVERIFY(qAbs(width(7) - 29) < 1);   // "02/03/2026 13:45:10"
        QVERIFY(qAbs(width(9) - 32) < 1);   // "obs longa, com vírgula"
        QVERIFY(qAbs(width(10) - 24) < 1);   // "Frigorífico Ôk"
        QVERIFY(qAbs(width(3) - 20) < 1);   // "2147483647"
        // Column 1 keeps the default width, so it has no entry.
        QCOMPARE(width(1), -1.0);
    }

    // LibreOffice Calc opens what both routines write and finds the cells, with their types, that our
    // own reading of the files finds.
    // A text longer than a cell holds is cut with a marker and the user is told how many cells were; a column is
    // never wider than a spreadsheet allows.
    void longTextsAreCutAndColumnsCapped_data()
    {
        QTest::addColumn<QString>("route");
        // The same table goes through each export route.
        QTest::newRow("exportar_excel") << "excel";
        QTest::newRow("exportar_excel2") << "excel2";
    }
    void longTextsAreCutAndColumnsCapped()
    {
        QFETCH(QString, route);
        ErpdbFixture fx;
        fx.Database();
        // The first text is 'a' plus 40000 'x', 40001 characters in all, over the 32767 that a
        // cell holds.
        fx.Exec("CREATE TABLE talvo_ven.t_longo (ord INTEGER, texto TEXT);"
                "INSERT INTO talvo_ven.t_longo VALUES (1, 'a" +
                QString(40000, u'x') +
                "');"
                "INSERT INTO talvo_ven.t_longo VALUES (2, 'curto');");
        auto q = NewQuery("Data_Base");
        q->SQL() << "select ord, texto from talvo_ven.t_longo order by ord";
        q->Open();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/longo.xlsx";
        MessageBoxRecorder rec;
        // Ok answers the warning about the cut; No answers exportar_excel2's question and is never
        // used by exportar_excel.
        rec.answers << mrOk << mrNo;
        if (route == "excel") f->exportar_excel(q.get(), path, 0);
        else f->exportar_excel2(q.get(), path);
        QCOMPARE(rec.shown.size(), 2);
        QCOMPARE(rec.shown[0].text,
                 QString("1 célula tinha mais de 32767 caracteres, o máximo de uma célula da planilha, e foi "
                         "cortada (o texto termina em \"[…]\")."));
        QCOMPARE(rec.shown[0].icon, TMsgDlgType::mtWarning);
        QCOMPARE(rec.shown[1].text, route == "excel" ? QString("Relatório exportado com sucesso") : kDone);
        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        const QString cut = book.sheets[0].at(2, 2).value.toString();
        // The cut text, marker included, is exactly 32767 characters long and still starts with
        // the original 'a'.
        QCOMPARE(cut.size(), 32767);
        QVERIFY(cut.startsWith("axx") && cut.endsWith(QString("x[…]")));
        QCOMPARE(book.sheets[0].at(3, 2), Text("curto"));
        // Only exportar_excel writes widths, and this column's width is capped at 255.
        if (route == "excel")
            QVERIFY2(qAbs(book.sheets[0].widths.value(2) - 255) < 1, qPrintable(QString::number(book.sheets[0].widths.value(2))));
    }

    void calcReadsTheSameCells()
    {
        // The test is skipped when no Calc program is found.
        if (CalcProgram().isEmpty()) QSKIP("LibreOffice Calc is not installed");
        ErpdbFixture fx;
        MakeTable(fx);
        auto f = NewWindow();
        const QString viaWriter = fx.Folder() + "/direto.xlsx", viaApplication = fx.Folder() + "/planilha.xlsx";
        MessageBoxRecorder rec;
        rec.answers << mrNo;
        f->exportar_excel2(OpenRows().get(), viaWriter);
        f->exportar_excel(OpenRows().get(), viaApplication, 0);
        QCOMPARE(rec.shown.size(), 2);

        const QStringList paths{viaWriter, viaApplication};
        // Calc reads both files; the comparison runs over the keys from both readings, so a cell
        // that only one side sees also fails.
        const QList<XlsxBook> byCalc = ReadWithCalc(paths);
        auto Shown = [](const XlsxCell& c) { return QString("%1(%2)").arg(c.kind, c.value.toString()); };
        QCOMPARE(byCalc.size(), 2);
        for (int b = 0; b < paths.size(); ++b) {
            const XlsxBook ours = ReadXlsx(paths[b]);
            QVERIFY(ours.ok);
            QVERIFY2(byCalc[b].ok, qPrintable(paths[b]));
            QCOMPARE(byCalc[b].sheetNames, ours.sheetNames);
            for (int s = 0; s < ours.sheets.size(); ++s) {
                auto keys = ours.sheets[s].cells.keys() + byCalc[b].sheets[s].cells.keys();
                // The first sheet must have more than 30 cells, so that an empty reading on both
                // sides cannot pass.
                QVERIFY(s > 0 || keys.size() > 30);
                for (const auto& k : keys) {
                    const XlsxCell want = ours.sheets[s].at(k.first, k.second);
                    const XlsxCell got = byCalc[b].sheets[s].at(k.first, k.second);
                    if (!(got == want))
                        QFAIL(qPrintable(QString("%1, sheet %2, row %3 col %4: Calc reads %5, expected %6")
                                             .arg(paths[b])
                                             .arg(s + 1)
                                             .arg(k.first)
                                             .arg(k.second)
                                             .arg(Shown(got), Shown(want))));
                }
            }
        }
    }

    void excelColumnCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");   // -1: refused
        // A count above the 10 fields, or a negative count, is refused with an Exception before
        // any dialog appears or any file is written.
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("all") << 10 << 10;
        QTest::newRow("more than the fields") << 11 << -1;
        QTest::newRow("negative") << -1 << -1;
    }

    void excelColumnCount()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/colunas.xlsx";
        MessageBoxRecorder rec;
        if (columns < 0) {
            // The call is made again to read the exception's message, which names the count and
            // the field total.
            QVERIFY_THROWS_EXCEPTION(Exception, f->exportar_excel(q.get(), path, count));
            try {
                f->exportar_excel(q.get(), path, count);
            } catch (const Exception& e) {
                QCOMPARE(e.Message(), QString("Não é possível exportar %1 colunas: a consulta tem 10 campos.").arg(count));
            }
            QVERIFY(rec.shown.isEmpty());
            QVERIFY(!QFile::exists(path));
            return;
        }
        f->exportar_excel(q.get(), path, count);
        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        int maxCol = 0;
        // Finds the highest column index among the written cells.
        for (auto it = book.sheets[0].cells.cbegin(); it != book.sheets[0].cells.cend(); ++it)
            maxCol = qMax(maxCol, it.key().second);
        QCOMPARE(maxCol, columns);
    }

    void excelOnAnEmptyQueryWritesNoHeader()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows("where ord > 99");
        auto f = NewWindow();
        const QString path = fx.Folder() + "/vazio.xlsx";
        MessageBoxRecorder rec;
        // Unlike exportar_excel2, an empty query writes no header at all; only the success dialog
        // appears.
        f->exportar_excel(q.get(), path, 0);
        QCOMPARE(rec.shown.size(), 1);
        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        QVERIFY(book.sheets[0].cells.isEmpty());
    }

    void excelAsksBeforeOverwriting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(mrNo);
        QTest::newRow("yes") << int(mrYes);
    }

    void excelAsksBeforeOverwriting()
    {
        QFETCH(int, answer);
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto f = NewWindow();
        const QString path = fx.Folder() + "/existe.xlsx";
        Write(path, "older file");
        MessageBoxRecorder rec;
        // The one queued answer goes to the overwrite question.
        rec.answers << answer;
        f->exportar_excel(q.get(), path, 0);
        QCOMPARE(rec.shown[0].text, kOverwrite);
        QCOMPARE(rec.shown[0].icon, TMsgDlgType::mtWarning);
        QCOMPARE(rec.shown[0].buttons, mbYes | mbNo);
        if (answer == mrNo) {
            QCOMPARE(rec.shown.size(), 1);
            QCOMPARE(Contents(path), QByteArray("older file"));
            // After No, the file keeps its old contents and the query is not read.
            QVERIFY(!q->Eof());
        } else {
            // After Yes, the success dialog follows the question.
            QCOMPARE(rec.shown.size(), 2);
            QVERIFY(ReadXlsx(path).ok);
        }
    }

    void excelFailingMidwayRestoresTheCursorAndLeavesNoFile()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        q->SetCachedUpdates(true);
        q->Last();
        q->Edit();
        q->FieldByName("qtd").SetValue(QString("não é número"));
        q->Post();
        auto f = NewWindow();
        QList<Qt::CursorShape> shapes;
        // Each row move records the window's cursor, which shows the wait cursor during the
        // export.
        q->AfterScroll = [&](QObject*) { shapes << f->cursor().shape(); };
        const QString path = fx.Folder() + "/falha.xlsx";
        const QStringList before = Files(fx.Folder());
        MessageBoxRecorder rec;
        // The conversion error from the corrupted last row reaches the caller.
        QVERIFY_THROWS_EXCEPTION(EConvertError, f->exportar_excel(q.get(), path, 0));
        QVERIFY(!shapes.isEmpty());
        QVERIFY(shapes.contains(Qt::WaitCursor));
        // The arrow cursor is restored, no dialog appears and no file is left after the failure.
        QCOMPARE(f->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(rec.shown.isEmpty());
        QCOMPARE(Files(fx.Folder()), before);
    }

    // ---- exportar_pdf

    void pdfWritesTheReportAndKeepsTheSettings()
    {
        QTemporaryDir dir;
        auto rows = fixture::MakeRows(1, 1, 2, 3);
        fixture::TFixtureReport r(rows.get());
        auto f = NewWindow();
        const QString path = dir.filePath("rel.pdf");
        MessageBoxRecorder rec;
        // The export leaves the report set for PDF output to that path, with no print dialog.
        f->exportar_pdf(&r.report, path);
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].text, QString("Relatório exportado com sucesso"));
        QCOMPARE(r.report.DeviceType, platform::report::dtPDFFile);
        QCOMPARE(r.report.TextFileName, path);
        QVERIFY(!r.report.ShowPrintDialog);
        QVERIFY(PdfText(path).contains("CLIENTE 00005"));
        QCOMPARE(Files(dir.path()), QStringList{"rel.pdf"});

        // An existing file: asked first; No leaves it.
        Write(path, "older file");
        rec.answers << mrNo;
        // With an existing file, No to the overwrite question leaves it unchanged: two dialogs in
        // all so far.
        f->exportar_pdf(&r.report, path);
        QCOMPARE(rec.shown.size(), 2);
        QCOMPARE(rec.shown[1].text, kOverwrite);
        QCOMPARE(Contents(path), QByteArray("older file"));
        rec.answers << mrYes;
        f->exportar_pdf(&r.report, path);
        // Yes adds the question and the success message, four dialogs in all.
        QCOMPARE(rec.shown.size(), 4);
        QVERIFY(PdfText(path).contains("CLIENTE 00005"));
    }

    void pdfFailureReachesTheCaller()
    {
        auto rows = fixture::MakeRows(1, 1, 1, 1);
        fixture::TFixtureReport r(rows.get());
        auto f = NewWindow();
        MessageBoxRecorder rec;
        // A PDF failure is not shown in a dialog; it reaches the caller as an Exception.
        QVERIFY_THROWS_EXCEPTION(Exception, f->exportar_pdf(&r.report, "/nao/existe/rel.pdf"));
        QVERIFY(rec.shown.isEmpty());
    }
};

QTEST_MAIN(tst_Export)
#include "tst_export.moc"
