#pragma once
// One run of a query's statement, in the steps TQuery::Run takes (inside platform/db only).
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace platform::db {

// One statement on its way through the engine's driver: what a run asks of it.
class TDriverStatement {
public:
    virtual ~TDriverStatement() = default;
    // How the statement's text marks its parameter number `index` (from 0).
    virtual QString Placeholder(int index) const
    {
        Q_UNUSED(index);
        return QStringLiteral("?");
    }
    virtual bool Prepare(const QString& sent) = 0;
    virtual void BindNamed(const QString& placeholder, const QVariant& value) = 0;
    virtual void BindNext(const QVariant& value) = 0;
    virtual bool Exec() = 0;
    virtual QSqlError LastError() const = 0;
    virtual int RowsAffected() = 0;
    virtual bool IsSelect() const = 0;
    virtual QSqlRecord Record() const = 0;
    // The driver's own handle of the executed statement (SQLite: sqlite3_stmt*).
    virtual QVariant ResultHandle() const = 0;
    virtual bool Next() = 0;
    virtual QVariant Value(int column) = 0;
    // The value as a query keeps it: a date-time as the calendar value of its wall-clock fields.
    virtual QVariant CalendarCell(int column);
};

class TQueryRun {
public:
    TQueryRun(TQuery& query, TDatabase& database, bool wantRows, const std::function<void()>* onRow,
              const std::function<void()>* onFields);
    ~TQueryRun();
    TQueryRun(const TQueryRun&) = delete;
    TQueryRun& operator=(const TQueryRun&) = delete;

    const QSqlDatabase& Connection() const { return FDb; }
    // Runs every statement of the query's text; EAbort when the caller's progress callback stopped it.
    void Execute();
    int Affected() const { return FAffected; }
    // The buffered rows, and the query opened on the fields read.
    TRowStore TakeRows() { return std::move(FBuffered); }
    void OpenOnFields();

private:
    bool AskStop();
    void WatchProgress();
    QStringList Statements();
    void RunStatements(const QStringList& statements);
    bool BeginBlock();
    void UndoBlock(bool ownTransaction);
    void Plain(const QString& sql);
    std::unique_ptr<TDriverStatement> NewStatement();
    void RunStatement(const QString& st, bool last);
    TParam& ParamFor(const QString& name);
    QVariant BindValue(const TParam& p) const;
    void PrepareAndBind(TDriverStatement& q, const QString& st);
    void PrepareWithCasts(TDriverStatement& q, const QString& st, const std::vector<TParamRef>& refs);
    std::vector<TFieldType> DeclaredTypes(const TDriverStatement& q, const QSqlRecord& rec) const;
    void ReadFields(const TDriverStatement& q, const QString& st);
    void FetchRows(TDriverStatement& q);
    void TypeFromRow(int row);
    void HandOn();

    TQuery& FQuery;
    TDatabase& FDatabase;
    QSqlDatabase FDb;
    quint32 FHandle;
    TEngine FEngine;
    bool FWantRows;
    const std::function<void()>* FOnRow;
    const std::function<void()>* FOnFields;
    bool FStopped = false;
    sqlite3* FProgressHandle = nullptr;
    QString FOracleText;
    bool FSingle = true;   // one statement, not a block
    TStatementTrace FTrace;
    int FAffected = 0;
    // Streamed rows pass through the query's own store, one at a time (a few more while the type of a
    // column waits for its first value).
    TRowStore FBuffered;
    TRowStore& FStore;
    std::vector<std::unique_ptr<TField>> FFields;
    int FCols = 0;
    int FUntyped = 0;   // columns typed by their first value (SQLite expressions)
};

}   // namespace platform::db
