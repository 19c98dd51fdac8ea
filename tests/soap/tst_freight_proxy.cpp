// The four freight interfaces called through their proxies over loopback HTTP: the request as it goes
// on the wire (canonical form, SOAP action, content type, validated against the unit's written schema)
// and the platform's answer read back into the result wrapper.
#include "LoopbackServer.h"
#include "WireCheck.h"

#include "platform/soap/Registry.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"

#include "WSCTe.h"
#include "WSCargas.h"
#include "WSMDFe.h"
#include "WSNFe.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace platform::soap;

namespace {

// Target namespace of every operation element. The SOAP action and the schema used for validation
// are taken under it too.
const QByteArray kTns = "http://tempuri.org/";
// These macros are string literals, so they join adjacent literals at compile time inside the
// expected bodies.
#define DC "http://schemas.datacontract.org/2004/07/"
#define XSI "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\""
#define ARR "xmlns:arr=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\""
// Binds prefix a to the namespace that the result wrapper's members use.
#define SGT "xmlns:a=\"" DC "SGT.WebService\""

// The result wrapper of an answer, as the platform writes it: the result element in the target namespace.
QByteArray Answer(const QByteArray& op, const QByteArray& result)
{
    // Example: Answer("X", "<a:Status>true</a:Status>") gives XResponse in the target namespace,
    // holding XResult, which declares prefixes a and i for the content.
    return "<" + op + "Response xmlns=\"http://tempuri.org/\"><" + op + "Result " SGT " " XSI ">" + result + "</" + op +
        "Result></" + op + "Response>";
}

// One table row: how to call an operation, what the server answers and which request body must
// have gone out.
struct TCall {
    const char* Row;
    const char* Unit;
    const char* Interface;
    const char* Operation;
    QByteArray Response;   // the Body's content
    std::function<void(const QString&)> Call;   // calls the proxy at that address and checks what it read
    QByteArray Expected;   // the request's Body child
};

const QList<TCall>& Calls()
{
    // Built once on first use; calls_data and calls both index this same list by row number.
    static const QList<TCall> calls = {
        {"ICargas AverbarCarga", "WSCargas", "ICargas", "AverbarCarga",
         Answer("AverbarCarga",
                "<a:CodigoMensagem>200</a:CodigoMensagem><a:DataRetorno>15/12/2026 10:00:00</a:DataRetorno>"
                "<a:Mensagem i:nil=\"true\"/><a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCargas::ICargas proxy(url);
             // The empty QString goes out as an empty element, the enumeration in its own
             // namespace under prefix e, and the decimal keeps the text it was given, trailing
             // zero included.
             const auto r = proxy.AverbarCarga(7, 0, QString(), 0, QStringLiteral("OS-1"),
                                               WSCargas::FormaAverbacaoCTE::Provisoria, TXSDecimal(QStringLiteral("1234.50")));
             QVERIFY(r);
             QCOMPARE(r->CodigoMensagem(), 200);
             QCOMPARE(r->DataRetorno(), QStringLiteral("15/12/2026 10:00:00"));
             // A nil Mensagem counts as specified but reads as a null string.
             QVERIFY(r->Mensagem_Specified());
             QVERIFY(r->Mensagem().isNull());
             QVERIFY(r->Objeto());
             QVERIFY(r->Status());
         },
         "<AverbarCarga xmlns=\"http://tempuri.org/\" xmlns:e=\"" DC "Dominio.Enumeradores\">"
         "<protocoloIntegracaoCarga>7</protocoloIntegracaoCarga><codigoBooking>0</codigoBooking><numeroBooking/>"
         "<codigoOrdemServico>0</codigoOrdemServico><numeroOrgemServico>OS-1</numeroOrgemServico>"
         "<e:forma>Provisoria</e:forma><novoValorMercadoria>1234.50</novoValorMercadoria></AverbarCarga>"},

        // The result element in the namespace registered for it is read as well as in the target's.
        {"ICargas BuscarCargasPorTransportadorV2 nil", "WSCargas", "ICargas", "BuscarCargasPorTransportadorV2",
         "<BuscarCargasPorTransportadorV2Response xmlns=\"http://tempuri.org/\">"
         "<a:BuscarCargasPorTransportadorV2Result " SGT " " XSI ">"
         "<a:Objeto xmlns:b=\"" DC "Dominio.ObjetosDeValor.WebService.Carga\"><b:Carga><b:NumeroCarga>C-77</b:NumeroCarga>"
         "<b:Protocolo>77</b:Protocolo></b:Carga></a:Objeto><a:Status>true</a:Status>"
         "</a:BuscarCargasPorTransportadorV2Result></BuscarCargasPorTransportadorV2Response>",
         [](const QString& url) {
             WSCargas::ICargas proxy(url);
             // An empty optional is written as an element marked xsi:nil, not left out.
             const auto r = proxy.BuscarCargasPorTransportadorV2(std::nullopt);
             QVERIFY(r);
             QVERIFY(r->Status());
             // Objeto is an array here; its single item's members are read from the b namespace.
             QCOMPARE(r->Objeto().Length(), 1);
             QCOMPARE(r->Objeto()[0]->NumeroCarga(), QStringLiteral("C-77"));
             QCOMPARE(r->Objeto()[0]->Protocolo(), 77);
         },
         "<BuscarCargasPorTransportadorV2 xmlns=\"http://tempuri.org/\" " XSI ">"
         "<naoRetornarCargasComplementares i:nil=\"true\"/></BuscarCargasPorTransportadorV2>"},

        {"ICargas BuscarCargasPorTransportadorV2 false", "WSCargas", "ICargas", "BuscarCargasPorTransportadorV2",
         Answer("BuscarCargasPorTransportadorV2", "<a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCargas::ICargas proxy(url);
             // A present false is written as its text, not as nil.
             const auto r = proxy.BuscarCargasPorTransportadorV2(false);
             QVERIFY(r);
             QVERIFY(!r->Objeto_Specified());   // absent payload: empty, no error
             QCOMPARE(r->Objeto().Length(), 0);
         },
         "<BuscarCargasPorTransportadorV2 xmlns=\"http://tempuri.org/\">"
         "<naoRetornarCargasComplementares>false</naoRetornarCargasComplementares></BuscarCargasPorTransportadorV2>"},

        {"ICargas AdicionarCarga", "WSCargas", "ICargas", "AdicionarCarga",
         Answer("AdicionarCarga",
                "<a:Objeto xmlns:b=\"" DC "Dominio.ObjetosDeValor.WebService.Carga\">"
                "<b:protocoloIntegracaoCarga>10</b:protocoloIntegracaoCarga>"
                "<b:protocoloIntegracaoPedido>20</b:protocoloIntegracaoPedido></a:Objeto>"
                "<a:Status>true</a:Status>"),
         [](const QString& url) {
             // Only NumeroCarga is set, and of the class's 269 fields only that one appears in the
             // expected body, so unset fields are left out.
             WSCargas::CargaIntegracao2 carga;
             carga.SetNumeroCarga(QStringLiteral("C-1"));
             WSCargas::ICargas proxy(url);
             const auto r = proxy.AdicionarCarga(&carga);
             QVERIFY(r && r->Objeto());
             QCOMPARE(r->Objeto()->protocoloIntegracaoCarga(), 10);
             QCOMPARE(r->Objeto()->protocoloIntegracaoPedido(), 20);
         },
         "<AdicionarCarga xmlns=\"http://tempuri.org/\"><c:cargaIntegracao xmlns:c=\"" DC
         "Dominio.ObjetosDeValor.WebService.Carga\"><c:NumeroCarga>C-1</c:NumeroCarga></c:cargaIntegracao></AdicionarCarga>"},

        {"ICargas AgruparCargas", "WSCargas", "ICargas", "AgruparCargas",
         Answer("AgruparCargas", "<a:Objeto>99</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCargas::ICargas proxy(url);
             // The list element and each int item both sit in the arrays namespace, with items
             // named int as registered.
             const auto r = proxy.AgruparCargas(WSCargas::ArrayOfint{3, 4});
             QVERIFY(r);
             // This answer's Objeto is a plain int, read into the result.
             QCOMPARE(r->Objeto(), 99);
         },
         "<AgruparCargas xmlns=\"http://tempuri.org/\" " ARR "><arr:ProtocoloCargas><arr:int>3</arr:int><arr:int>4</arr:int>"
         "</arr:ProtocoloCargas></AgruparCargas>"},

        {"ICargas BuscarCargasPorTransportador", "WSCargas", "ICargas", "BuscarCargasPorTransportador",
         Answer("BuscarCargasPorTransportador",
                "<a:CodigoMensagem>300</a:CodigoMensagem>"
                "<a:Mensagem>Nenhuma carga pendente</a:Mensagem><a:Status>false</a:Status>"),
         [](const QString& url) {
             WSCargas::ICargas proxy(url);
             // An operation with no parameters sends an empty element. A false Status, a message
             // and an absent Objeto are read back.
             const auto r = proxy.BuscarCargasPorTransportador();
             QVERIFY(r);
             QVERIFY(!r->Status());
             QCOMPARE(r->Mensagem(), QStringLiteral("Nenhuma carga pendente"));
             QCOMPARE(r->Objeto().Length(), 0);
         },
         "<BuscarCargasPorTransportador xmlns=\"http://tempuri.org/\"/>"},

        {"ICargas AtualizarFaixaTemperatura", "WSCargas", "ICargas", "AtualizarFaixaTemperatura",
         Answer("AtualizarFaixaTemperatura", "<a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCargas::ICargas proxy(url);
             const TXSDecimal ate(QStringLiteral("-18.0"));
             // A null pointer for an optional decimal goes out as nil; a pointer to a value goes
             // out as that value's text.
             const auto r = proxy.AtualizarFaixaTemperatura(QStringLiteral("CONG"), QStringLiteral("Congelados"), nullptr, &ate);
             QVERIFY(r && r->Objeto());
         },
         "<AtualizarFaixaTemperatura xmlns=\"http://tempuri.org/\" " XSI "><codigoIntegracao>CONG</codigoIntegracao>"
         "<descricao>Congelados</descricao><faixaInicial i:nil=\"true\"/><faixaFinal>-18.0</faixaFinal>"
         "</AtualizarFaixaTemperatura>"},

        {"INFe IntegrarNotasFiscais", "WSNFe", "INFe", "IntegrarNotasFiscais",
         Answer("IntegrarNotasFiscais", "<a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSNFe::Protocolos2 protocolo;
             protocolo.SetprotocoloIntegracaoCarga(31);
             protocolo.SetprotocoloIntegracaoPedido(32);
             // The token is handed to the array by moving its unique_ptr.
             auto token = std::make_unique<WSNFe::TokenNF2>();
             token->SetToken(QStringLiteral("T-1"));
             token->SetTipoNotaFiscalIntegrada(WSNFe::TipoNotaFiscalIntegrada::RemessaPallet);
             WSNFe::INFe proxy(url);
             // Each object goes in its own data-contract namespace. TokenNF fields come out in
             // byte order of name: TipoNotaFiscalIntegrada before Token, since i sorts before o.
             const auto r = proxy.IntegrarNotasFiscais(&protocolo, WSNFe::ArrayOfTokenNF(std::move(token)));
             QVERIFY(r && r->Objeto());
         },
         "<IntegrarNotasFiscais xmlns=\"http://tempuri.org/\"><c:protocolo xmlns:c=\"" DC
         "Dominio.ObjetosDeValor.WebService.Carga\"><c:protocoloIntegracaoCarga>31</c:protocoloIntegracaoCarga>"
         "<c:protocoloIntegracaoPedido>32</c:protocoloIntegracaoPedido></c:protocolo>"
         "<n:TokensXMLNotasFiscais xmlns:n=\"" DC "Dominio.ObjetosDeValor.Embarcador.NFe\"><n:TokenNF>"
         "<n:TipoNotaFiscalIntegrada>RemessaPallet</n:TipoNotaFiscalIntegrada><n:Token>T-1</n:Token></n:TokenNF>"
         "</n:TokensXMLNotasFiscais></IntegrarNotasFiscais>"},

        {"INFe EnviarImagemCanhoto without date", "WSNFe", "INFe", "EnviarImagemCanhoto",
         Answer("EnviarImagemCanhoto", "<a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSNFe::INFe proxy(url);
             // A null date pointer gives a nil dataEntregaNotaCliente; the other arguments go out
             // in declared order.
             const auto r = proxy.EnviarImagemCanhoto(QStringLiteral("-29.1"), QStringLiteral("-51.2"), 3, 4,
                                                      QStringLiteral("tk"), nullptr, QStringLiteral("K1"), 123, 1,
                                                      QStringLiteral("12345678000199"));
             QVERIFY(r && r->Objeto());
         },
         "<EnviarImagemCanhoto xmlns=\"http://tempuri.org/\" " XSI "><latitude>-29.1</latitude><longitude>-51.2</longitude>"
         "<usuario>3</usuario><canhoto>4</canhoto><tokenImagem>tk</tokenImagem><dataEntregaNotaCliente i:nil=\"true\"/>"
         "<chaveNFe>K1</chaveNFe><numeroNota>123</numeroNota><serieNota>1</serieNota>"
         "<cnpjCpfEmissor>12345678000199</cnpjCpfEmissor></EnviarImagemCanhoto>"},

        {"INFe EnviarImagemCanhoto with date", "WSNFe", "INFe", "EnviarImagemCanhoto",
         Answer("EnviarImagemCanhoto", "<a:Objeto>false</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSNFe::INFe proxy(url);
             // The date-time text goes out exactly as given, offset included.
             const TXSDateTime entrega(QStringLiteral("2026-12-14T16:30:00-03:00"));
             // Empty strings become empty latitude and longitude elements, so this expected body
             // needs no xsi declaration.
             const auto r = proxy.EnviarImagemCanhoto(QString(), QString(), 3, 4, QStringLiteral("tk"), &entrega,
                                                      QStringLiteral("K1"), 123, 1, QStringLiteral("1"));
             // A false Objeto in the answer reads back as false.
             QVERIFY(r && !r->Objeto());
         },
         "<EnviarImagemCanhoto xmlns=\"http://tempuri.org/\"><latitude/><longitude/><usuario>3</usuario><canhoto>4</canhoto>"
         "<tokenImagem>tk</tokenImagem><dataEntregaNotaCliente>2026-12-14T16:30:00-03:00</dataEntregaNotaCliente>"
         "<chaveNFe>K1</chaveNFe><numeroNota>123</numeroNota><serieNota>1</serieNota>"
         "<cnpjCpfEmissor>1</cnpjCpfEmissor></EnviarImagemCanhoto>"},

        {"INFe EnvioNFeColeta", "WSNFe", "INFe", "EnvioNFeColeta",
         Answer("EnvioNFeColeta", "<a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSNFe::INFe proxy(url);
             // Two string lists: the filled one writes its items, and the empty one {} still
             // appears as an empty element.
             const auto r = proxy.EnvioNFeColeta(QStringLiteral("OS-9"), QStringLiteral("MSCU1234565"),
                                                 TXSDecimal(QStringLiteral("2200.5")),
                                                 {QStringLiteral("L1"), QStringLiteral("L2")}, {});
             QVERIFY(r && r->Objeto());
         },
         "<EnvioNFeColeta xmlns=\"http://tempuri.org/\" " ARR "><numeroOS>OS-9</numeroOS><numeroContainer>MSCU1234565"
         "</numeroContainer><taraContainer>2200.5</taraContainer><arr:listaLacres><arr:string>L1</arr:string>"
         "<arr:string>L2</arr:string></arr:listaLacres><arr:listaChaves/></EnvioNFeColeta>"},

        {"ICTe QuitarTituloCTe", "WSCTe", "ICTe", "QuitarTituloCTe",
         Answer("QuitarTituloCTe", "<a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCTe::ICTe proxy(url);
             // Decimals travel as text. The second value has 19 significant digits, more than a
             // double keeps, and must arrive unchanged.
             const auto r = proxy.QuitarTituloCTe(5, QStringLiteral("15/12/2026"), QStringLiteral("baixa"),
                                                  TXSDecimal(QStringLiteral("0.1")),
                                                  TXSDecimal(QStringLiteral("12345678901234567.89")));
             QVERIFY(r && r->Objeto());
         },
         "<QuitarTituloCTe xmlns=\"http://tempuri.org/\"><codigoTitulo>5</codigoTitulo><dataPagamento>15/12/2026"
         "</dataPagamento><observacao>baixa</observacao><valorAcrescimo>0.1</valorAcrescimo>"
         "<valorDesconto>12345678901234567.89</valorDesconto></QuitarTituloCTe>"},

        {"ICTe AnularCTe", "WSCTe", "ICTe", "AnularCTe",
         Answer("AnularCTe",
                "<a:CodigoMensagem>400</a:CodigoMensagem><a:Mensagem>CT-e já anulado</a:Mensagem>"
                "<a:Objeto>false</a:Objeto><a:Status>false</a:Status>"),
         [](const QString& url) {
             WSCTe::ICTe proxy(url);
             // An exponent given to the decimal goes out as plain digits.
             const auto r = proxy.AnularCTe(8, QStringLiteral("14/12/2026"), TXSDecimal(QStringLiteral("3.5E2")),
                                            QStringLiteral("12345678000199"), QStringLiteral("a"), QStringLiteral("s"));
             QVERIFY(r);
             QVERIFY(!r->Status());
             QCOMPARE(r->CodigoMensagem(), 400);
             // The non-ASCII message text decodes back to the same string.
             QCOMPARE(r->Mensagem(), QStringLiteral("CT-e já anulado"));
         },
         "<AnularCTe xmlns=\"http://tempuri.org/\"><protocoloCTe>8</protocoloCTe><dataEventoDesacordo>14/12/2026"
         "</dataEventoDesacordo><valorCTeSustituicao>350</valorCTeSustituicao><cnpjTomador>12345678000199</cnpjTomador>"
         "<observacaoCTeAnulacao>a</observacaoCTeAnulacao><observacaoCTeSustituicao>s</observacaoCTeSustituicao>"
         "</AnularCTe>"},

        {"ICTe BuscarCTesTk", "WSCTe", "ICTe", "BuscarCTesTk",
         Answer("BuscarCTesTk",
                "<a:Objeto><a:Itens xmlns:b=\"" DC "Dominio.ObjetosDeValor.WebService.CTe\"><b:CTe>"
                "<b:Chave>43261212345678000199570010000001231000001234</b:Chave><b:Numero>123</b:Numero>"
                "<b:Serie>1</b:Serie></b:CTe></a:Itens><a:NumeroTotalDeRegistro>1</a:NumeroTotalDeRegistro>"
                "</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCTe::Protocolos2 protocolo;
             protocolo.SetprotocoloIntegracaoCarga(12);
             WSCTe::ICTe proxy(url);
             // The enumeration goes under the Dominio.ObjetosDeValor.Embarcador.Enumeradores path,
             // not the Dominio.Enumeradores one used for forma.
             const auto r = proxy.BuscarCTesTk(&protocolo, WSCTe::TipoDocumentoRetorno::XML, QStringLiteral("tok"), 0, 50);
             QVERIFY(r && r->Objeto());
             QCOMPARE(r->Objeto()->NumeroTotalDeRegistro(), 1);
             // Itens is a nested array whose items use the namespace declared on it in the answer;
             // the long key is compared as text.
             QCOMPARE(r->Objeto()->Itens().Length(), 1);
             QCOMPARE(r->Objeto()->Itens()[0]->Numero(), 123);
             QCOMPARE(r->Objeto()->Itens()[0]->Chave(), QStringLiteral("43261212345678000199570010000001231000001234"));
         },
         "<BuscarCTesTk xmlns=\"http://tempuri.org/\"><c:protocolo xmlns:c=\"" DC "Dominio.ObjetosDeValor.WebService.Carga\">"
         "<c:protocoloIntegracaoCarga>12</c:protocoloIntegracaoCarga></c:protocolo>"
         "<e:tipoDocumentoRetorno xmlns:e=\"" DC "Dominio.ObjetosDeValor.Embarcador.Enumeradores\">XML"
         "</e:tipoDocumentoRetorno><token>tok</token><inicio>0</inicio><limite>50</limite></BuscarCTesTk>"},

        {"ICTe VerificarSituacaoCTe", "WSCTe", "ICTe", "VerificarSituacaoCTe",
         Answer("VerificarSituacaoCTe",
                "<a:Objeto xmlns:b=\"" DC "Dominio.ObjetosDeValor.WebService.CTe\"><b:SituacaoCTe>"
                "<b:ChaveCTe>C1</b:ChaveCTe><b:ProtocoloCTe>5</b:ProtocoloCTe>"
                "<b:SituacaoDocumento>Aprovado</b:SituacaoDocumento></b:SituacaoCTe><b:SituacaoCTe>"
                "<b:ChaveCTe>C2</b:ChaveCTe><b:SituacaoDocumento>NaoLocalizado</b:SituacaoDocumento>"
                "</b:SituacaoCTe></a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSCTe::ICTe proxy(url);
             // A brace list of strings goes out as arr:string items.
             const auto r = proxy.VerificarSituacaoCTe({QStringLiteral("C1"), QStringLiteral("C2")});
             QVERIFY(r);
             QCOMPARE(r->Objeto().Length(), 2);
             // Enumeration text in the answer maps to the enum value. The second item has no
             // ProtocoloCTe, so it reads as not specified.
             QCOMPARE(r->Objeto()[0]->SituacaoDocumento(), WSCTe::SituacaoDocumento::Aprovado);
             QCOMPARE(r->Objeto()[0]->ProtocoloCTe(), 5);
             QCOMPARE(r->Objeto()[1]->ChaveCTe(), QStringLiteral("C2"));
             QVERIFY(!r->Objeto()[1]->ProtocoloCTe_Specified());
         },
         "<VerificarSituacaoCTe xmlns=\"http://tempuri.org/\" " ARR "><arr:chavesCTe><arr:string>C1</arr:string>"
         "<arr:string>C2</arr:string></arr:chavesCTe></VerificarSituacaoCTe>"},

        // A byte stream goes as base64 text.
        {"IMDFe EnviarArquivoXMLMDFe", "WSMDFe", "IMDFe", "EnviarArquivoXMLMDFe",
         Answer("EnviarArquivoXMLMDFe", "<a:Objeto>TK-99</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSMDFe::IMDFe proxy(url);
             // The bytes go out as base64 text under prefix m, in a namespace of their own rather
             // than the target one.
             const auto r = proxy.EnviarArquivoXMLMDFe(QByteArray("\x3c\x01"));
             QVERIFY(r);
             // This answer's Objeto is plain text.
             QCOMPARE(r->Objeto(), QStringLiteral("TK-99"));
         },
         "<EnviarArquivoXMLMDFe xmlns=\"http://tempuri.org/\" xmlns:m=\"http://schemas.microsoft.com/Message\">"
         "<m:arquivo>PAE=</m:arquivo>"
         "</EnviarArquivoXMLMDFe>"},

        {"IMDFe AtualizarSituacaoMDFeAquaviario", "WSMDFe", "IMDFe", "AtualizarSituacaoMDFeAquaviario",
         Answer("AtualizarSituacaoMDFeAquaviario", "<a:Objeto>true</a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSMDFe::IMDFe proxy(url);
             // The status enumeration is written under prefix e in the Dominio.Enumeradores path;
             // the date-time is passed by value here.
             const auto r = proxy.AtualizarSituacaoMDFeAquaviario(QStringLiteral("K9"), WSMDFe::StatusMDFe::Encerrado,
                                                                  QStringLiteral("135"),
                                                                  TXSDateTime(QStringLiteral("2026-12-15T08:00:00-03:00")),
                                                                  QStringLiteral("Evento registrado"), QStringLiteral("fim"));
             QVERIFY(r && r->Objeto());
         },
         "<AtualizarSituacaoMDFeAquaviario xmlns=\"http://tempuri.org/\" xmlns:e=\"" DC "Dominio.Enumeradores\">"
         "<chaveMDFe>K9</chaveMDFe><e:statusMDFe>Encerrado</e:statusMDFe><protocolo>135</protocolo>"
         "<dataEvento>2026-12-15T08:00:00-03:00</dataEvento><mensagemRetornoSefaz>Evento registrado</mensagemRetornoSefaz>"
         "<motivo>fim</motivo></AtualizarSituacaoMDFeAquaviario>"},

        {"IMDFe BuscarMDFePorProtocolo", "WSMDFe", "IMDFe", "BuscarMDFePorProtocolo",
         Answer("BuscarMDFePorProtocolo",
                "<a:Objeto xmlns:b=\"" DC "Dominio.ObjetosDeValor.WebService.MDFe\">"
                "<b:Chave>K9</b:Chave><b:ChavesDeCTe " ARR "><arr:string>C1</arr:string><arr:string>C2</arr:string>"
                "</b:ChavesDeCTe><b:DataAutorizacao>2026-12-01T10:00:00.123-03:00</b:DataAutorizacao><b:Numero>41</b:Numero>"
                "<b:StatusMDFe>Autorizado</b:StatusMDFe></a:Objeto><a:Status>true</a:Status>"),
         [](const QString& url) {
             WSMDFe::IMDFe proxy(url);
             // PDF goes in the same enumerations namespace as XML in BuscarCTesTk.
             const auto r = proxy.BuscarMDFePorProtocolo(9, WSMDFe::TipoDocumentoRetorno::PDF);
             QVERIFY(r && r->Objeto());
             const WSMDFe::MDFe2* m = r->Objeto();
             QCOMPARE(m->Chave(), QStringLiteral("K9"));
             // A string array in the answer reads as a QStringList in the same order.
             QCOMPARE(m->ChavesDeCTe(), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
             QVERIFY(m->DataAutorizacao());
             // AsText keeps the milliseconds and the offset as received.
             QCOMPARE(m->DataAutorizacao()->AsText(), QStringLiteral("2026-12-01T10:00:00.123-03:00"));
             QCOMPARE(m->Numero(), 41);
             QCOMPARE(m->StatusMDFe(), WSMDFe::StatusMDFe::Autorizado);
             // Members absent from the answer report not specified.
             QVERIFY(!m->TransportadoraEmitente_Specified());
         },
         "<BuscarMDFePorProtocolo xmlns=\"http://tempuri.org/\"><protocoloMDFe>9</protocoloMDFe>"
         "<e:tipoDocumentoRetorno xmlns:e=\"" DC "Dominio.ObjetosDeValor.Embarcador.Enumeradores\">PDF"
         "</e:tipoDocumentoRetorno></BuscarMDFePorProtocolo>"},
    };
    return calls;
}

}   // namespace

class TestFreightProxy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The units must be registered before schemas can be written from them.
        RegisterServiceUnits();
        // Every row validates with xmllint, so the run stops here when xmllint is not on the path.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty(), "xmllint (libxml2-utils) is needed");
        QVERIFY(FDir.isValid());
        // Each unit's schemas are written once; every request of the unit is validated against them.
        for (const char* unit : {"WSCargas", "WSNFe", "WSCTe", "WSMDFe"})
            FSchemas.insert(QLatin1String(unit), WriteDescriptionFiles(QLatin1String(unit), FDir.filePath(QLatin1String(unit))));
    }

    void calls_data()
    {
        QTest::addColumn<int>("row");
        // Rows carry only the index; the row name comes from TCall::Row.
        for (int i = 0; i < Calls().size(); ++i) QTest::newRow(Calls()[i].Row) << i;
    }
    void calls()
    {
        QFETCH(int, row);
        const TCall& c = Calls()[row];
        LoopbackServer server;
        // Exactly one canned answer, wrapped in a full envelope; a second request would get the
        // server's 500.
        server.Answer(Envelope(c.Response));
        // Remotable objects alive before the call. The lambda's proxy and result, and everything
        // read into them, go out of scope when it returns, so the count must come back to this
        // value.
        const qint64 live = TRemotable::LiveCount();
        c.Call(server.Url());
        // QVERIFY and QCOMPARE inside the lambda return only from the lambda, so a failure there
        // is caught here before the wire checks run.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(TRemotable::LiveCount(), live);   // what the answer built went with the result
        // One call must make exactly one HTTP request.
        QCOMPARE(server.Requests().size(), 1);
        const LoopbackServer::Request& sent = server.Last();
        // The sent body is a whole envelope and the expected one a bare body child, so Canon skips
        // to the Body only on the sent side, and prefixes may differ.
        QCOMPARE(Canon(sent.Body, true), Canon(c.Expected, false));
        // Expected action: the target namespace, the interface name, a slash and the operation,
        // all inside double quotes.
        QCOMPARE(sent.Header("SOAPAction"), "\"" + kTns + c.Interface + '/' + c.Operation + '"');
        // The content type and charset are compared byte for byte.
        QCOMPARE(sent.Header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // The request must start with this exact XML declaration, with utf-8 in lower case.
        QVERIFY(sent.Body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        const QString unit = QLatin1String(c.Unit);
        // Only the schema for the target namespace is named; the body is written into the unit's
        // folder, next to its schemas.
        QCOMPARE(ValidateBody(FSchemas.value(unit), QString::fromLatin1(kTns), sent.Body, FDir.filePath(unit)), QString());
    }

private:
    // Lives as long as the test object, so the schema files stay on disk for every row.
    QTemporaryDir FDir;
    // Maps each unit name to the namespace-to-file map written for it.
    QHash<QString, QMap<QString, QString>> FSchemas;
};

QTEST_GUILESS_MAIN(TestFreightProxy)
#include "tst_freight_proxy.moc"
