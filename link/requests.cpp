// SPDX-License-Identifier: Apache-2.0
#include "link/requests.h"

#include "module/codes.h"

#include <algorithm>
#include <initializer_list>

namespace radioset {

namespace {

// Builds a request whose payload length is the list's own size, so {0x00, 0x00} gives
// payloadLength 2, with the bytes copied to the front of the payload in list order.
Request Make(std::uint8_t command, std::initializer_list<std::uint8_t> payload)
{
    Request r;
    r.command = command;
    r.payloadLength = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.payload.begin());
    return r;
}

// The requests that carry a single zero as their payload.
Request Plain(std::uint8_t command)
{
    // The payload is one zero byte, so payloadLength is 1; the detection request differs by
    // carrying two zeros.
    return Make(command, {0x00});
}

// The coarse trims move by ten fine steps.
constexpr std::uint8_t kCoarseTrimSteps = 0x0A;

} // namespace

Request DetectRequest() { return Make(CmdDetect, {0x00, 0x00}); }
Request ReadAirRateRequest() { return Plain(CmdReadAirRate); }
// Two payload bytes: the fixed prefix first, then the caller's air-rate code as given; nothing
// checks it against kAirRateCodes here.
Request SetAirRateRequest(std::uint8_t code) { return Make(CmdSetAirRate, {kAirRatePrefix, code}); }
Request ReadChannelRequest() { return Plain(CmdReadChannel); }
// Four payload bytes, the channel and three zeros, so the frame's length byte is 2 + 4 = 6, the
// same value SetChannel in the window writes with BeginFrame.
Request SetChannelRequest(std::uint8_t channel) { return Make(CmdSetChannel, {channel, 0x00, 0x00, 0x00}); }
Request SetSerialRateRequest(std::uint8_t payload) { return Make(CmdSetSerialRate, {payload}); }
Request SetWorkModeRequest(std::uint8_t mode) { return Make(CmdSetWorkMode, {mode}); }
Request SetFrameHeadRequest(std::uint8_t head) { return Make(CmdSetFrameHead, {head}); }
Request ReadPowerRequest() { return Plain(CmdReadPower); }
Request SetPowerRequest(std::uint8_t level) { return Make(CmdSetPower, {level}); }
// The channel whose frequency is asked for, followed by one zero byte.
Request ReadFrequencyRequest(std::uint8_t channel) { return Make(CmdReadFrequency, {channel, 0x00}); }
Request CarrierTestRequest() { return Plain(CmdCarrierTest); }
Request ZeroOneTestRequest() { return Plain(CmdZeroOneTest); }
Request RxTestRequest() { return Plain(CmdRxTest); }
Request StopTestRequest() { return Plain(CmdStopTest); }
Request TrimUpFineRequest() { return Plain(CmdTrimUpFine); }
Request TrimDownFineRequest() { return Plain(CmdTrimDownFine); }
// Both coarse trims carry kCoarseTrimSteps as their single byte, where the fine trims carry a
// zero.
Request TrimUpCoarseRequest() { return Make(CmdTrimUpCoarse, {kCoarseTrimSteps}); }
Request TrimDownCoarseRequest() { return Make(CmdTrimDownCoarse, {kCoarseTrimSteps}); }

// The payload length is fixed at ChannelPayloadSize, and WriteChannelPayload fills those bytes
// from the entry through a fixed-size span over r.payload.
Request SetFrequencyRequest(const ChannelFrequencies& entry)
{
    Request r;
    r.command = CmdSetFrequency;
    r.payloadLength = ChannelPayloadSize;
    WriteChannelPayload(entry, std::span<std::uint8_t, ChannelPayloadSize>(r.payload));
    return r;
}

int WriteRequest(const Request& request, std::span<std::uint8_t> out)
{
    // A buffer shorter than the whole frame is left untouched and 0 is returned; otherwise the
    // result is BuildFrame's.
    if (out.size() < static_cast<std::size_t>(request.FrameLength()))
        return 0;
    return BuildFrame(out.data(), request.command, request.Payload());
}

QByteArray RequestBytes(const Request& request)
{
    // The same frame WriteRequest would build, returned as a byte array with no buffer size to
    // check.
    return MakeFrame(request.command, request.Payload());
}

} // namespace radioset
