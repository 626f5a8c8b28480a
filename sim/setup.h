// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-sim's parts set up as its options ask, so that its main only
// makes them and joins them.

#include "sim/options.h"

#include <QString>
#include <QTextStream>

namespace radioset {

class Rfc2217Server;
class SimulatedModule;

// The module's line settings, its answer to a frequency set, its pace and
// its memory file, loaded now. Throws radioset::Exception when the memory
// file cannot be read or saved.
void SetUpModule(SimulatedModule& module, const SimOptions& options);

// Writes each frame the module hears ("<- 7E ...") and each reply it sends
// ("-> ...") to `out` as a line of its own, at once. `out` must outlive
// the module.
void EchoExchanges(SimulatedModule& module, QTextStream& out);

// Tells on `err` what a test reads back from the module and cannot ask it:
// its frequency trim, now when it is not the factory's and at each change
// ("radioset-sim: trim offset +2.3 kHz"), and the signal-strength bytes each
// receive test sent ("radioset-sim: receive test stopped after N
// signal-strength bytes"). `err` must outlive the module.
void ReportModuleEvents(SimulatedModule& module, QTextStream& err);

// Puts the module on its line: behind the server, listening (--rfc2217),
// or on a pty published as COMn in the link folder. Returns the line that
// tells where: the server's address, or "COMn LINK -> PTY". Throws
// radioset::Exception when neither can be had.
QString Publish(SimulatedModule& module, Rfc2217Server& server, const SimOptions& options);

} // namespace radioset
