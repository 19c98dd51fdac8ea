#include "support/ErpdbFixture.h"
#include "platform/app/Exceptions.h"

#include <QSqlError>
#include <QSqlQuery>

ErpdbFixture::ErpdbFixture(const QString& user)
{
    if (!FDir.isValid()) throw platform::app::EDatabaseError(QStringLiteral("No temporary folder"));
    erpdb::CreateDatabase(FDir.path());
    FHandle = erpdb::OpenConnection(FDir.path(), user);
}

ErpdbFixture::~ErpdbFixture()
{
    FDatabase.reset();
    for (quint32 h : FOthers) erpdb::CloseConnection(h);
    erpdb::CloseConnection(FHandle);
    erpdb::ResetServerClock();
}

platform::db::TDatabase& ErpdbFixture::Database()
{
    if (!FDatabase) {
        FDatabase = std::make_unique<platform::db::TDatabase>();
        FDatabase->SetDatabaseName(QStringLiteral("Data_Base"));
        FDatabase->AdoptHandle(FHandle);
    }
    return *FDatabase;
}

QVariant ErpdbFixture::Scalar(const QString& sql) const
{
    QSqlQuery q(platform::db::Session().Connection(FHandle));
    if (!q.exec(sql)) throw platform::app::EDatabaseError(q.lastError().text());
    return q.next() ? q.value(0) : QVariant();
}

quint32 ErpdbFixture::OpenAnotherConnection(const QString& user)
{
    const quint32 h = erpdb::OpenConnection(FDir.path(), user);
    FOthers << h;
    return h;
}

StatementRecorder::StatementRecorder()
{
    FPrevious = platform::db::Session().OnStatement;
    platform::db::Session().OnStatement = [this](const platform::db::TStatementTrace& t) { Traces << t; };
}

StatementRecorder::~StatementRecorder() { platform::db::Session().OnStatement = FPrevious; }

QStringList StatementRecorder::OracleTexts() const
{
    QStringList out;
    for (const auto& t : Traces) out << t.OracleText;
    return out;
}

QStringList StatementRecorder::SentTexts() const
{
    QStringList out;
    for (const auto& t : Traces) out << t.SentText;
    return out;
}
