#pragma once
#include "erpdb/src/Erpdb.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"

#include <QTemporaryDir>
#include <QVariant>
#include <memory>

// A fresh ERP database in a temporary folder, opened in the engine's session.
// Database() is a TDatabase named "Data_Base" that adopts the connection (made on first use).
class ErpdbFixture {
public:
    explicit ErpdbFixture(const QString& user = erpdb::DefaultUser());
    ~ErpdbFixture();
    ErpdbFixture(const ErpdbFixture&) = delete;
    ErpdbFixture& operator=(const ErpdbFixture&) = delete;

    quint32 Handle() const { return FHandle; }
    QString Folder() const { return FDir.path(); }
    platform::db::TDatabase& Database();

    void Exec(const QString& sql) { erpdb::RunScript(FHandle, sql); }
    // First column of the first row (invalid QVariant when no row); runs on the fixture's connection.
    QVariant Scalar(const QString& sql) const;
    // A second connection to the same database (closed by the fixture).
    quint32 OpenAnotherConnection(const QString& user = erpdb::DefaultUser());

private:
    QTemporaryDir FDir;
    quint32 FHandle = 0;
    std::unique_ptr<platform::db::TDatabase> FDatabase;
    QList<quint32> FOthers;
};

// Collects the statements the queries send while alive (restores the previous observer).
class StatementRecorder {
public:
    StatementRecorder();
    ~StatementRecorder();
    QList<platform::db::TStatementTrace> Traces;
    QStringList OracleTexts() const;
    QStringList SentTexts() const;

private:
    std::function<void(const platform::db::TStatementTrace&)> FPrevious;
};
