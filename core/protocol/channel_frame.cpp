// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/channel_frame.h"

#include <algorithm>

namespace radioset {

// Lays out the nine bytes exactly as ReadChannelPayload reads them back: byte 0 the channel, bytes
// 1 to 4 transmit, bytes 5 to 8 receive. The fixed-extent span makes a buffer of the wrong size
// fail to compile.
void WriteChannelPayload(const ChannelFrequencies& entry, std::span<std::uint8_t, ChannelPayloadSize> out)
{
    out[ChannelPayloadChannel] = entry.channel;
    std::copy(entry.tx.begin(), entry.tx.end(), out.begin() + ChannelPayloadTx);
    std::copy(entry.rx.begin(), entry.rx.end(), out.begin() + ChannelPayloadRx);
}

std::optional<ChannelFrequencies> ReadChannelPayload(std::span<const std::uint8_t> payload)
{
    // A payload of eight bytes or fewer gives nothing rather than a partial entry.
    if (payload.size() < static_cast<std::size_t>(ChannelPayloadSize))
        return std::nullopt;
    ChannelFrequencies entry;
    entry.channel = payload[ChannelPayloadChannel];
    std::copy_n(payload.begin() + ChannelPayloadTx, entry.tx.size(), entry.tx.begin());
    std::copy_n(payload.begin() + ChannelPayloadRx, entry.rx.size(), entry.rx.begin());
    return entry;
}

} // namespace radioset
