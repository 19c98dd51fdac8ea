#pragma once
#include "platform/app/Exceptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QApplication;

namespace platform::app {

using TExceptionEvent = std::function<void(QObject* Sender, const Exception& E)>;

// The module's application object. It rides on the host's QApplication when there is one and
// makes its own only when there is none; it owns the module's shared objects in creation order.
class TApplication : public QObject {
    Q_OBJECT
public:
    static TApplication* Instance();   // created on first use
    static void DestroyInstance();   // destroys the owned objects in creation order

    // Called inside a catch block: silent aborts are dropped; anything else goes to OnException,
    // or to a plain error box when none is installed. Never throws.
    void HandleException(QObject* Sender) noexcept;
    void ShowException(const Exception& E) noexcept;
    TExceptionEvent OnException;

    // Two-phase creation: construct, publish through `ref`, then run the creation handlers.
    // On failure of the creation handlers the object is destroyed and `ref` cleared.
    template <class T, class... Args>
    T* CreateForm(T*& ref, Args&&... args)
    {
        T* obj = new T(std::forward<Args>(args)...);
        ref = obj;
        AddComponent(obj);
        if (!FMainForm && obj->isWidgetType()) FMainForm = obj;
        try {
            obj->AfterConstruction();
        } catch (...) {
            RemoveComponent(obj);
            if (FMainForm == obj) FMainForm = nullptr;
            ref = nullptr;
            delete obj;
            throw;
        }
        return obj;
    }

    void AddComponent(QObject* obj);
    void RemoveComponent(QObject* obj);
    QList<QObject*> Components() const;
    QObject* MainForm() const { return FMainForm; }

    // Hidden main window handle (DBSync creates it; modal windows and boxes use it).
    bool HasHandle() const { return !FHandle.isNull(); }
    QWidget* Handle();
    void HandleNeeded() { Handle(); }

    void ProcessMessages();
    QString ExeName() const;
    QString Title() const { return FTitle; }
    void SetTitle(const QString& t) { FTitle = t; }

private:
    TApplication();
    ~TApplication() override;

    QList<QPointer<QObject>> FComponents;
    QPointer<QObject> FMainForm;
    QPointer<QWidget> FHandle;
    QString FTitle;
    std::unique_ptr<QApplication> FOwnQApp;
};

inline TApplication* Application() { return TApplication::Instance(); }

// Runs one bound handler so that no exception crosses Qt's event loop.
template <class F>
void Dispatch(QObject* sender, F&& f) noexcept
{
    try {
        f();
    } catch (...) {
        TApplication::Instance()->HandleException(sender);
    }
}

// Wraps a handler for a Qt connection: the returned callable goes through Dispatch.
template <class F>
auto Bound(QObject* sender, F f)
{
    return [sender, f = std::move(f)](auto&&... args) mutable {
        Dispatch(sender, [&] { f(std::forward<decltype(args)>(args)...); });
    };
}

}   // namespace platform::app
