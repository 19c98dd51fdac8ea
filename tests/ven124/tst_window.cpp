// The report window on a sample database: controls, code resolution, lookups, date checks,
// parameters, preview and print, header texts, and the modeless window's disposal.
#include "support/Windows.h"
#include "ven124/FreightRows.h"
#include "ven124/WindowFixture.h"

#include "data/DatabaseHelpers.h"
#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "reports/freight_sales/FreightQuery.h"
#include "reports/freight_sales/U_RFreteVendas.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace platform;
using app::MessageBoxRecorder;
using app::TMsgDlgType;

// Qt Test case for the freight sales report window. initTestCase sets up the fixture's database
// once. init builds a fresh window and a fresh message box recorder before every test and every
// data row. cleanup deletes both, so no state carries from one row to the next except the database
// and the print counter.
class tst_Window : public QObject {
    Q_OBJECT
    TWindowFixture fx;
    // The window under test, taken from the global F_RFreteVendas that CreateForm fills in init;
    // modelessCloseDisposes sets it to nullptr so cleanup's delete does nothing.
    TF_RFreteVendas* w = nullptr;
    // Recreated in init, so shown holds only the boxes of the current test; a test can also queue
    // answers in it before a box appears, as previewExportsTheRows does.
    std::unique_ptr<MessageBoxRecorder> boxes;
    // Holds the printed PDFs and the exported workbook; QTemporaryDir removes it with its contents
    // when the test object is destroyed.
    QTemporaryDir dir;

    // Reads the expected name from the sample database through the fixture, so the checks follow
    // the data instead of repeating names in the test.
    QString CompanyName(int code) const
    {
        return fx.Name(QString("select razao_social from talvo_fis.empresa where codigo_empresa = %1").arg(code));
    }
    // Same as CompanyName, but keyed by sequencial_transportadora in the carrier table.
    QString CarrierName(int code) const
    {
        return fx.Name(
            QString("select razao_social from talvo_ven.transportadora where sequencial_transportadora = %1").arg(code));
    }
    // Key clicks, Tab order and focus checks need the window active, so this waits until the
    // window manager reports it active.
    void ShowWindow()
    {
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // Focus can arrive through the event loop, so the check polls until the field has it.
    void FocusOn(QWidget* field)
    {
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
    // Print without the dialog, into a PDF the test reads back.
    QString PrintToPdf()
    {
        // The counter gives every call its own file name (print-1.pdf, print-2.pdf, …); it is
        // never reset, so numbering goes on across tests in the same run.
        const QString path = dir.filePath(QString("print-%1.pdf").arg(++printed));
        // With the dialog off and an output file name set, the print button writes straight into
        // path and the test can read the file back.
        w->ppRelatorio->ShowPrintDialog = false;
        w->ppRelatorio->PrinterOutputFileName = path;
        w->B_Imprime->Click();
        return path;
    }
    // Number of PrintToPdf calls so far in this run, used only for the file names.
    int printed = 0;

private slots:
    // The shared format settings are reset to a default-constructed value before the fixture runs,
    // so later text comparisons do not depend on settings changed earlier in the process.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        app::FormatSettings() = app::TFormatSettings();
        fx.SetUp();
    }
    void cleanupTestCase() { fx.TearDown(); }

    // Runs before every test and every data row, so each row starts with an untouched window and
    // an empty recorder.
    void init()
    {
        boxes = std::make_unique<MessageBoxRecorder>();
        app::Application()->CreateForm(F_RFreteVendas);
        w = F_RFreteVendas;
        QVERIFY(w);
    }
    // The window is deleted before the recorder is dropped; w is nulled so the next init starts
    // clean.
    void cleanup()
    {
        delete w;
        w = nullptr;
        boxes.reset();
    }

    // Checks the designer geometry and the defaults a fresh window starts with: "<Todas>" beside
    // both code fields, company code 0, an empty plate and a landscape report.
    void controlsInPlace()
    {
        QCOMPARE(w->Caption(), QString("VEN124 - Relatório de Frete de Vendas"));
        QCOMPARE(w->edtEmpresa->geometry(), QRect(139, 72, 77, 21));
        QCOMPARE(w->edtTransportadora->geometry(), QRect(139, 98, 77, 21));
        QCOMPARE(w->edtDataInicial->geometry().topLeft(), QPoint(140, 124));
        QCOMPARE(w->edtDataFinal->geometry().topLeft(), QPoint(140, 150));
        QCOMPARE(w->edtPlacaVeiculo->geometry().topLeft(), QPoint(140, 176));
        QCOMPARE(w->btnEmpresa->geometry(), QRect(218, 72, 22, 21));
        QCOMPARE(w->btnTransportadora->geometry(), QRect(218, 98, 22, 21));
        QCOMPARE(w->txtEmpresa->Caption(), QString("<Todas>"));
        QCOMPARE(w->txtTransportadora->Caption(), QString("<Todas>"));
        QCOMPARE(w->lblPlacaVeiculo->Caption(), QString("Placa Veículo"));
        QCOMPARE(w->edtEmpresa->Value(), 0.0);
        QCOMPARE(w->edtPlacaVeiculo->Text().trimmed(), QString());
        QCOMPARE(w->ppRelatorio->objectName(), QString("ppRelatorio"));
        QCOMPARE(w->ppRelatorio->Orientation, report::poLandscape);
    }

    // Right-aligned captions keep the designer's right edge: they end on one edge, clear of their
    // fields, and show their whole caption in whatever font the machine has.
    void captionsKeepTheirRightEdge()
    {
        ShowWindow();
        const QList<QPair<QLabel*, QWidget*>> pairs = {
            {w->lblEmpresa, w->edtEmpresa},
            {w->lblTransportadora, w->edtTransportadora},
            {w->lblPeriodoFaturamentoIni, w->edtDataInicial},
            {w->lblPeriodoFaturamentoFim, w->edtDataFinal},
            {w->lblPlacaVeiculo, w->edtPlacaVeiculo},
        };
        // lblEmpresa's right edge is the reference edge every caption must share.
        const int right = w->lblEmpresa->geometry().right();
        for (const auto& [label, field] : pairs) {
            QCOMPARE(label->geometry().right(), right);
            // right() + 5 < left means a gap of at least 6 pixels; with right() at 130, the field
            // must start at 136 or later.
            QVERIFY2(label->geometry().right() + 5 < field->geometry().left(), qPrintable(label->objectName()));
            // The label must be at least as wide as its caption measured in the font in use, so
            // the text is never clipped.
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
            QVERIFY(label->x() >= 0);
            // Only the horizontal bits are compared, so any vertical alignment flags do not
            // matter.
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        }
    }

    // 400 digits pasted into the company field are refused: the field keeps its code and never turns
    // into 0, "all companies". A code too large put in by the program is looked up, not taken as "all".
    void overflowingCodeIsNeverAll()
    {
        ShowWindow();
        w->edtEmpresa->setFocus();
        QTRY_VERIFY(w->edtEmpresa->hasFocus());
        // The field first holds code 1, so a rejected paste can be told apart from one that turned
        // the field into 0.
        QTest::keyClicks(w->edtEmpresa, "1");
        QGuiApplication::clipboard()->setText(QString(400, u'9'));
        w->edtEmpresa->selectAll();
        // The paste would replace the selected "1" with 400 nines; the value staying 1.0 shows the
        // paste was refused.
        QTest::keyClick(w->edtEmpresa, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w->edtEmpresa->Value(), 1.0);
        // The exit handler is called directly, which resolves the code exactly as leaving the
        // field would.
        w->edtEmpresaExit(w->edtEmpresa);
        QCOMPARE(w->txtEmpresa->Caption(), CompanyName(1));
        QVERIFY(boxes->shown.isEmpty());

        // SetText does not go through the paste filter, so the field takes the huge number; it
        // must still be looked up and rejected with one box instead of reading as "all".
        w->edtEmpresa->SetText(QString(400, u'9'));
        QVERIFY(w->edtEmpresa->Value() != 0.0);
        w->edtEmpresaExit(w->edtEmpresa);
        QVERIFY(w->txtEmpresa->Caption() != QString("<Todas>"));
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].text, QString("A empresa informada não foi encontrada!"));
    }

    // Both dates start as today when the window shows, and Tab walks company, carrier, start date,
    // end date, plate in that order.
    void todayOnShowAndTabOrder()
    {
        ShowWindow();
        QCOMPARE(w->edtDataInicial->Date(), app::Date());
        QCOMPARE(w->edtDataFinal->Date(), app::Date());
        w->edtEmpresa->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtEmpresa));
        const QList<QWidget*> order{w->edtTransportadora, w->edtDataInicial, w->edtDataFinal, w->edtPlacaVeiculo};
        for (QWidget* next : order) {
            // Each Tab goes to whichever widget has focus, so the loop checks the chain one step
            // at a time.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
    }

    // Columns: text typed in the company field, expected caption beside it, and whether a "not
    // found" box is expected. Company 7 exists but is not permitted, so it gets the same box as an
    // unknown code. A negative code is looked up, unlike the carrier field.
    void companyResolution_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("box");
        QTest::newRow("zero is every company") << "0"
                                               << "<Todas>" << false;
        QTest::newRow("existing") << "1" << CompanyName(1) << false;
        QTest::newRow("unknown") << "99"
                                 << "" << true;
        QTest::newRow("not permitted") << "7"
                                       << "" << true;
        QTest::newRow("negative is looked up") << "-1"
                                               << "" << true;
    }
    // Company lookup failures only inform. The box is an information box with the window's
    // caption, and focus goes back to the code field.
    void companyResolution()
    {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(bool, box);
        ShowWindow();
        w->edtEmpresa->SetText(typed);
        w->edtEmpresaExit(w->edtEmpresa);   // no abort, whatever the code
        QCOMPARE(w->txtEmpresa->Caption(), label);
        QCOMPARE(boxes->shown.size(), box ? 1 : 0);
        if (box) {
            QCOMPARE(boxes->shown[0].text, QString("A empresa informada não foi encontrada!"));
            QCOMPARE(boxes->shown[0].caption, w->Caption());
            QVERIFY(boxes->shown[0].icon == TMsgDlgType::mtInformation);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtEmpresa));
        }
    }

    // Columns: typed carrier code, expected caption, and whether leaving the field aborts. Here
    // both 0 and -5 read as "all carriers".
    void carrierResolution_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("aborts");
        QTest::newRow("zero") << "0"
                              << "<Todas>" << false;
        QTest::newRow("negative is every carrier") << "-5"
                                                   << "<Todas>" << false;
        QTest::newRow("existing") << "101" << CarrierName(101) << false;
        QTest::newRow("unknown") << "999"
                                 << "" << true;
    }
    // The window is not shown here; only the caption, the exception and the box are checked.
    void carrierResolution()
    {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(bool, aborts);
        // A caption set beforehand shows that every case overwrites it; for the unknown code it
        // ends empty instead of keeping "anterior".
        w->txtTransportadora->SetCaption("anterior");
        w->edtTransportadora->SetText(typed);
        bool aborted = false;
        // An unknown carrier raises EAbort after an error box; the test catches it to compare
        // against the row's expectation.
        try {
            w->edtTransportadoraExit(w->edtTransportadora);
        } catch (const app::EAbort&) {
            aborted = true;
        }
        QCOMPARE(aborted, aborts);
        QCOMPARE(w->txtTransportadora->Caption(), label);
        QCOMPARE(boxes->shown.size(), aborts ? 1 : 0);
        if (aborts) {
            QCOMPARE(boxes->shown[0].text, QString("Atenção! Transportadora não localizada. Por favor verifique."));
            QVERIFY(boxes->shown[0].icon == TMsgDlgType::mtError);
        }
    }

    // An unknown carrier typed and left with Tab: told, the focus stays in the field, and a report
    // asked for with Alt+V does not start while the field holds that code.
    void unknownCarrierKeepsFocusAndStopsTheReport()
    {
        ShowWindow();
        // Counts previews that open. The handler closes each one at once so the test can go on.
        int previews = 0;
        WhenShown(
            "F_Preview",
            [&](QWidget*) {
                ++previews;
                F_Preview->B_Sair->Click();
            },
            this);
        FocusOn(w->edtTransportadora);
        QTest::keyClicks(w->edtTransportadora, "99");
        // Tab runs the carrier check. The refused code keeps focus in the field and clears the
        // name.
        QTest::keyClick(w->edtTransportadora, Qt::Key_Tab);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].text, QString("Atenção! Transportadora não localizada. Por favor verifique."));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtTransportadora));
        QCOMPARE(w->txtTransportadora->Caption(), QString());

        // Alt+V is sent to the focused carrier field; the refusal repeats when the field is left
        // for the report, with the same text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
        QTRY_COMPARE(boxes->shown.size(), 2);   // left again by the report button: refused again
        QCOMPARE(boxes->shown[1].text, boxes->shown[0].text);
        // Neither the query nor the BotaoClicado flag is set when the report is refused.
        QVERIFY(!w->Q_Relatorio->Active());
        QVERIFY(!w->BotaoClicado);
        QCOMPARE(previews, 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtTransportadora));

        // A valid code lets the report run.
        w->edtTransportadora->selectAll();
        // The selection makes "0" replace "99", turning the filter into all carriers, so the
        // second Alt+V reaches the preview.
        QTest::keyClicks(w->edtTransportadora, "0");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
        QTRY_COMPARE(previews, 1);
        QCOMPARE(boxes->shown.size(), 2);
        QCOMPARE(w->txtTransportadora->Caption(), QString("<Todas>"));
    }

    // A date that does not exist, or is only partly typed, is refused when the field is left; an
    // empty one is left for the report buttons to require.
    void impossibleDateRefusedOnLeaving_data()
    {
        // Digits are typed in day, month, year order into the masked field, so "31022027" is
        // 31/02/2027. 2028 is a leap year (divisible by 4, not by 100), so 29/02/2028 is accepted.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("31 February") << "31022027" << true;
        QTest::newRow("month 13") << "01132027" << true;
        QTest::newRow("partial") << "3102" << true;
        QTest::newRow("29 February of a leap year") << "29022028" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Leaving a date field checks that a typed date exists. The report button repeats the same
    // check before it asks for required dates.
    void impossibleDateRefusedOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        ShowWindow();
        FocusOn(w->edtDataInicial);
        // Selecting, deleting and moving the cursor home clears the field and starts typing at the
        // mask's first position.
        w->edtDataInicial->selectAll();
        QTest::keyClick(w->edtDataInicial, Qt::Key_Delete);
        w->edtDataInicial->home(false);
        QTest::keyClicks(w->edtDataInicial, typed);
        QTest::keyClick(w->edtDataInicial, Qt::Key_Tab);
        if (!refused) {
            QVERIFY(boxes->shown.isEmpty());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtDataFinal));
            return;
        }
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].text, QString("Atenção! Data inválida. Por favor verifique."));
        QVERIFY(boxes->shown[0].icon == TMsgDlgType::mtError);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtDataInicial));
        // The report button meets the same refusal, not a missing date.
        QVERIFY_THROWS_EXCEPTION(app::EAbort, w->B_Visualiza->Click());
        QCOMPARE(boxes->shown.size(), 2);
        QCOMPARE(boxes->shown[1].text, QString("Atenção! Data inválida. Por favor verifique."));
        QVERIFY(!w->Q_Relatorio->Active());
    }

    // A name lookup that fails on the database leaves no earlier name beside the new code when the
    // error window shows.
    void failedLookupClearsTheName_data()
    {
        // Each row names the code field to test and the table its name lookup reads.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("table");
        QTest::newRow("company") << "edtEmpresa"
                                 << "talvo_fis.empresa";
        QTest::newRow("carrier") << "edtTransportadora"
                                 << "talvo_ven.transportadora";
    }
    void failedLookupClearsTheName()
    {
        QFETCH(QString, field);
        QFETCH(QString, table);
        ShowWindow();
        const bool carrier = field == "edtTransportadora";
        TNumEdit* edit = carrier ? w->edtTransportadora : w->edtEmpresa;
        ui::TLabel* label = carrier ? w->txtTransportadora : w->txtEmpresa;
        // A valid code is resolved first, so the label holds a real name that a failing lookup
        // must remove.
        edit->SetText(carrier ? "101" : "1");
        if (carrier) w->edtTransportadoraExit(edit);
        else w->edtEmpresaExit(edit);
        QVERIFY(!label->Caption().isEmpty());
        QVERIFY(label->Caption() != "<Todas>");

        const QString moved = table + "_fora";
        // section('.', 1) drops the schema, so "talvo_fis.empresa_fora" becomes the new name
        // "empresa_fora"; the lookup then fails on the database.
        fx.db->Exec(QString("ALTER TABLE %1 RENAME TO %2").arg(table, moved.section('.', 1)));
        QStringList seen;
        auto previous = app::Application()->OnException;
        // The handler records the label's caption at the moment the error is reported; the
        // previous handler is put back right after the Tab.
        app::Application()->OnException = [&](QObject*, const app::Exception&) { seen << label->Caption(); };
        FocusOn(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "2");
        QTest::keyClick(edit, Qt::Key_Tab);
        app::Application()->OnException = previous;
        // The table is renamed back before any comparison, so a failing check does not leave later
        // tests without the table.
        fx.db->Exec(QString("ALTER TABLE %1 RENAME TO %2").arg(moved, table.section('.', 1)));
        // Exactly one error was reported, and the label was already empty when it was.
        QCOMPARE(seen, QStringList({QString()}));
        QCOMPARE(label->Caption(), QString());
    }

    // A company name too long for its label ends in "…" there, whole in the tool tip and the report.
    void longNameEndsWithEllipsis()
    {
        // "FRIGORIFICO " is 12 characters, plus 82 X and " LTDA" (5), which makes 99, so left(99)
        // keeps the whole text.
        const QString longName = QString("FRIGORIFICO %1 LTDA").arg(QString(82, u'X')).left(99);
        QCOMPARE(longName.size(), 99);
        const QString before = CompanyName(2);
        fx.db->Exec(QString("UPDATE talvo_fis.empresa SET razao_social = '%1' WHERE codigo_empresa = 2").arg(longName));
        ShowWindow();
        w->edtEmpresa->SetText("2");
        w->edtEmpresaExit(w->edtEmpresa);
        // The original name is restored right after the lookup; the window already holds the long
        // caption.
        fx.db->Exec(QString("UPDATE talvo_fis.empresa SET razao_social = '%1' WHERE codigo_empresa = 2").arg(before));
        QCOMPARE(w->txtEmpresa->Caption(), longName);
        const QString shown = w->txtEmpresa->DisplayedText();
        // U+2026 is the horizontal ellipsis; the text before it must be a prefix of the full name
        // and fit the label's contents width.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(longName.startsWith(shown.chopped(1)));
        QVERIFY(w->txtEmpresa->fontMetrics().horizontalAdvance(shown) <= w->txtEmpresa->contentsRect().width());
        QVERIFY(w->txtEmpresa->geometry().right() < w->width());
        QCOMPARE(w->txtEmpresa->toolTip(), longName);
        // A name that fits shows whole, without a tool tip.
        w->edtEmpresa->SetText("1");
        w->edtEmpresaExit(w->edtEmpresa);
        QCOMPARE(w->txtEmpresa->DisplayedText(), CompanyName(1));
        QCOMPARE(w->txtEmpresa->toolTip(), QString());
    }

    // Alt+Down drops down a calendar in Portuguese with today marked; a day chosen with the keys
    // goes into the field, which keeps the focus.
    void dateFieldsDropDownACalendar()
    {
        // The end date field is used first; its drop-down calendar must appear after Alt+Down.
        ShowWindow();
        QCOMPARE(w->edtDataFinal->Date(), app::Date());
        FocusOn(w->edtDataFinal);
        QTest::keyClick(w->edtDataFinal, Qt::Key_Down, Qt::AltModifier);
        QCalendarWidget* cal = w->edtDataFinal->Calendar();
        QVERIFY(cal);
        QTRY_VERIFY(cal->isVisible());
        // In Qt's numbering, month 3 is March and day 1 is Monday; the week starts on Sunday.
        QCOMPARE(cal->locale().monthName(3), QString("março"));
        QCOMPARE(cal->locale().dayName(1), QString("segunda-feira"));
        QCOMPARE(cal->firstDayOfWeek(), Qt::Sunday);
        const QDate today = QDate::currentDate();
        QCOMPARE(cal->selectedDate(), today);
        // Only today is bold; tomorrow is checked so bold everywhere would fail.
        QCOMPARE(cal->dateTextFormat(today).fontWeight(), int(QFont::Bold));
        QVERIFY(cal->dateTextFormat(today.addDays(1)).fontWeight() != int(QFont::Bold));
        // Right moves the selection to tomorrow and Return accepts it; Calendar() returning null
        // means the popup is gone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!w->edtDataFinal->Calendar());
        QCOMPARE(w->edtDataFinal->Text(), today.addDays(1).toString("dd/MM/yyyy"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtDataFinal));
        QVERIFY(boxes->shown.isEmpty());

        // The button beside the field does the same.
        w->edtDataInicial->DropDownButton()->trigger();
        QVERIFY(w->edtDataInicial->Calendar());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w->edtDataInicial->Calendar());
        QCOMPARE(w->edtDataInicial->Date(), app::Date());
    }

    // F3 in a code field opens its lookup; OK fills the code and the name, Cancel changes nothing.
    void f3Lookup_data()
    {
        // Columns: which code field gets F3, and whether the lookup is confirmed or cancelled.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("carrier, chosen") << "edtTransportadora" << true;
        QTest::newRow("carrier, cancelled") << "edtTransportadora" << false;
        QTest::newRow("company, chosen") << "edtEmpresa" << true;
    }
    void f3Lookup()
    {
        QFETCH(QString, field);
        QFETCH(bool, confirm);
        ShowWindow();
        const bool carrier = field == "edtTransportadora";
        TNumEdit* edit = carrier ? w->edtTransportadora : w->edtEmpresa;
        QLabel* label = carrier ? w->txtTransportadora : w->txtEmpresa;
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        QString chosen, columns;
        WhenShown("F_PesquisaGlobal5", [&](QWidget*) {
            auto* q = F_PesquisaGlobal5->Query;
            columns = q->FieldNames().join("|");
            // The second row, to be sure the choice is the one made.
            q->Next();
            chosen = q->Fields(0).AsString();
            if (confirm) F_PesquisaGlobal5->B_OK->Click();
            else F_PesquisaGlobal5->B_Cancela->Click();
        });
        QTest::keyClick(edit, Qt::Key_F3);
        QVERIFY(!chosen.isEmpty());
        // Column 0 is the code, whose text is later compared as a number with the field's value.
        QCOMPARE(columns, carrier ? QString("Código|Transportadora") : QString("Código|Empresa"));
        if (confirm) {
            QCOMPARE(edit->Value(), chosen.toDouble());
            QCOMPARE(label->text(), carrier ? CarrierName(chosen.toInt()) : CompanyName(chosen.toInt()));
        } else {
            // Cancel keeps the fresh window's defaults: value 0 and "<Todas>".
            QCOMPARE(edit->Value(), 0.0);
            QCOMPARE(label->text(), QString("<Todas>"));
        }
        QVERIFY(boxes->shown.isEmpty());
    }

    // The Oracle texts are kept; on SQLite the catalog's form gives the same rows and texts.
    void lookupStatements()
    {
        // The statement texts are checked as static strings, then each is run wrapped in SELECT *
        // FROM (…) on the "Data_Base" connection.
        const QString empresa = TF_RFreteVendas::SqlPesquisaEmpresa();
        QVERIFY(empresa.startsWith("SELECT /*PRG# 8906*/ * from("));
        QVERIFY(empresa.contains("to_char(e.codigo_empresa,'09')||' - '||e.razao_social"));
        QVERIFY(empresa.contains("talvo.permissao_empresa(e.codigo_empresa) = 1"));
        QVERIFY(TF_RFreteVendas::SqlPesquisaTransportadora().startsWith("SELECT *   FROM("));
        QVERIFY(TF_RFreteVendas::SqlPesquisaTransportadora().contains("ORDER BY R.RAZAO_SOCIAL"));

        auto q = db::NewQuery("Data_Base");
        q->SQL() << "SELECT * FROM (" << empresa << ")";
        q->Open();
        QStringList rows;
        for (; !q->Eof(); q->Next()) rows << q->Fields(0).AsString() + "|" + q->Fields(1).AsString();
        // The second column is " 01 - name": to_char with '09' leaves a leading blank for the
        // sign. Company 7 is missing because of the permission filter.
        QCOMPARE(rows, QStringList({"1| 01 - " + CompanyName(1), "2| 02 - " + CompanyName(2)}));   // 7 is not permitted

        q->Close();
        q->SQL().Clear();
        q->SQL() << "SELECT * FROM (" << TF_RFreteVendas::SqlPesquisaTransportadora() << ")";
        q->Open();
        QCOMPARE(q->FieldNames(), QStringList({"Código", "Transportadora"}));
        // The carrier statement must return at least three rows and expose the two captioned
        // columns.
        QVERIFY(q->RecordCount() >= 3);
    }

    // Columns: start date, end date, expected error text, and the name of the field that should
    // get focus; an empty date is passed as 0.
    void dateChecks_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("fim");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no initial date") << ""
                                         << "30/11/2026"
                                         << "Atenção! É obrigatório preencher a Data Inicial. Por favor verifique."
                                         << "edtDataInicial";
        // With both dates empty, only the start date is reported, so exactly one box shows.
        QTest::newRow("neither: only the first is told")
            << ""
            << ""
            << "Atenção! É obrigatório preencher a Data Inicial. Por favor verifique."
            << "edtDataInicial";
        QTest::newRow("no final date") << "01/11/2026"
                                       << ""
                                       << "Atenção! É obrigatório preencher a Data Final. Por favor verifique."
                                       << "edtDataFinal";
        QTest::newRow("initial after final")
            << "02/11/2026"
            << "01/11/2026"
            << "Atenção! A Data Final deverá ser maior ou igual a Data Inicial. Por favor verifique."
            << "edtDataFinal";
    }
    // Each row is stopped by EAbort from the report button with one error box and focus on the
    // failing field, and no query is opened.
    void dateChecks()
    {
        QFETCH(QString, ini);
        QFETCH(QString, fim);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ShowWindow();
        w->edtDataInicial->SetDate(ini.isEmpty() ? 0 : app::StrToDate(ini));
        w->edtDataFinal->SetDate(fim.isEmpty() ? 0 : app::StrToDate(fim));
        QVERIFY_THROWS_EXCEPTION(app::EAbort, w->B_Visualiza->Click());
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].text, message);
        QVERIFY(boxes->shown[0].icon == TMsgDlgType::mtError);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(!w->Q_Relatorio->Active());
        QVERIFY(!w->BotaoClicado);
    }

    // The parameter removes every blank and dash and becomes "TODAS" when nothing is left. The
    // header text trims only the outer blanks, keeps inner ones and dashes, and shows "<Todas>"
    // when empty.
    void plateParameter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("header");
        QTest::newRow("blank") << "       "
                               << "TODAS"
                               << "<Todas>";
        QTest::newRow("empty") << ""
                               << "TODAS"
                               << "<Todas>";
        QTest::newRow("letters, blank, digits") << "ABC 1234"
                                                << "ABC1234"
                                                << "ABC 1234";
        QTest::newRow("dash") << "ABC-1D23"
                              << "ABC1D23"
                              << "ABC-1D23";
        QTest::newRow("inner blanks") << " AB C 12 "
                                      << "ABC12"
                                      << "AB C 12";
    }
    void plateParameter()
    {
        QFETCH(QString, text);
        QFETCH(QString, parameter);
        QFETCH(QString, header);
        // Both conversions are called directly, without a window.
        QCOMPARE(FreightQuery::PlateParameter(text), parameter);
        QCOMPARE(FreightPlateText(text), header);
    }

    // Print: the five parameters bound from the fields, the header filled, the rows printed.
    void printBindsParametersAndFillsHeader()
    {
        // Company 1 and a November 2026 period are set and the carrier is left at 0; the plate is
        // typed in lower case.
        ShowWindow();
        w->edtEmpresa->SetText("1");
        w->edtEmpresaExit(w->edtEmpresa);
        w->edtDataInicial->SetDate(app::EncodeDate(2026, 11, 1));
        w->edtDataFinal->SetDate(app::EncodeDate(2026, 11, 30));
        w->edtPlacaVeiculo->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtPlacaVeiculo));
        QTest::keyClicks(w->edtPlacaVeiculo, "uvx8u44");
        const QString pdf = PrintToPdf();
        QVERIFY(boxes->shown.isEmpty());
        db::TQuery* q = w->Q_Relatorio;
        QVERIFY(q->Active());
        // Of the five parameters, TRANSPORTADORA stays 0 because the carrier field was never
        // changed.
        QCOMPARE(q->ParamByName("EMPRESA").AsFloat(), 1.0);
        QCOMPARE(q->ParamByName("TRANSPORTADORA").AsFloat(), 0.0);
        // EncodeDate returns a day count, so the date parameters are compared as doubles.
        QCOMPARE(q->ParamByName("DATA_INICIAL").Value().toDouble(), app::EncodeDate(2026, 11, 1));
        QCOMPARE(q->ParamByName("DATA_FINAL").Value().toDouble(), app::EncodeDate(2026, 11, 30));
        QCOMPARE(q->ParamByName("PLACA_VEICULO").AsString(), QString("UVX8U44"));
        QVERIFY(q->RecordCount() > 0);
        // Every row returned carries the plate that was asked for.
        for (q->First(); !q->Eof(); q->Next()) QCOMPARE(q->FieldByName("PLACA_VEICULO").AsString(), QString("UVX8U44"));

        QCOMPARE(w->ppTxtEmpresa->Caption, "1 - " + CompanyName(1));
        QCOMPARE(w->ppTxtTransportadora->Caption, QString("<Todas>"));
        QCOMPARE(w->ppTxtPeriodoFaturamentoIni->Caption, QString("01/11/2026"));
        QCOMPARE(w->ppTxtPeriodoFaturamentoFim->Caption, QString("30/11/2026"));
        // The field's text (the mask's blank is not part of it), not the normalised parameter.
        QCOMPARE(w->ppTxtPlacaVeiculo->Caption, QString("UVX8U44"));
        QCOMPARE(w->edtPlacaVeiculo->Text(), QString("UVX8U44"));
        // The user line shows the database user.
        QCOMPARE(w->ppTxtNomeUsuario->Caption, GetDbUser());
        QCOMPARE(w->ppImage1->Tag, 1);   // the logo is read once per window

        // PdfPages gives the text of each page; the first page must carry the header lines and the
        // freight total of romaneio 1.
        const QStringList pages = PdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        QVERIFY2(pages[0].contains("Empresa: 1 - " + CompanyName(1)), qPrintable(pages[0]));
        QVERIFY(pages[0].contains("Placa Veículo: UVX8U44"));
        QVERIFY(pages[0].contains("Usuário: " + GetDbUser()));
        QVERIFY(pages[0].contains("Total Frete do Romaneio 1:"));
    }

    // Preview: the window owns the preview, which opens on page 1 and is released when it closes.
    void previewOpensOnFirstPage()
    {
        // Only the dates are set; company and carrier stay at "all".
        ShowWindow();
        w->edtDataInicial->SetDate(app::EncodeDate(2026, 11, 1));
        w->edtDataFinal->SetDate(app::EncodeDate(2026, 11, 30));
        QPointer<TF_Preview> preview;
        int page = 0, pages = 0;
        QWidget* owner = nullptr;
        // The handler runs when the preview shows. It records its parent and page numbers, then
        // closes it.
        WhenShown("F_Preview", [&](QWidget* pw) {
            preview = F_Preview;
            owner = pw->parentWidget();
            QTRY_VERIFY(F_Preview->ppViewer1->PageCount() >= 1);
            page = F_Preview->ppViewer1->AbsolutePageNo();
            pages = F_Preview->ppViewer1->PageCount();
            F_Preview->B_Sair->Click();
        });
        w->B_Visualiza->Click();
        QCOMPARE(owner, static_cast<QWidget*>(w));
        QCOMPARE(page, 1);
        QVERIFY(pages >= 1);
        // The QPointer becomes null once the preview is deleted after closing.
        QTRY_VERIFY(preview.isNull());
        QVERIFY(w->Q_Relatorio->Active());   // the rows stay until the next run
        // BotaoClicado is false again after a finished run.
        QVERIFY(!w->BotaoClicado);
        QVERIFY(boxes->shown.isEmpty());
    }

    // From the preview the report's rows go to a workbook through the export dialog.
    void previewExportsTheRows()
    {
        ShowWindow();
        w->edtDataInicial->SetDate(app::EncodeDate(2026, 11, 1));
        w->edtDataFinal->SetDate(app::EncodeDate(2026, 11, 30));
        const QString target = dir.filePath("linhas.xlsx");
        bool rowsGiven = false;
        // The queued No answers the question whether to open the workbook after the export.
        boxes->answers << app::mrNo;   // do not open the workbook
        WhenShown(
            "F_Preview",
            [&](QWidget*) {
                // Registered only once the preview shows, so it catches the export dialog that
                // B_Exportar opens.
                WhenShown(
                    "F_RelatorioExportar",
                    [&](QWidget*) {
                        TF_RelatorioExportar* d = F_RelatorioExportar;
                        // The dialog must receive the window's own query and report objects.
                        rowsGiven = d->Q_Registro == w->Q_Relatorio && d->ppRelatorio == w->ppRelatorio;
                        // After this sequence, the file at target must exist and have content.
                        d->caminho->SetText(target);
                        d->B_Localiza->Click();
                        d->B_Sair->Click();
                    },
                    this);
                F_Preview->B_Exportar->Click();
                F_Preview->B_Sair->Click();
            },
            this);
        w->B_Visualiza->Click();
        QVERIFY(rowsGiven);
        QVERIFY(QFileInfo(target).size() > 0);
        // The only box is the open-the-workbook question.
        QCOMPARE(boxes->shown.size(), 1);   // the question whether to open it
    }

    // A modeless window closed by the user is released by the module.
    void modelessCloseDisposes()
    {
        // QPointer becomes null when the window is deleted, wherever that happens.
        QPointer<TF_RFreteVendas> p(w);
        // Show is the window's own modeless show.
        w->Show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->B_Sair->Click();
        // Cleared so cleanup does not delete a window the module now releases.
        w = nullptr;   // the module owns its end now
        QTRY_VERIFY(p.isNull());
        // After disposal, the window is gone from the application's component list and the global
        // is reset.
        QVERIFY(!app::Application()->Components().contains(static_cast<QObject*>(p.data())));
        QVERIFY(F_RFreteVendas == nullptr);
    }
};

// QTEST_MAIN supplies main, which runs every private slot. The moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(tst_Window)
#include "tst_window.moc"
