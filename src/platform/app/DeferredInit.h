#pragma once
#include <QString>
#include <functional>

namespace platform::app {

// The grid suite postpones part of its set-up while a library loads; the library runs it
// once at start-up and the finalisation as the very last step of unloading.
class DeferredUnits {
public:
    static void Register(const QString& name, std::function<void()> init, std::function<void()> fin);
    static void Initialize();   // runs pending initialisations in registration order
    static void Finalize();   // runs finalisations in reverse order; then not initialised
    static bool IsInitialized();
    static int PendingFinalizations();
};

}   // namespace platform::app
