// SPDX-License-Identifier: Apache-2.0
#include "core/link/transport.h"

#include "core/base/exceptions.h"
#include "core/link/port_name.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace radioset {

void SerialTransport::beginOpen(const LineSettings& settings)
{
    // A throw from open propagates out of beginOpen, so failures that need no peer are reported at
    // once and no signal follows.
    open(settings);
    // On success, opened is queued rather than emitted, so it arrives from the event loop after
    // beginOpen has returned. With this as the context object, the call is dropped if the
    // transport is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { emit opened(); }, Qt::QueuedConnection);
}

bool SerialTransport::reconfigure(const LineSettings&)
{
    return false;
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
    // Covers 0, which PortNo gives for a name that is not a port.
    if (portNo < 1)
        return QCoreApplication::translate("SerialPort", "no port is chosen");
    return QCoreApplication::translate("SerialPort", "there is no device behind %1 (is the adapter plugged in?)")
        .arg(PortName(portNo));
}

QString PortInUseCause(const QString& holder)
{
    if (holder.isEmpty())
        return QCoreApplication::translate(
            "SerialPort", "the port is in use by another program (ModemManager, brltty or a terminal program)");
    return QCoreApplication::translate("SerialPort", "the port is in use by another program: %1").arg(holder);
}

void CheckLineSettings(const LineSettings& s)
{
    // The checks run in this order, so settings with 4 data bits and baud 0 report the data bits.
    // Parity and stop bits are checked as ranges between their first and last enumerators.
    if (s.dataBits < 5 || s.dataBits > 8)
        throw SettingsFailure(
            QCoreApplication::translate("SerialPort", "%1 data bits are not supported").arg(s.dataBits));
    if (s.baud <= 0)
        throw SettingsFailure(QCoreApplication::translate("SerialPort", "unknown baud rate"));
    if (s.parity < ptNoParity || s.parity > ptSpaceParity || s.stopBits < sbOneStopBit || s.stopBits > sbTwoStopBit)
        throw SettingsFailure(QCoreApplication::translate("SerialPort", "unknown parity or stop bits"));
}

} // namespace radioset
