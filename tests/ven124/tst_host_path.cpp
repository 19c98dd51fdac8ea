// The whole path as the ERP host takes it: the library loaded by name, DBSync with the host's
// handle, Ex_F_RFreteVendas modal; a company typed, a carrier picked with F3, "&Visualiza", the
// preview on page 1, printed to PDF, closed, the window closed, and control back in the host; and a
// connection lost on the way, which the error window reports while the host carries on.
#include "ven124/FreightRows.h"

#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "platform/app/MessageBox.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"
#include "platform/ui/Controls.h"
#include "support/ErpdbFixture.h"
#include "support/ModuleLibrary.h"
#include "support/Windows.h"

#include <QLibrary>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdint>
#include <functional>

using namespace platform;

namespace {

template <class T>
T* Child(QWidget* w, const char* name)
{
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}   // namespace

class tst_HostPath : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<ErpdbFixture> db;
    TModuleLibrary module;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        db = std::make_unique<ErpdbFixture>();
        erpdb::TGenerator(db->Handle()).Generate(erpdb::TGeneratorSize::Parse("tiny"));
        erpdb::AddSessionRow(db->Handle(), "*BDE*LANGUAGE", "1", 1);
        const QString error = module.Load();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        module.DBSync(0, db->Handle(), 0);
    }

    void cleanupTestCase()
    {
        if (module.LibExit) module.LibExit();
        db.reset();
    }

    void modalReportFromTheHost()
    {
        app::MessageBoxRecorder boxes;
        const QString company = db->Scalar("select razao_social from talvo_fis.empresa where codigo_empresa = 1").toString();
        const QString pdf = dir.filePath("host.pdf");
        QString txtEmpresa, txtTransportadora, chosenCarrier;
        int previewPage = 0;
        bool printed = false, previewClosed = false, typedIntoTheField = false;
        QPointer<QWidget> window;

        WhenShown("F_RFreteVendas", [&](QWidget* w) {
            window = w;
            auto* edtEmpresa = Child<QWidget>(w, "edtEmpresa");
            auto* edtTransportadora = Child<QWidget>(w, "edtTransportadora");
            // The company typed and left: its name appears beside it. Typing waits for the field to have the
            // focus, as a user's typing does (the window may still be coming up on a busy machine).
            (void)QTest::qWaitForWindowActive(w);
            edtEmpresa->setFocus();
            typedIntoTheField = QTest::qWaitFor([edtEmpresa] { return QApplication::focusWidget() == edtEmpresa; }, 5000);
            QTest::keyClicks(edtEmpresa, "1");
            QTest::keyClick(edtEmpresa, Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), edtTransportadora);
            txtEmpresa = Child<QLabel>(w, "txtEmpresa")->text();

            // F3 in the carrier field: the lookup, the second row chosen.
            WhenShown("F_PesquisaGlobal5", [&](QWidget* lookup) {
                auto* q = Child<db::TQuery>(lookup, "Query");
                q->Next();
                chosenCarrier = q->Fields(1).AsString();
                Child<ui::TSpeedButton>(lookup, "B_OK")->Click();
            });
            QTest::keyClick(edtTransportadora, Qt::Key_F3);
            txtTransportadora = Child<QLabel>(w, "txtTransportadora")->text();

            // "&Visualiza": the preview on page 1, printed to a PDF, closed.
            auto* report = Child<report::TReport>(w, "ppRelatorio");
            report->ShowPrintDialog = false;
            report->PrinterOutputFileName = pdf;
            WhenShown("F_Preview", [&](QWidget* preview) {
                auto* viewer = Child<report::TViewer>(preview, "ppViewer1");
                QTRY_VERIFY(viewer->PageCount() >= 1);
                previewPage = viewer->AbsolutePageNo();
                QTest::mouseClick(Child<ui::TSpeedButton>(preview, "B_Imprime"), Qt::LeftButton);
                printed = QFileInfo(pdf).size() > 0;
                QTest::mouseClick(Child<ui::TSpeedButton>(preview, "B_Sair"), Qt::LeftButton);
                previewClosed = true;
            });
            QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Visualiza"), Qt::LeftButton);
            // "&Sair" ends the modal window.
            QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Sair"), Qt::LeftButton);
        });

        module.Ex_F_RFreteVendas(0, 1);

        // Back in the host: the window is gone, the host's loop is alive.
        QVERIFY(window.isNull() || !window->isVisible());
        QTRY_VERIFY(window.isNull());
        QVERIFY2(boxes.shown.isEmpty(), boxes.shown.isEmpty() ? "" : qPrintable(boxes.shown[0].text));
        QVERIFY(typedIntoTheField);
        QCOMPARE(txtEmpresa, company);
        QVERIFY(!chosenCarrier.isEmpty());
        QCOMPARE(txtTransportadora, chosenCarrier);
        QCOMPARE(previewPage, 1);
        QVERIFY(previewClosed);
        QVERIFY(printed);
        const QStringList pages = PdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        QVERIFY2(pages[0].contains(QRegularExpression("Empresa:\\s+1 - " + QRegularExpression::escape(company))),
                 qPrintable(pages[0]));
        QVERIFY(pages[0].contains(QRegularExpression("Transportadora:\\s+\\d+ - " + QRegularExpression::escape(chosenCarrier))));
        QVERIFY(pages[0].contains("Relatório de Frete de Vendas"));
        QVERIFY(pages.last().contains("TOTAL"));
    }

    // The connection drops while the user is in the report window: before the report's query, or once its
    // rows are in and the page header still reads the database. The failure reaches the error window, the
    // report window stays usable, the host carries on, and once it reconnects the report runs again.
    void connectionLostDuringTheReport_data()
    {
        QTest::addColumn<bool>("afterTheQuery");
        QTest::newRow("before the query") << false;
        QTest::newRow("while the report lays out") << true;
    }
    void connectionLostDuringTheReport()
    {
        QFETCH(bool, afterTheQuery);
        QObject steps;   // the waiting steps of this test end with it
        app::MessageBoxRecorder boxes;
        const quint32 reportConnection = db->OpenAnotherConnection();
        module.DBSync(0, reportConnection, 0);

        QString errorText;
        int errorWindows = 0, previewPages = -1;
        bool previewLeftOpen = true, windowUsable = false, windowActive = false, hooked = !afterTheQuery;
        QPointer<QWidget> window;
        // Every step below ends by closing what it opened, so that a failed check fails the test instead of
        // leaving a modal window waiting; the checks come after the host regains control.
        WhenShown(
            "F_RFreteVendas",
            [&](QWidget* w) {
                window = w;
                // The preview lays its pages out once it has the focus, as it does on the user's desktop.
                windowActive = QTest::qWaitForWindowActive(w);
                if (afterTheQuery)
                    hooked = QObject::connect(
                        Child<db::TQuery>(w, "Q_Relatorio"), &db::TQuery::opened, w, [&] { db->CutConnection(reportConnection); },
                        Qt::SingleShotConnection);
                else db->CutConnection(reportConnection);
                WhenShown(
                    "F_Erro",
                    [&](QWidget* e) {
                        ++errorWindows;
                        errorText = Child<ui::TMemo>(e, "Memo1")->toPlainText();
                        QTest::mouseClick(Child<ui::TSpeedButton>(e, "SpeedButton1"), Qt::LeftButton);
                    },
                    &steps);
                // A run that failed on its first page leaves the preview empty, for the user to close.
                if (afterTheQuery)
                    WhenShown(
                        "F_Preview",
                        [&](QWidget* preview) {
                            (void)QTest::qWaitFor([&] { return errorWindows > 0; }, 10000);
                            previewPages = Child<report::TViewer>(preview, "ppViewer1")->PageCount();
                            QTest::mouseClick(Child<ui::TSpeedButton>(preview, "B_Sair"), Qt::LeftButton);
                        },
                        &steps);
                QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Visualiza"), Qt::LeftButton);
                (void)QTest::qWaitFor([] { return !TopLevel("F_Erro"); }, 10000);
                previewLeftOpen = TopLevel("F_Preview") != nullptr;
                windowUsable = w->isVisible() && w->isEnabled() && Child<ui::TSpeedButton>(w, "B_Visualiza")->isEnabled();
                QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Sair"), Qt::LeftButton);
            },
            &steps);
        module.Ex_F_RFreteVendas(0, 1);

        QTRY_VERIFY(window.isNull());
        QVERIFY(windowActive);
        QVERIFY(hooked);
        QCOMPARE(errorWindows, 1);
        QVERIFY2(!errorText.trimmed().isEmpty(), "the error window showed no text");
        QVERIFY2(boxes.shown.isEmpty(), boxes.shown.isEmpty() ? "" : qPrintable(boxes.shown[0].text));
        QVERIFY(!previewLeftOpen);
        QCOMPARE(previewPages, afterTheQuery ? 0 : -1);
        QVERIFY(windowUsable);

        // The host reconnects: the same report runs on the new connection.
        module.DBSync(0, db->Handle(), 0);
        int pages = 0;
        WhenShown(
            "F_RFreteVendas",
            [&](QWidget* w) {
                windowActive = QTest::qWaitForWindowActive(w);
                WhenShown(
                    "F_Preview",
                    [&](QWidget* preview) {
                        auto* viewer = Child<report::TViewer>(preview, "ppViewer1");
                        (void)QTest::qWaitFor([viewer] { return viewer->PageCount() >= 1; }, 10000);
                        pages = viewer->PageCount();
                        QTest::mouseClick(Child<ui::TSpeedButton>(preview, "B_Sair"), Qt::LeftButton);
                    },
                    &steps);
                QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Visualiza"), Qt::LeftButton);
                QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Sair"), Qt::LeftButton);
            },
            &steps);
        module.Ex_F_RFreteVendas(0, 1);
        QVERIFY(windowActive);
        QVERIFY(pages >= 1);
        QVERIFY(boxes.shown.isEmpty());
    }

    // Modeless: the call returns at once; the window closes and the module disposes of it.
    void modelessWindowIsDisposedOnClose()
    {
        module.Ex_F_RFreteVendas(0, 0);
        QPointer<QWidget> w = TopLevel("F_RFreteVendas");
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(Child<ui::TSpeedButton>(w, "B_Sair"), Qt::LeftButton);
        QTRY_VERIFY(w.isNull());
        // A second one opens as well.
        module.Ex_F_RFreteVendas(0, 0);
        QPointer<QWidget> w2 = TopLevel("F_RFreteVendas");
        QVERIFY(w2);
        w2->close();
        QTRY_VERIFY(w2.isNull());
    }
};

QTEST_MAIN(tst_HostPath)
#include "tst_host_path.moc"
