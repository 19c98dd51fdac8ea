#include "erpdb/src/SqliteRoutines.h"
#include "erpdb/src/Erpdb.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"
#include "platform/db/Session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace erpdb::sqlite {

using platform::app::EDatabaseError;

// The order of this list is the order the schemas are attached in. OpenConnection checks and
// PrepareConnection attaches them in this order, and each name doubles as the attached schema's
// name in SQL.
const QStringList& Schemas()
{
    static const QStringList s{QStringLiteral("talvo"),     QStringLiteral("talvo_fis"), QStringLiteral("talvo_ven"),
                               QStringLiteral("talvo_mat"), QStringLiteral("talvo_fin"), QStringLiteral("talvo_pcp")};
    return s;
}

QString MainFile(const QString& folder) { return QDir(folder).filePath(QStringLiteral("main.db")); }
QString SchemaFile(const QString& folder, const QString& schema) { return QDir(folder).filePath(schema + QStringLiteral(".db")); }

// Works only with Qt's QSQLITE driver, whose handle() wraps a QVariant of type name "sqlite3*".
// With another driver, or with no driver, it returns nullptr instead of reinterpreting foreign
// bytes.
sqlite3* RawHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// sqlite3_exec runs the statements one after another and stops at the first failure, so the
// statements before it keep their effect. SQLite's own error text is preferred, with the
// connection's last message as a fallback; sqlite3_free accepts nullptr.
void Exec(sqlite3* h, const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_free(err);
        throw EDatabaseError(msg);
    }
}

namespace {

// Per-connection session, shared by every registered function. User is stored upper-cased; Role is
// set only by talvo_set_role; Empresa stays 0 until talvo_pkg_talvo_set_empresa succeeds.
struct ConnectionState {
    QString User;
    QString Role;
    bool Nls = false;
    qint64 Empresa = 0;
    // The companies the user may see, read once per execution of the statement that asks (a report
    // asks once per row): Executions counts the statements started on the connection.
    std::vector<qint64> Permitidas;
    // PermitidasAt records the Executions value at which Permitidas was read. The list counts as
    // current only while the two are equal.
    quint64 Executions = 0, PermitidasAt = 0;
    bool PermitidasValid = false, Traced = false;
};

// Trace callback for SQLITE_TRACE_STMT, called each time a statement on the connection begins
// running. It returns 0, as the trace interface expects.
int CountExecution(unsigned, void* state, void*, void*)
{
    ++static_cast<ConnectionState*>(state)->Executions;
    return 0;
}

ConnectionState* State(sqlite3_context* ctx) { return static_cast<ConnectionState*>(sqlite3_user_data(ctx)); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, because the QByteArray is destroyed when the
// function returns.
void ResultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void ResultError(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_error(ctx, b.constData(), b.size());
}

// An SQL NULL gives a null QString. The byte count is taken after sqlite3_value_text, so it
// measures the UTF-8 form.
QString ArgText(sqlite3_value* v)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

// Runs `sql` with text/integer arguments on the function's own connection.
// Returns the first column of the first row as text (null string when none); error text in `error`.
QString Query(sqlite3* db, const char* sql, const QVariantList& args, QString& error, bool* found = nullptr)
{
    // Only qint64 (LongLong) arguments are bound as integers. Every other QVariant is bound as its
    // toString() text at position i+1, which matches ?1, ?2 and so on.
    sqlite3_stmt* st = nullptr;
    if (found) *found = false;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        return QString();
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& a = args.at(i);
        if (a.metaType().id() == QMetaType::LongLong) sqlite3_bind_int64(st, i + 1, a.toLongLong());
        else {
            const QByteArray b = a.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
        }
    }
    QString out;
    int rc;
    // With `found`, every row is stepped through but only the first row's first column is kept.
    // `found` stays false when no row comes back, which callers use to tell "no row" from an empty
    // value.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (found && !*found) {
            *found = true;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out = t ? QString::fromUtf8(t) : QString();
        }
        if (!found) break;
    }
    // A step failure leaves `error` set. Callers check it before they look at `found` or the text.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return out;
}

void FnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Returns the test-shiftable clock from erpdb::ServerNow, not SQLite's own current time, so
    // SQL sees the same time as the application.
    ResultText(ctx, erpdb::ServerNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void FnUser(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, State(ctx)->User); }

void FnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int64(ctx, State(ctx)->Empresa); }

void FnSetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        ResultError(ctx, QStringLiteral("ORA-20001: Empresa não informada"));
        return;
    }
    // The argument is read as a double and rounded, so 12.6 becomes company 13 and integer or text
    // values such as '7' also work.
    const qint64 empresa = std::llround(sqlite3_value_double(argv[0]));
    QString error;
    bool found = false;
    // The code is bound as an integer. Only a code that exists in talvo_fis.empresa changes
    // Empresa; on any error the previous company stays.
    Query(sqlite3_context_db_handle(ctx), "select 1 from talvo_fis.empresa where codigo_empresa = ?1",
          {QVariant::fromValue<qint64>(empresa)}, error, &found);
    if (!error.isEmpty()) {
        ResultError(ctx, error);
        return;
    }
    if (!found) {
        ResultError(ctx, QStringLiteral("ORA-20001: Empresa %1 não cadastrada").arg(empresa));
        return;
    }
    State(ctx)->Empresa = empresa;
    sqlite3_result_null(ctx);
}

void FnPermissao(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL company is answered with 0 (not permitted) and never reaches the lookup.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const qint64 empresa = std::llround(sqlite3_value_double(argv[0]));
    sqlite3* db = sqlite3_context_db_handle(ctx);
    ConnectionState* s = State(ctx);
    // The statement trace is installed lazily, on the first call, and only once per connection.
    // Before that, Executions never moves.
    if (!s->Traced) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, CountExecution, s);
        s->Traced = true;
    }
    // The list is reread whenever a new statement has started since the last read. Example: a
    // report calling this once per row for 10 000 rows queries usuario_empresa once; the next
    // statement sees Executions one higher and reads it again.
    if (!s->PermitidasValid || s->PermitidasAt != s->Executions) {
        s->PermitidasValid = false;
        s->Permitidas.clear();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select codigo_empresa from talvo.usuario_empresa where usuario = upper(?1)", -1, &st,
                               nullptr) != SQLITE_OK) {
            ResultError(ctx, QString::fromUtf8(sqlite3_errmsg(db)));
            return;
        }
        const QByteArray user = s->User.toUtf8();
        sqlite3_bind_text(st, 1, user.constData(), user.size(), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) s->Permitidas.push_back(sqlite3_column_int64(st, 0));
        const QString error = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        if (!error.isEmpty()) {
            ResultError(ctx, error);
            return;
        }
        // The list is sorted so each check is a binary search. A user with no rows in
        // usuario_empresa gets 0 for every company.
        std::sort(s->Permitidas.begin(), s->Permitidas.end());
        // Counted after the lookup, whose own statement has just started.
        s->PermitidasAt = s->Executions;
        s->PermitidasValid = true;
    }
    sqlite3_result_int(ctx, std::binary_search(s->Permitidas.begin(), s->Permitidas.end(), empresa) ? 1 : 0);
}

void FnMensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A raw message can hold several codes. All rows whose codigo occurs in it match, and the
    // lowest prioridade wins, then the longest code. Example: "ORA-20001" beats "ORA-2" at equal
    // priority.
    const QString raw = ArgText(argv[0]);
    QString error;
    bool found = false;
    const QString text = Query(sqlite3_context_db_handle(ctx),
                               "select mensagem from talvo.mensagem_erro "
                               "where instr(?1, codigo) > 0 order by prioridade, length(codigo) desc, codigo",
                               {raw}, error, &found);
    if (!error.isEmpty()) {
        ResultError(ctx, error);
        return;
    }
    // When no code matches, the raw text itself is returned unchanged.
    ResultText(ctx, found ? text : raw);
}

void FnSetNls(sqlite3_context* ctx, int, sqlite3_value**)
{
    State(ctx)->Nls = true;
    sqlite3_result_null(ctx);
}

void FnSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The role name is upper-cased before the lookup. The password is hashed to lowercase hex
    // SHA-256, and the comparison ignores case, so a stored hash in either case matches.
    const QString role = ArgText(argv[0]).toUpper();
    const QByteArray hash = QCryptographicHash::hash(ArgText(argv[1]).toUtf8(), QCryptographicHash::Sha256).toHex();
    QString error;
    bool found = false;
    const QString stored = Query(sqlite3_context_db_handle(ctx), "select senha_sha256 from talvo.papel where nome = ?1", {role},
                                 error, &found);
    if (!error.isEmpty()) {
        ResultError(ctx, error);
        return;
    }
    if (!found) {
        ResultError(ctx, QStringLiteral("ORA-01919: role '%1' does not exist").arg(role));
        return;
    }
    if (stored.compare(QString::fromLatin1(hash), Qt::CaseInsensitive) != 0) {
        ResultError(ctx, QStringLiteral("ORA-01979: missing or invalid password for role '%1'").arg(role));
        return;
    }
    // Role changes only after the hash matches. A missing role or a wrong password leaves the
    // earlier role in place.
    State(ctx)->Role = role;
    sqlite3_result_null(ctx);
}

// Runs `sql` on the calling connection, inside whatever transaction the calling statement belongs
// to. A failure becomes the SQL function's error, so the calling statement fails with SQLite's
// message.
void RunInside(sqlite3_context* ctx, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(sqlite3_context_db_handle(ctx), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        ResultError(ctx, err ? QString::fromUtf8(err) : QStringLiteral("error"));
        sqlite3_free(err);
        return;
    }
    sqlite3_result_null(ctx);
}

void FnGrava(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Copies the pending rows in id order. It does not empty talvo_fis.inconsistencia_pendente;
    // that is the zera routine's job.
    RunInside(ctx,
              "insert into talvo_fis.inconsistencia_contabilizacao "
              "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
              "select codigo_empresa, data, chave, especie, documento, descricao_erro "
              "from talvo_fis.inconsistencia_pendente order by id");
}

void FnZera(sqlite3_context* ctx, int, sqlite3_value**) { RunInside(ctx, "delete from talvo_fis.inconsistencia_pendente"); }

void FnSession(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Keys are matched without regard to case. An unknown key gives NULL instead of an error.
    const QString key = ArgText(argv[0]).toLower();
    ConnectionState* s = State(ctx);
    if (key == u"user") ResultText(ctx, s->User);
    else if (key == u"role") ResultText(ctx, s->Role);
    else if (key == u"nls") sqlite3_result_int(ctx, s->Nls ? 1 : 0);
    else if (key == u"empresa") sqlite3_result_int64(ctx, s->Empresa);
    else sqlite3_result_null(ctx);
}

// Registered as the destructor of erpdb_session alone. The other functions pass no destructor, so
// the shared state is deleted exactly once.
void DestroyState(void* p) { delete static_cast<ConnectionState*>(p); }

}   // namespace

void PrepareConnection(sqlite3* h, const QString& folder, const QString& user)
{
    for (const QString& schema : Schemas()) {
        sqlite3_stmt* st = nullptr;
        // The schema name is put into the SQL text, because an alias cannot be bound. The file
        // path is bound as ?1, so quotes in folder names need no escaping.
        const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema).toUtf8();
        if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
        // SQLite hands the name's bytes to the file system as they are.
        const QByteArray path = platform::app::EncodeName(SchemaFile(folder, schema));
        // SQLITE_TRANSIENT is needed because `path` is a loop-local buffer.
        sqlite3_bind_text(st, 1, path.constData(), path.size(), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    }
    // Oracle compares LIKE patterns with case; so does every ERP connection here.
    Exec(h, QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA case_sensitive_like = ON"));
    // The engine's memory for a statement must not grow with the month it reads. A sort keeps in memory
    // as much as the main schema's cache holds (16 MB) and writes the rest to temporary files (held in
    // memory, a month of 200 000 invoices took 450 MB); each ERP schema keeps 4 MB of its pages cached
    // (SQLite's default is 2 MB; the files themselves stay in the system's file cache). So a report's
    // statement stays within about 60 MB of the engine's memory however many invoices it reads. 16 MB
    // holds the final sort of a 50 000-invoice month whole: with 8 MB it went through temporary files,
    // 7 % of the statement's time.
    Exec(h, QStringLiteral("PRAGMA temp_store = FILE"));
    // A stand-in for tests and demos: losing the last commits in a power cut is acceptable, fsync waits are not.
    for (const QString& schema : Schemas())
        Exec(h, QStringLiteral("PRAGMA %1.synchronous = OFF; PRAGMA %1.cache_size = -4096").arg(schema));
    // Negative cache sizes are in KiB: -16384 is the 16 MB for main, and -4096 above is 4 MB per
    // schema.
    Exec(h, QStringLiteral("PRAGMA main.synchronous = OFF; PRAGMA main.cache_size = -16384"));

    // One state per connection. Its User falls back to erpdb::DefaultUser() when `user` is empty
    // and is upper-cased, so it matches usuario = upper(?1) in FnPermissao.
    auto* state = new ConnectionState;
    state->User = (user.isEmpty() ? erpdb::DefaultUser() : user).toUpper();
    // The probe owns the state: SQLite destroys it when the connection closes.
    if (sqlite3_create_function_v2(h, "erpdb_session", 1, SQLITE_UTF8, state, FnSession, nullptr, nullptr, DestroyState) !=
        SQLITE_OK) {
        // The destructor is not called when registration fails, so the state is freed here. Once
        // registration succeeds, the connection owns it, also when a later registration throws.
        delete state;
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    }
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    // No entry is marked deterministic: each result depends on the session state, the clock or the
    // tables, so SQLite must evaluate every call.
    static const Fn fns[] = {
        {"sysdate", 0, FnSysdate, false},
        {"db_user", 0, FnUser, false},
        {"talvo_pkg_talvo_get_empresa", 0, FnGetEmpresa, false},
        {"talvo_pkg_talvo_set_empresa", 1, FnSetEmpresa, false},
        {"talvo_permissao_empresa", 1, FnPermissao, false},
        {"talvo_pkg_erro_mensagem_erro", 1, FnMensagemErro, false},
        {"talvo_set_nls_parameters", 0, FnSetNls, false},
        {"talvo_set_role", 2, FnSetRole, false},
        {"talvo_fis_pkg_inconsistencia_contabil_grava_inconsistencia", 0, FnGrava, false},
        {"talvo_fis_pkg_inconsistencia_contabil_zera_inconsistencia", 0, FnZera, false},
    };
    for (const Fn& f : fns) {
        if (sqlite3_create_function_v2(h, f.name, f.args, SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0), state, f.fn,
                                       nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    }
}

void OpenConnection(QSqlDatabase& db, const QString& folder, const QString& user, int busyTimeoutMs)
{
    // stat() on the encoded name, with S_ISREG, so a folder or a missing entry does not pass as a
    // database file.
    const auto isFile = [](const QString& path) {
        struct stat st {};
        return ::stat(platform::app::EncodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // talvo.db is checked first, so a folder holding no ERP database gets its own message before
    // the per-file "incomplete" check.
    if (folder.isEmpty() || !isFile(SchemaFile(folder, QStringLiteral("talvo"))))
        throw EDatabaseError(QStringLiteral("Não há banco de dados do ERP na pasta \"%1\".").arg(folder));
    // Opening never creates a file: one that is missing is named, not replaced by an empty database.
    QStringList files{MainFile(folder)};
    for (const QString& schema : Schemas()) files << SchemaFile(folder, schema);
    for (const QString& f : files)
        if (!isFile(f))
            throw EDatabaseError(
                QStringLiteral("O banco de dados do ERP na pasta \"%1\" está incompleto: falta \"%2\".").arg(folder, f));
    platform::db::TConnectionSpec main;
    main.Database = MainFile(folder);
    main.BusyTimeoutMs = busyTimeoutMs;
    // The platform's error is wrapped so the message says which open failed and keeps the original
    // text after the colon.
    try {
        platform::db::TSession::OpenPlain(db, main);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados do ERP: %1").arg(e.Message()));
    }
    // Attaching and registering need the raw sqlite3 handle, so a driver that exposes none cannot
    // be used.
    sqlite3* h = RawHandle(db);
    if (!h) throw EDatabaseError(QStringLiteral("The SQLite driver gives no connection handle"));
    PrepareConnection(h, folder, user);
}

}   // namespace erpdb::sqlite
