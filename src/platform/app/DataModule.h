#pragma once
#include "platform/app/Application.h"
#include "platform/app/Events.h"

#include <QObject>

namespace platform::app {

// Non-visual container of shared components. Its creation handler runs in AfterConstruction
// (called by Application()->CreateForm once the whole object exists), through the dispatch, so
// a failing handler is reported like any other and does not abort the creation.
class TDataModule : public QObject {
    Q_OBJECT
public:
    explicit TDataModule(QObject* owner = nullptr, const QString& name = {}) : QObject(owner)
    {
        if (!name.isEmpty()) setObjectName(name);
    }
    ~TDataModule() override = default;

    virtual void AfterConstruction()
    {
        if (OnCreate) Dispatch(this, [this] { OnCreate(this); });
    }

    TNotifyEvent OnCreate;
};

}   // namespace platform::app
