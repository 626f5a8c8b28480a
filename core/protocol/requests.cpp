// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/requests.h"

namespace radioset {

// Each builder passes MakeRequest the command from the command table. Those that take an argument
// also pass it as a single payload byte.
Request DetectRequest() { return MakeRequest(CmdDetect); }
Request ReadAirRateRequest() { return MakeRequest(CmdReadAirRate); }
Request SetAirRateRequest(std::uint8_t code) { return MakeRequest(CmdSetAirRate, code); }
Request ReadChannelRequest() { return MakeRequest(CmdReadChannel); }
Request SetChannelRequest(std::uint8_t channel) { return MakeRequest(CmdSetChannel, channel); }
Request SetSerialRateRequest(std::uint8_t payload) { return MakeRequest(CmdSetSerialRate, payload); }
Request SetWorkModeRequest(std::uint8_t mode) { return MakeRequest(CmdSetWorkMode, mode); }
Request SetFrameHeadRequest(std::uint8_t head) { return MakeRequest(CmdSetFrameHead, head); }
Request ReadPowerRequest() { return MakeRequest(CmdReadPower); }
Request SetPowerRequest(std::uint8_t level) { return MakeRequest(CmdSetPower, level); }
Request ReadFrequencyRequest(std::uint8_t channel) { return MakeRequest(CmdReadFrequency, channel); }
Request CarrierTestRequest() { return MakeRequest(CmdCarrierTest); }
Request ZeroOneTestRequest() { return MakeRequest(CmdZeroOneTest); }
Request RxTestRequest() { return MakeRequest(CmdRxTest); }
Request StopTestRequest() { return MakeRequest(CmdStopTest); }
Request TrimUpFineRequest() { return MakeRequest(CmdTrimUpFine); }
Request TrimDownFineRequest() { return MakeRequest(CmdTrimDownFine); }
Request TrimUpCoarseRequest() { return MakeRequest(CmdTrimUpCoarse); }
Request TrimDownCoarseRequest() { return MakeRequest(CmdTrimDownCoarse); }

Request SetFrequencyRequest(const ChannelFrequencies& entry)
{
    // The request starts with no arguments. Its payload is then filled in place with the channel
    // entry, using a fixed-extent span of ChannelPayloadSize bytes.
    Request r = MakeRequest(CmdSetFrequency);
    WriteChannelPayload(entry, std::span<std::uint8_t, ChannelPayloadSize>(r.payload));
    return r;
}

int WriteRequest(const Request& request, std::span<std::uint8_t> out)
{
    // Checking the size first means a buffer too short for the frame is left untouched and 0 comes
    // back. That is the same value BuildFrame returns for an oversized payload, so callers test
    // one result.
    if (out.size() < static_cast<std::size_t>(request.FrameLength()))
        return 0;
    return BuildFrame(out.data(), request.command, request.Payload());
}

QByteArray RequestBytes(const Request& request)
{
    // These are the same bytes WriteRequest produces, in a new array. A payload over
    // MaxFramePayload gives an empty array.
    return MakeFrame(request.command, request.Payload());
}

} // namespace radioset
