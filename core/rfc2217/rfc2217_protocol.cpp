// SPDX-License-Identifier: Apache-2.0
#include "core/rfc2217/rfc2217_protocol.h"

namespace radioset::rfc2217 {

std::uint8_t ParityCode(TParity parity)
{
    switch (parity) {
    case ptNoParity: return 1;
    case ptOddParity: return 2;
    case ptEvenParity: return 3;
    case ptMarkParity: return 4;
    case ptSpaceParity: return 5;
    }
    // An enum value outside the switch falls back to code 1, the same as no parity.
    return 1;
}

std::optional<TParity> ParityOfCode(std::uint8_t code)
{
    // Code 0 and any code above 5 give nothing, so the caller decides how to treat them.
    switch (code) {
    case 1: return ptNoParity;
    case 2: return ptOddParity;
    case 3: return ptEvenParity;
    case 4: return ptMarkParity;
    case 5: return ptSpaceParity;
    default: return std::nullopt;
    }
}

std::uint8_t StopSizeCode(TStopBits stopBits)
{
    // One and a half stop bits is code 3, after two, even though it comes second in TStopBits.
    switch (stopBits) {
    case sbOneStopBit: return 1;
    case sbTwoStopBit: return 2;
    case sbOne_5_StopBits: return 3;
    }
    return 1;
}

std::optional<TStopBits> StopBitsOfCode(std::uint8_t code)
{
    switch (code) {
    case 1: return sbOneStopBit;
    case 2: return sbTwoStopBit;
    case 3: return sbOne_5_StopBits;
    default: return std::nullopt;
    }
}

// The value is stored big-endian: 9600 (0x2580) becomes 00 00 25 80.
QByteArray BaudValue(std::uint32_t baud)
{
    QByteArray value(4, '\0');
    for (int i = 3; i >= 0; --i) {
        value[i] = static_cast<char>(baud & 0xFF);
        baud >>= 8;
    }
    return value;
}

std::uint32_t BaudOfValue(const QByteArray& value)
{
    // Any length other than 4 gives 0.
    if (value.size() != 4)
        return 0;
    std::uint32_t baud = 0;
    // Each char is cast to uint8_t first, so a byte at or above 0x80 does not sign-extend into the
    // higher bits.
    for (char c : value)
        baud = (baud << 8) | static_cast<std::uint8_t>(c);
    return baud;
}

QByteArray EscapeData(const QByteArray& data)
{
    // Counting IAC bytes first lets the usual case with none return the input as it is, and sizes
    // the output exactly when escaping is needed.
    const qsizetype extra = data.count(static_cast<char>(IAC));
    if (extra == 0)
        return data;
    QByteArray out;
    out.reserve(data.size() + extra);
    for (char c : data) {
        out.append(c);
        // Each 0xFF is doubled, so the receiver reads it as data and not as a command. FF 01
        // becomes FF FF 01.
        if (static_cast<std::uint8_t>(c) == IAC)
            out.append(c);
    }
    return out;
}

QByteArray Negotiation(std::uint8_t verb, std::uint8_t option)
{
    QByteArray out(3, '\0');
    out[0] = static_cast<char>(IAC);
    out[1] = static_cast<char>(verb);
    out[2] = static_cast<char>(option);
    return out;
}

QByteArray ComPortCommand(std::uint8_t command, const QByteArray& value)
{
    QByteArray out;
    out.append(static_cast<char>(IAC));
    out.append(static_cast<char>(SB));
    out.append(static_cast<char>(OptComPort));
    // The command byte is escaped as well as the value, so a 0xFF in either cannot end the
    // subnegotiation early.
    out.append(EscapeData(QByteArray(1, static_cast<char>(command))));
    out.append(EscapeData(value));
    // The closing IAC SE is appended unescaped, after everything escaped.
    out.append(static_cast<char>(IAC));
    out.append(static_cast<char>(SE));
    return out;
}

QByteArray ComPortCommand(std::uint8_t command, std::uint8_t value)
{
    return ComPortCommand(command, QByteArray(1, static_cast<char>(value)));
}

void Decoder::reset()
{
    // Resetting drops any half-read command or subnegotiation, so the next byte is read as plain
    // data.
    state_ = State::Data;
    verb_ = 0;
    sub_.clear();
}

void Decoder::feed(const QByteArray& bytes, const Handler& handler)
{
    // Plain bytes collect here and are flushed before each negotiation or subnegotiation callback.
    // That way the handler sees data and commands in the order they arrived.
    QByteArray data;
    auto flushData = [&] {
        if (!data.isEmpty() && handler.data)
            handler.data(data);
        data.clear();
    };
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::Data:
            // state_ carries over between calls, so an IAC pair split across two chunks still
            // decodes.
            if (b == IAC)
                state_ = State::Command;
            else
                data.append(c);
            break;
        case State::Command:
            if (b == IAC) {
                data.append(c); // an escaped 0xFF
                state_ = State::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                // The verb is kept because its option byte may only arrive in a later chunk.
                verb_ = b;
                state_ = State::Option;
            } else if (b == SB) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data; // NOP, GA and the like carry nothing here
            }
            break;
        case State::Option:
            flushData();
            if (handler.negotiation)
                handler.negotiation(verb_, b);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubCommand;
            else if (sub_.size() < maxSub_)
                sub_.append(c);
            break;
        case State::SubCommand:
            if (b == IAC) {
                // A doubled IAC inside a subnegotiation is one 0xFF of its payload.
                if (sub_.size() < maxSub_)
                    sub_.append(c);
                state_ = State::Sub;
            } else {
                // SE ends it; any other command ends a subnegotiation its
                // sender never closed, and is read as a command of its own.
                if (!sub_.isEmpty()) {
                    flushData();
                    if (handler.subnegotiation)
                        handler.subnegotiation(static_cast<std::uint8_t>(sub_[0]), sub_.mid(1));
                }
                sub_.clear();
                state_ = State::Data;
                if (b != SE) {
                    state_ = State::Command;
                    // The byte is replayed in Command state, so for IAC SB 2C 01 IAC WILL, the
                    // WILL becomes a verb and the next byte is its option.
                    feed(QByteArray(1, c), handler);
                }
            }
            break;
        }
    }
    // The final flush delivers plain bytes at the end of each chunk, even when the state is
    // partway through a command.
    flushData();
}

Options::Options(std::initializer_list<std::uint8_t> local, std::initializer_list<std::uint8_t> remote)
{
    // Only the listed options are wanted, and they start as Off until start() asks for them.
    for (std::uint8_t option : local)
        wantedLocal_[option] = State::Off;
    for (std::uint8_t option : remote)
        wantedRemote_[option] = State::Off;
}

// Each wanted option is marked Asked and requested: WILL for local options, DO for remote ones.
// Call this once, before answering the peer.
QByteArray Options::start()
{
    QByteArray out;
    for (auto& [option, state] : wantedLocal_) {
        state = State::Asked;
        out += Negotiation(WILL, option);
    }
    for (auto& [option, state] : wantedRemote_) {
        state = State::Asked;
        out += Negotiation(DO, option);
    }
    return out;
}

QByteArray Options::answer(std::uint8_t verb, std::uint8_t option)
{
    // DO/DONT are about our side of an option, WILL/WONT about the peer's.
    const bool aboutLocal = verb == DO || verb == DONT;
    const bool enable = verb == DO || verb == WILL;
    auto& wanted = aboutLocal ? wantedLocal_ : wantedRemote_;
    const std::uint8_t agree = aboutLocal ? WILL : DO;
    const std::uint8_t decline = aboutLocal ? WONT : DONT;

    const auto it = wanted.find(option);
    // An option not in the tables is declined when the peer asks to enable it. A request to
    // disable it is already met, so nothing is sent.
    if (it == wanted.end())
        return enable ? Negotiation(decline, option) : QByteArray();
    State& state = it->second;
    if (enable) {
        // If the option was already asked for or on, the peer's message answers it, so replying
        // again would start an endless exchange. After start() sends WILL X, the peer's DO X moves
        // X from Asked to On with no reply.
        const bool answered = state == State::Asked || state == State::On;
        state = State::On;
        return answered ? QByteArray() : Negotiation(agree, option);
    }
    switch (state) {
    case State::Asked:
        // The peer declined what was asked, so the option is marked Refused and nothing is sent
        // back.
        state = State::Refused;
        return {};
    case State::On:
        state = State::Off;
        // An option that was on is being turned off by the peer, and the decline confirms it.
        return Negotiation(decline, option);
    case State::Off:
    case State::Refused:
        // An option already off or refused needs no reply.
        return {};
    }
    return {};
}

// An option still Asked counts as off until the peer agrees.
bool Options::localOn(std::uint8_t option) const
{
    const auto it = wantedLocal_.find(option);
    return it != wantedLocal_.end() && it->second == State::On;
}

bool Options::remoteOn(std::uint8_t option) const
{
    const auto it = wantedRemote_.find(option);
    return it != wantedRemote_.end() && it->second == State::On;
}

bool Options::localRefused(std::uint8_t option) const
{
    // This is true only when the peer declined a local option that start() asked for.
    const auto it = wantedLocal_.find(option);
    return it != wantedLocal_.end() && it->second == State::Refused;
}

} // namespace radioset::rfc2217
