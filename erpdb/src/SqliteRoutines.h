#pragma once
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// The ERP database on SQLite: one file per schema, attached under the schema's name on every
// connection, and the ERP's routines as SQL functions of the connection. Oracle's package
// routines become functions named schema_package_routine:
//   sysdate()                                   server clock, 'YYYY-MM-DD HH:MM:SS' (see erpdb::ServerNow)
//   db_user()                                   the connection's user (Oracle's USER)
//   talvo_pkg_talvo_get_empresa()               the session's current company (0 until set)
//   talvo_pkg_talvo_set_empresa(n)              makes n the session's current company
//   talvo_permissao_empresa(n)                  1 when the session's user may see company n, else 0
//   talvo_pkg_erro_mensagem_erro(text)          the user text for a raw message, else the raw text
//   talvo_set_nls_parameters()                  session language and formats (recorded only)
//   talvo_set_role(role, password)              SET ROLE ... IDENTIFIED BY ...
//   talvo_fis_pkg_inconsistencia_contabil_grava_inconsistencia()
//   talvo_fis_pkg_inconsistencia_contabil_zera_inconsistencia()
//   erpdb_session(key)                          'user', 'role', 'nls' (test probe of the session state)
namespace erpdb::sqlite {

// Schemas in the order their scripts are applied.
const QStringList& Schemas();
QString MainFile(const QString& folder);
QString SchemaFile(const QString& folder, const QString& schema);

// Opens `db` (a QSQLITE connection) on an existing ERP database folder; throws EDatabaseError.
void OpenConnection(QSqlDatabase& db, const QString& folder, const QString& user, int busyTimeoutMs);
// Attaches the schema files and registers the routines on a raw connection.
void PrepareConnection(sqlite3* h, const QString& folder, const QString& user);
sqlite3* RawHandle(const QSqlDatabase& db);
// Runs a script of several statements; throws EDatabaseError with SQLite's message.
void Exec(sqlite3* h, const QString& sql);

}   // namespace erpdb::sqlite
