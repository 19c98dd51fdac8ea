/*
 * Implements the database component, which queries look up by name through a process-wide list of
 * every live instance. A component either opens a session connection of its own from Params, or
 * adopts a handle that is already open. Only its own connection is ever closed through Session().
 * Queries registered with the component are closed before any disconnect or detach. Transactions
 * go straight to the QSqlDatabase of the current handle, connecting first if needed.
 */
#include "platform/db/Database.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"

#include <QSqlError>

namespace platform::db {

using app::EDatabaseError;

namespace {
// A function-local static, built on first use. Each constructor adds its component and each
// destructor removes it, so the list holds exactly the live components.
std::vector<TDatabase*>& Registry()
{
    static std::vector<TDatabase*> all;
    return all;
}

// A time-out parameter: absent keeps the connection's default; anything but whole seconds in range is
// refused, so a typing slip in the settings does not turn into "wait forever".
void SecondsParam(const TStrings& params, const QString& name, int least, int& seconds)
{
    if (params.IndexOfName(name) < 0) return;
    const QString text = params.Values(name);
    bool ok = false;
    const int s = text.trimmed().toInt(&ok);
    // A blank value counts as given and is refused, because toInt fails on empty text. For
    // example, KEEPALIVE=0 is accepted but CONNECT TIMEOUT=1 throws.
    if (!ok || s < least || s > 3600)
        throw EDatabaseError(QStringLiteral("Parâmetro de conexão %1 inválido: \"%2\" não é um número de segundos de %3 a 3600.")
                                 .arg(name, text)
                                 .arg(least));
    seconds = s;
}
}   // namespace

TDatabase::TDatabase(QObject* owner) : QObject(owner) { Registry().push_back(this); }

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (...) {
        // A failing close must not escape a destructor; the connection is gone either way.
    }
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void TDatabase::SetDatabaseName(const QString& name)
{
    // While connected, only a change of case is allowed, as in "erp" to "ERP"; any other name
    // throws.
    if (Connected() && name.compare(FDatabaseName, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("Cannot rename database '%1' while it is connected").arg(FDatabaseName));
    FDatabaseName = name;
}

TDatabase* TDatabase::Find(const QString& name)
{
    // With several components of one name (a test's and the module's), a connected one is
    // preferred, then the one made last.
    TDatabase* found = nullptr;
    // A later match replaces the one found so far when nothing is found yet, when it is connected,
    // or when the current pick is not. So the last connected match wins, and with none connected
    // the last one made wins.
    for (TDatabase* d : Registry())
        if (d->FDatabaseName.compare(name, Qt::CaseInsensitive) == 0 && (!found || d->Connected() || !found->Connected()))
            found = d;
    return found;
}

TDatabase& TDatabase::ByName(const QString& name)
{
    if (TDatabase* d = Find(name)) return *d;
    throw EDatabaseError(QStringLiteral("Unknown database: %1").arg(name));
}

void TDatabase::AdoptHandle(quint32 handle)
{
    // The handle is checked before Close(), so a bad handle throws while the current connection is
    // still intact.
    Session().CheckHandle(handle);
    Close();
    FHandle = handle;
    FOwnConnection = false;
}

void TDatabase::DetachHandle()
{
    // Open queries are closed, but neither BeforeDisconnect nor Session() is involved, so the
    // connection itself stays open.
    CloseDataSets();
    FHandle = 0;
    FOwnConnection = false;
    FInTransaction = false;
}

void TDatabase::Open()
{
    if (Connected() || FConnecting) return;
    TConnectionSpec connSpec = TConnectionSpec::FromServerName(FParams.Values(QStringLiteral("SERVER NAME")));
    connSpec.User = FParams.Values(QStringLiteral("USER NAME"));
    connSpec.Password = FParams.Values(QStringLiteral("PASSWORD"));
    // The time-outs are validated before the missing-server check, so a bad time-out is reported
    // even when SERVER NAME is empty.
    SecondsParam(FParams, QStringLiteral("CONNECT TIMEOUT"), 2, connSpec.ConnectTimeoutS);
    SecondsParam(FParams, QStringLiteral("KEEPALIVE"), 0, connSpec.KeepAliveS);
    if (connSpec.Database.isEmpty())
        throw EDatabaseError(QStringLiteral("Database '%1' has no SERVER NAME to connect to").arg(FDatabaseName));
    const quint32 h = Session().OpenConnection(connSpec);
    // The handle is set before AfterConnect runs, so the handler already sees Connected() and can
    // use Connection().
    FHandle = h;
    FOwnConnection = true;
    FConnecting = true;
    try {
        if (AfterConnect) AfterConnect(this);
    } catch (...) {
        // A session whose set-up failed is not usable: drop it so the next use starts afresh.
        FConnecting = false;
        CloseDataSets();
        FHandle = 0;
        FOwnConnection = false;
        Session().CloseConnection(h);
        throw;
    }
    FConnecting = false;
}

void TDatabase::Close()
{
    if (!Connected()) return;
    // BeforeDisconnect runs while the handle is still valid, so the handler can still use the
    // connection. The state is cleared before CloseConnection, so the component reads as closed
    // even if that call throws.
    if (BeforeDisconnect) BeforeDisconnect(this);
    CloseDataSets();
    const quint32 h = FHandle;
    const bool own = FOwnConnection;
    FHandle = 0;
    FOwnConnection = false;
    FInTransaction = false;
    if (own) Session().CloseConnection(h);
}

void TDatabase::CloseDataSets()
{
    // The loop runs over a copy, so FDataSets can change while queries close. Pointers to queries
    // already destroyed are null and are skipped.
    auto sets = FDataSets;
    for (auto& q : sets)
        if (q) q->Close();
    FDataSets.clear();
}

void TDatabase::Register(TQuery* q)
{
    for (auto& p : FDataSets)
        if (p == q) return;
    FDataSets.emplace_back(q);
}

void TDatabase::Unregister(TQuery* q)
{
    // Pointers to queries that were destroyed are dropped in the same pass.
    FDataSets.erase(std::remove_if(FDataSets.begin(), FDataSets.end(), [q](const QPointer<TQuery>& p) { return !p || p == q; }),
                    FDataSets.end());
}

QSqlDatabase TDatabase::Connection()
{
    if (!Connected()) Open();
    if (!Session().IsOpen(FHandle))
        throw EDatabaseError(QStringLiteral("The connection of database '%1' is no longer open").arg(FDatabaseName));
    return Session().Connection(FHandle);
}

TEngine TDatabase::Engine()
{
    if (!Connected()) Open();
    return Session().Engine(FHandle);
}

void TDatabase::StartTransaction()
{
    QSqlDatabase db = Connection();
    // On failure the driver's text is thrown and FInTransaction keeps its old value.
    if (!db.transaction()) throw EDatabaseError(db.lastError().text());
    FInTransaction = true;
}

void TDatabase::Commit()
{
    QSqlDatabase db = Connection();
    if (!db.commit()) throw EDatabaseError(db.lastError().text());
    FInTransaction = false;
}

void TDatabase::Rollback()
{
    QSqlDatabase db = Connection();
    if (!db.rollback()) throw EDatabaseError(db.lastError().text());
    FInTransaction = false;
}

}   // namespace platform::db
