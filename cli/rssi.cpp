// SPDX-License-Identifier: Apache-2.0
#include "cli/rssi.h"

#include "cli/failure.h"

namespace radioset::cli {

// Every call throws a usage failure instead of returning a command.
Command MakeRssiCommand(const CommandLine&, std::size_t, std::optional<std::chrono::milliseconds>)
{
    Usage(QStringLiteral("rssi: not yet"));
}

} // namespace radioset::cli
