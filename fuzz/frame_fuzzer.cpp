// SPDX-License-Identifier: Apache-2.0
// The frame builder against the decoder, and every request builder.
//
// Input: a command byte, then a payload (at most 253 bytes are used), then
// whatever follows as noise. A built frame must parse back to its command
// and payload, decode as what its command says, and be found by the stream
// cutter between noise that holds no frame head. The first payload bytes
// also pick a request builder and its argument: its frame must parse back
// to the request.

#include "core/protocol/channel_frame.h"
#include "core/protocol/decoder.h"
#include "core/protocol/frame.h"
#include "core/protocol/requests.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

using namespace radioset;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "frame invariant broken: %s\n", what);
    std::abort();
}

Request PickRequest(std::uint8_t which, std::uint8_t arg, std::span<const std::uint8_t> rest)
{
    switch (which % 21) {
    case 0: return DetectRequest();
    case 1: return ReadAirRateRequest();
    case 2: return SetAirRateRequest(arg);
    case 3: return ReadChannelRequest();
    case 4: return SetChannelRequest(arg);
    case 5: return SetSerialRateRequest(arg);
    case 6: return SetWorkModeRequest(arg);
    case 7: return SetFrameHeadRequest(arg);
    case 8: return ReadPowerRequest();
    case 9: return SetPowerRequest(arg);
    case 10: return ReadFrequencyRequest(arg);
    case 11: {
        std::array<std::uint8_t, ChannelPayloadSize> bytes{};
        std::copy_n(rest.begin(), std::min(rest.size(), bytes.size()), bytes.begin());
        return SetFrequencyRequest(*ReadChannelPayload(bytes));
    }
    case 12: return CarrierTestRequest();
    case 13: return ZeroOneTestRequest();
    case 14: return RxTestRequest();
    case 15: return StopTestRequest();
    case 16: return TrimUpFineRequest();
    case 17: return TrimDownFineRequest();
    case 18: return TrimUpCoarseRequest();
    case 19: return TrimDownCoarseRequest();
    default: return ReadFrequencyRequest(static_cast<std::uint8_t>(arg % 33));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t command = data[0];
    const std::size_t payloadSize = std::min<std::size_t>(size - 1, MaxFramePayload);
    const std::span<const std::uint8_t> payload(data + 1, payloadSize);

    const QByteArray frame = MakeFrame(command, payload);
    if (frame.size() != static_cast<qsizetype>(payloadSize) + FrameOverhead)
        Fail("frame length");
    const std::optional<ParsedFrame> parsed = ParseFrame(frame);
    if (!parsed || parsed->command != command ||
        parsed->payload != QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payloadSize)))
        Fail("a built frame did not parse back");
    const std::optional<Response> response = DecodePackage(frame);
    if (!response || response->index() != DecodeFrame(*parsed).index())
        Fail("decoding a built frame");
    if (command == RspCmdOk && !std::holds_alternative<AckResponse>(*response))
        Fail("an acknowledgement decoded as something else");

    // Noise around the frame, with its heads knocked out so that it cannot
    // start a frame of its own.
    QByteArray noise(reinterpret_cast<const char*>(data + 1 + payloadSize), static_cast<qsizetype>(size - 1 - payloadSize));
    noise.replace('\x55', '\x54');
    FrameExtractor extractor;
    extractor.push(noise + frame + noise);
    const std::optional<QByteArray> found = extractor.next();
    if (!found || *found != frame || extractor.next())
        Fail("the stream cutter did not find the one frame between noise");

    if (payloadSize >= 2) {
        const Request request = PickRequest(payload[0], payload[1], payload.subspan(2));
        const QByteArray bytes = RequestBytes(request);
        std::array<std::uint8_t, 64> buffer{};
        const int written = WriteRequest(request, buffer);
        const std::optional<ParsedFrame> back = ParseFrame(bytes);
        if (written != request.FrameLength() || bytes.size() != written || written > MaxRequestLength ||
            QByteArray(reinterpret_cast<const char*>(buffer.data()), written) != bytes || !back ||
            back->command != request.command || back->payload.size() != request.payloadLength)
            Fail("a request frame");
    }
    return 0;
}
