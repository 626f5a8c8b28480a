// SPDX-License-Identifier: Apache-2.0
#pragma once

// The byte transport beneath TZelCommDevice: a real serial port or pty, a
// port behind a network serial server, or a line a test stages. Packaging
// lives above this interface so that all of them are cut into packages by
// the very same code. Which transport reaches a port, the port environment
// says (see port_environment.h).

#include "core/base/exceptions.h"
#include "core/protocol/line_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

namespace radioset {

class SerialTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialTransport() override = default;

    // Opens and applies the settings. Throws OpenFailure or SettingsFailure
    // with its cause and leaves the transport closed. A transport that
    // opens over a network runs a local event loop meanwhile; a window uses
    // beginOpen() instead.
    virtual void open(const LineSettings& settings) = 0;
    // Whether open() finishes at once (a local device). When it does not,
    // beginOpen() starts the open and returns, and the outcome arrives later
    // as opened() or openFailed(), so the caller's event loop never waits.
    virtual bool opensAtOnce() const { return true; }
    // Throws at once for what needs no peer (a malformed address, settings
    // no port can take); every other outcome is signalled. The default opens
    // at once and signals from the event loop.
    virtual void beginOpen(const LineSettings& settings);
    // Applies new line settings to the open port without closing it, where
    // the transport can (a network port keeps its connection). False when
    // it cannot; the caller then closes and opens again. Throws
    // SettingsFailure for settings no port can take.
    virtual bool reconfigure(const LineSettings& settings);
    // Closing a closed transport does nothing.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues all bytes; never drops any while open.
    virtual void write(const QByteArray& bytes) = 0;
    virtual QByteArray readAll() = 0;
    // Line-status errors (framing, parity, overrun, break) counted since
    // open; stays 0 where the driver cannot tell.
    virtual std::uint64_t lineErrorCount() = 0;
    // Why the port was lost, when the transport knows better than "it went
    // away" (a peer that broke a bound); empty otherwise.
    QString lossCause() const { return lossCause_; }

signals:
    void readyRead();
    // Everything written so far has left for the line.
    void allWritten();
    // The port went away while open (unplugged, pty master closed). The
    // transport has already closed itself; emitted once.
    void lost();
    // The outcome of beginOpen(), exactly one of them, never from inside
    // beginOpen() itself.
    void opened();
    void openFailed(const radioset::ECommError& failure);

protected:
    QString lossCause_;
};

// The two failures: "Cannot open COM port" and "Cannot set COM port
// parameters", each with its cause when one is known.
ECommError OpenFailure(const QString& cause = {});
ECommError SettingsFailure(const QString& cause = {});

// Causes worded once, for every transport.
QString NoDeviceCause(int portNo);
QString PortInUseCause(const QString& holder = {});

// Throws ECommError (SettingsFailure) for settings no port on Linux can
// take: data bits other than 5 to 8, an unknown baud rate, parity or stop
// bits.
void CheckLineSettings(const LineSettings& settings);

} // namespace radioset
