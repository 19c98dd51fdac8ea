/*
 * Creates, opens and fills the ERP database, mostly on SQLite, with PostgreSQL handled by the pg
 * helpers. CreateDatabase builds the SQLite files from the resource schema scripts that
 * SchemaScripts orders. Connections are opened through the default session and its per-engine
 * openers. RunScript and the test-data helpers look up each handle's engine and send the work
 * either to pg:: or to bound statements on the raw sqlite3 handle. A single process-wide clock,
 * guarded by a mutex, supplies ServerNow; each change to it is passed on through
 * pg::ApplyClockToSession.
 */
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Postgres.h"
#include "erpdb/src/SqliteRoutines.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"
#include "platform/db/Session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace erpdb {

using platform::app::EDatabaseError;
namespace db = platform::db;

// Used as the default user for OpenConnection and AddCompany, and handed to PrepareConnection when
// CreateDatabase builds the files.
QString DefaultUser() { return QStringLiteral("TALVO"); }

namespace {

// Frozen, when valid, takes precedence over OffsetSecs. Every function that reads or writes these
// fields holds Lock while it does so.
struct Clock {
    QMutex Lock;
    qint64 OffsetSecs = 0;
    QDateTime Frozen;
};

Clock& TheClock()
{
    // A function-local static is built on first use, and that initialisation is thread-safe, so
    // the mutex exists before any caller locks it.
    static Clock c;
    return c;
}

QString SchemaDir() { return QStringLiteral(":/erpdb/schema/sqlite"); }

bool IsPostgres(quint32 handle) { return db::Session().Engine(handle) == db::TEngine::PostgreSQL; }

// Both checks throw EDatabaseError rather than returning null, so callers can use the handle
// without testing it.
sqlite3* Raw(quint32 handle)
{
    if (db::Session().Engine(handle) != db::TEngine::SQLite)
        throw EDatabaseError(QStringLiteral("The ERP test database helpers need a SQLite connection"));
    sqlite3* h = sqlite::RawHandle(db::Session().Connection(handle));
    if (!h) throw EDatabaseError(QStringLiteral("The connection is not open"));
    return h;
}

// Binds args by 1-based position and runs a single step. Int and LongLong bind as int64, Double as
// double, QByteArray as a blob and a null QVariant as NULL. Any other type is bound as UTF-8 text
// of its toString().
void ExecBound(sqlite3* h, const char* sql, const QVariantList& args)
{
    sqlite3_stmt* st = nullptr;
    // If prepare fails, st stays null, so there is nothing to finalize before throwing.
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& a = args.at(i);
        if (a.isNull()) sqlite3_bind_null(st, i + 1);
        else if (a.metaType().id() == QMetaType::Int || a.metaType().id() == QMetaType::LongLong)
            sqlite3_bind_int64(st, i + 1, a.toLongLong());
        else if (a.metaType().id() == QMetaType::Double) sqlite3_bind_double(st, i + 1, a.toDouble());
        else if (a.metaType().id() == QMetaType::QByteArray) {
            const QByteArray b = a.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed
            // at the end of this branch, before the step runs.
            sqlite3_bind_blob(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
        } else {
            const QByteArray b = a.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
        }
    }
    const int rc = sqlite3_step(st);
    // The statement is finalized before the result is checked, so it is released on the error path
    // as well.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
}

}   // namespace

// Orders scripts schema by schema, following sqlite::Schemas(), and by file name within each
// schema. A file belongs to the schema whose name matches, case-insensitively, the text before its
// first dot, so "x.y.sql" belongs to schema "x".
QStringList SchemaScripts()
{
    const QStringList files = QDir(SchemaDir()).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    QStringList out;
    for (const QString& schema : sqlite::Schemas())
        for (const QString& f : files)
            if (f.section(u'.', 0, 0).compare(schema, Qt::CaseInsensitive) == 0) out << SchemaDir() + u'/' + f;
    // A file whose prefix matches no schema throws instead of being skipped silently.
    for (const QString& f : files)
        if (!sqlite::Schemas().contains(f.section(u'.', 0, 0), Qt::CaseInsensitive))
            throw EDatabaseError(QStringLiteral("Schema script '%1' names no known schema").arg(f));
    return out;
}

namespace {
// By the name's bytes (platform/app/FileNames): Qt's file calls would turn a name that is not UTF-8 into another.
bool MakeFolders(const QByteArray& path)
{
    struct stat st {};
    // An existing path counts as success only when it is a directory; a regular file with that
    // name makes this return false.
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    QByteArray parent = path;
    while (parent.endsWith('/')) parent.chop(1);
    const qsizetype slash = parent.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(parent.left(slash))) return false;
    // EEXIST is accepted, so a folder that appears between the stat and the mkdir still counts as
    // made.
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}
}   // namespace

void CreateDatabase(const QString& folder)
{
    using platform::app::EncodeName;
    if (folder.isEmpty() || !MakeFolders(EncodeName(folder)))
        throw EDatabaseError(QStringLiteral("Cannot create folder '%1'").arg(folder));
    ::unlink(EncodeName(sqlite::MainFile(folder)).constData());
    for (const QString& schema : sqlite::Schemas()) ::unlink(EncodeName(sqlite::SchemaFile(folder, schema)).constData());

    sqlite3* h = nullptr;
    // sqlite3_open can return a handle even when it fails, so the message is read from the handle
    // and the handle is closed. A null handle means SQLite could not allocate one.
    if (sqlite3_open(EncodeName(sqlite::MainFile(folder)).constData(), &h) != SQLITE_OK) {
        const QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
        sqlite3_close(h);
        throw EDatabaseError(QStringLiteral("Cannot create the ERP database: %1").arg(msg));
    }
    try {
        sqlite::PrepareConnection(h, folder, DefaultUser());
        // All scripts run inside one transaction. A failing script throws before COMMIT, and the
        // catch below closes the handle with that transaction still open.
        sqlite::Exec(h, QStringLiteral("BEGIN"));
        for (const QString& path : SchemaScripts()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) throw EDatabaseError(QStringLiteral("Cannot read %1").arg(path));
            try {
                sqlite::Exec(h, QString::fromUtf8(f.readAll()));
            } catch (const EDatabaseError& e) {
                // Prefixes the SQLite message with the script's file name, so the error shows
                // which script failed.
                throw EDatabaseError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.Message()));
            }
        }
        sqlite::Exec(h, QStringLiteral("COMMIT"));
    } catch (...) {
        // Closes the handle for any exception, then rethrows the same exception unchanged.
        sqlite3_close_v2(h);
        throw;
    }
    sqlite3_close_v2(h);
}

void InstallConnectionOpeners()
{
    // The SQLite opener uses the spec's database folder, user and busy timeout. The PostgreSQL
    // opener does a plain open first and then prepares the session.
    db::Session().SetOpener(db::TEngine::SQLite, [](QSqlDatabase& d, const db::TConnectionSpec& s) {
        sqlite::OpenConnection(d, s.Database, s.User, s.BusyTimeoutMs);
    });
    db::Session().SetOpener(db::TEngine::PostgreSQL, [](QSqlDatabase& d, const db::TConnectionSpec& s) {
        db::TSession::OpenPlain(d, s);
        pg::PrepareConnection(d);
    });
}

quint32 OpenConnection(const QString& folder, const QString& user)
{
    // Only the engine, folder and user are set; every other field keeps TConnectionSpec's default.
    db::TConnectionSpec connSpec;
    connSpec.Engine = db::TEngine::SQLite;
    connSpec.Database = folder;
    connSpec.User = user;
    return db::Session().OpenConnection(connSpec);
}

void CloseConnection(quint32 handle) { db::Session().CloseConnection(handle); }

void RunScript(quint32 handle, const QString& sql)
{
    if (IsPostgres(handle)) return pg::RunScript(handle, sql);
    // Raw throws for any engine other than SQLite, so PostgreSQL is the only engine that takes the
    // other branch.
    sqlite::Exec(Raw(handle), sql);
}

void RunScriptFile(quint32 handle, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw EDatabaseError(QStringLiteral("Cannot read %1").arg(path));
    // The whole file is read at once and decoded as UTF-8.
    RunScript(handle, QString::fromUtf8(f.readAll()));
}

void AddCompany(quint32 handle, int code, const QString& name, const QByteArray& logo, const QString& permittedUser)
{
    if (IsPostgres(handle)) {
        // PostgreSQL gets a typed null QByteArray when the logo is empty, while SQLite below gets
        // an untyped null. Both store NULL rather than an empty blob.
        pg::ExecBound(handle,
                      QStringLiteral("insert into talvo_fis.empresa (codigo_empresa, razao_social, logotipo) values (?, ?, ?)"),
                      {code, name, logo.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(logo)});
        // An empty permittedUser skips the grant.
        if (!permittedUser.isEmpty()) GrantCompany(handle, permittedUser, code);
        return;
    }
    sqlite3* h = Raw(handle);
    ExecBound(h, "insert into talvo_fis.empresa (codigo_empresa, razao_social, logotipo) values (?1, ?2, ?3)",
              {code, name, logo.isEmpty() ? QVariant() : QVariant(logo)});
    if (!permittedUser.isEmpty()) GrantCompany(handle, permittedUser, code);
}

// The user name is stored uppercased. A grant that conflicts with an existing row is skipped on
// both engines.
void GrantCompany(quint32 handle, const QString& user, int code)
{
    if (IsPostgres(handle))
        return pg::ExecBound(handle,
                             QStringLiteral("insert into talvo.usuario_empresa (usuario, codigo_empresa) values (upper(?), ?) "
                                            "on conflict do nothing"),
                             {user, code});
    ExecBound(Raw(handle), "insert or ignore into talvo.usuario_empresa (usuario, codigo_empresa) values (upper(?1), ?2)",
              {user, code});
}

void SetRolePassword(quint32 handle, const QString& role, const QString& password)
{
    // The stored value is the lowercase hex SHA-256 of the password's UTF-8 bytes.
    // SetRolePassword(h, "admin", p) writes the row named "ADMIN".
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
    if (IsPostgres(handle))
        return pg::ExecBound(handle,
                             QStringLiteral("insert into talvo.papel (nome, senha_sha256) values (upper(?), ?) "
                                            "on conflict (nome) do update set senha_sha256 = excluded.senha_sha256"),
                             {role, hash});
    // If a row conflicts, INSERT OR REPLACE deletes it and inserts the new one, so setting the
    // password again overwrites the hash.
    ExecBound(Raw(handle), "insert or replace into talvo.papel (nome, senha_sha256) values (upper(?1), ?2)", {role, hash});
}

void AddSessionRow(quint32 handle, const QString& name, const QVariant& cValue, const QVariant& nValue)
{
    // On PostgreSQL, cValue is sent as a string and nValue as a double, with typed nulls. On
    // SQLite, nValue is passed as given and bound by ExecBound's type rules.
    if (IsPostgres(handle))
        return pg::ExecBound(handle, QStringLiteral("insert into talvo.talvo_session (name, c_value, n_value) values (?, ?, ?)"),
                             {name, cValue.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(cValue.toString()),
                              nValue.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(nValue.toDouble())});
    ExecBound(Raw(handle), "insert into talvo.talvo_session (name, c_value, n_value) values (?1, ?2, ?3)",
              {name, cValue.isNull() ? QVariant() : QVariant(cValue.toString()), nValue});
}

QDateTime ServerNow()
{
    Clock& c = TheClock();
    QMutexLocker lock(&c.Lock);
    // A valid Frozen wins; otherwise the result is the local time plus the offset.
    QDateTime now = c.Frozen.isValid() ? c.Frozen : QDateTime::currentDateTime().addSecs(c.OffsetSecs);
    // The server's clock has whole seconds.
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// Unfreezes the clock and replaces the offset rather than adding to it: two calls with 60 leave an
// offset of 60.
void ShiftServerClock(qint64 seconds)
{
    Clock& c = TheClock();
    QMutexLocker lock(&c.Lock);
    c.Frozen = QDateTime();
    c.OffsetSecs = seconds;
    // Lock is released before ApplyClockToSession runs. QMutex is not recursive, so any path from
    // that call back into ServerNow or ServerClockState would otherwise block.
    lock.unlock();
    pg::ApplyClockToSession();
}

// The offset is kept. It is ignored while the clock is frozen and applies again once Frozen
// becomes invalid.
void FreezeServerClock(const QDateTime& at)
{
    Clock& c = TheClock();
    QMutexLocker lock(&c.Lock);
    c.Frozen = at;
    lock.unlock();
    pg::ApplyClockToSession();
}

void ResetServerClock()
{
    Clock& c = TheClock();
    QMutexLocker lock(&c.Lock);
    c.Frozen = QDateTime();
    c.OffsetSecs = 0;
    lock.unlock();
    pg::ApplyClockToSession();
}

// Both values are read under one lock, so the pair always comes from the same state.
void ServerClockState(qint64& offsetSecs, QDateTime& frozen)
{
    Clock& c = TheClock();
    QMutexLocker lock(&c.Lock);
    offsetSecs = c.OffsetSecs;
    frozen = c.Frozen;
}

}   // namespace erpdb
