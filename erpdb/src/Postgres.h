#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The ERP database on PostgreSQL: the schemas as real schemas, the routines as functions
// (packages become schemas named owner_package, see erpdb/schema/postgres/talvo.routines.sql),
// TALVO_USER as a group role that every account of the ERP belongs to.
namespace erpdb::pg {

// Where a PostgreSQL server is reached with an account that may create databases and roles.
struct TServer {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;   // never logged
    QString Database;   // maintenance database the administrative connection uses
};

// The test cluster: VEN124_PG_HOST/PORT/USER/DB (and VEN124_PG_PASSWORD), else the settings file that
// erpdb/pg/cluster.sh writes into the build folder. Throws EDatabaseError with a clear text when neither is there.
TServer TestServer();

// The schema scripts in the order a new database gets them (table scripts of every schema, then the
// PostgreSQL-only scripts): pairs of (name, text). A table script without a PostgreSQL version of its own
// is converted from the embedded engine's script.
QList<QPair<QString, QString>> SchemaScripts();
// An embedded-engine schema script in PostgreSQL's form: qualified index names moved to the table,
// column types mapped (DATE -> timestamp(0), BLOB -> bytea, REAL -> double precision, ...).
QString ConvertSqliteScript(const QString& sql);

// Creates a fresh ERP database `name` on `server`: a copy of a template that is built once per cluster
// and schema version (concurrent callers wait for one build). Any earlier database of that name is dropped.
void CreateDatabase(const TServer& server, const QString& name);
void DropDatabase(const TServer& server, const QString& name);
// Makes sure the login role `user` exists and belongs to TALVO_USER.
void EnsureUser(const TServer& server, const QString& user);
// Sets the password `user` signs in with where the server asks for one (never logged).
void SetPassword(const TServer& server, const QString& user, const QString& password);
// Opens a connection of the engine's default session to database `name` as `user`.
quint32 OpenConnection(const TServer& server, const QString& name, const QString& user);

// Session set-up of every PostgreSQL connection the engine opens: the client's time zone (dates are local
// times on both sides) and the test clock. Throws EDatabaseError.
void PrepareConnection(QSqlDatabase& db);
// Sends the current test clock (erpdb::ShiftServerClock and friends) to every open PostgreSQL connection.
void ApplyClockToSession();

// Runs a script of one or more statements on an open PostgreSQL connection of the session.
void RunScript(quint32 handle, const QString& sql);
// VACUUM (ANALYZE) of the tables the connection's account owns: the planner's statistics and the pages
// marked all-visible, as on a database in use (a covering index is read without the table only then).
// The system catalogs belong to the administrator and are left alone.
void VacuumAnalyze(quint32 handle);
// Runs one statement with positional '?' arguments on an open connection of the session.
void ExecBound(quint32 handle, const QString& sql, const QVariantList& args);
// The backend process of a connection (for tests that cut it from the server side).
int BackendPid(quint32 handle);
// Ends a backend from an administrative connection, as a server restart or a network cut would.
void TerminateBackend(const TServer& server, int pid);

}   // namespace erpdb::pg
