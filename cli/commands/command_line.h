// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's command line as parsed, and the names of its options, for
// every command that reads it.

#include <QLatin1String>
#include <QMap>
#include <QString>
#include <QStringList>

namespace radioset::cli {

// The options' long names, each written here once.
namespace opt {
inline constexpr QLatin1String help{"help"};
inline constexpr QLatin1String version{"version"};
inline constexpr QLatin1String port{"port"};
inline constexpr QLatin1String baud{"baud"};
inline constexpr QLatin1String parity{"parity"};
inline constexpr QLatin1String timeout{"timeout"};
inline constexpr QLatin1String retries{"retries"};
inline constexpr QLatin1String linkFolder{"link-folder"};
inline constexpr QLatin1String log{"log"};
inline constexpr QLatin1String tag{"tag"};
inline constexpr QLatin1String failedIn{"failed-in"};
inline constexpr QLatin1String json{"json"};
inline constexpr QLatin1String tlsCa{"tls-ca"};
inline constexpr QLatin1String tlsPin{"tls-pin"};
inline constexpr QLatin1String tlsCert{"tls-cert"};
inline constexpr QLatin1String tlsKey{"tls-key"};
inline constexpr QLatin1String output{"output"};
inline constexpr QLatin1String separator{"separator"};
inline constexpr QLatin1String verify{"verify"};
inline constexpr QLatin1String grace{"grace"};
inline constexpr QLatin1String seconds{"seconds"};
inline constexpr QLatin1String khz{"khz"};
inline constexpr QLatin1String min{"min"};
inline constexpr QLatin1String csv{"csv"};
inline constexpr QLatin1String plot{"plot"};
} // namespace opt

// A command line that passed every check that needs no port.
struct CommandLine {
    bool help = false;
    bool version = false;
    QString command;
    QStringList arguments; // after the command
    // Each option given, by long name, with its values (none for a switch).
    QMap<QString, QStringList> options;

    bool isSet(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name).value(0); }
    QStringList values(const QString& name) const { return options.value(name); }
};

} // namespace radioset::cli
