// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a programming station asks of the system: what a slot's path leads
// to right now, and the signals that ask it to stop. The calls behind these
// are in station_system_posix.cpp.

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace radioset::cli {

// One look at a slot's path: whether it leads anywhere, and to which
// device node. A pty's number is reused as soon as it is free, so a module
// replaced behind the same number is told by its port having vanished in
// between, which the station watches for.
struct SlotLook {
    bool present = false;
    QString device; // where the path leads, links resolved
    unsigned long long deviceInode = 0;
    unsigned long long deviceNumber = 0;

    friend bool operator==(const SlotLook&, const SlotLook&) = default;
};

// Never throws; a path that leads nowhere is not present.
SlotLook LookAt(const QString& path);

// SIGINT and SIGTERM, caught for as long as this lives and reported on the
// event loop of the thread that made it; each signal calls `onSignal` once,
// with how many have come. The earlier handlers come back afterwards.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void(int count)> onSignal);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int count_ = 0;
};

} // namespace radioset::cli
