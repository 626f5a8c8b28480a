// SPDX-License-Identifier: Apache-2.0
#pragma once

// The factory's commands: the test modes, the frequency trim, and (in
// rssi.h) the signal strength of the receive test. A test mode is state of
// the module that outlives the program, so a command that starts one owes
// the module its stop, and gives it on every way out once the start has
// left: the time up, a stop signal, a failed request, a port that went away
// (opened again for it).

#include "cli/commands/commands.h"
#include "cli/commands/failure.h"
#include "cli/commands/command_line.h"
#include "cli/commands/transport.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace radioset {
class ModuleSession;
class StopSignalCatcher;
} // namespace radioset

namespace radioset::cli {

struct TestMode {
    const char* name; // as the command line names it
    std::uint8_t code;
};
// carrier, pattern, rx, stop.
std::span<const TestMode> TestModes();

// The largest trim one run takes, in 0.1 kHz steps: 50 kHz is more than
// any crystal's tolerance at these frequencies, so a larger value is a
// slip of the keyboard.
inline constexpr int kTrimLimitTenths = 500;

// --khz as 0.1 kHz steps; a usage failure for a value that is no multiple
// of 0.1, zero, or beyond the limit.
int ParseTrimTenths(const QString& text);
// The requests of a trim, coarse (1 kHz) steps first, then fine.
std::vector<std::uint8_t> TrimSteps(int tenths);
// --seconds: more than 0, at most a day.
std::chrono::milliseconds ParseSeconds(const QString& text);

// --seconds when given.
std::optional<std::chrono::milliseconds> SecondsOption(const CommandLine& line);
// test and trim, every argument judged; test catches the stop signals from
// now until the command is gone.
Command MakeTestCommand(const CommandLine& line);
Command MakeTrimCommand(const CommandLine& line);

// --- what test and rssi share ---------------------------------------------

enum class WaitEnd { TimeUp, Signal, PortLost };

// Runs the event loop until `untilMs` on `clock` (never, when negative), a
// stop signal, or the loss of the port, whichever is first.
WaitEnd WaitInTest(ModuleSession& session, const QElapsedTimer& clock, qint64 untilMs, const StopSignalCatcher& stop);

// Opens the port again after it went away, for as long as an adapter takes
// to come back; false when it did not.
bool ReopenForStop(ModuleSession& session, const PortOptions& o, Trace& t);

// The stop a started test owes the module: sent, on a port opened again
// when it went away, and noted in the record once acknowledged. Throws
// nothing: returns why it could not be given, if it could not.
[[nodiscard]] std::optional<Failure> SendStop(ModuleSession& session, const PortOptions& o, Trace& t);
// The same after a failure: what became of the stop is said on the trace,
// and the failure itself goes on.
void StopAfterFailure(ModuleSession& session, const PortOptions& o, Trace& t);
// A stop that could not be given fails the run: the module may still be in
// the test.
[[noreturn]] void StopFailed(const Failure& stop, const QString& what, const PortOptions& o);

// "3.2 s"
QString SecondsText(qint64 ms);

} // namespace radioset::cli
