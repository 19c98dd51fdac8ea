#include "platform/db/Session.h"
#include "platform/app/Exceptions.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

namespace platform::db {

using app::EDatabaseError;

TConnectionSpec TConnectionSpec::FromServerName(const QString& serverName)
{
    TConnectionSpec s;
    const QString name = serverName.trimmed();
    if (name.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)) {
        s.Engine = TEngine::SQLite;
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
    static TSession session;
    return session;
}

quint32 TSession::OpenConnection(const TConnectionSpec& connSpec)
{
    const quint32 handle = FNext++;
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
            failure = QStringLiteral("The %1 database driver is not available").arg(EngineName(connSpec.Engine));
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
    FConnections.insert(handle, Entry{cname, connSpec});
    return handle;
}

void TSession::SetOpener(TEngine engine, TConnectionOpener opener)
{
    if (opener) FOpeners.insert(static_cast<int>(engine), std::move(opener));
    else FOpeners.remove(static_cast<int>(engine));
}

void TSession::OpenPlain(QSqlDatabase& db, const TConnectionSpec& connSpec)
{
    if (connSpec.Engine == TEngine::SQLite) {
        if (connSpec.Database.isEmpty() || !QFileInfo(connSpec.Database).isFile())
            throw EDatabaseError(QStringLiteral("Database file not found: %1").arg(connSpec.Database));
        // Read-write, never create: a file that vanished in between is an error, not a new empty database.
        db.setDatabaseName(QStringLiteral("file:%1?mode=rw").arg(QString::fromUtf8(QUrl::toPercentEncoding(connSpec.Database, "/"))));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(connSpec.BusyTimeoutMs));
        if (!db.open()) throw EDatabaseError(ErrorText(db.lastError()));
        return;
    }
    db.setDatabaseName(connSpec.Database);
    if (!connSpec.Host.isEmpty()) db.setHostName(connSpec.Host);
    if (connSpec.Port > 0) db.setPort(connSpec.Port);
    if (!db.open(connSpec.User, connSpec.Password))
        throw EDatabaseError(
            QStringLiteral("Cannot connect to the %1 database: %2").arg(EngineName(connSpec.Engine), db.lastError().text()));
}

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
        throw EDatabaseError(QStringLiteral("Invalid database handle %1: it is not an open connection of the default session")
                                 .arg(handle));
}

QSqlDatabase TSession::Connection(quint32 handle) const
{
    CheckHandle(handle);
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

QList<quint32> TSession::Handles() const { return FConnections.keys(); }

} // namespace platform::db
