// Calls through the generated proxies to a loopback server: the request on the wire (compared
// after canonicalising, and validated against the unit's written schema), the answer read back
// into objects, and every way an exchange can fail.
#include "LoopbackServer.h"
#include "WireCheck.h"

#include "platform/soap/Registry.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"

#include "ApisulLog.h"
#include "InvoiceCareServices1.h"
#include "U_AverbacaoSeguroATM.h"
#include "U_RoterizacaoVisilogWS.h"
#include "WSIntegracaoRavex.h"
#include "WSIntegracaoSafeTrace.h"
#include "WS_CEP.h"
#include "WS_MDE.h"
#include "WS_PamCard.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

#include <functional>
#include <optional>

using namespace platform::soap;

namespace {
// Texts the network library and the XML parser say in English.
bool HasEnglish(const QString& message)
{
    // Each fragment is matched as a plain, case-sensitive substring, so a single hit anywhere in
    // the message counts as untranslated text; that is why both "Error" and "error " are listed.
    for (const char* word : {"Connection", "closed",    "Premature",    "Decompression", "failed",   "Error",          "error ",
                             "Host ",      "not found", "refused",      "Unexpected",    "Expected", "timed out",      "canceled",
                             "replied",    "Start tag", "tag mismatch", "Invalid",       "Unknown",  "Internal Server"})
        if (message.contains(QLatin1String(word))) return true;
    // An empty message also gives false here, so a caller that needs a message at all checks for
    // emptiness on its own, as callsRefusedBeforeSending does.
    return false;
}
// A plain copy of what the caught exception carried, so the test can inspect it after the catch
// block and the server have both gone; the two fault fields stay empty for every class other than
// ESOAPFault.
struct TCaught {
    QString ClassName, Message, FaultCode, FaultDetail;
};

// One call against one canned answer: what it raised, or nothing when it raised nothing.
std::optional<TCaught> CallFailing(const LoopbackServer::Response& answer, int timeout)
{
    // A fresh server for each call, so the canned answer enqueued next is the only one it can
    // serve, and nothing is left over from an earlier row.
    LoopbackServer server;
    // Enqueue takes the whole response, so the status, content type, mode and extra headers all
    // come from the calling test row rather than from defaults.
    server.Enqueue(answer);
    ApisulLog::ISMP proxy(server.Url());
    // The caller picks the timeout: the failure rows pass a short one so that the silent mode ends
    // quickly, and the transport rows pass a long one except for the silent row.
    proxy.SetTimeout(timeout);
    try {
        // Every failing row targets this one operation; its result is thrown away because only the
        // exception matters here.
        proxy.BuscaListaSMP(1);
    } catch (const ESOAPError& e) {
        // The class name is turned into a QString so it compares directly against the plain
        // strings in the data rows.
        TCaught c{QLatin1String(e.ClassName()), e.Message(), {}, {}};
        // Only a SOAP fault carries a fault code and a detail, and the cast picks that case out of
        // the common base class.
        if (auto* f = dynamic_cast<const ESOAPFault*>(&e)) {
            c.FaultCode = f->FaultCode();
            c.FaultDetail = f->Detail();
        }
        return c;
    }
    // Reached only when the call returned normally; callers then fail on QVERIFY(e), so an answer
    // that was expected to fail but parsed fine is caught.
    return std::nullopt;
}

// The runtime's call, open to the refusal tests: arguments as a wrong caller could give them.
class TRawCall : public TSoapProxy {
public:
    using TSoapProxy::Invoke;
    using TSoapProxy::TSoapProxy;
};

// Gives the position of an operation in the interface's method table, which is the index that
// Invoke expects, found by a linear name comparison.
int MethodIndex(const TInterfaceInfo& intf, const char* name)
{
    for (int i = 0; i < intf.MethodCount; ++i)
        if (qstrcmp(intf.Methods[i].Name, name) == 0) return i;
    // qFatal ends the test process, so a mistyped operation name stops the run instead of letting
    // a -1 reach Invoke.
    qFatal("no operation %s", name);
    return -1;
}

// A call the runtime must refuse before anything is sent: it makes the call at the address given.
struct TRefusal {
    // The QtTest row name for this case, used by callsRefusedBeforeSending_data.
    const char* Row;
    // Receives the loopback server's URL, so that a call the runtime failed to refuse would
    // actually reach the server and show up in Requests().
    std::function<void(const QString&)> Call;
    // Every part must occur in the caught message as a substring; the order of the parts is not
    // checked.
    QStringList Message;   // what the error says, in parts
};

// The list is a function-local static, built once on first use, so the data function and the test
// body index into the same entries, and row i always means the same case.
const QList<TRefusal>& Refusals()
{
    // Each entry pairs a call that breaks one rule of the operation's declaration with the
    // fragments the refusal message must contain.
    static const QList<TRefusal> refusals = {
        {"too few arguments",
         [](const QString& url) {
             // Operation 0 of this interface takes one parameter, and the call below passes an
             // empty argument list to it.
             TRawCall call(&WS_PamCard::WSTransacional_Info, url);
             WS_PamCard::responseTO r;
             // The result is requested as an array of objects, which matches the declared result,
             // so the only mismatch left in this row is the argument count.
             call.Invoke(0, {}, ArrayResult<TKind::Object>(r));
         },
         {"Chamada de execute com 0 argumento(s); a operação tem 1."}},
        {"argument of another kind",
         [](const QString& url) {
             // Here the count is right but the kind is wrong: a text value goes where arg0 is
             // declared as an object.
             TRawCall call(&WS_PamCard::WSTransacional_Info, url);
             QString text = QStringLiteral("FindCard");
             WS_PamCard::responseTO r;
             // The expected message names the operation, the parameter, the kind given and the
             // kind declared.
             call.Invoke(0, {Arg<TKind::Text>(text)}, ArrayResult<TKind::Object>(r));
         },
         {"execute", "arg0", "tipo texto", "declarado objeto"}},
        {"array of another element kind",
         [](const QString& url) {
             // InserePontoSMP is looked up by name because its index in the interface is not fixed
             // by this test.
             TRawCall call(&ApisulLog::ISMP_Info, url);
             qint32 token = 1;
             // An array of int is passed for listPontoSMP, which is declared as an array of
             // objects, so the element kind alone is wrong.
             QList<qint32> pontos{1, 2};
             qint64 smp = 3;
             std::unique_ptr<TRemotable> r;
             // The token and the SMP number are valid, so the element kind of listPontoSMP is the
             // only thing that can be refused.
             call.Invoke(MethodIndex(ApisulLog::ISMP_Info, "InserePontoSMP"),
                         {Arg<TKind::Int>(token), ArrayArg<TKind::Int>(pontos), Arg<TKind::Long>(smp)}, Result<TKind::Object>(r));
         },
         {"InserePontoSMP", "listPontoSMP", "array de int", "array de objeto"}},
        {"result of another kind",
         [](const QString& url) {
             // The argument here is valid; what is wrong is that a single object is asked for as
             // the result, where the operation declares an array.
             TRawCall call(&WS_PamCard::WSTransacional_Info, url);
             WS_PamCard::requestTO request;
             // The request is lent as a const pointer, so the test keeps ownership of it.
             const TRemotable* lent = &request;
             std::unique_ptr<TRemotable> r;
             // The message names "resultado" rather than a parameter, because the mismatch lies in
             // the result slot.
             call.Invoke(0, {Arg<TKind::Object>(lent)}, Result<TKind::Object>(r));
         },
         {"execute", "resultado", "declarado array", "pedido como objeto"}},
        // The service's description has arg0 neither nillable nor optional: a nil would be refused there.
        {"no object for a parameter that is not nillable",
         [](const QString& url) {
             // This goes through the generated proxy rather than through Invoke, so the nil check
             // is shown to apply to ordinary typed calls too.
             WS_PamCard::WSTransacional proxy(url);
             proxy.execute(nullptr);
         },
         {"Parâmetro arg0 de execute sem valor, e o serviço não o aceita nulo."}},
        {"no date-time for a parameter that is not nillable",
         [](const QString& url) {
             // All six parameters of the operation are given, in declaration order, with the right
             // kinds.
             TRawCall call(&WSIntegracaoRavex::SiviraFullWebServiceSoap_Info, url);
             QString login, senha, cnpj;
             qint32 unidade = 1;
             // A TXSDateTime is built from its lexical form, including the UTC offset.
             TXSDateTime inicio(QStringLiteral("2026-12-01T00:00:00-03:00"));
             // dtInicial has a value, so the expected message has to name dtFinal specifically,
             // not just the first date parameter it meets.
             const TXSDateTime* dtInicial = &inicio;
             // A null date-time pointer stands for "no value", which this operation does not
             // accept for dtFinal.
             const TXSDateTime* dtFinal = nullptr;
             std::unique_ptr<TRemotable> r;
             call.Invoke(MethodIndex(WSIntegracaoRavex::SiviraFullWebServiceSoap_Info, "sgrRetornaReservasCliente"),
                         {Arg<TKind::Text>(login), Arg<TKind::Text>(senha), Arg<TKind::Text>(cnpj), Arg<TKind::Int>(unidade),
                          Arg<TKind::DateTime>(dtInicial), Arg<TKind::DateTime>(dtFinal)},
                         Result<TKind::Object>(r));
         },
         {"Parâmetro dtFinal de sgrRetornaReservasCliente sem valor, e o serviço não o aceita nulo."}},
    };
    // A reference to the static list, which lives until the program ends.
    return refusals;
}
}   // namespace

// QtTest runs the private slots in the order they are declared; each test makes its own
// LoopbackServer, so no queued answer carries over from one slot to the next.
class TestSoapProxy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any test slot.
    void initTestCase()
    {
        // The service units are registered before any proxy is built or any schema is validated.
        RegisterServiceUnits();
        // The whole run fails here, up front, when xmllint is not found on the search path, rather
        // than failing later inside each call to Validate.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty(), "xmllint (libxml2-utils) is needed");
    }

    // A document-style call that checks which members go on the wire: members given through a
    // setter are sent, even when empty, while members never set are left out; array items take the
    // item element name.
    void documentCallWithPresenceAndItemNames()
    {
        LoopbackServer server;
        // The canned answer fills a list with one item, sets TransacaoOk, has an empty
        // MensagensAviso and no MensagensSucesso at all.
        server.Answer(Envelope(
            "<InsereSMPResponse xmlns=\"http://tempuri.org/\"><InsereSMPResult "
            "xmlns:a=\"http://schemas.datacontract.org/2004/07/ApisulLog.Modelo.Retorno\" "
            "xmlns:b=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Retorno\">"
            "<a:MensagensErro><a:RetornoMensagem><a:Codigo>3</a:Codigo><a:Mensagem>Placa inválida</a:Mensagem>"
            "</a:RetornoMensagem></a:MensagensErro><a:TransacaoOk>true</a:TransacaoOk>"
            "<a:MensagensAviso/><b:AnoSMP>2026</b:AnoSMP><b:IdSMP>9007199254740993</b:IdSMP><b:NumeroSMP>41</b:NumeroSMP>"
            "</InsereSMPResult></InsereSMPResponse>"));
        // The year is the only scalar given through a setter, so it is the only scalar expected in
        // the request.
        ApisulLog::SMPModeloIntegracao2 smp;
        smp.SetAnoSMP(2026);
        // An empty QString given through the setter still counts as given, and shows up as
        // <a:Observacao/> in the expected body.
        smp.SetObservacao(QString());   // assigned empty: written
        // A value put into the member without the setter stays unsent.
        for (int i = 0; i < smp.ClassInfo()->FieldCount; ++i)
            if (QLatin1String(smp.ClassInfo()->Fields[i].Name) == QLatin1String("IdRota"))
                *static_cast<qint32*>(smp.ClassInfo()->Fields[i].Addr(&smp)) = 99;
        // Ana has only a name, so only Nome is written for her.
        auto ana = std::make_unique<ApisulLog::MotoristaModeloIntegracao2>();
        ana->SetNome(QStringLiteral("Ana"));
        auto bia = std::make_unique<ApisulLog::MotoristaModeloIntegracao2>();
        bia->SetNome(QStringLiteral("Bia"));
        // This date-time is given with a -03:00 offset and is expected on the wire exactly as it
        // was written.
        bia->SetDataInclusao(std::make_unique<TXSDateTime>(QStringLiteral("1899-12-31T10:00:00-03:00")));
        ApisulLog::ArrayOfMotoristaModeloIntegracao motoristas;
        motoristas.Append(std::move(ana));
        motoristas.Append(std::move(bia));
        // The array is moved into smp, so from here on smp owns both drivers.
        smp.SetMotoristas(std::move(motoristas));

        ApisulLog::ISMP proxy(server.Url());
        // smp is passed by pointer and stays owned by the test; the result is a smart pointer
        // owned by the caller.
        const auto r = proxy.InsereSMP(7, &smp);

        // IdRota is missing, even though the loop set it to 99 directly; within Bia's element,
        // DataInclusao comes before Nome, although Nome was set first.
        const QByteArray expected =
            "<InsereSMP xmlns=\"http://tempuri.org/\"><token>7</token>"
            "<a:smp xmlns:a=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo\">"
            "<a:AnoSMP>2026</a:AnoSMP><a:Motoristas>"
            "<a:MotoristaModeloIntegracao><a:Nome>Ana</a:Nome></a:MotoristaModeloIntegracao>"
            "<a:MotoristaModeloIntegracao><a:DataInclusao>1899-12-31T10:00:00-03:00</a:DataInclusao><a:Nome>Bia</a:Nome>"
            "</a:MotoristaModeloIntegracao></a:Motoristas><a:Observacao/></a:smp></InsereSMP>";
        // Both the wire body and the expected fragment are canonicalised before they are compared,
        // as the file's header comment describes.
        QCOMPARE(Canon(server.Last().Body, true), Canon(expected, false));
        // The SOAPAction header is the quoted action of InsereSMP.
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"http://tempuri.org/ISMP/InsereSMP\""));
        QCOMPARE(server.Last().Header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // Validate returns an empty string when the body conforms to the schema written for this
        // unit, so any non-empty text is the validator's complaint.
        QCOMPARE(Validate(QStringLiteral("ApisulLog"), QStringLiteral("http://tempuri.org/"), server.Last().Body), QString());

        QVERIFY(r);
        QVERIFY(r->TransacaoOk());
        QCOMPARE(r->MensagensErro().Length(), 1);
        QCOMPARE(r->MensagensErro()[0]->Mensagem(), QStringLiteral("Placa inválida"));
        // An element that is present but empty sets the presence flag; an element that is absent,
        // like MensagensSucesso, leaves its flag clear.
        QVERIFY(r->MensagensAviso_Specified());   // present and empty
        QVERIFY(!r->MensagensSucesso_Specified());
        // The answer's IdSMP needs more than 32 bits and cannot be held exactly by a double, so
        // this only passes when it is read straight into a 64-bit integer.
        QCOMPARE(r->IdSMP(), Q_INT64_C(9007199254740993));
        QCOMPARE(r->NumeroSMP(), 41);
    }

    // A token of 0 is still written out, and a null object is sent as an explicit i:nil element; a
    // nil result in the answer comes back as an empty pointer.
    void zeroTokenAndNilParameter()
    {
        LoopbackServer server;
        server.Answer(Envelope("<BuscaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaSMPResult i:nil=\"true\" "
                               "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"/></BuscaSMPResponse>"));
        ApisulLog::ISMP proxy(server.Url());
        const auto r = proxy.BuscaSMP(0, nullptr);
        // BuscaSMPResult carries i:nil="true" in the answer, so no object is built.
        QVERIFY(!r);
        QCOMPARE(Canon(server.Last().Body, true),
                 Canon("<BuscaSMP xmlns=\"http://tempuri.org/\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
                       "<token>0</token><c:buscaSMPModeloIntegracao i:nil=\"true\" "
                       "xmlns:c=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Chamada\"/>"
                       "</BuscaSMP>",
                       false));
        QCOMPARE(Validate(QStringLiteral("ApisulLog"), QStringLiteral("http://tempuri.org/"), server.Last().Body), QString());
    }

    // Repeated members are written inline, one fields element per item with no wrapper around
    // them, both when sending and when reading.
    void inlineUnboundedFields()
    {
        LoopbackServer server;
        server.Answer(Envelope("<ns2:executeResponse xmlns:ns2=\"http://webservice.pamcard.example/\"><return>"
                               "<fields><key>status</key><value>OK</value></fields>"
                               "<fields><key>id</key><value>12</value></fields></return></ns2:executeResponse>"));
        WS_PamCard::requestTO req;
        req.Setcontext(QStringLiteral("FindCard"));
        WS_PamCard::responseTO fields;
        // Three items are appended, and the expected body shows the three fields elements in the
        // order they were appended.
        for (const char* k : {"a", "b", "c"}) {
            auto f = std::make_unique<WS_PamCard::fieldTO>();
            f->Setkey(QLatin1String(k));
            f->Setvalue(QStringLiteral("v"));
            fields.Append(std::move(f));
        }
        req.Setfields(std::move(fields));
        WS_PamCard::WSTransacional proxy(server.Url());
        const WS_PamCard::responseTO r = proxy.execute(&req);
        QCOMPARE(Canon(server.Last().Body, true),
                 Canon("<p:execute xmlns:p=\"http://webservice.pamcard.example/\"><arg0><context>FindCard</context>"
                       "<fields><key>a</key><value>v</value></fields><fields><key>b</key><value>v</value></fields>"
                       "<fields><key>c</key><value>v</value></fields></arg0></p:execute>",
                       false));
        // This unit's content type carries no charset parameter, unlike the other units.
        QCOMPARE(server.Last().Header("Content-Type"), QByteArray("text/xml"));
        // With no declared action, the header still goes out, as an empty quoted string.
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"\""));
        QCOMPARE(Validate(QStringLiteral("WS_PamCard"), QStringLiteral("http://webservice.pamcard.example/"), server.Last().Body),
                 QString());
        // The answer holds two fields elements, read back as the two items of the array; the
        // second one is checked.
        QCOMPARE(r.Length(), 2);
        QCOMPARE(r[1]->key(), QStringLiteral("id"));
        QCOMPARE(r[1]->value(), QStringLiteral("12"));
    }

    // An RPC-encoded answer whose array item is only an href to a multi-reference element placed
    // after the response element; the reader has to resolve the reference to fill the item.
    void rpcArrayWithMultiReferences()
    {
        LoopbackServer server;
        server.Answer(Envelope(
            "<NS1:ConsultaCepResponse xmlns:NS1=\"urn:U_SDM-ISDMCep\" xmlns:NS2=\"urn:ActionWebService\">"
            "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:CepStruct[1]\"><item href=\"#1\"/></return>"
            "</NS1:ConsultaCepResponse>"
            "<NS2:CepStruct id=\"1\" xsi:type=\"NS2:CepStruct\" xmlns:NS2=\"urn:ActionWebService\">"
            "<cod_munic xsi:type=\"xsd:string\">4314902</cod_munic><cep xsi:type=\"xsd:string\">90010000</cep>"
            "<endereco xsi:type=\"xsd:string\">Rua dos Andradas</endereco><uf xsi:type=\"xsd:string\">RS</uf>"
            "<nome_munic xsi:type=\"xsd:string\">Porto Alegre</nome_munic><bairro xsi:type=\"xsd:string\">Centro</bairro>"
            "</NS2:CepStruct>"));
        WS_CEP::ISDMCep proxy(server.Url());
        // An empty QString for pInfo is sent as an empty typed element, not as nil, as the
        // expected body below shows.
        const WS_CEP::CepStructArray r = proxy.ConsultaCep(QStringLiteral("h"), QStringLiteral("90010000"), QString());
        QCOMPARE(Canon(server.Last().Body, true),
                 Canon("<n:ConsultaCep xmlns:n=\"urn:U_SDM-ISDMCep\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
                       "<pHashAut xsi:type=\"xsd:string\">h</pHashAut><cep xsi:type=\"xsd:string\">90010000</cep>"
                       "<pInfo xsi:type=\"xsd:string\"/></n:ConsultaCep>",
                       false));
        // The RPC style builds SOAPAction from the namespace, a '#', and the operation name.
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"urn:U_SDM-ISDMCep#ConsultaCep\""));
        QCOMPARE(r.Length(), 1);
        QCOMPARE(r[0]->nome_munic(), QStringLiteral("Porto Alegre"));
        QCOMPARE(r[0]->bairro(), QStringLiteral("Centro"));
    }

    // RPC in/out parameters: the values of params, owner and recs are replaced from the answer's
    // elements with the same names, and the return element becomes the function's result.
    void recordProviderInOutParameters()
    {
        LoopbackServer server;
        server.Answer(Envelope("<NS1:AS_GetRecordsResponse xmlns:NS1=\"urn:U_SDM-ISDM\">"
                               "<return xsi:type=\"xsd:base64Binary\">AQID</return>"
                               "<Params xsi:type=\"xsd:string\">p2</Params><OwnerData xsi:type=\"xsd:int\">5</OwnerData>"
                               "<RecsOut xsi:type=\"xsd:int\">3</RecsOut></NS1:AS_GetRecordsResponse>"));
        WS_MDE::ISDM proxy(server.Url());
        QVariant params = QStringLiteral("p1");
        // owner starts as a null QVariant and is sent as xsi:nil.
        QVariant owner;
        // recs is never sent, since the expected body has no RecsOut, so its starting -1 only
        // shows that it gets overwritten.
        qint32 recs = -1;
        // Count is -1 on purpose, and it is expected on the wire as a signed int.
        const QVariant data = proxy.AS_GetRecords(QStringLiteral("prov"), -1, 0, QStringLiteral("select"), params, owner, recs);
        QCOMPARE(Canon(server.Last().Body, true),
                 Canon("<n:AS_GetRecords xmlns:n=\"urn:U_SDM-ISDM\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
                       "<ProviderName xsi:type=\"xsd:string\">prov</ProviderName><Count xsi:type=\"xsd:int\">-1</Count>"
                       "<Options xsi:type=\"xsd:int\">0</Options><CommandText xsi:type=\"xsd:string\">select</CommandText>"
                       "<Params xsi:type=\"xsd:string\">p1</Params><OwnerData xsi:nil=\"true\"/></n:AS_GetRecords>",
                       false));
        // The base64Binary return value arrives as raw bytes inside the QVariant.
        QCOMPARE(data.toByteArray(), QByteArray("\x01\x02\x03"));
        QCOMPARE(params.toString(), QStringLiteral("p2"));
        QCOMPARE(owner.toInt(), 5);
        QCOMPARE(recs, 3);

        // The same server and proxy serve a second call; answers are taken in the order they were
        // queued.
        server.Answer(Envelope("<NS1:XmlArmazenadoResponse xmlns:NS1=\"urn:U_SDM-ISDM\">"
                               "<return xsi:type=\"xsd:unsignedByte\">1</return></NS1:XmlArmazenadoResponse>"));
        // An xsd:unsignedByte return value maps to quint8.
        QCOMPARE(proxy.XmlArmazenado(QStringLiteral("g"), QStringLiteral("k")), quint8(1));
    }

    // Three answers are queued in advance and taken in order by three proxies from different
    // units, each with its own expected header and body.
    void textServices()
    {
        LoopbackServer server;
        // The second argument to Envelope gives the XML declaration's encoding, here UTF-8 in
        // capitals.
        server.Answer(
            Envelope("<xmlResponse xmlns=\"http://ws.safetrace.example/\"><xmlResult>ok</xmlResult></xmlResponse>", "UTF-8"));
        server.Answer(Envelope("<ObterDadosNFeResponse xmlns=\"http://tempuri.org/\"><ObterDadosNFeResult>&lt;nfe/&gt;"
                               "</ObterDadosNFeResult></ObterDadosNFeResponse>"));
        server.Answer(Envelope("<getRotasResponse xmlns=\"http://tempuri.org/\"><getRotasResult>rotas</getRotasResult>"
                               "</getRotasResponse>"));

        WSIntegracaoSafeTrace::LeitorCarnesWS trace(server.Url());
        QCOMPARE(trace.xml(QStringLiteral("<carnes/>"), QStringLiteral("1"), QStringLiteral("s")), QStringLiteral("ok"));
        // This unit sends the charset as UTF-8, in capitals, instead of the lowercase utf-8 used
        // elsewhere.
        QCOMPARE(server.Last().Header("Content-Type"), QByteArray("text/xml; charset=UTF-8"));
        QVERIFY(server.Last().Body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QCOMPARE(
            Validate(QStringLiteral("WSIntegracaoSafeTrace"), QStringLiteral("http://ws.safetrace.example/"), server.Last().Body),
            QString());

        InvoiceCareServices1::InvoiceCareServicesSoap invoices(server.Url());
        // The answer carries escaped markup inside a text element, and it comes back as the
        // literal text "<nfe/>".
        QCOMPARE(invoices.ObterDadosNFe(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("431")),
                 QStringLiteral("<nfe/>"));
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"http://tempuri.org/ObterDadosNFe\""));
        QCOMPARE(Validate(QStringLiteral("InvoiceCareServices1"), QStringLiteral("http://tempuri.org/"), server.Last().Body),
                 QString());

        U_RoterizacaoVisilogWS::VisiLog_Rotas_PRO_WSSoap routes(server.Url());
        // The date is passed as plain text and is expected on the wire without any change.
        QCOMPARE(routes.getRotas(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("r"),
                                 QStringLiteral("2026-11-30")),
                 QStringLiteral("rotas"));
        QCOMPARE(Canon(server.Last().Body, true),
                 Canon("<getRotas xmlns=\"http://tempuri.org/\"><SeacAut>a</SeacAut><Lote>1</Lote><status>s</status>"
                       "<codRota>r</codRota><date>2026-11-30</date></getRotas>",
                       false));
        QCOMPARE(Validate(QStringLiteral("U_RoterizacaoVisilogWS"), QStringLiteral("http://tempuri.org/"), server.Last().Body),
                 QString());
    }

    // An ISO-8859-1 exchange: the request is encoded in Latin-1, a character outside Latin-1 is
    // written as a numeric reference, and the answer is decoded using the declared charset.
    void latin1RoundTrip()
    {
        LoopbackServer server;
        // Enqueue is used here instead of Answer, so the content type can name ISO-8859-1.
        server.Enqueue({200,
                        Envelope("<NS1:averbaCTeResponse xmlns:NS1=\"urn:ATMWebSvr\"><return xsi:type=\"xsd:string\">"
                                 "Relat\xf3rio \xc7\xc3\xd5</return></NS1:averbaCTeResponse>",
                                 "ISO-8859-1"),
                        "text/xml; charset=ISO-8859-1"});
        U_AverbacaoSeguroATM::ATMWebSvrPortType proxy(server.Url());
        // The euro sign in the last argument has no Latin-1 byte.
        const QString r = proxy.averbaCTe(QStringLiteral("u"), QStringLiteral("s"), QStringLiteral("c"),
                                          QStringLiteral("Relatório ÇÃÕ €"));
        QCOMPARE(r, QStringLiteral("Relatório ÇÃÕ"));
        const QByteArray body = server.Last().Body;
        QVERIFY(body.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
        // The accented letters go out as single Latin-1 bytes, and the euro sign goes out as the
        // character reference &#8364;.
        QVERIFY(body.contains("Relat\xf3rio \xc7\xc3\xd5 &#8364;"));
        QCOMPARE(server.Last().Header("Content-Type"), QByteArray("text/xml; charset=ISO-8859-1"));
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"urn:ATMWebSvr#averbaCTe\""));

        // The charset given by the HTTP header alone.
        QByteArray bare = Envelope("<NS1:listaErrosResponse xmlns:NS1=\"urn:ATMWebSvr\"><return>Cart\xe3o</return>"
                                   "</NS1:listaErrosResponse>");
        // The XML declaration is cut off the envelope, so the only way to learn the encoding is
        // from the charset in the Content-Type header.
        bare.remove(0, bare.indexOf("?>") + 2);
        server.Enqueue({200, bare, "text/xml; charset=ISO-8859-1"});
        QCOMPARE(proxy.listaErros(QStringLiteral("u"), QStringLiteral("s"), QStringLiteral("c")), QStringLiteral("Cartão"));
        // body still holds the first request; once canonicalised, the character reference reads
        // back as the euro sign, and the typed text element is shown with its xsi:type.
        QVERIFY(Canon(body, true)
                    .contains(QStringLiteral("xmlCTe {http://www.w3.org/2001/XMLSchema-instance}type="
                                             "{http://www.w3.org/2001/XMLSchema}string = Relatório ÇÃÕ €")));
    }

    // Several interfaces of one service: exact decimals and date-times, items that are nil,
    // members left out, a schema nested in the answer, and the HTTP-style interfaces.
    void routeMonitoringInterfaces()
    {
        LoopbackServer server;
        const QByteArray ns = "http://ravex.example/SiviraFullWebService";
        server.Answer(Envelope("<sgrAdicionarProgramacaoResponse xmlns=\"" + ns +
                               "\"><sgrAdicionarProgramacaoResult>"
                               "<ReturnID>17</ReturnID><ReturnDescription>ok</ReturnDescription><ReturnDataset>"
                               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" id=\"NewDataSet\">"
                               "<xs:element name=\"Linha\"/></xs:schema></ReturnDataset>"
                               "</sgrAdicionarProgramacaoResult></sgrAdicionarProgramacaoResponse>"));
        WSIntegracaoRavex::programacao prog;
        prog.SetnrProgramacao(QStringLiteral("P1"));
        // Nineteen significant digits is more than a double can hold, and the expected body keeps
        // every digit, so the decimal has to travel as text.
        prog.SetvlPeso(std::make_unique<TXSDecimal>(QStringLiteral("12345678901234567.89")));
        // Some date-times have no zone and one ends in .5Z; each is expected back exactly as it
        // was written.
        prog.SetdtPrevIniCarreg(std::make_unique<TXSDateTime>(QStringLiteral("2026-11-30T08:00:00")));
        prog.SetdtPrevFimCarreg(std::make_unique<TXSDateTime>(QStringLiteral("2026-11-30T18:00:00")));
        prog.SetdtConfirmacao(std::make_unique<TXSDateTime>(QStringLiteral("2026-11-29T12:00:00.5Z")));
        auto d = std::make_unique<WSIntegracaoRavex::DestinatarioProgramacao>();
        d->SetdsCliDestino(QStringLiteral("Mercado"));
        // vlProdutoDestinatario is never set, yet the expected body writes it as i:nil="true".
        d->SetdtPrevChegada(std::make_unique<TXSDateTime>(QStringLiteral("2026-12-01T07:00:00")));
        WSIntegracaoRavex::ArrayOfDestinatarioProgramacao destinatarios;
        destinatarios.Append(std::move(d));
        prog.Setdestinatarios(std::move(destinatarios));

        WSIntegracaoRavex::SiviraFullWebServiceSoap soap(server.Url());
        // IdUnidade is passed as 3, and prog is lent by pointer.
        const auto r = soap.sgrAdicionarProgramacao(QStringLiteral("l"), QStringLiteral("s"), QStringLiteral("c"), 3, &prog);
        QCOMPARE(
            Canon(server.Last().Body, true),
            Canon(
                "<sgrAdicionarProgramacao xmlns=\"" + ns +
                    "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
                    "<Login>l</Login><Senha>s</Senha><CNPJUnidade>c</CNPJUnidade><IdUnidade>3</IdUnidade><programacao>"
                    "<nrProgramacao>P1</nrProgramacao><vlPeso>12345678901234567.89</vlPeso>"
                    "<dtPrevIniCarreg>2026-11-30T08:00:00</dtPrevIniCarreg><dtPrevFimCarreg>2026-11-30T18:00:00</dtPrevFimCarreg>"
                    "<dtConfirmacao>2026-11-29T12:00:00.5Z</dtConfirmacao><destinatarios><DestinatarioProgramacao>"
                    "<dsCliDestino>Mercado</dsCliDestino><dtPrevChegada>2026-12-01T07:00:00</dtPrevChegada>"
                    "<vlProdutoDestinatario i:nil=\"true\"/></DestinatarioProgramacao></destinatarios></programacao>"
                    "</sgrAdicionarProgramacao>",
                false));
        // This SOAPAction is the service namespace followed by a slash and the operation name.
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"" + ns + "/sgrAdicionarProgramacao\""));
        QCOMPARE(Validate(QStringLiteral("WSIntegracaoRavex"), QString::fromLatin1(ns), server.Last().Body), QString());
        QVERIFY(r);
        QCOMPARE(r->ReturnID(), 17);
        // The ReturnDataset holds an embedded xs:schema, whose raw XML stays reachable and still
        // contains the Linha element from the answer.
        QVERIFY(r->ReturnDataset());
        QVERIFY(r->ReturnDataset()->schema());
        QVERIFY(r->ReturnDataset()->schema()->Xml().contains(QLatin1String("Linha")));

        // A trip whose deliveries were never assigned sends no Entregas element.
        server.Answer(Envelope("<ImportarViagemResponse xmlns=\"" + ns +
                               "\"><ImportarViagemResult><Id>1</Id>"
                               "<Mensagem>ok</Mensagem></ImportarViagemResult></ImportarViagemResponse>"));
        // Only the identifier and the two estimates are set; Entregas never is.
        WSIntegracaoRavex::Viagem trip;
        trip.SetIdentificador(QStringLiteral("V1"));
        trip.SetEstimativaInicio(std::make_unique<TXSDateTime>(QStringLiteral("2026-11-30T08:00:00")));
        trip.SetEstimativaFim(std::make_unique<TXSDateTime>(QStringLiteral("2026-11-30T18:00:00")));
        const auto ret = soap.ImportarViagem(QStringLiteral("l"), QStringLiteral("s"), &trip);
        // A member that was never assigned is left out of the request altogether, and the request
        // still passes schema validation.
        QVERIFY(!server.Last().Body.contains("Entregas"));
        QCOMPARE(Validate(QStringLiteral("WSIntegracaoRavex"), QString::fromLatin1(ns), server.Last().Body), QString());
        QCOMPARE(ret->Mensagem(), QStringLiteral("ok"));

        // The HTTP interfaces: values as text, results read into the element classes.
        server.Answer(Envelope("<n:RetornarStatusVeiculoResponse xmlns:n=\"" + ns +
                               "\"><return><n:Placa>ABC1D23</n:Placa>"
                               "<n:Status>Em viagem</n:Status><n:CodigoStatus>2</n:CodigoStatus></return>"
                               "</n:RetornarStatusVeiculoResponse>"));
        // The HttpGet interface still gets an envelope answer in this test, which is read into the
        // StatusVeiculo class.
        WSIntegracaoRavex::SiviraFullWebServiceHttpGet get(server.Url());
        const std::unique_ptr<WSIntegracaoRavex::StatusVeiculo> status = get.RetornarStatusVeiculo(
            QStringLiteral("l"), QStringLiteral("s"), QStringLiteral("ABC1D23"));
        // The pointer comparison shows the object was built as exactly StatusVeiculo.
        QVERIFY(status->ClassInfo() == &WSIntegracaoRavex::StatusVeiculo::TypeInfo);
        QCOMPARE(status->CodigoStatus(), 2);
        // The HTTP interface sends an empty quoted SOAPAction.
        QCOMPARE(server.Last().Header("SOAPAction"), QByteArray("\"\""));

        server.Answer(Envelope("<n:AutenticarResponse xmlns:n=\"" + ns +
                               "\"><return><n:Id>5</n:Id></return>"
                               "</n:AutenticarResponse>"));
        WSIntegracaoRavex::SiviraFullWebServiceHttpPost post(server.Url());
        QCOMPARE(post.Autenticar(QStringLiteral("l"), QStringLiteral("s"))->Id(), 5);
    }

    // Each row gives the canned status and body, the server mode, the exception class expected,
    // and a fragment its message must contain.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // A SOAP 1.1 fault with a code, a text and a detail, which failures checks field by field.
        const QByteArray fault = Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Token expirado"
                                          "</faultstring><detail><codigo>401</codigo></detail></soap:Fault>");
        // A well-formed answer, used where the failure comes from the transport rather than from
        // the body.
        const QByteArray good = Envelope("<BuscaListaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaListaSMPResult/>"
                                         "</BuscaListaSMPResponse>");
        const int answer = int(LoopbackServer::Mode::Answer);
        QTest::newRow("fault with 500") << 500 << fault << answer << "ESOAPFault"
                                        << "Token expirado";
        // A fault is recognised from the body even when the status is 200.
        QTest::newRow("fault with 200") << 200 << fault << answer << "ESOAPFault"
                                        << "Token expirado";
        // A status of 500 whose body is not a fault envelope falls back to an HTTP error.
        QTest::newRow("500 without fault") << 500 << QByteArray("<html>erro</html>") << answer << "ESOAPHTTPError"
                                           << "HTTP 500";
        QTest::newRow("404") << 404 << QByteArray() << answer << "ESOAPHTTPError"
                             << "HTTP 404";
        QTest::newRow("time-out") << 200 << good << int(LoopbackServer::Mode::Silent) << "ESOAPTimeout"
                                  << "Tempo esgotado";
        QTest::newRow("connection cut") << 200 << good << int(LoopbackServer::Mode::Truncate) << "ESOAPHTTPError"
                                        << "Falha";
        // The last 40 bytes are cut off, so the envelope is left unclosed.
        QTest::newRow("truncated xml") << 200 << good.left(good.size() - 40) << answer << "ESOAPResponseError"
                                       << "malformada";
        QTest::newRow("malformed") << 200 << QByteArray("not xml at all") << answer << "ESOAPResponseError"
                                   << "malformada";
        QTest::newRow("not an envelope") << 200 << QByteArray("<a/>") << answer << "ESOAPResponseError"
                                         << "envelope";
        QTest::newRow("empty") << 200 << QByteArray() << answer << "ESOAPResponseError"
                               << "malformada";
        // A body with a DTD is refused, with a message that names the DTD.
        QTest::newRow("dtd") << 200 << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>") << answer << "ESOAPResponseError"
                             << "DTD";
        // The first item's Codigo is valid and the second's is not an integer, so the error comes
        // from partway through building the array, and its message names the element.
        QTest::newRow("bad value deep inside")
            << 200
            << Envelope("<BuscaListaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaListaSMPResult "
                        "xmlns:a=\"http://schemas.datacontract.org/2004/07/ApisulLog.Modelo.Retorno\" "
                        "xmlns:b=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Retorno\">"
                        "<a:MensagensErro><a:RetornoMensagem><a:Codigo>1</a:Codigo></a:RetornoMensagem>"
                        "<a:RetornoMensagem><a:Codigo>x1</a:Codigo></a:RetornoMensagem></a:MensagensErro>"
                        "</BuscaListaSMPResult></BuscaListaSMPResponse>")
            << answer << "ESOAPResponseError"
            << "Codigo";
    }
    // After each failing answer, the message has to be in Portuguese, and every remotable object
    // built along the way has to be freed.
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, mode);
        QFETCH(QString, error);
        QFETCH(QString, message);
        // The live count is taken before the call, so anything built while reading the failed
        // answer and then leaked shows up as a difference.
        const qint64 live = TRemotable::LiveCount();
        // 500 is the timeout for every row; only the silent row should run into it.
        const std::optional<TCaught> e = CallFailing({status, body, "text/xml; charset=utf-8", LoopbackServer::Mode(mode)}, 500);
        QVERIFY(e);
        QCOMPARE(e->ClassName, error);
        QVERIFY2(e->Message.contains(message), qPrintable(e->Message));
        QVERIFY2(!HasEnglish(e->Message), qPrintable(e->Message));
        // Only the fault rows compare the fault code and the detail XML.
        if (e->ClassName == QLatin1String("ESOAPFault")) {
            QCOMPARE(e->FaultCode, QStringLiteral("soap:Server"));
            QCOMPARE(e->FaultDetail, QStringLiteral("<codigo>401</codigo>"));
        }
        QCOMPARE(TRemotable::LiveCount(), live);   // nothing half-built left behind
    }

    // What the network and the parser say is told in Portuguese, the operation before the address in
    // every message that names both, and a redirect names where to.
    void transportMessages_data()
    {
        // Same columns as failures, plus extra raw header lines for the server to send.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const int answer = int(LoopbackServer::Mode::Answer);
        // The relative Location is expected in the message as an absolute address on the loopback
        // host.
        QTest::newRow("redirect") << 302 << QByteArray() << QByteArray("Location: /novo/endereco\r\n") << answer
                                  << "ESOAPHTTPError"
                                  << "redirecionamento (HTTP 302) para http://127.0.0.1:";
        QTest::newRow("redirect without target") << 301 << QByteArray() << QByteArray() << answer << "ESOAPHTTPError"
                                                 << "para um endereço não informado";
        QTest::newRow("connection closed early") << 200 << Envelope("<BuscaListaSMPResponse xmlns=\"http://tempuri.org/\"/>")
                                                 << QByteArray() << int(LoopbackServer::Mode::Truncate) << "ESOAPHTTPError"
                                                 << "o servidor fechou a conexão antes de responder";
        // A gzip Content-Encoding with a body that is not gzip makes decompression fail, which is
        // reported as a communication failure naming the operation.
        QTest::newRow("bad compression") << 200 << QByteArray("this is not gzip at all")
                                         << QByteArray("Content-Encoding: gzip\r\n") << answer << "ESOAPHTTPError"
                                         << "Falha de comunicação na chamada de BuscaListaSMP em";
        QTest::newRow("premature end") << 200
                                       << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>")
                                       << QByteArray() << answer << "ESOAPResponseError"
                                       << "o documento terminou antes do fim";
        // 65 MiB of spaces; the expected message names the operation and the address.
        QTest::newRow("too large") << 200 << QByteArray(65 * 1024 * 1024, ' ') << QByteArray() << answer << "ESOAPResponseError"
                                   << "A resposta de BuscaListaSMP em http://127.0.0.1:";
        // The silent server never answers, so the call ends only when the timeout runs out.
        QTest::newRow("time-out") << 200 << QByteArray() << QByteArray() << int(LoopbackServer::Mode::Silent) << "ESOAPTimeout"
                                  << "aguardando a resposta de BuscaListaSMP em http://127.0.0.1:";
    }
    void transportMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, headers);
        QFETCH(int, mode);
        QFETCH(QString, error);
        QFETCH(QString, message);
        // The short timeout is used only for the silent row, so the other rows, the 65 MiB body
        // included, have time to reach their own error.
        const std::optional<TCaught> e = CallFailing(
            {status, body, "text/xml; charset=utf-8", LoopbackServer::Mode(mode), headers},
            mode == int(LoopbackServer::Mode::Silent) ? 500 : 120000);
        QVERIFY(e);
        QCOMPARE(e->ClassName, error);
        QVERIFY2(e->Message.contains(message), qPrintable(e->Message));
        QVERIFY2(!HasEnglish(e->Message), qPrintable(e->Message));
    }

    // Listening on port 0 gets a free port from the system; closing the listener right away leaves
    // that port with nothing listening on it, so the connection is refused.
    void refusedConnection()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        ApisulLog::ISMP proxy(QStringLiteral("http://127.0.0.1:%1/soap").arg(port));
        try {
            proxy.BuscaListaSMP(1);
            QFAIL("no exception");
        } catch (const ESOAPHTTPError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("o servidor recusou a conexão")), qPrintable(e.Message()));
            // The Portuguese message goes in Message, and Detail keeps the network library's own
            // text, which must not be empty.
            QVERIFY(!e.Detail().isEmpty());   // the network library's own words stay with the error
        }
    }

    // A call made from a handler while another call of the module waits for its answer is refused,
    // and the waiting call completes.
    void secondCallWhileOneWaitsIsRefused()
    {
        // The same answer is used twice: once for the outer call and once for the call made after
        // the refusal.
        const QByteArray answer = Envelope(
            "<BuscaListaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaListaSMPResult/></BuscaListaSMPResponse>");
        LoopbackServer server;
        server.Answer(answer);
        QString refused;
        // OnRequest runs while the outer call is still waiting for its answer, so the inner call
        // is made during that wait.
        server.OnRequest = [&] {
            try {
                ApisulLog::ISMP inner(server.Url());
                inner.BuscaListaSMP(2);
            } catch (const ESOAPError& e) {
                refused = e.Message();
            }
        };
        ApisulLog::ISMP outer(server.Url());
        QVERIFY(outer.BuscaListaSMP(1) != nullptr);
        // Only the outer request reached the server; the inner call was refused before anything
        // was sent.
        QCOMPARE(server.Requests().size(), 1);
        QVERIFY2(refused.contains(QLatin1String("ainda aguarda a resposta")), qPrintable(refused));
        // Once the first call is over, the next one goes through.
        server.OnRequest = nullptr;
        server.Answer(answer);
        // A new answer is queued, because the first one was used up by the outer call.
        QVERIFY(outer.BuscaListaSMP(3) != nullptr);
    }

    // A call whose arguments do not fit the operation is refused before anything goes on the wire, with
    // a message that names the operation and the parameter.
    void callsRefusedBeforeSending_data()
    {
        // Rows carry only an index into Refusals(), since the std::function entries cannot be
        // stored in a test column.
        QTest::addColumn<int>("row");
        for (int i = 0; i < Refusals().size(); ++i) QTest::newRow(Refusals()[i].Row) << i;
    }
    void callsRefusedBeforeSending()
    {
        QFETCH(int, row);
        const TRefusal& refusal = Refusals()[row];
        LoopbackServer server;
        // An answer is queued so that a call the runtime failed to refuse would be answered and
        // counted, rather than hanging.
        server.Answer(Envelope("<executeResponse xmlns=\"http://webservice.pamcard.example/\"/>"));
        const qint64 live = TRemotable::LiveCount();
        QString message;
        try {
            refusal.Call(server.Url());
        } catch (const ESOAPError& e) {
            message = e.Message();
        }
        // An empty message means nothing was thrown, which HasEnglish alone would not catch.
        QVERIFY2(!message.isEmpty(), "not refused");
        for (const QString& part : refusal.Message) QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY2(!HasEnglish(message), qPrintable(message));
        // No request reached the server, so the refusal happened before sending.
        QVERIFY(server.Requests().isEmpty());
        // Objects built for the refused call are freed too.
        QCOMPARE(TRemotable::LiveCount(), live);
    }

    // A proxy built with no address fails on its first call with some ESOAPError; the exact
    // subclass is not checked.
    void missingEndpoint()
    {
        ApisulLog::ISMP proxy;
        QVERIFY_THROWS_EXCEPTION(ESOAPError, proxy.BuscaListaSMP(1));
    }
};

// A main without a GUI application; the moc include below is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestSoapProxy)
#include "tst_proxy.moc"
