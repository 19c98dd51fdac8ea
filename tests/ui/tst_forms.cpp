/*
 * Tests how TForm and its controls behave. The tests cover creation and destruction events,
 * windows freed with their owner, modal results, close queries and close actions, click dispatch,
 * exceptions raised in handlers, focus enter and exit events, key preview, popup-menu shortcuts,
 * and the date and mask edits. TF_Teste writes its create, show and destroy events into its own
 * log. It can also append its name to a list held by the test, which the test can still read after
 * the form is gone. showActive makes sure the window really is active before any focus or key test
 * relies on it.
 */
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QTimer>
#include <QtTest>

using namespace platform::ui;
using namespace platform::app;

namespace {
class TF_Teste : public TForm {
public:
    explicit TF_Teste(QWidget* owner = nullptr) : TForm(owner, "F_Teste")
    {
        edt1 = new TEdit(this, "edt1");
        edt2 = new TEdit(this, "edt2");
        edt2->move(0, 30);
        B_Ok = new TSpeedButton(this, "B_Ok");
        B_Ok->move(0, 60);
        OnCreate = [this](QObject*) { log << "create"; };
        OnShow = [this](QObject*) { log << "show"; };
        OnDestroy = [this](QObject*) {
            log << "destroy:" + objectName();
            // destroyedLog points to a list outside the form, so the entry is still there after
            // the form's own log is destroyed.
            if (destroyedLog) *destroyedLog << objectName();
        };
    }
    TEdit* edt1;
    TEdit* edt2;
    TSpeedButton* B_Ok;
    QStringList log;
    QStringList* destroyedLog = nullptr;
};

void showActive(TForm& f)
{
    f.Show();
    // A shown window is not always the active one. This asks for activation before waiting, so
    // focus and key events reach the form.
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
}
}   // namespace

class tst_Forms : public QObject {
    Q_OBJECT
private slots:
    void createFormRunsCreationAfterConstruction()
    {
        TF_Teste* f = nullptr;
        // CreateForm creates the form and fills the pointer. The log holding exactly "create"
        // shows that OnCreate ran once, after the constructor had set the handler.
        Application()->CreateForm(f);
        QVERIFY(f);
        QCOMPARE(f->log, QStringList{"create"});
        QVERIFY(!f->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(f->findChild<TSpeedButton*>("B_Ok"), f->B_Ok);
        QStringList destroyed;
        f->destroyedLog = &destroyed;
        // Free must run OnDestroy, which is seen through the external list because the form's own
        // log is gone with it.
        Application()->RemoveComponent(f);
        f->Free();
        QCOMPARE(destroyed, QStringList{"F_Teste"});
    }

    void ownedWindowRunsDestroyWithOwner()
    {
        QStringList destroyed;
        auto* owner = new TF_Teste();
        auto* owned = new TF_Teste(owner);
        owned->setObjectName("owned");
        owned->destroyedLog = &destroyed;
        QVERIFY(owned->isWindow());
        QCOMPARE(owned->Owner(), owner);
        // owned is a separate top-level window, yet deleting its owner still runs its OnDestroy.
        delete owner;
        QCOMPARE(destroyed, QStringList{"owned"});
    }

    void modalResultAndCloseBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        // The expected numbers are the modal results: "ok" sets mrOk, and every other path ends as
        // mrCancel. That includes the close box and Close(), which set nothing.
        QTest::newRow("ok") << "ok" << 1;
        QTest::newRow("cancel") << "cancel" << 2;
        QTest::newRow("close box") << "closebox" << 2;
        QTest::newRow("Close()") << "close" << 2;
    }
    void modalResultAndCloseBox()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        TF_Teste f;
        f.B_Ok->OnClick = [&](QObject*) { f.SetModalResult(how == "ok" ? mrOk : mrCancel); };
        // ShowModal blocks until the form closes, so the close is queued to run inside its event
        // loop.
        QTimer::singleShot(0, &f, [&] {
            if (how == "closebox") f.close();
            else if (how == "close") f.Close();
            else QTest::mouseClick(f.B_Ok, Qt::LeftButton);
        });
        QCOMPARE(f.ShowModal(), expected);
        QVERIFY(!f.isVisible());
        QVERIFY(f.log.contains("show"));
    }

    void closeQueryCanKeepTheWindowOpen()
    {
        TF_Teste f;
        bool allow = false;
        int asked = 0;
        f.OnCloseQuery = [&](QObject*, bool& can) {
            ++asked;
            can = allow;
        };
        showActive(f);
        // Close() asks OnCloseQuery, and the refusal keeps the window open. Qt's close() asks the
        // same handler, which is why asked ends at 2.
        f.Close();
        QVERIFY(f.isVisible());
        allow = true;
        f.close();
        QVERIFY(!f.isVisible());
        QCOMPARE(asked, 2);
    }

    void closeActionFreeReleasesTheWindow()
    {
        QPointer<TF_Teste> f = new TF_Teste();
        QStringList destroyed;
        f->destroyedLog = &destroyed;
        // caFree makes closing delete the form. QTRY_VERIFY waits while the QPointer goes null, in
        // case the delete is deferred to the event loop.
        f->OnClose = [](QObject*, TCloseAction& a) { a = TCloseAction::caFree; };
        showActive(*f);
        f->Close();
        QTRY_VERIFY(f.isNull());
        QCOMPARE(destroyed, QStringList{"F_Teste"});
    }

    void clickRunsHandlerEvenWhenDisabled()
    {
        TF_Teste f;
        int clicks = 0;
        f.B_Ok->OnClick = [&](QObject* s) {
            QCOMPARE(s, f.B_Ok);
            ++clicks;
        };
        f.B_Ok->setEnabled(false);
        // Click() runs the handler even on a disabled button, but a real mouse click on it does
        // nothing.
        f.B_Ok->Click();
        QCOMPARE(clicks, 1);
        QTest::mouseClick(f.B_Ok, Qt::LeftButton);
        QCOMPARE(clicks, 1);   // a disabled button ignores the mouse
    }

    void handlerExceptionsStayInsideTheDispatch()
    {
        // The recorder collects message boxes instead of showing them. A thrown Exception appears
        // once, with a full stop added to its text. Abort() shows nothing.
        MessageBoxRecorder rec;
        TF_Teste f;
        showActive(f);
        f.B_Ok->OnClick = [](QObject*) { throw Exception("falhou"); };
        QTest::mouseClick(f.B_Ok, Qt::LeftButton);
        QCOMPARE(rec.shown.size(), 1);
        QCOMPARE(rec.shown[0].text, QString("falhou."));
        f.B_Ok->OnClick = [](QObject*) { Abort(); };
        QTest::mouseClick(f.B_Ok, Qt::LeftButton);
        QCOMPARE(rec.shown.size(), 1);
    }

    void enterAndExitFollowTheFocus()
    {
        TF_Teste f;
        QStringList ev;
        f.edt1->OnEnter = [&](QObject*) { ev << "enter1"; };
        f.edt1->OnExit = [&](QObject*) { ev << "exit1"; };
        f.edt2->OnEnter = [&](QObject*) { ev << "enter2"; };
        showActive(f);
        f.edt1->setFocus();
        // Focus changes arrive through events, so the checks poll until they do. The expected
        // order is enter1, then exit1 before enter2.
        QTRY_COMPARE(QApplication::focusWidget(), f.edt1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), f.edt2);
        QCOMPARE(ev, (QStringList{"enter1", "exit1", "enter2"}));
    }

    void activeControlNoneRunsExitNowAndPassesItsException()
    {
        TF_Teste f;
        int exits = 0;
        f.edt1->OnExit = [&](QObject*) {
            ++exits;
            throw Exception("campo inválido");
        };
        showActive(f);
        f.edt1->setFocus();
        QTRY_COMPARE(f.ActiveControl(), f.edt1);
        bool thrown = false;
        try {
            // Clearing the active control runs edt1's OnExit at once and lets its exception reach
            // the caller. Focus still leaves edt1.
            f.SetActiveControl(nullptr);
        } catch (const Exception& e) {
            thrown = e.Message() == "campo inválido";
        }
        QVERIFY(thrown);
        QCOMPARE(exits, 1);
        QVERIFY(!f.edt1->hasFocus());
    }

    void keyPreviewSeesKeysFirst()
    {
        TF_Teste f;
        QStringList ev;
        f.KeyPreview = true;
        // With KeyPreview on, the form sees each key first. Setting the key to a null character
        // swallows it, and changing it rewrites what the edit gets. So "yxa" reaches the edit as y
        // and b, and the text becomes "yb".
        f.OnKeyPress = [&](QObject*, QChar& k) {
            ev << "form:" + QString(k);
            if (k == u'x') k = QChar();
            if (k == u'a') k = u'b';
        };
        f.edt1->OnKeyPress = [&](QObject*, QChar& k) { ev << "edit:" + QString(k); };
        showActive(f);
        f.edt1->setFocus();
        QTRY_VERIFY(f.edt1->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "yxa");
        QCOMPARE(ev, (QStringList{"form:y", "edit:y", "form:x", "form:a", "edit:b"}));
        QCOMPARE(f.edt1->text(), QString("yb"));
    }

    void popupShortcutsActInsideTheirWidget()
    {
        TF_Teste f;
        auto* menu = new TPopupMenu(&f, "PopupMenu1");
        TMenuItem* sair = menu->Add("Sair1", "&Sair", QKeySequence(Qt::Key_Escape));
        int hits = 0;
        sair->OnClick = [&](QObject*) { ++hits; };
        // Attaching the popup to the form makes its Escape shortcut work from edt2. It fires once
        // while enabled and not at all once disabled, and the window stays open both times.
        SetPopupMenu(&f, menu);
        showActive(f);
        f.edt2->setFocus();
        QTRY_VERIFY(f.edt2->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(hits, 1);
        QVERIFY(f.isVisible());   // Esc alone does not close the window
        sair->setEnabled(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(hits, 1);
        QVERIFY(f.isVisible());
    }

    void dateEditEmptyReadsAsNoDate()
    {
        TDateEdit d(nullptr, "edtData");
        // An empty edit reads as 0 or less. So does an impossible date such as 31/02/2026, and so
        // does SetDate(0).
        QVERIFY(d.Date() <= 0);
        d.SetDate(EncodeDate(2026, 12, 15));
        QCOMPARE(d.Text(), QString("15/12/2026"));
        QCOMPARE(d.Date(), EncodeDate(2026, 12, 15));
        d.setText("31/02/2026");
        QVERIFY(d.Date() <= 0);
        d.SetDate(0);
        QVERIFY(d.Date() <= 0);
    }

    void maskEditWithoutLiterals()
    {
        TMaskEdit m(nullptr, "edtPlaca");
        // The ";0" part keeps mask literals out of Text, so Text drops the space that EditText
        // keeps. SetCharCase(1) turns the typed lower-case letters into capitals.
        m.SetEditMask("AAA 9A99;0; ");
        m.SetCharCase(1);
        m.show();
        m.setFocus();
        m.setCursorPosition(0);
        QTest::keyClicks(&m, "abc1d23");
        QCOMPARE(m.Text(), QString("ABC1D23"));
        QCOMPARE(m.EditText(), QString("ABC 1D23"));
        // A text of only blanks reads back as blanks and nothing else.
        m.SetText("       ");
        QCOMPARE(m.Text().trimmed(), QString());
    }
};

QTEST_MAIN(tst_Forms)
#include "tst_forms.moc"
