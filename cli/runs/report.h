// SPDX-License-Identifier: Apache-2.0
#pragma once

// What reaches stdout: one port's result as it always printed, or a line
// (or a JSON result) for each of several ports. A JSON result is the
// port's record with what the command found.

#include "cli/commands/commands.h"
#include "cli/runs/multi_port.h"

#include <QJsonObject>
#include <QTextStream>

#include <vector>

namespace radioset::cli {

// The record of the run and the command's own fields, in one object.
QJsonObject ResultObject(const PortRun& run);

// One port, as the command prints it; `json` gives its result as one object.
void ReportOne(const PortRun& run, bool json, QTextStream& out);

// One result line a port, in the order the ports were given, or one JSON
// document; returns the highest of the ports' exit codes.
[[nodiscard]] int ReportRuns(const std::vector<PortRun>& runs, bool json, QTextStream& out);

} // namespace radioset::cli
