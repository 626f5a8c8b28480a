// SPDX-License-Identifier: Apache-2.0
#pragma once

// rssi: the receive test's signal-strength stream, read, shown and summed
// up.

#include "cli/commands/commands.h"
#include "cli/commands/command_line.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace radioset::cli {

Command MakeRssiCommand(const CommandLine& line, std::size_t ports);

} // namespace radioset::cli
