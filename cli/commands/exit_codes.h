// SPDX-License-Identifier: Apache-2.0
#pragma once

// How radioset-cli ends, as scripts read it.

namespace radioset::cli {

enum ExitCode {
    ExitOk = 0,
    ExitInternal = 1,   // an error nobody expected
    ExitUsage = 2,      // bad arguments or plan contents; nothing was sent
    ExitPort = 3,       // port missing, cannot be opened, or lost
    ExitNoAnswer = 4,   // the module stayed silent through time-outs and retries
    ExitBadAnswer = 5,  // replies came, but none valid and expected
    ExitMismatch = 6,   // --verify or verify: the module holds something else
    ExitFile = 7,       // the plan file cannot be read or written
    ExitStopped = 8,    // station: cut off by a stop signal before the module was done
};

} // namespace radioset::cli
