// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's commands as a library, so tests and benchmarks can run them
// in-process against a simulated module in the same event loop.

#include "core/comm/port_environment.h"

#include <QStringList>
#include <QTextStream>

namespace radioset::cli {

enum ExitCode {
    ExitOk = 0,
    ExitInternal = 1,   // an error nobody expected
    ExitUsage = 2,      // bad arguments or plan contents; nothing was sent
    ExitPort = 3,       // port missing, cannot be opened, or lost
    ExitNoAnswer = 4,   // the module stayed silent through time-outs and retries
    ExitBadAnswer = 5,  // replies came, but none valid and expected
    ExitMismatch = 6,   // plan write --verify: the module holds something else
    ExitFile = 7,       // the plan file cannot be read or written
    ExitStopped = 8,    // station: cut off by a stop signal before the module was done
};

// Runs one command line (arguments[0] is the program name) on the ports of
// `ports`; --link-folder replaces its link folder. Results go to `out`,
// progress and errors to `err`. Needs a QCoreApplication; runs the event
// loop while it waits for the module.
// `errIsTerminal`: progress is one status line redrawn in place.
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment ports,
        bool errIsTerminal = false);

} // namespace radioset::cli
