// SPDX-License-Identifier: Apache-2.0
#pragma once

// A plan file whose channels tell themselves apart: channel n transmits at
// 4nn.nn125 MHz (400 + n, then n as the first two decimals) and receives
// 1 MHz above. A channel read back names the channel it came from.

#include <QByteArray>
#include <QString>

namespace radioset::test {

inline QString NumberedTx(int n)
{
    return QString::asprintf("%d.%02d125", 400 + n, n);
}

inline QByteArray NumberedPlanText()
{
    QByteArray text = "[TX]\r\n";
    for (int n = 1; n <= 32; ++n)
        text += QStringLiteral("TX%1=%2\r\n").arg(n).arg(NumberedTx(n)).toLatin1();
    text += "[RX]\r\n";
    for (int n = 1; n <= 32; ++n)
        text += QString::asprintf("RX%d=%d.%02d125\r\n", n, 401 + n, n).toLatin1();
    return text;
}

} // namespace radioset::test
