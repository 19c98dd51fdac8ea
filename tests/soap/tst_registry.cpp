// The registries after the bindings registered: counts per unit against the service table and
// against the description files, the registrations themselves, and the load-time rules.
#include "platform/soap/Registry.h"
#include "platform/soap/SoapErrors.h"
#include "services/ServiceUnits.h"

#include "ApisulLog.h"
#include "WSIntegracaoRavex.h"
#include "WS_PamCard.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "support/BuildPaths.h"

#include <cstdio>

using namespace platform::soap;

namespace {

struct TCensus {
    int Classes = 0, Twins = 0, Arrays = 0, Enums = 0, Aliases = 0;
    QStringList Interfaces;   // "Name:ops:style:encoding"
};

// Walks every type registered under the unit and sorts it by kind. An object type counts as a twin
// when it has no fields of its own and its base is registered with the same XML name and
// namespace. A twin is still counted in Classes as well, so Classes covers both halves of each
// pair.
TCensus RegistryCensus(const QString& unit)
{
    TCensus c;
    for (const TRegisteredType* t : RemClassRegistry().TypesOf(unit)) {
        // Kinds other than the four listed fall to the default branch and are not counted
        // anywhere.
        switch (t->Info->Kind) {
        case TKind::Object: {
            ++c.Classes;
            const auto* cls = static_cast<const TClassInfo*>(t->Info);
            const TRegisteredType* base = cls->Base ? RemClassRegistry().Find(cls->Base) : nullptr;
            if (base && cls->FieldCount == 0 && base->XmlName == t->XmlName && base->Namespace == t->Namespace) ++c.Twins;
            break;
        }
        case TKind::Array: ++c.Arrays; break;
        case TKind::Enumeration: ++c.Enums; break;
        case TKind::Text: ++c.Aliases; break;
        default: break;
        }
    }
    // Each interface becomes one key, such as "ISMP:12:document:utf-8". An interface with an empty
    // encoding ends in a bare colon, as in "WSTransacional:1:document:". The two-argument arg
    // fills %3 and %4 in a single pass, so a percent sign inside the encoding is not substituted
    // again.
    for (const TRegisteredInterface* i : InvRegistry().InterfacesOf(unit))
        c.Interfaces << QStringLiteral("%1:%2:%3:%4")
                            .arg(QLatin1String(i->Info->Name))
                            .arg(i->Info->MethodCount)
                            .arg(i->Document ? "document" : "rpc", i->Encoding);
    return c;
}

// The same counts read straight from the unit's description.
TCensus DescriptionCensus(const QString& unit)
{
    // The description lives at src/services/<unit>/<unit>.soap under the source tree. If it cannot
    // be opened, an empty census comes back. Every census row expects at least one interface, so
    // the comparison then fails instead of the test crashing.
    QFile f(SourcePath(QStringLiteral("src/services/%1/%1.soap").arg(unit)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    TCensus c;
    QString intf;
    int ops = 0;
    QString style, encoding;
    // Appends the interface being read only if one is open. It runs before each new interface line
    // and once more after the loop, so the last interface in the file is not dropped.
    auto flush = [&] {
        if (!intf.isEmpty()) c.Interfaces << QStringLiteral("%1:%2:%3:%4").arg(intf).arg(ops).arg(style, encoding);
        intf.clear();
    };
    // An operation line is indented exactly two spaces and then starts with a word followed by
    // "(". Deeper indentation does not match because \w does not match a space.
    static const QRegularExpression opLine(QStringLiteral("^  \\w+\\("));
    // Captures the quoted text after the encoding keyword. A line without that clause gives an
    // empty encoding, which matches what the registry reports.
    static const QRegularExpression encodingRe(QStringLiteral("encoding \"([^\"]*)\""));
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("complex "))) {
            // A complex line marked " twin" stands for two classes, the type and its twin. This
            // mirrors the registry census, where a twin counts in both Classes and Twins.
            c.Classes += line.contains(QLatin1String(" twin")) ? 2 : 1;
            c.Twins += line.contains(QLatin1String(" twin")) ? 1 : 0;
        } else if (line.startsWith(QLatin1String("array "))) {
            ++c.Arrays;
        } else if (line.startsWith(QLatin1String("enum "))) {
            ++c.Enums;
        } else if (line.startsWith(QLatin1String("alias "))) {
            ++c.Aliases;
        } else if (line.startsWith(QLatin1String("interface "))) {
            flush();
            // The interface name is the second space-separated word, so "interface ISMP document
            // ..." gives "ISMP". The operation count restarts for each interface.
            intf = line.section(u' ', 1, 1);
            ops = 0;
            // Style defaults to rpc unless the line says document.
            style = line.contains(QLatin1String(" document")) ? QStringLiteral("document") : QStringLiteral("rpc");
            const auto m = encodingRe.match(line);
            encoding = m.hasMatch() ? m.captured(1) : QString();
        } else if (!intf.isEmpty() && opLine.match(line).hasMatch()) {
            ++ops;
        }
    }
    flush();
    return c;
}

// A missing interface stops the whole run with qFatal instead of returning null. Callers can
// therefore hold the result as a reference.
const TRegisteredInterface& Intf(const char* name)
{
    const TRegisteredInterface* i = InvRegistry().Find(QLatin1String(name));
    if (!i) qFatal("interface %s not registered", name);
    return *i;
}

}   // namespace

class TestSoapRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registers every service unit once, and the later tests read the resulting registries. The
    // secondRunIsNoOp test registers again after finalizing, so the registries are full again when
    // it ends.
    void initTestCase() { RegisterServiceUnits(); }

    void census_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("twins");
        QTest::addColumn<int>("arrays");
        QTest::addColumn<int>("enums");
        QTest::addColumn<int>("aliases");
        QTest::addColumn<QStringList>("interfaces");
        // Each row gives the expected counts and interface keys for one unit. The same row is
        // checked against both the registry and the description file.
        QTest::newRow("ApisulLog") << "ApisulLog" << 88 << 44 << 19 << 0 << 0 << QStringList{"ISMP:12:document:utf-8"};
        QTest::newRow("WSIntegracaoRavex") << "WSIntegracaoRavex" << 35 << 4 << 16 << 0 << 0
                                           << QStringList{"SiviraFullWebServiceSoap:27:document:utf-8",
                                                          "SiviraFullWebServiceHttpGet:11:rpc:utf-8",
                                                          "SiviraFullWebServiceHttpPost:11:rpc:utf-8"};
        // WSTransacional declares no encoding, hence the empty last field of its key.
        QTest::newRow("WS_PamCard") << "WS_PamCard" << 2 << 0 << 1 << 0 << 0 << QStringList{"WSTransacional:1:document:"};
        QTest::newRow("WS_CEP") << "WS_CEP" << 1 << 0 << 1 << 0 << 0 << QStringList{"ISDMCep:9:rpc:utf-8"};
        QTest::newRow("WS_MDE") << "WS_MDE" << 1 << 0 << 1 << 0 << 0 << QStringList{"ISDM:9:rpc:utf-8"};
        QTest::newRow("WSIntegracaoSafeTrace")
            << "WSIntegracaoSafeTrace" << 0 << 0 << 0 << 0 << 0 << QStringList{"LeitorCarnesWS:1:document:UTF-8"};
        QTest::newRow("InvoiceCareServices1")
            << "InvoiceCareServices1" << 0 << 0 << 0 << 0 << 2 << QStringList{"InvoiceCareServicesSoap:2:document:utf-8"};
        QTest::newRow("U_RoterizacaoVisilogWS")
            << "U_RoterizacaoVisilogWS" << 0 << 0 << 0 << 0 << 0 << QStringList{"VisiLog_Rotas_PRO_WSSoap:3:document:utf-8"};
        QTest::newRow("U_AverbacaoSeguroATM")
            << "U_AverbacaoSeguroATM" << 0 << 0 << 0 << 0 << 0 << QStringList{"ATMWebSvrPortType:7:rpc:ISO-8859-1"};
    }
    void census()
    {
        QFETCH(QString, unit);
        QFETCH(int, classes);
        QFETCH(int, twins);
        QFETCH(int, arrays);
        QFETCH(int, enums);
        QFETCH(int, aliases);
        QFETCH(QStringList, interfaces);
        // Both censuses must equal the same expected row, so any drift between a description and
        // its generated bindings fails here.
        for (const TCensus& c : {RegistryCensus(unit), DescriptionCensus(unit)}) {
            QCOMPARE(c.Classes, classes);
            QCOMPARE(c.Twins, twins);
            QCOMPARE(c.Arrays, arrays);
            QCOMPARE(c.Enums, enums);
            QCOMPARE(c.Aliases, aliases);
            QCOMPARE(c.Interfaces, interfaces);
        }
    }

    // Unloading takes every unit's entries out, so that a module loaded again finds none left pointing into
    // the library that went; loading again puts them back as they were.
    void secondRunIsNoOpAndUnloadTakesEntriesOut()
    {
        // Totals are recorded first. A second RegisterServiceUnits while everything is already
        // registered must leave the type count unchanged.
        const qsizetype types = RemClassRegistry().Types().size();
        const qsizetype intfs = InvRegistry().Interfaces().size();
        RegisterServiceUnits();
        QCOMPARE(RemClassRegistry().Types().size(), types);
        const QString ns = QStringLiteral("http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo");
        // The class and its twin share this XML name, so two entries are expected.
        QCOMPARE(RemClassRegistry().FindXml(ns, QStringLiteral("SMPModeloIntegracao")).size(), 2);
        // After finalizing, every lookup path must come back empty: by interface name, by
        // type-info address, by XML name, and per unit.
        FinalizeServiceUnits();
        QVERIFY(!InvRegistry().Find(QStringLiteral("ISMP")));
        QVERIFY(!RemClassRegistry().Find(&ApisulLog::SMPModeloIntegracao::TypeInfo));
        QVERIFY(RemClassRegistry().FindXml(ns, QStringLiteral("SMPModeloIntegracao")).isEmpty());
        for (const char* unit : {"WSCargas", "ApisulLog", "U_AverbacaoSeguroATM"}) {
            QVERIFY2(InvRegistry().InterfacesOf(QLatin1String(unit)).isEmpty(), unit);
            QVERIFY2(RemClassRegistry().TypesOf(QLatin1String(unit)).isEmpty(), unit);
        }
        // Registering afresh must restore the recorded totals exactly, including ISMP's 12 methods
        // and both entries under the shared XML name.
        RegisterServiceUnits();   // as the module loaded again
        QCOMPARE(RemClassRegistry().Types().size(), types);
        QCOMPARE(InvRegistry().Interfaces().size(), intfs);
        QCOMPARE(Intf("ISMP").Methods.size(), 12);
        QCOMPARE(RemClassRegistry().FindXml(ns, QStringLiteral("SMPModeloIntegracao")).size(), 2);
    }

    void complexTypeBeforeItsTwin()
    {
        const auto found = RemClassRegistry().FindXml(
            QStringLiteral("http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo"),
            QStringLiteral("SMPModeloIntegracao"));
        // FindXml lists the twin first (binding name SMPModeloIntegracao2) and the class second.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0]->Info, static_cast<const TTypeInfo*>(&ApisulLog::SMPModeloIntegracao2::TypeInfo));
        QCOMPARE(found[0]->BindingName, QStringLiteral("SMPModeloIntegracao2"));
        QCOMPARE(found[1]->Info, static_cast<const TTypeInfo*>(&ApisulLog::SMPModeloIntegracao::TypeInfo));
        // Base fields first: the whole chain is walked from the base.
        QVERIFY(ApisulLog::RetornoInsereSMP2::TypeInfo.Base == &ApisulLog::RetornoMensagemModelo2::TypeInfo);
        QCOMPARE(QLatin1String(ApisulLog::RetornoMensagemModelo2::TypeInfo.Base->Fields[0].Name), QLatin1String("MensagensErro"));
    }

    void documentInterfaceRegistrations()
    {
        const TRegisteredInterface& ismp = Intf("ISMP");
        QCOMPARE(ismp.Namespace, QStringLiteral("http://tempuri.org/"));
        QCOMPARE(ismp.ActionFor(QStringLiteral("InsereSMP")), QStringLiteral("http://tempuri.org/ISMP/InsereSMP"));
        const TRegisteredMethod* m = ismp.Method(QStringLiteral("InserePontoSMP"));
        QVERIFY(m);
        QCOMPARE(m->ReturnName, QStringLiteral("InserePontoSMPResult"));
        QCOMPARE(m->ReturnFlags, 5);
        // Parameters without their own registration are not found, so Param returns null for token
        // and idSMP.
        QVERIFY(!m->Param(QStringLiteral("token")));
        QVERIFY(!m->Param(QStringLiteral("idSMP")));
        const TRegisteredParam* list = m->Param(QStringLiteral("listPontoSMP"));
        QVERIFY(list);
        QCOMPARE(list->Flags, 4);
        QCOMPARE(list->Namespace, QStringLiteral("http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo"));
        QCOMPARE(list->ItemName, QStringLiteral("SMPPontoModeloIntegracao"));
        // The return value is reachable through Param under its ReturnName, with its own flags and
        // namespace.
        const TRegisteredParam* result = m->Param(QStringLiteral("InserePontoSMPResult"));
        QVERIFY(result);
        QCOMPARE(result->Flags, 4);
        QCOMPARE(result->Namespace,
                 QStringLiteral("http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Retorno"));

        const TRegisteredInterface& pam = Intf("WSTransacional");
        // WSTransacional registers no action for execute, so an empty string is expected.
        QCOMPARE(pam.ActionFor(QStringLiteral("execute")), QString());
        const TRegisteredMethod* exec = pam.Method(QStringLiteral("execute"));
        QVERIFY(exec);
        QCOMPARE(exec->ReturnName, QStringLiteral("return"));
        QCOMPARE(exec->ReturnFlags, 9);
        QCOMPARE(exec->Param(QStringLiteral("arg0"))->Flags, 8);
        // The return's item name "fields" matches the inline unbounded field row in
        // fieldFlagsAndItemNames.
        QCOMPARE(exec->Param(QStringLiteral("return"))->ItemName, QStringLiteral("fields"));

        // No operation information: the runtime's defaults apply.
        QVERIFY(Intf("SiviraFullWebServiceSoap").Methods.isEmpty());
        // With no document flag the interface is rpc style, in line with its rpc key in the
        // census.
        QVERIFY(!Intf("SiviraFullWebServiceHttpGet").Document);
        QCOMPARE(Intf("ATMWebSvrPortType").ActionFor(QStringLiteral("averbaCTe")), QStringLiteral("urn:ATMWebSvr#averbaCTe"));
    }

    // Each row names a class, one of its fields, the expected flags and the expected array item
    // name. An empty item means no item name is registered for that field.
    void fieldFlagsAndItemNames_data()
    {
        QTest::addColumn<const TClassInfo*>("cls");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("item");
        QTest::newRow("optional text nillable") << &ApisulLog::SMPModeloIntegracao2::TypeInfo << "CNPJEmbarcador" << 5 << "";
        QTest::newRow("optional value") << &ApisulLog::SMPModeloIntegracao2::TypeInfo << "AnoSMP" << 1 << "";
        QTest::newRow("optional nillable value") << &ApisulLog::SMPModeloIntegracao2::TypeInfo << "IdRota" << 5 << "";
        QTest::newRow("array item registered")
            << &ApisulLog::SMPModeloIntegracao2::TypeInfo << "Motoristas" << 5 << "MotoristaModeloIntegracao";
        QTest::newRow("inline unbounded") << &WS_PamCard::requestTO::TypeInfo << "fields" << 15 << "fields";
        QTest::newRow("unqualified") << &WS_PamCard::fieldTO::TypeInfo << "key" << 9 << "";
        QTest::newRow("reference") << &WSIntegracaoRavex::ReturnDataset::TypeInfo << "schema" << 128 << "";
        QTest::newRow("required value") << &WSIntegracaoRavex::Retorno2::TypeInfo << "Id" << 0 << "";
        QTest::newRow("required nillable decimal") << &WSIntegracaoRavex::programacao::TypeInfo << "vlPeso" << 4 << "";
        QTest::newRow("item registered") << &WSIntegracaoRavex::sgrRetornaReservasCliente::TypeInfo << "Table" << 1 << "Table1";
        QTest::newRow("default item naming") << &WSIntegracaoRavex::Viagem::TypeInfo << "Entregas" << 1 << "";
    }
    void fieldFlagsAndItemNames()
    {
        QFETCH(const TClassInfo*, cls);
        QFETCH(QString, field);
        QFETCH(int, flags);
        QFETCH(QString, item);
        // Searches by name; a field that is not found leaves f null and fails the QVERIFY below.
        const TFieldInfo* f = nullptr;
        for (int i = 0; i < cls->FieldCount; ++i)
            if (QLatin1String(cls->Fields[i].Name) == field) f = &cls->Fields[i];
        QVERIFY(f);
        QCOMPARE(f->Flags, flags);
        // A field must have a Present pointer exactly when its flags include ffOptional.
        QCOMPARE(f->Present != nullptr, bool(flags & ffOptional));
        const TRegisteredType* t = RemClassRegistry().Find(cls);
        QVERIFY(t);
        // value() returns an empty string when the field has no entry, which is what the rows with
        // "" expect.
        QCOMPARE(t->ItemNames.value(field), item);
    }

    // Valid texts are bracketed, comma-separated key="value" pairs using ReturnName, Namespace and
    // ArrayItemName. The empty string is also valid and leaves all three empty. Missing brackets,
    // an unknown key, an unquoted value or an unclosed quote must each throw.
    void attributeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("ret");
        QTest::addColumn<QString>("ns");
        QTest::addColumn<QString>("item");
        QTest::newRow("empty") << "" << true << ""
                               << ""
                               << "";
        QTest::newRow("return") << "[ReturnName=\"GerarEncaixeRetiraResult\"]" << true << "GerarEncaixeRetiraResult"
                                << ""
                                << "";
        QTest::newRow("both") << "[Namespace=\"urn:x\", ArrayItemName=\"Pedido\"]" << true << ""
                              << "urn:x"
                              << "Pedido";
        QTest::newRow("item") << "[ArrayItemName=\"Pedido\"]" << true << ""
                              << ""
                              << "Pedido";
        QTest::newRow("no brackets") << "Namespace=\"urn:x\"" << false << ""
                                     << ""
                                     << "";
        QTest::newRow("unknown key") << "[Foo=\"x\"]" << false << ""
                                     << ""
                                     << "";
        QTest::newRow("unquoted") << "[Namespace=urn]" << false << ""
                                  << ""
                                  << "";
        QTest::newRow("unterminated") << "[Namespace=\"urn]" << false << ""
                                      << ""
                                      << "";
    }
    void attributeTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, ret);
        QFETCH(QString, ns);
        QFETCH(QString, item);
        // Invalid rows check only that Parse throws ESOAPError.
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(ESOAPError, TAttributeText::Parse(text));
            return;
        }
        const TAttributeText a = TAttributeText::Parse(text);
        QCOMPARE(a.ReturnName, ret);
        QCOMPARE(a.Namespace, ns);
        QCOMPARE(a.ArrayItemName, item);
    }

    // A unit with many distinct texts: each interface keeps its own namespace and encoding while the
    // table of texts made once grows under them.
    void manyInterfacesKeepTheirTexts()
    {
        // The arrays are static so every pointer handed to RegisterUnit stays valid for the rest
        // of the run after this function returns.
        constexpr int count = 150;
        static TInterfaceInfo infos[count];
        // The buffers are sized for the longest strings: "IMuitos149" and "urn:muitos-149" fit
        // with room to spare, and snprintf would truncate rather than overflow.
        static char names[count][24], namespaces[count][32], encodings[count][24], actions[count][8];
        static TInterfaceRegistration regs[count];
        for (int i = 0; i < count; ++i) {
            std::snprintf(names[i], sizeof names[i], "IMuitos%d", i);
            std::snprintf(namespaces[i], sizeof namespaces[i], "urn:muitos-%d", i);
            std::snprintf(encodings[i], sizeof encodings[i], "utf-8;%d", i);
            actions[i][0] = '\0';
            // Each interface info carries only its name, with no methods.
            infos[i] = {names[i], nullptr, 0};
            // Even-numbered interfaces are registered as document style and odd ones as rpc, and
            // every action is the empty string.
            regs[i] = {&infos[i], namespaces[i], encodings[i], actions[i], i % 2 == 0};
        }
        // The call goes straight to the runtime's RegisterUnit with empty method and type tables,
        // passed as nullptr with zero counts.
        RegisterUnit("Muitos", regs, count, nullptr, 0, nullptr, 0);
        for (int i = 0; i < count; ++i) {
            // Each interface is looked up by its info's address and must keep its own texts. For
            // example, i=7 must read "urn:muitos-7" and "utf-8;7", not another interface's
            // strings.
            const TRegisteredInterface* r = InvRegistry().Find(&infos[i]);
            QVERIFY(r);
            QCOMPARE(r->Namespace, QStringLiteral("urn:muitos-%1").arg(i));
            QCOMPARE(r->Encoding, QStringLiteral("utf-8;%1").arg(i));
        }
    }
};

QTEST_GUILESS_MAIN(TestSoapRegistry)
#include "tst_registry.moc"
