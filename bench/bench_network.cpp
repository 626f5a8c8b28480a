// SPDX-License-Identifier: Apache-2.0
// Figures for network serial ports against slow and hostile servers:
//   1. the longest stall of the window's event loop while it opens a port
//      whose server accepts and never answers (goal: at most 50 ms);
//   2. a full Detect Radio sweep (19 attempts, no answer) over RFC 2217
//      against the same sweep over a pty (goal: a ratio of at most 1.05);
//   3. the peak resident memory of radioset-cli, run again and again for
//      D seconds against each flooding server (goal: at most 64 MiB).
//
// usage: bench_network [flood-seconds]   (default 30)

#include "core/local/ports.h"
#include "ends/rfc2217_server.h"
#include "sim/simulated_module.h"
#include "support/hostile_peer.h"
#include "window/controls/dialogs.h"
#include "window/form/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

using namespace radioset;
using radioset::test::HostilePeer;

namespace {

constexpr int Port = 5;

void WritePortFile(const QString& folder, const QString& address)
{
    QFile file(folder + QLatin1Char('/') + PortName(Port));
    if (file.open(QIODevice::WriteOnly))
        file.write(address.toUtf8() + '\n');
}

// Runs the event loop until a message box has been shown; returns the
// longest gap between two turns of the loop meanwhile, in ms.
double LongestStallUntilBox(const QStringList& boxes, int boundMs)
{
    QElapsedTimer pace;
    QElapsedTimer total;
    pace.start();
    total.start();
    qint64 longestNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { longestNs = std::max(longestNs, pace.nsecsElapsed()), pace.restart(); });
    tick.start(1);
    while (boxes.isEmpty() && total.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return static_cast<double>(longestNs) / 1e6;
}

// Click to the end of a sweep without answer, in seconds.
double SweepSeconds(TForm1& form, QStringList& boxes)
{
    boxes.clear();
    QElapsedTimer clock;
    clock.start();
    form.Button2->click();
    if (!QTest::qWaitFor([&] { return !form.Timer1->isActive(); }, 30000))
        std::printf("  the sweep never ended\n");
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

struct Peak {
    long kib = 0;
    int runs = 0;
    int exit = -1;
};

Peak RunCliFor(const QString& address, int seconds)
{
    Peak peak;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64{seconds} * 1000) {
        QByteArray port = address.toUtf8();
        char cli[] = RADIOSET_CLI;
        char get[] = "get";
        char portOption[] = "--port";
        char retries[] = "--retries";
        char zero[] = "0";
        char* argv[] = {cli, get, portOption, port.data(), retries, zero, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, cli, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            break;
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        peak.kib = std::max(peak.kib, usage.ru_maxrss);
        peak.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ++peak.runs;
    }
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int floodSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QApplication application(argc, argv);
    QStringList boxes;
    QTemporaryDir links;
    WindowEnvironment environment{PortEnvironment(links.path()), {}};
    environment.ports.portList = [] { return QStringList{PortName(Port)}; };
    environment.dialogs.messages = [&boxes](const QString&, const QString& text) { boxes << text; };

    // --- 1. opening against a silent server --------------------------------
    {
        HostilePeer silent([](HostilePeer& p, int fd) { p.hold(fd); });
        WritePortFile(links.path(), silent.address());
        TForm1 form(environment);
        form.show();
        form.Button1->click();
        const double stallMs = LongestStallUntilBox(boxes, 10000);
        std::printf("open against a silent server: longest event-loop stall %.1f ms (goal <= 50); box: %s\n", stallMs,
                    qPrintable(boxes.value(0)));
        boxes.clear();
    }

    // --- 2. a sweep without answer, pty against RFC 2217 -------------------
    // The module listens at 57600 baud, which no step of the sweep tries.
    double pty = 0;
    double network = 0;
    int connections = 0;
    {
        QFile::remove(links.filePath(PortName(Port)));
        SimulatedModule module;
        module.setLineSettings(57600, ptNoParity);
        module.attachPty(links.path(), Port);
        TForm1 form(environment);
        form.show();
        form.Button1->click();
        pty = SweepSeconds(form, boxes);
    }
    {
        SimulatedModule module;
        module.setLineSettings(57600, ptNoParity);
        Rfc2217Server server;
        server.listen(0);
        module.attach(server);
        QObject::connect(&server, &Rfc2217Server::clientConnected, [&connections] { ++connections; });
        WritePortFile(links.path(), server.describe());
        TForm1 form(environment);
        form.show();
        form.Button1->click();
        if (!QTest::qWaitFor([&] { return form.ZelCommDevice1->Active(); }, 5000))
            std::printf("  the network port did not open\n");
        network = SweepSeconds(form, boxes);
    }
    std::printf("Detect Radio sweep without answer: pty %.3f s, RFC 2217 %.3f s, ratio %.4f (goal <= 1.05); "
                "connections to the server: %d\n",
                pty, network, network / pty, connections);

    // --- 3. radioset-cli against floods --------------------------------------
    const struct {
        const char* what;
        HostilePeer::Script script;
    } floods[] = {
        {"option storm, never reads", [](HostilePeer& p, int fd) { p.flood(fd, HostilePeer::OptionStorm()); }},
        {"COM port control, then an option storm, never reads",
         [](HostilePeer& p, int fd) {
             p.sendAll(fd, rfc2217::Negotiation(rfc2217::DO, rfc2217::OptComPort));
             p.flood(fd, HostilePeer::OptionStorm());
         }},
        {"data instead of negotiation", [](HostilePeer& p, int fd) { p.flood(fd, QByteArray(65536, 'x'), true); }},
    };
    for (const auto& f : floods) {
        HostilePeer peer(f.script);
        const Peak peak = RunCliFor(peer.address(), floodSeconds);
        std::printf("radioset-cli get for %d s against \"%s\": peak resident %.1f MiB (goal <= 64) over %d runs, "
                    "exit %d; the server sent %.1f MiB\n",
                    floodSeconds, f.what, static_cast<double>(peak.kib) / 1024.0, peak.runs, peak.exit,
                    static_cast<double>(peer.bytesSent()) / (1024.0 * 1024.0));
    }
    return 0;
}
