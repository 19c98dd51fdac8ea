// The clock rule of the launch routine, with both clocks under the test's control.
#include "module/U_Module.h"
#include "platform/app/Application.h"
#include "platform/app/DateTime.h"
#include "platform/app/MessageBox.h"
#include "platform/ui/Forms.h"
#include "support/ErpdbFixture.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace platform;

// Checks the rule that decides whether a window is shown. The local clock is held at FLocal, and
// the server clock is frozen at an offset from it, case by case.
class tst_ShowModuleForm : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> FDb;
    // Every case's server time is this moment plus the row's offset, for example 3*3600+60 seconds
    // gives 15:01 on the same day.
    const QDateTime FLocal{QDate(2026, 12, 15), QTime(12, 0)};

    // A window that records being shown and closes itself once it is.
    ui::TForm* NewForm(bool& shown)
    {
        // The form has no parent. The application's component list takes it, so a case must delete
        // it itself when it survives.
        auto* f = new ui::TForm(nullptr, QStringLiteral("F_Test"));
        // The shown flag is captured by reference, so the caller's bool must outlive the showing.
        // Closing is queued with a zero-delay timer tied to f, so it runs after the show completes
        // and is dropped if f is already gone.
        f->OnShow = [f, &shown](QObject*) {
            shown = true;
            QTimer::singleShot(0, f, [f] { f->Close(); });
        };
        app::Application()->AddComponent(f);
        return f;
    }

private slots:
    void initTestCase()
    {
        FDb = std::make_unique<ErpdbFixture>();
        FDb->Database();   // Data_Base on the fixture's connection
        const QDateTime local = FLocal;
        // The moment is copied into the lambda, so the clock does not depend on this object.
        // cleanupTestCase puts the real clock back.
        app::SetLocalClockForTesting([local] { return app::ToDateTime(local); });
    }
    void cleanupTestCase()
    {
        app::SetLocalClockForTesting(nullptr);
        erpdb::ResetServerClock();
    }

    void clockRule_data()
    {
        QTest::addColumn<int>("serverOffsetSeconds");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("warned");
        // The limit is inclusive. Exactly 3 hours (0.125 of a day) either way is still shown, and
        // one minute more gives a warning and no window. Modeless windows ignore the offset, even
        // a whole day.
        QTest::newRow("modal 2h59 ahead") << (2 * 3600 + 59 * 60) << true << true << false;
        QTest::newRow("modal 2h59 behind") << -(2 * 3600 + 59 * 60) << true << true << false;
        QTest::newRow("modal exactly 0.125 ahead") << 3 * 3600 << true << true << false;
        QTest::newRow("modal exactly 0.125 behind") << -3 * 3600 << true << true << false;
        QTest::newRow("modal 3h01 ahead") << (3 * 3600 + 60) << true << false << true;
        QTest::newRow("modal 3h01 behind") << -(3 * 3600 + 60) << true << false << true;
        QTest::newRow("modeless a day ahead") << 86400 << false << true << false;
        QTest::newRow("modeless a day behind") << -86400 << false << true << false;
    }
    void clockRule()
    {
        QFETCH(int, serverOffsetSeconds);
        QFETCH(bool, modal);
        QFETCH(bool, shown);
        QFETCH(bool, warned);
        erpdb::FreezeServerClock(FLocal.addSecs(serverOffsetSeconds));
        app::MessageBoxRecorder boxes;
        bool wasShown = false;
        QPointer<ui::TForm> form = NewForm(wasShown);
        ShowModuleForm(form, modal);
        // A modeless window is shown through the event loop, so the test waits for it. The modal
        // case is checked as soon as the call returns.
        if (!modal) QTRY_VERIFY(wasShown);
        QCOMPARE(wasShown, shown);
        QCOMPARE(boxes.shown.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(boxes.shown[0].text, QString("Data/hora do servidor é muito diferente do computador local."));
            QCOMPARE(boxes.shown[0].icon, app::TMsgDlgType::mtWarning);
            QCOMPARE(boxes.shown[0].buttons, int(app::mbOK));
        }
        // modal windows are destroyed either way; a modeless one lives on
        QCOMPARE(form.isNull(), modal);
        delete form.data();
    }

    void brokenConnectionFailsBothModes_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::newRow("modal") << true;
        QTest::newRow("modeless") << false;
    }
    void brokenConnectionFailsBothModes()
    {
        QFETCH(bool, modal);
        // The shared fixture is released before a second one takes Data_Base. Later cases find FDb
        // empty, and resetting an empty pointer does nothing.
        FDb.reset();
        ErpdbFixture other;
        other.Database();   // Data_Base holds the connection...
        db::Session().CloseConnection(other.Handle());   // ...which then goes away underneath it
        bool wasShown = false;
        QPointer<ui::TForm> form = NewForm(wasShown);
        // Reading the server's time on the dead connection fails with EDatabaseError before
        // anything is shown, in both modes.
        QVERIFY_THROWS_EXCEPTION(app::EDatabaseError, ShowModuleForm(form, modal));
        QVERIFY(!wasShown);
        QVERIFY(!form.isNull());   // neither shown nor destroyed; the application still owns it
        delete form.data();
    }
};

QTEST_MAIN(tst_ShowModuleForm)
#include "tst_showmoduleform.moc"
