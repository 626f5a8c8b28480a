// SPDX-License-Identifier: Apache-2.0
#pragma once

// The six line rates and three parities the module speaks, their order,
// labels and package gap. The window's rate and parity lists, the detection
// sweep, radioset-cli and the simulated module all index these tables.

#include "core/protocol/line_settings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace radioset {

inline constexpr int kLineRateCount = 6;
inline constexpr int kLineParityCount = 3;

// In list order: item i of a rate list is entry i here.
inline constexpr std::array<int, kLineRateCount> kLineRates{1200, 2400, 4800, 9600, 19200, 38400};
inline constexpr std::array<TBaudRate, kLineRateCount> kLineBauds{br1200, br2400, br4800, br9600, br19200, br38400};
inline constexpr std::array<TParity, kLineParityCount> kLineParities{ptNoParity, ptOddParity, ptEvenParity};
// As the window's parity lists show them.
inline constexpr std::array<const char*, kLineParityCount> kParityLabels{"None", "Odd", "Even"};

// The detection sweep walks rate-major: setting i is rate i / 3, parity i % 3.
inline constexpr int kSweepSettingCount = kLineRateCount * kLineParityCount;

// A rate and a parity by their list indices.
struct LineChoice {
    int rateIndex = 3; // 9600
    int parityIndex = 0; // none

    int baud() const { return kLineRates[static_cast<std::size_t>(rateIndex)]; }
    TParity parity() const { return kLineParities[static_cast<std::size_t>(parityIndex)]; }
    int sweepIndex() const { return rateIndex * kLineParityCount + parityIndex; }
    // 8 data bits and 1 stop bit: the sweep never varies them.
    LineSettings settings() const;

    static LineChoice FromSweepIndex(int index);
    friend bool operator==(const LineChoice&, const LineChoice&) = default;
};

// Idle gap that ends a received package: at slow rates a single byte takes
// 8 ms or more, so the gap must be long enough not to cut a reply in two.
constexpr int PackageGapMs(int baud)
{
    return baud <= 4800 ? 100 : 50;
}

// Label of sweep setting 0..17: the baud rate, two blanks, the parity label
// and one blank ("9600  None "). Empty for any other index.
QString SweepLabel(int index);

// List index of a rate or parity, or nothing.
std::optional<int> RateIndexOf(int baud);
std::optional<int> ParityIndexOf(TParity parity);

} // namespace radioset
