// SPDX-License-Identifier: Apache-2.0
#pragma once

// A programming station: slots watched until a stop signal, each module
// programmed once as it is seated, its record written as it ends, and the
// slot then waits for the module to be taken out.
//
// Each slot has a thread of its own that looks at its port, asks whether a
// module answers, programs it and then watches it until it goes; between
// looks it sleeps until the main thread, which watches the port folders,
// wakes it, or until a slow poll is due. A module is gone when its port
// vanishes, when the port's path leads to another device or to a link made
// again (a replaced module behind the same COM link), or when it stops
// answering.

#include "cli/commands/commands.h"
#include "cli/commands/command_line.h"
#include "cli/commands/transport.h"

#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace radioset::cli {

class RunLog;
class StationScreen;

struct StationSetup {
    // What a seated module gets, and its name in the records.
    Command command;
    QString commandName;
    // The line, time-outs and ports; `port` is each slot's own.
    PortOptions options;
    std::vector<PortTarget> slotPorts;
    // Every USB serial adapter in `byIdFolder` is a slot, those plugged in
    // later included.
    bool autoSlots = false;
    QString byIdFolder;
    // Where a programmed module listens: the configuration may move it.
    LineChoice after;
    RunLog* log = nullptr;
    // Each record as one line, as it is written; none when null.
    QTextStream* json = nullptr;
    QString runId;
    QJsonObject tags;
    // How long a module under way may go on once a stop is asked for.
    int graceMs = 30000;
};

class Station {
public:
    Station(StationSetup setup, StationScreen& screen);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Watches until stop() and every slot has ended (with no slot and none
    // to come, at once); returns the worst exit
    // of the modules programmed, 0 when none failed.
    int run();
    // On run()'s thread. The first call takes no new module and gives the
    // ones under way the grace time; the second cuts them off at once.
    void stop();

private:
    struct Slot;

    void addSlot(const PortTarget& target);
    void serve(Slot& slot);
    void program(Slot& slot, const PortOptions& o, const QString& device);
    void lookAgain();
    void watch();
    void slotEnded();

    StationSetup setup_;
    StationScreen& screen_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cutOff_{false};
    std::atomic<int> pollMs_{1000};
    int stops_ = 0;
    int running_ = 0;
    std::mutex recordMutex_;
    int worst_ = 0;
    QEventLoop loop_;
    QFileSystemWatcher watcher_;
    QTimer refresh_;
    QTimer grace_;
};

// The USB serial adapters present, by their /dev/serial/by-id/ links,
// sorted.
QStringList UsbAdapters(const QString& byIdFolder);

// --port auto for a command that runs once: the adapters present now;
// none is a port failure.
QStringList AutoPorts();

// radioset-cli station: the slots given (`autoPorts`: and every USB serial
// adapter), signals caught, until SIGINT or SIGTERM.
int RunStation(const CommandLine& line, const Command& command, const PortOptions& o, std::vector<PortTarget> ports,
               bool autoPorts, const QJsonObject& tags, const QString& runId, RunLog* log, QTextStream& out,
               QTextStream& err, bool errIsTerminal);

} // namespace radioset::cli
