#include "json/UDeDadosParaJSON.h"

#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

using platform::app::EConvertError;
using platform::app::EDatabaseError;
using platform::db::TField;
using platform::db::TFieldType;
using platform::db::TQuery;

// ---------------------------------------------------------------- field descriptor and tables

TDeDadosParaJSON::TDeDadosParaJSON(const QString& ANomeColunaDataSet, const QString& ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(ANomeColunaDataSet), FNomeColunaAPI(ANomeColunaAPI), FTipoDoCampoJSON(ATipoDoCampoJSon)
{}

TDeDadosParaJSON::~TDeDadosParaJSON() noexcept(false) = default;

namespace {
// delete runs the deallocation even when the destructor throws, so a failed release leaks nothing.
void Liberar(TDeDadosParaJSON* objeto) noexcept
{
    try {
        delete objeto;
    } catch (...) {}
}
}   // namespace

TMapaCampos::~TMapaCampos() { Clear(); }

int TMapaCampos::AddObject(const QString& S, TDeDadosParaJSON* AObject)
{
    try {
        FItens.push_back(TItem{S, AObject});
    } catch (...) {
        Liberar(AObject);
        throw;
    }
    return Count() - 1;
}

const QString& TMapaCampos::Strings(int Index) const { return FItens.at(static_cast<size_t>(Index)).Chave; }

TDeDadosParaJSON* TMapaCampos::Objects(int Index) const { return FItens.at(static_cast<size_t>(Index)).Objeto; }

int TMapaCampos::IndexOf(const QString& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItens[static_cast<size_t>(i)].Chave == S) return i;
    return -1;
}

void TMapaCampos::Clear()
{
    std::vector<TItem> itens;
    itens.swap(FItens);
    for (TItem& item : itens) Liberar(item.Objeto);
}

TMapaCampos* MapaCamposTitulo = nullptr;
TMapaCampos* MapaCamposImpressao = nullptr;
TMapaCampos* MapaCamposCedente = nullptr;
TMapaCampos* MapaCamposConta = nullptr;
TMapaCampos* MapaCamposConvenio = nullptr;

namespace {
using enum TJSONTipoCampo;

void Campo(TMapaCampos& mapa, const QString& chave, const QString& coluna, const QString& api, TJSONTipoCampo tipo)
{
    mapa.AddObject(chave, new TDeDadosParaJSON(coluna, api, tipo));
}

// Key and source column are the same; no column means an empty key.
void Titulo(TMapaCampos& m, const QString& coluna, const QString& api, TJSONTipoCampo tipo = tpString)
{
    Campo(m, coluna, coluna, api, tipo);
}

// Key is the JSON field itself.
void PorNome(TMapaCampos& m, const QString& api, TJSONTipoCampo tipo = tpString) { Campo(m, api, QString(), QString(), tipo); }

void PreencherTitulo(TMapaCampos& m)
{
    Titulo(m, "LOCAL_PAGAMENTO", "TituloLocalPagamento");
    Titulo(m, "CONTA_CORRENTE_DEFAULT", "CedenteContaNumero");
    Titulo(m, "DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV");
    Titulo(m, "ID_ESPECIE_COBRANCA", "CedenteConvenioNumero");
    Titulo(m, "CODIGO_BANCO", "CedenteContaCodigoBanco");
    Titulo(m, "CNPJ_CLIENTE", "SacadoCPFCNPJ");
    Titulo(m, "EMAIL_FINANCEIRO", "SacadoEmail");
    Titulo(m, "ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero");
    Titulo(m, "BAIRRO", "SacadoEnderecoBairro");
    Titulo(m, "CEP", "SacadoEnderecoCep");
    Titulo(m, "CIDADE", "SacadoEnderecoCidade");
    Titulo(m, "COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento");
    Titulo(m, "ENDERECO", "SacadoEnderecoLogradouro");
    Titulo(m, "SacadoEnderecoPais", "SacadoEnderecoPais");
    Titulo(m, "UF", "SacadoEnderecoUf");
    Titulo(m, "NOME_CLIENTE", "SacadoNome");
    Titulo(m, "SacadoTelefone", "SacadoTelefone");
    Titulo(m, "SacadoCelular", "SacadoCelular");
    Titulo(m, "DATA_EMISSAO", "TituloDataEmissao");
    Titulo(m, "DATA_VENCIMENTO", "TituloDataVencimento");
    Titulo(m, "NUMERO_TITULO_BANCO", "TituloNossoNumero");
    Titulo(m, "NUMERO_TITULO", "TituloNumeroDocumento");
    Titulo(m, "VALOR", "TituloValor", tpMoney);
    Titulo(m, "ACEITE_COBRANCA", "TituloAceite");
    Titulo(m, "TituloDocEspecie", "TituloDocEspecie");
    Titulo(m, "", "TituloCodDesconto");
    Titulo(m, "DATA_DESCONTO", "TituloDataDesconto");
    Titulo(m, "DESCONTO", "TituloValorDescontoTaxa");
    for (const char* api : {"TituloCodDesconto2", "TituloDataDesconto2", "TituloValorDescontoTaxa2", "TituloCodigoJuros",
                            "TituloDataJuros", "TituloValorJuros"})
        Titulo(m, "", api);
    Titulo(m, "TituloCodigoMulta", "TituloCodigoMulta");
    Titulo(m, "TituloDataMulta", "TituloDataMulta");
    Titulo(m, "MULTA", "TituloValorMultaTaxa");
    Titulo(m, "TituloCodProtesto", "TituloCodProtesto");
    Titulo(m, "DIAS_PROTESTO", "TituloPrazoProtesto");
    for (const char* api :
         {"TituloCodBaixaDevolucao", "TituloPrazoBaixa", "TituloSacadorAvalista", "TituloSacadorAvalistaEndereco",
          "TituloSacadorAvalistaCidade", "TituloSacadorAvalistaCEP", "TituloSacadorAvalistaUF", "TituloInscricaoSacadorAvalista",
          "TituloEmissaoBoleto", "TituloCategoria", "TituloPostagemBoleto", "TituloCodEmissaoBloqueto", "TituloOutrosAcrescimos",
          "TituloInformacoesAdicionais", "TituloInstrucoes", "TituloParcela", "TituloVariacaoCarteira", "TituloCodigoReferencia",
          "TituloTipoCobranca"})
        Titulo(m, "", api);
}

void PreencherImpressao(TMapaCampos& m) { Titulo(m, "TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger); }

void PreencherCedente(TMapaCampos& m)
{
    for (const char* api : {"CedenteRazaoSocial", "CedenteNomeFantasia", "CedenteCPFCNPJ", "CedenteEnderecoLogradouro",
                            "CedenteEnderecoNumero", "CedenteEnderecoComplemento", "CedenteEnderecoBairro", "CedenteEnderecoCEP",
                            "CedenteEnderecoCidadeIBGE", "CedenteTelefone", "CedenteEmail"})
        PorNome(m, api);
}

void PreencherConta(TMapaCampos& m)
{
    for (const char* api : {"ContaCodigoBanco", "ContaAgencia", "ContaAgenciaDV", "ContaNumero", "ContaNumeroDV", "ContaTipo",
                            "ContaCodigoBeneficiario", "ContaCodigoEmpresa"})
        PorNome(m, api);
    PorNome(m, "ContaValidacaoAtiva", tpBoolean);
    PorNome(m, "ContaImpressaoAtualizada", tpBoolean);
}

void PreencherConvenio(TMapaCampos& m)
{
    for (const char* api : {"ConvenioNumero", "ConvenioDescricao", "ConvenioCarteira", "ConvenioEspecie", "ConvenioPadraoCNAB"})
        PorNome(m, api);
    PorNome(m, "ConvenioReiniciarDiariamente", tpBoolean);
    PorNome(m, "ConvenioNumeroRemessa");
    PorNome(m, "ConvenioUtilizaVan", tpBoolean);
    PorNome(m, "Conta");
    PorNome(m, "ConvenioDensidaDeRemessa", tpInteger);
    for (const char* api : {"ConvenioApiId", "ConvenioApiKey", "ConvenioApiSecret", "ConvenioEstacao"}) PorNome(m, api);
    PorNome(m, "ConvenioNossoNumeroBanco", tpBoolean);
}

// The tables in their building (and freeing) order.
struct TTabela {
    TMapaCampos** Variavel;
    void (*Preencher)(TMapaCampos&);
};
constexpr TTabela Tabelas[] = {
    {&MapaCamposTitulo, PreencherTitulo}, {&MapaCamposImpressao, PreencherImpressao}, {&MapaCamposCedente, PreencherCedente},
    {&MapaCamposConta, PreencherConta},   {&MapaCamposConvenio, PreencherConvenio},
};
}   // namespace

void CriarMapasCampos() noexcept
{
    if (MapaCamposTitulo) return;
    try {
        for (const TTabela& t : Tabelas) {
            auto* mapa = new TMapaCampos;
            *t.Variavel = mapa;
            t.Preencher(*mapa);
        }
    } catch (...) {
        LiberarMapasCampos();
    }
}

void LiberarMapasCampos() noexcept
{
    for (const TTabela& t : Tabelas) {
        TMapaCampos* mapa = *t.Variavel;
        *t.Variavel = nullptr;
        delete mapa;
    }
}

// ---------------------------------------------------------------- conversion of a row
//
// Each entry gives one member of the document, named by the object's NomeColunaAPI or, where that is
// empty, by the key. Its value comes from the column NomeColunaDataSet; in the tables whose key is the
// JSON name (NomeColunaAPI empty) the query gives the column under that same name.
// - An entry without a source column (empty key and column) is left out of the document: the ERP has
//   nothing to say about it and the service takes an absent field as not informed.
// - A column the query lacks is an error that names it; a null column is written as JSON null.
// - tpString: text trimmed of leading and trailing blanks (CHAR columns come padded; inner blanks stay);
//   a blank text stays "". Numbers as plain decimals with "." ("12345", "10.5"), dates as below
//   (date only when there is no time of day).
// - tpNumeric: a JSON number with the column's decimal value, not rounded.
// - tpInteger: a JSON integer; a value with a fraction is an error, not truncated.
// - tpMoney: a JSON number rounded to cents, half away from zero, on the decimal digits of the value
//   (1234567.895 -> 1234567.90, 1.005 -> 1.01), never on its binary form, which would give 1234567.89.
//   JSON carries the number as the double nearest those cents; writers print it in its shortest form,
//   which reads back as exactly those cents (1234567.9 for 1234567.90, 10 for 10.00).
// - tpBoolean: "S"/"N", "1"/"0", "true"/"false" (any case, trimmed), 1/0 or a logical column; anything
//   else is an error.
// - tpDate: "yyyy-MM-dd"; a time of day in the column is dropped. tpDateTime: "yyyy-MM-ddTHH:mm:ss", to
//   the second and without a zone, as the ERP stores it.
// Decimal values are read as text: a text column as written, a floating column through its 15
// significant digits (all a double keeps of a decimal), so 0.1 + 0.2 reads 0.3 and a NUMERIC(15,2)
// amount reads back exactly; from 10^15 up a double is read whole. A number that no double holds exactly,
// or a double from 2^53 up (which may stand for any of several whole numbers), cannot travel as a JSON
// number unchanged, and is an error rather than a silently different amount.

namespace {

struct TDecimal {
    bool Negativo = false;
    QString Digitos;   // no sign, no point, no leading zeros; empty is zero
    int Casas = 0;   // how many of the digits are decimals

    bool Zero() const { return Digitos.isEmpty(); }

    void Normalizar()
    {
        qsizetype i = 0;
        while (i < Digitos.size() && Digitos.at(i) == u'0') ++i;
        Digitos.remove(0, i);
        if (Digitos.isEmpty()) Negativo = false;
    }

    // Plain decimal text, without exponent or superfluous zeros.
    QString Texto() const
    {
        QString d = Digitos;
        if (d.size() <= Casas) d.prepend(QString(Casas + 1 - d.size(), u'0'));
        QString inteira = d.left(d.size() - Casas);
        QString fracao = d.right(Casas);
        while (fracao.endsWith(u'0')) fracao.chop(1);
        QString s = (Negativo ? QStringLiteral("-") : QString()) + inteira;
        if (!fracao.isEmpty()) s += u'.' + fracao;
        return s;
    }

    // Rounded to `casas` decimals, half away from zero, digit by digit.
    TDecimal Arredondado(int casas) const
    {
        TDecimal r = *this;
        if (r.Casas <= casas) {
            r.Digitos += QString(casas - r.Casas, u'0');
            r.Casas = casas;
            r.Normalizar();
            return r;
        }
        const int corte = r.Casas - casas;
        if (r.Digitos.size() <= corte) r.Digitos.prepend(QString(corte + 1 - r.Digitos.size(), u'0'));
        const bool sobe = r.Digitos.at(r.Digitos.size() - corte) >= u'5';
        r.Digitos.chop(corte);
        r.Casas = casas;
        if (sobe) {
            qsizetype i = r.Digitos.size() - 1;
            for (; i >= 0 && r.Digitos.at(i) == u'9'; --i) r.Digitos[i] = u'0';
            if (i < 0) r.Digitos.prepend(u'1');
            else r.Digitos[i] = QChar(r.Digitos.at(i).unicode() + 1);
        }
        r.Normalizar();
        return r;
    }
};

bool LerDecimal(const QString& texto, TDecimal& d)
{
    static const QRegularExpression numero(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d{1,4}))?$)"));
    const QRegularExpressionMatch m = numero.match(texto.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0)) return false;
    d.Negativo = m.captured(1) == u"-";
    d.Digitos = m.captured(2) + m.captured(3);
    d.Casas = static_cast<int>(m.capturedLength(3)) - m.captured(4).toInt();
    if (d.Casas < 0) {
        d.Digitos += QString(-d.Casas, u'0');
        d.Casas = 0;
    }
    d.Normalizar();
    return true;
}

// The decimal value of a number or numeric text; false when the value is neither.
bool Decimal(const QVariant& v, TDecimal& d)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: return LerDecimal(QString::number(v.toLongLong()), d);
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: return LerDecimal(QString::number(v.toULongLong()), d);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double x = v.toDouble();
        if (!std::isfinite(x)) return false;
        // Fifteen significant digits are the decimal that a double stands for (0.1 + 0.2 is 0.3); from 10^15 up a
        // double is a whole number with more digits than that, which fifteen would round away.
        if (std::fabs(x) >= 1e15) return LerDecimal(QString::number(x, 'g', QLocale::FloatingPointShortest), d);
        return LerDecimal(QString::number(x, 'g', 15), d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: return LerDecimal(v.toString(), d);
    default: return false;
    }
}

bool ColunaDeData(const TField& f) { return f.DataType() == TFieldType::ftDate || f.DataType() == TFieldType::ftDateTime; }

bool LerDataHora(const TField& f, const QVariant& v, QDateTime& out)
{
    // Calendar values throughout: a local midnight does not exist on some days.
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: out = platform::app::CalendarDateTime(v.toDateTime()); return out.isValid();
    case QMetaType::QDate: out = platform::app::CalendarDateTime(v.toDate()); return out.isValid();
    default: break;
    }
    if (ColunaDeData(f)) {
        try {
            out = platform::app::CalendarDateTime(f.Value().toDateTime());
            return out.isValid();
        } catch (const platform::app::Exception&) {
            return false;
        }
    }
    if (v.metaType().id() != QMetaType::QString) return false;
    QString s = v.toString().trimmed();
    if (s.size() != 10 && (s.size() != 19 || (s.at(10) != u' ' && s.at(10) != u'T'))) return false;
    const QTime hora = s.size() == 10 ? QTime(0, 0) : QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss"));
    for (const QString& formato : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy")}) {
        const QDate data = QDate::fromString(s.left(10), formato);
        if (data.isValid() && hora.isValid()) {
            out = platform::app::CalendarDateTime(data, hora);
            return true;
        }
    }
    return false;
}

QString TextoData(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd")); }
QString TextoDataHora(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

class TConversor {
public:
    TConversor(const TField& f, const QVariant& v, const QString& campo) : FField(f), FValor(v), FCampo(campo) {}

    QJsonValue Converter(TJSONTipoCampo tipo) const
    {
        switch (tipo) {
        case tpString: return Texto();
        case tpNumeric: return Numero(NumeroDecimal(QStringLiteral("um número")));
        case tpInteger: return Inteiro();
        case tpBoolean: return Logico();
        case tpDate: return TextoData(DataHora(QStringLiteral("uma data")));
        case tpDateTime: return TextoDataHora(DataHora(QStringLiteral("uma data e hora")));
        case tpMoney: return Numero(NumeroDecimal(QStringLiteral("um valor monetário")).Arredondado(2));
        }
        return QJsonValue();
    }

private:
    const TField& FField;
    const QVariant& FValor;
    const QString& FCampo;

    [[noreturn]] void Invalido(const QString& esperado) const
    {
        throw EConvertError(QStringLiteral("O valor \"%1\" da coluna \"%2\" (campo \"%3\" do boleto) não é %4.")
                                .arg(FValor.toString(), FField.FieldName(), FCampo, esperado));
    }

    QString Texto() const
    {
        const int tipo = FValor.metaType().id();
        if (ColunaDeData(FField) || tipo == QMetaType::QDateTime || tipo == QMetaType::QDate) {
            QDateTime dt;
            if (!LerDataHora(FField, FValor, dt)) Invalido(QStringLiteral("uma data"));
            return dt.time() == QTime(0, 0) ? TextoData(dt) : TextoDataHora(dt);
        }
        switch (tipo) {
        case QMetaType::QString: return FValor.toString().trimmed();
        case QMetaType::QByteArray: return QString::fromUtf8(FValor.toByteArray()).trimmed();
        case QMetaType::Bool: return FValor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default: break;
        }
        TDecimal d;
        if (Decimal(FValor, d)) return d.Texto();
        return FValor.toString().trimmed();
    }

    TDecimal NumeroDecimal(const QString& esperado) const
    {
        TDecimal d;
        if (FValor.metaType().id() == QMetaType::Bool || !Decimal(FValor, d)) Invalido(esperado);
        return d;
    }

    QJsonValue Numero(const TDecimal& d) const
    {
        const double x = d.Texto().toDouble();
        if (!std::isfinite(x)) Invalido(QStringLiteral("um número que caiba num número JSON"));
        // A JSON number is read as a double: the value goes out only when that double is the value itself, and
        // below 2^53, where a double still tells every whole number from the next.
        TDecimal escrito;
        if (!LerDecimal(QString::number(x, 'g', QLocale::FloatingPointShortest), escrito) || escrito.Texto() != d.Texto() ||
            std::fabs(x) >= 9007199254740992.0)
            throw EConvertError(QStringLiteral("O valor \"%1\" da coluna \"%2\" (campo \"%3\" do boleto) não cabe "
                                               "exatamente num número JSON.")
                                    .arg(d.Texto(), FField.FieldName(), FCampo));
        return x;
    }

    QJsonValue Inteiro() const
    {
        const TDecimal d = NumeroDecimal(QStringLiteral("um número inteiro"));
        if (d.Arredondado(0).Texto() != d.Texto()) Invalido(QStringLiteral("um número inteiro"));
        bool ok = false;
        const qint64 n = d.Texto().toLongLong(&ok);
        if (!ok) Invalido(QStringLiteral("um número inteiro"));
        return n;
    }

    QJsonValue Logico() const
    {
        if (FValor.metaType().id() == QMetaType::Bool) return FValor.toBool();
        const QString esperado = QStringLiteral("um valor lógico (S/N, 1/0 ou true/false)");
        if (FValor.metaType().id() == QMetaType::QString) {
            const QString s = FValor.toString().trimmed().toUpper();
            if (s == u"S" || s == u"1" || s == u"TRUE") return true;
            if (s == u"N" || s == u"0" || s == u"FALSE") return false;
            Invalido(esperado);
        }
        TDecimal d;
        if (!Decimal(FValor, d)) Invalido(esperado);
        if (d.Zero()) return false;
        if (d.Texto() == u"1") return true;
        Invalido(esperado);
    }

    QDateTime DataHora(const QString& esperado) const
    {
        QDateTime dt;
        if (!LerDataHora(FField, FValor, dt)) Invalido(esperado);
        return dt;
    }
};

}   // namespace

QJsonObject ObjetoJSON(TQuery& Query, const TMapaCampos* Mapa)
{
    if (!Mapa) throw EDatabaseError(QStringLiteral("A tabela de campos do boleto não foi criada."));
    if (!Query.Active()) throw EDatabaseError(QStringLiteral("A consulta dos dados do boleto não está aberta."));
    if (Query.CurrentRow() < 0)
        throw EDatabaseError(QStringLiteral("A consulta dos dados do boleto não trouxe nenhum registro."));
    QJsonObject documento;
    for (int i = 0; i < Mapa->Count(); ++i) {
        const TDeDadosParaJSON* campo = Mapa->Objects(i);
        const QString nome = campo->NomeColunaAPI().isEmpty() ? Mapa->Strings(i) : campo->NomeColunaAPI();
        QString coluna = campo->NomeColunaDataSet();
        if (coluna.isEmpty() && campo->NomeColunaAPI().isEmpty()) coluna = Mapa->Strings(i);
        if (coluna.isEmpty() || nome.isEmpty()) continue;
        const TField* f = Query.FindField(coluna);
        if (!f)
            throw EDatabaseError(
                QStringLiteral("A coluna \"%1\" (campo \"%2\" do boleto) não existe na consulta.").arg(coluna, nome));
        // Read before the field's own conversions, which could round a decimal or turn bad text into 0.
        const QVariant valor = Query.State() == TQuery::TDataSetState::dsEdit ? f->Value()
                                                                              : Query.RawValue(Query.CurrentRow(), f->Index());
        documento.insert(nome,
                         valor.isNull() ? QJsonValue(QJsonValue::Null)
                                        : TConversor(*f, valor, nome).Converter(campo->TipoDoCampoJSON()));
    }
    return documento;
}

QJsonDocument DocumentoJSON(TQuery& Query, const TMapaCampos* Mapa) { return QJsonDocument(ObjetoJSON(Query, Mapa)); }
