/*
 * Keeps the process's open database connections under 32-bit handles, each a named Qt SQL
 * connection created by OpenConnection and removed by CloseConnection. Opening picks the Qt driver
 * from the engine, then runs the opener registered with SetOpener for that engine or else
 * OpenPlain, and records the handle only after that succeeds. A failure in between closes and
 * removes the named connection and throws EDatabaseError, with ConnectFailure's text when the open
 * was refused. Lookups by handle go through CheckHandle, so an unknown handle throws.
 */
#include "platform/db/Session.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"

#include <QSqlError>

#include <algorithm>
#include <sys/stat.h>

namespace platform::db {

using app::EDatabaseError;

namespace {

// A refused login in the user's words, with the server's own explanation kept on a second line.
QString ConnectFailure(const TConnectionSpec& c, const QSqlError& e)
{
    // The server's text is preferred; the driver's is the fallback when the server gave none.
    QString detail = e.databaseText().trimmed();
    if (detail.isEmpty()) detail = e.driverText().trimmed();
    // The client library's text runs over several indented lines; one line is enough here.
    detail = detail.simplified();
    // Servers do not repeat a password, but a message is no place to risk one.
    if (c.Password.size() >= 4) detail.replace(c.Password, QStringLiteral("********"));
    // The host is named only when set, and the port only together with a host and when positive.
    QString where = c.Host.isEmpty() ? QString() : QStringLiteral(" em %1").arg(c.Host);
    if (!where.isEmpty() && c.Port > 0) where += QStringLiteral(":%1").arg(c.Port);
    QString first =
        QStringLiteral("Não foi possível conectar ao banco de dados %1 \"%2\"%3").arg(EngineName(c.Engine), c.Database, where);
    // When the client reports a timeout, the seconds named are the same value, with its floor of
    // 2, that OpenPlain passes as connect_timeout.
    if (detail.contains(QLatin1String("timeout expired")))
        first += QStringLiteral(": o servidor não respondeu em %1 s").arg(std::max(2, c.ConnectTimeoutS));
    first += u'.';
    return detail.isEmpty() ? first : first + u'\n' + detail;
}

}   // namespace

// Prefixes match in any case: "pgsql:erp@db1:5433" gives database "erp", host "db1" and port 5433;
// without '@' the whole rest is the database name, and a port that is not a number becomes 0,
// which OpenPlain treats as unset.
TConnectionSpec TConnectionSpec::FromServerName(const QString& serverName)
{
    TConnectionSpec s;
    const QString name = serverName.trimmed();
    if (name.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)) {
        s.Engine = TEngine::SQLite;
        // 7 skips "sqlite:", as 6 skips "pgsql:" below.
        s.Database = name.mid(7);
    } else if (name.startsWith(QStringLiteral("pgsql:"), Qt::CaseInsensitive)) {
        s.Engine = TEngine::PostgreSQL;
        QString rest = name.mid(6);
        const int at = rest.indexOf(u'@');
        if (at >= 0) {
            QString hostPort = rest.mid(at + 1);
            rest = rest.left(at);
            const int colon = hostPort.lastIndexOf(u':');
            if (colon >= 0) {
                s.Port = hostPort.mid(colon + 1).toInt();
                hostPort = hostPort.left(colon);
            }
            s.Host = hostPort;
        }
        s.Database = rest;
    } else {
        s.Engine = TEngine::Oracle;
        s.Database = name;
    }
    return s;
}

TSession& TSession::Default()
{
    // Created on the first call and shared by every later one.
    static TSession session;
    return session;
}

quint32 TSession::OpenConnection(const TConnectionSpec& connSpec)
{
    // The counter advances even when the open fails, so a handle is never given out twice.
    const quint32 handle = FNext++;
    // Each handle gets its own Qt connection name, the handle written as 8 zero-padded hex digits.
    const QString cname = QStringLiteral("ven124-session-%1").arg(handle, 8, 16, QChar(u'0'));
    QString driver;
    switch (connSpec.Engine) {
    case TEngine::SQLite: driver = QStringLiteral("QSQLITE"); break;
    case TEngine::PostgreSQL: driver = QStringLiteral("QPSQL"); break;
    case TEngine::Oracle: driver = QStringLiteral("QOCI"); break;
    }
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, cname);
        if (!db.isValid()) {
            failure =
                QStringLiteral("O driver do banco de dados %1 (%2) não está instalado.").arg(EngineName(connSpec.Engine), driver);
        } else {
            try {
                const TConnectionOpener opener = FOpeners.value(static_cast<int>(connSpec.Engine));
                if (opener) opener(db, connSpec);
                else OpenPlain(db, connSpec);
            } catch (const app::Exception& e) {
                failure = e.Message();
            }
        }
        if (!failure.isEmpty()) db.close();
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(cname);
        throw EDatabaseError(failure);
    }
    // Only a connection that opened is recorded.
    FConnections.insert(handle, Entry{cname, connSpec});
    return handle;
}

void TSession::SetOpener(TEngine engine, TConnectionOpener opener)
{
    // An empty opener removes the entry, so OpenConnection falls back to OpenPlain for that
    // engine.
    if (opener) FOpeners.insert(static_cast<int>(engine), std::move(opener));
    else FOpeners.remove(static_cast<int>(engine));
}

void TSession::OpenPlain(QSqlDatabase& db, const TConnectionSpec& connSpec)
{
    if (connSpec.Engine == TEngine::SQLite) {
        struct stat st {};
        // The path must name an existing regular file: an empty name, a failed stat or a directory
        // each throw before any open is tried.
        if (connSpec.Database.isEmpty() || ::stat(app::EncodeName(connSpec.Database).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            throw EDatabaseError(QStringLiteral("Arquivo de banco de dados não encontrado: \"%1\".").arg(connSpec.Database));
        // Read-write, never create: a file that vanished in between is an error, not a new empty database.
        db.setDatabaseName(QStringLiteral("file:%1?mode=rw")
                               .arg(QString::fromLatin1(app::EncodeName(connSpec.Database).toPercentEncoding("/"))));
        // QSQLITE_OPEN_URI makes the driver read the file: URI above, mode=rw included;
        // BusyTimeoutMs is how long a locked database is waited for.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(connSpec.BusyTimeoutMs));
        if (!db.open()) throw EDatabaseError(ConnectFailure(connSpec, db.lastError()));
        return;
    }
    db.setDatabaseName(connSpec.Database);
    if (!connSpec.Host.isEmpty()) db.setHostName(connSpec.Host);
    // Host and port are passed only when set, leaving the driver's defaults otherwise.
    if (connSpec.Port > 0) db.setPort(connSpec.Port);
    if (connSpec.Engine == TEngine::PostgreSQL) {
        // The client library waits for a silent server forever unless told; it counts at least 2 s.
        QString options = QStringLiteral("connect_timeout=%1").arg(std::max(2, connSpec.ConnectTimeoutS));
        // A positive KeepAliveS is the idle time before the first probe, then probes every 10 s, 6
        // times; zero or less turns probes off.
        if (connSpec.KeepAliveS > 0)
            options += QStringLiteral(";keepalives=1;keepalives_idle=%1;keepalives_interval=10;keepalives_count=6")
                           .arg(connSpec.KeepAliveS);
        else options += QStringLiteral(";keepalives=0");
        db.setConnectOptions(options);
    }
    if (!db.open(connSpec.User, connSpec.Password)) throw EDatabaseError(ConnectFailure(connSpec, db.lastError()));
}

// The entry is erased before the connection is closed, and the local QSqlDatabase goes out of
// scope before removeDatabase.
void TSession::CloseConnection(quint32 handle)
{
    auto it = FConnections.find(handle);
    if (it == FConnections.end()) return;
    const QString cname = it->ConnectionName;
    FConnections.erase(it);
    {
        QSqlDatabase db = QSqlDatabase::database(cname, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(cname);
}

bool TSession::IsOpen(quint32 handle) const { return FConnections.contains(handle); }

void TSession::CheckHandle(quint32 handle) const
{
    if (!FConnections.contains(handle))
        throw EDatabaseError(
            QStringLiteral("Invalid database handle %1: it is not an open connection of the default session").arg(handle));
}

QSqlDatabase TSession::Connection(quint32 handle) const
{
    CheckHandle(handle);
    // The false argument fetches the connection without trying to open it again.
    return QSqlDatabase::database(FConnections.value(handle).ConnectionName, false);
}

TEngine TSession::Engine(quint32 handle) const
{
    CheckHandle(handle);
    return FConnections.value(handle).ConnSpec.Engine;
}

QString TSession::UserName(quint32 handle) const
{
    CheckHandle(handle);
    return FConnections.value(handle).ConnSpec.User;
}

QString TSession::Folder(quint32 handle) const
{
    CheckHandle(handle);
    const Entry& e = FConnections.find(handle).value();
    return e.ConnSpec.Engine == TEngine::SQLite ? e.ConnSpec.Database : QString();
}

// QHash keys come in no particular order.
QList<quint32> TSession::Handles() const { return FConnections.keys(); }

}   // namespace platform::db
