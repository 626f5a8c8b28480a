// SPDX-License-Identifier: Apache-2.0
#pragma once

// The payload that carries one channel of the plan, both in CmdSetFrequency
// and in RspFrequency: the channel number, then the four transmit bytes,
// then the four receive bytes, each frequency in the codec's wire form.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace radioset {

// One frequency field of a frame: the codec's wire form.
using FrequencyBytes = std::array<std::uint8_t, 4>;

inline constexpr int ChannelPayloadSize = 9;

struct ChannelFrequencies {
    std::uint8_t channel = 0;
    FrequencyBytes tx{};
    FrequencyBytes rx{};
    friend bool operator==(const ChannelFrequencies&, const ChannelFrequencies&) = default;
};

// Offsets inside the payload, for callers that fill a frame in steps.
inline constexpr int ChannelPayloadChannel = 0;
inline constexpr int ChannelPayloadTx = 1;
inline constexpr int ChannelPayloadRx = 5;

void WriteChannelPayload(const ChannelFrequencies& entry, std::span<std::uint8_t, ChannelPayloadSize> out);

// Nothing when the payload is too short to hold all nine bytes; bytes past
// the ninth are not looked at.
[[nodiscard]] std::optional<ChannelFrequencies> ReadChannelPayload(std::span<const std::uint8_t> payload);

} // namespace radioset
