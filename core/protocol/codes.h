// SPDX-License-Identifier: Apache-2.0
#pragma once

// The module's codes for its settings, in the order the window lists them
// ("1200bps" .. "38400bps", "None"/"Odd"/"Even", "0DB" .. "15DB"). Shared by
// the window and radioset-cli so both put the same bytes on the wire.

#include "core/protocol/line_table.h"

#include <array>
#include <cstdint>
#include <optional>

namespace radioset {

// The module's rate lists are the line rates, in the same order.
inline constexpr const std::array<int, kLineRateCount>& kModuleRates = kLineRates;

// CmdSetSerialRate payload = parity bits | rate bits.
inline constexpr std::array<std::uint8_t, 6> kSerialRateBits{0x03, 0x02, 0x01, 0x00, 0x06, 0x07};
inline constexpr std::array<std::uint8_t, 3> kParityBits{0x00, 0x20, 0x30};
inline constexpr std::uint8_t kSerialRateMask = 0x0F;
inline constexpr std::uint8_t kSerialParityMask = 0x30;

// Air rate, both in CmdSetAirRate and in RspAirRate.
inline constexpr std::array<std::uint8_t, 6> kAirRateCodes{0x12, 0x24, 0x48, 0x96, 0x19, 0x38};
// CmdSetAirRate carries this byte before the code.
inline constexpr std::uint8_t kAirRatePrefix = 0x05;

// Power level on the wire is list index + 1; these are the list's names.
inline constexpr std::array<const char*, 4> kPowerNames{"0DB", "5DB", "10DB", "15DB"};
inline constexpr int kPowerLevelMin = 1;
inline constexpr int kPowerLevelMax = 4;

inline constexpr std::uint8_t kTransparentMode = 0x11;
inline constexpr std::uint8_t kFrameHeadMode = 0x22;

// Index of a code in a table, or -1.
template <std::size_t N>
constexpr int IndexOfCode(const std::array<std::uint8_t, N>& codes, std::uint8_t code)
{
    for (std::size_t i = 0; i < N; ++i)
        if (codes[i] == code)
            return static_cast<int>(i);
    return -1;
}

// The CmdSetSerialRate payload for list indices; an index outside its list
// (no item chosen) contributes no bits, as the window sends it.
constexpr std::uint8_t SerialRatePayload(int rateIndex, int parityIndex)
{
    const std::uint8_t rate = rateIndex >= 0 && rateIndex < kLineRateCount ? kSerialRateBits[static_cast<std::size_t>(rateIndex)] : 0;
    const std::uint8_t parity =
        parityIndex >= 0 && parityIndex < kLineParityCount ? kParityBits[static_cast<std::size_t>(parityIndex)] : 0;
    return static_cast<std::uint8_t>(rate | parity);
}

// The line a CmdSetSerialRate payload asks the module to move to; nothing
// for rate or parity bits that name none.
constexpr std::optional<LineChoice> SerialRateChoice(std::uint8_t payload)
{
    const int rate = IndexOfCode(kSerialRateBits, static_cast<std::uint8_t>(payload & kSerialRateMask));
    const int parity = IndexOfCode(kParityBits, static_cast<std::uint8_t>(payload & kSerialParityMask));
    if (rate < 0 || parity < 0 || (payload & ~(kSerialRateMask | kSerialParityMask)) != 0)
        return std::nullopt;
    return LineChoice{rate, parity};
}

} // namespace radioset
