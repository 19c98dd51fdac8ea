#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// The ERP database stand-in for tests, tools and the demo host.
namespace erpdb {

// Account a SQLite connection acts as when none is given (Oracle's USER).
QString DefaultUser();

// Creates a fresh ERP database in `folder` (made when missing; earlier database files replaced):
// one SQLite file per schema with every script of :/erpdb/schema/sqlite applied, schema by
// schema, each schema's files "<schema>.<topic>.sql" in name order.
void CreateDatabase(const QString& folder);
// The schema scripts in the order CreateDatabase applies them (resource paths).
QStringList SchemaScripts();

// Makes every connection the engine's session opens one to the ERP database: on SQLite the schema
// files attached and the routines registered, on PostgreSQL the session set up. Host, tools and
// the test fixture call it at start-up, before their first connection; calling it again is harmless.
void InstallConnectionOpeners();

// Opens a connection to the database in `folder` through the engine's default session.
quint32 OpenConnection(const QString& folder, const QString& user = DefaultUser());
void CloseConnection(quint32 handle);

// Runs a script of one or more statements on an open connection of the session (SQLite or PostgreSQL).
void RunScript(quint32 handle, const QString& sql);
void RunScriptFile(quint32 handle, const QString& path);

// Test data helpers: a company (and the permission of `user` to see it), a role password.
void AddCompany(quint32 handle, int code, const QString& name, const QByteArray& logo = QByteArray(),
                const QString& permittedUser = DefaultUser());
void GrantCompany(quint32 handle, const QString& user, int code);
void SetRolePassword(quint32 handle, const QString& role, const QString& password);
// A session row as the host writes it before handing its connection over (name with its prefix).
void AddSessionRow(quint32 handle, const QString& name, const QVariant& cValue, const QVariant& nValue);

// The server clock behind SYSDATE on SQLite: the local clock shifted by an offset, or frozen.
QDateTime ServerNow();
void ShiftServerClock(qint64 seconds);
void FreezeServerClock(const QDateTime& at);
void ResetServerClock();
// The clock's state: an offset in seconds, or the frozen moment (invalid when running).
void ServerClockState(qint64& offsetSecs, QDateTime& frozen);

}   // namespace erpdb
