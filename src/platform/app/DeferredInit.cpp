/*
 * Keeps a registry of named units, each with an optional set-up and tear-down. Initialize runs the
 * set-ups once, in registration order, and queues the tear-downs; Finalize runs them newest first
 * and allows a later Initialize to run again.
 */
#include "platform/app/DeferredInit.h"

#include <QList>

namespace platform::app {

namespace {
struct Unit {
    QString name;
    std::function<void()> init, fin;
};
struct State {
    QList<Unit> registered;
    QList<std::function<void()>> finalizers;
    bool initialized = false;
};
State& S()
{
    static State s;
    return s;
}
}

void DeferredUnits::Register(const QString& name, std::function<void()> init, std::function<void()> fin)
{
    S().registered.append({name, std::move(init), std::move(fin)});
}

void DeferredUnits::Initialize()
{
    State& s = S();
    // Units registered after this point only run at the next Initialize that follows a Finalize.
    if (s.initialized) return;
    for (const Unit& u : s.registered) {
        if (u.init) u.init();
        if (u.fin) s.finalizers.append(u.fin);
    }
    s.initialized = true;
}

void DeferredUnits::Finalize()
{
    State& s = S();
    while (!s.finalizers.isEmpty()) {
        // Each tear-down is removed before it runs, so one that throws is not run again.
        auto fin = s.finalizers.takeLast();
        fin();
    }
    s.initialized = false;
}

bool DeferredUnits::IsInitialized() { return S().initialized; }
int DeferredUnits::PendingFinalizations() { return S().finalizers.size(); }

}   // namespace platform::app
