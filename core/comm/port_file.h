// SPDX-License-Identifier: Apache-2.0
#pragma once

// A port file: a regular file COMn in the port-link folder standing for a
// port reached by address. Its first line is the address; the lines after
// it are the port's settings, one "key=value" a line, for the transport of
// the address's scheme (rfc2217+tls:// takes tls-ca, tls-pin, tls-cert and
// tls-key). Blank lines and lines starting with '#' are skipped.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace radioset {

struct PortFile {
    QString address;
    // The folder the file is in, against which relative paths are read.
    QString folder;
    // Settings as they stand, key and value trimmed, in file order.
    QList<std::pair<QString, QString>> settings;
    // Lines that are no "key=value", for the open to name.
    QStringList malformed;
};

// The port file at `entry`; nothing when the entry is a device or a link to
// one, or cannot be read. An empty file gives an address that names it, for
// the open to report.
[[nodiscard]] std::optional<PortFile> ReadPortFile(const QString& entry);

} // namespace radioset
