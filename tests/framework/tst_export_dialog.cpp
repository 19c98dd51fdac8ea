/*
 * Tests the export dialog TF_RelatorioExportar in pt-BR: its layout, how it names PDF files, the
 * message for an empty path, saving a fixture report to Excel and PDF from a typed or chosen path,
 * the save dialog's filter and language, and how exportar_relatorio opens it modally. Each test
 * builds the dialog through the Dialog helper, which also brings up the hidden report window
 * F_Print_Form5 and must take it down again. Save tests first create table t_dlg through
 * ErpdbFixture and hand the dialog a query over it plus a fixture report. Modal windows that would
 * block a click are answered ahead of time, by WhenShown callbacks or by answers queued on a
 * MessageBoxRecorder.
 */
#include "XlsxReader.h"
#include "framework/C_Print_Form5.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/app/Application.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Query.h"
#include "platform/i18n/Translation.h"
#include "platform/ui/Glyphs.h"
#include "report/ReportFixture.h"
#include "support/ErpdbFixture.h"
#include "support/Windows.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

using namespace platform::app;
using platform::db::NewQuery;
using platform::db::TQuery;

namespace {

// The message expected when Salvar is pressed with an empty path; it is compared word for word, so
// any change to the dialog's wording must be made here too.
const QString kNoPath = "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!";

// Holds one export dialog for a test; the report window is kept in a QPointer so a test can see it
// go null when that window is destroyed.
struct Dialog {
    TF_RelatorioExportar* f = nullptr;
    QPointer<TF_Print_Form5> exporter;
    Dialog()
    {
        // CreateForm fills the global F_RelatorioExportar; RemoveComponent then detaches the form
        // from the application, so the Free in the destructor ends it within the test.
        Application()->CreateForm(F_RelatorioExportar);
        f = F_RelatorioExportar;
        Application()->RemoveComponent(f);
        // Read after CreateForm because the report window already exists by then, as
        // layoutAndTheHiddenReportWindow checks.
        exporter = F_Print_Form5;
    }
    ~Dialog()
    {
        // The global is cleared only while it still points at this dialog, so a global set to
        // another form in the meantime is left alone.
        if (F_RelatorioExportar == f) F_RelatorioExportar = nullptr;
        f->Free();
    }
    // Returns false if the window is not active within QTest's default wait; callers QVERIFY it
    // because the later focus and key steps need an active window.
    bool ShowActive()
    {
        f->Show();
        f->activateWindow();
        return QTest::qWaitForWindowActive(f);
    }
};

// Asks the fixture for its database, then creates talvo_ven.t_dlg with two rows: codigo 1 'Alfa'
// and codigo 2 'Beta'.
void MakeTable(ErpdbFixture& fx)
{
    fx.Database();
    fx.Exec("CREATE TABLE talvo_ven.t_dlg (codigo INTEGER, nome VARCHAR(20));"
            "INSERT INTO talvo_ven.t_dlg VALUES (1, 'Alfa');"
            "INSERT INTO talvo_ven.t_dlg VALUES (2, 'Beta');");
}

std::unique_ptr<TQuery> OpenRows()
{
    // Opened on the "Data_Base" connection and ordered by codigo, so the rows always come back as
    // Alfa, then Beta.
    auto q = NewQuery("Data_Base");
    q->SQL() << "select codigo, nome from talvo_ven.t_dlg order by codigo";
    q->Open();
    return q;
}

// Answers the save dialog, once it shows, by typing `file` into its name field and pressing Enter.
void AnswerSaveDialog(const QString& file, QObject* owner)
{
    // The hook fires for the widget named "SaveDialog1" and lives only as long as `owner`.
    WhenShown(
        "SaveDialog1",
        [file](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
            if (edit) {
                // Set at once: typed letter by letter, a path opens the name completer over the field.
                edit->setText(file);
                // Return accepts the dialog with the file name just set.
                QTest::keyClick(edit, Qt::Key_Return);
            }
            // Never left open: a test that did not get its answer fails instead of waiting.
            if (w->isVisible()) static_cast<QDialog*>(w)->reject();
        },
        owner);
}

}   // namespace

class tst_ExportDialog : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so decimals and messages always follow pt-BR formatting.
    void init() { FormatSettings() = TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // The pointer is declared outside the block so it can be checked after the Dialog has been
    // destroyed.
    void layoutAndTheHiddenReportWindow()
    {
        QPointer<TF_Print_Form5> exporter;
        {
            Dialog d;
            TF_RelatorioExportar* f = d.f;
            QCOMPARE(f->objectName(), QString("F_RelatorioExportar"));
            QCOMPARE(f->Caption(), QString("Exportar"));
            QCOMPARE(f->size(), QSize(489, 168));
            QCOMPARE(f->B_Localiza->Caption(), QString("&Salvar"));
            QCOMPARE(f->B_Localiza->toolTip(), QString("Salvar"));
            QVERIFY(f->b_detalhe->isHidden());
            QVERIFY(f->b_imprime->isHidden());
            QVERIFY(f->b_grafico->isHidden());
            QCOMPARE(f->B_Sair->Caption(), QString("&Sair"));
            QCOMPARE(f->cxComboFormaExportar->count(), 2);
            QCOMPARE(f->cxComboFormaExportar->itemText(0), QString("Excel"));
            QCOMPARE(f->cxComboFormaExportar->itemText(1), QString("PDF"));
            QCOMPARE(f->cxComboFormaExportar->pos(), QPoint(75, 74));
            QCOMPARE(f->caminho->geometry(), QRect(75, 104, 331, 21));
            QCOMPARE(f->b_arquivo->geometry(), QRect(412, 103, 20, 22));
            QVERIFY(!f->b_arquivo->icon().isNull());
            QCOMPARE(f->Label11->text(), QString("Caminho"));
            QCOMPARE(f->Label1->text(), QString("Formato"));
            QCOMPARE(f->SaveDialog1->DefaultExt, QString("xlsx"));
            // The report window already exists, hidden, before the dialog is shown.
            QVERIFY(d.exporter);
            QVERIFY(!d.exporter->isVisible());
            exporter = d.exporter;
            // Once shown, the format combo starts on Excel and the path is empty.
            QVERIFY(d.ShowActive());
            QCOMPARE(f->cxComboFormaExportar->ItemIndex(), 0);
            QVERIFY(f->caminho->text().isEmpty());
        }
        // The hidden report window goes with the dialog.
        QVERIFY(exporter.isNull());
        // Destroying the dialog also clears the report window's global.
        QVERIFY(F_Print_Form5 == nullptr);
    }

    // Traced rows: "rel" gets ".pdf"; ".xlsx" is replaced by ".pdf"; ".PDF" is kept whatever its
    // case; ".txt" is not a known extension, so ".pdf" goes after it.
    void pdfFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare name") << "C:\\temp\\rel"
                                   << "C:\\temp\\rel.pdf";
        QTest::newRow("chosen for the spreadsheet") << "/tmp/rel.xlsx"
                                                    << "/tmp/rel.pdf";
        QTest::newRow("already pdf") << "/tmp/rel.PDF"
                                     << "/tmp/rel.PDF";
        QTest::newRow("other extension") << "/tmp/rel.txt"
                                         << "/tmp/rel.txt.pdf";
    }

    void pdfFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, written);
        QCOMPARE(TF_RelatorioExportar::PdfFileName(path), written);
    }

    void emptyPathShowsTheBoxAndFocusesThePath()
    {
        Dialog d;
        QVERIFY(d.ShowActive());
        // Focus goes to the combo first so that the move to the path field after the message can
        // be observed.
        d.f->cxComboFormaExportar->setFocus();
        QTRY_VERIFY(d.f->cxComboFormaExportar->hasFocus());
        // Records every message box shown while it lives, instead of letting it block.
        MessageBoxRecorder rec;
        QTest::mouseClick(d.f->B_Localiza, Qt::LeftButton);
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].text, kNoPath);
        QCOMPARE(rec.shown[0].icon, TMsgDlgType::mtInformation);
        // Once the message is closed, focus is moved to the empty path field and the dialog stays
        // open.
        QTRY_VERIFY(d.f->caminho->hasFocus());
        QVERIFY(d.f->isVisible());
    }

    void typedPathSavesBothFormatsAndTheDialogStaysOpen()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto rows = fixture::MakeRows(1, 1, 1, 2);
        // q and report are declared before d, so they outlive the dialog that holds raw pointers
        // to them.
        fixture::TFixtureReport report(rows.get());
        Dialog d;
        d.f->Q_Registro = q.get();
        d.f->ppRelatorio = &report.report;
        QVERIFY(d.ShowActive());
        const QString path = fx.Folder() + "/rel";
        d.f->caminho->setFocus();
        QTRY_VERIFY(d.f->caminho->hasFocus());
        // The path is typed key by key, without any extension.
        QTest::keyClicks(d.f->caminho, path);

        MessageBoxRecorder rec;
        // The queued mrNo answers the box shown after the save; one box is expected per save.
        rec.answers << mrNo;
        QTest::mouseClick(d.f->B_Localiza, Qt::LeftButton);
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].caption, QString(".:: Processo Concluído ::."));
        // Excel: the path as typed, no extension added.
        const XlsxBook book = ReadXlsx(path);
        QVERIFY(book.ok);
        QCOMPARE(book.sheetNames.first(), QString("Relatório"));
        QCOMPARE(book.sheets[0].at(3, 2), Text("Beta"));
        QVERIFY(d.f->isVisible());

        // PDF, picked with the keyboard: the path with ".pdf".
        d.f->cxComboFormaExportar->setFocus();
        QTRY_VERIFY(d.f->cxComboFormaExportar->hasFocus());
        // Key_Down moves the combo from Excel (0) to PDF (1).
        QTest::keyClick(d.f->cxComboFormaExportar, Qt::Key_Down);
        QCOMPARE(d.f->cxComboFormaExportar->ItemIndex(), 1);
        // (Alt+S would be ambiguous: "&Salvar" and "&Sair" share the letter.)
        QTest::mouseClick(d.f->B_Localiza, Qt::LeftButton);
        // No answer is queued for the PDF save; its box must show the success text.
        QCOMPARE(rec.shown.size(), 2);
        QCOMPARE(rec.shown[1].text, QString("Relatório exportado com sucesso"));
        QVERIFY(PdfText(path + ".pdf").contains("CLIENTE 00001"));
        QVERIFY(d.f->isVisible());

        // A second Excel save from the same dialog adds a sheet.
        d.f->cxComboFormaExportar->SetItemIndex(0);
        rec.answers << mrNo;
        QTest::mouseClick(d.f->B_Localiza, Qt::LeftButton);
        QCOMPARE(ReadXlsx(path).sheetNames, (QStringList{"Relatório", "Sheet2", "Sheet3"}));
    }

    void fileChosenInTheSaveDialog_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("shown");   // what the path field shows
        QTest::addColumn<QString>("written");   // the file the save writes
        // The save dialog appends the format's extension to the bare name "escolhido", and the
        // save writes that same file.
        QTest::newRow("Excel") << 0 << "escolhido.xlsx"
                               << "escolhido.xlsx";
        QTest::newRow("PDF") << 1 << "escolhido.pdf"
                             << "escolhido.pdf";
    }

    void fileChosenInTheSaveDialog()
    {
        QFETCH(int, format);
        QFETCH(QString, shown);
        QFETCH(QString, written);
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto rows = fixture::MakeRows(1, 1, 1, 2);
        fixture::TFixtureReport report(rows.get());
        Dialog d;
        d.f->Q_Registro = q.get();
        d.f->ppRelatorio = &report.report;
        QVERIFY(d.ShowActive());
        d.f->cxComboFormaExportar->SetItemIndex(format);
        QObject scope;
        // The name is given without an extension, so the extension shown depends on the format
        // chosen above.
        AnswerSaveDialog(fx.Folder() + "/escolhido", &scope);
        QTest::mouseClick(d.f->b_arquivo, Qt::LeftButton);
        QCOMPARE(d.f->caminho->text(), fx.Folder() + "/" + shown);

        MessageBoxRecorder rec;
        rec.answers << mrNo;
        // The folder is listed before and after the save to prove that exactly one new file, the
        // expected one, appears.
        const QStringList before = QDir(fx.Folder()).entryList(QDir::Files);
        QTest::mouseClick(d.f->B_Localiza, Qt::LeftButton);
        QCOMPARE(rec.shown.size(), 1);
        const QStringList after = QDir(fx.Folder()).entryList(QDir::Files);
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY2(after.contains(written), qPrintable(after.join(", ")));
    }

    // The save dialog offers the files of the chosen format and speaks Portuguese; "Salvar" shows
    // the save glyph, not the search one.
    void saveDialogFollowsTheFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("filter");
        QTest::newRow("Excel") << 0 << "Planilha Excel (*.xlsx)";
        QTest::newRow("PDF") << 1 << "Documento PDF (*.pdf)";
    }
    void saveDialogFollowsTheFormat()
    {
        QFETCH(int, format);
        QFETCH(QString, filter);
        // Switched to Portuguese so the dialog's buttons read "Salvar" and "Cancelar".
        platform::i18n::SwitchLanguage(platform::i18n::LangPortuguese);
        Dialog d;
        QVERIFY(d.ShowActive());
        // Glyphs are compared as rendered 16-pixel images.
        const QImage salvar = platform::ui::Glyph("salvar").pixmap(16).toImage();
        QCOMPARE(d.f->B_Localiza->icon().pixmap(16).toImage(), salvar);
        QVERIFY(salvar != platform::ui::Glyph("localiza").pixmap(16).toImage());
        d.f->cxComboFormaExportar->SetItemIndex(format);
        QStringList filters, buttons;
        QObject scope;
        WhenShown(
            "SaveDialog1",
            [&](QWidget* w) {
                auto* fd = static_cast<QFileDialog*>(w);
                filters = fd->nameFilters();
                for (QDialogButtonBox* box : fd->findChildren<QDialogButtonBox*>())
                    for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
                // Rejecting the dialog must leave the path field empty, as the last check
                // confirms.
                fd->reject();
            },
            &scope);
        QTest::mouseClick(d.f->b_arquivo, Qt::LeftButton);
        QCOMPARE(filters, QStringList({filter}));
        QVERIFY2(buttons.contains("Salvar") && buttons.contains("Cancelar"), qPrintable(buttons.join('|')));
        QVERIFY(d.f->caminho->text().isEmpty());
    }

    void exportarRelatorioShowsTheDialogModally()
    {
        ErpdbFixture fx;
        MakeTable(fx);
        auto q = OpenRows();
        auto rows = fixture::MakeRows(1, 1, 1, 1);
        fixture::TFixtureReport report(rows.get());
        TF_Print_Form5* f = nullptr;
        // The report window is created, detached from the application and owned by the unique_ptr
        // for the whole test.
        Application()->CreateForm(f);
        Application()->RemoveComponent(f);
        std::unique_ptr<TF_Print_Form5> window(f);

        QObject scope;
        // The flags are set inside the callback and checked after the call, because
        // exportar_relatorio returns only once the modal dialog has closed.
        bool seen = false, handed = false, modal = false, exporter = false, closedByEsc = false;
        WhenShown(
            "F_RelatorioExportar",
            [&](QWidget* w) {
                auto* dlg = qobject_cast<TF_RelatorioExportar*>(w);
                seen = dlg != nullptr;
                if (!dlg) return;
                // The dialog must receive the same query and report pointers and the column count
                // 3 passed below.
                handed = dlg->Q_Registro == q.get() && dlg->ppRelatorio == &report.report && dlg->NumeroTotalColunas == 3;
                modal = dlg->isModal();
                // The report window global must be set while the dialog is open.
                exporter = F_Print_Form5 != nullptr;
                dlg->activateWindow();
                // Both waits are judged by closedByEsc below: an inactive dialog does not take the Esc.
                (void)QTest::qWaitForWindowActive(dlg);
                dlg->caminho->setFocus();
                QTest::keyClick(dlg->caminho, Qt::Key_Escape);
                (void)QTest::qWaitFor([dlg] { return !dlg->isVisible(); }, 2000);
                closedByEsc = !dlg->isVisible();
                // If Esc did not close the dialog, it is closed here so the modal loop ends and
                // the test cannot hang.
                if (!closedByEsc) dlg->Close();
            },
            &scope);
        window->exportar_relatorio(q.get(), &report.report, 3);
        QVERIFY(seen);
        QVERIFY(handed);
        QVERIFY(modal);
        QVERIFY(exporter);
        QVERIFY(closedByEsc);
        // After the call, both form globals are cleared.
        QVERIFY(F_RelatorioExportar == nullptr);
        QVERIFY(F_Print_Form5 == nullptr);
    }
};

QTEST_MAIN(tst_ExportDialog)
#include "tst_export_dialog.moc"
