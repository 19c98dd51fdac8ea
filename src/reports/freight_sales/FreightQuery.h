#pragma once
// Statement of Q_Relatorio, the one query of the sales freight report.
#include "platform/db/Dialect.h"

#include <QString>
#include <QStringList>

namespace platform::db {
class TQuery;
}

namespace FreightQuery {

// Names of the five parameters, as the report window binds them:
// EMPRESA (float, 0 = all), TRANSPORTADORA (float, 0 = all), DATA_INICIAL and DATA_FINAL (dates,
// both days included from midnight), PLACA_VEICULO (text, "TODAS" or null = all).
const QStringList& ParameterNames();

// Result columns in the order the statement returns them.
const QStringList& ColumnNames();

// The statement: Oracle text, and the form that SQLite and PostgreSQL run (the same rows in an order of
// work their planners handle well).
// Registered in the statement catalog the first time it is asked for, so a query holding the
// Oracle lines runs the engine's form.
const platform::db::TStatement& Statement();

// The text for one engine.
QString Text(platform::db::TEngine engine);

// The Oracle text as it runs on an engine, word for word apart from the permission routine: the form
// that the engine's own text must give the same rows as.
QString ReferenceText(platform::db::TEngine engine);

// The Oracle text as lines, for a query's SQL list.
QStringList OracleLines();

// The plate parameter from the plate field's text: blanks and "-" removed, "TODAS" when empty.
QString PlateParameter(const QString& fieldText);

// The report's filters bound to the query's parameters: company and carrier codes (0 = all), the first
// and last invoicing days, and the plate field's text (through PlateParameter).
void Bind(platform::db::TQuery& query, double empresa, double transportadora, double dataInicial, double dataFinal,
          const QString& plateFieldText);

}   // namespace FreightQuery
