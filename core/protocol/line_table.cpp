// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/line_table.h"

namespace radioset {

LineSettings LineChoice::settings() const
{
    LineSettings s;
    s.baud = baud();
    s.parity = parity();
    s.dataBits = 8;
    s.stopBits = sbOneStopBit;
    return s;
}

LineChoice LineChoice::FromSweepIndex(int index)
{
    // This is the inverse of sweepIndex(). Index 10 gives rate 3 (9600) and parity 1 (odd).
    // Callers must pass 0..17, which SweepLabel checks first.
    return LineChoice{index / kLineParityCount, index % kLineParityCount};
}

QString SweepLabel(int index)
{
    if (index < 0 || index >= kSweepSettingCount)
        return {};
    const LineChoice choice = LineChoice::FromSweepIndex(index);
    // The earlier range check keeps parityIndex in 0..2 for this table lookup. Index 9 gives "9600
    // None ".
    return QStringLiteral("%1  %2 ").arg(choice.baud()).arg(QLatin1String(kParityLabels[static_cast<std::size_t>(choice.parityIndex)]));
}

std::optional<int> RateIndexOf(int baud)
{
    // A linear search over the six rates. A baud not in the list, such as 115200, gives nothing.
    for (std::size_t i = 0; i < kLineRates.size(); ++i)
        if (kLineRates[i] == baud)
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> ParityIndexOf(TParity parity)
{
    // Mark and space parity are not in the list, so they give nothing.
    for (std::size_t i = 0; i < kLineParities.size(); ++i)
        if (kLineParities[i] == parity)
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace radioset
