// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's commands as a library, so tests and benchmarks can run them
// in-process against a simulated module in the same event loop.

#include "cli/commands/exit_codes.h"
#include "core/comm/port_environment.h"

#include <QStringList>
#include <QTextStream>

namespace radioset::cli {

// Runs one command line (arguments[0] is the program name) on the ports of
// `ports`; --link-folder replaces its link folder. Results go to `out`,
// progress and errors to `err`. Needs a QCoreApplication; runs the event
// loop while it waits for the module.
// `errIsTerminal`: progress is one status line redrawn in place.
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment ports,
        bool errIsTerminal = false);

} // namespace radioset::cli
