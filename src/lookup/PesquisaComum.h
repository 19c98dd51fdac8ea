#pragma once
// What the lookup dialogs share: the statement markers and the way a search or a sort edits the
// statement lines between them, the comparison built from the user's choice, and the few
// engine-dependent pieces of those lines.
#include "platform/db/Dialect.h"
#include "platform/db/Strings.h"

#include <QString>
#include <QVariant>

namespace platform::db {
class TQuery;
}

// Style of a lookup dialog.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace lookup {

using platform::db::TEngine;
using platform::db::TStrings;

inline const QString MarcadorWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString MarcadorOrderBy = QStringLiteral("/* Clausula ORDER BY */");

// The typed value never becomes SQL text: the filter line names this parameter instead.
inline const QString ParametroValor = QStringLiteral("PG_VALOR");

// Which case radio button is checked.
enum class TModoCaixa { Maiusculas, Minusculas, Identico };

// A column name as a quoted SQL identifier, inner double quotes doubled.
QString NomeEntreAspas(const QString& nome);

// The comparison part of a filter line and the value it is bound to.
struct TComparacao {
    QString Texto;   // e.g. "LIKE :PG_VALOR "
    QString Valor;   // e.g. "12%"
    bool ComparaTexto = false;   // a LIKE comparison, which needs a text operand on strict engines
};
// "Contendo", "Iniciado" and "Finalizado" compare with LIKE; any other text is the operator itself.
TComparacao Predicado(const QString& operador, const QString& valor);

// The left-hand side of the filter line for a column, a case mode and a comparison.
QString ExpressaoColuna(TEngine engine, const QString& coluna, TModoCaixa modo, bool comparaTexto);
// A LIKE comparison as the engine must be given it to compare case-sensitively.
TComparacao ComparacaoNoMotor(TEngine engine, TComparacao c);

struct TFiltro {
    QString Linha;   // "WHERE Upper(\"Código\") LIKE :PG_VALOR "
    QString Valor;   // bound to ParametroValor
};
TFiltro MontaFiltro(TEngine engine, const QString& coluna, const QString& operador, const QString& valor, TModoCaixa modo);

// Index of the last line containing `marcador`; 0 when none does.
int UltimaLinhaCom(const TStrings& sql, const QString& marcador);
// Replaces whatever sits between the two markers by the WHERE marker and `linhaFiltro`,
// keeping the ORDER BY marker and what follows it.
void TrocaFiltro(TStrings& sql, const QString& linhaFiltro);
// Replaces the ORDER BY marker and everything after it by the marker and an ascending sort line.
void TrocaOrdem(TStrings& sql, const QString& campo);

// Writes the filter into the query's statement and binds the typed value.
void AplicaFiltro(platform::db::TQuery& query, const QString& coluna, const QString& operador, const QString& valor,
                  TModoCaixa modo);
// The engine the query's database talks to.
TEngine MotorDe(platform::db::TQuery& query);

// A title-click sort of a statement written as free text: the caller's WHERE is kept, the ORDER BY
// becomes the clicked column, ascending and descending in turn.
QString OrdenaTexto(const QString& texto, const QString& campo);

}   // namespace lookup
