// SPDX-License-Identifier: Apache-2.0
#pragma once

// Telnet with the COM port control option (RFC 2217): the constants, the
// escaping of 0xFF, the option negotiation and a stream decoder. Both ends
// of a network serial port use these, the client transport and the server
// the simulated module listens on.

#include "core/protocol/line_settings.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace radioset::rfc2217 {

// Telnet commands.
inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t SE = 240;

// Telnet options.
inline constexpr std::uint8_t OptBinary = 0;
inline constexpr std::uint8_t OptEcho = 1;
inline constexpr std::uint8_t OptSuppressGoAhead = 3;
inline constexpr std::uint8_t OptComPort = 44;

// COM port option commands as the client sends them; the server answers
// each with the same command plus ServerOffset.
enum Command : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr std::uint8_t ServerOffset = 100;

// SET-CONTROL values.
inline constexpr std::uint8_t ControlNoFlowControl = 1;
inline constexpr std::uint8_t ControlDtrOn = 8;
inline constexpr std::uint8_t ControlRtsOn = 11;

// PURGE-DATA value: the server's receive and transmit buffers.
inline constexpr std::uint8_t PurgeBoth = 3;

// NOTIFY-LINESTATE bits that mean bytes were received damaged or lost:
// break, framing, parity and overrun.
inline constexpr std::uint8_t LineBreak = 0x10;
inline constexpr std::uint8_t LineFramingError = 0x08;
inline constexpr std::uint8_t LineParityError = 0x04;
inline constexpr std::uint8_t LineOverrun = 0x02;
inline constexpr std::uint8_t LineErrorBits = LineBreak | LineFramingError | LineParityError | LineOverrun;

// What a server says when another client already holds its port.
inline constexpr char PortInUseText[] = "Port already in use\r\n";

// Wire codes of the line settings; value 0 of each asks for the current one.
std::uint8_t ParityCode(TParity parity);
std::optional<TParity> ParityOfCode(std::uint8_t code);
std::uint8_t StopSizeCode(TStopBits stopBits);
std::optional<TStopBits> StopBitsOfCode(std::uint8_t code);
QByteArray BaudValue(std::uint32_t baud);
// 0 when the value is not four bytes.
std::uint32_t BaudOfValue(const QByteArray& value);

// Data as it goes on the wire: every 0xFF doubled.
QByteArray EscapeData(const QByteArray& data);
QByteArray Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
QByteArray ComPortCommand(std::uint8_t command, const QByteArray& value);
QByteArray ComPortCommand(std::uint8_t command, std::uint8_t value);

// Splits a received Telnet stream into data, option negotiations and
// subnegotiations, in the order they came. Feeding may stop anywhere, also
// inside a command; the rest waits for the next chunk.
class Decoder {
public:
    struct Handler {
        std::function<void(const QByteArray& data)> data;
        std::function<void(std::uint8_t verb, std::uint8_t option)> negotiation;
        std::function<void(std::uint8_t option, const QByteArray& payload)> subnegotiation;
    };

    // A subnegotiation longer than this is cut: no command of the COM port
    // option comes near it.
    static constexpr qsizetype MaxSubnegotiation = 256;

    explicit Decoder(qsizetype maxSubnegotiation = MaxSubnegotiation) : maxSub_(maxSubnegotiation) {}

    void feed(const QByteArray& bytes, const Handler& handler);
    void reset();

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    qsizetype maxSub_;
    QByteArray sub_;
};

// The options one end wants on for itself (local) and for its peer
// (remote); anything else is refused. Requests already in effect are not
// answered again, so two ends cannot loop.
class Options {
public:
    Options(std::initializer_list<std::uint8_t> local, std::initializer_list<std::uint8_t> remote);

    // Our own requests at the start of a connection.
    QByteArray start();
    // The answer to a received WILL, WONT, DO or DONT (possibly empty).
    QByteArray answer(std::uint8_t verb, std::uint8_t option);

    bool localOn(std::uint8_t option) const;
    bool remoteOn(std::uint8_t option) const;
    // The peer turned down one of our local options.
    bool localRefused(std::uint8_t option) const;

private:
    enum class State { Off, Asked, On, Refused };
    std::map<std::uint8_t, State> wantedLocal_;
    std::map<std::uint8_t, State> wantedRemote_;
};

} // namespace radioset::rfc2217
