// The module as the host uses it: loaded through the platform loader, exports called in order.
#include "platform/app/Application.h"
#include "platform/app/DeferredInit.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Database.h"
#include "platform/i18n/LangDispatcher.h"
#include "support/ErpdbFixture.h"
#include "support/ModuleLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <cstdint>

using namespace platform;

namespace {

i18n::TsiLangDispatcher* Dispatcher()
{
    for (QObject* o : app::Application()->Components())
        if (auto* d = o->findChild<i18n::TsiLangDispatcher*>(QStringLiteral("siLangDispatcher_Main"))) return d;
    return nullptr;
}

// The module's shared objects, in the order they are made at load and destroyed by LibExit.
const QStringList kSharedObjects{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5", "F_PesquisaGlobal5Report",
                                 "F_Erro",           "DataModule_Library"};

QStringList ComponentNames()
{
    QStringList names;
    for (QObject* o : app::Application()->Components()) names << o->objectName();
    return names;
}

bool Mapped(const QString& file)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return true;
    return QString::fromUtf8(maps.readAll()).contains(QFileInfo(file).canonicalFilePath());
}
}   // namespace

class tst_Library : public QObject {
    Q_OBJECT
    TModuleLibrary FModule;
    std::unique_ptr<ErpdbFixture> FDb;
    QStringList FHostExceptions;   // what the host's own exception handler received
    QStringList FDeferred;   // the deferred unit's steps, with what existed at each

    void WriteRow(const QString& name, const QVariant& value, int order)
    {
        FDb->Exec(QStringLiteral("insert into talvo.talvo_session (name, c_value, n_value) values ('%1', %2, %3)")
                      .arg(name, value.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(value.toString()))
                      .arg(order));
    }

private slots:
    void initTestCase()
    {
        // The host's state before the library comes: its own exception handler, another date
        // format, and a deferred unit of the grid suite that notes what exists when it runs.
        app::Application()->OnException = [this](QObject*, const app::Exception& E) { FHostExceptions << E.Message(); };
        app::FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        app::DeferredUnits::Register(
            QStringLiteral("grid"), [this] { FDeferred << QStringLiteral("init:") + ComponentNames().join(u','); },
            [this] {
                FDeferred << QStringLiteral("fin:") + ComponentNames().join(u',') +
                        (db::TDatabase::Find(QStringLiteral("Data_Base")) ? "+Data_Base" : "");
            });
        const QString error = FModule.Load();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        FDb = std::make_unique<ErpdbFixture>();
    }

    void exportsOnlyTheEntryPoints()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), FModule.Lib.fileName()});
        QVERIFY(nm.waitForFinished());
        QSet<QString> names;
        for (const QString& line : QString::fromLatin1(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() == 3 && parts[1] != QLatin1String("A")) names.insert(parts[2]);
        }
        QCOMPARE(names, (QSet<QString>{"DBSync", "Ex_F_RFreteVendas", "LibExit"}));
    }

    void loadCreatesTheSharedObjects()
    {
        // The grid suite is set up before the first window, then the six objects come in order.
        QVERIFY(app::DeferredUnits::IsInitialized());
        QCOMPARE(FDeferred, QStringList{"init:"});
        QCOMPARE(ComponentNames(), kSharedObjects);
        QCOMPARE(app::FormatSettings().ShortDateFormat, QString("dd/mm/yyyy"));
        db::TDatabase* db = db::TDatabase::Find(QStringLiteral("data_base"));
        QVERIFY(db);
        QVERIFY(!db->Connected());
        QCOMPARE(db->Params().Values(QStringLiteral("NET PROTOCOL")), QString("TNS"));
        QCOMPARE(db->Params().Values(QStringLiteral("DEFAULT COMPANY")), QString("1"));
        QVERIFY(Dispatcher());
        QCOMPARE(Dispatcher()->ActiveLanguage(), 1);
    }

    void dbSyncTakesTheSessionRows_data()
    {
        QTest::addColumn<QStringList>("rows");   // name=value, in n_value order; "name=" + "<null>" for null
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("params");
        QTest::newRow("no rows") << QStringList{} << 1 << "";
        QTest::newRow("spanish") << QStringList{"LANGUAGE=2", "DEFAULT COMPANY=7"} << 2 << "LANGUAGE=2\nDEFAULT COMPANY=7";
        QTest::newRow("english, case of the name") << QStringList{"language=3"} << 3 << "language=3";
        QTest::newRow("not a number") << QStringList{"LANGUAGE=x"} << 1 << "LANGUAGE=x";
        QTest::newRow("empty") << QStringList{"LANGUAGE="} << 1 << "LANGUAGE=";
        QTest::newRow("null value reads empty") << QStringList{"LANGUAGE=<null>"} << 1 << "LANGUAGE=";
        QTest::newRow("first of two wins") << QStringList{"LANGUAGE=3", "LANGUAGE=2"} << 3 << "LANGUAGE=3\nLANGUAGE=2";
    }
    void dbSyncTakesTheSessionRows()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, language);
        QFETCH(QString, params);
        Dispatcher()->SetActiveLanguage(2);   // a previous state that each case must overwrite
        // inserted last-first, so only n_value gives the expected order
        for (int i = rows.size() - 1; i >= 0; --i) {
            const QString name = rows[i].section(u'=', 0, 0);
            const QString value = rows[i].section(u'=', 1);
            WriteRow(QStringLiteral("*BDE*") + name, value == "<null>" ? QVariant() : QVariant(value), i + 1);
        }
        WriteRow(QStringLiteral("HOST*BDE*OTHER"), QStringLiteral("kept"), 1);
        FModule.DBSync(0, FDb->Handle(), 0);

        db::TDatabase* db = db::TDatabase::Find(QStringLiteral("Data_Base"));
        QVERIFY(db->Connected());
        QCOMPARE(db->Handle(), FDb->Handle());
        QCOMPARE(db->Params().Joined(), params);
        QCOMPARE(Dispatcher()->ActiveLanguage(), language);
        QCOMPARE(FDb->Scalar("select count(*) from talvo.talvo_session where name like '*BDE*%'").toInt(), 0);
        QCOMPARE(FDb->Scalar("select count(*) from talvo.talvo_session where name = 'HOST*BDE*OTHER'").toInt(), 1);
        FDb->Exec("delete from talvo.talvo_session");
    }

    void secondDBSyncEmptiesTheList()
    {
        WriteRow("*BDE*LANGUAGE", "3", 1);
        FModule.DBSync(0, FDb->Handle(), 0);
        QCOMPARE(Dispatcher()->ActiveLanguage(), 3);
        FModule.DBSync(0, FDb->Handle(), 0);
        QCOMPARE(db::TDatabase::Find("Data_Base")->Params().Count(), 0);
        QCOMPARE(Dispatcher()->ActiveLanguage(), 1);
    }

    void foreignHandleIsRefused()
    {
        bool threw = false;
        try {
            FModule.DBSync(0, 0xDEADBEEF, 0);
        } catch (const app::EDatabaseError& e) {
            threw = true;
            QVERIFY(!e.Message().isEmpty());
        }
        QVERIFY(threw);
        QVERIFY(app::Application()->HasHandle());
    }

    void libExitDestroysInCreationOrderThenFinalizes()
    {
        QStringList destroyed;
        for (QObject* o : app::Application()->Components()) {
            const QString name = o->objectName();
            connect(o, &QObject::destroyed, this, [&destroyed, name] { destroyed << name; });
        }
        FModule.LibExit();
        QCOMPARE(destroyed, kSharedObjects);
        QVERIFY(app::Application()->Components().isEmpty());
        // the suite's finalisation runs last, when nothing of the module is left
        QCOMPARE(FDeferred, (QStringList{"init:", "fin:"}));
        QVERIFY(!app::DeferredUnits::IsInitialized());
        // the host's connection stays open
        QCOMPARE(FDb->Scalar("select 1").toInt(), 1);
    }

    void libExitTwiceIsHarmless()
    {
        FModule.LibExit();
        QVERIFY(!db::TDatabase::Find(QStringLiteral("Data_Base")));
        QCOMPARE(FDeferred, (QStringList{"init:", "fin:"}));
        QCOMPARE(FDb->Scalar("select 1").toInt(), 1);
    }

    // Once the library is gone, an exception the host dispatches reaches the host's own handler
    // again, not code that is no longer mapped.
    void hostHandlesExceptionsAfterUnload()
    {
        const QString file = FModule.Lib.fileName();
        QVERIFY(Mapped(file));
        QVERIFY2(FModule.Lib.unload(), qPrintable(FModule.Lib.errorString()));
        QVERIFY(!Mapped(file));
        FHostExceptions.clear();
        app::Dispatch(nullptr, [] { throw app::Exception(QStringLiteral("depois do módulo")); });
        QCOMPARE(FHostExceptions, QStringList{"depois do módulo"});
    }
};

QTEST_MAIN(tst_Library)
#include "tst_library.moc"
