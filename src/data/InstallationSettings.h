#pragma once
#include <QString>

// Installation settings of a stand-alone connection (one the module opens by itself).
// Read when needed, never kept in code, never logged or shown. Sources, first found wins:
//   1. environment: VEN124_SERVER_NAME, VEN124_USER_NAME, VEN124_PASSWORD, VEN124_ROLE_PASSWORD,
//      VEN124_CONNECT_TIMEOUT, VEN124_KEEPALIVE;
//   2. the INI file named by VEN124_SETTINGS, group [Database]: ServerName, UserName, Password,
//      RolePassword, ConnectTimeout, KeepAlive.
// SERVER NAME forms: "sqlite:<folder>" (ERP test database), "pgsql:<db>[@host[:port]]", or an
// Oracle TNS alias.
namespace InstallationSettings {
QString ServerName();
QString UserName();
QString Password();
QString RolePassword();
// Seconds, as the connection parameters of the same names take them; empty: the connection's default.
QString ConnectTimeout();
QString KeepAlive();
}   // namespace InstallationSettings
