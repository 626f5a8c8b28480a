// SPDX-License-Identifier: Apache-2.0
#pragma once

// A command on one port or on several at once, one thread a port, each
// run recorded.

#include "cli/commands/exit_codes.h"
#include "cli/commands/commands.h"
#include "cli/commands/console.h"
#include "cli/commands/failure.h"
#include "cli/commands/trace.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace radioset::cli {

class RunLog;

// One port's run: what it was asked, how it ended, and its record.
struct PortRun {
    PortOptions options;
    // Until the run has ended well, it has not.
    std::optional<Failure> failure = Failure{};
    Outcome outcome;
    RunRecord record;

    int exitCode() const { return failure ? failure->exitCode() : ExitOk; }
};

// Runs `command` on this thread, filling `run`. Progress and errors go to
// the console behind `prefix`; the record is appended to `log`, if any.
void RunPort(PortRun& run, const Command& command, const QString& commandName, Console& console, RunLog* log,
             const QString& prefix);

// Runs `command` on every port, at most `atOnce` at a time, each with its
// own session and transport, created, used and destroyed on its own thread;
// as one port ends (its thread joined), the next starts. With `atOnce` 0
// the ports run one after another on this thread. Each port's lines go to
// the console behind its name. This thread keeps its event loop running
// meanwhile, for whatever else lives on it. Every port's thread has ended
// when this returns.
void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, const QString& commandName, Console& console,
                   RunLog* log, std::size_t atOnce);

// How many of `ports` can run at once with the descriptors this process has
// left under its limit: 0 when not even one port's thread fits.
std::size_t PortsAtOnce(std::size_t ports);

} // namespace radioset::cli
