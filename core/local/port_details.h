// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a port is, beyond its COM name: the device behind it, the adapter
// (as the system's USB database names it), the stable link udev keeps for
// it, or the address a port file holds; and, for an entry of the port-link
// folder that cannot be used, why. The functions read the system afresh at
// each call and keep no state, so any thread may call them.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace radioset {

struct PortDetails {
    QString name;          // "COM101"; empty when the device has no COM number
    QString device;        // the device path, links resolved ("/dev/ttyUSB0", "/dev/pts/5"); the port file for an address
    QString address;       // a network port file's address; empty otherwise
    QString description;   // adapter's description, may be empty
    QString vendorProduct; // "0403:6001", empty when not USB
    QString serialNumber;  // USB serial number, may be empty
    QString byId;          // /dev/serial/by-id/... link to the device, empty if none
    QString problem;       // why the port is left out of the list (dangling link: "link to /dev/pts/99, which does not exist"), else empty
};

// Where udev keeps one stable link per serial adapter, named after its
// maker, model and serial number.
QString SerialByIdFolder();

// One look at the system's serial adapters and the stable links to them,
// kept as it was taken. Listing the adapters reads every tty the kernel
// has (thousands of files), so a run on many ports takes one look before
// its ports start and describes each of them from it; once taken it is
// only read, so every port's thread may use it at once without a lock.
class PortSurvey {
public:
    // Knows no adapter and no stable link: enough for a port file or a
    // path that leads nowhere.
    PortSurvey() = default;
    // Looks now.
    static PortSurvey Take(const QString& byIdFolder = SerialByIdFolder());

    // As DescribeDevice, from this look.
    PortDetails describe(const QString& path) const;

    struct Adapter {
        QString kernelName; // "ttyUSB0"
        QString location;   // as the system lists it
        QString device;     // links resolved
        QString description;
        QString vendorProduct;
        QString serialNumber;
    };
    // As the system listed them.
    const QList<Adapter>& adapters() const { return adapters_; }

private:
    QList<Adapter> adapters_;
    QList<std::pair<QString, QString>> byId_; // resolved device, link
};

// Details of the device (or link) at `path`; never throws. A link or port
// file named COMn gives that name; a device, the COM number of its kernel
// name. A path that leads nowhere is described with its problem set.
PortDetails DescribeDevice(const QString& path, const QString& byIdFolder = SerialByIdFolder());

// Every port of SystemPorts(linkFolder), described, plus entries left out
// (with `problem` set), sorted by COM number. Left out are the link
// folder's COMn entries that lead nowhere and the kernel's devices whose
// number a link has taken. Devices the system lists without a COM number
// (such as /dev/ttyAMA0) come last, without a name.
QList<PortDetails> DescribePorts(const QString& linkFolder, const QString& byIdFolder = SerialByIdFolder());

// One port as a JSON object: name, device, address, description,
// vendor_product, serial_number, by_id and problem, each null when empty.
QJsonObject PortDetailsJson(const PortDetails& port);

} // namespace radioset
