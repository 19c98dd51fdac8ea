// Freight requests as they go on the wire: what is written, nil or left out, in which namespace,
// and who owns what a load holds.
#include "platform/soap/Registry.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"

#include "platform/soap/SoapErrors.h"

#include "WSCTe.h"
#include "WSCargas.h"
#include "WSMDFe.h"
#include "WSNFe.h"

#include <QXmlStreamReader>
#include <QtTest>

#include <deque>
#include <vector>

using namespace platform::soap;

namespace {

// Tests how the SOAP serializer turns freight operations into request XML and reads answers back,
// using the registered ICargas, ICTe, IMDFe and INFe interfaces plus an echo interface, IEcoFrete,
// registered here. Each test passes BuildRequest or ReadResponse an array of untyped pointers, one
// per parameter in declaration order, then inspects the XML through Element. Element reports the
// first element of a local name: its resolved namespace, own text, nil flag and direct child
// names. TArgs gives every parameter of an operation default storage, so a test sets only the
// values it checks. initTestCase must have run before any lookup, because Intf, Method,
// MethodIndex and Field end the whole run with qFatal when something is missing.
const QString kDc = QStringLiteral("http://schemas.datacontract.org/2004/07/");

// Result of Element; every field keeps its default (Found false, empty strings, no children) when
// no element of that name occurs.
struct TElement {
    bool Found = false;
    QString Namespace;
    QString Text;
    bool Nil = false;
    QStringList Children;   // local names of the direct child elements
};

// The first element of that local name in the request, with its direct children.
TElement Element(const QByteArray& xml, const QString& name)
{
    // depth counts open start elements; at stays -1 until the match and then holds the matched
    // element's depth, which decides what counts as its text and its children.
    TElement e;
    QXmlStreamReader r(xml);
    int depth = 0, at = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // The at < 0 guard keeps the first match only; later elements of the same name are
            // ignored, even when nested inside the first.
            if (at < 0 && r.name() == name) {
                e.Found = true;
                at = depth;
                // The resolved namespace URI is stored, not the prefix, so tests compare against
                // registered namespaces whatever prefix the serializer chose.
                e.Namespace = r.namespaceUri().toString();
                // Nil is set only when the xsi:nil attribute is exactly the text true; an absent
                // attribute or any other value leaves it false.
                e.Nil = r.attributes().value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                             QStringLiteral("nil")) == QLatin1String("true");
            } else if (at >= 0 && depth == at + 1) {
                e.Children << r.name().toString();
            }
        } else if (r.isCharacters() && at == depth) {
            e.Text += r.text();
        } else if (r.isEndElement()) {
            // The check comes before the decrement, so the end tag of the matched element stops
            // the scan; at = -1 never equals a depth, so an unmatched scan runs to the end.
            if (depth == at) break;
            --depth;
        }
    }
    return e;
}

// Looks up a registered interface by name; a missing registration aborts the whole test run rather
// than failing one test.
const TRegisteredInterface& Intf(const char* name)
{
    const TRegisteredInterface* i = InvRegistry().Find(QLatin1String(name));
    if (!i) qFatal("%s not registered", name);
    return *i;
}

// Per-operation parameter info; a missing operation is fatal. Its Param lookup returns null for
// parameters without info, which some tests rely on.
const TRegisteredMethod& Method(const TRegisteredInterface& intf, const char* op)
{
    const TRegisteredMethod* m = intf.Method(QLatin1String(op));
    if (!m) qFatal("%s not registered", op);
    return *m;
}

// BuildRequest and ReadResponse take the method's position in Info->Methods, so the name is
// searched linearly there; the return after qFatal is never reached.
int MethodIndex(const TRegisteredInterface& intf, const char* op)
{
    for (int i = 0; i < intf.Info->MethodCount; ++i)
        if (qstrcmp(intf.Info->Methods[i].Name, op) == 0) return i;
    qFatal("%s not found", op);
    return -1;
}

// Linear search of a class's field table by name; fatal when absent, so the Fields[0] return is
// never used.
const TFieldInfo& Field(const TClassInfo& cls, const char* name)
{
    for (int i = 0; i < cls.FieldCount; ++i)
        if (qstrcmp(cls.Fields[i].Name, name) == 0) return cls.Fields[i];
    qFatal("no field %s", name);
    return cls.Fields[0];
}

// Default values for every parameter of an operation, in the storage of its kind; a decimal or
// date-time parameter holds an object unless set to null.
class TArgs {
public:
    // Values are appended first and their addresses taken in a second loop, once every entry
    // exists; a deque also keeps element addresses stable across emplace_back.
    explicit TArgs(const TMethodDef& m) : FMethod(m)
    {
        for (int i = 0; i < m.ParamCount; ++i) {
            auto& v = FValues.emplace_back();
            switch (m.Params[i].Kind) {
            // Decimal and date-time values start as owned objects, so a parameter the serializer
            // refuses to send as nil still has a value unless a test clears it.
            case TKind::Decimal: v.Decimal = new TXSDecimal; break;
            case TKind::DateTime: v.DateTime = new TXSDateTime(QStringLiteral("2026-12-15T00:00:00")); break;
            default: break;
            }
        }
        for (int i = 0; i < m.ParamCount; ++i) FPointers.push_back(Address(i));
    }
    // Deletes whatever Decimal and DateTime objects the values hold at destruction, including ones
    // handed over through SetDecimal or SetDateTime.
    ~TArgs()
    {
        for (auto& v : FValues) {
            delete v.Decimal;
            delete v.DateTime;
        }
    }
    int Index(const char* name) const
    {
        for (int i = 0; i < FMethod.ParamCount; ++i)
            if (qstrcmp(FMethod.Params[i].Name, name) == 0) return i;
        qFatal("no parameter %s", name);
        return -1;
    }
    // Takes ownership of d and frees the previous object. Passing nullptr leaves the slot pointing
    // at a null pointer, which differs from SetMissing, where the slot itself becomes null.
    void SetDecimal(const char* name, TXSDecimal* d)
    {
        auto& v = FValues[Index(name)];
        delete v.Decimal;
        v.Decimal = d;
    }
    void SetDateTime(const char* name, TXSDateTime* d)
    {
        auto& v = FValues[Index(name)];
        delete v.DateTime;
        v.DateTime = d;
    }
    // The slot for that parameter becomes nullptr, so BuildRequest sees no storage at all for it.
    void SetMissing(const char* name) { FPointers[Index(name)] = nullptr; }
    // One pointer per parameter, in declaration order, each into this object's own storage; the
    // array is valid only while the TArgs lives.
    void* const* Pointers() { return FPointers.data(); }

private:
    // One entry per parameter holding a member for every kind; Address picks the member that
    // matches the parameter's kind, and the others stay unused.
    struct TValue {
        QString Text;
        qint32 Int = 0;
        qint64 Long = 0;
        bool Boolean = false;
        TXSDecimal* Decimal = nullptr;
        TXSDateTime* DateTime = nullptr;
        TRemotable* Object = nullptr;
        QStringList Strings;
        QList<qint32> Ints;
    };
    // For Decimal, DateTime and Object the address of the pointer member is returned, so the
    // serializer receives a pointer to a pointer, as in the hand-built argument arrays below.
    // Enumerations share the Int member as an ordinal.
    void* Address(int i)
    {
        TValue& v = FValues[i];
        switch (FMethod.Params[i].Kind) {
        case TKind::Text: return &v.Text;
        case TKind::Int:
        case TKind::Enumeration: return &v.Int;
        case TKind::Long: return &v.Long;
        case TKind::Boolean: return &v.Boolean;
        case TKind::Decimal: return &v.Decimal;
        case TKind::DateTime: return &v.DateTime;
        case TKind::Object: return &v.Object;
        // An array's element kind picks the storage: text elements use the QStringList, every
        // other element kind the QList of qint32.
        case TKind::Array:
            return static_cast<const TArrayInfo*>(FMethod.Params[i].Type)->ElementKind == TKind::Text
                ? static_cast<void*>(&v.Strings)
                : static_cast<void*>(&v.Ints);
        // Kinds without storage here, such as Any, abort construction, so TArgs suits only
        // operations whose parameters are all covered.
        default: qFatal("kind not covered"); return nullptr;
        }
    }
    const TMethodDef& FMethod;
    std::deque<TValue> FValues;
    std::vector<void*> FPointers;
};

// A small document interface of the tests' own whose operations echo one freight contract: the
// request it writes is read back as its own answer (the parameter is the wrapper's only child).
const TParamDef kEcoNavio[] = {{"navio", TKind::Object, &WSCargas::Navio2::TypeInfo, TParamDir::In}};
// Index 1 of kEcoMethods; its one object parameter carries the bank-data class whose
// TipoContaBanco enumeration is round-tripped.
const TParamDef kEcoDados[] = {{"dados", TKind::Object, &WSCargas::DadosBancarios2::TypeInfo, TParamDir::In}};
// Index 2: an array parameter typed by StreamBody_Info, which the byte-stream tests fill with a
// QByteArray.
const TParamDef kEcoBytes[] = {{"arquivo", TKind::Array, &WSNFe::StreamBody_Info, TParamDir::In}};
// Index 3: an untyped parameter with no type info; the base64 test passes it a QVariant holding
// bytes.
const TParamDef kEcoQualquer[] = {{"valor", TKind::Any, nullptr, TParamDir::In}};
// Tests address these operations by literal position (0 to 3), so the order here must stay as it
// is; the count 4 in kEco must match the entries.
const TMethodDef kEcoMethods[] = {
    {"EcoNavio", kEcoNavio, 1, TKind::Object, &WSCargas::Navio2::TypeInfo},
    {"EcoDados", kEcoDados, 1, TKind::Object, &WSCargas::DadosBancarios2::TypeInfo},
    {"EcoBytes", kEcoBytes, 1, TKind::Array, &WSNFe::StreamBody_Info},
    {"EcoQualquer", kEcoQualquer, 1, TKind::Any, nullptr},
};
const TInterfaceInfo kEco = {"IEcoFrete", kEcoMethods, 4};

// Filled by Record, the destroy observer, in the order TRemotable objects are destroyed.
QList<const TRemotable*> gDestroyed;
void Record(const TRemotable* r) { gDestroyed << r; }

}   // namespace

// Each private slot is one Qt Test case; _data slots supply rows for the slot of the same name
// without the suffix, and cleanup runs after every case.
class TestFreightWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Registers the freight interfaces that Intf looks up by name; the echo interface is
        // registered next, as document-style with its own namespace and encoding.
        RegisterServiceUnits();
        const TRegistrationUnit unit(QStringLiteral("EcoFrete"));
        InvRegistry().RegisterInterface(&kEco, QStringLiteral("urn:eco-frete"), QStringLiteral("utf-8"));
        InvRegistry().RegisterInvokeOptions(&kEco, TInvokeOption::ioDocument);
    }
    // Clears the observer after each case, so a case that leaves early does not keep Record
    // installed for later ones.
    void cleanup() { TRemotable::SetDestroyObserver(nullptr); }

    void operationWithoutParametersSendsEmptyElement_data()
    {
        QTest::addColumn<QByteArray>("op");
        QTest::newRow("BuscarCargasPorTransportador") << QByteArray("BuscarCargasPorTransportador");
        QTest::newRow("BuscarCargasAgrupadasAguardandoIntegracao") << QByteArray("BuscarCargasAgrupadasAguardandoIntegracao");
        QTest::newRow("BuscarCargasCanceladasPorTransportador") << QByteArray("BuscarCargasCanceladasPorTransportador");
        QTest::newRow("BuscarCargaPedidoDestinado") << QByteArray("BuscarCargaPedidoDestinado");
    }
    // A parameterless operation gets a null argument array, and the wrapper element is still
    // written in the interface namespace, with no children.
    void operationWithoutParametersSendsEmptyElement()
    {
        QFETCH(QByteArray, op);
        const TRegisteredInterface& intf = Intf("ICargas");
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, op.constData()), nullptr);
        const TElement e = Element(xml, QString::fromLatin1(op));
        QVERIFY2(e.Found, xml.constData());
        QCOMPARE(e.Namespace, intf.Namespace);
        QVERIFY(e.Children.isEmpty());
    }

    void averbarCargaQualifiesFormaWithItsEnumeration()
    {
        const TRegisteredInterface& intf = Intf("ICargas");
        // The array below must follow AverbarCarga's parameter order exactly; forma is sixth and
        // the decimal last.
        qint32 protocolo = 7, booking = 0, ordem = 0;
        QString numeroBooking, numeroOrdem;
        int forma = int(WSCargas::FormaAverbacaoCTE::Provisoria);
        auto* valor = new TXSDecimal(QStringLiteral("1234.50"));
        // &valor is the address of the pointer, matching the pointer-to-pointer form that
        // TArgs::Address gives decimals.
        void* args[] = {&protocolo, &booking, &numeroBooking, &ordem, &numeroOrdem, &forma, &valor};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "AverbarCarga"), args);
        // The caller keeps ownership of the decimal, so it is freed here once the request exists.
        delete valor;
        const TElement f = Element(xml, QStringLiteral("forma"));
        QVERIFY2(f.Found, xml.constData());
        // Written in the namespace registered for it, the enumeration's.
        QCOMPARE(Method(intf, "AverbarCarga").Param(QStringLiteral("forma"))->Namespace,
                 kDc + QLatin1String("Dominio.Enumeradores"));
        QCOMPARE(f.Namespace, kDc + QLatin1String("Dominio.Enumeradores"));
        // The enumeration goes as its member name, not as the ordinal stored in forma.
        QCOMPARE(f.Text, QStringLiteral("Provisoria"));
        const TElement v = Element(xml, QStringLiteral("novoValorMercadoria"));
        QCOMPARE(v.Text, QStringLiteral("1234.50"));
        QVERIFY(!v.Nil);
    }

    // The one nillable scalar parameter: nil when given no value, its text otherwise. A value
    // parameter the service does not accept as nil is refused before anything is sent.
    void nillableScalarParameter_data()
    {
        // Row value -1 gives a null slot, 0 and 1 give false and true; text is the element text
        // expected on the wire.
        QTest::addColumn<int>("value");   // -1: no value
        QTest::addColumn<QString>("text");
        QTest::newRow("no value") << -1 << QString();
        QTest::newRow("false") << 0 << QStringLiteral("false");
        QTest::newRow("true") << 1 << QStringLiteral("true");
    }
    void nillableScalarParameter()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        const TRegisteredInterface& intf = Intf("ICargas");
        // Flags must be exactly ffNillable, not merely include it.
        QCOMPARE(Method(intf, "BuscarCargasPorTransportadorV2").Param(QStringLiteral("naoRetornarCargasComplementares"))->Flags,
                 int(ffNillable));
        bool b = value == 1;
        // With no value the slot itself is null; the test expects a nil element in the interface
        // namespace with empty text.
        void* args[] = {value < 0 ? nullptr : &b};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "BuscarCargasPorTransportadorV2"), args);
        const TElement e = Element(xml, QStringLiteral("naoRetornarCargasComplementares"));
        QVERIFY2(e.Found, xml.constData());
        QCOMPARE(e.Nil, value < 0);
        QCOMPARE(e.Text, text);
        QCOMPARE(e.Namespace, intf.Namespace);

        // A single null slot for an operation whose parameter is not nillable; the test expects
        // ESOAPError from BuildRequest itself.
        void* none[] = {nullptr};
        QVERIFY_THROWS_EXCEPTION(ESOAPError,
                                 BuildRequest(intf, MethodIndex(intf, "ConfirmarIntegracaoCargaTransportador"), none));
    }

    // A date-time parameter the service declares nillable goes as nil without a value; one it does not
    // is always written with its value, and refused when there is none.
    void dateParameters_data()
    {
        QTest::addColumn<QByteArray>("intfName");
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<QByteArray>("param");
        QTest::addColumn<QString>("value");   // empty: no value
        // Outcome 0 expects a nil element, 1 the given text, 2 an ESOAPError from BuildRequest.
        QTest::addColumn<int>("outcome");   // 0 nil, 1 the value, 2 refused
        QTest::newRow("EnviarImagemCanhoto no date")
            << QByteArray("INFe") << QByteArray("EnviarImagemCanhoto") << QByteArray("dataEntregaNotaCliente") << QString() << 0;
        QTest::newRow("EnviarImagemCanhoto date")
            << QByteArray("INFe") << QByteArray("EnviarImagemCanhoto") << QByteArray("dataEntregaNotaCliente")
            << QStringLiteral("2026-12-14T16:30:00.25-03:00") << 1;
        QTest::newRow("AtualizarSituacaoMDFeAquaviario date")
            << QByteArray("IMDFe") << QByteArray("AtualizarSituacaoMDFeAquaviario") << QByteArray("dataEvento")
            << QStringLiteral("1899-12-31T23:59:59Z") << 1;
        QTest::newRow("AtualizarSituacaoMDFeAquaviario no date")
            << QByteArray("IMDFe") << QByteArray("AtualizarSituacaoMDFeAquaviario") << QByteArray("dataEvento") << QString() << 2;
    }
    void dateParameters()
    {
        QFETCH(QByteArray, intfName);
        QFETCH(QByteArray, op);
        QFETCH(QByteArray, param);
        QFETCH(QString, value);
        QFETCH(int, outcome);
        const TRegisteredInterface& intf = Intf(intfName.constData());
        const TRegisteredParam* info = Method(intf, op.constData()).Param(QString::fromLatin1(param));
        // Only the nillable date parameter has parameter info; the other date parameter has none
        // at all.
        if (op == "EnviarImagemCanhoto") QVERIFY(info && info->Flags == ffNillable);
        else QVERIFY(!info);   // not nillable: no parameter info at all
        const int method = MethodIndex(intf, op.constData());
        TArgs args(intf.Info->Methods[method]);
        // An empty row value replaces the default date with a null pointer, since SetDateTime
        // frees the TArgs default.
        args.SetDateTime(param.constData(), value.isEmpty() ? nullptr : new TXSDateTime(value));
        if (outcome == 2) {
            QVERIFY_THROWS_EXCEPTION(ESOAPError, BuildRequest(intf, method, args.Pointers()));
            return;
        }
        const QByteArray xml = BuildRequest(intf, method, args.Pointers());
        const TElement e = Element(xml, QString::fromLatin1(param));
        QVERIFY2(e.Found, xml.constData());
        QCOMPARE(e.Nil, outcome == 0);
        // The text must come back exactly as given, so the .25 fraction, the -03:00 offset and the
        // 1899 year all pass through unchanged.
        QCOMPARE(e.Text, value);
    }

    // Decimals go out as plain digits, exactly as held: never an exponent, never through a double,
    // never nil (these parameters have no parameter info).
    void plainDecimals_data()
    {
        // Rows pair a decimal as held with its expected wire text; for example 1E-7 goes as
        // 0.0000001, 1.5e3 as 1500, -0 as 0, and -0.50 keeps its trailing zero.
        QTest::addColumn<QByteArray>("intfName");
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<QByteArray>("param");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("wire");
        QTest::newRow("QuitarTituloCTe 0.1")
            << QByteArray("ICTe") << QByteArray("QuitarTituloCTe") << QByteArray("valorAcrescimo") << "0.1"
            << "0.1";
        QTest::newRow("QuitarTituloCTe large")
            << QByteArray("ICTe") << QByteArray("QuitarTituloCTe") << QByteArray("valorDesconto") << "12345678901234567.89"
            << "12345678901234567.89";
        QTest::newRow("QuitarTituloCTe small exponent")
            << QByteArray("ICTe") << QByteArray("QuitarTituloCTe") << QByteArray("valorDesconto") << "1E-7"
            << "0.0000001";
        QTest::newRow("AnularCTe exponent") << QByteArray("ICTe") << QByteArray("AnularCTe") << QByteArray("valorCTeSustituicao")
                                            << "1.5e3"
                                            << "1500";
        QTest::newRow("AnularCTe trailing zeros")
            << QByteArray("ICTe") << QByteArray("AnularCTe") << QByteArray("valorCTeSustituicao") << "-0.50"
            << "-0.50";
        QTest::newRow("EnvioNFeColeta zero")
            << QByteArray("INFe") << QByteArray("EnvioNFeColeta") << QByteArray("taraContainer") << "-0"
            << "0";
        QTest::newRow("EnvioNFeColeta tare")
            << QByteArray("INFe") << QByteArray("EnvioNFeColeta") << QByteArray("taraContainer") << "2200.005"
            << "2200.005";
    }
    void plainDecimals()
    {
        QFETCH(QByteArray, intfName);
        QFETCH(QByteArray, op);
        QFETCH(QByteArray, param);
        QFETCH(QString, value);
        QFETCH(QString, wire);
        const TRegisteredInterface& intf = Intf(intfName.constData());
        // These decimal parameters have no parameter info, so no nillable flag can apply to them.
        QVERIFY(!Method(intf, op.constData()).Param(QString::fromLatin1(param)));
        const int method = MethodIndex(intf, op.constData());
        TArgs args(intf.Info->Methods[method]);
        args.SetDecimal(param.constData(), new TXSDecimal(value));
        const QByteArray xml = BuildRequest(intf, method, args.Pointers());
        const TElement e = Element(xml, QString::fromLatin1(param));
        QVERIFY2(e.Found, xml.constData());
        QVERIFY(!e.Nil);
        QCOMPARE(e.Namespace, intf.Namespace);
        QCOMPARE(e.Text, wire);
        // A null decimal for the same parameter must then be refused by BuildRequest rather than
        // sent as nil.
        args.SetDecimal(param.constData(), nullptr);
        QVERIFY_THROWS_EXCEPTION(ESOAPError, BuildRequest(intf, method, args.Pointers()));
    }

    // An enumeration value the binding does not know: a clear error naming the type and the value,
    // no result, nothing half-built left alive.
    void unknownEnumerationValueInAnswer_data()
    {
        // result is the body of the Result element, written with the a prefix that the envelope
        // below binds; type and value must both appear in the error message.
        QTest::addColumn<QByteArray>("intfName");
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("payload") << QByteArray("ICargas") << QByteArray("SolicitarCancelamentoDaCarga")
                                 << QByteArray("<a:Objeto>Talvez</a:Objeto><a:Status>true</a:Status>")
                                 << "RetornoSolicitacaoCancelamento"
                                 << "Talvez";
        QTest::newRow("nested") << QByteArray("IMDFe") << QByteArray("BuscarMDFePorProtocolo")
                                << QByteArray("<a:Objeto xmlns:b=\""
                                              "http://schemas.datacontract.org/2004/07/"
                                              "Dominio.ObjetosDeValor.WebService.MDFe\"><b:Chave>K</b:Chave>"
                                              "<b:StatusMDFe>Arquivado</b:StatusMDFe></a:Objeto>")
                                << "StatusMDFe"
                                << "Arquivado";
    }
    void unknownEnumerationValueInAnswer()
    {
        QFETCH(QByteArray, intfName);
        QFETCH(QByteArray, op);
        QFETCH(QByteArray, result);
        QFETCH(QString, type);
        QFETCH(QString, value);
        const TRegisteredInterface& intf = Intf(intfName.constData());
        const int method = MethodIndex(intf, op.constData());
        // Wraps the row's result in an envelope whose Response and Result elements take the
        // operation's name, as an answer to op would.
        const QByteArray answer = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><" + op +
            "Response xmlns=\"http://tempuri.org/\"><" + op +
            "Result xmlns:a=\"http://schemas.datacontract.org/2004/07/SGT.WebService\">" + result + "</" + op + "Result></" + op +
            "Response></s:Body></s:Envelope>";
        TArgs args(intf.Info->Methods[method]);
        // Snapshot of live TRemotable objects, so anything built while parsing and not freed after
        // the error shows up in the final comparison.
        const qint64 live = TRemotable::LiveCount();
        std::unique_ptr<TRemotable> r;
        try {
            ReadResponse(answer, intf, method, args.Pointers(), &r);
            QFAIL("no exception");
        } catch (const ESOAPResponseError& e) {
            QVERIFY2(e.Message().contains(type), qPrintable(e.Message()));
            // The bad value must appear inside double quotes in the message.
            QVERIFY2(e.Message().contains(QLatin1Char('"') + value + QLatin1Char('"')), qPrintable(e.Message()));
        }
        // On failure ReadResponse must leave the result empty rather than hand back a partly built
        // object.
        QVERIFY(!r);
        QCOMPARE(TRemotable::LiveCount(), live);
    }

    // Accented enumeration texts go out in UTF-8 and come back to the same ordinal.
    void accentedEnumerationRoundTrip_data()
    {
        // method is a position in kEcoMethods (0 EcoNavio, 1 EcoDados); utf8 is the expected text
        // as raw UTF-8 bytes.
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("TipoEmbarcacao") << 0 << QByteArray("TipoEmbarcacao") << int(WSCargas::TipoEmbarcacao::LancamentoDeLinhas)
                                        << QByteArray("Lan\xc3\xa7"
                                                      "amentoDeLinhas");
        QTest::newRow("TipoContaBanco") << 1 << QByteArray("TipoContaBanco") << int(WSCargas::TipoContaBanco::Poupanca)
                                        << QByteArray("Poupan\xc3\xa7"
                                                      "a");
    }
    void accentedEnumerationRoundTrip()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, field);
        QFETCH(int, ordinal);
        QFETCH(QByteArray, utf8);
        const TRegisteredInterface* intf = InvRegistry().Find(&kEco);
        QVERIFY(intf);
        // The class comes from the echo operation's parameter type, so the sent object matches
        // what ReadResponse will build.
        const auto* cls = static_cast<const TClassInfo*>(kEcoMethods[method].Params[0].Type);
        std::unique_ptr<TRemotable> sent(cls->Create());
        const TFieldInfo& f = Field(*cls, field.constData());
        *static_cast<int*>(f.Addr(sent.get())) = ordinal;
        *f.Present(sent.get()) = true;
        TRemotable* arg = sent.get();
        void* args[] = {&arg};
        const QByteArray xml = BuildRequest(*intf, method, args);
        // Checking the raw bytes proves the accented letters go as UTF-8 and not as character
        // references.
        QVERIFY2(xml.contains('>' + utf8 + "</"), xml.constData());
        QCOMPARE(Element(xml, QString::fromLatin1(field)).Text, QString::fromUtf8(utf8));

        std::unique_ptr<TRemotable> received;
        // The request is read as its own answer, which works because the echo operation's wrapper
        // holds just the parameter.
        ReadResponse(xml, *intf, method, args, &received);
        QVERIFY(received);
        QVERIFY(received->ClassInfo() == cls);
        QVERIFY(*f.Present(received.get()));
        QCOMPARE(*static_cast<int*>(f.Addr(received.get())), ordinal);
    }

    // A byte stream (StreamBody) goes as one base64 text and comes back byte for byte; a text that is
    // not base64 is a clear error.
    void byteStreamRoundTrip()
    {
        const TRegisteredInterface* intf = InvRegistry().Find(&kEco);
        QVERIFY(intf);
        QByteArray bytes;
        // All 256 byte values, so every base64 output character is exercised.
        for (int i = 0; i < 256; ++i) bytes.append(char(i));
        void* args[] = {&bytes};
        // Index 2 is EcoBytes, whose array parameter takes the QByteArray directly.
        const QByteArray xml = BuildRequest(*intf, 2, args);
        const TElement e = Element(xml, QStringLiteral("arquivo"));
        QVERIFY(e.Children.isEmpty());
        QCOMPARE(e.Text.toLatin1(), bytes.toBase64());
        QByteArray back;
        ReadResponse(xml, *intf, 2, args, &back);
        QCOMPARE(back, bytes);

        QByteArray broken = xml;
        // Swaps the first eight base64 characters for text containing characters outside the
        // base64 alphabet.
        broken.replace(bytes.toBase64().left(8), "*not64*!");
        QVERIFY_THROWS_EXCEPTION(ESOAPResponseError, ReadResponse(broken, *intf, 2, args, &back));
    }

    // The base64 text of an answer as other services write it: line-wrapped with any XML whitespace
    // (MIME encoders wrap at 76) reads back the bytes; any other stray character is refused. Both as a
    // byte stream and as an untyped value declared base64Binary.
    void base64TextInAnswer_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QByteArray bytes;
        // 120 bytes give 160 base64 characters, so the 76-column wrap produces lines of 76, 76 and
        // 8.
        for (int i = 0; i < 120; ++i) bytes.append(char(i * 7));
        const QByteArray b64 = bytes.toBase64();
        QByteArray wrapped;
        // CR is written as a character reference because a raw CR would be normalised away by the
        // XML parser, and the row is meant to carry CRLF.
        for (int at = 0; at < b64.size(); at += 76) wrapped += b64.mid(at, 76) + "&#13;\n";
        const struct {
            const char* name;
            QByteArray text;
            bool valid;
        } rows[] = {
            {"plain", b64, true},
            {"CRLF every 76", wrapped, true},
            {"LF every 76, indented", "\n    " + b64.left(76) + "\n    " + b64.mid(76) + "\n  ", true},
            {"spaces and tabs", b64.left(4) + " \t " + b64.mid(4, 4) + "\t" + b64.mid(8), true},
            {"asterisk", b64.left(8) + '*' + b64.mid(8), false},
            {"no-break space", b64.left(8) + "\xc2\xa0" + b64.mid(8), false},
            {"accented letter", b64.left(8) + "\xc3\xa9" + b64.mid(8), false},
            {"form feed", b64.left(8) + "&#12;" + b64.mid(8), false},
            {"padding inside", b64.left(8) + "==" + b64.mid(8), false},
        };
        // Each row runs twice, once as the byte stream (method 2) and once as the untyped value
        // (method 3).
        for (int method : {2, 3})
            for (const auto& r : rows)
                QTest::addRow("%s %s", method == 2 ? "stream" : "any", r.name) << method << r.text << r.valid;
    }
    void base64TextInAnswer()
    {
        QFETCH(int, method);
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const TRegisteredInterface* intf = InvRegistry().Find(&kEco);
        QVERIFY(intf);
        QByteArray bytes;
        for (int i = 0; i < 120; ++i) bytes.append(char(i * 7));
        // The untyped parameter carries the same bytes in a QVariant, so both request forms
        // contain the same base64 text.
        QVariant any(bytes);
        void* args[] = {method == 2 ? static_cast<void*>(&bytes) : static_cast<void*>(&any)};
        QByteArray xml = BuildRequest(*intf, method, args);
        // The request must contain the base64 text verbatim, or the replace below would change
        // nothing and the row would test the plain text.
        QVERIFY(xml.contains(bytes.toBase64()));
        xml.replace(bytes.toBase64(), text);
        QByteArray stream;
        QVariant value;
        void* result = method == 2 ? static_cast<void*>(&stream) : static_cast<void*>(&value);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(ESOAPResponseError, ReadResponse(xml, *intf, method, args, result));
            return;
        }
        ReadResponse(xml, *intf, method, args, result);
        QCOMPARE(method == 2 ? stream : value.toByteArray(), bytes);
        // The untyped answer must come back typed as a QByteArray, not as a string.
        if (method == 3) QCOMPARE(value.typeId(), QMetaType::QByteArray);
    }

    // Only the assigned field is written, whatever the other value members hold.
    void cargaIntegracaoWithOnlyNumeroCarga()
    {
        // Three fields are written straight through their addresses, which leaves their present
        // flags unset; only the setter below marks NumeroCarga as assigned.
        WSCargas::CargaIntegracao2 carga;
        const TClassInfo& cls = WSCargas::CargaIntegracao2::TypeInfo;
        *static_cast<qint32*>(Field(cls, "NumeroPaletes").Addr(&carga)) = 12;
        *static_cast<bool*>(Field(cls, "PedidoPallet").Addr(&carga)) = true;
        *static_cast<QString*>(Field(cls, "Observacao").Addr(&carga)) = QStringLiteral("não enviar");
        carga.SetNumeroCarga(QStringLiteral("C-1"));
        const TRegisteredInterface& intf = Intf("ICargas");
        TRemotable* arg = &carga;
        void* args[] = {&arg};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "AdicionarCarga"), args);
        const TElement e = Element(xml, QStringLiteral("cargaIntegracao"));
        QVERIFY2(e.Found, xml.constData());
        QCOMPARE(e.Children, QStringList{QStringLiteral("NumeroCarga")});
        QCOMPARE(Element(xml, QStringLiteral("NumeroCarga")).Text, QStringLiteral("C-1"));
    }

    // Each Pessoa2 is handed over through a unique_ptr setter; the expected list is the three
    // children in declaration order, then the owner, each exactly once.
    void threePessoaFieldsOwnedOnceEach()
    {
        const qint64 before = TRemotable::LiveCount();
        auto carga = std::make_unique<WSCargas::CargaIntegracao2>();
        carga->SetClienteAdicional(std::make_unique<WSCargas::Pessoa2>());
        carga->SetClienteDonoContainer(std::make_unique<WSCargas::Pessoa2>());
        carga->SetClientePropostaComercial(std::make_unique<WSCargas::Pessoa2>());
        const QList<const TRemotable*> expected{carga->ClienteAdicional(), carga->ClienteDonoContainer(),
                                                carga->ClientePropostaComercial(), carga.get()};
        gDestroyed.clear();
        TRemotable::SetDestroyObserver(Record);
        // Destroying the owner must destroy each child once; the observer sees the destruction
        // order and LiveCount shows nothing left behind.
        carga.reset();
        TRemotable::SetDestroyObserver(nullptr);
        QCOMPARE(gDestroyed, expected);
        QCOMPARE(TRemotable::LiveCount(), before);
    }

    // Required object fields with nothing assigned go as nil elements, in the schema's order.
    void bookingWritesNils()
    {
        // Only Reference is set; the expected children are every schema field in order, with the
        // unset object fields written as nil.
        WSCargas::Booking2 booking;
        booking.SetReference(QStringLiteral("R1"));
        const TRegisteredInterface& intf = Intf("ICargas");
        TRemotable* arg = &booking;
        void* args[] = {&arg};
        const QByteArray xml = BuildRequest(intf, MethodIndex(intf, "RecebimentoBooking"), args);
        const TElement e = Element(xml, QStringLiteral("booking"));
        QCOMPARE(e.Children,
                 (QStringList{"ProtocolReferenceIntegration", "ClientReference", "Reference", "ModeOfTransport",
                              "TypeOfTransport", "Status", "Portage", "Container"}));
        for (const char* name : {"Status", "Portage", "Container"}) QVERIFY2(Element(xml, QLatin1String(name)).Nil, name);
        // ModeOfTransport, a value field left at its default, goes as 0 rather than being omitted
        // or nil.
        QCOMPARE(Element(xml, QStringLiteral("ModeOfTransport")).Text, QStringLiteral("0"));
    }

    // The token of the ...Tk queries: third in BuscarCTesTk, last in BuscarCTesPorPeriodoTk.
    void tokenPosition()
    {
        // The Tk variants must have exactly one more parameter than their plain forms, a text
        // token at position 2 in BuscarCTesTk and last in BuscarCTesPorPeriodoTk.
        const TRegisteredInterface& intf = Intf("ICTe");
        const TMethodDef& tk = intf.Info->Methods[MethodIndex(intf, "BuscarCTesTk")];
        const TMethodDef& plain = intf.Info->Methods[MethodIndex(intf, "BuscarCTes")];
        QCOMPARE(tk.ParamCount, plain.ParamCount + 1);
        QCOMPARE(QLatin1String(tk.Params[2].Name), QLatin1String("token"));
        QCOMPARE(tk.Params[2].Kind, TKind::Text);
        const TMethodDef& ptk = intf.Info->Methods[MethodIndex(intf, "BuscarCTesPorPeriodoTk")];
        const TMethodDef& pplain = intf.Info->Methods[MethodIndex(intf, "BuscarCTesPorPeriodo")];
        QCOMPARE(ptk.ParamCount, pplain.ParamCount + 1);
        QCOMPARE(QLatin1String(ptk.Params[ptk.ParamCount - 1].Name), QLatin1String("token"));
    }
};

// The test runs without a GUI application object; the moc include that follows is needed because
// the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestFreightWire)
#include "tst_freight_wire.moc"
