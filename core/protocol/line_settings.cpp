// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/line_settings.h"

#include <iterator>

namespace radioset {

int BaudRateValue(TBaudRate rate)
{
    // The entries follow the enum's ordinals, so br9600 (6) picks 9600. Any ordinal outside 0..14
    // gives 0 rather than reading past the table.
    static constexpr int values[] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    const int index = static_cast<int>(rate);
    if (index < 0 || index >= static_cast<int>(std::size(values)))
        return 0;
    return values[index];
}

} // namespace radioset
