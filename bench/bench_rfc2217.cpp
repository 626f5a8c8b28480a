// SPDX-License-Identifier: Apache-2.0
// A request/reply round trip to the simulated module over loopback RFC 2217
// against the same over a pseudo-terminal, as a ratio (goal: at most 1.2).
// Measured twice: at the transport (write the request, read until the whole
// reply is in) and at the serial component (reply package handed over after
// the idle gap, as the window sees it). With ser2net installed, a third
// row goes through ser2net in front of the pty.
//
//   bench_rfc2217 [--samples N]

#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "core/link/transport.h"
#include "support/module_thread.h"
#include "support/ser2net_process.h"

#include "core/protocol/frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace radioset;
using radioset::test::ModuleThread;

namespace {

// The median and p99 of one row, in microseconds. They stay zero until filled, and main relies on
// that to tell whether the pty row has run yet.
struct Figures {
    double median = 0;
    double p99 = 0;
};

// Sorts a copy and reads ranks 0.5 and 0.99 by nearest rank. With 300 samples, p99 is at index
// 0.99 * 299 + 0.5 = 296.51, truncated to 296.
Figures Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    auto at = [&](double p) {
        return us[std::min(us.size() - 1, static_cast<std::size_t>(p * static_cast<double>(us.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99)};
}

// Built once. A round trip ends when ReplyLength bytes have arrived, so the reply size comes from
// the frame RspDetect makes with one data byte.
const QByteArray Request = MakeFrame(CmdDetect, {0, 0});
const qsizetype ReplyLength = MakeFrame(RspDetect, {0}).size();

// Round trips at the transport, in microseconds.
std::vector<double> TransportRoundTrips(const PortEnvironment& ports, int portNo, int samples)
{
    std::vector<double> us;
    // When no transport comes back for this port number, the row gets no samples.
    std::unique_ptr<SerialTransport> t = ports.transport(portNo);
    if (!t)
        return us;
    t->open(LineSettings{});
    QByteArray got;
    QEventLoop loop;
    // A reply may arrive in pieces. They are gathered until the whole reply is in, and then the
    // wait ends.
    QObject::connect(t.get(), &SerialTransport::readyRead, &loop, [&] {
        got += t->readAll();
        if (got.size() >= ReplyLength)
            loop.quit();
    });
    // A single-shot guard ends the wait when no reply comes within 2 s.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (int i = 0; i < samples; ++i) {
        got.clear();
        QElapsedTimer clock;
        clock.start();
        // The clock starts before the write, so the round trip includes the write itself.
        t->write(Request);
        // The guard is restarted for each sample, after the request has gone out.
        guard.start(2000);
        loop.exec();
        // A short or missing reply stops the series. The samples gathered so far are kept.
        if (got.size() < ReplyLength) {
            std::fprintf(stderr, "no reply on COM%d\n", portNo);
            break;
        }
        us.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
    }
    t->close();
    return us;
}

// Round trips at the serial component (idle gap included), in microseconds.
std::vector<double> PackageRoundTrips(const PortEnvironment& ports, int portNo, int samples)
{
    std::vector<double> us;
    // The device opens its port by number through the same PortEnvironment and closes with the
    // device at the end of the function.
    TZelCommDevice device(ports);
    device.SetPortNo(portNo);
    device.SetActive(true);
    QEventLoop loop;
    // Only a NotifyPackage notification ends the wait.
    QObject::connect(&device, &TZelCommDevice::OnPackage, &loop, [&](int type) {
        if (type == TZelCommDevice::NotifyPackage)
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::uint8_t buffer[64];
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Unlike the transport figure, this time includes the idle gap the device waits before it
        // hands the reply over.
        device.WritePackage(reinterpret_cast<const std::uint8_t*>(Request.constData()), static_cast<int>(Request.size()));
        guard.start(2000);
        loop.exec();
        // Any size other than the whole reply, whether a time-out or a split package, ends the
        // series.
        if (device.ReadPackage(buffer, sizeof buffer) != ReplyLength) {
            std::fprintf(stderr, "no reply package on COM%d\n", portNo);
            break;
        }
        us.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
    }
    return us;
}

// Writes the address on one line into the file PortName gives for this port number, in the folder
// the PortEnvironment reads.
void WritePortFile(const QString& folder, int portNo, const QString& address)
{
    QFile file(folder + QLatin1Char('/') + PortName(portNo));
    if (file.open(QIODevice::WriteOnly))
        file.write(address.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int samples = 300;
    // Only --samples is read, as a flag/value pair, and it is kept at 1 or more.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::max(1, std::atoi(argv[i + 1]));
    }

    QTemporaryDir folder;
    const PortEnvironment ports(folder.path());
    constexpr int PtyPort = 61;
    constexpr int NetworkPort = 62;
    constexpr int Ser2NetPort = 63;
    ModuleThread pty(ModuleThread::Medium::Pty, folder.path(), PtyPort);
    ModuleThread network;
    WritePortFile(folder.path(), NetworkPort, network.address());

    // ser2net serves a pty of its own module; the window's one stays free.
    ModuleThread behindSer2Net(ModuleThread::Medium::Pty);
    // The slave path of the second module's pty is handed to ser2net to serve.
    const test::Ser2Net ser2net(behindSer2Net.call([](SimulatedModule& m, Rfc2217Server&) { return m.slavePath(); }));
    // An empty address means ser2net gave none. That row is dropped and its error printed instead.
    if (!ser2net.address().isEmpty())
        WritePortFile(folder.path(), Ser2NetPort, ser2net.address());

    struct Row {
        const char* name;
        int portNo;
    };
    // The pty row comes first, so its medians are stored before the network rows are compared with
    // them.
    std::vector<Row> rows = {{"pty", PtyPort}, {"rfc2217 (own server)", NetworkPort}};
    if (!ser2net.address().isEmpty())
        rows.push_back({"rfc2217 via ser2net", Ser2NetPort});
    else
        std::printf("(no ser2net row: %s)\n", qPrintable(ser2net.error()));

    std::printf("request/reply round trip, %d samples each, 9600 8N1, loopback\n", samples);
    std::printf("%-22s %14s %14s %16s %16s\n", "medium", "transport p50", "transport p99", "package p50", "package p99");
    Figures ptyTransport;
    Figures ptyPackage;
    for (const Row& row : rows) {
        const Figures t = Summarise(TransportRoundTrips(ports, row.portNo, samples));
        // Package round trips use a tenth of the samples, at least one: 30 when there are 300.
        const Figures p = Summarise(PackageRoundTrips(ports, row.portNo, std::max(1, samples / 10)));
        if (row.portNo == PtyPort) {
            ptyTransport = t;
            ptyPackage = p;
        }
        std::printf("%-22s %11.0f us %11.0f us %13.0f us %13.0f us\n", row.name, t.median, t.p99, p.median, p.p99);
        // A ratio is printed only for the other rows, and only when both pty medians are above
        // zero. For example, 540 us against 450 us gives 1.20.
        if (row.portNo != PtyPort && ptyTransport.median > 0 && ptyPackage.median > 0)
            std::printf("%-22s ratio to pty: transport %.2f, package %.3f (goal <= 1.2)\n", "", t.median / ptyTransport.median,
                        p.median / ptyPackage.median);
    }
    return 0;
}
