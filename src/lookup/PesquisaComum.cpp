/*
 * Builds and places the SQL for the lookup dialogs' searches and sorts. Predicado turns the chosen
 * operator and typed text into a comparison on the PG_VALOR parameter. ExpressaoColuna and
 * ComparacaoNoMotor adapt the column side and a LIKE to the engine, and MontaFiltro puts the
 * pieces into one WHERE line. TrocaFiltro and TrocaOrdem edit the statement lines around the
 * comment markers. AplicaFiltro runs these in order on an open dialog's query.
 */
#include "lookup/PesquisaComum.h"

#include "platform/app/Formatting.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace lookup {

QString NomeEntreAspas(const QString& nome)
{
    QString n = nome;
    // For example, a"b becomes "a""b".
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

TComparacao Predicado(const QString& operador, const QString& valor)
{
    const QString v = platform::app::Trim(valor);
    const QString marca = u':' + ParametroValor + u' ';
    // For example, Iniciado with " 12 " trims to 12 and gives {"LIKE :PG_VALOR ", "12%", true}.
    // Operator "=" gives {"= :PG_VALOR ", "12", false}.
    if (operador == QLatin1String("Contendo")) return {QStringLiteral("LIKE ") + marca, u'%' + v + u'%', true};
    if (operador == QLatin1String("Iniciado")) return {QStringLiteral("LIKE ") + marca, v + u'%', true};
    if (operador == QLatin1String("Finalizado")) return {QStringLiteral("LIKE ") + marca, u'%' + v, true};
    return {operador + u' ' + marca, v, false};
}

// The engine-dependent pieces of a filter line live here and nowhere else.
namespace {

// The column as text: Oracle and SQLite convert implicitly; PostgreSQL wants it said.
QString ComoTexto(TEngine engine, const QString& coluna)
{
    // For example, "Nome" becomes CAST("Nome" AS TEXT) on PostgreSQL and stays "Nome" elsewhere.
    if (engine == TEngine::PostgreSQL) return QStringLiteral("CAST(%1 AS TEXT)").arg(coluna);
    return coluna;
}

// SQLite's LIKE ignores the case of a-z; GLOB does not, so a LIKE pattern is rewritten for it.
QString LikeParaGlob(const QString& padrao)
{
    QString out;
    out.reserve(padrao.size() + 8);
    for (QChar c : padrao) {
        switch (c.unicode()) {
        // LIKE wildcards become GLOB wildcards, and GLOB's own special characters are bracketed so
        // they match literally. For example, a*% becomes a[*]*.
        case '%': out += u'*'; break;
        case '_': out += u'?'; break;
        case '*': out += QStringLiteral("[*]"); break;
        case '?': out += QStringLiteral("[?]"); break;
        case '[': out += QStringLiteral("[[]"); break;
        default: out += c;
        }
    }
    return out;
}

}   // namespace

QString ExpressaoColuna(TEngine engine, const QString& coluna, TModoCaixa modo, bool comparaTexto)
{
    const QString nome = NomeEntreAspas(coluna);
    switch (modo) {
    case TModoCaixa::Maiusculas: return QStringLiteral("Upper(") + ComoTexto(engine, nome) + u')';
    case TModoCaixa::Minusculas: return QStringLiteral("Lower(") + ComoTexto(engine, nome) + u')';
    case TModoCaixa::Identico: break;
    }
    // As typed, the column is cast only for a LIKE comparison, since a plain comparison keeps the
    // column's own type.
    return comparaTexto ? ComoTexto(engine, nome) : nome;
}

TComparacao ComparacaoNoMotor(TEngine engine, TComparacao c)
{
    // On SQLite every LIKE becomes GLOB, whatever the case mode, with the value's wildcards
    // rewritten to match.
    if (engine == TEngine::SQLite && c.ComparaTexto) {
        c.Texto = QStringLiteral("GLOB :") + ParametroValor + u' ';
        c.Valor = LikeParaGlob(c.Valor);
    }
    return c;
}

TFiltro MontaFiltro(TEngine engine, const QString& coluna, const QString& operador, const QString& valor, TModoCaixa modo)
{
    QString v = valor;
    // The value is cased the same way as Upper or Lower on the column, and before Predicado adds
    // its wildcards. For example, SQLite, Código, Iniciado, ab, as typed gives WHERE "Código" GLOB
    // :PG_VALOR bound to ab*.
    if (modo == TModoCaixa::Maiusculas) v = platform::app::UpperCase(v);
    else if (modo == TModoCaixa::Minusculas) v = platform::app::LowerCase(v);
    const TComparacao c = ComparacaoNoMotor(engine, Predicado(operador, v));
    return {QStringLiteral("WHERE ") + ExpressaoColuna(engine, coluna, modo, c.ComparaTexto) + u' ' + c.Texto, c.Valor};
}

int UltimaLinhaCom(const TStrings& sql, const QString& marcador)
{
    int pos = 0;
    for (int i = 0; i < sql.Count(); ++i)
        if (sql[i].contains(marcador)) pos = i;
    return pos;
}

void TrocaFiltro(TStrings& sql, const QString& linhaFiltro)
{
    const int posWhere = UltimaLinhaCom(sql, MarcadorWhere);
    const int posOrder = UltimaLinhaCom(sql, MarcadorOrderBy);
    // Removes every line from the WHERE marker up to the ORDER BY marker. For example, with
    // [SELECT, W-marker, old WHERE, O-marker, ORDER BY], posWhere 1 and posOrder 3 delete two
    // lines, and the inserts give [SELECT, W-marker, new line, O-marker, ORDER BY].
    if (posOrder > posWhere)
        for (int i = 0; i < posOrder - posWhere; ++i) sql.Delete(posWhere);
    sql.Insert(posWhere, MarcadorWhere);
    sql.Insert(posWhere + 1, linhaFiltro);
}

void TrocaOrdem(TStrings& sql, const QString& campo)
{
    const int posOrder = UltimaLinhaCom(sql, MarcadorOrderBy);
    while (sql.Count() > posOrder) sql.Delete(sql.Count() - 1);
    sql.Add(MarcadorOrderBy);
    sql.Add(QStringLiteral("ORDER BY ") + NomeEntreAspas(campo));
}

// The engine is found through the database registered under the query's DatabaseName.
TEngine MotorDe(platform::db::TQuery& query) { return platform::db::TDatabase::ByName(query.DatabaseName()).Engine(); }

void AplicaFiltro(platform::db::TQuery& query, const QString& coluna, const QString& operador, const QString& valor,
                  TModoCaixa modo)
{
    // Closed first: a search that fails at any later step leaves an empty grid, never the old rows.
    query.Close();
    // The filter line is built for the engine of the query's own database.
    const TFiltro f = MontaFiltro(MotorDe(query), coluna, operador, valor, modo);
    TrocaFiltro(query.SQL(), f.Linha);
    // Bound only after TrocaFiltro has put the line that names the parameter into the statement.
    query.ParamByName(ParametroValor).AsString(f.Valor);
}

QString OrdenaTexto(const QString& texto, const QString& campo)
{
    const QString minusculo = texto.toLower();
    const int w = minusculo.indexOf(QLatin1String("where")) + 1;   // 1-based, 0 when absent
    const int o = minusculo.indexOf(QLatin1String("order by")) + 1;
    const int n = texto.size();
    // Copy(s, inicio, quantos) with 1-based positions; nothing for a count below one.
    auto copia = [&](int inicio, int quantos) { return quantos > 0 ? texto.mid(inicio - 1, quantos) : QString(); };

    QString cabeca = w > 0 ? copia(1, w - 1) : o > 0 ? copia(1, o - 1) : texto;
    QString condicao;
    // w + 6 is the first character after "where " and o + 9 the first after "order by ". The
    // condition is the text between these two keywords.
    if (w > 0 && o > 0) condicao = copia(w + 6, o - (w + 6));
    else if (w > 0) condicao = copia(w + 6, n - 2 - (w + 6) + 1);
    const QString ordemAntiga = o > 0 ? copia(o + 9, n - 2 - (o + 9) + 1) : QString();

    QString novo = cabeca;
    if (!condicao.isEmpty()) novo += QStringLiteral(" where ") + platform::app::Trim(condicao);
    const QString nome = NomeEntreAspas(campo);
    const QString asc = QStringLiteral(" ASC /* ORDER ASC */");
    const QString desc = QStringLiteral(" DESC /* ORDER DESC */");
    // Descending only when the text already sorts by this column with the ascending tag; any other
    // case starts ascending, so repeated clicks alternate.
    const QString direcao = texto.contains(QStringLiteral(" order by ") + nome + asc) ? desc : asc;
    if (ordemAntiga != nome) novo += QStringLiteral(" order by ") + nome + direcao;
    return novo;
}

}   // namespace lookup
