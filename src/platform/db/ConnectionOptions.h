#pragma once
// The login options of the programs that open the ERP database themselves (the stand-in host and
// the batch report): engine, database, server, user, and the name of the variable with the password.
#include "platform/db/Session.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace platform::db {

QList<QCommandLineOption> ConnectionOptions();

// The connection the options describe; a bad value throws EConvertError with a message that names
// the option. The password is read from the environment and never appears in a message.
TConnectionSpec ConnectionFromOptions(const QCommandLineParser& p);

}   // namespace platform::db
