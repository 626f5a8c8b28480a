// SPDX-License-Identifier: Apache-2.0
#pragma once

// One command on several ports at once, one thread a port.

#include "cli/cli.h"
#include "cli/commands.h"

#include <QString>
#include <QTextStream>

#include <vector>

namespace radioset::cli {

// One port's run: what it was asked, and how it ended.
struct PortRun {
    PortOptions options;
    int code = ExitInternal;
    QString message; // why it failed
    Outcome outcome;
};

// Runs `command` on every port at once, each with its own session and
// transport, created, used and destroyed on its own thread. Progress and
// errors go to `err` in whole lines, each behind its port's name. This
// thread keeps its event loop running meanwhile, for whatever else lives
// on it.
void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, QTextStream& err);

} // namespace radioset::cli
