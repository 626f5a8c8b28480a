// SPDX-License-Identifier: Apache-2.0
// Wall time of radioset-cli's "plan write --verify" of 32 channels on 8
// simulated modules at once against one module alone, as a ratio: the cost
// of running many ports side by side. Each module paces its replies at the
// line rate (9600 baud) from a thread of its own, as separate hardware
// would; once on ptys, once over RFC 2217 on 127.0.0.1. Each is followed
// by the same runs without line time.

#include "bench/sample_plan.h"
#include "cli/cli.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using radioset::test::ModuleThread;

namespace {

constexpr int kModules = 8;
constexpr int kFirstPort = 70;

// Milliseconds of one plan write --verify on all `ports`, or -1.
double TimeRun(const QString& linkFolder, const QString& plan, const QStringList& ports)
{
    QStringList args{QStringLiteral("radioset-cli"), QStringLiteral("plan"), QStringLiteral("write"), plan,
                     QStringLiteral("--verify"), QStringLiteral("--baud"), QStringLiteral("9600")};
    for (const QString& p : ports)
        args << QStringLiteral("--port") << p;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QElapsedTimer timer;
    timer.start();
    const int rc = radioset::cli::Run(args, outStream, errStream, radioset::PortEnvironment(linkFolder));
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (rc != 0) {
        std::fprintf(stderr, "plan write --verify failed (%d):\n%s%s", rc, qPrintable(out), qPrintable(err));
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString plan = folder.filePath(QStringLiteral("plan.ini"));
    if (!radioset::bench::WriteSamplePlan(plan))
        return 1;

    for (const auto medium : {ModuleThread::Medium::Pty, ModuleThread::Medium::Rfc2217}) {
        std::vector<std::unique_ptr<ModuleThread>> modules;
        QStringList ports;
        for (int i = 0; i < kModules; ++i) {
            modules.push_back(std::make_unique<ModuleThread>(medium, folder.path(), kFirstPort + i));
            ports << (medium == ModuleThread::Medium::Pty ? radioset::PortName(kFirstPort + i) : modules.back()->address());
        }
        const char* mediumName = medium == ModuleThread::Medium::Pty ? "on ptys" : "over RFC 2217 (loopback)";
        // Paced: the figure. Unpaced: the same with the line time taken
        // out, which leaves the program's own work competing for the cores.
        for (const bool paced : {true, false}) {
            for (const std::unique_ptr<ModuleThread>& m : modules)
                m->call([paced](radioset::SimulatedModule& s, radioset::Rfc2217Server&) { s.setLinePaced(paced); });
            // A first run warms up what every run shares; then the median of three.
            if (TimeRun(folder.path(), plan, ports) < 0)
                return 1;
            const auto median = [&](const QStringList& which) {
                std::array<double, 3> ms{};
                for (double& m : ms)
                    m = TimeRun(folder.path(), plan, which);
                std::sort(ms.begin(), ms.end());
                return ms[0] < 0 ? -1.0 : ms[1];
            };
            const double one = median({ports.first()});
            const double all = median(ports);
            if (one < 0 || all < 0)
                return 1;
            if (paced)
                std::printf("plan write --verify, 32 channels at 9600 baud %s: 1 module %.0f ms, %d modules at once "
                            "%.0f ms, ratio %.3f (goal: at most 1.5)\n",
                            mediumName, one, kModules, all, all / one);
            else
                std::printf("  the same without line time: 1 module %.0f ms, %d at once %.0f ms, ratio %.3f\n", one,
                            kModules, all, all / one);
            std::fflush(stdout);
        }
    }
    return 0;
}
