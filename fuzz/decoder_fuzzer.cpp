// SPDX-License-Identifier: Apache-2.0
// The response decoder and the stream cutter on arbitrary bytes.
//
// Input: the bytes as they come off the line. As one package, the decoder
// must agree with the frame check; as a stream cut into pieces (where
// taken from the bytes themselves), every byte must end up in exactly one
// frame, the dropped count or the held rest, and every frame given out
// must pass the frame check.

#include "core/protocol/decoder.h"
#include "core/protocol/frame.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

using namespace radioset;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "decoder invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int count = static_cast<int>(size);
    const std::optional<ParsedFrame> frame = ParseFrame(data, count);
    const std::optional<Response> response = DecodePackage(data, count);
    if (frame.has_value() != response.has_value())
        Fail("decoder and frame check disagree on a package");
    if (response) {
        // A frequency reply carries its entry exactly when the payload holds
        // all nine bytes.
        if (const auto* reply = std::get_if<FrequencyReply>(&*response))
            if (reply->entry.has_value() != (frame->payload.size() >= ChannelPayloadSize))
                Fail("frequency reply entry");
    }

    // The stream in three pieces, cut where the first two bytes say: every
    // cut through a frame is tried across the corpus, at a cost per input
    // that stays near one pass over its bytes.
    FrameExtractor extractor;
    std::uint64_t framed = 0;
    const std::size_t cut1 = size > 0 ? data[0] % (size + 1) : 0;
    const std::size_t cut2 = size > 1 ? cut1 + data[1] % (size - cut1 + 1) : size;
    std::size_t at = 0;
    for (const std::size_t end : {cut1, cut2, size}) {
        extractor.push(std::span<const std::uint8_t>(data + at, end - at));
        at = end;
        while (const std::optional<QByteArray> f = extractor.next()) {
            framed += static_cast<std::uint64_t>(f->size());
            if (!ParseFrame(*f) || f->size() < 6)
                Fail("the cutter gave out a frame that fails the check");
        }
    }
    if (framed + extractor.discarded() + static_cast<std::uint64_t>(extractor.pending()) != size)
        Fail("bytes were lost or counted twice");
    if (extractor.pending() > MaxFrameLength)
        Fail("more held than the longest frame");
    return 0;
}
