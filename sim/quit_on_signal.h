// SPDX-License-Identifier: Apache-2.0
#pragma once

// How radioset-sim meets its platform's signals. The calls behind these
// are the platform's own, in quit_on_signal_<platform>.cpp; a port to
// another platform gives its own file and nothing else changes.

namespace radioset {

// A signal that asks the program to stop (Ctrl+C, kill, a closed terminal)
// ends the event loop, so that the program cleans up on its way out and
// removes its port link. Needs the QCoreApplication; false when it cannot
// be set up.
[[nodiscard]] bool QuitOnSignal();

// A file size limit (ulimit -f) fails a save of the module's memory as a
// full disk does, which is told, instead of ending the program.
void SurviveFileSizeLimit();

} // namespace radioset
