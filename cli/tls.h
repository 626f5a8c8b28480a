// SPDX-License-Identifier: Apache-2.0
#pragma once

// The --tls-* options: how rfc2217+tls:// ports check the server and
// present the client.

#include "cli/options.h"
#include "cli/commands/transport.h"
#include "core/comm/port_environment.h"

#include <vector>

namespace radioset::cli {

// Reads the files the options name and has every rfc2217+tls:// port of the
// run use them (a port file's own lines take precedence). Throws a usage
// failure for a file that cannot be read or does not hold what it should,
// a malformed pin, and options no port of the run can use.
void ApplyTlsOptions(const CommandLine& line, const std::vector<PortTarget>& ports, PortEnvironment& environment);

} // namespace radioset::cli
