// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a program's ports are: the folder of its COMn links and port files,
// which transport reaches a device or an address, and which ports its port
// box offers. A program's main makes one and hands it to the serial
// component, the window or the command logic, so that nothing about ports
// is decided process-wide; a test makes its own, with its own folder and the
// lines it stages.

#include "core/local/ports.h"
#include "core/comm/transport_registry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace radioset {

class PortEnvironment {
public:
    // The user's link folder and the standard transports.
    PortEnvironment() = default;
    explicit PortEnvironment(QString folder) : linkFolder(std::move(folder)) {}

    QString linkFolder = DefaultPortLinkFolder();
    TransportRegistry transports = TransportRegistry::Standard();
    // The port box's list as it is shown; empty: the list rules applied to
    // the system's ports (see TCommSerialPortInfo).
    std::function<QStringList()> portList;

    // The transport behind COM portNo, not open: the one for the device
    // behind the number, or for the address its port file holds. nullptr
    // when nothing is behind it.
    std::unique_ptr<SerialTransport> transport(int portNo) const;
    // The transport for a device path (a device, a pty, a link to one, or a
    // port file holding an address), not open; nullptr when nothing is
    // there.
    std::unique_ptr<SerialTransport> transportAt(const QString& path) const;
};

} // namespace radioset
