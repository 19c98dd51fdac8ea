// The bank-bill field tables and the conversion of a query row into the service's JSON documents.
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"
#include "support/ErpdbFixture.h"
#include "json/UDeDadosParaJSON.h"

#include <QJsonArray>
#include <QtTest>

#include <stdexcept>

using namespace platform;
using enum TJSONTipoCampo;

namespace {
// Expected entry of a field table. Chave is compared with the list key, Coluna with the
// descriptor's dataset column, API with its API name and Tipo with its value type.
struct TEntrada {
    QString Chave;
    QString Coluna;
    QString API;
    TJSONTipoCampo Tipo;
};
using TTabelaEsperada = QList<TEntrada>;

// Entry whose list key and dataset column are the same name.
TEntrada T(const QString& coluna, const QString& api, TJSONTipoCampo tipo = tpString) { return {coluna, coluna, api, tipo}; }
// Entry with no key and no column, only an API name. Such fields are left out of the built
// document, as the expected JSON in titleDocument shows.
TEntrada SemColuna(const QString& api) { return {QString(), QString(), api, tpString}; }
// Entry keyed by its field name, with empty column and API names on the descriptor.
// documentsNamedByTheirKeys shows that the key then serves as both the column read and the JSON
// field written.
TEntrada PorNome(const QString& api, TJSONTipoCampo tipo = tpString) { return {api, QString(), QString(), tipo}; }

// tablesAsListed compares this list with the real title table entry by entry, so an entry added or
// moved in one must be added or moved in the other.
const TTabelaEsperada Titulo = {
    T("LOCAL_PAGAMENTO", "TituloLocalPagamento"),
    T("CONTA_CORRENTE_DEFAULT", "CedenteContaNumero"),
    T("DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV"),
    T("ID_ESPECIE_COBRANCA", "CedenteConvenioNumero"),
    T("CODIGO_BANCO", "CedenteContaCodigoBanco"),
    T("CNPJ_CLIENTE", "SacadoCPFCNPJ"),
    T("EMAIL_FINANCEIRO", "SacadoEmail"),
    T("ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero"),
    T("BAIRRO", "SacadoEnderecoBairro"),
    T("CEP", "SacadoEnderecoCep"),
    T("CIDADE", "SacadoEnderecoCidade"),
    T("COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento"),
    T("ENDERECO", "SacadoEnderecoLogradouro"),
    T("SacadoEnderecoPais", "SacadoEnderecoPais"),
    T("UF", "SacadoEnderecoUf"),
    T("NOME_CLIENTE", "SacadoNome"),
    T("SacadoTelefone", "SacadoTelefone"),
    T("SacadoCelular", "SacadoCelular"),
    T("DATA_EMISSAO", "TituloDataEmissao"),
    T("DATA_VENCIMENTO", "TituloDataVencimento"),
    T("NUMERO_TITULO_BANCO", "TituloNossoNumero"),
    T("NUMERO_TITULO", "TituloNumeroDocumento"),
    T("VALOR", "TituloValor", tpMoney),
    T("ACEITE_COBRANCA", "TituloAceite"),
    T("TituloDocEspecie", "TituloDocEspecie"),
    SemColuna("TituloCodDesconto"),
    T("DATA_DESCONTO", "TituloDataDesconto"),
    T("DESCONTO", "TituloValorDescontoTaxa"),
    SemColuna("TituloCodDesconto2"),
    SemColuna("TituloDataDesconto2"),
    SemColuna("TituloValorDescontoTaxa2"),
    SemColuna("TituloCodigoJuros"),
    SemColuna("TituloDataJuros"),
    SemColuna("TituloValorJuros"),
    T("TituloCodigoMulta", "TituloCodigoMulta"),
    T("TituloDataMulta", "TituloDataMulta"),
    T("MULTA", "TituloValorMultaTaxa"),
    T("TituloCodProtesto", "TituloCodProtesto"),
    T("DIAS_PROTESTO", "TituloPrazoProtesto"),
    SemColuna("TituloCodBaixaDevolucao"),
    SemColuna("TituloPrazoBaixa"),
    SemColuna("TituloSacadorAvalista"),
    SemColuna("TituloSacadorAvalistaEndereco"),
    SemColuna("TituloSacadorAvalistaCidade"),
    SemColuna("TituloSacadorAvalistaCEP"),
    SemColuna("TituloSacadorAvalistaUF"),
    SemColuna("TituloInscricaoSacadorAvalista"),
    SemColuna("TituloEmissaoBoleto"),
    SemColuna("TituloCategoria"),
    SemColuna("TituloPostagemBoleto"),
    SemColuna("TituloCodEmissaoBloqueto"),
    SemColuna("TituloOutrosAcrescimos"),
    SemColuna("TituloInformacoesAdicionais"),
    SemColuna("TituloInstrucoes"),
    SemColuna("TituloParcela"),
    SemColuna("TituloVariacaoCarteira"),
    SemColuna("TituloCodigoReferencia"),
    SemColuna("TituloTipoCobranca"),
};

// The only entry of this table, read as an integer.
const TTabelaEsperada Impressao = {T("TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger)};

const TTabelaEsperada Cedente = {
    PorNome("CedenteRazaoSocial"),        PorNome("CedenteNomeFantasia"),   PorNome("CedenteCPFCNPJ"),
    PorNome("CedenteEnderecoLogradouro"), PorNome("CedenteEnderecoNumero"), PorNome("CedenteEnderecoComplemento"),
    PorNome("CedenteEnderecoBairro"),     PorNome("CedenteEnderecoCEP"),    PorNome("CedenteEnderecoCidadeIBGE"),
    PorNome("CedenteTelefone"),           PorNome("CedenteEmail"),
};

const TTabelaEsperada Conta = {
    PorNome("ContaCodigoBanco"),
    PorNome("ContaAgencia"),
    PorNome("ContaAgenciaDV"),
    PorNome("ContaNumero"),
    PorNome("ContaNumeroDV"),
    PorNome("ContaTipo"),
    PorNome("ContaCodigoBeneficiario"),
    PorNome("ContaCodigoEmpresa"),
    PorNome("ContaValidacaoAtiva", tpBoolean),
    PorNome("ContaImpressaoAtualizada", tpBoolean),
};

const TTabelaEsperada Convenio = {
    PorNome("ConvenioNumero"),
    PorNome("ConvenioDescricao"),
    PorNome("ConvenioCarteira"),
    PorNome("ConvenioEspecie"),
    PorNome("ConvenioPadraoCNAB"),
    PorNome("ConvenioReiniciarDiariamente", tpBoolean),
    PorNome("ConvenioNumeroRemessa"),
    PorNome("ConvenioUtilizaVan", tpBoolean),
    PorNome("Conta"),
    PorNome("ConvenioDensidaDeRemessa", tpInteger),
    PorNome("ConvenioApiId"),
    PorNome("ConvenioApiKey"),
    PorNome("ConvenioApiSecret"),
    PorNome("ConvenioEstacao"),
    PorNome("ConvenioNossoNumeroBanco", tpBoolean),
};

// Counts its releases; one built to fail throws from its destructor.
int Liberados = 0;
// Test descriptor whose destructor adds one to Liberados and then, if built to fail, throws.
// noexcept(false) lets that exception leave the destructor; without it, the throw would end the
// program through std::terminate.
class TCampoContado : public TDeDadosParaJSON {
public:
    explicit TCampoContado(bool falha) : TDeDadosParaJSON("C", "Campo", tpString), FFalha(falha) {}
    ~TCampoContado() noexcept(false) override
    {
        ++Liberados;
        if (FFalha) throw std::runtime_error("falha ao liberar");
    }

private:
    bool FFalha;
};

// Parses a single JSON value by wrapping it in brackets, since a bare 0.3 or null is not a
// top-level document for fromJson. Bad test text stops the run.
QJsonValue Json(const QString& texto)
{
    QJsonParseError erro;
    const QJsonDocument d = QJsonDocument::fromJson(("[" + texto + "]").toUtf8(), &erro);
    if (erro.error != QJsonParseError::NoError) qFatal("bad JSON in test: %s", qPrintable(texto));
    return d.array().at(0);
}

// Runs f and returns the message of the app::Exception it throws, or an empty string when nothing
// is thrown. Any other exception passes through to the test.
QString Mensagem(const std::function<void()>& f)
{
    try {
        f();
    } catch (const app::Exception& e) {
        return e.Message();
    }
    return QString();
}
}   // namespace

// These metatype declarations let the pointer, the expected table and the field type be data-table
// columns read by QFETCH.
Q_DECLARE_METATYPE(TMapaCampos*)
Q_DECLARE_METATYPE(TTabelaEsperada)
Q_DECLARE_METATYPE(TJSONTipoCampo)

class tst_DeDadosParaJSON : public QObject {
    Q_OBJECT
    std::unique_ptr<ErpdbFixture> FDb;

    // Opens a query on the Data_Base connection; the returned pointer owns it.
    std::unique_ptr<db::TQuery> Abrir(const QString& sql)
    {
        auto q = db::NewQuery("Data_Base");
        q->SQL() << sql;
        q->Open();
        return q;
    }

private slots:
    void initTestCase()
    {
        // The field tables are built before the fixture, and cleanupTestCase frees them after the
        // fixture is gone.
        CriarMapasCampos();
        FDb = std::make_unique<ErpdbFixture>();
        FDb->Database();
        // Row 1 holds a value with three decimals, a plain day and a day with a time; row 2 is all
        // null. The subqueries in valueFormats and the join in titleDocument read row 1.
        FDb->Exec("CREATE TABLE talvo_ven.t_boleto (id INTEGER PRIMARY KEY, valor NUMERIC(15,3), dia DATE, momento DATE);"
                  "INSERT INTO talvo_ven.t_boleto VALUES (1, 1234567.895, '2026-12-15 00:00:00', '2026-12-15 13:45:10');"
                  "INSERT INTO talvo_ven.t_boleto VALUES (2, NULL, NULL, NULL);");
    }
    void cleanupTestCase()
    {
        FDb.reset();
        LiberarMapasCampos();
    }

    void tablesAsListed_data()
    {
        QTest::addColumn<TMapaCampos*>("mapa");
        QTest::addColumn<TTabelaEsperada>("esperada");
        QTest::newRow("titulo") << MapaCamposTitulo << Titulo;
        QTest::newRow("impressao") << MapaCamposImpressao << Impressao;
        QTest::newRow("cedente") << MapaCamposCedente << Cedente;
        QTest::newRow("conta") << MapaCamposConta << Conta;
        QTest::newRow("convenio") << MapaCamposConvenio << Convenio;
    }
    void tablesAsListed()
    {
        QFETCH(TMapaCampos*, mapa);
        QFETCH(TTabelaEsperada, esperada);
        // A null pointer means CriarMapasCampos did not build that table.
        QVERIFY(mapa);
        QCOMPARE(mapa->Count(), int(esperada.size()));
        for (int i = 0; i < esperada.size(); ++i) {
            const TDeDadosParaJSON* o = mapa->Objects(i);
            QVERIFY(o);
            // The label joins the API name and the key, since an entry may have only one of the
            // two.
            const QString onde = QStringLiteral("entrada %1 (%2)").arg(i).arg(esperada[i].API + esperada[i].Chave);
            QVERIFY2(mapa->Strings(i) == esperada[i].Chave, qPrintable(onde + ": " + mapa->Strings(i)));
            QVERIFY2(o->NomeColunaDataSet() == esperada[i].Coluna, qPrintable(onde));
            QVERIFY2(o->NomeColunaAPI() == esperada[i].API, qPrintable(onde + ": " + o->NomeColunaAPI()));
            QVERIFY2(o->TipoDoCampoJSON() == esperada[i].Tipo, qPrintable(onde));
        }
    }

    void descriptorKeepsWhatItIsGiven()
    {
        TDeDadosParaJSON d("VALOR", "TituloValor", tpMoney);
        QCOMPARE(d.NomeColunaDataSet(), QString("VALOR"));
        QCOMPARE(d.NomeColunaAPI(), QString("TituloValor"));
        QCOMPARE(d.TipoDoCampoJSON(), tpMoney);
        d.SetNomeColunaDataSet("DESCONTO");
        d.SetNomeColunaAPI("TituloValorDescontoTaxa");
        d.SetTipoDoCampoJSON(tpNumeric);
        QCOMPARE(d.NomeColunaDataSet(), QString("DESCONTO"));
        QCOMPARE(d.NomeColunaAPI(), QString("TituloValorDescontoTaxa"));
        QCOMPARE(d.TipoDoCampoJSON(), tpNumeric);
    }

    void listKeepsOrderAndDuplicates()
    {
        TMapaCampos m;
        // AddObject returns the new index and accepts empty or repeated keys. IndexOf gives the
        // first match, so the second empty key, at index 3, is reached only by index.
        QCOMPARE(m.AddObject("B", new TDeDadosParaJSON("B", "b", tpString)), 0);
        QCOMPARE(m.AddObject("", new TDeDadosParaJSON("", "x", tpString)), 1);
        QCOMPARE(m.AddObject("A", new TDeDadosParaJSON("A", "a", tpString)), 2);
        QCOMPARE(m.AddObject("", new TDeDadosParaJSON("", "y", tpString)), 3);
        QCOMPARE(m.Count(), 4);
        QCOMPARE(m.Strings(2), QString("A"));
        QCOMPARE(m.IndexOf(""), 1);
        QCOMPARE(m.Objects(3)->NomeColunaAPI(), QString("y"));
    }

    void aFailedReleaseDoesNotStopTheOthers()
    {
        Liberados = 0;
        {
            TMapaCampos m;
            m.AddObject("1", new TCampoContado(false));
            m.AddObject("2", new TCampoContado(true));
            m.AddObject("3", new TCampoContado(false));
        }
        QCOMPARE(Liberados, 3);

        // At unload: the table holding the failing entry still frees what follows it, and so do the next tables.
        Liberados = 0;
        // X throws, Y follows it in the same table and Z sits in another. Only these three are
        // TCampoContado, so the expected 3 counts exactly them.
        MapaCamposTitulo->AddObject("X", new TCampoContado(true));
        MapaCamposTitulo->AddObject("Y", new TCampoContado(false));
        MapaCamposConvenio->AddObject("Z", new TCampoContado(false));
        // Besides freeing the entries, unloading sets every table pointer to null.
        LiberarMapasCampos();
        QCOMPARE(Liberados, 3);
        QVERIFY(!MapaCamposTitulo && !MapaCamposImpressao && !MapaCamposCedente && !MapaCamposConta && !MapaCamposConvenio);
        LiberarMapasCampos();   // a second unload finds nothing to free

        // Rebuilds the tables for the tests that follow. The title table is back at its listed
        // size, so X and Y are gone.
        CriarMapasCampos();
        QVERIFY(MapaCamposTitulo && MapaCamposImpressao && MapaCamposCedente && MapaCamposConta && MapaCamposConvenio);
        QCOMPARE(MapaCamposTitulo->Count(), int(Titulo.size()));
        TMapaCampos* antes = MapaCamposTitulo;
        // A second call keeps the tables that already exist, so the pointer does not change.
        CriarMapasCampos();   // built once
        QCOMPARE(MapaCamposTitulo, antes);
    }

    void valueFormats_data()
    {
        QTest::addColumn<TJSONTipoCampo>("tipo");
        QTest::addColumn<QString>("expressao");
        QTest::addColumn<QString>("esperado");   // JSON text; empty: the value is refused
        // These subqueries read row 1, so values typed by the table's columns are covered as well
        // as literals.
        const QString valor = "(select valor from talvo_ven.t_boleto where id = 1)";
        const QString dia = "(select dia from talvo_ven.t_boleto where id = 1)";
        const QString momento = "(select momento from talvo_ven.t_boleto where id = 1)";

        // A sum of decimals must come out as 0.3, with no binary noise in the JSON.
        QTest::newRow("money 0.1+0.2") << tpMoney << "0.1 + 0.2"
                                       << "0.3";
        // Money rounds half away from zero to the cent, whether the value comes as a float, a
        // column or text. So .895 gives .90, 1.005 gives 1.01 even though its nearest double lies
        // just below the half, and -2.675 gives -2.68.
        QTest::newRow("money float .895") << tpMoney << "1234567.895"
                                          << "1234567.90";
        QTest::newRow("money column .895") << tpMoney << valor << "1234567.90";
        QTest::newRow("money text .895") << tpMoney << "'1234567.895'"
                                         << "1234567.90";
        QTest::newRow("money 1.005") << tpMoney << "1.005"
                                     << "1.01";
        QTest::newRow("money negative half") << tpMoney << "-2.675"
                                             << "-2.68";
        // 0.004 is below half a cent, so it rounds to the number 0.
        QTest::newRow("money below half a cent") << tpMoney << "0.004"
                                                 << "0";
        QTest::newRow("money whole") << tpMoney << "10"
                                     << "10";
        // Here 999.995 rounds up through every digit to 1000.
        QTest::newRow("money carry") << tpMoney << "'999.995'"
                                     << "1000";
        QTest::newRow("money text") << tpMoney << "'abc'"
                                    << "";
        // Text carrying more digits than a double holds is refused rather than rounded.
        QTest::newRow("money beyond a double") << tpMoney << "'12345678901234567.5'"
                                               << "";
        QTest::newRow("money null") << tpMoney << "null"
                                    << "null";

        QTest::newRow("numeric sum") << tpNumeric << "0.1 + 0.2"
                                     << "0.3";
        // Numeric trims the spaces and keeps every decimal; a comma as the decimal mark is
        // refused.
        QTest::newRow("numeric keeps decimals") << tpNumeric << "'  12.125 '"
                                                << "12.125";
        QTest::newRow("numeric text") << tpNumeric << "'12,5'"
                                      << "";
        QTest::newRow("numeric null") << tpNumeric << "null"
                                      << "null";
        // A double from 10^15 up holds more digits than fifteen: it goes out whole or not at all.
        QTest::newRow("numeric 17 digits as a double") << tpNumeric << "12345678901234567.0"
                                                       << "";
        QTest::newRow("numeric 16 digits as a double") << tpNumeric << "1234567890123456.0"
                                                       << "1234567890123456";
        QTest::newRow("numeric 17 digits as an integer") << tpNumeric << "12345678901234567"
                                                         << "";
        QTest::newRow("numeric 15 digits as a double") << tpNumeric << "123456789012345.0"
                                                       << "123456789012345";

        // Integer accepts trimmed text and floats with no fraction; any fraction or text that is
        // not a number is refused.
        QTest::newRow("integer") << tpInteger << "42"
                                 << "42";
        QTest::newRow("integer text") << tpInteger << "' 7 '"
                                      << "7";
        QTest::newRow("integer whole float") << tpInteger << "3.0"
                                             << "3";
        QTest::newRow("integer fraction") << tpInteger << "2.5"
                                          << "";
        QTest::newRow("integer not a number") << tpInteger << "'x'"
                                              << "";
        QTest::newRow("integer null") << tpInteger << "null"
                                      << "null";

        // Boolean accepts S/N, 1/0 and true/false, trimmed and in any case. Other numbers such as
        // 2, and other words, are refused.
        QTest::newRow("boolean S") << tpBoolean << "'S'"
                                   << "true";
        QTest::newRow("boolean n") << tpBoolean << "' n '"
                                   << "false";
        QTest::newRow("boolean text 1") << tpBoolean << "'1'"
                                        << "true";
        QTest::newRow("boolean 0") << tpBoolean << "0"
                                   << "false";
        QTest::newRow("boolean 1") << tpBoolean << "1"
                                   << "true";
        QTest::newRow("boolean true") << tpBoolean << "'true'"
                                      << "true";
        QTest::newRow("boolean FALSE") << tpBoolean << "'FALSE'"
                                       << "false";
        QTest::newRow("boolean 2") << tpBoolean << "2"
                                   << "";
        QTest::newRow("boolean x") << tpBoolean << "'x'"
                                   << "";
        QTest::newRow("boolean null") << tpBoolean << "null"
                                      << "null";

        // Dates are written as ISO year-month-day with any time dropped. Text in ISO or
        // day/month/year form is read as well.
        QTest::newRow("date column") << tpDate << dia << "\"2026-12-15\"";
        QTest::newRow("date drops the time") << tpDate << momento << "\"2026-12-15\"";
        QTest::newRow("date ISO text") << tpDate << "'2026-03-01'"
                                       << "\"2026-03-01\"";
        QTest::newRow("date Brazilian text") << tpDate << "'01/03/2026'"
                                             << "\"2026-03-01\"";
        QTest::newRow("date not a date") << tpDate << "'amanhã'"
                                         << "";
        QTest::newRow("date null") << tpDate << "null"
                                   << "null";
        // Days without a local midnight in America/Sao_Paulo (daylight saving began at 00:00).
        QTest::newRow("date DST start 2018") << tpDate << "'2018-11-04'"
                                             << "\"2018-11-04\"";
        QTest::newRow("date DST start 2016") << tpDate << "'16/10/2016'"
                                             << "\"2016-10-16\"";
        // A time inside the skipped daylight-saving hour comes out exactly as given, in ISO form
        // with a T and seconds.
        QTest::newRow("datetime DST start") << tpDateTime << "'2018-11-04 00:30:00'"
                                            << "\"2018-11-04T00:30:00\"";
        QTest::newRow("datetime DST end eve") << tpDateTime << "'17/02/2018 23:59:59'"
                                              << "\"2018-02-17T23:59:59\"";

        QTest::newRow("datetime column") << tpDateTime << momento << "\"2026-12-15T13:45:10\"";
        QTest::newRow("datetime midnight") << tpDateTime << dia << "\"2026-12-15T00:00:00\"";
        QTest::newRow("datetime null") << tpDateTime << "null"
                                       << "null";

        // Strings are trimmed, so blank text becomes an empty string. Numbers and dates become
        // text: 10.50 gives 10.5, and dates keep the ISO forms used by the date types.
        QTest::newRow("string trimmed") << tpString << "'  Rua das Flores, 10  '"
                                        << "\"Rua das Flores, 10\"";
        QTest::newRow("string blank") << tpString << "'   '"
                                      << "\"\"";
        QTest::newRow("string integer") << tpString << "12345"
                                        << "\"12345\"";
        QTest::newRow("string decimal") << tpString << "10.50"
                                        << "\"10.5\"";
        QTest::newRow("string date") << tpString << dia << "\"2026-12-15\"";
        QTest::newRow("string date-time") << tpString << momento << "\"2026-12-15T13:45:10\"";
        QTest::newRow("string null") << tpString << "null"
                                     << "null";
    }
    // Each row reads one value aliased V through a one-entry table that maps it to the field
    // Campo.
    void valueFormats()
    {
        QFETCH(TJSONTipoCampo, tipo);
        QFETCH(QString, expressao);
        QFETCH(QString, esperado);
        TMapaCampos m;
        m.AddObject("V", new TDeDadosParaJSON("V", "Campo", tipo));
        auto q = Abrir("select " + expressao + " as V");
        // An empty expected text means the conversion must throw, with a message naming both the
        // column and the field.
        if (esperado.isEmpty()) {
            const QString erro = Mensagem([&] { ObjetoJSON(*q, &m); });
            QVERIFY2(erro.contains("\"V\"") && erro.contains("\"Campo\""), qPrintable(erro));
            return;
        }
        const QJsonObject o = ObjetoJSON(*q, &m);
        // The object must hold the mapped field and nothing else.
        QCOMPARE(o.keys(), QStringList{"Campo"});
        // Values compare as JSON values, so the expected 1234567.90 equals the number 1234567.9.
        QCOMPARE(o.value("Campo"), Json(esperado));
    }

    // Compact output writes the rounded money as a JSON number, so the cents' trailing zero is
    // lost and .895 appears as .9.
    void moneyTravelsAsItsCents()
    {
        TMapaCampos m;
        m.AddObject("V", new TDeDadosParaJSON("V", "TituloValor", tpMoney));
        auto q = Abrir("select 1234567.895 as V");
        const QByteArray texto = DocumentoJSON(*q, &m).toJson(QJsonDocument::Compact);
        QCOMPARE(texto, QByteArray(R"({"TituloValor":1234567.9})"));
    }

    void missingColumnIsNamed()
    {
        TMapaCampos m;
        m.AddObject("V", new TDeDadosParaJSON("V", "Campo", tpString));
        // Column V exists, so the error names the first missing column, NAO_EXISTE, together with
        // its field.
        m.AddObject("NAO_EXISTE", new TDeDadosParaJSON("NAO_EXISTE", "TituloValor", tpMoney));
        auto q = Abrir("select 'a' as V");
        QCOMPARE(Mensagem([&] { ObjetoJSON(*q, &m); }),
                 QString("A coluna \"NAO_EXISTE\" (campo \"TituloValor\" do boleto) não existe na consulta."));

        // The query has only the account table's first column, so the error names its second
        // entry. This shows that a name-keyed entry reads the column of the same name.
        auto conta = Abrir("select '341' as ContaCodigoBanco");
        QCOMPARE(Mensagem([&] { ObjetoJSON(*conta, MapaCamposConta); }),
                 QString("A coluna \"ContaAgencia\" (campo \"ContaAgencia\" do boleto) não existe na consulta."));
    }

    void closedOrEmptyQueryIsRefused()
    {
        // The query is built but not opened, so the first call must report a closed query. After
        // Open, the filter on id 0 matches no row.
        auto q = db::NewQuery("Data_Base");
        q->SQL() << "select valor as VALOR from talvo_ven.t_boleto where id = 0";
        QCOMPARE(Mensagem([&] { ObjetoJSON(*q, MapaCamposImpressao); }),
                 QString("A consulta dos dados do boleto não está aberta."));
        q->Open();
        QCOMPARE(Mensagem([&] { ObjetoJSON(*q, MapaCamposImpressao); }),
                 QString("A consulta dos dados do boleto não trouxe nenhum registro."));
        // The query is open but empty, yet the null table is what gets reported, so the table is
        // checked before the record count.
        QCOMPARE(Mensagem([&] { ObjetoJSON(*q, nullptr); }), QString("A tabela de campos do boleto não foi criada."));
    }

    void titleDocument()
    {
        // Selects 'x' for every title entry that has a column; the loop below swaps in real values
        // for a few of them by name.
        QStringList colunas;
        for (const TEntrada& e : Titulo)
            if (!e.Coluna.isEmpty()) colunas << QStringLiteral("'x' as %1").arg(e.Coluna);
        const QMap<QString, QString> valores = {
            {"CONTA_CORRENTE_DEFAULT", "12345"},
            {"NOME_CLIENTE", "'  Frigorífico Boa Carne Ltda  '"},
            {"DATA_EMISSAO", "b.momento"},
            {"DATA_VENCIMENTO", "b.dia"},
            {"VALOR", "b.valor"},
            {"DESCONTO", "null"},
        };
        for (QString& c : colunas) {
            // section(' ', 2) takes the third space-separated word of "'x' as NAME", which is the
            // column name.
            const QString nome = c.section(' ', 2);
            if (valores.contains(nome)) c = valores[nome] + " as " + nome;
        }
        auto q = Abrir("select " + colunas.join(", ") + " from talvo_ven.t_boleto b where b.id = 1");
        // Entries without a column are absent. The name is trimmed, 12345 becomes text, the
        // date-time and date columns keep or drop the time as their types say, money is rounded,
        // and the null DESCONTO stays null.
        const QJsonDocument esperado = QJsonDocument::fromJson(R"({
            "TituloLocalPagamento": "x", "CedenteContaNumero": "12345", "CedenteContaNumeroDV": "x",
            "CedenteConvenioNumero": "x", "CedenteContaCodigoBanco": "x", "SacadoCPFCNPJ": "x", "SacadoEmail": "x",
            "SacadoEnderecoNumero": "x", "SacadoEnderecoBairro": "x", "SacadoEnderecoCep": "x",
            "SacadoEnderecoCidade": "x", "SacadoEnderecoComplemento": "x", "SacadoEnderecoLogradouro": "x",
            "SacadoEnderecoPais": "x", "SacadoEnderecoUf": "x", "SacadoNome": "Frigorífico Boa Carne Ltda",
            "SacadoTelefone": "x", "SacadoCelular": "x", "TituloDataEmissao": "2026-12-15T13:45:10",
            "TituloDataVencimento": "2026-12-15", "TituloNossoNumero": "x", "TituloNumeroDocumento": "x",
            "TituloValor": 1234567.90, "TituloAceite": "x", "TituloDocEspecie": "x", "TituloDataDesconto": "x",
            "TituloValorDescontoTaxa": null, "TituloCodigoMulta": "x", "TituloDataMulta": "x",
            "TituloValorMultaTaxa": "x", "TituloCodProtesto": "x", "TituloPrazoProtesto": "x"
        })");
        QVERIFY(esperado.isObject());
        // Documents compare as whole JSON objects, so key order does not matter.
        QCOMPARE(DocumentoJSON(*q, MapaCamposTitulo), esperado);
    }

    void documentsNamedByTheirKeys()
    {
        auto impressao = Abrir("select 2 as TIPO_IMPRESSAO_PLUGBOLETO");
        // The integer type writes 2 as a number, not as text.
        QCOMPARE(DocumentoJSON(*impressao, MapaCamposImpressao), QJsonDocument::fromJson(R"({"TipoImpressao": 2})"));

        // ContaCodigoBanco arrives as a number, but its string type writes "341". The null stays
        // null, a single space becomes an empty string, and 'S' and 0 become true and false.
        auto conta = Abrir("select 341 as ContaCodigoBanco, '0001' as ContaAgencia, '9' as ContaAgenciaDV, "
                           "'123456' as ContaNumero, '7' as ContaNumeroDV, 'CORRENTE' as ContaTipo, "
                           "null as ContaCodigoBeneficiario, ' ' as ContaCodigoEmpresa, 'S' as ContaValidacaoAtiva, "
                           "0 as ContaImpressaoAtualizada");
        QCOMPARE(DocumentoJSON(*conta, MapaCamposConta), QJsonDocument::fromJson(R"({
            "ContaCodigoBanco": "341", "ContaAgencia": "0001", "ContaAgenciaDV": "9", "ContaNumero": "123456",
            "ContaNumeroDV": "7", "ContaTipo": "CORRENTE", "ContaCodigoBeneficiario": null,
            "ContaCodigoEmpresa": "", "ContaValidacaoAtiva": true, "ContaImpressaoAtualizada": false})"));
    }
};

QTEST_MAIN(tst_DeDadosParaJSON)
#include "tst_dedadosparajson.moc"
