// Time that loading the library spends registering the SOAP bindings: the first run of the thirteen
// units' registration in a fresh process, which is what a load pays, as wall and CPU time. Each sample
// is a process of its own, alternated with a fixed baseline workload, so that a busy machine shows in
// the baseline rather than passing for slow registration.
//   bench_soap_registration [samples]   (default 15)
#include "platform/soap/Registry.h"
#include "services/ServiceUnits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Work of the same nature as registering (short strings made and hashed), always the same amount.
void Baseline()
{
    QHash<QString, int> h;
    for (int i = 0; i < 20000; ++i) h.insert(QString::fromUtf8("http://example.org/2004/07/Tipo") + QString::number(i), i);
    if (h.size() != 20000) std::abort();
}

long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// One sample in this process: prints "wall_ns cpu_ns page_faults".
int Sample(bool baseline)
{
    const long faults = MinorFaults();
    QElapsedTimer t;
    t.start();
    const qint64 cpu = ThreadCpuNs();
    if (baseline) Baseline();
    else RegisterServiceUnits();
    const qint64 wall = t.nsecsElapsed(), used = ThreadCpuNs() - cpu;
    std::printf("%lld %lld %ld\n", qlonglong(wall), qlonglong(used), MinorFaults() - faults);
    if (!baseline)
        std::fprintf(stderr, "registered: %lld types, %lld interfaces\n",
                     qlonglong(platform::soap::RemClassRegistry().Types().size()),
                     qlonglong(platform::soap::InvRegistry().Interfaces().size()));
    return 0;
}

struct TSeries {
    std::vector<double> Wall, Cpu, Faults;
    void Print(const char* what)
    {
        std::sort(Wall.begin(), Wall.end());
        std::sort(Cpu.begin(), Cpu.end());
        std::sort(Faults.begin(), Faults.end());
        std::printf("%-22s wall median %.3f ms (min %.3f, max %.3f); CPU median %.3f ms (min %.3f); "
                    "%.0f page faults\n",
                    what, Wall[Wall.size() / 2], Wall.front(), Wall.back(), Cpu[Cpu.size() / 2], Cpu.front(),
                    Faults[Faults.size() / 2]);
    }
};

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--sample")) return Sample(false);
    if (args.value(1) == QLatin1String("--baseline")) return Sample(true);
    const int samples = args.size() > 1 ? std::max(1, args.value(1).toInt()) : 15;
    TSeries reg, base;
    for (int i = 0; i < samples; ++i)
        for (bool baseline : {true, false}) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(app.applicationFilePath(), {baseline ? QStringLiteral("--baseline") : QStringLiteral("--sample")});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                std::fprintf(stderr, "sample process failed\n");
                return 1;
            }
            const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
            TSeries& s = baseline ? base : reg;
            s.Wall.push_back(v.value(0).toLongLong() / 1e6);
            s.Cpu.push_back(v.value(1).toLongLong() / 1e6);
            s.Faults.push_back(v.value(2).toDouble());
        }
    std::printf("%d processes each, alternated\n", samples);
    reg.Print("registration (load)");
    base.Print("baseline workload");
    return 0;
}
