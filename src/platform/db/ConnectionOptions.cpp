/*
 * Declares the database login options and turns their parsed values into a TConnectionSpec.
 * ConnectionOptions() supplies the option list and defaults for a QCommandLineParser, and
 * ConnectionFromOptions() reads that parser afterwards. It checks engine, port, host and
 * time-outs, and a bad value throws EConvertError naming the option. Host, port, time-outs and
 * password are read only for PostgreSQL; with SQLite they are never looked at.
 */
#include "platform/db/ConnectionOptions.h"

#include "platform/app/Exceptions.h"

namespace platform::db {

namespace {

// Surrounding blanks are accepted, so "  30 " gives 30. Text that is not a whole number, or falls
// outside least to 3600, throws with the raw value. For example, "1" fails connect-timeout, whose
// least is 2, but passes keepalive, whose least is 0.
int Seconds(const QCommandLineParser& p, const QString& option, int least)
{
    bool ok = false;
    const int s = p.value(option).trimmed().toInt(&ok);
    if (!ok || s < least || s > 3600)
        throw app::EConvertError(
            QStringLiteral("--%1: \"%2\" não é um número de segundos de %3 a 3600").arg(option, p.value(option)).arg(least));
    return s;
}

}   // namespace

QList<QCommandLineOption> ConnectionOptions()
{
    return {
        {"database", "ERP database: SQLite folder, or the PostgreSQL database name with --engine postgres.", "name"},
        {"engine", "sqlite (default) or postgres.", "engine", "sqlite"},
        {"host", "PostgreSQL host.", "host", "127.0.0.1"},
        {"port", "PostgreSQL port.", "port", "5432"},
        {"user", "Database user.", "user"},
        {"password-env", "Name of the environment variable that holds the password.", "var", "VEN124_DB_PASSWORD"},
        {"connect-timeout", "PostgreSQL: seconds to wait for the server to answer a connection (2 to 3600).", "seconds", "10"},
        {"keepalive", "PostgreSQL: seconds a connection may stay idle before the server is probed (0 = never).", "seconds", "60"},
    };
}

TConnectionSpec ConnectionFromOptions(const QCommandLineParser& p)
{
    TConnectionSpec c;
    // Trimmed and lower-cased, so "PostgreSQL", " postgres " and "POSTGRESQL" all choose
    // PostgreSQL.
    const QString engine = p.value(QStringLiteral("engine")).trimmed().toLower();
    if (engine == QLatin1String("sqlite")) {
        c.Engine = TEngine::SQLite;
    } else if (engine == QLatin1String("postgres") || engine == QLatin1String("postgresql")) {
        c.Engine = TEngine::PostgreSQL;
        c.Host = p.value(QStringLiteral("host")).trimmed();
        bool ok = false;
        // toInt fails on empty or non-numeric text, so "", "abc", "0" and "70000" are all refused.
        c.Port = p.value(QStringLiteral("port")).trimmed().toInt(&ok);
        if (!ok || c.Port <= 0 || c.Port > 65535)
            throw app::EConvertError(
                QStringLiteral("--port: \"%1\" não é uma porta válida").arg(p.value(QStringLiteral("port"))));
        if (c.Host.isEmpty()) throw app::EConvertError(QStringLiteral("--host: informe o servidor"));
        c.ConnectTimeoutS = Seconds(p, QStringLiteral("connect-timeout"), 2);
        c.KeepAliveS = Seconds(p, QStringLiteral("keepalive"), 0);
        // The variable's name comes from the options, and its value is read here. An unset
        // variable gives an empty password rather than an error.
        const QString var = p.value(QStringLiteral("password-env")).trimmed();
        if (!var.isEmpty()) c.Password = qEnvironmentVariable(var.toLocal8Bit().constData());
    } else {
        throw app::EConvertError(
            QStringLiteral("--engine: \"%1\" não é sqlite nem postgres").arg(p.value(QStringLiteral("engine"))));
    }
    // Checked after the engine branch, so both engines require it. The value is taken as given,
    // without trimming, unlike the user.
    c.Database = p.value(QStringLiteral("database"));
    c.User = p.value(QStringLiteral("user")).trimmed();
    if (c.Database.isEmpty()) throw app::EConvertError(QStringLiteral("informe o banco de dados (--database)"));
    return c;
}

}   // namespace platform::db
