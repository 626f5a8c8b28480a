// SPDX-License-Identifier: Apache-2.0
// radioset-cli rssi against radioset-sim streaming signal strength back to
// back at 38400 baud, as fast as the paced line carries it: the readings
// read against the bytes the module says it sent (goal: none lost), and
// radioset-cli's CPU share of one core (goal at most 2 %).
//
//   bench_rssi [seconds]       default 60

#include "process_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Run length comes from the first argument, at least 1 s, and defaults to 60.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    QTemporaryDir folder;
    QProcess sim;
    // The simulator serves COM58 in the temporary folder at 38400 baud, paced. Signal strength is
    // sent with an interval of 0, so readings follow back to back, with values in 30..90.
    sim.start(QStringLiteral(RADIOSET_SIM),
              {QStringLiteral("--port"), QStringLiteral("58"), QStringLiteral("--link-folder"), folder.path(),
               QStringLiteral("--baud"), QStringLiteral("38400"), QStringLiteral("--pace"),
               QStringLiteral("--rssi-interval"), QStringLiteral("0"), QStringLiteral("--rssi"),
               QStringLiteral("30..90")});
    // The simulator's first output, within 10 s, is taken as the sign that it is up.
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "radioset-sim did not start: %s\n", sim.readAllStandardError().constData());
        return 1;
    }

    // Children's CPU time is read before and after radioset-cli runs, and the difference is
    // reported as its share.
    const double cpuBefore = radioset::bench::ChildrenCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QProcess cli;
    cli.start(QStringLiteral(RADIOSET_CLI),
              {QStringLiteral("rssi"), QStringLiteral("--port"), QStringLiteral("COM58"), QStringLiteral("--link-folder"),
               folder.path(), QStringLiteral("--baud"), QStringLiteral("38400"), QStringLiteral("--seconds"),
               QString::number(seconds), QStringLiteral("--json")});
    // Allows 60 s beyond the run time. A time-out or a nonzero exit ends the bench with status 1.
    if (!cli.waitForFinished((seconds + 60) * 1000) || cli.exitCode() != 0) {
        std::fprintf(stderr, "radioset-cli rssi failed: %s\n", cli.readAllStandardError().constData());
        return 1;
    }
    const double cpu = radioset::bench::ChildrenCpuSeconds() - cpuBefore;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    // Reads the first entry of "results" in the JSON output: the rssi reading count and test_ms,
    // the length of the receive test.
    const QJsonObject result =
        QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value(QStringLiteral("results")).toArray().at(0).toObject();
    const qint64 read = result.value(QStringLiteral("rssi")).toObject().value(QStringLiteral("count")).toInteger();
    const double streamed = result.value(QStringLiteral("test_ms")).toDouble() / 1000.0;

    QString simErr;
    QElapsedTimer waited;
    waited.start();
    // The simulator reports how many bytes it sent on stderr once the test stops. Stderr is polled
    // in 100 ms steps for up to 10 s.
    while (!simErr.contains(QLatin1String("receive test stopped after")) && waited.elapsed() < 10000) {
        sim.waitForReadyRead(100);
        simErr += QString::fromUtf8(sim.readAllStandardError());
    }
    // If that line never came, the capture is empty and the sent count reads 0.
    const qint64 sent = QRegularExpression(QStringLiteral("stopped after (\\d+)")).match(simErr).captured(1).toLongLong();
    sim.terminate();
    sim.waitForFinished(10000);

    // At 8N1 each byte takes 10 bits on the line, so 38400 baud carries 3840 bytes/s.
    constexpr double kLineBytesPerSecond = 38400.0 / 10;
    std::printf("radioset-cli rssi at 38400 baud, back to back, for %d s\n", seconds);
    std::printf("  the line carries        %8.0f bytes/s\n", kLineBytesPerSecond);
    std::printf("  the module sent         %8lld signal-strength bytes (%.0f/s over %.1f s of receive test)\n",
                static_cast<long long>(sent), static_cast<double>(sent) / streamed, streamed);
    std::printf("  radioset-cli read      %8lld readings; lost %lld (goal 0)\n", static_cast<long long>(read),
                static_cast<long long>(sent - read));
    std::printf("  radioset-cli CPU        %8.2f s in %.1f s: %.2f %% of one core (goal at most 2 %%)\n", cpu, elapsed,
                100.0 * cpu / elapsed);
    // Exits with 0 only when the readings match the bytes sent.
    return sent == read ? 0 : 1;
}
