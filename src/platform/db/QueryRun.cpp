#include "platform/db/QueryRun.h"
#include "platform/app/Exceptions.h"
#include "platform/db/FieldValues.h"
#include "platform/db/PgStatement.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <sqlite3.h>

namespace platform::db {

QVariant TDriverStatement::CalendarCell(int column) { return CalendarValue(Value(column)); }

using app::EDatabaseError;

QString ErrorText(const QSqlError& e)
{
    const QString db = e.databaseText().trimmed();
    const QString text = db.isEmpty() ? e.text().trimmed() : db;
    return text.isEmpty() ? QStringLiteral("O banco de dados recusou o comando sem informar o motivo.") : text;
}

namespace {

QString Mask(QString text, const QStringList& secrets)
{
    for (const QString& s : secrets) text.replace(s, QStringLiteral("********"));
    return text;
}

// The statement through Qt's driver of the engine.
class TQtStatement final : public TDriverStatement {
public:
    explicit TQtStatement(const QSqlDatabase& db) : FQuery(db) { FQuery.setForwardOnly(true); }
    bool Prepare(const QString& sent) override { return FQuery.prepare(sent); }
    void BindNamed(const QString& placeholder, const QVariant& value) override { FQuery.bindValue(placeholder, value); }
    void BindNext(const QVariant& value) override { FQuery.addBindValue(value); }
    bool Exec() override { return FQuery.exec(); }
    QSqlError LastError() const override { return FQuery.lastError(); }
    int RowsAffected() override { return FQuery.numRowsAffected(); }
    bool IsSelect() const override { return FQuery.isSelect(); }
    QSqlRecord Record() const override { return FQuery.record(); }
    QVariant ResultHandle() const override { return FQuery.result()->handle(); }
    bool Next() override { return FQuery.next(); }
    QVariant Value(int column) override { return FQuery.value(column); }

private:
    QSqlQuery FQuery;
};

// The text sent for one statement: each parameter a placeholder, cast where a type had to be given.
QString SentText(const TDriverStatement& q, const QString& st, const std::vector<TParamRef>& refs,
                 const std::vector<QString>& casts)
{
    QString sent;
    sent.reserve(st.size());
    int at = 0;
    for (size_t ri = 0; ri < refs.size(); ++ri) {
        const TParamRef& r = refs[ri];
        sent += QStringView(st).mid(at, r.Pos - at);
        const QString mark = q.Placeholder(int(ri));
        sent += casts[ri].isEmpty() ? mark : QStringLiteral("CAST(%1 AS %2)").arg(mark, casts[ri]);
        at = r.Pos + r.Length;
    }
    sent += QStringView(st).mid(at);
    return sent;
}

QString CastFor(TParam::TParamType t)
{
    switch (t) {
    case TParam::TParamType::Float: return QStringLiteral("numeric");
    case TParam::TParamType::Integer: return QStringLiteral("integer");
    case TParam::TParamType::Date: return QStringLiteral("timestamp");
    default: return QStringLiteral("text");
    }
}

}   // namespace

TQueryRun::TQueryRun(TQuery& query, TDatabase& database, bool wantRows, const std::function<void()>* onRow,
                     const std::function<void()>* onFields)
    : FQuery(query), FDatabase(database), FDb(database.Connection()), FHandle(database.Handle()),
      FEngine(Session().Engine(FHandle)), FWantRows(wantRows), FOnRow(onRow), FOnFields(onFields),
      FStore(onRow ? query.FRows : FBuffered)
{}

TQueryRun::~TQueryRun()
{
    if (FProgressHandle) sqlite3_progress_handler(FProgressHandle, 0, nullptr, nullptr);
}

// The caller's progress callback, for as long as this statement runs.
bool TQueryRun::AskStop()
{
    if (!FStopped && FQuery.OnProgress) {
        try {
            FStopped = FQuery.OnProgress();
        } catch (...) {
            FStopped = true;   // a callback that fails cannot let the statement go on
        }
    }
    return FStopped;
}

void TQueryRun::WatchProgress()
{
    if (!FQuery.OnProgress || FEngine != TEngine::SQLite) return;
    const QVariant h = FDb.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
    FProgressHandle = *static_cast<sqlite3* const*>(h.constData());
    // About every millisecond of work; a non-zero answer interrupts the statement.
    sqlite3_progress_handler(
        FProgressHandle, 4000, [](void* run) { return static_cast<TQueryRun*>(run)->AskStop() ? 1 : 0; }, this);
}

QStringList TQueryRun::Statements()
{
    FOracleText = FQuery.FSQL.Joined();
    const QString text = FQuery.TextFor(FEngine);
    if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("No SQL statement available"));
    if (FEngine != TEngine::Oracle && IsAnonymousBlock(text))
        throw EDatabaseError(
            QStringLiteral("This PL/SQL block has no %1 form in the statement catalog").arg(EngineName(FEngine)));
    const QStringList statements = FEngine == TEngine::Oracle ? QStringList{text} : SplitStatements(text);
    FSingle = statements.size() == 1;
    FTrace.Handle = FHandle;
    FTrace.Engine = FEngine;
    FTrace.OracleText = Mask(FOracleText, FQuery.FSecrets);
    FTrace.SentText = Mask(text, FQuery.FSecrets);
    return statements;
}

void TQueryRun::Execute()
{
    WatchProgress();
    const QStringList statements = Statements();
    try {
        RunStatements(statements);
    } catch (...) {
        FTrace.Succeeded = false;
        Session().Trace(FTrace);
        // Stopped by the caller's wish: the engine's "interrupted" is no error to show.
        if (FStopped) throw app::EAbort();
        throw;
    }
    Session().Trace(FTrace);
}

// Several statements stand for one anonymous block: like the block, they take effect whole or not at all.
void TQueryRun::RunStatements(const QStringList& statements)
{
    const bool block = FEngine != TEngine::Oracle && statements.size() > 1;
    bool ownTransaction = false;
    try {
        if (block) ownTransaction = BeginBlock();
        for (int si = 0; si < statements.size(); ++si) RunStatement(statements.at(si), si == statements.size() - 1);
        if (block) Plain(ownTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ven124_block"));
    } catch (...) {
        // Whatever failed (the database, or the caller's code on a streamed row), the block is undone.
        if (block) UndoBlock(ownTransaction);
        throw;
    }
}

// PostgreSQL knows savepoints only inside a transaction: outside the host's, the block is one of its own.
bool TQueryRun::BeginBlock()
{
    QSqlQuery sp(FDb);
    if (sp.exec(QStringLiteral("SAVEPOINT ven124_block"))) return false;
    if (FEngine != TEngine::PostgreSQL || sp.lastError().nativeErrorCode() != u"25P01")
        throw EDatabaseError(ErrorText(sp.lastError()));
    Plain(QStringLiteral("BEGIN"));
    return true;
}

void TQueryRun::UndoBlock(bool ownTransaction)
{
    try {
        if (ownTransaction) {
            Plain(QStringLiteral("ROLLBACK"));
        } else {
            Plain(QStringLiteral("ROLLBACK TO ven124_block"));
            Plain(QStringLiteral("RELEASE ven124_block"));
        }
    } catch (const EDatabaseError&) {
        // The original error is the one worth reporting.
    }
}

void TQueryRun::Plain(const QString& sql)
{
    QSqlQuery q(FDb);
    if (!q.exec(sql)) throw EDatabaseError(ErrorText(q.lastError()));
}

std::unique_ptr<TDriverStatement> TQueryRun::NewStatement()
{
    // On PostgreSQL Qt's driver waits for the server's first row without a break: the statement goes
    // through the connection's client handle, whose wait can be stopped.
    if (FEngine == TEngine::PostgreSQL)
        if (pg_conn* conn = TPgStatement::ClientHandle(FDb)) {
            std::function<bool()> askStop;
            if (FQuery.OnProgress) askStop = [this] { return AskStop(); };
            return std::make_unique<TPgStatement>(FDb, conn, std::move(askStop));
        }
    return std::make_unique<TQtStatement>(FDb);
}

void TQueryRun::RunStatement(const QString& st, bool last)
{
    const std::unique_ptr<TDriverStatement> q = NewStatement();
    PrepareAndBind(*q, st);
    if (!q->Exec()) throw EDatabaseError(ErrorText(q->LastError()));
    if (q->RowsAffected() > 0) FAffected += q->RowsAffected();
    if (!(FWantRows && last)) return;
    if (!q->IsSelect()) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
    ReadFields(*q, st);
    FetchRows(*q);
}

TParam& TQueryRun::ParamFor(const QString& name)
{
    for (auto& p : FQuery.FParams)
        if (p->FName.compare(name, Qt::CaseInsensitive) == 0) {
            if (!p->Bound()) throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(p->FName));
            return *p;
        }
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

QVariant TQueryRun::BindValue(const TParam& p) const
{
    switch (p.FType) {
    case TParam::TParamType::Float: return p.FValue.toDouble();
    case TParam::TParamType::Integer: return p.FValue.toInt();
    case TParam::TParamType::String: return p.FValue.toString();
    case TParam::TParamType::Date: {
        const QDateTime dt = app::ToQDateTime(p.FValue.toDouble());
        const QDateTime whole = app::CalendarDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
        // As text, the calendar value itself: PostgreSQL's driver would send a date-time as an instant,
        // which the server moves into its session's zone.
        if (FEngine != TEngine::Oracle) return whole.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Oracle's driver sends the zone offset along and the server compares in its session's zone, which
        // the module's sessions share with the machine: the local date-time, as always.
        return QDateTime(whole.date(), whole.time());
    }
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

void TQueryRun::PrepareAndBind(TDriverStatement& q, const QString& st)
{
    if (FEngine == TEngine::Oracle) {
        if (!q.Prepare(st)) throw EDatabaseError(ErrorText(q.LastError()));
        for (const QString& name : ParamNames(st)) q.BindNamed(u':' + name, BindValue(ParamFor(name)));
        return;
    }
    const auto refs = ScanParams(st);
    QVariantList values;
    for (const TParamRef& r : refs) values << BindValue(ParamFor(r.Name));
    PrepareWithCasts(q, st, refs);
    for (const QVariant& v : values) q.BindNext(v);
}

// PostgreSQL types a parameter from its context; where there is none (":x is null", "select :x") the
// parameter gets an explicit type from its bound value, and only there, so indexes still serve.
void TQueryRun::PrepareWithCasts(TDriverStatement& q, const QString& st, const std::vector<TParamRef>& refs)
{
    std::vector<QString> casts(refs.size());
    while (!q.Prepare(SentText(q, st, refs, casts))) {
        const QSqlError err = q.LastError();
        if (FEngine != TEngine::PostgreSQL || err.nativeErrorCode() != u"42P18") throw EDatabaseError(ErrorText(err));
        static const QRegularExpression untyped(QStringLiteral(R"(parameter \$(\d+))"));
        const int n = untyped.match(err.databaseText()).captured(1).toInt();
        if (n < 1 || n > static_cast<int>(refs.size()) || !casts[n - 1].isEmpty()) throw EDatabaseError(ErrorText(err));
        casts[n - 1] = CastFor(ParamFor(refs[n - 1].Name).FType);
    }
}

std::vector<TFieldType> TQueryRun::DeclaredTypes(const TDriverStatement& q, const QSqlRecord& rec) const
{
    const bool bcd = FDatabase.Params().Values(QStringLiteral("ENABLE BCD")).trimmed().compare(u"TRUE", Qt::CaseInsensitive) == 0;
    std::vector<TFieldType> declared(FCols, TFieldType::ftUnknown);
    if (FEngine == TEngine::SQLite) {
        const QVariant h = q.ResultHandle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0) {
            auto* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
            for (int c = 0; stmt && c < FCols; ++c)
                if (const char* d = sqlite3_column_decltype(stmt, c)) declared[c] = TypeFromDecl(QString::fromUtf8(d), bcd);
        }
    } else if (FEngine == TEngine::PostgreSQL) {
        for (int c = 0; c < FCols; ++c)
            declared[c] = TypeFromPostgres(rec.field(c).typeID(), QVariant(rec.field(c).metaType()), bcd);
    } else {
        for (int c = 0; c < FCols; ++c) declared[c] = TypeFromValue(QVariant(rec.field(c).metaType()));
    }
    return declared;
}

void TQueryRun::ReadFields(const TDriverStatement& q, const QString& st)
{
    const QSqlRecord rec = q.Record();
    FCols = rec.count();
    const std::vector<TFieldType> declared = DeclaredTypes(q, rec);
    QStringList names;
    for (int c = 0; c < FCols; ++c) names << rec.fieldName(c);
    // Result names read as Oracle would spell them: the caller's text first (when it is this one
    // statement), then what was sent.
    if (FEngine == TEngine::PostgreSQL) names = PostgresFieldNames(names, FSingle ? FOracleText + u'\n' + st : st);
    for (int c = 0; c < FCols; ++c) {
        auto f = std::make_unique<TField>();
        f->FQuery = &FQuery;
        f->FIndex = c;
        f->FName = names.at(c);
        f->FSize = rec.field(c).length() > 0 ? rec.field(c).length() : 0;
        f->FType = declared[c];
        if (f->FType == TFieldType::ftUnknown) ++FUntyped;
        FFields.push_back(std::move(f));
    }
}

void TQueryRun::FetchRows(TDriverStatement& q)
{
    FStore.Reset(FCols, !FOnRow);
    const auto& onFetched = Session().OnRowFetched;
    int fetched = 0;
    while (!FQuery.FStopStream && q.Next()) {
        if (FEngine != TEngine::SQLite && FQuery.OnProgress && (fetched & 255) == 0 && AskStop()) break;
        for (int c = 0; c < FCols; ++c) FStore.Append(c, q.CalendarCell(c));
        FStore.EndRow();
        if (onFetched) onFetched(FHandle, ++fetched);
        if (FUntyped > 0) TypeFromRow(FStore.Rows() - 1);
        if (FOnRow && FUntyped == 0) HandOn();
    }
    if (FStopped) throw app::EAbort();
    // Next() also ends on a failed read (a damaged page, an I/O error, a lost connection): the rows so
    // far are not the result.
    if (!FQuery.FStopStream && q.LastError().isValid()) throw EDatabaseError(ErrorText(q.LastError()));
    for (auto& f : FFields)
        if (f->FType == TFieldType::ftUnknown) f->FType = TFieldType::ftString;
    if (FOnRow && !FQuery.FStopStream) HandOn();
}

void TQueryRun::TypeFromRow(int row)
{
    for (auto& f : FFields)
        if (f->FType == TFieldType::ftUnknown) {
            const QVariant v = FStore.Get(row, f->FIndex);
            if (!v.isNull()) {
                f->FType = TypeFromValue(v);
                --FUntyped;
            }
        }
}

// The query opens on the fields read; a name met twice is found as its first column.
void TQueryRun::OpenOnFields()
{
    TQuery& q = FQuery;
    q.FFields = std::move(FFields);
    q.FFieldIndex.clear();
    for (const auto& f : q.FFields) {
        const QString key = f->FName.toUpper();
        if (!q.FFieldIndex.contains(key)) q.FFieldIndex.insert(key, f->FIndex);
    }
    ++q.FGeneration;
    q.FActive = true;
    q.FState = TQuery::TDataSetState::dsBrowse;
}

// Streaming: the query opens on the rows so far, each is handed on, and the store is emptied.
void TQueryRun::HandOn()
{
    TQuery& q = FQuery;
    if (!q.FActive) {
        OpenOnFields();
        if (FOnFields) (*FOnFields)();
    }
    for (int r = 0; r < FStore.Rows() && !q.FStopStream; ++r) {
        q.FRow = r;
        q.FBof = r == 0;
        q.FEof = false;
        (*FOnRow)();
        if (q.FStopStream) break;   // closed from the callback: the store is gone
        if (q.FState == TQuery::TDataSetState::dsEdit) q.Cancel();
    }
    if (q.FStopStream) return;
    FStore.DropRows();
    q.FRow = -1;
}

}   // namespace platform::db
