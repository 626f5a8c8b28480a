// SPDX-License-Identifier: Apache-2.0
#include "platform/serial/transport.h"

#include "platform/ports.h"
#include "platform/serial/qt_transport.h"
#include "platform/serial/virtual_line.h"

namespace radioset {

namespace {

// A function-local static, so the override exists on first use whatever the order of static
// initialisation; an empty function means no override is set.
TransportFactory& FactoryOverride()
{
    static TransportFactory factory;
    return factory;
}

} // namespace

int BaudRateValue(TBaudRate rate)
{
    // Indexed by the enumerator's position, so the enum must list its rates in this same order: a
    // rate whose index is 2 gives 600.
    static constexpr int values[] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    const int index = static_cast<int>(rate);
    // An index outside the table gives 0 instead of reading past the array.
    if (index < 0 || index >= static_cast<int>(std::size(values)))
        return 0;
    return values[index];
}

void SetTransportFactory(TransportFactory factory)
{
    // Passing an empty function goes back to the default creation in CreateTransport.
    FactoryOverride() = std::move(factory);
}

std::unique_ptr<SerialTransport> CreateDefaultTransport(int portNo)
{
    // COM numbers start at 1; zero and negative numbers give no transport.
    if (portNo < 1)
        return nullptr;
    // A published virtual line wins over any device with the same number.
    if (VirtualLine* line = VirtualLine::published(portNo))
        return std::make_unique<VirtualPortTransport>(*line);
    const QString device = PortDevice(portNo);
    // A number with no device path gives null, which callers must check.
    if (device.isEmpty())
        return nullptr;
    return std::make_unique<QtSerialTransport>(device);
}

std::unique_ptr<SerialTransport> CreateTransport(int portNo)
{
    // With an override set, its result is returned as it is, even null; the default is not tried
    // after it.
    if (FactoryOverride())
        return FactoryOverride()(portNo);
    return CreateDefaultTransport(portNo);
}

QString OpenFailureText(const QString& detail)
{
    const QString text = QStringLiteral("Cannot open COM port");
    // An empty detail gives the bare text; otherwise the detail follows a colon.
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

QString SettingsFailureText(const QString& detail)
{
    const QString text = QStringLiteral("Cannot set COM port parameters");
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

} // namespace radioset
