// Time that loading the library spends registering the SOAP bindings: the first run in a fresh
// process (what the load pays), then the repeated runs after the counters were reset.
//   bench_soap_registration [repeats]   (default 200)
#include "platform/soap/Registry.h"
#include "services/ServiceUnits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QElapsedTimer t;
    t.start();
    RegisterServiceUnits();
    const qint64 firstNs = t.nsecsElapsed();
    std::vector<qint64> runs;
    for (int i = 0; i < repeats; ++i) {
        FinalizeServiceUnits();
        t.restart();
        RegisterServiceUnits();
        runs.push_back(t.nsecsElapsed());
    }
    std::sort(runs.begin(), runs.end());
    const auto& types = platform::soap::RemClassRegistry().Types();
    const auto& intfs = platform::soap::InvRegistry().Interfaces();
    std::printf("registered: %lld types, %lld interfaces\n", qlonglong(types.size()), qlonglong(intfs.size()));
    std::printf("first run (load): %.3f ms\n", firstNs / 1e6);
    std::printf("repeated runs: median %.3f ms, max %.3f ms (%d runs)\n", runs[runs.size() / 2] / 1e6,
                runs.back() / 1e6, repeats);
    return 0;
}
