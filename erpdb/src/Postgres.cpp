#include "erpdb/src/Postgres.h"
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/SqliteRoutines.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Dialect.h"
#include "platform/db/Session.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

namespace erpdb::pg {

using platform::app::EDatabaseError;
namespace db = platform::db;
using platform::db::ErrorText;

namespace {

// Bump when the database's set-up outside the scripts changes (roles, grants), so a running cluster
// builds a new template.
constexpr int SetupVersion = 1;

// NOLOGIN role that holds the privileges. Every account role is created IN ROLE of it, so the
// grants made once in the template reach each account.
const char* GroupRole = "talvo_user";

// Doubles each double quote and wraps the result, so a"b becomes "a""b". The name then keeps its
// exact case and characters.
QString Quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Doubles each single quote and wraps the result, so O'Neil becomes 'O''Neil'. This is used for
// every value spliced into administrative SQL, the password included.
QString Literal(const QString& text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// The role an ERP account logs in as: account names are case-blind (Oracle folds them to upper case,
// PostgreSQL to lower case); the routines compare them in upper case.
QString AccountRole(const QString& user) { return (user.isEmpty() ? erpdb::DefaultUser() : user).toLower(); }

// An administrative connection (not part of the engine's session), closed when it goes out of scope.
class AdminConnection {
public:
    // Each instance registers a Qt connection under its own name; the atomic counter keeps
    // concurrent threads from sharing a name. On failure the registration is removed before
    // throwing, so no named connection is left behind.
    AdminConnection(const TServer& server, const QString& database)
    {
        static QAtomicInt counter;
        FName = QStringLiteral("erpdb-pg-admin-%1").arg(counter.fetchAndAddRelaxed(1));
        QString failure;
        {
            // The QSqlDatabase copy lives only in this block, so no handle is still held when
            // removeDatabase runs on failure.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FName);
            if (!db.isValid()) {
                failure = QStringLiteral("The PostgreSQL database driver (QPSQL) is not available");
            } else {
                db.setHostName(server.Host);
                if (server.Port > 0) db.setPort(server.Port);
                db.setDatabaseName(database);
                // Waiting for a server that does not answer stops after 10 seconds.
                db.setConnectOptions(QStringLiteral("connect_timeout=10"));
                if (!db.open(server.User, server.Password))
                    failure = QStringLiteral("Cannot connect to the PostgreSQL server at %1:%2: %3")
                                  .arg(server.Host)
                                  .arg(server.Port)
                                  .arg(ErrorText(db.lastError()));
            }
        }
        if (!failure.isEmpty()) {
            QSqlDatabase::removeDatabase(FName);
            throw EDatabaseError(failure);
        }
        // Lowers the notices the server sends (for example those of IF EXISTS); a failure here is
        // ignored.
        TryExec(QStringLiteral("SET client_min_messages = warning"));
    }
    // Closes the connection inside a block before removeDatabase, for the same reason as in the
    // constructor.
    ~AdminConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    // Passing false fetches the registered connection without trying to reopen it.
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }

    void Exec(const QString& sql) const
    {
        QSqlQuery q(Db());
        if (!q.exec(sql)) throw EDatabaseError(ErrorText(q.lastError()));
    }
    // The SQLSTATE of a failing statement, empty when it succeeds.
    QString TryExec(const QString& sql, QString* message = nullptr) const
    {
        QSqlQuery q(Db());
        if (q.exec(sql)) return QString();
        if (message) *message = ErrorText(q.lastError());
        const QString code = q.lastError().nativeErrorCode();
        return code.isEmpty() ? QStringLiteral("XX000") : code;
    }
    // Returns the first column of the first row, or an invalid QVariant when there is no row. The
    // count(*) callers read it with toInt.
    QVariant Scalar(const QString& sql) const
    {
        QSqlQuery q(Db());
        if (!q.exec(sql)) throw EDatabaseError(ErrorText(q.lastError()));
        return q.next() ? q.value(0) : QVariant();
    }

private:
    QString FName;
};

// Serialises the cluster-wide set-up (roles, template) between the test processes that run at once.
class ClusterLock {
public:
    // The session-level advisory lock blocks until no other session holds the same key. The lock
    // belongs to FConn's session, so that AdminConnection must outlive the lock. The destructor
    // unlocks with TryExec, so it never throws.
    explicit ClusterLock(const AdminConnection& c) : FConn(c) { FConn.Exec(QStringLiteral("SELECT pg_advisory_lock(7124001)")); }
    ~ClusterLock() { FConn.TryExec(QStringLiteral("SELECT pg_advisory_unlock(7124001)")); }

private:
    const AdminConnection& FConn;
};

// Returns an empty path when the variable is unset; TestServer then reports that no settings file
// is known.
QString EnvFilePath()
{
    const QString fromEnv = qEnvironmentVariable("VEN124_PG_ENV_FILE");
    return fromEnv;
}

// Checks first and then creates. A failure with either of the two accepted SQLSTATEs means the
// role now exists, so it is not an error.
void CreateRoleIfMissing(const AdminConnection& admin, const QString& sqlCreate, const QString& role)
{
    const bool exists =
        admin.Scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(Literal(role))).toInt() > 0;
    if (exists) return;
    QString message;
    const QString state = admin.TryExec(sqlCreate, &message);
    // Another process may have made it in between: that is as good.
    if (!state.isEmpty() && state != u"42710" && state != u"23505")
        throw EDatabaseError(QStringLiteral("Cannot create role %1: %2").arg(role, message));
}

// The group role comes first because the owner role is created IN ROLE of it.
void EnsureRoles(const AdminConnection& admin, const QString& owner)
{
    CreateRoleIfMissing(admin, QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(Quoted(QString::fromLatin1(GroupRole))),
                        QString::fromLatin1(GroupRole));
    CreateRoleIfMissing(
        admin, QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(Quoted(owner), Quoted(QString::fromLatin1(GroupRole))),
        owner);
}

// Hashes SetupVersion and every script's name and text, in the order of SchemaScripts, and keeps
// 12 hex digits. Any change to a script, to the script order or to SetupVersion gives a new name,
// so a stale template is never reused.
QString TemplateName()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(SetupVersion));
    for (const auto& [name, text] : SchemaScripts()) {
        h.addData(name.toUtf8());
        h.addData(text.toUtf8());
    }
    return QStringLiteral("ven124_erpdb_%1").arg(QString::fromLatin1(h.result().toHex().left(12)));
}

bool DatabaseExists(const AdminConnection& admin, const QString& name)
{
    return admin.Scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = %1").arg(Literal(name))).toInt() > 0;
}

// Builds under a _building name and renames only at the end. A run that is cut off therefore
// leaves nothing under the final name, and the next build drops the leftover. Callers hold
// ClusterLock.
void BuildTemplate(const TServer& server, const AdminConnection& admin, const QString& name)
{
    const QString owner = AccountRole(erpdb::DefaultUser());
    EnsureRoles(admin, owner);
    const QString building = name + QStringLiteral("_building");
    // FORCE ends any session still attached to a leftover build before dropping it.
    admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Quoted(building)));
    // The build is copied from template0, owned by the ERP account and encoded as UTF8.
    admin.Exec(
        QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8'").arg(Quoted(building), Quoted(owner)));
    {
        // This connection closes at the end of the block, before the rename, because a database
        // cannot be renamed while sessions are connected to it.
        AdminConnection target(server, building);
        // The ERP account owns its schemas, as an Oracle schema is its user's.
        for (const QString& schema : erpdb::sqlite::Schemas())
            target.Exec(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(schema, Quoted(owner)));
        // The scripts run as the owner, so their tables and functions belong to it. ALTER DEFAULT
        // PRIVILEGES FOR ROLE below and VacuumAnalyze's tableowner filter rely on this.
        target.Exec(QStringLiteral("SET ROLE %1").arg(Quoted(owner)));
        for (const auto& [file, text] : SchemaScripts()) {
            QString message;
            // Each script runs as a single exec, and the error names the file.
            if (!target.TryExec(text, &message).isEmpty())
                throw EDatabaseError(QStringLiteral("%1 (PostgreSQL): %2").arg(file, message));
        }
        // The module's role: what the ERP's accounts need on every schema.
        const QString group = Quoted(QString::fromLatin1(GroupRole));
        QSqlQuery q(target.Db());
        // The grants cover the schemas whose names begin with talvo, plus public.
        if (!q.exec(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'talvo%' ORDER BY 1")))
            throw EDatabaseError(ErrorText(q.lastError()));
        QStringList schemas;
        while (q.next()) schemas << q.value(0).toString();
        schemas << QStringLiteral("public");
        for (const QString& s : schemas) {
            target.Exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, group));
            target.Exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2").arg(s, group));
            target.Exec(QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %1 TO %2").arg(s, group));
            // Default privileges extend the group's rights to tables that the owner creates later
            // in the schema.
            target.Exec(QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 IN SCHEMA %2 GRANT SELECT, INSERT, UPDATE, DELETE "
                                       "ON TABLES TO %3")
                            .arg(Quoted(owner), s, group));
        }
    }
    // The target connection is already closed at this point, so the rename can proceed.
    admin.Exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(Quoted(building), Quoted(name)));
    // The template accepts no connections, which keeps sessions off it while CreateDatabase copies
    // it.
    admin.Exec(QStringLiteral("ALTER DATABASE %1 WITH IS_TEMPLATE true ALLOW_CONNECTIONS false").arg(Quoted(name)));
}

// Caches the name per process and host:port. Otherwise it checks without the lock, then checks
// again under ClusterLock, because another process may have finished the build while this one
// waited.
QString EnsureTemplate(const TServer& server, const AdminConnection& admin)
{
    static QString built;   // once per process and cluster
    static QString builtFor;
    const QString key = QStringLiteral("%1:%2").arg(server.Host).arg(server.Port);
    // Within one process, only the first call for a cluster runs any SQL here.
    if (!built.isEmpty() && builtFor == key) return built;
    const QString name = TemplateName();
    if (!DatabaseExists(admin, name)) {
        ClusterLock lock(admin);
        if (!DatabaseExists(admin, name)) BuildTemplate(server, admin, name);
    }
    built = name;
    builtFor = key;
    return name;
}

// -------------------------------------------------------------- script conversion

// Splits at `sep` outside literals, quoted names, comments and parentheses.
QStringList SplitTopLevel(const QString& s, QChar sep)
{
    QStringList out;
    int depth = 0, start = 0;
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            for (++i; i < n; ++i) {
                if (s.at(i) == q) {
                    if (i + 1 < n && s.at(i + 1) == q) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            while (i < n && s.at(i) != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            const int end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == sep && depth == 0) {
            out << s.mid(start, i - start);
            start = i + 1;
        }
    }
    out << s.mid(start);
    return out;
}

// Table constraints and unknown types come back unchanged (TEXT, VARCHAR(20), NUMERIC(12,2)).
// Example: "created DATE NOT NULL" becomes "created TIMESTAMP(0) NOT NULL", and "id INTEGER
// PRIMARY KEY AUTOINCREMENT" becomes "id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY".
QString ConvertColumn(const QString& def)
{
    // Leading blanks and comments stay as they are.
    static const QRegularExpression lead(QStringLiteral(R"(^((?:\s|--[^\n]*\n)*))"));
    const QString prefix = lead.match(def).captured(1);
    QString body = def.mid(prefix.size());
    static const QRegularExpression constraint(QStringLiteral(R"(^(PRIMARY|UNIQUE|FOREIGN|CHECK|CONSTRAINT)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (constraint.match(body).hasMatch()) return def;
    static const QRegularExpression column(QStringLiteral(R"(^("[^"]+"|\w+)(\s+)([A-Za-z]+(?:\s+PRECISION)?)(\s*\([^)]*\))?)"));
    const auto m = column.match(body);
    if (!m.hasMatch()) return def;
    const QString type = m.captured(3).toUpper();
    QString args = m.captured(4);
    QString rest = body.mid(m.capturedLength(0));
    QString mapped;
    if (type == u"DATE" || type == u"DATETIME" || type == u"TIMESTAMP") {
        // Whole seconds with a time of day; any given arguments are dropped.
        mapped = QStringLiteral("TIMESTAMP(0)");
        args.clear();
    } else if (type == u"BLOB") {
        mapped = QStringLiteral("BYTEA");
    } else if (type == u"REAL" || type == u"DOUBLE" || type == u"FLOAT" || type == u"DOUBLE PRECISION") {
        mapped = QStringLiteral("DOUBLE PRECISION");
        // DOUBLE PRECISION takes no arguments, so a size such as REAL(10) is dropped.
        args.clear();
    } else if (type == u"CLOB") {
        mapped = QStringLiteral("TEXT");
    } else if (static const QRegularExpression primaryKey(QStringLiteral(R"(^\s*PRIMARY\s+KEY\b)"),
                                                          QRegularExpression::CaseInsensitiveOption);
               type == u"INTEGER" && primaryKey.match(rest).hasMatch()) {
        // SQLite numbers such a key itself when none is given.
        static const QRegularExpression autoincrement(QStringLiteral(R"(\s+AUTOINCREMENT\b)"),
                                                      QRegularExpression::CaseInsensitiveOption);
        // BY DEFAULT still accepts ids given explicitly by inserts and numbers only the rows
        // without one. AUTOINCREMENT is removed from the rest of the definition.
        mapped = QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY");
        rest.replace(autoincrement, QString());
    } else {
        return def;
    }
    // Keeps the original prefix, name and spacing, and changes only the type and its arguments.
    return prefix + m.captured(1) + m.captured(2) + mapped + args + rest;
}

QString ConvertStatement(const QString& st)
{
    static const QRegularExpression createIndex(
        QStringLiteral(
            R"(^((?:\s|--[^\n]*\n)*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?)(\w+)\.(\w+)(\s+ON\s+)(\w+)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // SQLite writes the schema on the index name, while PostgreSQL places the index in its table's
    // schema. So "CREATE INDEX s.ix ON t (a)" becomes "CREATE INDEX ix ON s.t (a)".
    if (const auto m = createIndex.match(st); m.hasMatch())
        return m.captured(1) + m.captured(3) + m.captured(4) + m.captured(2) + u'.' + m.captured(5) + st.mid(m.capturedEnd(0));

    static const QRegularExpression createTable(QStringLiteral(R"(^((?:\s|--[^\n]*\n)*CREATE\s+TABLE\s+[^(]+\())"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const auto m = createTable.match(st); m.hasMatch()) {
        // The column list lies between the first '(' after the table name and the last ')' of the
        // statement.
        const int open = m.capturedEnd(0);
        const int close = st.lastIndexOf(u')');
        if (close < open) return st;
        QStringList cols = SplitTopLevel(st.mid(open, close - open), u',');
        for (QString& c : cols) c = ConvertColumn(c);
        QString tail = st.mid(close + 1);
        static const QRegularExpression sqliteOnly(QStringLiteral(R"(\bWITHOUT\s+ROWID\b|\bSTRICT\b)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        // Removes the SQLite-only table options that follow the closing parenthesis.
        tail.replace(sqliteOnly, QString());
        return st.left(open) + cols.join(u',') + u')' + tail;
    }

    // Settings of the embedded engine's connection mean nothing here.
    static const QRegularExpression pragma(QStringLiteral(R"(^(?:\s|--[^\n]*\n)*PRAGMA\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // An empty result is dropped by ConvertSqliteScript.
    if (pragma.match(st).hasMatch()) return QString();

    static const QRegularExpression insertOrIgnore(QStringLiteral(R"(^((?:\s|--[^\n]*\n)*INSERT)\s+OR\s+IGNORE\b)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // "INSERT OR IGNORE INTO t VALUES (1)" becomes "INSERT INTO t VALUES (1) ON CONFLICT DO
    // NOTHING"; the clause goes at the end of the statement.
    if (const auto m = insertOrIgnore.match(st); m.hasMatch())
        return m.captured(1) + st.mid(m.capturedEnd(0)) + QStringLiteral(" ON CONFLICT DO NOTHING");
    return st;
}

// Reads a file or a Qt resource path (":/...") as UTF-8, and throws with the path when it cannot
// be opened.
QString ReadResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw EDatabaseError(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// Accepts only handles whose engine is PostgreSQL, so the helpers below never send PostgreSQL SQL
// to another engine.
QSqlDatabase SessionConnection(quint32 handle)
{
    if (db::Session().Engine(handle) != db::TEngine::PostgreSQL)
        throw EDatabaseError(QStringLiteral("The handle is not a PostgreSQL connection"));
    return db::Session().Connection(handle);
}

// Passes ServerClockState's offset and frozen time to the server as two custom settings. The false
// argument keeps them for the whole session rather than only the transaction. An invalid frozen
// time is sent as an empty string.
QString ClockSettingsStatement()
{
    qint64 offset = 0;
    QDateTime frozen;
    erpdb::ServerClockState(offset, frozen);
    return QStringLiteral("SELECT set_config('talvo.relogio_deslocamento', '%1', false), "
                          "set_config('talvo.relogio_congelado', '%2', false)")
        .arg(offset)
        .arg(frozen.isValid() ? frozen.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
}

}   // namespace

// -------------------------------------------------------------- public

TServer TestServer()
{
    // Settings come from the environment. Only when the host is unset are the KEY=VALUE lines of
    // the settings file read, and they replace every key they name. The password is taken from the
    // environment only, and user and database default to postgres.
    QHash<QString, QString> values;
    const QStringList keys{QStringLiteral("VEN124_PG_HOST"), QStringLiteral("VEN124_PG_PORT"), QStringLiteral("VEN124_PG_USER"),
                           QStringLiteral("VEN124_PG_DB")};
    for (const QString& k : keys) values.insert(k, qEnvironmentVariable(k.toLatin1().constData()));
    if (values.value(QStringLiteral("VEN124_PG_HOST")).isEmpty()) {
        const QString path = EnvFilePath();
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
            throw EDatabaseError(QStringLiteral("No PostgreSQL test cluster: VEN124_PG_HOST is not set and %1 does not exist "
                                                "(erpdb/pg/cluster.sh starts one)")
                                     .arg(path.isEmpty() ? QStringLiteral("no settings file is known") : path));
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            // Lines without '=', or with '=' first, are skipped.
            if (eq > 0) values.insert(QString::fromUtf8(line.left(eq)).trimmed(), QString::fromUtf8(line.mid(eq + 1)).trimmed());
        }
    }
    TServer s;
    s.Host = values.value(QStringLiteral("VEN124_PG_HOST"));
    s.Port = values.value(QStringLiteral("VEN124_PG_PORT")).toInt();
    s.User = values.value(QStringLiteral("VEN124_PG_USER"), QStringLiteral("postgres"));
    s.Database = values.value(QStringLiteral("VEN124_PG_DB"), QStringLiteral("postgres"));
    s.Password = qEnvironmentVariable("VEN124_PG_PASSWORD");
    // A missing host or a port that is not positive ends here, whichever source gave them.
    if (s.Host.isEmpty() || s.Port <= 0)
        throw EDatabaseError(
            QStringLiteral("No PostgreSQL test cluster: incomplete settings (host '%1', port %2)").arg(s.Host).arg(s.Port));
    return s;
}

// Statements are joined with ";\n\n", with a final ";\n". Input with no statements left gives an
// empty string.
QString ConvertSqliteScript(const QString& sql)
{
    QStringList out;
    for (const QString& st : db::SplitStatements(sql))
        if (const QString c = ConvertStatement(st); !c.isEmpty()) out << c;
    return out.join(QStringLiteral(";\n\n")) + (out.isEmpty() ? QString() : QStringLiteral(";\n"));
}

// Follows the order of erpdb::SchemaScripts, reading a same-named postgres file instead of
// converting. The remaining postgres files are appended per schema, matched case-blind on the text
// before their first dot, in name order. A file that matches no schema is not loaded. TemplateName
// hashes this list.
QList<QPair<QString, QString>> SchemaScripts()
{
    const QString pgDir = QStringLiteral(":/erpdb/schema/postgres");
    const QStringList pgFiles = QDir(pgDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    QList<QPair<QString, QString>> out;
    QStringList used;
    for (const QString& path : erpdb::SchemaScripts()) {
        const QString file = QFileInfo(path).fileName();
        if (pgFiles.contains(file)) {
            out.append({file, ReadResource(pgDir + u'/' + file)});
            used << file;
        } else {
            out.append({file, ConvertSqliteScript(ReadResource(path))});
        }
    }
    // The PostgreSQL-only scripts (routines) come after every table, schema by schema.
    for (const QString& schema : erpdb::sqlite::Schemas())
        for (const QString& file : pgFiles)
            if (!used.contains(file) && file.section(u'.', 0, 0).compare(schema, Qt::CaseInsensitive) == 0)
                out.append({file, ReadResource(pgDir + u'/' + file)});
    return out;
}

// Roles are cluster-wide, so an existing account role returns at once. Otherwise, under the lock,
// it ensures the group and default owner roles and then the account role.
void EnsureUser(const TServer& server, const QString& user)
{
    AdminConnection admin(server, server.Database);
    const QString role = AccountRole(user);
    if (admin.Scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(Literal(role))).toInt() > 0) return;
    ClusterLock lock(admin);
    EnsureRoles(admin, AccountRole(erpdb::DefaultUser()));
    CreateRoleIfMissing(
        admin, QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(Quoted(role), Quoted(QString::fromLatin1(GroupRole))), role);
}

// Replaces any database of that name with a copy of the template, owned by the default account.
void CreateDatabase(const TServer& server, const QString& name)
{
    AdminConnection admin(server, server.Database);
    const QString tpl = EnsureTemplate(server, admin);
    admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Quoted(name)));
    // A file copy is quicker than a logged copy for a template this small.
    const QString create = QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER %3 STRATEGY FILE_COPY")
                               .arg(Quoted(name), Quoted(tpl), Quoted(AccountRole(erpdb::DefaultUser())));
    QString message;
    // Retries on 55006 only: 100 waits of 50 ms, about 5 s, before attempt 100 throws. Any other
    // code throws at once.
    for (int attempt = 0;; ++attempt) {
        const QString state = admin.TryExec(create, &message);
        if (state.isEmpty()) return;
        // 55006: another database is being copied from the template this very moment.
        if (state != u"55006" || attempt >= 100)
            throw EDatabaseError(QStringLiteral("Cannot create the ERP database %1: %2").arg(name, message));
        QThread::msleep(50);
    }
}

void DropDatabase(const TServer& server, const QString& name)
{
    AdminConnection admin(server, server.Database);
    admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Quoted(name)));
}

// The login role must exist before the session connects; an empty user means the default account.
quint32 OpenConnection(const TServer& server, const QString& name, const QString& user)
{
    EnsureUser(server, user);
    db::TConnectionSpec connSpec;
    connSpec.Engine = db::TEngine::PostgreSQL;
    connSpec.Database = name;
    connSpec.Host = server.Host;
    connSpec.Port = server.Port;
    connSpec.User = AccountRole(user);
    return db::Session().OpenConnection(connSpec);
}

// The session gets the system zone when its id is valid. Otherwise it gets the current offset with
// the sign flipped: 7200 s east of UTC gives "-2".
void PrepareConnection(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // Dates travel as local date-times without a zone: both ends must read them in the same zone.
    QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (zone.isEmpty() || !QTimeZone(zone.toUtf8()).isValid()) {
        const int secs = QDateTime::currentDateTime().offsetFromUtc();
        zone = QStringLiteral("%1").arg(-secs / 3600.0);   // POSIX sign: hours west of UTC
    }
    // If the zone text is refused, a fixed interval of the current offset is tried. An error is
    // thrown only when both fail, and it carries the second one's text.
    if (!q.exec(QStringLiteral("SET TIME ZONE %1").arg(Literal(zone))) &&
        !q.exec(QStringLiteral("SET TIME ZONE INTERVAL '%1 seconds' HOUR TO MINUTE")
                    .arg(QDateTime::currentDateTime().offsetFromUtc())))
        throw EDatabaseError(QStringLiteral("Cannot set the session's time zone: %1").arg(ErrorText(q.lastError())));
    // Carries the module's clock state into the session, so routines on the server see the same
    // offset and frozen time.
    if (!q.exec(ClockSettingsStatement())) throw EDatabaseError(ErrorText(q.lastError()));
    // A report's plan is large and quick to run: compiling it to machine code (JIT) took longer than running
    // it (5 s against 3 s for a month of 50 000 invoices).
    if (!q.exec(QStringLiteral("SET jit = off"))) throw EDatabaseError(ErrorText(q.lastError()));
    // The ERP's tables are read from memory, where a random read costs about what a sequential one does
    // (the default assumes a spinning disk): the planner then looks lots and freight documents up through
    // their indexes instead of hashing whole tables (15 % off the freight report's query).
    if (!q.exec(QStringLiteral("SET random_page_cost = 1.1"))) throw EDatabaseError(ErrorText(q.lastError()));
}

// Resends the clock settings to every open PostgreSQL handle of the session, so connections opened
// before a clock change also see it.
void ApplyClockToSession()
{
    const QString statement = ClockSettingsStatement();
    for (quint32 h : db::Session().Handles()) {
        if (db::Session().Engine(h) != db::TEngine::PostgreSQL) continue;
        QSqlQuery q(db::Session().Connection(h));
        q.exec(statement);   // a connection that is gone has no clock to set
    }
}

// Runs the whole text as one exec on the session connection and throws with the driver's text.
void RunScript(quint32 handle, const QString& sql)
{
    QSqlQuery q(SessionConnection(handle));
    if (!q.exec(sql)) throw EDatabaseError(ErrorText(q.lastError()));
}

// Lists every table that the current user owns as schema.table (quoted by %I) and vacuums them in
// one statement. string_agg gives NULL when there are none. VACUUM cannot run inside a transaction
// block.
void VacuumAnalyze(quint32 handle)
{
    QSqlQuery q(SessionConnection(handle));
    if (!q.exec(QStringLiteral("SELECT string_agg(format('%I.%I', schemaname, tablename), ', ') FROM pg_tables "
                               "WHERE tableowner = current_user")) ||
        !q.next())
        throw EDatabaseError(ErrorText(q.lastError()));
    if (q.value(0).isNull()) return;
    RunScript(handle, QStringLiteral("VACUUM (ANALYZE) ") + q.value(0).toString());
}

// Values are bound positionally, in the order of args.
void ExecBound(quint32 handle, const QString& sql, const QVariantList& args)
{
    QSqlQuery q(SessionConnection(handle));
    if (!q.prepare(sql)) throw EDatabaseError(ErrorText(q.lastError()));
    for (const QVariant& a : args) q.addBindValue(a);
    if (!q.exec()) throw EDatabaseError(ErrorText(q.lastError()));
}

// The server process of this connection, as expected by TerminateBackend.
int BackendPid(quint32 handle)
{
    QSqlQuery q(SessionConnection(handle));
    if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next()) throw EDatabaseError(ErrorText(q.lastError()));
    return q.value(0).toInt();
}

// The password is spliced as a quoted literal because ALTER ROLE takes no bind parameters. The
// role name is case-folded as in AccountRole.
void SetPassword(const TServer& server, const QString& user, const QString& password)
{
    AdminConnection admin(server, server.Database);
    // A failing statement must not leave the password in the server's log.
    admin.Exec(QStringLiteral("SET log_min_error_statement = PANIC"));
    admin.Exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(Quoted(AccountRole(user)), Literal(password)));
}

// pg_terminate_backend waits up to 5000 ms for the process to end. Only a failing statement
// throws; its boolean result is not read.
void TerminateBackend(const TServer& server, int pid)
{
    AdminConnection admin(server, server.Database);
    admin.Exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid));
}

}   // namespace erpdb::pg
