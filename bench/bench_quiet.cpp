// SPDX-License-Identifier: Apache-2.0
// What the serial component costs while nothing should happen, and how
// soon a network port that cannot be opened says so. The tests check what
// these come from (no notifier fires while a port is silent or after it
// went away; each failed open names its cause); the figures are here.
//
//   bench_quiet [seconds]   (each CPU figure over that long; default 3)
//
// Goals: each CPU share at most 1% of one core (a port that spins after
// its device went takes a whole core); each failed open within 3.5 s, the
// silent server's included (it is given 400 ms to take up COM port
// control; the connection itself is given 3 s).

#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "core/rfc2217/rfc2217_protocol.h"
#include "core/rfc2217/rfc2217_transport.h"
#include "process_stats.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

using namespace radioset;
using radioset::test::ModuleThread;

namespace {

constexpr int PtyPort = 61;
constexpr int NetworkPort = 62;

void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < boundMs)
        Run(5);
    return done();
}

// The CPU share of one core while the event loop runs for `ms`.
double CpuShare(int ms)
{
    QElapsedTimer wall;
    wall.start();
    const double before = bench::CpuSeconds();
    Run(ms);
    return (bench::CpuSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
}

void PrintShare(const char* what, double share, int ms)
{
    std::printf("%-58s %6.2f%% of one core over %.1f s\n", what, 100.0 * share, ms / 1000.0);
}

void PtyFigures(const QString& folder, int ms)
{
    SimulatedModule module;
    module.attachPty(folder, PtyPort);
    TZelCommDevice device{PortEnvironment(folder)};
    device.SetPortNo(PtyPort);
    device.SetActive(true);
    PrintShare("pty port, open and silent:", CpuShare(ms), ms);

    bool lost = false;
    QObject::connect(&device, &TZelCommDevice::PortLost, [&] { lost = true; });
    module.detach(); // the pty master closes under the open port
    if (!RunUntil([&] { return lost; }, 5000)) {
        std::printf("pty port: the loss was never reported\n");
        return;
    }
    PrintShare("pty port, after its other end closed:", CpuShare(ms), ms);
}

void NetworkFigures(const QString& folder, int ms)
{
    ModuleThread server;
    QFile file(folder + QLatin1Char('/') + PortName(NetworkPort));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(server.address().toUtf8() + '\n');
    file.close();

    TZelCommDevice device{PortEnvironment(folder)};
    device.SetPortNo(NetworkPort);
    device.SetActive(true);
    if (!RunUntil([&] { return device.Active(); }, 5000)) {
        std::printf("network port: did not open\n");
        return;
    }
    PrintShare("network port, open and silent:", CpuShare(ms), ms);

    bool lost = false;
    QObject::connect(&device, &TZelCommDevice::PortLost, [&] { lost = true; });
    server.call([](SimulatedModule&, Rfc2217Server& s) { s.dropClient(); });
    if (!RunUntil([&] { return lost; }, 5000)) {
        std::printf("network port: the loss was never reported\n");
        return;
    }
    PrintShare("network port, after the server hung up:", CpuShare(ms), ms);
}

// A server on 127.0.0.1 that greets each client with `greeting` and then
// hangs up or holds the connection.
class Peer {
public:
    Peer(QByteArray greeting, bool hangUp) : greeting_(std::move(greeting)), hangUp_(hangUp)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                client->write(greeting_);
                client->flush();
                if (hangUp_)
                    client->disconnectFromHost();
            }
        });
    }
    QString address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    QByteArray greeting_;
    bool hangUp_;
};

void FailureTimes()
{
    ModuleThread holder; // its one client place taken by `first`
    QTemporaryDir folder;
    TZelCommDevice first{PortEnvironment(folder.path())};
    {
        QFile file(folder.filePath(PortName(NetworkPort)));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(holder.address().toUtf8() + '\n');
    }
    first.SetPortNo(NetworkPort);
    first.SetActive(true);
    RunUntil([&] { return first.Active(); }, 5000);

    QString refused;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        refused = QStringLiteral("rfc2217://127.0.0.1:%1").arg(probe.serverPort());
    }
    Peer hangsUp({}, true);
    Peer inUse(QByteArray(rfc2217::PortInUseText), true);
    Peer noComPort(rfc2217::Negotiation(rfc2217::DONT, rfc2217::OptComPort), false);
    QTcpServer silent; // the kernel accepts; nobody ever answers
    silent.listen(QHostAddress::LocalHost, 0);

    const struct {
        const char* what;
        QString address;
    } cases[] = {
        {"refused connection", refused},
        {"server hangs up", hangsUp.address()},
        {"server says the port is in use", inUse.address()},
        {"port held by another client", holder.address()},
        {"server refuses COM port control", noComPort.address()},
        {"server never answers (400 ms allowed)",
         QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())},
    };
    Rfc2217Transport::Timeouts timeouts;
    timeouts.connectMs = 3000;
    timeouts.negotiateMs = 400;
    for (const auto& c : cases) {
        Rfc2217Transport transport(c.address, timeouts);
        QElapsedTimer clock;
        clock.start();
        QString outcome = QStringLiteral("opened");
        try {
            transport.open(LineSettings{});
        } catch (const ECommError& e) {
            outcome = e.cause();
        }
        std::printf("open failure, %-38s %8.1f ms  (%s)\n", c.what, static_cast<double>(clock.nsecsElapsed()) / 1e6,
                    outcome.toLocal8Bit().constData());
    }
    first.SetActive(false);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int ms = seconds * 1000;

    QTemporaryDir folder;
    PtyFigures(folder.path(), ms);
    NetworkFigures(folder.path(), ms);
    FailureTimes();
    return 0;
}
