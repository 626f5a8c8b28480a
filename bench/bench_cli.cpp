// SPDX-License-Identifier: Apache-2.0
// Wall time of radioset-cli's "plan write --verify" of 32 channels against
// the simulated module on a pty at 9600 baud, the module pacing its replies
// at the line's rate, as a ratio to its floor: the line time of every
// request and every reply, 10 bits a byte. Anything above 1 is what the
// program adds: waits, turnarounds, its own work.

#include "bench/sample_plan.h"
#include "cli/cli.h"
#include "core/protocol/frame.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    radioset::SimulatedModule sim;
    sim.attachPty(folder.path(), 44);

    const QString plan = folder.filePath(QStringLiteral("plan.ini"));
    if (!radioset::bench::WriteSamplePlan(plan))
        return 1;

    constexpr int baud = 9600;
    constexpr int channels = 32;
    // Write: 15-byte request, 6-byte acknowledgement. Read: 8-byte request,
    // 15-byte reply. Ten bits a byte on the line (start, 8 data, stop).
    constexpr int bytes = channels * (15 + 6) + channels * (8 + 15);
    const double floorMs = bytes * 10.0 * 1000.0 / baud;

    // Paced: the figure. Unpaced: the same run with the line time taken
    // out, which is what the program itself spends.
    for (const bool paced : {true, false}) {
        sim.setLinePaced(paced);
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QElapsedTimer timer;
        timer.start();
        const int rc = radioset::cli::Run({QStringLiteral("radioset-cli"), QStringLiteral("plan"), QStringLiteral("write"),
                                           plan, QStringLiteral("--verify"), QStringLiteral("--port"),
                                           QStringLiteral("COM44"), QStringLiteral("--baud"), QString::number(baud)},
                                          outStream, errStream, radioset::PortEnvironment(folder.path()));
        const double wallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (rc != 0) {
            std::fprintf(stderr, "plan write --verify failed (%d): %s\n", rc, qPrintable(err));
            return 1;
        }
        if (paced)
            std::printf("plan write --verify, 32 channels at %d baud: %.0f ms wall, floor %.0f ms "
                        "(%d bytes of requests and replies at 10 bits a byte), ratio %.3f (goal: at most 1.15)\n",
                        baud, wallMs, floorMs, bytes, wallMs / floorMs);
        else
            std::printf("the same without line time: %.0f ms (%.1f ms per request and answer)\n", wallMs,
                        wallMs / (2 * channels));
    }
    sim.detach();
    return 0;
}
