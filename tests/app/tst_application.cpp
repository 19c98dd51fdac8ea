/*
 * Exercises the shared application object: how Dispatch routes what a callable throws, how Bound
 * guards a slot, how CreateForm fills a form variable and records ownership, the hidden handle
 * window, and the order in which deferred units start and stop. The error tests install
 * OnException, run a throwing lambda through Dispatch, then read what the handler saw and which
 * boxes the MessageBoxRecorder kept in its shown list. Application() is one object for the whole
 * run, so each test that sets OnException clears it again.
 */
#include "platform/app/Application.h"
#include "platform/app/DeferredInit.h"
#include "platform/app/MessageBox.h"

#include <QPointer>
#include <QtTest>

using namespace platform::app;

namespace {
QStringList gLog;

// A shared object whose creation handler can look at the instance variable or fail.
class TThing : public QObject {
public:
    // failOnCreate makes AfterConstruction throw; seen points at the variable the object should
    // already be stored in, so the hook can compare it with this.
    explicit TThing(const QString& name, bool failOnCreate = false, TThing** seen = nullptr) : FFail(failOnCreate), FSeen(seen)
    {
        setObjectName(name);
    }
    ~TThing() override { gLog << QStringLiteral("destroy ") + objectName(); }
    void AfterConstruction()
    {
        // Writes 1 when the variable already holds this object while the hook runs, which
        // createFormOrderAndOwnership expects for both forms.
        if (FSeen) gLog << QStringLiteral("create sees variable: %1").arg(*FSeen == this);
        if (FFail) throw Exception(QStringLiteral("creation failed"));
    }
    bool FFail;
    TThing** FSeen;
};

TThing* A = nullptr;
TThing* B = nullptr;
}   // namespace

class tst_Application : public QObject {
    Q_OBJECT
private slots:
    void dispatch_data()
    {
        QTest::addColumn<int>("kind");   // 0 abort, 1 Exception, 2 std::exception, 3 int, 4 out of memory
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<int>("handlerCalls");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("message");
        QTest::newRow("abort is silent") << 0 << true << 0 << 0 << "";
        QTest::newRow("abort without handler") << 0 << false << 0 << 0 << "";
        QTest::newRow("exception to handler once") << 1 << true << 1 << 0 << "boom";
        QTest::newRow("std exception to handler") << 2 << true << 1 << 0 << "std boom";
        // Without a handler the error box shows the message with a full stop added: "boom" becomes
        // "boom.".
        QTest::newRow("no handler: error box") << 1 << false << 0 << 1 << "boom.";
        // An int is neither Exception nor std::exception, so even with a handler installed it goes
        // to a generic error box.
        QTest::newRow("unknown throw: error box") << 3 << true << 0 << 1 << "Erro desconhecido.";
        // bad_alloc reaches the handler as an Exception with a Portuguese message; without a
        // handler the box adds the full stop.
        QTest::newRow("out of memory to handler, in Portuguese") << 4 << true << 1 << 0 << "Memória insuficiente";
        QTest::newRow("out of memory: error box") << 4 << false << 0 << 1 << "Memória insuficiente.";
    }
    void dispatch()
    {
        QFETCH(int, kind);
        QFETCH(bool, withHandler);
        QFETCH(int, handlerCalls);
        QFETCH(int, boxes);
        QFETCH(QString, message);
        MessageBoxRecorder recorder;
        int calls = 0;
        QString seen;
        QObject sender;
        QObject* seenSender = nullptr;
        if (withHandler)
            Application()->OnException = [&](QObject* s, const Exception& e) {
                ++calls;
                seen = e.Message();
                seenSender = s;
            };
        Dispatch(&sender, [&] {
            switch (kind) {
            // The abort rows expect no handler call and no box. That holds only if Abort() does
            // not return, because otherwise control would fall into case 1 and throw "boom".
            case 0: Abort();
            case 1: throw Exception(QStringLiteral("boom"));
            case 2: throw std::runtime_error("std boom");
            case 4: throw std::bad_alloc();
            default: throw 42;
            }
        });
        // Cleared before the checks, so a failing QCOMPARE cannot leave the shared application
        // holding a handler that captures this function's locals by reference.
        Application()->OnException = nullptr;
        QCOMPARE(calls, handlerCalls);
        QCOMPARE(recorder.shown.size(), boxes);
        if (handlerCalls) {
            QCOMPARE(seen, message);
            QCOMPARE(seenSender, &sender);
        }
        if (boxes) {
            QCOMPARE(recorder.shown[0].text, message);
            QCOMPARE(recorder.shown[0].icon, TMsgDlgType::mtError);
        }
    }

    // When the handler itself throws, the user still gets exactly one box, and it carries the
    // original message rather than the handler's.
    void failingHandlerStillTellsTheUser()
    {
        MessageBoxRecorder recorder;
        Application()->OnException = [](QObject*, const Exception&) { throw std::runtime_error("handler broke"); };
        Dispatch(nullptr, [] { throw Exception(QStringLiteral("original")); });
        Application()->OnException = nullptr;
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.shown[0].text, QString("original."));
    }

    // Bound returns a callable that forwards its argument and catches what the wrapped code
    // throws, reporting it in a box, so slot(7) returns normally.
    void boundHandlerNeverThrows()
    {
        MessageBoxRecorder recorder;
        int got = 0;
        auto slot = Bound(nullptr, [&](int v) {
            got = v;
            throw EDatabaseError(QStringLiteral("lost"));
        });
        slot(7);
        QCOMPARE(got, 7);
        QCOMPARE(recorder.shown.size(), 1);
    }

    void createFormOrderAndOwnership()
    {
        gLog.clear();
        TApplication* app = Application();
        app->CreateForm(A, QStringLiteral("A"), false, &A);
        app->CreateForm(B, QStringLiteral("B"), false, &B);
        QCOMPARE(gLog, QStringList({"create sees variable: 1", "create sees variable: 1"}));
        const QList<QObject*> owned = app->Components();
        QVERIFY(owned.indexOf(A) >= 0);
        QVERIFY(owned.indexOf(A) < owned.indexOf(B));
        // Taken out of the application's components before deleting, so the application keeps no
        // pointers to deleted objects.
        app->RemoveComponent(A);
        app->RemoveComponent(B);
        delete A;
        delete B;
    }

    void failedCreationClearsTheVariable()
    {
        // Starts non-null and is never dereferenced, so the test can see that a failed CreateForm
        // writes nullptr into it.
        TThing* C = reinterpret_cast<TThing*>(0x1);
        const int before = Application()->Components().size();
        QVERIFY_THROWS_EXCEPTION(Exception, Application()->CreateForm(C, QStringLiteral("C"), true, nullptr));
        QVERIFY(C == nullptr);
        QCOMPARE(Application()->Components().size(), before);
    }

    void hiddenHandle()
    {
        // Handle gives a hidden window that is the same on every call and takes no part in
        // quitting when closed.
        QWidget* h = Application()->Handle();
        QVERIFY(h);
        QVERIFY(!h->isVisible());
        QCOMPARE(Application()->Handle(), h);
        QVERIFY(!h->testAttribute(Qt::WA_QuitOnClose));
    }

    void deferredUnits()
    {
        QStringList order;
        DeferredUnits::Register(
            "one", [&] { order << "init one"; }, [&] { order << "fin one"; });
        DeferredUnits::Register(
            "two", [&] { order << "init two"; }, [&] { order << "fin two"; });
        // Units start in the order they were registered and finish in reverse.
        DeferredUnits::Initialize();
        DeferredUnits::Initialize();   // once only
        QVERIFY(DeferredUnits::IsInitialized());
        DeferredUnits::Finalize();
        QCOMPARE(order, QStringList({"init one", "init two", "fin two", "fin one"}));
        QVERIFY(!DeferredUnits::IsInitialized());
        DeferredUnits::Finalize();   // finds nothing
        QCOMPARE(order.size(), 4);
    }
};

QTEST_MAIN(tst_Application)
#include "tst_application.moc"
