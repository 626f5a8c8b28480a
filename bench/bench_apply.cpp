// SPDX-License-Identifier: Apache-2.0
// A production line's apply --verify of three parameters and a 32-channel
// plan on 64 modules at once against one module alone: the wall-time ratio,
// and radioset-cli's peak resident memory. Each module paces its replies at
// 9600 baud from a thread of its own, as separate hardware would, on a pty;
// radioset-cli runs as the program a line would start.

#include "bench/sample_plan.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using radioset::test::ModuleThread;

namespace {

constexpr int kModules = 64;
constexpr int kFirstPort = 100;

// Milliseconds of one apply --verify on all `ports`, or -1.
double TimeRun(const QString& linkFolder, const QString& config, const QStringList& ports)
{
    QStringList args{QStringLiteral("apply"), config, QStringLiteral("--verify"), QStringLiteral("--link-folder"),
                     linkFolder};
    for (const QString& p : ports)
        args << QStringLiteral("--port") << p;
    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    cli.start(QStringLiteral(RADIOSET_CLI), args);
    if (!cli.waitForFinished(600000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        std::fprintf(stderr, "apply --verify failed (%d):\n%s%s", cli.exitCode(), cli.readAllStandardOutput().constData(),
                     cli.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The largest resident set of any radioset-cli run so far.
double ChildrenPeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("line.ini"));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(radioset::bench::SamplePlanText() + "\r\n[Module]\r\nAirRate=9600\r\nChannel=7\r\nPower=10\r\n");
    }

    std::vector<std::unique_ptr<ModuleThread>> modules;
    QStringList ports;
    for (int i = 0; i < kModules; ++i) {
        modules.push_back(std::make_unique<ModuleThread>(ModuleThread::Medium::Pty, folder.path(), kFirstPort + i));
        modules.back()->call([](radioset::SimulatedModule& s, radioset::Rfc2217Server&) { s.setLinePaced(true); });
        ports << radioset::PortName(kFirstPort + i);
    }
    // A first run warms up what every run shares; then the median of three.
    if (TimeRun(folder.path(), config, {ports.first()}) < 0)
        return 1;
    const auto median = [&](const QStringList& which) {
        std::array<double, 3> ms{};
        for (double& m : ms)
            m = TimeRun(folder.path(), config, which);
        std::sort(ms.begin(), ms.end());
        return ms[0] < 0 ? -1.0 : ms[1];
    };
    const double one = median({ports.first()});
    const double oneMiB = ChildrenPeakMiB();
    const double all = median(ports);
    if (one < 0 || all < 0)
        return 1;
    std::printf("apply --verify, 3 parameters and 32 channels at 9600 baud on ptys: 1 module %.0f ms, %d modules at "
                "once %.0f ms, ratio %.3f (goal: at most 1.1)\n",
                one, kModules, all, all / one);
    std::printf("radioset-cli peak resident memory: %.1f MiB with 1 module, %.1f MiB with %d (goal: at most 64 MiB)\n",
                oneMiB, ChildrenPeakMiB(), kModules);
    return 0;
}
