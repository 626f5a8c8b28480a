// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-sim's options, each written once. The table drives the parsing,
// the check of each value and --help (and through it the manual page), so
// that no option can be taken without being listed and checked.

#include "core/protocol/line_settings.h"
#include "sim/simulated_module.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace radioset {

// What radioset-sim is asked to do, each value checked. The rows fill it:
// a field is what its option gave, or the row's default.
struct SimOptions {
    int port = 0; // the COM number published
    int baud = 0;
    TParity parity = ptNoParity;
    std::optional<QString> linkFolder; // nothing: radioset's own
    SimulatedModule::FrequencyAck frequencyAck = SimulatedModule::FrequencyAck::FrequencySet;
    // Given: serve over the network on this TCP port (0: a free one)
    // instead of on a pty.
    std::optional<quint16> rfc2217Port;
    QHostAddress address;
    std::chrono::milliseconds idleTimeout{0}; // 0: never
    bool verbose = false;
    bool pace = false;
    std::optional<QString> stateFile;
    std::optional<QString> tlsCert;
    std::optional<QString> tlsKey;
    std::optional<QString> tlsClientCa;
    // The files above, read when TLS is asked for: one that cannot be used
    // is refused with the other bad arguments, before anything starts.
    std::optional<QSslConfiguration> tls;
    // The receive test's stream; nothing: the module's own spread. Read
    // from rssiText with the other files, once every row is.
    std::optional<QString> rssiText;
    std::optional<RssiSource> rssi;
    int rssiIntervalMs = 100; // 0: back to back, with --pace
};

struct SimOptionRow {
    QString name{};      // the long name, without dashes
    QString valueName{}; // empty for a switch
    QString help{};      // "%1" stands for the default
    // Read as if given when the option is not; empty: the field keeps its
    // initial value.
    QString defaultValue{};
    // Takes the option's value (empty for a switch) into the options;
    // false refuses it. Rows are read in the table's order, so a row may
    // look at the fields of those before it.
    bool (*read)(const QString& value, SimOptions& options) = nullptr;
    // Why a value is refused, said after the option's name.
    QString refusal{};

    // The help with the default in it, as --help lists it.
    QString description() const;
};

// In the order --help lists them and the values are checked.
const std::vector<SimOptionRow>& SimOptionTable();

// A command line read: the options to run with, or why not.
struct SimCommandLine {
    std::optional<SimOptions> options; // nothing: end with exitCode
    QString error;                     // without the program's name
    int exitCode = 0;
};

// Reads radioset-sim's command line, the program first. --help,
// --help-all, --version and what QCommandLineParser itself cannot read (an
// unknown option, a missing value) are answered as it answers them: printed,
// and the program ends, with exit code 1 for the latter. A value the table
// refuses, or options that do not go together, give exit code 2.
SimCommandLine ParseSimCommandLine(const QStringList& arguments);

} // namespace radioset
