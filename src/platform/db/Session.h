#pragma once
#include "platform/db/Dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

namespace platform::db {

// The text to report for a driver error: the server's own words when it gave any, never empty.
QString ErrorText(const QSqlError& e);

// What a connection is opened from. For SQLite, Database is the folder of the ERP database
// (one file per schema, attached under the schema's name).
struct TConnectionSpec {
    TEngine Engine = TEngine::SQLite;
    QString Database;   // SQLite: folder; PostgreSQL: database name; Oracle: TNS alias
    QString Host;
    int Port = 0;
    QString User;
    QString Password;   // never logged, never part of a message
    int BusyTimeoutMs = 200;   // SQLite: a lock shows as an error quickly instead of after Qt's 5 s
    // Server engines: a server that takes the connection and never answers is given up after this many
    // seconds; and a connection idle this long is probed, so a server gone dead is noticed (0: no probes).
    int ConnectTimeoutS = 10;
    int KeepAliveS = 60;

    // SERVER NAME forms: "sqlite:<folder>", "pgsql:<dbname>[@host[:port]]", anything else an Oracle alias.
    static TConnectionSpec FromServerName(const QString& serverName);
};

// What a statement looked like on its way to the database (for tests and diagnostics).
// Secrets are masked before a trace is made.
struct TStatementTrace {
    quint32 Handle = 0;
    TEngine Engine = TEngine::SQLite;
    QString OracleText;   // the statement as the module wrote it
    QString SentText;   // what the engine received (equal to OracleText on Oracle)
    bool Succeeded = true;
};

// The database engine's session of the process: open connections named by 32-bit handles.
// One instance per process (it lives in the shared platform library).
class TSession {
public:
    static TSession& Default();

    quint32 OpenConnection(const TConnectionSpec& connSpec);
    void CloseConnection(quint32 handle);   // unknown handles are ignored
    bool IsOpen(quint32 handle) const;
    // Throws EDatabaseError for a handle that is not an open connection of this session.
    QSqlDatabase Connection(quint32 handle) const;
    TEngine Engine(quint32 handle) const;
    QString UserName(quint32 handle) const;
    QString Folder(quint32 handle) const;   // SQLite folder, empty otherwise
    QList<quint32> Handles() const;
    void CheckHandle(quint32 handle) const;

    // Opens `db` (its driver chosen, not yet open) from its connection settings, throwing EDatabaseError.
    using TConnectionOpener = std::function<void(QSqlDatabase& db, const TConnectionSpec& connSpec)>;
    // Lets the layer that knows a database (the ERP's schemas, routines and session set-up) open every
    // connection of an engine; an empty opener restores the plain one.
    void SetOpener(TEngine engine, TConnectionOpener opener);
    // The plain open: a SQLite file (never created), or a server with host, port, user and password.
    static void OpenPlain(QSqlDatabase& db, const TConnectionSpec& connSpec);

    // Observer of every statement run through a query; empty by default.
    std::function<void(const TStatementTrace&)> OnStatement;
    void Trace(const TStatementTrace& t) const
    {
        if (OnStatement) OnStatement(t);
    }
    // Called after each row a query buffers, with the rows fetched so far (fault injection in tests).
    std::function<void(quint32 handle, int rows)> OnRowFetched;

private:
    TSession() = default;
    struct Entry {
        QString ConnectionName;
        TConnectionSpec ConnSpec;
    };
    QHash<quint32, Entry> FConnections;
    QHash<int, TConnectionOpener> FOpeners;
    quint32 FNext = 0x5E55'0001;
};

inline TSession& Session() { return TSession::Default(); }

}   // namespace platform::db
