// SPDX-License-Identifier: Apache-2.0
#pragma once

// Every command the module knows, defined once: its code, its payload, the
// reply that answers it, what the module does with it, and its name and
// value syntax on the command line. The request builders, the decoder,
// Answers, the simulated module and radioset-cli's get and set all work
// from the table in commands.cpp; adding a command is one row there.

#include "core/protocol/channel_frame.h"
#include "core/protocol/frame.h"
#include "core/protocol/line_table.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

namespace radioset {

// Requests.
inline constexpr std::uint8_t CmdDetect = 0x27;
inline constexpr std::uint8_t CmdSetAirRate = 0x20;
inline constexpr std::uint8_t CmdReadAirRate = 0x23;
inline constexpr std::uint8_t CmdReadChannel = 0x24;
inline constexpr std::uint8_t CmdSetSerialRate = 0x28;
inline constexpr std::uint8_t CmdSetChannel = 0x07;
inline constexpr std::uint8_t CmdSetWorkMode = 0x81;
inline constexpr std::uint8_t CmdSetFrameHead = 0x82;
inline constexpr std::uint8_t CmdReadPower = 0x53;
inline constexpr std::uint8_t CmdSetPower = 0x33;
inline constexpr std::uint8_t CmdReadFrequency = 0x59;
inline constexpr std::uint8_t CmdSetFrequency = 0x58;
inline constexpr std::uint8_t CmdCarrierTest = 0x67;
inline constexpr std::uint8_t CmdZeroOneTest = 0x69;
inline constexpr std::uint8_t CmdRxTest = 0x66;
inline constexpr std::uint8_t CmdStopTest = 0x68;
inline constexpr std::uint8_t CmdTrimUpFine = 0x71;
inline constexpr std::uint8_t CmdTrimDownFine = 0x72;
inline constexpr std::uint8_t CmdTrimUpCoarse = 0x51;
inline constexpr std::uint8_t CmdTrimDownCoarse = 0x52;

// Responses. The generic acknowledgement shares its value with
// CmdSetAirRate; every other response carries the code of its request.
inline constexpr std::uint8_t RspCmdOk = 0x20;
inline constexpr std::uint8_t RspAirRate = 0x23;
inline constexpr std::uint8_t RspChannel = 0x24;
inline constexpr std::uint8_t RspDetect = 0x27;
inline constexpr std::uint8_t RspPower = 0x53;
inline constexpr std::uint8_t RspFrequencySet = 0x58;
inline constexpr std::uint8_t RspFrequency = 0x59;

// A request: the command and its payload.
struct Request {
    std::uint8_t command = 0;
    std::uint8_t payloadLength = 0;
    std::array<std::uint8_t, ChannelPayloadSize> payload{};

    std::span<const std::uint8_t> Payload() const { return {payload.data(), payloadLength}; }
    // The whole frame's length on the line.
    int FrameLength() const { return payloadLength + FrameOverhead; }
    friend bool operator==(const Request&, const Request&) = default;
};

// The longest request, CmdSetFrequency.
inline constexpr int MaxRequestLength = ChannelPayloadSize + FrameOverhead;

// The responses, each with the code that carries it.
// RspCmdOk: names no request, so it answers any set or test command.
struct AckResponse {
    static constexpr std::uint8_t Code = RspCmdOk;
    friend bool operator==(const AckResponse&, const AckResponse&) = default;
};
struct AirRateReply {
    static constexpr std::uint8_t Code = RspAirRate;
    std::uint8_t code = 0;
    friend bool operator==(const AirRateReply&, const AirRateReply&) = default;
};
struct ChannelReply {
    static constexpr std::uint8_t Code = RspChannel;
    std::uint8_t channel = 0;
    friend bool operator==(const ChannelReply&, const ChannelReply&) = default;
};
struct PowerReply {
    static constexpr std::uint8_t Code = RspPower;
    std::uint8_t level = 0;
    friend bool operator==(const PowerReply&, const PowerReply&) = default;
};
struct DetectReply {
    static constexpr std::uint8_t Code = RspDetect;
    friend bool operator==(const DetectReply&, const DetectReply&) = default;
};
struct FrequencySetAck {
    static constexpr std::uint8_t Code = RspFrequencySet;
    friend bool operator==(const FrequencySetAck&, const FrequencySetAck&) = default;
};
// A reply too short to carry the channel and both frequencies has no
// entry: nothing past the frame's end belongs to it.
struct FrequencyReply {
    static constexpr std::uint8_t Code = RspFrequency;
    std::optional<ChannelFrequencies> entry;
    friend bool operator==(const FrequencyReply&, const FrequencyReply&) = default;
};
// A valid frame that carries no response the module is known to send, or a
// value reply too short to hold its value.
struct OtherFrame {
    std::uint8_t command = 0;
    friend bool operator==(const OtherFrame&, const OtherFrame&) = default;
};

using Response = std::variant<AckResponse, AirRateReply, ChannelReply, PowerReply, DetectReply, FrequencySetAck,
                              FrequencyReply, OtherFrame>;

// What a module keeps: its parameters, as the commands carry them.
struct ModuleParameters {
    // Rate bits and parity bits as CmdSetSerialRate carries them.
    std::uint8_t serialRateBits = 0x00; // 9600
    std::uint8_t parityBits = 0x00;     // none
    std::uint8_t airRate = 0x96;        // 9600 bps
    std::uint8_t channel = 1;
    std::uint8_t power = 4;          // 1..4
    std::uint8_t workMode = 0x11;    // 0x11 transparent, 0x22 frame head
    std::uint8_t frameHead = 0x7E;
    int trim = 0;                    // in 0.1 kHz steps
};

// Each byte of the parameters by the name a saved module memory gives it,
// kept beside the struct so that a new parameter is named where it is
// declared.
inline constexpr std::array<std::pair<const char*, std::uint8_t ModuleParameters::*>, 7> kParameterBytes{{
    {"serial_rate_bits", &ModuleParameters::serialRateBits},
    {"parity_bits", &ModuleParameters::parityBits},
    {"air_rate", &ModuleParameters::airRate},
    {"channel", &ModuleParameters::channel},
    {"power", &ModuleParameters::power},
    {"work_mode", &ModuleParameters::workMode},
    {"frame_head", &ModuleParameters::frameHead},
}};

// One channel of the plan: four transmit and four receive bytes exactly as
// the frames carry them (packed decimal digits of the frequency in MHz).
struct ChannelFrequency {
    FrequencyBytes tx{};
    FrequencyBytes rx{};
    friend bool operator==(const ChannelFrequency&, const ChannelFrequency&) = default;
};

inline constexpr int ModuleChannelCount = 32;

// The whole module as a model: what its commands change and report.
struct ModuleState {
    ModuleParameters parameters;
    std::array<ChannelFrequency, ModuleChannelCount> plan{};
    // 0 none, else the request code of the running carrier/01/receive test.
    std::uint8_t testMode = 0;
    // Whether a frequency set is acknowledged with RspFrequencySet (as the
    // module does) or with RspCmdOk (as some firmware does).
    bool frequencySetAck = true;
};

// What the module does with one request, beyond changing its state.
struct ModuleAnswer {
    // The reply frame; empty when the module stays silent.
    QByteArray reply;
    // The line the module moves to once the reply has left.
    std::optional<LineChoice> lineAfterReply;
    // The receive test streams signal-strength bytes until another test or
    // the stop command.
    enum class SignalStream { Unchanged, Start, Stop };
    SignalStream signalStream = SignalStream::Unchanged;
};

// How a value is written on the command line, and how it maps to the byte
// its command carries.
enum class ValueSyntax {
    None,
    AirRate,     // "9600": one of the rates, sent as its air-rate code
    SerialLine,  // --serial-rate and --serial-parity together: one payload
    Channel,     // 1..255, by the window's number rules (decimal, "$1F", "0x1F")
    Power,       // "0DB".."15DB", the "DB" suffix optional
    WorkMode,    // "transparent" or "frame-head"
    HexByte,     // "7E" or "0x7E"
};

struct CommandDef {
    std::uint8_t code = 0;
    // What the command does, as messages name it ("set air rate").
    const char* what = "";
    // The payload with every fixed byte in place; a value, where the
    // command takes one, goes at valueAt.
    std::uint8_t payloadLength = 0;
    std::array<std::uint8_t, ChannelPayloadSize> payload{};
    int valueAt = -1;
    // Whether a response is the answer the request waits for.
    bool (*answers)(const Request& request, const Response& response) = nullptr;
    // What the module does with the request; nothing when it stays silent
    // (a payload it cannot act on).
    std::optional<ModuleAnswer> (*simulate)(ModuleState& module, std::span<const std::uint8_t> payload) = nullptr;
    // Its name for radioset-cli's get (reads) or set, and the value's
    // syntax; none for the commands the command line does not offer.
    const char* cliName = nullptr;
    ValueSyntax syntax = ValueSyntax::None;
    bool reads = false;
    // For a read: the value byte its reply carries, which `syntax` names.
    std::optional<std::uint8_t> (*replyValue)(const Response& response) = nullptr;
};

struct ReplyDef {
    std::uint8_t code = 0;
    Response (*decode)(std::span<const std::uint8_t> payload) = nullptr;
};

// The tables, in the order radioset-cli reads and sets parameters.
std::span<const CommandDef> Commands();
std::span<const ReplyDef> Replies();
const CommandDef* FindCommand(std::uint8_t code);
const ReplyDef* FindReply(std::uint8_t code);

// The request for a command from the table, with its value (if it takes
// one) in place. An unknown code gives a request with no payload.
Request MakeRequest(std::uint8_t code, std::uint8_t value = 0);

// The typed response a checked frame carries.
Response DecodeFrame(std::uint8_t command, std::span<const std::uint8_t> payload);

// Whether `response` is the answer `request` waits for: its own reply for
// the reads and the detect request (for a frequency read, of the channel
// asked for, with both frequencies), RspFrequencySet or RspCmdOk for a
// frequency set, RspCmdOk for every other command.
bool Answers(const Request& request, const Response& response);

// What the module does with a request frame's command and payload; nothing
// for a command it does not know (it stays silent).
std::optional<ModuleAnswer> Simulate(ModuleState& module, std::uint8_t command, std::span<const std::uint8_t> payload);

} // namespace radioset
