// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/commands.h"

#include "core/protocol/codes.h"

#include <algorithm>

namespace radioset {

namespace {

using Payload = std::span<const std::uint8_t>;
using Answer = std::optional<ModuleAnswer>;

// A payload byte, or 0 past the payload's end: a short request reads as one
// padded with zeros, as the module's firmware reads its buffer.
std::uint8_t At(Payload p, std::size_t i)
{
    // Because bytes past the end read as zero, each simulate function can take its bytes by offset
    // without checking the length first; an empty payload reads 0 at every offset.
    return i < p.size() ? p[i] : 0;
}

// --- which reply answers a request ------------------------------------------

template <typename Reply>
bool RepliedWith(const Request&, const Response& response)
{
    // Matches on the response's kind alone. Each row picks the kind: AckResponse for the sets and
    // tests, the read's own reply type for each read.
    return std::holds_alternative<Reply>(response);
}

bool FrequencyOfChannel(const Request& request, const Response& response)
{
    // Byte 0 of a frequency read is the channel asked for. A reply about another channel, or one
    // too short to hold an entry, is not taken as the answer.
    const auto* reply = std::get_if<FrequencyReply>(&response);
    return reply && reply->entry && reply->entry->channel == request.payload[0];
}

bool FrequencyStored(const Request&, const Response& response)
{
    // Either acknowledgement counts, since ModuleState::frequencySetAck shows that a frequency set
    // may be answered with RspFrequencySet or with RspCmdOk.
    return std::holds_alternative<FrequencySetAck>(response) || std::holds_alternative<AckResponse>(response);
}

// The one byte a value reply carries.
template <typename Reply, std::uint8_t Reply::*Field>
std::optional<std::uint8_t> ReplyByte(const Response& response)
{
    // Field points at the reply's one byte member, so one template serves AirRateReply::code,
    // ChannelReply::channel and PowerReply::level; any other response kind gives nothing.
    const auto* reply = std::get_if<Reply>(&response);
    return reply ? std::optional<std::uint8_t>(reply->*Field) : std::nullopt;
}

// --- what the module does ---------------------------------------------------

ModuleAnswer Ack()
{
    // 55 AA 02 20 00 22: the acknowledgement carries no payload.
    return {MakeFrame(RspCmdOk, {}), std::nullopt, ModuleAnswer::SignalStream::Unchanged};
}

// Builds a reply frame with the given code and payload that leaves the line and the signal stream
// as they are.
ModuleAnswer Reply(std::uint8_t code, std::initializer_list<std::uint8_t> payload)
{
    return {MakeFrame(code, payload), std::nullopt, ModuleAnswer::SignalStream::Unchanged};
}

// A command that only stores its value byte.
template <std::uint8_t ModuleParameters::*Field, std::size_t At_>
Answer Store(ModuleState& m, Payload p)
{
    // The value byte sits at offset At_ of the request: set air rate stores byte 1, after its
    // kAirRatePrefix byte, and the other rows store byte 0. A payload too short reads as 0, so 0
    // is stored.
    m.parameters.*Field = At(p, At_);
    return Ack();
}

// Steps are trim units added to the int trim: fine trims pass 1 or -1, coarse trims 10 or -10,
// matching the kCoarseTrimSteps byte their requests carry.
template <int Steps>
Answer Trim(ModuleState& m, Payload)
{
    m.parameters.trim += Steps;
    return Ack();
}

// Test is the request code recorded as the running test, 0 for stop. Stream starts signal bytes
// for the receive test and stops them for every other test.
template <std::uint8_t Test, ModuleAnswer::SignalStream Stream>
Answer RunTest(ModuleState& m, Payload)
{
    m.testMode = Test;
    ModuleAnswer answer = Ack();
    answer.signalStream = Stream;
    return answer;
}

Answer SetSerialRate(ModuleState& m, Payload p)
{
    // A byte changes the line only when its rate bits and its parity bits each name a table entry
    // and no other bit is set. For example, 0x23 gives rate index 0 (0x03) and parity index 1
    // (0x20).
    const std::optional<LineChoice> choice = SerialRateChoice(At(p, 0));
    if (!choice)
        return Ack(); // names no line: acknowledged, nothing changes
    m.parameters.serialRateBits = At(p, 0) & kSerialRateMask;
    m.parameters.parityBits = At(p, 0) & kSerialParityMask;
    // The acknowledgement still leaves at the old settings.
    ModuleAnswer answer = Ack();
    answer.lineAfterReply = choice;
    return answer;
}

Answer SetPower(ModuleState& m, Payload p)
{
    // A level outside 1 to 4 is still acknowledged but leaves power unchanged: a payload of 5, or
    // an empty one read as 0, keeps the old level.
    if (At(p, 0) >= kPowerLevelMin && At(p, 0) <= kPowerLevelMax)
        m.parameters.power = At(p, 0);
    return Ack();
}

Answer ReadFrequency(ModuleState& m, Payload p)
{
    // Channel n is kept at plan index n - 1, so channel 3 reads plan[2]. The reply repeats the
    // channel number so that FrequencyOfChannel can match it to its request.
    const int channel = At(p, 0);
    if (channel < 1 || channel > ModuleChannelCount)
        return std::nullopt; // no such channel: the module stays silent
    const ChannelFrequency& f = m.plan[static_cast<std::size_t>(channel - 1)];
    std::array<std::uint8_t, ChannelPayloadSize> payload{};
    WriteChannelPayload({static_cast<std::uint8_t>(channel), f.tx, f.rx}, payload);
    return ModuleAnswer{MakeFrame(RspFrequency, payload), std::nullopt, ModuleAnswer::SignalStream::Unchanged};
}

Answer SetFrequency(ModuleState& m, Payload p)
{
    // A payload shorter than nine bytes, or a channel of 0 or above 32, gets no reply and changes
    // nothing. Otherwise only the two frequencies are kept, at index channel - 1.
    const std::optional<ChannelFrequencies> entry = ReadChannelPayload(p);
    if (!entry || entry->channel < 1 || entry->channel > ModuleChannelCount)
        return std::nullopt;
    m.plan[static_cast<std::size_t>(entry->channel - 1)] = {entry->tx, entry->rx};
    return m.frequencySetAck ? Reply(RspFrequencySet, {}) : Ack();
}

// --- the table ----------------------------------------------------------------

// The coarse trims move by ten fine steps.
constexpr std::uint8_t kCoarseTrimSteps = 0x0A;
// The requests that carry a single zero as their payload.
constexpr std::array<std::uint8_t, ChannelPayloadSize> kZero{};

using Stream = ModuleAnswer::SignalStream;
using P = ModuleParameters;

// clang-format off
const CommandDef kCommands[] = {
    // Reads, in the order get reports them.
    {CmdReadAirRate, "read air rate", 1, kZero, -1, RepliedWith<AirRateReply>,
     [](ModuleState& m, Payload) -> Answer { return Reply(RspAirRate, {m.parameters.airRate}); },
     "air-rate", ValueSyntax::AirRate, true, ReplyByte<AirRateReply, &AirRateReply::code>},
    {CmdReadChannel, "read channel", 1, kZero, -1, RepliedWith<ChannelReply>,
     [](ModuleState& m, Payload) -> Answer { return Reply(RspChannel, {m.parameters.channel}); },
     "channel", ValueSyntax::Channel, true, ReplyByte<ChannelReply, &ChannelReply::channel>},
    {CmdReadPower, "read power", 1, kZero, -1, RepliedWith<PowerReply>,
     [](ModuleState& m, Payload) -> Answer { return Reply(RspPower, {m.parameters.power}); },
     "power", ValueSyntax::Power, true, ReplyByte<PowerReply, &PowerReply::level>},
    // Sets, in the order set sends them: the serial rate last, since the
    // line changes under everything after it.
    {CmdSetAirRate, "set air rate", 2, {kAirRatePrefix}, 1, RepliedWith<AckResponse>,
     Store<&P::airRate, 1>, "air-rate", ValueSyntax::AirRate},
    {CmdSetChannel, "set channel", 4, kZero, 0, RepliedWith<AckResponse>,
     Store<&P::channel, 0>, "channel", ValueSyntax::Channel},
    {CmdSetPower, "set power", 1, kZero, 0, RepliedWith<AckResponse>, SetPower, "power", ValueSyntax::Power},
    {CmdSetWorkMode, "set mode", 1, kZero, 0, RepliedWith<AckResponse>,
     Store<&P::workMode, 0>, "mode", ValueSyntax::WorkMode},
    {CmdSetFrameHead, "set frame head", 1, kZero, 0, RepliedWith<AckResponse>,
     Store<&P::frameHead, 0>, "frame-head", ValueSyntax::HexByte},
    {CmdSetSerialRate, "set serial rate", 1, kZero, 0, RepliedWith<AckResponse>,
     SetSerialRate, "serial-rate", ValueSyntax::SerialLine},
    // The rest.
    {CmdDetect, "detect", 2, kZero, -1, RepliedWith<DetectReply>,
     [](ModuleState&, Payload) -> Answer { return Reply(RspDetect, {0x00}); }},
    {CmdReadFrequency, "read channel frequencies", 2, kZero, 0, FrequencyOfChannel, ReadFrequency},
    {CmdSetFrequency, "write channel frequencies", ChannelPayloadSize, kZero, 0, FrequencyStored, SetFrequency},
    {CmdCarrierTest, "carrier test", 1, kZero, -1, RepliedWith<AckResponse>, RunTest<CmdCarrierTest, Stream::Stop>},
    {CmdZeroOneTest, "01 test", 1, kZero, -1, RepliedWith<AckResponse>, RunTest<CmdZeroOneTest, Stream::Stop>},
    {CmdRxTest, "receive test", 1, kZero, -1, RepliedWith<AckResponse>, RunTest<CmdRxTest, Stream::Start>},
    {CmdStopTest, "stop test", 1, kZero, -1, RepliedWith<AckResponse>, RunTest<0, Stream::Stop>},
    {CmdTrimUpFine, "trim up", 1, kZero, -1, RepliedWith<AckResponse>, Trim<1>},
    {CmdTrimDownFine, "trim down", 1, kZero, -1, RepliedWith<AckResponse>, Trim<-1>},
    {CmdTrimUpCoarse, "trim up coarse", 1, {kCoarseTrimSteps}, -1, RepliedWith<AckResponse>, Trim<10>},
    {CmdTrimDownCoarse, "trim down coarse", 1, {kCoarseTrimSteps}, -1, RepliedWith<AckResponse>, Trim<-10>},
};

// A value reply too short to hold its value is no reply of its kind.
const ReplyDef kReplies[] = {
    {RspCmdOk, [](Payload) -> Response { return AckResponse{}; }},
    {RspAirRate, [](Payload p) -> Response { return p.empty() ? Response{OtherFrame{RspAirRate}} : AirRateReply{p[0]}; }},
    {RspChannel, [](Payload p) -> Response { return p.empty() ? Response{OtherFrame{RspChannel}} : ChannelReply{p[0]}; }},
    {RspDetect, [](Payload) -> Response { return DetectReply{}; }},
    {RspPower, [](Payload p) -> Response { return p.empty() ? Response{OtherFrame{RspPower}} : PowerReply{p[0]}; }},
    {RspFrequencySet, [](Payload) -> Response { return FrequencySetAck{}; }},
    {RspFrequency, [](Payload p) -> Response { return FrequencyReply{ReadChannelPayload(p)}; }},
};
// clang-format on

} // namespace

// Rows come out in table order, which is the order radioset-cli reads and sets parameters.
std::span<const CommandDef> Commands()
{
    return kCommands;
}

std::span<const ReplyDef> Replies()
{
    return kReplies;
}

// A linear search returning the first row with the code; no two rows of kCommands share a code,
// and nullptr means the code is unknown.
const CommandDef* FindCommand(std::uint8_t code)
{
    const auto* it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [code](const CommandDef& c) { return c.code == code; });
    return it == std::end(kCommands) ? nullptr : it;
}

// Searched apart from kCommands, so code 0x20 finds RspCmdOk here even though it is CmdSetAirRate
// among the requests.
const ReplyDef* FindReply(std::uint8_t code)
{
    const auto* it = std::find_if(std::begin(kReplies), std::end(kReplies),
                                  [code](const ReplyDef& r) { return r.code == code; });
    return it == std::end(kReplies) ? nullptr : it;
}

Request MakeRequest(std::uint8_t code, std::uint8_t value)
{
    // Starts from the row's fixed payload and overwrites only valueAt. MakeRequest(CmdSetAirRate,
    // 0x96) gives length 2 and payload 05 96, while a coarse trim keeps its 0x0A and ignores the
    // value.
    Request r;
    r.command = code;
    if (const CommandDef* def = FindCommand(code)) {
        r.payloadLength = def->payloadLength;
        r.payload = def->payload;
        if (def->valueAt >= 0)
            r.payload[static_cast<std::size_t>(def->valueAt)] = value;
    }
    return r;
}

Response DecodeFrame(std::uint8_t command, std::span<const std::uint8_t> payload)
{
    // A known code goes through its decoder, where an empty payload on a value reply yields
    // OtherFrame; an unknown code yields OtherFrame carrying that code.
    if (const ReplyDef* reply = FindReply(command))
        return reply->decode(payload);
    return OtherFrame{command};
}

bool Answers(const Request& request, const Response& response)
{
    // For a command outside the table, any acknowledgement is taken as its answer.
    if (const CommandDef* def = FindCommand(request.command))
        return def->answers(request, response);
    return std::holds_alternative<AckResponse>(response);
}

std::optional<ModuleAnswer> Simulate(ModuleState& module, std::uint8_t command, std::span<const std::uint8_t> payload)
{
    // The row's simulate may itself give nothing, as ReadFrequency does for channel 0, so an empty
    // result does not always mean the command was unknown.
    if (const CommandDef* def = FindCommand(command))
        return def->simulate(module, payload);
    return std::nullopt; // unknown requests go unanswered
}

} // namespace radioset
