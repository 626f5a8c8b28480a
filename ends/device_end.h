// SPDX-License-Identifier: Apache-2.0
#pragma once

// The module's end of a serial line, whatever carries it: the master of a
// pseudo-terminal, a network serial server, or a line a test stages in its
// own process. A simulated module listens here and answers; it never needs
// to know which medium it sits on.

#include "core/protocol/line_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

namespace radioset {

// How a byte sent at one line setting reads at another: a start bit found
// inside the character shifts everything, and the high bit reads as the
// idle level. Never 0x55, so a garbled stream can never pass for a frame
// head. Ends that see both sides' settings garble with it.
constexpr std::uint8_t GarbledByte(std::uint8_t byte)
{
    return static_cast<std::uint8_t>((byte >> 1) | 0x80);
}

class DeviceEnd : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceEnd() override = default;

    // The module's own line settings. Bytes the host sends at other settings
    // arrive flagged (atModuleSettings false), as far as the medium can tell:
    // a pseudo-terminal shows the baud rate and stop bits but never parity or
    // character size, a network server sees everything the host asked for.
    virtual void setModuleSettings(const LineSettings& settings) = 0;
    // Puts bytes on the line towards the host.
    virtual void write(const QByteArray& bytes) = 0;
    // Where the host finds this end: a device path, a COM link, an address.
    virtual QString describe() const = 0;

signals:
    void received(const QByteArray& bytes, bool atModuleSettings);
    // The host's side of the line settings changed (where the medium tells).
    void hostSettingsChanged(const LineSettings& settings);
};

} // namespace radioset
