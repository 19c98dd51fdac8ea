/*
 * Builds the module's shared data container: the "Data_Base" database component configured from
 * the installation settings, a language dispatcher and a localizer. After each connect,
 * Database1AfterConnect runs three statements on the session in order, the role, the NLS
 * parameters and the company, through one reused query. On creation the localizer loads the
 * translation file beside the executable when it is present. ReadSessionParams, outside the class,
 * turns the session rows marked *BDE* into name=value text and then deletes them.
 */
#include "data/U_Datamodule_Library.h"
#include "data/DatabaseHelpers.h"
#include "data/InstallationSettings.h"
#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"
#include "platform/i18n/Translation.h"

#include <QDir>
#include <QFileInfo>

using namespace platform::db;
using platform::app::EDatabaseError;

// The destructor clears this only while it still points to the object being destroyed, so an
// instance assigned later keeps its pointer.
TDataModule_Library* DataModule_Library = nullptr;

namespace {

// In LIKE, '*' is an ordinary character and '%' the wildcard, so this selects names starting with
// the literal *BDE*.
const TStatement SqlSessionRows{
    QStringLiteral("select * from talvo.talvo_session where name like '*BDE*%' order by n_value"),
    // Oracle sorts nulls last; the connection's LIKE is case-sensitive as Oracle's.
    QStringLiteral("select * from talvo.talvo_session where name like '*BDE*%' order by n_value nulls last"), QString()};

const TStatement SqlDeleteSessionRows{QStringLiteral("delete talvo.talvo_session where name like '*BDE*%'"),
                                      QStringLiteral("delete from talvo.talvo_session where name like '*BDE*%'"),
                                      QStringLiteral("delete from talvo.talvo_session where name like '*BDE*%'")};

const TStatement SqlSetNls{QStringLiteral("BEGIN TALVO.SET_NLS_PARAMETERS; END;"),
                           QStringLiteral("SELECT talvo_set_nls_parameters()"),
                           QStringLiteral("SELECT talvo.set_nls_parameters()")};

const TStatement SqlSetEmpresa{QStringLiteral("BEGIN TALVO.PKG_TALVO.SET_EMPRESA(:empresa); END;"),
                               QStringLiteral("SELECT talvo_pkg_talvo_set_empresa(:empresa)"),
                               QStringLiteral("SELECT talvo_pkg_talvo.set_empresa(:empresa)")};

const QString SessionPrefix = QStringLiteral("*BDE*");

// Doubles every single quote and wraps the result in quotes, so ab'c becomes 'ab''c'.
QString SqlLiteral(const QString& s)
{
    QString out = s;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

}   // namespace

TDataModule_Library::TDataModule_Library(QObject* AOwner) : TDataModule(AOwner, QStringLiteral("DataModule_Library"))
{
    Database1 = new TDatabase(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->SetDatabaseName(QStringLiteral("Data_Base"));
    Database1->SetDriverName(QStringLiteral("ORACLE"));
    Database1->SetLoginPrompt(false);
    // The settings are read once, here at construction; DEFAULT COMPANY=1 is read back after
    // connect to choose the session's company.
    Database1->Params() << QStringLiteral("SERVER NAME=") + InstallationSettings::ServerName()
                        << QStringLiteral("NET PROTOCOL=TNS") << QStringLiteral("OPEN MODE=READ/WRITE")
                        << QStringLiteral("SCHEMA CACHE SIZE=8") << QStringLiteral("LANGDRIVER=BLLT1PT0")
                        << QStringLiteral("SQLQRYMODE=SERVER") << QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT")
                        << QStringLiteral("SCHEMA CACHE TIME=-1") << QStringLiteral("MAX ROWS=-1")
                        << QStringLiteral("BATCH COUNT=200") << QStringLiteral("ENABLE SCHEMA CACHE=FALSE")
                        << QStringLiteral("SCHEMA CACHE DIR=") << QStringLiteral("ENABLE BCD=FALSE")
                        << QStringLiteral("ENABLE INTEGERS=FALSE") << QStringLiteral("LIST SYNONYMS=NONE")
                        << QStringLiteral("ROWSET SIZE=20") << QStringLiteral("BLOBS TO CACHE=6144")
                        << QStringLiteral("BLOB SIZE=8192") << QStringLiteral("USER NAME=") + InstallationSettings::UserName()
                        << QStringLiteral("PASSWORD=") + InstallationSettings::Password() << QStringLiteral("DEFAULT COMPANY=1");
    // Only an installation that sets them overrides the connection's time-outs.
    if (const QString s = InstallationSettings::ConnectTimeout(); !s.isEmpty())
        Database1->Params() << QStringLiteral("CONNECT TIMEOUT=") + s;
    if (const QString s = InstallationSettings::KeepAlive(); !s.isEmpty())
        Database1->Params() << QStringLiteral("KEEPALIVE=") + s;
    Database1->AfterConnect = [this](QObject* Sender) { Database1AfterConnect(Sender); };

    siLangDispatcher_Main = new platform::i18n::TsiLangDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    // From load on, Qt's own dialogs speak the module's language too.
    platform::i18n::FollowDispatcher(siLangDispatcher_Main);
    cxLocalizer = new platform::i18n::TcxLocalizer(this);
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));

    OnCreate = [this](QObject* Sender) { DataModuleCreate(Sender); };
}

TDataModule_Library::~TDataModule_Library()
{
    if (DataModule_Library == this) DataModule_Library = nullptr;
}

void TDataModule_Library::Database1AfterConnect(QObject* Sender)
{
    auto* database = qobject_cast<TDatabase*>(Sender);
    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("Data_Base"));

    // The role password is checked before any statement runs: with none configured EDatabaseError
    // is thrown, and neither NLS nor company is set.
    const QString rolePassword = InstallationSettings::RolePassword();
    if (rolePassword.isEmpty())
        throw EDatabaseError(QStringLiteral("A senha da role TALVO_USER não está configurada nesta instalação."));
    // The password goes to AddSecret before the statement that contains it is set and executed.
    q->AddSecret(rolePassword);
    q->SetStatement(TStatement{QStringLiteral("SET ROLE TALVO_USER IDENTIFIED BY ") + rolePassword,
                               QStringLiteral("SELECT talvo_set_role('TALVO_USER', %1)").arg(SqlLiteral(rolePassword)),
                               QStringLiteral("SELECT talvo.set_role('TALVO_USER', %1)").arg(SqlLiteral(rolePassword))});
    q->ExecSQL();

    q->SetStatement(SqlSetNls);
    q->ExecSQL();

    // A Sender that is not a TDatabase, or a value that is blank or not a number, falls back to
    // company 1 through StrToFloatDef's default.
    const QString company = database ? database->Params().Values(QStringLiteral("DEFAULT COMPANY")) : QString();
    q->SetStatement(SqlSetEmpresa);
    q->ParamByName(QStringLiteral("empresa")).AsFloat(platform::app::StrToFloatDef(company.trimmed(), 1));
    q->ExecSQL();
}

QString TDataModule_Library::TranslationFilePath()
{
    const QString exe = platform::app::Application()->ExeName();
    return QDir(QFileInfo(exe).absolutePath()).filePath(QStringLiteral("traducaodevexpress.ini"));
}

void TDataModule_Library::LoadLocalizer(const QString& fileName)
{
    if (!QFileInfo::exists(fileName)) return;
    // An unreadable file counts as a missing one: the suite keeps its built-in texts.
    if (!cxLocalizer->LoadFromFile(fileName)) return;
    // The index is min(1, count - 1): with three languages it is 1, with one it is 0, and with
    // none it is -1.
    cxLocalizer->SetLanguageIndex(std::min(1, cxLocalizer->LanguageCount() - 1));
    cxLocalizer->SetActive(true);
}

// Runs through OnCreate, assigned at the end of the constructor, so cxLocalizer already exists.
void TDataModule_Library::DataModuleCreate(QObject* Sender) { LoadLocalizer(TranslationFilePath()); }

QString ReadSessionParams()
{
    std::unique_ptr<TQuery> q = NewQuery(QStringLiteral("data_base"));
    q->SetStatement(SqlSessionRows);
    q->Open();
    QString result;
    // The field references are taken once and read again for each row as Next moves the cursor.
    TField& name = q->FieldByName(QStringLiteral("name"));
    TField& value = q->FieldByName(QStringLiteral("c_value"));
    while (!q->Eof()) {
        // ReplaceAll removes every "*BDE*" in the name, not only the leading one: a row *BDE*USER
        // with value ADM yields "USER=ADM\r\n".
        result += ReplaceAll(name.AsString(), SessionPrefix, QString()) + u'=' + value.AsString() + QStringLiteral("\r\n");
        q->Next();
    }
    q->Close();
    // The delete runs on the same query only after every row has been read and the cursor closed.
    q->SetStatement(SqlDeleteSessionRows);
    q->ExecSQL();
    return result;
}
