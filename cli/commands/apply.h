// SPDX-License-Identifier: Apache-2.0
#pragma once

// A whole configuration on a module, and the module's as one: a plan file
// whose [Module] section holds parameters in the command line's value
// syntax (AirRate=9600, Channel=12, Power=15, Mode=transparent,
// FrameHead=7E, SerialRate=19200, SerialParity=even). The window reads
// such a file as a plan and keeps the section when it saves.

#include "cli/commands/commands.h"

#include <optional>

namespace radioset::cli {

struct Configuration {
    QString name;   // the file as given
    QString sha256; // of its bytes, in lower-case hex
    // None when the file holds no channel at all: parameters only.
    std::optional<EncodedPlan> plan;
    // In the module's table order; the serial line's change goes last, since
    // the module listens at the new line only once it has taken it.
    std::vector<SetRequest> parameters;
    std::vector<SetRequest> lineChange;
};

// Whether the module can report what `r` sets, so that it can be read back.
bool Reportable(const SetRequest& r);

// The [Module] keys, in the order they are sent.
QStringList ConfigurationKeys();

// Those the module can report, in the order they are read back: what
// verify and --verify compare. Help and messages list them from here, so a
// new parameter needs no words of its own there.
QStringList ReportableKeys();

// "AirRate, Channel or Power": the items, the last joined by `last`.
QString Listed(const QStringList& items, const QString& last);

// Every value judged before any port is opened: a usage failure names the
// key and what it expects, a file failure what is wrong with the file.
// `line` is the line the command opens, which a serial-line change starts
// from.
Configuration LoadConfiguration(const QString& file, const LineChoice& line);

Outcome Apply(const PortOptions& o, const Configuration& c, bool verify, Trace& t);

// Reads back what the module can report of `c` and compares, sending read
// requests only; a mismatch names each difference. What the module cannot
// report (Mode, FrameHead, the serial line) is listed as not checked.
Outcome Verify(const PortOptions& o, const Configuration& c, Trace& t);

// Reads the plan and every parameter the module reports into a
// configuration file, replacing `file`.
Outcome Capture(const PortOptions& o, OutputFile& file, Trace& t);

} // namespace radioset::cli
