// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/link/port_name.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace radioset {

// The operator picks ports by COM number (COM1, COM2, ...). On Linux a
// number maps to a device in these ways:
//   * a link named COMn in the port-link folder (by default
//     ~/.local/share/radioset/ports; each program is told its own, see
//     PortEnvironment) points at any device, a pty included;
//   * a regular file named COMn there stands for a port reached by address,
//     such as a network serial port: its first line is the address,
//     rfc2217://host:port or rfc2217+tls://host:port, and the transport
//     registered for the address's scheme reaches it (see TransportRegistry),
//     with the settings on the lines after it (see port_file.h);
//   * otherwise the kernel's name decides: ttyS<k> is COM<k+1>,
//     ttyUSB<k> is COM<k+101>, ttyACM<k> is COM<k+201>.
// A link wins over the kernel name for the same number.
struct SystemPort {
    QString name;   // "COMn"
    QString device; // absolute device path, or the port file's
};

// COM number of a kernel device name such as "ttyUSB0"; 0 when the name
// follows none of the known patterns.
int ComNumberOfDevice(QStringView kernelName);

// The user's own port-link folder, where radioset-sim publishes and the
// programs look unless told otherwise.
QString DefaultPortLinkFolder();

// Where COMn's link or port file sits in linkFolder, whether or not it
// exists.
QString PortEntryPath(const QString& linkFolder, int portNo);

// Every port the system offers right now, unsorted, the entries of
// linkFolder included.
QList<SystemPort> SystemPorts(const QString& linkFolder);

// The device (or port file) behind COMn, or an empty text when no such port
// exists.
QString PortDevice(int portNo, const QString& linkFolder);

// The address a port file holds (its first line, trimmed), or an empty text
// when the entry is a device or a link to one. Malformed addresses are
// returned as they stand, for the open to name them.
QString PortFileAddress(const QString& entry);

// A device or an address published as COMn in a link folder for as long as
// this object holds it: a link to the device, or a port file holding the
// address. Programs find it like any other port. What the simulated module
// uses to offer itself, and tests to offer their own lines.
class PublishedPort {
public:
    // Publishes nothing.
    PublishedPort() = default;
    // Each replaces a link or port file of an earlier publication of COMn
    // and throws radioset::Exception when the entry cannot be made.
    static PublishedPort Link(const QString& linkFolder, int portNo, const QString& device);
    static PublishedPort Address(const QString& linkFolder, int portNo, const QString& address);

    PublishedPort(PublishedPort&& other) noexcept;
    PublishedPort& operator=(PublishedPort&& other) noexcept;
    PublishedPort(const PublishedPort&) = delete;
    PublishedPort& operator=(const PublishedPort&) = delete;
    // Withdraws the entry.
    ~PublishedPort();

    // Removes the entry now: the port is gone for whoever looks next. An
    // entry another publisher has put in its place since stays.
    void withdraw();
    // The link or port file; empty when nothing is published.
    QString path() const { return path_; }

private:
    PublishedPort(QString path, QString device, QString address)
        : path_(std::move(path)), device_(std::move(device)), address_(std::move(address))
    {
    }

    QString path_;
    QString device_;  // what the link points at
    QString address_; // or what the port file holds
};


} // namespace radioset
