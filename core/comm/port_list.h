// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/link/port_name.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace radioset {

class PortEnvironment;

// The port list offered in the port box, built when it is created: usable
// names only, as "COMn", in ascending port number; COM1 to COM4 when the
// system reports nothing usable.
class TCommSerialPortInfo {
public:
    // The environment's own list when it has one, else the list rules
    // applied to the system's ports.
    explicit TCommSerialPortInfo(const PortEnvironment& ports);

    int Count() const { return static_cast<int>(names_.size()); }
    const QString& Name(int index) const { return names_.at(index); }
    const QStringList& Names() const { return names_; }

    static int PortNo(QStringView name) { return radioset::PortNo(name); }
    static QString PortName(int n) { return radioset::PortName(n); }

    // The list rules on their own, for the names a system reports (nothing
    // when its list could not be read).
    static QStringList Build(const std::optional<QStringList>& reported);

private:
    QStringList names_;
};

} // namespace radioset
