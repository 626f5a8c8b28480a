// SPDX-License-Identifier: Apache-2.0
// How long after the idle gap a package reaches its handler, over a real
// pseudo-terminal: latency = (handler time - time the last byte was written)
// - PackageInterval. Target: p99 within 2 ms.
//
//   bench_packaging [--samples N] [--interval ms] [--bytes n]

#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

using namespace radioset;

namespace {

// Picks the value at rank p from a sorted copy by rounding to the nearest rank. With 200 values
// and p 0.99 the index is 0.99 * 199 + 0.5 = 197.51, truncated to 197. The values must not be
// empty.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    // The clamp keeps a p of 1.0 or more inside the array.
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int samples = 200;
    int interval = 50;
    int bytes = 15;
    // Arguments are read as flag/value pairs. An unknown flag is skipped together with its value,
    // and a trailing flag with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--interval") == 0)
            interval = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--bytes") == 0)
            bytes = std::atoi(argv[i + 1]);
    }
    // At least one sample makes sure the percentiles have something to read. The byte count stays
    // within 1..4096 so that one package fits the handler's 4096-byte buffer.
    samples = std::max(samples, 1);
    bytes = std::clamp(bytes, 1, 4096);

    QTemporaryDir folder;
    constexpr int Port = 60;
    SimulatedModule module;
    // The device below finds this pty through a PortEnvironment built on the same folder and port
    // number.
    module.attachPty(folder.path(), Port);

    TZelCommDevice device{PortEnvironment(folder.path())};
    device.SetPortNo(Port);
    // The idle gap, in ms, that closes a package. It is subtracted from every latency below.
    device.SetPackageInterval(interval);
    device.SetActive(true);

    QElapsedTimer clock;
    clock.start();
    qint64 lastByteNs = 0;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(samples));
    const QByteArray burst(bytes, '\x5A');

    auto sendOne = [&] {
        module.sendRaw(burst);
        // The time is taken after sendRaw returns, so it stands for the moment the last byte was
        // written.
        lastByteNs = clock.nsecsElapsed();
    };
    QObject::connect(&device, &TZelCommDevice::OnPackage, [&](int type) {
        // Only type 1 notifications count as a package handed over.
        if (type != 1)
            return;
        const qint64 now = clock.nsecsElapsed();
        std::uint8_t buffer[4096];
        // A package cut in two by the idle gap would make the figures lie.
        if (device.ReadPackage(buffer, sizeof buffer) != bytes)
            std::fprintf(stderr, "bench_packaging: a package arrived split\n");
        // A handler reached 51.2 ms after the last byte, with an interval of 50, records 1.2 ms.
        latencies.push_back(static_cast<double>(now - lastByteNs) / 1e6 - interval);
        if (static_cast<int>(latencies.size()) >= samples)
            QCoreApplication::quit();
        else
            QTimer::singleShot(5, sendOne);
    });
    // Sends the first burst 20 ms after the event loop starts.
    QTimer::singleShot(20, sendOne);
    QCoreApplication::exec();

    std::printf("bench_packaging: %d packages of %d bytes over a pty, PackageInterval %d ms\n",
                static_cast<int>(latencies.size()), bytes, interval);
    std::printf("hand-over after the gap: p50 %.3f ms  p99 %.3f ms  max %.3f ms  (target p99 <= 2 ms)\n",
                Percentile(latencies, 0.50), Percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()));
    device.SetActive(false);
    module.detach();
    return 0;
}
