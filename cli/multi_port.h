// SPDX-License-Identifier: Apache-2.0
#pragma once

// A command on one port or on several at once, one thread a port, each
// run recorded.

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/failure.h"
#include "cli/trace.h"

#include <QString>

#include <vector>

namespace radioset::cli {

class RunLog;

// One port's run: what it was asked, how it ended, and its record.
struct PortRun {
    PortOptions options;
    Ending ending{ExitInternal, {}, {}, true};
    Outcome outcome;
    RunRecord record;
};

// Runs `command` on this thread, filling `run`. Progress and errors go to
// the console behind `prefix`; the record is appended to `log`, if any.
void RunPort(PortRun& run, const Command& command, const QString& commandName, Console& console, RunLog* log,
             const QString& prefix);

// Runs `command` on every port at once, each with its own session and
// transport, created, used and destroyed on its own thread; each port's
// lines go to the console behind its name. This thread keeps its event
// loop running meanwhile, for whatever else lives on it.
void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, const QString& commandName, Console& console,
                   RunLog* log);

} // namespace radioset::cli
