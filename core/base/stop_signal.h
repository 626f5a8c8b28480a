// SPDX-License-Identifier: Apache-2.0
#pragma once

// The signals that ask a program to stop (Ctrl+C, kill, a closed terminal),
// caught so that the program can finish what must not be left half done:
// radioset-sim removes its port link, radioset-cli takes a module out of a
// test mode. The calls behind it are the platform's own, in
// stop_signal_<platform>.cpp.

#include <QtGlobal>

namespace radioset {

// Catches SIGINT, SIGTERM and SIGHUP while it lives, in place of ending the
// program; the handlers before it are put back when it goes. One at a time
// in a process.
class StopSignalCatcher {
public:
    StopSignalCatcher();
    ~StopSignalCatcher();
    StopSignalCatcher(const StopSignalCatcher&) = delete;
    StopSignalCatcher& operator=(const StopSignalCatcher&) = delete;

    // Whether the signals are caught; false when it could not be set up.
    bool ok() const { return ok_; }
    // Whether a stop signal came while it lived; any thread may ask.
    bool caught() const;
    // Readable once a signal came, for an event loop that waits on it.
    qintptr descriptor() const;

private:
    bool ok_ = false;
};

} // namespace radioset
