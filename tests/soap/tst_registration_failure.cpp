// A binding unit whose registration fails while the library loads: the module still loads, and DBSync,
// the host's first call, tells the failure in Portuguese instead of letting it vanish.
//
// The program stands in for the runtime's RegisterUnit (its link exports this definition, so the module
// loaded later binds to it first) and hands every unit on to the runtime's own, one of them with a slip
// in its tables that the runtime refuses.
#include "platform/app/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/soap/Registry.h"
#include "support/ErpdbFixture.h"
#include "support/ModuleLibrary.h"

#include <QFileInfo>
#include <QLibrary>
#include <QtTest>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

using namespace platform;
using namespace platform::soap;

namespace {
using RegisterUnitFn = void (*)(const char*, const TInterfaceRegistration*, int, const TMethodRegistration*, int,
                                const TTypeRegistration*, int);

const char* const kFailing = "WS_PamCard";
QStringList gUnits;   // the units that came to register, in order

RegisterUnitFn RuntimeRegisterUnit()
{
    static const auto f = reinterpret_cast<RegisterUnitFn>(
        dlsym(RTLD_NEXT,
              "_ZN8platform4soap12RegisterUnitEPKcPKNS0_22TInterfaceRegistrationEiPKNS0_19TMethodRegistrationEiPKNS0_"
              "17TTypeRegistrationEi"));
    if (!f) qFatal("the runtime's RegisterUnit was not found");
    return f;
}
}   // namespace

void platform::soap::RegisterUnit(const char* unit, const TInterfaceRegistration* interfaces, int interfaceCount,
                                  const TMethodRegistration* methods, int methodCount, const TTypeRegistration* types,
                                  int typeCount)
{
    gUnits << QString::fromUtf8(unit);
    std::vector<TMethodRegistration> slipped(methods, methods + methodCount);
    if (qstrcmp(unit, kFailing) == 0 && !slipped.empty())
        slipped.front().Attributes = "[ReturnName=\"return\"";   // the closing bracket forgotten
    RuntimeRegisterUnit()(unit, interfaces, interfaceCount, slipped.data(), methodCount, types, typeCount);
}

class TestRegistrationFailure : public QObject {
    Q_OBJECT
    TModuleLibrary FModule;
    std::unique_ptr<ErpdbFixture> FDb;

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = FModule.Load();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        FDb = std::make_unique<ErpdbFixture>();
    }
    void cleanupTestCase()
    {
        if (FModule.LibExit) FModule.LibExit();
    }

    // The units register in load order until the one that fails; the rest are not reached.
    void registrationStopsAtTheFailingUnit()
    {
        QCOMPARE(gUnits, (QStringList{"WSCargas", "WSNFe", "WSCTe", "WSMDFe", "ApisulLog", "WSIntegracaoRavex", kFailing}));
        QVERIFY(InvRegistry().Find(QStringLiteral("ISMP")));
        QVERIFY(!InvRegistry().Find(QStringLiteral("ISDMCep")));
    }

    // Each DBSync tells it, after taking the host's session as usual.
    void dbSyncTellsTheFailure()
    {
        for (int call = 1; call <= 2; ++call) {
            QString message;
            try {
                FModule.DBSync(0, FDb->Handle(), 0);
            } catch (const app::Exception& e) {
                message = e.Message();
            }
            QVERIFY2(message.startsWith(QStringLiteral("O registro dos serviços SOAP do módulo VEN124 falhou ao carregar a "
                                                       "biblioteca: ")),
                     qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("Texto de atributos inválido: [ReturnName=\"return\"")),
                     qPrintable(message));
            db::TDatabase* db = db::TDatabase::Find(QStringLiteral("Data_Base"));
            QVERIFY(db && db->Connected());
            QCOMPARE(db->Handle(), FDb->Handle());
        }
    }

    // The registries live on in the runtime when the host unloads the module: its entries, the failing
    // unit's part-made ones too, go with it, and loading it again registers afresh. A lookup by name then
    // finds the new library's interface, not one pointing into the library that went.
    void unloadingTakesTheUnitsOut()
    {
        const qsizetype cargas = InvRegistry().InterfacesOf(QStringLiteral("WSCargas")).size();
        QVERIFY(cargas > 0);
        QVERIFY(!InvRegistry().InterfacesOf(QLatin1String(kFailing)).isEmpty());   // made before its slip
        FModule.LibExit();
        QVERIFY2(FModule.Lib.unload(), qPrintable(FModule.Lib.errorString()));
        for (const char* unit : {"WSCargas", "ApisulLog", kFailing}) {
            QVERIFY2(InvRegistry().InterfacesOf(QLatin1String(unit)).isEmpty(), unit);
            QVERIFY2(RemClassRegistry().TypesOf(QLatin1String(unit)).isEmpty(), unit);
        }
        QVERIFY(!InvRegistry().Find(QStringLiteral("ISMP")));

        gUnits.clear();
        const QString error = FModule.Load();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(gUnits.size(), 7);
        QCOMPARE(InvRegistry().InterfacesOf(QStringLiteral("WSCargas")).size(), cargas);
        const TRegisteredInterface* ismp = InvRegistry().Find(QStringLiteral("ISMP"));
        QVERIFY(ismp);
        Dl_info where{};
        QVERIFY(dladdr(ismp->Info, &where) != 0);
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(where.dli_fname)).canonicalFilePath(),
                 QFileInfo(FModule.Lib.fileName()).canonicalFilePath());
    }
};

QTEST_MAIN(TestRegistrationFailure)
#include "tst_registration_failure.moc"
