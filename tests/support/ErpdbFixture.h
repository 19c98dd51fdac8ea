#pragma once
#include "erpdb/src/Erpdb.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"

#include <QTemporaryDir>
#include <QVariant>
#include <memory>

// A fresh ERP database in a temporary folder, opened in the engine's session.
// Database() is a TDatabase named "Data_Base" that adopts the connection (made on first use).
// The engine comes from VEN124_TEST_ENGINE: "postgres" makes a fresh database on the PostgreSQL test
// cluster (erpdb/pg/cluster.sh) instead; without a running cluster the fixture throws, so those tests fail.
class ErpdbFixture {
public:
    // The engine the tests of this process run on.
    static platform::db::TEngine TestEngine();
    static bool OnPostgres() { return TestEngine() == platform::db::TEngine::PostgreSQL; }

    explicit ErpdbFixture(const QString& user = erpdb::DefaultUser());
    ~ErpdbFixture();
    ErpdbFixture(const ErpdbFixture&) = delete;
    ErpdbFixture& operator=(const ErpdbFixture&) = delete;

    quint32 Handle() const { return FHandle; }
    platform::db::TEngine Engine() const { return FEngine; }
    // A scratch folder of the test; on SQLite also the database's folder.
    QString Folder() const { return FDir.path(); }
    // The database as a SERVER NAME parameter ("sqlite:<folder>" or "pgsql:<name>@host:port").
    QString ServerName() const;
    // PostgreSQL: the database's name on the test cluster (empty on SQLite).
    QString PgDatabase() const { return FPgDatabase; }
    platform::db::TDatabase& Database();

    // Runs a script written for the embedded engine; on PostgreSQL its DDL is converted the way the ERP's
    // schema scripts are (DATE -> timestamp(0), ...), so one text serves both engines.
    void Exec(const QString& sql);
    // First column of the first row (invalid QVariant when no row); runs on the fixture's connection.
    QVariant Scalar(const QString& sql) const;
    // A second connection to the same database (closed by the fixture).
    quint32 OpenAnotherConnection(const QString& user = erpdb::DefaultUser());
    // Cuts a connection the way a lost network or a server restart does: on PostgreSQL the server ends its
    // backend; on the embedded engine the connection goes away under its holders.
    void CutConnection(quint32 handle);

private:
    QTemporaryDir FDir;
    platform::db::TEngine FEngine = platform::db::TEngine::SQLite;
    QString FPgDatabase;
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
