#pragma once
#include "platform/app/Events.h"
#include "platform/db/Dialect.h"
#include "platform/db/Strings.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>

namespace platform::db {

class TQuery;

// The database component: a name that queries refer to, a name=value parameter list and either
// an adopted connection of the session (never closed here) or a connection of its own.
class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(QObject* owner = nullptr);
    ~TDatabase() override;

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& name);
    QString DriverName() const { return FDriverName; }
    void SetDriverName(const QString& name) { FDriverName = name; }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool on) { FLoginPrompt = on; }
    QString SessionName() const { return QStringLiteral("Default"); }

    // name=value list; duplicates are kept and a lookup by name takes the first.
    TStrings& Params() { return FParams; }
    const TStrings& Params() const { return FParams; }

    // Uses an open connection of the default session: no connect event, and Close never closes it.
    void AdoptHandle(quint32 handle);
    // Lets go of the connection without closing it.
    void DetachHandle();
    quint32 Handle() const { return FHandle; }
    bool OwnsConnection() const { return FOwnConnection; }

    // Opens a connection of its own from Params (SERVER NAME, USER NAME, PASSWORD; on server engines
    // CONNECT TIMEOUT and KEEPALIVE in seconds when given), then AfterConnect.
    void Open();
    void Close();
    bool Connected() const { return FHandle != 0; }
    void SetConnected(bool on) { on ? Open() : Close(); }

    platform::app::TNotifyEvent AfterConnect;
    platform::app::TNotifyEvent BeforeDisconnect;

    void CloseDataSets();
    int DataSetCount() const { return static_cast<int>(FDataSets.size()); }

    // The live connection; connects first when needed. Throws EDatabaseError when the handle is gone.
    QSqlDatabase Connection();
    TEngine Engine();

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    // The database whose name matches without regard to case (a connected one first, then the
    // newest); nullptr when none.
    static TDatabase* Find(const QString& name);
    // As Find, but an unknown name is an EDatabaseError.
    static TDatabase& ByName(const QString& name);

private:
    friend class TQuery;
    void Register(TQuery* q);
    void Unregister(TQuery* q);

    QString FDatabaseName;
    QString FDriverName = QStringLiteral("ORACLE");
    bool FLoginPrompt = false;
    TStrings FParams;
    quint32 FHandle = 0;
    bool FOwnConnection = false;
    bool FConnecting = false;
    bool FInTransaction = false;
    bool FStreaming = false;   // a query is handing rows on: the connection takes no other statement
    std::vector<QPointer<TQuery>> FDataSets;
};

}   // namespace platform::db
