// The bindings against a SOAP stack nobody here wrote (zeep, from Debian): zeep reads the WSDL written
// for every unit and builds a request for each of its operations; for a table of calls (every unit, both
// styles, arrays, enumerations with accents, nillable decimals, date-times with offsets, byte streams)
// our proxy sends the request zeep builds, compared as canonical XML, and decodes zeep's answer.
#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"
#include "support/BuildPaths.h"

#include "ApisulLog.h"
#include "InvoiceCareServices1.h"
#include "U_AverbacaoSeguroATM.h"
#include "U_RoterizacaoVisilogWS.h"
#include "WSCTe.h"
#include "WSCargas.h"
#include "WSIntegracaoRavex.h"
#include "WSIntegracaoSafeTrace.h"
#include "WSMDFe.h"
#include "WSNFe.h"
#include "WS_CEP.h"
#include "WS_MDE.h"
#include "WS_PamCard.h"

#include "LoopbackServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace platform::soap;

namespace {

// What a decoded answer holds, against what it should: the mismatches, one a line.
class TExpect {
public:
    // Records a line of the form "what: actual != expected" when the values differ. Only
    // operator== is required, hence the negated test. Nothing is thrown, so one case reports all
    // its mismatches at once.
    template <class A, class B>
    void Equal(const char* what, const A& actual, const B& expected)
    {
        if (!(actual == expected))
            FProblems << QStringLiteral("%1: %2 != %3").arg(QLatin1String(what), Text(actual), Text(expected));
    }
    // Records the label alone when the condition is false. It is used for presence checks before a
    // result is dereferenced.
    void True(const char* what, bool ok)
    {
        if (!ok) FProblems << QLatin1String(what);
    }
    // An empty text means every check passed. The tests pass this text to QVERIFY2 so the
    // mismatches appear in the failure message.
    QString Problems() const { return FProblems.join(u'\n'); }

private:
    // Chooses the text form at compile time. if constexpr discards the branches that do not apply,
    // so QString::number is never instantiated for a QString. Enumerations, scoped ones included,
    // print as their integer value; any other type goes through QVariant's string conversion.
    template <class T>
    static QString Text(const T& v)
    {
        if constexpr (std::is_same_v<T, QString>) return v;
        else if constexpr (std::is_same_v<T, bool>) return v ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_enum_v<T>) return QString::number(int(v));
        else if constexpr (std::is_arithmetic_v<T>) return QString::number(v);
        else return QVariant::fromValue(v).toString();
    }
    // Holds one line per failed check, in the order the checks ran.
    QStringList FProblems;
};

// Returns "(nulo)" for an absent decimal, so a missing value reads differently from any number,
// including "0".
QString DecimalText(const TXSDecimal* d) { return d ? d->AsText() : QStringLiteral("(nulo)"); }

// One call in the interop table. It says where zeep finds the operation and what zeep is asked to
// send and answer. It also says how our proxy makes the same call and checks what it decoded.
struct TCase {
    // Name also serves as the test row name and as the stem of the files exchanged with the script
    // (Name.answer.xml, Name.ours.xml). Port without its last four characters is the interface
    // name looked up in the registry.
    QString Name, Unit, Service, Port, Operation;
    // Request holds the operation's arguments for zeep. Answer holds the result zeep encodes into
    // the reply that our proxy then decodes.
    QJsonObject Request, Answer;
    QString AnswerEncoding;   // of zeep's answer; UTF-8 when empty
    // Runs our proxy against the loopback URL and records each mismatch in expect. The test
    // requires it to make exactly one request.
    std::function<void(const QString& url, TExpect& expect)> Call;
};

// Marker object in the JSON given to the script, standing where a value is nil. In the proxy call
// the matching argument is nullptr.
QJsonObject Nil() { return {{QStringLiteral("$nil"), true}}; }
// JSON cannot carry arbitrary bytes such as NUL, so the bytes travel as base64 text under a marker
// key.
QJsonObject Bytes(const QByteArray& b) { return {{QStringLiteral("$bytes"), QString::fromLatin1(b.toBase64())}}; }

// The outcome of a freight platform call: the five fields every answer wrapper has.
QJsonObject Retorno(int codigo, const QString& mensagem, const QJsonValue& objeto, bool status)
{
    // DataRetorno is fixed text that ExpectRetorno checks literally, so the two must change
    // together.
    return {{QStringLiteral("CodigoMensagem"), codigo},
            {QStringLiteral("DataRetorno"), QStringLiteral("30/11/2026 08:15:00")},
            {QStringLiteral("Mensagem"), mensagem},
            {QStringLiteral("Objeto"), objeto},
            {QStringLiteral("Status"), status}};
}

// Checks the four fields shared by every wrapper. Objeto has a different type per operation, so
// each case checks it separately. A null result records one problem and returns without
// dereferencing.
template <class R>
void ExpectRetorno(TExpect& expect, const R* r, int codigo, const QString& mensagem, bool status)
{
    expect.True("resultado presente", r != nullptr);
    if (!r) return;
    expect.Equal("CodigoMensagem", r->CodigoMensagem(), codigo);
    expect.Equal("DataRetorno", r->DataRetorno(), QStringLiteral("30/11/2026 08:15:00"));
    expect.Equal("Mensagem", r->Mensagem(), mensagem);
    expect.Equal("Status", r->Status(), status);
}

// Builds the table anew on each call. initTestCase, the data function and the test each call it
// and match rows by position, so the order of the appends must stay the same.
QList<TCase> Cases()
{
    QList<TCase> cases;
    const QString cargas = QStringLiteral("ICargasPort");

    // faixaInicial is a negative decimal with a trailing zero and faixaFinal is nil. Both the
    // present form and the nil form of a nillable decimal are therefore exercised in one request.
    cases.append({QStringLiteral("nillable decimals"),
                  QStringLiteral("WSCargas"),
                  QStringLiteral("WSCargas"),
                  cargas,
                  QStringLiteral("AtualizarFaixaTemperatura"),
                  {{QStringLiteral("codigoIntegracao"), QStringLiteral("FX-1")},
                   {QStringLiteral("descricao"), QStringLiteral("Resfriado até 4 °C")},
                   {QStringLiteral("faixaInicial"), QStringLiteral("-12.50")},
                   {QStringLiteral("faixaFinal"), Nil()}},
                  {{QStringLiteral("AtualizarFaixaTemperaturaResult"),
                    Retorno(200, QStringLiteral("Faixa gravada: até 4 °C"), true, true)}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSCargas::ICargas proxy(url);
                      const TXSDecimal inicial(QStringLiteral("-12.50"));
                      // Nillable decimals are passed by pointer; the nullptr here is the nil
                      // faixaFinal.
                      auto r = proxy.AtualizarFaixaTemperatura(QStringLiteral("FX-1"), QStringLiteral("Resfriado até 4 °C"),
                                                               &inicial, nullptr);
                      ExpectRetorno(expect, r.get(), 200, QStringLiteral("Faixa gravada: até 4 °C"), true);
                      // Objeto is checked apart from ExpectRetorno because its type here is bool.
                      if (r) expect.Equal("Objeto", r->Objeto(), true);
                  }});

    // The enumeration is given to zeep by its name and the decimal as text, so the three fraction
    // digits are compared exactly as written.
    cases.append({QStringLiteral("enumeration and decimal"),
                  QStringLiteral("WSCargas"),
                  QStringLiteral("WSCargas"),
                  cargas,
                  QStringLiteral("AverbarCarga"),
                  {{QStringLiteral("protocoloIntegracaoCarga"), 77},
                   {QStringLiteral("codigoBooking"), 0},
                   {QStringLiteral("numeroBooking"), QStringLiteral("BK-9")},
                   {QStringLiteral("codigoOrdemServico"), 5},
                   {QStringLiteral("numeroOrgemServico"), QStringLiteral("OS/5")},
                   {QStringLiteral("forma"), QStringLiteral("Provisoria")},
                   {QStringLiteral("novoValorMercadoria"), QStringLiteral("1234567.891")}},
                  {{QStringLiteral("AverbarCargaResult"), Retorno(404, QStringLiteral("Carga não encontrada"), false, false)}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSCargas::ICargas proxy(url);
                      // The enumeration is passed as a scoped value. The request must carry the
                      // name "Provisoria" that zeep was given.
                      auto r = proxy.AverbarCarga(77, 0, QStringLiteral("BK-9"), 5, QStringLiteral("OS/5"),
                                                  WSCargas::FormaAverbacaoCTE::Provisoria,
                                                  TXSDecimal(QStringLiteral("1234567.891")));
                      ExpectRetorno(expect, r.get(), 404, QStringLiteral("Carga não encontrada"), false);
                  }});

    // Exercises nesting: an array of strings, an array of objects holding a nested object, and an
    // enumeration whose JSON value has an accent while the C++ enumerator has none.
    cases.append(
        {QStringLiteral("objects, arrays and an enumeration with accents"),
         QStringLiteral("WSCargas"),
         QStringLiteral("WSCargas"),
         cargas,
         QStringLiteral("AdicionarCarga"),
         {{QStringLiteral("cargaIntegracao"),
           QJsonObject{
               {QStringLiteral("Lacres"),
                QJsonObject{{QStringLiteral("string"), QJsonArray{QStringLiteral("L1"), QStringLiteral("L-ç")}}}},
               {QStringLiteral("Motoristas"),
                QJsonObject{{QStringLiteral("Motorista"),
                             QJsonArray{QJsonObject{{QStringLiteral("DadosBancarios"),
                                                     QJsonObject{{QStringLiteral("Agencia"), QStringLiteral("0001")},
                                                                 {QStringLiteral("TipoContaBanco"), QStringLiteral("Poupança")}}},
                                                    {QStringLiteral("Nome"), QStringLiteral("José Conceição")}}}}}},
               {QStringLiteral("NumeroCarga"), QStringLiteral("C-1")}}}},
         {{QStringLiteral("AdicionarCargaResult"),
           Retorno(0, QStringLiteral("Carga adicionada"),
                   QJsonObject{{QStringLiteral("Destinatario"),
                                QJsonObject{{QStringLiteral("DadosBancarios"),
                                             QJsonObject{{QStringLiteral("TipoContaBanco"), QStringLiteral("Poupança")}}},
                                            {QStringLiteral("RazaoSocial"), QStringLiteral("Frigorífico São João")}}},
                               {QStringLiteral("protocoloIntegracaoCarga"), 10},
                               {QStringLiteral("protocoloIntegracaoPedido"), 20}},
                   true)}},
         {},
         [](const QString& url, TExpect& expect) {
             // The top object is built by value. Its children are handed over in unique_ptrs, so
             // banco and motorista are empty once moved.
             WSCargas::CargaIntegracao2 carga;
             carga.SetLacres({QStringLiteral("L1"), QStringLiteral("L-ç")});
             auto banco = std::make_unique<WSCargas::DadosBancarios2>();
             banco->SetAgencia(QStringLiteral("0001"));
             // Poupanca in C++ corresponds to "Poupança" as the request above spells it.
             banco->SetTipoContaBanco(WSCargas::TipoContaBanco::Poupanca);
             auto motorista = std::make_unique<WSCargas::Motorista2>();
             motorista->SetDadosBancarios(std::move(banco));
             motorista->SetNome(QStringLiteral("José Conceição"));
             // The array takes ownership of the driver. Its one element matches the one-object
             // JSON list.
             carga.SetMotoristas(WSCargas::ArrayOfMotorista(std::move(motorista)));
             carga.SetNumeroCarga(QStringLiteral("C-1"));
             WSCargas::ICargas proxy(url);
             auto r = proxy.AdicionarCarga(&carga);
             ExpectRetorno(expect, r.get(), 0, QStringLiteral("Carga adicionada"), true);
             // Objeto returns a pointer into the result, so p and d are borrowed and valid only
             // while r lives.
             const WSCargas::Protocolos2* p = r ? r->Objeto() : nullptr;
             expect.True("Objeto presente", p != nullptr);
             if (!p) return;
             expect.Equal("protocoloIntegracaoCarga", p->protocoloIntegracaoCarga(), 10);
             expect.Equal("protocoloIntegracaoPedido", p->protocoloIntegracaoPedido(), 20);
             const WSCargas::Pessoa2* d = p->Destinatario();
             // Checks both levels before RazaoSocial and TipoContaBanco are read through them.
             expect.True("Destinatario presente", d && d->DadosBancarios());
             if (!d || !d->DadosBancarios()) return;
             expect.Equal("RazaoSocial", d->RazaoSocial(), QStringLiteral("Frigorífico São João"));
             expect.Equal("TipoContaBanco", d->DadosBancarios()->TipoContaBanco(), WSCargas::TipoContaBanco::Poupanca);
         }});

    // The date-time has milliseconds and a negative offset.
    cases.append({QStringLiteral("date-time with an offset"),
                  QStringLiteral("WSMDFe"),
                  QStringLiteral("WSMDFe"),
                  QStringLiteral("IMDFePort"),
                  QStringLiteral("AtualizarSituacaoMDFeAquaviario"),
                  {{QStringLiteral("chaveMDFe"), QStringLiteral("43261112345678000199580010000001231000001234")},
                   {QStringLiteral("statusMDFe"), QStringLiteral("Encerrado")},
                   {QStringLiteral("protocolo"), QStringLiteral("1234")},
                   {QStringLiteral("dataEvento"), QStringLiteral("2026-11-30T23:59:59.125-03:00")},
                   {QStringLiteral("mensagemRetornoSefaz"), QStringLiteral("Evento registrado e vinculado ao MDF-e")},
                   {QStringLiteral("motivo"), QStringLiteral("Encerramento após descarga")}},
                  {{QStringLiteral("AtualizarSituacaoMDFeAquaviarioResult"),
                    Retorno(200, QStringLiteral("Situação atualizada"), true, true)}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSMDFe::IMDFe proxy(url);
                      // The status enumeration and the date-time are passed by value here, unlike
                      // the pointer used for the nillable date-time in the next case.
                      auto r = proxy.AtualizarSituacaoMDFeAquaviario(
                          QStringLiteral("43261112345678000199580010000001231000001234"), WSMDFe::StatusMDFe::Encerrado,
                          QStringLiteral("1234"), TXSDateTime(QStringLiteral("2026-11-30T23:59:59.125-03:00")),
                          QStringLiteral("Evento registrado e vinculado ao MDF-e"), QStringLiteral("Encerramento após descarga"));
                      ExpectRetorno(expect, r.get(), 200, QStringLiteral("Situação atualizada"), true);
                  }});

    // The offset +05:30 is positive and not a whole hour, unlike the negative whole-hour offsets
    // in the other cases.
    cases.append({QStringLiteral("nillable date-time"),
                  QStringLiteral("WSNFe"),
                  QStringLiteral("WSNFe"),
                  QStringLiteral("INFePort"),
                  QStringLiteral("EnviarImagemCanhoto"),
                  {{QStringLiteral("latitude"), QStringLiteral("-29.68")},
                   {QStringLiteral("longitude"), QStringLiteral("-51.13")},
                   {QStringLiteral("usuario"), 3},
                   {QStringLiteral("canhoto"), 8},
                   {QStringLiteral("tokenImagem"), QStringLiteral("tk")},
                   {QStringLiteral("dataEntregaNotaCliente"), QStringLiteral("2026-12-01T10:00:00+05:30")},
                   {QStringLiteral("chaveNFe"), QStringLiteral("4326")},
                   {QStringLiteral("numeroNota"), 123},
                   {QStringLiteral("serieNota"), 1},
                   {QStringLiteral("cnpjCpfEmissor"), QStringLiteral("12345678000199")}},
                  {{QStringLiteral("EnviarImagemCanhotoResult"), Retorno(200, QStringLiteral("Imagem recebida"), true, true)}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSNFe::INFe proxy(url);
                      // The nillable date-time is passed by pointer. Here it is present, so the
                      // element carries a value rather than nil.
                      const TXSDateTime entrega(QStringLiteral("2026-12-01T10:00:00+05:30"));
                      auto r = proxy.EnviarImagemCanhoto(QStringLiteral("-29.68"), QStringLiteral("-51.13"), 3, 8,
                                                         QStringLiteral("tk"), &entrega, QStringLiteral("4326"), 123, 1,
                                                         QStringLiteral("12345678000199"));
                      ExpectRetorno(expect, r.get(), 200, QStringLiteral("Imagem recebida"), true);
                  }});

    // The explicit length keeps everything after the leading \x00, where a plain C string would
    // end. The count is 2 + 9 + 1 + 4 + 3 + 10 + 2 = 31. The literal is split because \xba
    // followed by "car" would pull the hex digits c and a into the escape. The array is static so
    // the lambda can use it without a capture.
    static const QByteArray stream("\x00\x01<cteProc>A\xc3\xa7\xc3\xba"
                                   "car</cteProc>\xff\xfe",
                                   31);
    cases.append({QStringLiteral("byte stream"),
                  QStringLiteral("WSCTe"),
                  QStringLiteral("WSCTe"),
                  QStringLiteral("ICTePort"),
                  QStringLiteral("EnviarArquivoXMLCTe"),
                  {{QStringLiteral("arquivo"), Bytes(stream)}},
                  {{QStringLiteral("EnviarArquivoXMLCTeResult"),
                    Retorno(200, QStringLiteral("Arquivo recebido"), QStringLiteral("CT-e nº 1"), true)}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSCTe::ICTe proxy(url);
                      // Byte streams are passed as a QByteArray. The NUL and the trailing 0xff
                      // 0xfe bytes must arrive unchanged.
                      auto r = proxy.EnviarArquivoXMLCTe(stream);
                      ExpectRetorno(expect, r.get(), 200, QStringLiteral("Arquivo recebido"), true);
                      if (r) expect.Equal("Objeto", r->Objeto(), QStringLiteral("CT-e nº 1"));
                  }});

    // The first driver has no DataInclusao and the second has a nil one, so absent and nil are
    // compared side by side. IdSMP is given as text because 9007199254740993 is 2^53+1, which a
    // double cannot hold exactly.
    cases.append(
        {QStringLiteral("inherited fields and arrays of objects"),
         QStringLiteral("ApisulLog"),
         QStringLiteral("ApisulLog"),
         QStringLiteral("ISMPPort"),
         QStringLiteral("InsereSMP"),
         {{QStringLiteral("token"), 5},
          {QStringLiteral("smp"),
           QJsonObject{{QStringLiteral("AnoSMP"), 2026},
                       {QStringLiteral("DataInicioViagem"), QStringLiteral("2026-11-30T08:00:00-02:00")},
                       {QStringLiteral("Motoristas"),
                        QJsonObject{{QStringLiteral("MotoristaModeloIntegracao"),
                                     QJsonArray{QJsonObject{{QStringLiteral("Nome"), QStringLiteral("Ana")}},
                                                QJsonObject{{QStringLiteral("DataInclusao"), Nil()},
                                                            {QStringLiteral("Nome"), QStringLiteral("Bia")}}}}}}}}},
         {{QStringLiteral("InsereSMPResult"),
           QJsonObject{{QStringLiteral("TransacaoOk"), true},
                       {QStringLiteral("MensagensSucesso"),
                        QJsonObject{{QStringLiteral("RetornoMensagem"),
                                     QJsonArray{QJsonObject{{QStringLiteral("Codigo"), 1},
                                                            {QStringLiteral("Mensagem"), QStringLiteral("SMP incluída")}}}}}},
                       {QStringLiteral("IdSMP"), QStringLiteral("9007199254740993")},
                       {QStringLiteral("NumeroSMP"), 42}}}},
         {},
         [](const QString& url, TExpect& expect) {
             ApisulLog::SMPModeloIntegracao2 smp;
             smp.SetAnoSMP(2026);
             // DataInicioViagem takes ownership of a heap date-time. Its -02:00 offset differs
             // from the offsets in the other cases.
             smp.SetDataInicioViagem(std::make_unique<TXSDateTime>(QStringLiteral("2026-11-30T08:00:00-02:00")));
             auto ana = std::make_unique<ApisulLog::MotoristaModeloIntegracao2>();
             ana->SetNome(QStringLiteral("Ana"));
             auto bia = std::make_unique<ApisulLog::MotoristaModeloIntegracao2>();
             // nullptr sets DataInclusao to nil explicitly, matching the Nil() in the request.
             // Ana's DataInclusao is left unset.
             bia->SetDataInclusao(nullptr);
             bia->SetNome(QStringLiteral("Bia"));
             smp.SetMotoristas(ApisulLog::ArrayOfMotoristaModeloIntegracao(std::move(ana), std::move(bia)));
             ApisulLog::ISMP proxy(url);
             auto r = proxy.InsereSMP(5, &smp);
             expect.True("resultado presente", r != nullptr);
             if (!r) return;
             expect.Equal("TransacaoOk", r->TransacaoOk(), true);
             // Equality with the exact 64-bit value fails if any step rounds through a double,
             // which would give 9007199254740992.
             expect.Equal("IdSMP", r->IdSMP(), Q_INT64_C(9007199254740993));
             expect.Equal("NumeroSMP", r->NumeroSMP(), 42);
             expect.Equal("MensagensSucesso", r->MensagensSucesso().Length(), 1);
             // The guard keeps [0] from being read when the length check failed, because Equal
             // records a mismatch but does not stop.
             if (r->MensagensSucesso().Length() == 1)
                 expect.Equal("Mensagem", r->MensagensSucesso()[0]->Mensagem(), QStringLiteral("SMP incluída"));
         }});

    // The result is a bare array. The second item writes a decimal in exponent notation and has no
    // Motivo.
    cases.append({QStringLiteral("array result and date-times"),
                  QStringLiteral("WSIntegracaoRavex"),
                  QStringLiteral("WSIntegracaoRavex"),
                  QStringLiteral("SiviraFullWebServiceSoapPort"),
                  QStringLiteral("ConsultaIndicadores"),
                  {{QStringLiteral("Login"), QStringLiteral("l")},
                   {QStringLiteral("Senha"), QStringLiteral("s")},
                   {QStringLiteral("IdUnidade"), 7},
                   {QStringLiteral("TipoRetorno"), QStringLiteral("D")},
                   {QStringLiteral("CNPJTransportadora"), QStringLiteral("1")},
                   {QStringLiteral("InicioPeriodo"), QStringLiteral("2019-02-16T23:30:00-02:00")},
                   {QStringLiteral("FimPeriodo"), QStringLiteral("2019-02-17T00:30:00-03:00")}},
                  {{QStringLiteral("ConsultaIndicadoresResult"),
                    QJsonObject{{QStringLiteral("Indicadores"),
                                 QJsonArray{QJsonObject{{QStringLiteral("TripId"), 1},
                                                        {QStringLiteral("EfetividadeNF"), QStringLiteral("99.5")},
                                                        {QStringLiteral("Devolucao"), QStringLiteral("0")},
                                                        {QStringLiteral("Reentrega"), QStringLiteral("0.25")},
                                                        {QStringLiteral("ViagensAprovadasFrio"), QStringLiteral("100")},
                                                        {QStringLiteral("Homologacao"), QStringLiteral("1")},
                                                        {QStringLiteral("Largada"), QStringLiteral("-3")},
                                                        {QStringLiteral("Motivo"), QStringLiteral("Atraso na doca")}},
                                            QJsonObject{{QStringLiteral("TripId"), 2},
                                                        {QStringLiteral("EfetividadeNF"), QStringLiteral("1E2")},
                                                        {QStringLiteral("Devolucao"), QStringLiteral("1")},
                                                        {QStringLiteral("Reentrega"), QStringLiteral("2")},
                                                        {QStringLiteral("ViagensAprovadasFrio"), QStringLiteral("3")},
                                                        {QStringLiteral("Homologacao"), QStringLiteral("4")},
                                                        {QStringLiteral("Largada"), QStringLiteral("5")}}}}}}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSIntegracaoRavex::SiviraFullWebServiceSoap proxy(url);
                      auto r = proxy.ConsultaIndicadores(QStringLiteral("l"), QStringLiteral("s"), 7, QStringLiteral("D"),
                                                         QStringLiteral("1"),
                                                         TXSDateTime(QStringLiteral("2019-02-16T23:30:00-02:00")),
                                                         TXSDateTime(QStringLiteral("2019-02-17T00:30:00-03:00")));
                      // The result is returned by value as an array. Its length must match the two
                      // JSON items before indexing.
                      expect.Equal("itens", r.Length(), 2);
                      if (r.Length() != 2) return;
                      expect.Equal("TripId", r[0]->TripId(), 1);
                      expect.Equal("EfetividadeNF", DecimalText(r[0]->EfetividadeNF()), QStringLiteral("99.5"));
                      expect.Equal("Largada", DecimalText(r[0]->Largada()), QStringLiteral("-3"));
                      expect.Equal("Motivo", r[0]->Motivo(), QStringLiteral("Atraso na doca"));
                      // "1E2" in the answer must decode to the decimal whose text is "100".
                      expect.Equal("EfetividadeNF com expoente", DecimalText(r[1]->EfetividadeNF()), QStringLiteral("100"));
                  }});

    // fields is a list of key/value objects in both the request and the answer. The same type,
    // responseTO, builds the request's fields and holds the result.
    cases.append({QStringLiteral("unqualified inline arrays"),
                  QStringLiteral("WS_PamCard"),
                  QStringLiteral("WS_PamCard"),
                  QStringLiteral("WSTransacionalPort"),
                  QStringLiteral("execute"),
                  {{QStringLiteral("arg0"),
                    QJsonObject{{QStringLiteral("context"), QStringLiteral("FindCard")},
                                {QStringLiteral("fields"),
                                 QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("viagem.cartao")},
                                                        {QStringLiteral("value"), QStringLiteral("1234")}},
                                            QJsonObject{{QStringLiteral("key"), QStringLiteral("viagem.favorecido")},
                                                        {QStringLiteral("value"), QStringLiteral("João")}}}}}}},
                  {{QStringLiteral("return"),
                    QJsonObject{{QStringLiteral("fields"),
                                 QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("mensagem.codigo")},
                                                        {QStringLiteral("value"), QStringLiteral("0")}},
                                            QJsonObject{{QStringLiteral("key"), QStringLiteral("mensagem.descricao")},
                                                        {QStringLiteral("value"), QStringLiteral("Transação concluída")}}}}}}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WS_PamCard::requestTO request;
                      request.Setcontext(QStringLiteral("FindCard"));
                      auto cartao = std::make_unique<WS_PamCard::fieldTO>();
                      cartao->Setkey(QStringLiteral("viagem.cartao"));
                      cartao->Setvalue(QStringLiteral("1234"));
                      auto favorecido = std::make_unique<WS_PamCard::fieldTO>();
                      favorecido->Setkey(QStringLiteral("viagem.favorecido"));
                      favorecido->Setvalue(QStringLiteral("João"));
                      // responseTO takes ownership of both fields. r[1] below is the second item
                      // in the order of the answer.
                      request.Setfields(WS_PamCard::responseTO(std::move(cartao), std::move(favorecido)));
                      WS_PamCard::WSTransacional proxy(url);
                      const WS_PamCard::responseTO r = proxy.execute(&request);
                      expect.Equal("campos", r.Length(), 2);
                      if (r.Length() == 2) expect.Equal("descricao", r[1]->value(), QStringLiteral("Transação concluída"));
                  }});

    // RPC style: zeep's answer is an array of structs that decodes into CepStructArray. The empty
    // pInfo given to zeep corresponds to QString() in our call.
    cases.append({QStringLiteral("RPC with an encoded array"),
                  QStringLiteral("WS_CEP"),
                  QStringLiteral("WS_CEP"),
                  QStringLiteral("ISDMCepPort"),
                  QStringLiteral("ConsultaCep"),
                  {{QStringLiteral("pHashAut"), QStringLiteral("h")},
                   {QStringLiteral("cep"), QStringLiteral("95010-000")},
                   {QStringLiteral("pInfo"), QStringLiteral("")}},
                  {{QStringLiteral("return"),
                    QJsonArray{QJsonObject{{QStringLiteral("cod_munic"), QStringLiteral("4305108")},
                                           {QStringLiteral("cep"), QStringLiteral("95010-000")},
                                           {QStringLiteral("endereco"), QStringLiteral("Rua Sinimbu")},
                                           {QStringLiteral("uf"), QStringLiteral("RS")},
                                           {QStringLiteral("nome_munic"), QStringLiteral("Caxias do Sul")},
                                           {QStringLiteral("bairro"), QStringLiteral("São Pelegrino")}}}}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WS_CEP::ISDMCep proxy(url);
                      const WS_CEP::CepStructArray r = proxy.ConsultaCep(QStringLiteral("h"), QStringLiteral("95010-000"),
                                                                         QString());
                      expect.Equal("itens", r.Length(), 1);
                      if (r.Length() != 1) return;
                      expect.Equal("nome_munic", r[0]->nome_munic(), QStringLiteral("Caxias do Sul"));
                      expect.Equal("bairro", r[0]->bairro(), QStringLiteral("São Pelegrino"));
                  }});

    cases.append({QStringLiteral("RPC with an int parameter"),
                  QStringLiteral("WS_MDE"),
                  QStringLiteral("WS_MDE"),
                  QStringLiteral("ISDMPort"),
                  QStringLiteral("XmlArmazenado"),
                  {{QStringLiteral("grupo"), QStringLiteral("g")}, {QStringLiteral("chave"), QStringLiteral("4326")}},
                  {{QStringLiteral("return"), 1}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WS_MDE::ISDM proxy(url);
                      // The result is cast to int so Equal compares it with the int 1 and prints
                      // it as a number.
                      expect.Equal("retorno", int(proxy.XmlArmazenado(QStringLiteral("g"), QStringLiteral("4326"))), 1);
                  }});

    // This is the only case whose answer is in ISO-8859-1. The password contains €, which
    // ISO-8859-1 lacks, while every character of the answer text exists in it.
    cases.append({QStringLiteral("RPC in ISO-8859-1"),
                  QStringLiteral("U_AverbacaoSeguroATM"),
                  QStringLiteral("U_AverbacaoSeguroATM"),
                  QStringLiteral("ATMWebSvrPortTypePort"),
                  QStringLiteral("listaErros"),
                  {{QStringLiteral("usuario"), QStringLiteral("usuário")},
                   {QStringLiteral("senha"), QStringLiteral("ç€")},
                   {QStringLiteral("codatm"), QStringLiteral("1")}},
                  {{QStringLiteral("return"), QStringLiteral("Averbação recusada: informe o código")}},
                  QStringLiteral("ISO-8859-1"),
                  [](const QString& url, TExpect& expect) {
                      U_AverbacaoSeguroATM::ATMWebSvrPortType proxy(url);
                      expect.Equal("retorno",
                                   proxy.listaErros(QStringLiteral("usuário"), QStringLiteral("ç€"), QStringLiteral("1")),
                                   QStringLiteral("Averbação recusada: informe o código"));
                  }});

    // The argument is text that looks like XML and contains an escaped ampersand. It must travel
    // as a string, and "<ok/>" must come back as a string, not as markup.
    cases.append({QStringLiteral("document text call"),
                  QStringLiteral("WSIntegracaoSafeTrace"),
                  QStringLiteral("WSIntegracaoSafeTrace"),
                  QStringLiteral("LeitorCarnesWSPort"),
                  QStringLiteral("xml"),
                  {{QStringLiteral("xml"), QStringLiteral("<lote n=\"1\">carne &amp; osso</lote>")},
                   {QStringLiteral("codigoEmpresa"), QStringLiteral("5")},
                   {QStringLiteral("senha"), QStringLiteral("s")}},
                  {{QStringLiteral("xmlResult"), QStringLiteral("<ok/>")}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      WSIntegracaoSafeTrace::LeitorCarnesWS proxy(url);
                      expect.Equal("retorno",
                                   proxy.xml(QStringLiteral("<lote n=\"1\">carne &amp; osso</lote>"), QStringLiteral("5"),
                                             QStringLiteral("s")),
                                   QStringLiteral("<ok/>"));
                  }});

    // tipoNfe is negative, and the result is a text alias decoded into a plain QString.
    cases.append({QStringLiteral("text alias result"),
                  QStringLiteral("InvoiceCareServices1"),
                  QStringLiteral("InvoiceCareServices1"),
                  QStringLiteral("InvoiceCareServicesSoapPort"),
                  QStringLiteral("ObterListagemNFe"),
                  {{QStringLiteral("userName"), QStringLiteral("u")},
                   {QStringLiteral("Password"), QStringLiteral("p")},
                   {QStringLiteral("tipoNfe"), -2},
                   {QStringLiteral("PeriodoMesAno"), QStringLiteral("11/2026")}},
                  {{QStringLiteral("ObterListagemNFeResult"), QStringLiteral("NF 1; NF 2")}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      InvoiceCareServices1::InvoiceCareServicesSoap proxy(url);
                      expect.Equal(
                          "retorno",
                          proxy.ObterListagemNFe(QStringLiteral("u"), QStringLiteral("p"), -2, QStringLiteral("11/2026")),
                          QStringLiteral("NF 1; NF 2"));
                  }});

    // The Justificativa contains an em dash, a character outside ISO-8859-1.
    cases.append({QStringLiteral("routing"),
                  QStringLiteral("U_RoterizacaoVisilogWS"),
                  QStringLiteral("U_RoterizacaoVisilogWS"),
                  QStringLiteral("VisiLog_Rotas_PRO_WSSoapPort"),
                  QStringLiteral("deletePedidosLote"),
                  {{QStringLiteral("SeacAut"), QStringLiteral("a")},
                   {QStringLiteral("Lote"), QStringLiteral("L7")},
                   {QStringLiteral("Justificativa"), QStringLiteral("Pedido duplicado — cancelar")}},
                  {{QStringLiteral("deletePedidosLoteResult"), QStringLiteral("OK")}},
                  {},
                  [](const QString& url, TExpect& expect) {
                      U_RoterizacaoVisilogWS::VisiLog_Rotas_PRO_WSSoap proxy(url);
                      expect.Equal("retorno",
                                   proxy.deletePedidosLote(QStringLiteral("a"), QStringLiteral("L7"),
                                                           QStringLiteral("Pedido duplicado — cancelar")),
                                   QStringLiteral("OK"));
                  }});
    return cases;
}

// The thirteen units whose WSDL is written and checked. The data function checks by count that the
// cases name as many distinct units.
const QStringList kUnits = {QStringLiteral("WSCargas"),
                            QStringLiteral("WSNFe"),
                            QStringLiteral("WSCTe"),
                            QStringLiteral("WSMDFe"),
                            QStringLiteral("ApisulLog"),
                            QStringLiteral("WSIntegracaoRavex"),
                            QStringLiteral("WS_PamCard"),
                            QStringLiteral("WS_CEP"),
                            QStringLiteral("WS_MDE"),
                            QStringLiteral("WSIntegracaoSafeTrace"),
                            QStringLiteral("InvoiceCareServices1"),
                            QStringLiteral("U_RoterizacaoVisilogWS"),
                            QStringLiteral("U_AverbacaoSeguroATM")};

// Path to the helper script under the source tree, built from kVen124SourceDir.
QString Script() { return QString::fromUtf8(kVen124SourceDir) + QStringLiteral("/tests/soap/zeep_interop.py"); }

// Runs the script; its output when it fails, empty when it does not.
QString RunScript(const QStringList& args)
{
    // Merged channels make the returned text include what the script writes to stderr.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's interpreter, which has Debian's zeep, whatever else the PATH offers first.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-B"), Script()} + args);
    // Waits up to 300000 ms, five minutes. A timeout is returned as failure text.
    if (!p.waitForFinished(300000)) return QStringLiteral("zeep_interop.py did not finish");
    const QString out = QString::fromUtf8(p.readAll());
    // A crash or a non-zero exit counts as failure. When there is no output, "failed" is returned
    // so the caller still gets non-empty text.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return out.isEmpty() ? QStringLiteral("failed") : out;
    // Empty means success; callers check it with isEmpty.
    return {};
}

}   // namespace

// initTestCase writes every WSDL and the job file and runs the script's build step. Every test
// after it reads the files that step leaves in FDir.
class TestSoapInterop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Units must be registered before WriteDescriptionFiles runs and before the later tests
        // look up interfaces in the registry.
        RegisterServiceUnits();
        QVERIFY(FDir.isValid());
        QJsonArray wsdls, cases;
        for (const QString& unit : kUnits) {
            // Each unit's files go into a directory of its own name. The path appended next
            // expects the WSDL there to be named unit.wsdl.
            WriteDescriptionFiles(unit, FDir.filePath(unit));
            wsdls.append(FDir.filePath(unit + u'/' + unit + QLatin1String(".wsdl")));
        }
        // Each case goes to the script with its WSDL path and a non-empty encoding. utf-8 is the
        // same default the test later puts in the reply's Content-Type.
        for (const TCase& c : Cases())
            cases.append(QJsonObject{
                {QStringLiteral("name"), c.Name},
                {QStringLiteral("wsdl"), FDir.filePath(c.Unit + u'/' + c.Unit + QLatin1String(".wsdl"))},
                {QStringLiteral("service"), c.Service},
                {QStringLiteral("port"), c.Port},
                {QStringLiteral("operation"), c.Operation},
                {QStringLiteral("request"), c.Request},
                {QStringLiteral("answer"), c.Answer},
                {QStringLiteral("encoding"), c.AnswerEncoding.isEmpty() ? QStringLiteral("utf-8") : c.AnswerEncoding}});
        // The SOAP encoding schema is written next to the WSDLs, and its path is handed to the
        // script in jobs.json.
        QFile encoding(FDir.filePath(QStringLiteral("soap-encoding.xsd")));
        QVERIFY(encoding.open(QIODevice::WriteOnly));
        encoding.write(EncodingSchema());
        // Closed before the script runs so the bytes are on disk when the script reads them.
        encoding.close();
        QFile jobs(FDir.filePath(QStringLiteral("jobs.json")));
        QVERIFY(jobs.open(QIODevice::WriteOnly));
        jobs.write(QJsonDocument(QJsonObject{{QStringLiteral("wsdls"), wsdls},
                                             {QStringLiteral("cases"), cases},
                                             {QStringLiteral("encodingSchema"), encoding.fileName()}})
                       .toJson());
        jobs.close();
        // build reads jobs.json and writes operations.json and each case's Name.answer.xml into
        // the directory. When initTestCase fails, Qt Test runs none of the tests that read those
        // files.
        const QString problems = RunScript({QStringLiteral("build"), jobs.fileName(), FDir.path()});
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // zeep built a request for every operation of every interface, reading the WSDL as written.
    void everyOperationBuilds()
    {
        // operations.json maps each interface name to the number of operations the script built a
        // request for.
        QFile f(FDir.filePath(QStringLiteral("operations.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject built = QJsonDocument::fromJson(f.readAll()).object();
        int interfaces = 0;
        for (const QString& unit : kUnits)
            for (const TRegisteredInterface* i : InvRegistry().InterfacesOf(unit)) {
                ++interfaces;
                // A missing interface reads as 0 and fails unless that interface has no methods.
                QCOMPARE(built.value(QLatin1String(i->Info->Name)).toInt(), i->Info->MethodCount);
            }
        // There are fifteen interfaces across thirteen units, so some units register more than
        // one.
        QCOMPARE(interfaces, 15);
    }

    void sameRequestAndAnswerDecoded_data()
    {
        // Each row stores only the case's position; the test takes the TCase at that position from
        // a fresh Cases().
        QTest::addColumn<int>("index");
        QSet<QString> units;
        const QList<TCase> cases = Cases();
        for (int i = 0; i < cases.size(); ++i) {
            QTest::newRow(qPrintable(cases[i].Name)) << i;
            units.insert(cases[i].Unit);
        }
        // Counts the distinct units named by the cases. A unit with no case makes the count
        // smaller than kUnits.
        QCOMPARE(units.size(), kUnits.size());   // every unit has a call in the table
    }
    void sameRequestAndAnswerDecoded()
    {
        QFETCH(int, index);
        const TCase c = Cases().at(index);
        QFile answer(FDir.filePath(c.Name + QLatin1String(".answer.xml")));
        QVERIFY(answer.open(QIODevice::ReadOnly));
        // Serves zeep's answer to the single request. The charset in the Content-Type is the one
        // the answer was encoded in.
        LoopbackServer server;
        const QByteArray charset = c.AnswerEncoding.isEmpty() ? QByteArray("utf-8") : c.AnswerEncoding.toLatin1();
        server.Enqueue({200, answer.readAll(), "text/xml; charset=" + charset});
        // Taken just before the call, so the later comparison shows that every object decoded
        // during Call is freed by the time Call returns.
        const qint64 live = TRemotable::LiveCount();
        TExpect expect;
        c.Call(server.Url(), expect);
        QVERIFY2(expect.Problems().isEmpty(), qPrintable(expect.Problems()));
        QCOMPARE(TRemotable::LiveCount(), live);
        // Exactly one request rules out retries or extra calls by the proxy.
        QCOMPARE(server.Requests().size(), 1);

        QFile ours(FDir.filePath(c.Name + QLatin1String(".ours.xml")));
        QVERIFY(ours.open(QIODevice::WriteOnly));
        // Writes our request body under the name the compare step reads, Name.ours.xml.
        ours.write(server.Last().Body);
        ours.close();
        // For example, "ICargasPort" becomes "ICargas" and "ISDMCepPort" becomes "ISDMCep".
        const TRegisteredInterface* intf = InvRegistry().Find(c.Port.chopped(4));
        QVERIFY(intf);
        QStringList args{QStringLiteral("compare"), FDir.path(), c.Name};
        // Interfaces that are not document style get the encoded argument for the comparison.
        if (!intf->Document) args << QStringLiteral("encoded");
        const QString difference = RunScript(args);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // gSOAP's wsdl2h reads every written WSDL without an error.
    void gsoapReadsEveryWsdl_data()
    {
        QTest::addColumn<QString>("unit");
        for (const QString& unit : kUnits) QTest::newRow(qPrintable(unit)) << unit;
    }
    void gsoapReadsEveryWsdl()
    {
        QFETCH(QString, unit);
        // The row is skipped, not failed, when wsdl2h is not on the PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("wsdl2h")).isEmpty()) QSKIP("wsdl2h (gsoap) is not installed");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the unit's directory so the header is written next to its WSDL, where the size
        // check below looks for it.
        p.setWorkingDirectory(FDir.filePath(unit));
        p.start(QStringLiteral("wsdl2h"), {QStringLiteral("-o"), unit + QLatin1String(".h"), unit + QLatin1String(".wsdl")});
        // Waits up to 120000 ms, two minutes.
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAll());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
        // "rror" matches both "Error" and "error", so an error message fails the row even when the
        // exit code is 0.
        QVERIFY2(!out.contains(QLatin1String("rror")), qPrintable(out));
        // A header with content shows the tool produced output for the WSDL.
        QVERIFY(QFileInfo(FDir.filePath(unit + u'/' + unit + QLatin1String(".h"))).size() > 0);
    }

private:
    // One temporary directory for the whole run, shared through the files named above by
    // initTestCase and every test. It is removed when the test object is destroyed.
    QTemporaryDir FDir;
};

QTEST_GUILESS_MAIN(TestSoapInterop)
#include "tst_interop.moc"
