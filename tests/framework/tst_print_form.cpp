/*
 * Qt Test suite for the print-form base window, driven mostly through TF_Relatorio, a descendant
 * that binds B_Imprime to its own preview handler as report modules do. The tests cover the base
 * layout, how the base captures the descendant's handlers, leaving the focused field before a
 * handler runs, the BotaoClicado busy guard against re-entry, recovery after exceptions, closing,
 * the print dialog, the preview runner, Enter navigation, caption rendering and language
 * switching. Each test builds its own form through create() and owns it with a unique_ptr. Tests
 * that swap a static hook (ExecuteHook, PreviewRunner) or the language set it back afterwards, so
 * later tests start from the defaults.
 */
#include "framework/C_Print_Form5.h"
#include "platform/app/Exceptions.h"
#include "platform/app/MessageBox.h"
#include "platform/i18n/Translation.h"

#include <QtTest>

using namespace platform::app;
using namespace platform::ui;

namespace {
// A report window as the module writes one: its own preview handler, B_Imprime bound to it too.
class TF_Relatorio : public TF_Print_Form5 {
public:
    // The form name "F_Relatorio" passed here is what layoutOfTheBase expects to come back as the
    // "Relatorio" caption.
    explicit TF_Relatorio(QWidget* owner = nullptr) : TF_Print_Form5(owner, "F_Relatorio")
    {
        // The two edits exist only to take focus: the focus and Enter tests need one field to
        // leave and a next field to move to.
        edtCodigo = new TEdit(this, "edtCodigo");
        edtCodigo->setGeometry(10, 60, 100, 21);
        edtOutro = new TEdit(this, "edtOutro");
        edtOutro->setGeometry(10, 90, 100, 21);
        // Rebinding B_Imprime makes both buttons reach the same override, which
        // handlersCapturedFromTheMostDerivedBinding checks by seeing both sender names in the log.
        B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    }
    // The log entry records the sender's name and whether BotaoClicado was set at that moment, so
    // ":busy" shows the handler ran inside the base guard. action runs only after logging, so a
    // throwing or aborting action still leaves its entry.
    void B_VisualizaClick(QObject* Sender) override
    {
        TF_Print_Form5::B_VisualizaClick(Sender);
        log << Sender->objectName() + (BotaoClicado ? ":busy" : ":idle");
        if (action) action();
    }
    TEdit* edtCodigo;
    TEdit* edtOutro;
    QStringList log;
    std::function<void()> action;
};

// CreateForm fills the pointer, and RemoveComponent detaches the form from the application so the
// caller's unique_ptr can own and delete it.
TF_Relatorio* create()
{
    TF_Relatorio* f = nullptr;
    Application()->CreateForm(f);
    Application()->RemoveComponent(f);
    return f;
}
}   // namespace

class tst_PrintForm : public QObject {
    Q_OBJECT
private slots:
    void layoutOfTheBase()
    {
        std::unique_ptr<TF_Relatorio> f(create());
        QCOMPARE(f->Caption(), QString("Relatorio"));
        QCOMPARE(f->size(), QSize(481, 199));
        QVERIFY(f->KeyPreview);
        QVERIFY(f->B_Exportar->isHidden());
        QVERIFY(f->B_Envia->isHidden());
        QCOMPARE(f->B_Exportar->Caption(), QString("E&xportar"));
        QCOMPARE(f->B_Envia->Caption(), QString("&Envia"));
        QCOMPARE(f->B_Visualiza->toolTip(), QString("Exibir o relatório em vídeo"));
        QCOMPARE(f->Panel_ToolBar->height(), 37);
        QCOMPARE(f->ToolBar1->geometry(), QRect(0, 5, 481, 30));
        // Visible buttons sit side by side in design order; hidden ones take no room.
        QCOMPARE(f->B_Visualiza->geometry(), QRect(0, 0, 65, 26));
        // Each button is 65 wide and sits at 65 times its index among the visible buttons, so the
        // third visible one, B_Sair, lands at 130.
        QCOMPARE(f->B_Imprime->geometry(), QRect(65, 0, 65, 26));
        QCOMPARE(f->B_Sair->geometry(), QRect(130, 0, 65, 26));
        f->B_Exportar->show();
        // Showing B_Exportar puts it in third place at 130 and pushes B_Sair to 195, that is 130 +
        // 65.
        QCOMPARE(f->B_Exportar->geometry(), QRect(130, 0, 65, 26));
        QCOMPARE(f->B_Sair->x(), 195);
        QVERIFY(!f->B_Visualiza->icon().isNull());
        // With WA_QuitOnClose off, closing this window does not end the application.
        QVERIFY(!f->testAttribute(Qt::WA_QuitOnClose));
    }

    void handlersCapturedFromTheMostDerivedBinding()
    {
        std::unique_ptr<TF_Relatorio> f(create());
        QVERIFY(f->EventoVisualizaFilho);
        QVERIFY(f->EventoImprimeFilho);
        f->B_Visualiza->Click();
        f->B_Imprime->Click();
        // Both run the descendant's handler, inside the guard, told apart by the sender.
        QCOMPARE(f->log, (QStringList{"B_Visualiza:busy", "B_Imprime:busy"}));
        // The guard is cleared again once each click returns.
        QVERIFY(!f->BotaoClicado);
    }

    void focusedFieldIsLeftFirst()
    {
        MessageBoxRecorder rec;
        std::unique_ptr<TF_Relatorio> f(create());
        QStringList order;
        f->edtCodigo->OnExit = [&](QObject*) { order << "exit"; };
        f->action = [&] { order << "handler"; };
        f->Show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        f->edtCodigo->setFocus();
        QTRY_VERIFY(f->edtCodigo->hasFocus());
        // A real mouse click moves focus, so the edit's OnExit must fire before the handler runs,
        // which gives the order "exit" then "handler".
        QTest::mouseClick(f->B_Visualiza, Qt::LeftButton);
        QCOMPARE(order, (QStringList{"exit", "handler"}));
        QVERIFY(!f->edtCodigo->hasFocus());
        QVERIFY(rec.shown.isEmpty());
    }

    void failingExitHandlingStopsTheAction()
    {
        MessageBoxRecorder rec;
        std::unique_ptr<TF_Relatorio> f(create());
        // The field's exit check shows its own error, takes focus back and aborts, which must
        // cancel the pending button action.
        f->edtCodigo->OnExit = [&](QObject*) {
            MessageBox("Atenção! Código inválido.", "Relatorio", TMsgDlgType::mtError);
            f->edtCodigo->setFocus();
            Abort();
        };
        f->Show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        f->edtCodigo->setFocus();
        QTRY_VERIFY(f->edtCodigo->hasFocus());
        QTest::mouseClick(f->B_Visualiza, Qt::LeftButton);
        // An empty log means the handler never started, not even the logging part of the override.
        QVERIFY(f->log.isEmpty());
        QCOMPARE(rec.shown.size(), 1);   // the field's own message only
        QVERIFY(!f->BotaoClicado);
        QTRY_VERIFY(f->edtCodigo->hasFocus());
    }

    void secondClickWhileBusyIsIgnored()
    {
        MessageBoxRecorder rec;
        std::unique_ptr<TF_Relatorio> f(create());
        f->Show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        int nested = 0;
        // Only the first run clicks again. The size check stops recursion in case a nested click
        // gets through.
        f->action = [&] {
            if (f->log.size() > 1) return;
            // While running, the user clicks again (the handler lets pending events run).
            QTest::mouseClick(f->B_Imprime, Qt::LeftButton);
            QTest::mouseClick(f->B_Visualiza, Qt::LeftButton);
            Application()->ProcessMessages();
            // nested records the log size after pending events have run. A value of 1 means both
            // extra clicks were dropped while busy.
            nested = f->log.size();
        };
        QTest::mouseClick(f->B_Visualiza, Qt::LeftButton);
        QCOMPARE(nested, 1);
        QCOMPARE(f->log, QStringList{"B_Visualiza:busy"});
        QVERIFY(rec.shown.isEmpty());   // silent
        QVERIFY(!f->BotaoClicado);
        // A direct call while busy ends with the silent abort.
        f->action = [&] {
            bool aborted = false;
            try {
                f->B_Imprime->Click();
            } catch (const EAbort&) {
                aborted = true;
            }
            QVERIFY(aborted);
        };
        f->B_Visualiza->Click();
    }

    void busyClearedAfterAFailureAndNextClickWorks()
    {
        MessageBoxRecorder rec;
        std::unique_ptr<TF_Relatorio> f(create());
        f->Show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        // A database error escaping the handler is reported as one message that starts with the
        // error text, and the guard is still cleared.
        f->action = [] { throw EDatabaseError("ORA-00942: table or view does not exist"); };
        QTest::mouseClick(f->B_Visualiza, Qt::LeftButton);
        QVERIFY(!f->BotaoClicado);
        QCOMPARE(rec.shown.size(), 1);
        QVERIFY(rec.shown[0].text.startsWith("ORA-00942"));
        f->action = [] { Abort(); };
        QTest::mouseClick(f->B_Imprime, Qt::LeftButton);
        QVERIFY(!f->BotaoClicado);
        QCOMPARE(rec.shown.size(), 1);   // silent abort: no message
        f->action = nullptr;
        // The count is 3 because each of the three clicks logged before its action ran, including
        // the two that failed.
        QTest::mouseClick(f->B_Imprime, Qt::LeftButton);
        QCOMPARE(f->log.size(), 3);
        QCOMPARE(f->log.last(), QString("B_Imprime:busy"));
    }

    void noCapturedHandlerCallsNothing()
    {
        TF_Print_Form5* f = nullptr;
        Application()->CreateForm(f);
        Application()->RemoveComponent(f);
        std::unique_ptr<TF_Print_Form5> owner(f);
        // With no captured handler, a click does nothing and leaves the guard clear.
        f->EventoImprimeFilho = nullptr;
        f->B_Imprime->Click();
        QVERIFY(!f->BotaoClicado);
    }

    void sairAndToolButton6Close()
    {
        std::unique_ptr<TF_Relatorio> f(create());
        f->Show();
        QVERIFY(f->isVisible());
        QTest::mouseClick(f->B_Sair, Qt::LeftButton);
        QVERIFY(!f->isVisible());
        f->Show();
        // ToolButton6Click hides the window the same way B_Sair does.
        f->ToolButton6Click(f.get());
        QVERIFY(!f->isVisible());
    }

    void configuraShowsThePrintDialogAndIgnoresTheAnswer_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void configuraShowsThePrintDialogAndIgnoresTheAnswer()
    {
        QFETCH(bool, answer);
        std::unique_ptr<TF_Relatorio> f(create());
        f->Show();
        QVERIFY(f->PrintDialog1->AllowPageNumbers);
        // The hook stands in for the modal run of the dialog and returns the row's answer. Both
        // answers must lead to the same result.
        TPrintDialog::ExecuteHook = [answer](TPrintDialog*) { return answer; };
        f->B_ConfiguraClick(f.get());
        TPrintDialog::ExecuteHook = nullptr;
        QCOMPARE(f->PrintDialog1->ExecuteCount, 1);
        // only the printer is set up: no report runs and the window stays open
        QVERIFY(f->log.isEmpty());
        QVERIFY(f->isVisible());
    }

    void previewGoesThroughTheRunner()
    {
        std::unique_ptr<TF_Relatorio> f(create());
        QObject report;
        QObject* seen = nullptr;
        // The runner receives the form, the button that asked and the report object, unchanged.
        TF_Print_Form5::PreviewRunner = [&](TF_Print_Form5* owner, QObject* sender, QObject* r) {
            QCOMPARE(owner, f.get());
            QCOMPARE(sender, f->B_Visualiza);
            seen = r;
        };
        f->Preview(f->B_Visualiza, &report);
        TF_Print_Form5::PreviewRunner = nullptr;
        QCOMPARE(seen, &report);
    }

    void enterMovesToTheNextField()
    {
        std::unique_ptr<TF_Relatorio> f(create());
        f->Show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        f->edtCodigo->setFocus();
        QTRY_VERIFY(f->edtCodigo->hasFocus());
        // Enter must move focus to the next field without beeping and without putting any text
        // into the field it leaves.
        const int beeps = BeepCount();
        QTest::keyClick(f->edtCodigo, Qt::Key_Return);
        QTRY_VERIFY(f->edtOutro->hasFocus());
        QCOMPARE(f->edtCodigo->text(), QString());
        QCOMPARE(BeepCount(), beeps);
    }

    // Tool-bar captions are drawn whole, descenders included, at scale 1 and 2, and the letter
    // after "&" is underlined.
    void toolBarCaptionsDrawnWhole_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("scale 1") << 1;
        QTest::newRow("scale 2") << 2;
    }
    void toolBarCaptionsDrawnWhole()
    {
        QFETCH(int, scale);
        TF_Print_Form5 f(nullptr, "F_Barra");
        platform::ui::TSpeedButton* b = f.B_Imprime;
        auto render = [&](const QString& caption) {
            b->SetCaption(caption);
            // The image is sized in device pixels, widget size times scale, and the pixel ratio
            // lets render draw at the widget's logical size.
            QImage image(b->size() * scale, QImage::Format_ARGB32);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::white);
            b->render(&image);
            return image;
        };
        const QImage blank = render(" ");
        const QImage plain = render("Imprime");
        const QImage marked = render("&Imprime");
        // The caption's ink: where it differs from the button without it.
        QRect ink;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != blank.pixel(x, y)) ink |= QRect(x, y, 1, 1);
        const QRect whole = QFontMetrics(b->font()).tightBoundingRect("Imprime");
        // One logical pixel of slack is allowed. For example, text 10 px high at scale 2 needs at
        // least 18 px of ink.
        QVERIFY2(ink.height() >= (whole.height() - 1) * scale,
                 qPrintable(QString("ink %1 px high, the text needs %2").arg(ink.height()).arg(whole.height() * scale)));
        QVERIFY(marked != plain);   // the underline
    }

    void englishCaptionsAfterSwitchingTheLanguage_data()
    {
        // Each row gives the number passed to SwitchLanguage and the captions expected after it.
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");   // caption, view, print, exit, exit hint
        QTest::newRow("english") << 3 << QStringList{"Report", "&View", "&Print", "E&xit", "Close the window"};
        QTest::newRow("spanish") << 2 << QStringList{"Reporte", "&Ver", "&Imprime", "&Salir", "Cierre la ventana"};
        QTest::newRow("portuguese") << 1 << QStringList{"Relatorio", "&Visualiza", "&Imprime", "&Sair", "Fechar a janela"};
    }
    void englishCaptionsAfterSwitchingTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        std::unique_ptr<TF_Relatorio> open(create());
        open->Show();
        // Switching the language must also relabel a window that is already open.
        platform::i18n::SwitchLanguage(language);
        const QStringList shown{open->Caption(), open->B_Visualiza->Caption(), open->B_Imprime->Caption(),
                                open->B_Sair->Caption(), open->B_Sair->toolTip()};
        QCOMPARE(shown, expected);
        // A window created afterwards comes up in the same language.
        std::unique_ptr<TF_Relatorio> later(create());
        QCOMPARE(later->B_Visualiza->Caption(), expected[1]);
        // Switching back to 1 brings the open window back to Portuguese and leaves the following
        // tests in the starting language.
        platform::i18n::SwitchLanguage(1);
        QCOMPARE(open->B_Visualiza->Caption(), QString("&Visualiza"));
    }
};

QTEST_MAIN(tst_PrintForm)
#include "tst_print_form.moc"
