/*
 * Tests the accounting-inconsistency window: its layout and grid columns, row order, the
 * 250-character cut of descriptions in the grid, the record count in the footer, the header texts,
 * printing to PDF or through the printer, closing with Escape, freeing while rows are shown, and
 * failure to open. Before each test, init builds a fresh ErpdbFixture with one company, a frozen
 * server clock and three inconsistency rows: two for company 5 and one for company 7. Windows are
 * made with CreateForm, which sets the global F_ProcessarContabilizacaoInconsistencia. Destroy
 * undoes that, and cleanup calls it before the database is dropped, so the window never outlives
 * its connection.
 */
#include "reports/accounting_inconsistency/U_ProcessarContabilizacaoInconsistencia.h"

#include "support/ErpdbFixture.h"
#include "support/Processes.h"

#include "platform/app/Application.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/db/QueryModel.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace platform::app;
using Window = TF_ProcessarContabilizacaoInconsistencia;
using platform::ui::TFooterGrid;

namespace {

// 300 characters of distinct words, so every word can be looked for in the printed text.
QString LongDescription()
{
    // Each word "termoNNN " is nine characters, so 34 words make 306 characters. The first 299 are
    // kept and an X ends the text at exactly 300. Word 30 then starts at character 261, past the
    // grid's 250-character cut.
    QString s;
    for (int i = 1; s.size() < 300; ++i) s += QStringLiteral("termo%1 ").arg(i, 3, 10, QChar('0'));
    return s.left(299) + QStringLiteral("X");
}

QString Squeezed(QString s)
{
    // Removing all whitespace lets text wrapped over several lines in the PDF be matched against
    // the one-line original.
    s.remove(QRegularExpression(QStringLiteral("\\s+")));
    return s;
}

}   // namespace

class tst_Inconsistencia : public QObject {
    Q_OBJECT

    std::unique_ptr<ErpdbFixture> db;
    // Built once for the test object; init checks that it is exactly 300 characters long.
    QString description300 = LongDescription();

    // Builds one insert statement. Company, date and key fill %1 to %3 one at a time, and the last
    // arg call fills %4 to %6 together.
    void Insert(int empresa, const QString& data, int chave, const QString& especie, const QString& documento,
                const QString& descricao)
    {
        db->Exec(QStringLiteral("insert into talvo_fis.inconsistencia_contabilizacao "
                                "(codigo_empresa, data, chave, especie, documento, descricao_erro) values "
                                "(%1, '%2', %3, '%4', '%5', '%6')")
                     .arg(empresa)
                     .arg(data)
                     .arg(chave)
                     .arg(especie, documento, descricao));
    }

    // CreateForm builds the window and stores it in the global, which is then returned. If opening
    // the window throws, the global stays null, as openFailureReachesTheCreator checks.
    Window* Create()
    {
        Application()->CreateForm(F_ProcessarContabilizacaoInconsistencia);
        return F_ProcessarContabilizacaoInconsistencia;
    }

    // Does nothing when there is no window. Otherwise it takes the form off the application before
    // Free and clears the global, so a later Create or Destroy finds no window.
    void Destroy()
    {
        if (!F_ProcessarContabilizacaoInconsistencia) return;
        Application()->RemoveComponent(F_ProcessarContabilizacaoInconsistencia);
        F_ProcessarContabilizacaoInconsistencia->Free();
        F_ProcessarContabilizacaoInconsistencia = nullptr;
    }

private slots:
    void init()
    {
        QCOMPARE(description300.size(), 300);
        db = std::make_unique<ErpdbFixture>();
        db->Database();
        erpdb::AddCompany(db->Handle(), 5, QStringLiteral("Frigorífico Boa Carne Ltda"));
        // The frozen clock fixes the server day, which the window shows as both ends of its
        // period.
        erpdb::FreezeServerClock(QDateTime(QDate(2025, 3, 14), QTime(10, 30, 0)));
        Insert(5, QStringLiteral("2025-03-14 00:00:00"), 30, QStringLiteral("NF-e"), QStringLiteral("000123"),
               QStringLiteral("Conta contábil não cadastrada"));
        Insert(5, QStringLiteral("2025-03-12 00:00:00"), 20, QStringLiteral("NF-e"), QStringLiteral("000120"), description300);
        Insert(7, QStringLiteral("2025-03-12 00:00:00"), 10, QStringLiteral("CT-e"), QStringLiteral("000077"),
               QStringLiteral("Centro de custo inativo"));
    }

    void cleanup()
    {
        Destroy();
        db.reset();
    }

    void windowLayout()
    {
        Window* w = Create();
        QCOMPARE(w->Caption(), QStringLiteral("Inconsistências Contábeis"));
        QCOMPARE(w->size(), QSize(885, 560));
        QCOMPARE(w->B_Imprime->Caption(), QStringLiteral("&Imprime"));
        QCOMPARE(w->B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->B_Imprime->x() > w->B_Sair->x(), true);
    }

    void gridColumns()
    {
        Window* w = Create();
        auto* model = w->cxGrid1->model();
        const QStringList titles = {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
        QCOMPARE(model->columnCount(), titles.size());
        for (int c = 0; c < titles.size(); ++c) QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
        // Only the first five columns are checked for width; the description column is left out.
        const QList<int> widths = {76, 74, 69, 126, 146};
        for (int c = 0; c < widths.size(); ++c) QCOMPARE(w->cxGrid1->columnWidth(c), widths[c]);
    }

    void rowsByDateThenSpecies()
    {
        Window* w = Create();
        QCOMPARE(w->Q_Inconsistencia->RecordCount(), 3);
        QStringList order;
        for (w->Q_Inconsistencia->First(); !w->Q_Inconsistencia->Eof(); w->Q_Inconsistencia->Next())
            order << w->Q_Inconsistencia->FieldByName("DOCUMENTO").AsString();
        // Both older rows share a date, so species decides: CT-e sorts before NF-e, which puts
        // 000077 ahead of 000120. The newer 000123 comes last.
        QCOMPARE(order, (QStringList{"000077", "000120", "000123"}));
        auto* model = w->cxGrid1->model();
        // Dates show as day/month/year, and the company code shows as a plain number.
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("12/03/2025"));
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("7"));
    }

    void gridCutsTheDescriptionAt250()
    {
        Window* w = Create();
        auto* model = w->cxGrid1->model();
        // Grid row 1 is the second record, the one holding the 300-character description.
        const QString shown = model->index(1, 5).data().toString();
        QCOMPARE(shown.size(), 250);
        QCOMPARE(shown, description300.left(250));
        // SetRecNo counts from 1, so record 2 is grid row 1. The query keeps the full
        // DESCRICAO_ERRO plus a DESCRICAO field with its first 250 characters, which is what the
        // grid shows.
        w->Q_Inconsistencia->SetRecNo(2);
        QCOMPARE(w->Q_Inconsistencia->FieldByName("DESCRICAO_ERRO").AsString(), description300);
        QCOMPARE(w->Q_Inconsistencia->FieldByName("DESCRICAO").AsString(), description300.left(250));
    }

    void footerCount_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("three") << 0 << "Total:3";
        // The 1231 extra rows plus the three from init make 1234, which is written with the
        // locale's thousand separator.
        QTest::newRow("thousands") << 1231
                                   << QStringLiteral("Total:1") + FormatSettings().ThousandSeparator + QStringLiteral("234");
    }
    void footerCount()
    {
        QFETCH(int, extra);
        QFETCH(QString, text);
        // The recursive CTE yields the numbers 1 to extra. Each becomes one company-1 row with its
        // own key and document.
        if (extra)
            db->Exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                    "insert into talvo_fis.inconsistencia_contabilizacao "
                                    "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
                                    "select 1, '2025-03-13 00:00:00', i, 'NF-e', 'D' || i, 'x' from n")
                         .arg(extra));
        Window* w = Create();
        QCOMPARE(w->FooterText(), text);
        // The count goes into the window's footer text and into footer cell 0 of the grid; every
        // other footer cell must stay empty.
        QCOMPARE(w->cxGrid1->FooterText(0), text);
        for (int c = 1; c < w->cxGrid1->model()->columnCount(); ++c) QVERIFY(w->cxGrid1->FooterText(c).isEmpty());
    }

    // The count is the grid's own footer cell under "Empresa": inside the grid, under the rows,
    // as wide as that column and following it when the user widens it.
    void footerCellSitsUnderEmpresa()
    {
        Window* w = Create();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TFooterGrid* grid = w->cxGrid1;
        QWidget* footer = grid->Footer();
        QVERIFY(footer->isVisible());
        QCOMPARE(footer->parentWidget(), static_cast<QWidget*>(grid));
        // The footer starts at or below the bottom of the row viewport, so it does not cover rows.
        QVERIFY(footer->y() >= grid->viewport()->geometry().bottom());
        QCOMPARE(footer->x(), grid->viewport()->x());
        QVERIFY(footer->height() >= footer->fontMetrics().height());
        QCOMPARE(grid->FooterCellRect(0).x(), grid->columnViewportPosition(0));
        QCOMPARE(grid->FooterCellRect(0).width(), 76);
        // The count text must fit inside the 76-pixel cell.
        QVERIFY(footer->fontMetrics().horizontalAdvance(grid->FooterText(0)) < grid->FooterCellRect(0).width());
        // Widening column 0 must widen its footer cell and move cell 1 to the new start of column
        // 1.
        grid->setColumnWidth(0, 120);
        QCOMPARE(grid->FooterCellRect(0).width(), 120);
        QCOMPARE(grid->FooterCellRect(1).x(), grid->columnViewportPosition(1));
    }

    // Freeing the window with rows showing: its query and model reset as they go, after the window's
    // own part is gone. A sanitizer build reports a use after free if anything of the window runs then.
    void freedWithRowsShowing()
    {
        Window* w = Create();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The spy has to exist before Destroy so that it records the model resets made while the
        // window is freed.
        QSignalSpy resets(w->DS_Inconsistencia, SIGNAL(modelReset()));
        Destroy();
        QVERIFY(resets.count() >= 1);
        QVERIFY(!F_ProcessarContabilizacaoInconsistencia);
    }

    void headerTexts_data()
    {
        QTest::addColumn<int>("empresa");
        QTest::addColumn<QString>("name");
        QTest::newRow("current company") << 5 << QStringLiteral("FRIGORíFICO BOA CARNE LTDA");
        QTest::newRow("all companies") << 0 << QStringLiteral("<Todas>");
    }
    void headerTexts()
    {
        QFETCH(int, empresa);
        QFETCH(QString, name);
        // A new session starts without a current company (0).
        if (empresa > 0) db->Scalar(QStringLiteral("select talvo_pkg_talvo_set_empresa(%1)").arg(empresa));
        Window* w = Create();
        QCOMPARE(w->sEmpresaContabil, name);
        // Both ends of the period are the frozen server day.
        QCOMPARE(w->sPeriodoContabil, QStringLiteral("14/03/2025 a 14/03/2025"));
    }

    void reportPrintsTheWholeDescription()
    {
        db->Scalar(QStringLiteral("select talvo_pkg_talvo_set_empresa(5)"));
        Window* w = Create();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("inconsistencias.pdf");
        // Printing to a PDF file lets the text be read back with PdfText. The check below fails if
        // that gave nothing.
        w->Relatorio->DeviceType = platform::report::dtPDFFile;
        w->Relatorio->TextFileName = pdf;
        w->Relatorio->Print();
        const QString text = PdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
        QVERIFY(text.contains(QStringLiteral("Relação Inconsistências Contabilização")));
        QVERIFY(text.contains(QStringLiteral("FRIGORíFICO BOA CARNE LTDA")));
        QVERIFY(text.contains(QStringLiteral("14/03/2025 a 14/03/2025")));
        QVERIFY(text.contains(QStringLiteral("Talvo - Sistemas Corporativos - RB")));
        for (const char* h : {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"})
            QVERIFY(text.contains(QString::fromUtf8(h)));
        // The memo wraps the 300 characters over several lines; all of them are there, in order.
        QVERIFY(Squeezed(text).contains(Squeezed(description300)));
        QVERIFY(text.contains(QStringLiteral("termo001")));
        // termo030 lies past character 250, so finding it in the PDF shows the report prints the
        // whole field and not the grid's cut.
        QVERIFY(description300.indexOf(QStringLiteral("termo030")) >= 250);
        QVERIFY(text.contains(QStringLiteral("termo030")));
        QVERIFY(text.contains(QStringLiteral("Centro de custo inativo")));
        QVERIFY(text.contains(QStringLiteral("12/03/2025")));
    }

    void imprimePrintsThroughThePrinter()
    {
        Window* w = Create();
        QTemporaryDir dir;
        const QString out = dir.filePath("impressora.pdf");
        w->Relatorio->ShowPrintDialog = false;
        w->Relatorio->PrinterOutputFileName = out;
        // The output starts on the screen, and the button must switch it to the printer. With the
        // dialog off, the printer writes to the given file.
        w->Relatorio->DeviceType = platform::report::dtScreen;
        w->B_Imprime->Click();
        QCOMPARE(w->Relatorio->DeviceType, platform::report::dtPrinter);
        QVERIFY(QFile::exists(out));
        QVERIFY(PdfText(out).contains(QStringLiteral("Relação Inconsistências Contabilização")));
    }

    void escapeCloses()
    {
        Window* w = Create();
        bool wasShown = false;
        // The timer is parented to the window and fires inside the modal loop of ShowModal. There
        // it records whether the window is visible and sends Escape; ShowModal returns once the
        // window has closed.
        QTimer::singleShot(0, w, [&] {
            wasShown = w->isVisible();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        w->ShowModal();
        QVERIFY(wasShown);
        QVERIFY(!w->isVisible());
    }

    void openFailureReachesTheCreator()
    {
        // Dropping the table makes the window's query fail while the window is being created.
        db->Exec(QStringLiteral("drop table talvo_fis.inconsistencia_contabilizacao"));
        bool raised = false;
        try {
            Create();
        } catch (const Exception&) {
            raised = true;
        }
        QVERIFY(raised);
        // A failed creation must leave no half-built window in the global.
        QVERIFY(!F_ProcessarContabilizacaoInconsistencia);
    }
};

QTEST_MAIN(tst_Inconsistencia)
#include "tst_inconsistencia.moc"
