// SPDX-License-Identifier: Apache-2.0
#pragma once

// plan export and plan import: the conversions between INI and CSV plan
// files that need no module.

#include "cli/options.h"

#include <QTextStream>

namespace radioset::cli {

// The whole command: "saved FILE" goes to `out`, a note on what the file
// holds to `err`.
int RunPlanFileCommand(const CommandLine& line, QTextStream& out, QTextStream& err);

} // namespace radioset::cli
