#pragma once
// A statement on PostgreSQL sent on the connection's own client handle, so that the wait for the server can
// be stopped: the socket is watched while the caller is asked, every few milliseconds, whether to go on.
// It speaks to the server as Qt's driver does (a prepared statement executed with the driver's literals,
// rows one at a time) and reads the values as the driver reads them (inside platform/db only).
#include "platform/db/QueryRun.h"

struct pg_conn;
struct pg_result;

namespace platform::db {

class TPgStatement final : public TDriverStatement {
public:
    // `askStop` may be empty; once it answers true the server is asked to cancel the statement.
    TPgStatement(const QSqlDatabase& db, pg_conn* conn, std::function<bool()> askStop);
    ~TPgStatement() override;
    TPgStatement(const TPgStatement&) = delete;
    TPgStatement& operator=(const TPgStatement&) = delete;
    // The client handle of an open PostgreSQL connection of Qt's driver; null for any other.
    static pg_conn* ClientHandle(const QSqlDatabase& db);

    QString Placeholder(int index) const override;
    bool Prepare(const QString& sent) override;
    void BindNamed(const QString& placeholder, const QVariant& value) override;
    void BindNext(const QVariant& value) override { FValues << value; }
    bool Exec() override;
    QSqlError LastError() const override { return FError; }
    int RowsAffected() override;
    bool IsSelect() const override { return FSelect; }
    QSqlRecord Record() const override;
    QVariant ResultHandle() const override { return {}; }
    bool Next() override;
    QVariant Value(int column) override;
    QVariant CalendarCell(int column) override;

private:
    bool Send(const QString& sql);
    pg_result* NextResult();
    void Await();
    void Cancel();
    void Finish();
    void Deallocate();
    void Fail(const char* what, pg_result* result);
    QString Literals() const;

    QSqlDatabase FDb;
    pg_conn* FConn;
    std::function<bool()> FAskStop;
    bool FCancelled = false;
    bool FDraining = false;   // reading what is left after the end or a cancel: nothing more to ask
    QString FName;   // of the prepared statement
    QVariantList FValues;
    pg_result* FResult = nullptr;
    bool FPending = false;   // the server's answer is not read to its end
    bool FSelect = false;
    bool FExecuted = false;
    bool FMoreRows = false;
    bool FBeforeFirst = true;
    QSqlError FError;
};

}   // namespace platform::db
