// SPDX-License-Identifier: Apache-2.0
#include "core/serial/transport.h"

#include "core/base/exceptions.h"
#include "core/serial/ports.h"
#include "core/serial/rfc2217_transport.h"
#include "core/serial/qt_transport.h"
#include "core/serial/virtual_line.h"

#include <QMetaObject>

namespace radioset {

namespace {

// A function-local static, so the override exists on first use from any caller; while it holds an
// empty std::function, no override is set.
TransportFactory& FactoryOverride()
{
    static TransportFactory factory;
    return factory;
}

} // namespace

// open() runs at once and throws on failure, so opened is only queued after a successful open; the
// queued call delivers it from the event loop, after the caller has returned.
void SerialTransport::beginOpen(const LineSettings& settings)
{
    open(settings);
    QMetaObject::invokeMethod(
        this, [this] { emit opened(); }, Qt::QueuedConnection);
}

// By default a transport cannot change its settings in place; ModuleSession::open then closes the
// port and opens it again at the new settings.
bool SerialTransport::reconfigure(const LineSettings&)
{
    return false;
}

// Moving in an empty factory clears the override, and CreateTransport falls back to
// CreateDefaultTransport.
void SetTransportFactory(TransportFactory factory)
{
    FactoryOverride() = std::move(factory);
}

// A virtual line published under the number comes before any device. A device that resolves to a
// network address gets an RFC 2217 transport, and any other device gets a Qt serial one. Numbers
// below 1, and numbers without a device, give nullptr.
std::unique_ptr<SerialTransport> CreateDefaultTransport(int portNo)
{
    if (portNo < 1)
        return nullptr;
    if (VirtualLine* line = VirtualLine::published(portNo))
        return std::make_unique<VirtualPortTransport>(*line);
    const QString device = PortDevice(portNo);
    if (device.isEmpty())
        return nullptr;
    if (const QString address = NetworkPortAddress(device); !address.isEmpty())
        return std::make_unique<Rfc2217Transport>(address);
    return std::make_unique<QtSerialTransport>(device);
}

std::unique_ptr<SerialTransport> CreateTransport(int portNo)
{
    // The override replaces the default lookup entirely, including for numbers below 1.
    if (FactoryOverride())
        return FactoryOverride()(portNo);
    return CreateDefaultTransport(portNo);
}

// Only trimmed text that begins with "rfc2217:", in any case, counts as an address; "COM3" gives
// None. Text with that prefix that ParseAddress rejects gives Malformed. The parsed host and port
// are not used.
PortAddress PortAddressForm(const QString& text)
{
    const QString address = text.trimmed();
    if (!address.startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive))
        return PortAddress::None;
    QString host;
    quint16 port = 0;
    return Rfc2217Transport::ParseAddress(address, host, port) ? PortAddress::WellFormed : PortAddress::Malformed;
}

std::unique_ptr<SerialTransport> CreateAddressTransport(const QString& address)
{
    // The transport gets the same trimmed text that was checked.
    if (PortAddressForm(address) != PortAddress::WellFormed)
        return nullptr;
    return std::make_unique<Rfc2217Transport>(address.trimmed());
}

ECommError OpenFailure(const QString& cause)
{
    return ECommError(QStringLiteral("Cannot open COM port"), cause);
}

ECommError SettingsFailure(const QString& cause)
{
    return ECommError(QStringLiteral("Cannot set COM port parameters"), cause);
}

QString NoDeviceCause(int portNo)
{
    // A port number below 1 means none is chosen.
    if (portNo < 1)
        return QStringLiteral("no port is chosen");
    return QStringLiteral("there is no device behind %1 (is the adapter plugged in?)").arg(PortName(portNo));
}

QString PortInUseCause(const QString& holder)
{
    // Without a known holder, the usual suspects are named instead.
    if (holder.isEmpty())
        return QStringLiteral("the port is in use by another program (ModemManager, brltty or a terminal program)");
    return QStringLiteral("the port is in use by another program: %1").arg(holder);
}

// The checks run in order and throw at the first that fails: 9 data bits gives "9 data bits are
// not supported" before baud, parity or stop bits are looked at.
void CheckLineSettings(const LineSettings& s)
{
    if (s.dataBits < 5 || s.dataBits > 8)
        throw SettingsFailure(QStringLiteral("%1 data bits are not supported").arg(s.dataBits));
    if (s.baud <= 0)
        throw SettingsFailure(QStringLiteral("unknown baud rate"));
    if (s.parity < ptNoParity || s.parity > ptSpaceParity || s.stopBits < sbOneStopBit || s.stopBits > sbTwoStopBit)
        throw SettingsFailure(QStringLiteral("unknown parity or stop bits"));
}

} // namespace radioset
