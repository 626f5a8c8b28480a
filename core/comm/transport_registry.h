// SPDX-License-Identifier: Apache-2.0
#pragma once

// Which transport reaches a port, chosen by the form of its name: a device
// path (a real port, a pty, a link to either) goes to one transport, and an
// address goes to the transport registered for its scheme, "rfc2217" for
// rfc2217://host:port, "rfc2217+tls" for the same inside TLS. A port file's
// settings go with its address to the scheme's transport. A program starts from Standard(); a test adds the
// lines it stages under a scheme of its own.

#include "core/comm/port_file.h"
#include "core/stream/tls_options.h"
#include "core/link/transport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace radioset {

class TransportRegistry {
public:
    // Makes the transport for a device path or an address; it does not open.
    using Maker = std::function<std::unique_ptr<SerialTransport>(const QString& where)>;

    struct Scheme {
        QString name; // "rfc2217", matched without regard to letter case
        // How an address of this scheme is written, for messages
        // ("rfc2217://host:port"); empty keeps the scheme out of them.
        QString form;
        // Whether an address is well formed, so that a command line can be
        // refused before anything is opened; empty takes every address.
        std::function<bool(const QString& address)> accepts;
        Maker make;
        // Makes the transport with the settings of a port file; empty for a
        // scheme that takes none, whose port files then hold the address
        // alone.
        std::function<std::unique_ptr<SerialTransport>(const PortFile& file)> makeFromFile = {};
    };

    // Reaches nothing until told.
    TransportRegistry() = default;
    // What the programs use: QSerialPort for device paths, RFC 2217 for
    // rfc2217:// addresses and, inside TLS, for rfc2217+tls:// addresses.
    static TransportRegistry Standard();
    // rfc2217+tls://, with the TLS settings a port file leaves out taken
    // from `defaults` (radioset-cli's --tls-* options).
    static Scheme Rfc2217TlsScheme(const TlsOptions& defaults = {});

    void setDevices(Maker make) { devices_ = std::move(make); }
    // A scheme registered again replaces the earlier one.
    void add(Scheme scheme);
    // The scheme an address names ("rfc2217:..." names rfc2217), if it is
    // registered.
    const Scheme* schemeOf(const QString& address) const;
    // The address forms to offer in messages, in the order registered.
    QStringList forms() const;

    // The transport for a device path; nullptr when none is registered.
    std::unique_ptr<SerialTransport> device(const QString& path) const;
    // The transport for an address. One whose scheme nothing reaches gives
    // a transport whose open fails naming the address and the forms known.
    std::unique_ptr<SerialTransport> address(const QString& address) const;
    // The transport for the address of a port file, with its settings. A
    // setting the scheme does not take gives a transport whose open fails
    // naming it.
    std::unique_ptr<SerialTransport> address(const PortFile& file) const;

private:
    Maker devices_;
    std::vector<Scheme> schemes_;
};

} // namespace radioset
