/*
 * Each accessor reads one connection setting through Read, which prefers a non-empty environment
 * variable and falls back to the [Database] group of the INI file named by VEN124_SETTINGS.
 */
#include "data/InstallationSettings.h"

#include <QSettings>

namespace InstallationSettings {

namespace {
QString Read(const char* env, const QString& key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    // A variable set to an empty string counts as unset, so the file is consulted; with no file
    // named the result is empty.
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString file = qEnvironmentVariable("VEN124_SETTINGS");
    if (file.isEmpty()) return QString();
    QSettings s(file, QSettings::IniFormat);
    return s.value(QStringLiteral("Database/") + key).toString();
}
}   // namespace

QString ServerName() { return Read("VEN124_SERVER_NAME", QStringLiteral("ServerName")); }
QString UserName() { return Read("VEN124_USER_NAME", QStringLiteral("UserName")); }
QString Password() { return Read("VEN124_PASSWORD", QStringLiteral("Password")); }
QString RolePassword() { return Read("VEN124_ROLE_PASSWORD", QStringLiteral("RolePassword")); }
QString ConnectTimeout() { return Read("VEN124_CONNECT_TIMEOUT", QStringLiteral("ConnectTimeout")); }
QString KeepAlive() { return Read("VEN124_KEEPALIVE", QStringLiteral("KeepAlive")); }

}   // namespace InstallationSettings
