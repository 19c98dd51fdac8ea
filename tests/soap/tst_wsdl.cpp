// The service descriptions written from the registries: schemas that compile, and a WSDL whose
// operations and types are the ones registered.
#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"

#include "WSCargas.h"

#include "SchemaCheck.h"
#include "WireCheck.h"
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <QXmlStreamReader>
#include <QtTest>

using namespace platform::soap;

namespace {

// Bytes declared every way a binding can: a registered stream type, one left unregistered, an
// unbounded field or parameter, and one with an item name of its own. All go as one base64 text.
const TArrayInfo kOctetos = {{TKind::Array, "Octetos"}, TKind::UnsignedByte, nullptr};
// Unlike kOctetos, this array type is never passed to RegisterXSInfo. The elements of this type
// must still be declared as xs:base64Binary.
const TArrayInfo kSoltos = {{TKind::Array, "Soltos"}, TKind::UnsignedByte, nullptr};

// A hand-built remotable whose three byte fields are described only through the field table below.
class TPacote : public TRemotable {
public:
    static const TClassInfo Info;
    const TClassInfo* ClassInfo() const override { return &Info; }
    // Each field is held as one QByteArray, although it is declared as an array of unsigned bytes.
    QByteArray Lista, Nomeado, Solto;
};
// An entry holds the element name, kind, flags, array type, an accessor returning the field's
// address, and a presence accessor, left null here. The accessors static_cast without a check, so
// they may only be called on a TPacote.
const TFieldInfo kPacoteFields[] = {
    {"lista", TKind::Array, ffUnbounded, &kOctetos, [](TRemotable* o) -> void* { return &static_cast<TPacote*>(o)->Lista; },
     nullptr},
    {"nomeado", TKind::Array, 0, &kOctetos, [](TRemotable* o) -> void* { return &static_cast<TPacote*>(o)->Nomeado; }, nullptr},
    {"solto", TKind::Array, 0, &kSoltos, [](TRemotable* o) -> void* { return &static_cast<TPacote*>(o)->Solto; }, nullptr},
};
// The count 3 must match the entries in kPacoteFields. The factory returns a new TPacote; the
// response read back in bytesDeclaredAsBase64 is expected to be one.
const TClassInfo TPacote::Info = {
    {TKind::Object, "Pacote"}, nullptr, kPacoteFields, 3, []() -> TRemotable* { return new TPacote; }};

const TParamDef kPacote[] = {{"pacote", TKind::Object, &TPacote::Info, TParamDir::In}};
const TParamDef kLista[] = {{"lista", TKind::Array, &kOctetos, TParamDir::In}};
const TParamDef kNomeado[] = {{"nomeado", TKind::Array, &kOctetos, TParamDir::In}};
const TParamDef kSolto[] = {{"solto", TKind::Array, &kSoltos, TParamDir::In}};
// The indices 0 to 3 are the method column of bytesDeclaredAsBase64, so this order must stay
// aligned with those rows. Only EnviarPacote returns a value, a Pacote.
const TMethodDef kOctetosMethods[] = {
    {"EnviarPacote", kPacote, 1, TKind::Object, &TPacote::Info},
    {"EnviarLista", kLista, 1, TKind::None, nullptr},
    {"EnviarNomeado", kNomeado, 1, TKind::None, nullptr},
    {"EnviarSolto", kSolto, 1, TKind::None, nullptr},
};
// The method count 4 must match kOctetosMethods.
const TInterfaceInfo kEnvioOctetos = {"IEnvioOctetos", kOctetosMethods, 4};
const QString kOctetosNs = QStringLiteral("urn:octetos");

// An optional any-field that may not be nil, as the two of FreteRota.
class TRota : public TRemotable {
public:
    static const TClassInfo Info;
    const TClassInfo* ClassInfo() const override { return &Info; }
    QVariant SemFrete;
    // Reached through the second accessor in kRotaFields. The test sets it true even for the empty
    // value, so leaving the element out must follow from the empty QVariant, not from this flag.
    bool SemFreteSet = false;
};
// ffOptional alone: the element may be absent, but it is not declared nillable.
const TFieldInfo kRotaFields[] = {
    {"rotaSemFrete", TKind::Any, ffOptional, nullptr, [](TRemotable* o) -> void* { return &static_cast<TRota*>(o)->SemFrete; },
     [](TRemotable* o) -> bool* { return &static_cast<TRota*>(o)->SemFreteSet; }},
};
const TClassInfo TRota::Info = {{TKind::Object, "Rota"}, nullptr, kRotaFields, 1, []() -> TRemotable* { return new TRota; }};
const TParamDef kRota[] = {{"rota", TKind::Object, &TRota::Info, TParamDir::In}};
const TMethodDef kRotaMethods[] = {{"EnviarRota", kRota, 1, TKind::None, nullptr}};
const TInterfaceInfo kEnvioRota = {"IEnvioRota", kRotaMethods, 1};
const QString kRotaNs = QStringLiteral("urn:rotas");

}   // namespace

class TestSoapWsdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two test units are registered after the generated ones. Later tests write descriptions under
    // the names "Octetos" and "Rotas", so each group of registrations follows the unit object of
    // that name.
    void initTestCase()
    {
        RegisterServiceUnits();
        const TRegistrationUnit unit(QStringLiteral("Octetos"));
        InvRegistry().RegisterInterface(&kEnvioOctetos, kOctetosNs, QStringLiteral("utf-8"));
        InvRegistry().RegisterInvokeOptions(&kEnvioOctetos, TInvokeOption::ioDocument);
        // The parameter of EnviarLista is marked unbounded and that of EnviarNomeado gets its own
        // item name. EnviarSolto gets nothing, so its parameter keeps the unregistered kSoltos
        // type; together these cover rows 1 to 3.
        InvRegistry().RegisterParamInfo(&kEnvioOctetos, QStringLiteral("EnviarLista"), QStringLiteral("lista"), QString(),
                                        QString(), ffUnbounded);
        InvRegistry().RegisterParamInfo(&kEnvioOctetos, QStringLiteral("EnviarNomeado"), QStringLiteral("nomeado"), QString(),
                                        QStringLiteral("[ArrayItemName=\"octeto\"]"), 0);
        // Only kOctetos becomes a registered XS type; kSoltos stays unregistered for the "solto"
        // rows.
        RemClassRegistry().RegisterXSInfo(&kOctetos, kOctetosNs, QStringLiteral("Octetos"));
        RemClassRegistry().RegisterXSClass(&TPacote::Info, kOctetosNs, QStringLiteral("Pacote"));
        // The nomeado field gets the same item name as the EnviarNomeado parameter.
        RemClassRegistry().RegisterExternalPropName(&TPacote::Info, QStringLiteral("nomeado"),
                                                    QStringLiteral("[ArrayItemName=\"octeto\"]"));
        const TRegistrationUnit rotas(QStringLiteral("Rotas"));
        InvRegistry().RegisterInterface(&kEnvioRota, kRotaNs, QStringLiteral("utf-8"));
        InvRegistry().RegisterInvokeOptions(&kEnvioRota, TInvokeOption::ioDocument);
        // The rota parameter is nillable, while the field inside it stays only optional.
        InvRegistry().RegisterParamInfo(&kEnvioRota, QStringLiteral("EnviarRota"), QStringLiteral("rota"), QString(), QString(),
                                        ffNillable);
        RemClassRegistry().RegisterXSClass(&TRota::Info, kRotaNs, QStringLiteral("Rota"));
    }

    // An optional any-field is left out when empty rather than sent as a nil the schema refuses; the two
    // of FreteRota are such fields.
    void emptyOptionalAnyLeftOut_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("written");
        QTest::newRow("empty") << QVariant() << false;
        QTest::newRow("text") << QVariant(QStringLiteral("sem frete")) << true;
    }
    void emptyOptionalAnyLeftOut()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, written);
        TRota rota;
        rota.SemFrete = value;
        // The flag is true in both rows, so only the value decides whether the element is written.
        rota.SemFreteSet = true;
        TRemotable* arg = &rota;
        void* args[] = {&arg};
        // BuildRequest takes the registered interface, a method index and an array of pointers to
        // argument storage. An object argument goes as the address of a TRemotable* variable, not
        // as the address of the object itself.
        const QByteArray request = BuildRequest(*InvRegistry().Find(&kEnvioRota), 0, args);
        QCOMPARE(request.contains("rotaSemFrete"), written);
        QTemporaryDir dir;
        // ValidateBody returns an empty string when the body is valid against the schema files
        // just written for the unit.
        QCOMPARE(ValidateBody(WriteDescriptionFiles(QStringLiteral("Rotas"), dir.path()), kRotaNs, request, dir.path()),
                 QString());

        // The generated FreteRota2 type must carry exactly ffOptional on both fields. Comparing
        // for equality also shows that no other flag, such as nillable, is set.
        for (const char* field : {"rotaSemFrete", "tabelas"}) {
            const TClassInfo& frete = WSCargas::FreteRota2::TypeInfo;
            const auto* f = std::find_if(frete.Fields, frete.Fields + frete.FieldCount,
                                         [&](const TFieldInfo& x) { return qstrcmp(x.Name, field) == 0; });
            QVERIFY(f != frete.Fields + frete.FieldCount);
            QCOMPARE(f->Flags, int(ffOptional));
        }
    }

    // The schema declares bytes as the one base64 text the request carries, for fields and parameters
    // alike, and an answer carrying them reads back.
    void bytesDeclaredAsBase64_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("unregistered");   // element whose type is not registered
        QTest::newRow("fields: unbounded, item name, unregistered") << 0 << QStringLiteral("solto");
        QTest::newRow("unbounded parameter") << 1 << QString();
        QTest::newRow("parameter with item name") << 2 << QString();
        QTest::newRow("unregistered parameter") << 3 << QStringLiteral("solto");
    }
    void bytesDeclaredAsBase64()
    {
        QFETCH(int, method);
        QFETCH(QString, unregistered);
        const TRegisteredInterface* intf = InvRegistry().Find(&kEnvioOctetos);
        QVERIFY(intf);
        // Nine bytes that start with a zero byte and include high bytes. The explicit length is
        // needed because a zero byte would otherwise end the literal.
        const QByteArray bytes("\x00\x01\xfe\xff"
                               "bytes",
                               9);
        TPacote pacote;
        pacote.Lista = bytes;
        // The fields get lengths 9, 18 and 3, so any mix-up between fields shows up in the
        // read-back comparisons.
        pacote.Nomeado = bytes + bytes;
        pacote.Solto = bytes.left(3);
        TRemotable* arg = &pacote;
        QByteArray param = bytes;
        // Method 0 takes the object through the address of arg; methods 1 to 3 take the QByteArray
        // itself.
        void* args[] = {method == 0 ? static_cast<void*>(&arg) : static_cast<void*>(&param)};
        const QByteArray request = BuildRequest(*intf, method, args);
        // In every row the plain base64 of the nine bytes must appear in the request, meaning the
        // bytes are sent as one text and not as item elements.
        QVERIFY(request.contains(bytes.toBase64()));

        QTemporaryDir dir;
        const QMap<QString, QString> files = WriteDescriptionFiles(QStringLiteral("Octetos"), dir.path());
        QCOMPARE(ValidateBody(files, kOctetosNs, request, dir.path()), QString());
        // Rows 0 and 3 name the element typed by kSoltos. The files map goes from namespace to
        // file path, and the schema for kOctetosNs must declare that element directly as
        // xs:base64Binary.
        if (!unregistered.isEmpty()) {
            QFile xsd(files.value(kOctetosNs));
            QVERIFY(xsd.open(QIODevice::ReadOnly));
            const QByteArray text = xsd.readAll();
            QVERIFY2(text.contains("name=\"" + unregistered.toLatin1() + "\" type=\"xs:base64Binary\""), text.constData());
        }

        // Only EnviarPacote has a result to read back.
        if (method != 0) return;
        std::unique_ptr<TRemotable> received;
        // The request bytes are passed as the response text. ReadResponse fills received with a
        // new object that the unique_ptr then owns.
        ReadResponse(request, *intf, method, args, &received);
        const auto* r = dynamic_cast<TPacote*>(received.get());
        QVERIFY(r);
        QCOMPARE(r->Lista, pacote.Lista);
        QCOMPARE(r->Nomeado, pacote.Nomeado);
        QCOMPARE(r->Solto, pacote.Solto);
    }

    // Elements are declared nillable and optional exactly as registered; RPC arrays as SOAP-ENC arrays; and a
    // service with one port per interface, at the configured address or a placeholder that never resolves.
    void declaredAsRegistered_data()
    {
        // Each row is matched as a literal substring of the WSDL text, so attribute order, quoting
        // and prefixes such as q1 must match exactly.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("declaration");
        QTest::newRow("decimal parameter not declared nillable")
            << "WSCargas"
            << "<xs:element name=\"novoValorMercadoria\" type=\"xs:decimal\"/>";
        QTest::newRow("nillable decimal parameter") << "WSCargas"
                                                    << "<xs:element name=\"faixaFinal\" type=\"xs:decimal\" nillable=\"true\"/>";
        QTest::newRow("date-time parameter not declared nillable") << "WSMDFe"
                                                                   << "<xs:element name=\"dataEvento\" type=\"xs:dateTime\"/>";
        QTest::newRow("object parameter registered without nillable")
            << "WS_PamCard"
            << "<xs:element name=\"arg0\" type=\"q1:requestTO\" form=\"unqualified\"/>";
        QTest::newRow("optional any field") << "WSCargas"
                                            << "<xs:element name=\"tabelas\" type=\"xs:anyType\" minOccurs=\"0\"/>";
        QTest::newRow("encoded array") << "WS_CEP"
                                       << "<xs:restriction base=\"soapenc:Array\">";
        QTest::newRow("encoded array items") << "WS_CEP"
                                             << "wsdl:arrayType=\"q1:CepStruct[]\"";
        QTest::newRow("service port") << "WSCargas"
                                      << "<wsdl:port name=\"ICargasPort\" binding=\"tns:ICargasBinding\">";
        QTest::newRow("placeholder address")
            << "WSCargas"
            << "<soap:address location=\"http://endereco-nao-configurado.invalid/WSCargas/ICargas\"/>";
    }
    void declaredAsRegistered()
    {
        QFETCH(QString, unit);
        QFETCH(QString, declaration);
        // The single-argument form configures no address, which is why the placeholder row expects
        // the placeholder location.
        const QString wsdl = WriteWsdl(unit);
        QVERIFY2(wsdl.contains(declaration), qPrintable(declaration));
    }

    void configuredAddresses()
    {
        // An empty key applies the address to every port; this unit has three, hence the count of
        // 3.
        const QString all = WriteWsdl(QStringLiteral("WSIntegracaoRavex"),
                                      {{QString(), QStringLiteral("https://ravex.example/ws")}});
        QCOMPARE(all.count(QLatin1String("<soap:address location=\"https://ravex.example/ws\"/>")), 3);
        // Keyed by port name, the address reaches only that port, and the other two keep the
        // placeholder, hence the count of 2.
        const QString one = WriteWsdl(
            QStringLiteral("WSIntegracaoRavex"),
            {{QStringLiteral("SiviraFullWebServiceSoap"), QStringLiteral("https://ravex.example/soap")}});
        QVERIFY(one.contains(QLatin1String("<soap:address location=\"https://ravex.example/soap\"/>")));
        QCOMPARE(one.count(QLatin1String("endereco-nao-configurado.invalid")), 2);
    }

    void units_data()
    {
        QTest::addColumn<QString>("unit");
        for (const char* u : {"ApisulLog", "WSIntegracaoRavex", "WS_PamCard", "WS_CEP", "WS_MDE", "WSIntegracaoSafeTrace",
                              "InvoiceCareServices1", "U_RoterizacaoVisilogWS", "U_AverbacaoSeguroATM"})
            QTest::newRow(u) << QString::fromLatin1(u);
    }

    void units()
    {
        QFETCH(QString, unit);
        QTemporaryDir dir;
        // WriteDescriptionFiles writes the WSDL and schema files into dir and returns the map that
        // SchemaProblems checks. An empty result means every schema compiled.
        const QMap<QString, QString> files = WriteDescriptionFiles(unit, dir.path());

        const QString problems = SchemaProblems(files, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        // The WSDL: its port types and operations, complex types and global elements against the registry.
        QFile wsdl(dir.filePath(unit + QLatin1String(".wsdl")));
        QVERIFY(wsdl.open(QIODevice::ReadOnly));
        // schemaDepth keeps the depth of the last schema start, so only its direct children count
        // as global complex types and elements. For example, with a schema at depth 3, a top-level
        // element at depth 4 is recorded, while an element nested in a complexType's sequence at
        // depth 6 is not.
        QXmlStreamReader r(&wsdl);
        QStringList portTypes;
        QMap<QString, int> operations;
        QSet<QString> complexTypes, elements;
        QString currentPort;
        int schemaDepth = 0, depth = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                ++depth;
                const QString name = r.attributes().value(QStringLiteral("name")).toString();
                if (r.name() == QLatin1String("schema")) schemaDepth = depth;
                // A portType sets currentPort and a binding clears it. Operations are therefore
                // counted only inside port types, and the binding's operations of the same names
                // are not counted a second time.
                if (r.name() == QLatin1String("portType")) {
                    currentPort = name;
                    portTypes << name;
                } else if (r.name() == QLatin1String("binding")) {
                    currentPort.clear();
                } else if (r.name() == QLatin1String("operation") && !currentPort.isEmpty()) {
                    ++operations[currentPort];
                } else if (r.name() == QLatin1String("complexType") && depth == schemaDepth + 1) {
                    complexTypes << name;
                } else if (r.name() == QLatin1String("element") && depth == schemaDepth + 1) {
                    elements << name;
                }
            } else if (r.isEndElement()) {
                // Decremented on every end element, so depth stays level with the start elements.
                --depth;
            }
        }
        // A parse error would leave the collected names incomplete, so it fails the test before
        // any comparison.
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));

        QStringList expectedPorts;
        // There must be one port type per interface, in the order InterfacesOf gives, each with as
        // many operations as MethodCount. A document-style interface also needs a global element
        // for each method and one for its "Response".
        for (const TRegisteredInterface* i : InvRegistry().InterfacesOf(unit)) {
            expectedPorts << QLatin1String(i->Info->Name);
            QCOMPARE(operations.value(QLatin1String(i->Info->Name)), i->Info->MethodCount);
            if (i->Document)
                for (int m = 0; m < i->Info->MethodCount; ++m) {
                    QVERIFY(elements.contains(QLatin1String(i->Info->Methods[m].Name)));
                    QVERIFY(elements.contains(QLatin1String(i->Info->Methods[m].Name) + QLatin1String("Response")));
                }
        }
        QCOMPARE(portTypes, expectedPorts);
        QSet<QString> expectedTypes;
        // The top-level complex types must be exactly the unit's registered object and array
        // types, no more and no fewer. A class with no fields of its own but with a base must also
        // appear as a global element.
        for (const TRegisteredType* t : RemClassRegistry().TypesOf(unit))
            if (t->Info->Kind == TKind::Object || t->Info->Kind == TKind::Array) {
                expectedTypes << t->XmlName;
                if (t->IsClass && static_cast<const TClassInfo*>(t->Info)->FieldCount == 0 &&
                    static_cast<const TClassInfo*>(t->Info)->Base)
                    QVERIFY2(elements.contains(t->XmlName), qPrintable(t->XmlName));   // twins: global elements
            }
        QCOMPARE(complexTypes, expectedTypes);
    }
};

QTEST_GUILESS_MAIN(TestSoapWsdl)
#include "tst_wsdl.moc"
