// SPDX-License-Identifier: Apache-2.0
#pragma once

// The 32-channel plan the benchmarks write: every channel a different pair
// of frequencies, so a verify compares real values.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace radioset::bench {

inline QByteArray SamplePlanText()
{
    QByteArray text = "[TX]\r\n";
    for (int n = 1; n <= 32; ++n)
        text += QStringLiteral("TX%1=%2.12500\r\n").arg(n).arg(400 + n).toLatin1();
    text += "[RX]\r\n";
    for (int n = 1; n <= 32; ++n)
        text += QStringLiteral("RX%1=%2.50000\r\n").arg(n).arg(400 + n).toLatin1();
    return text;
}

// Writes the sample plan to `path`; false when that fails.
inline bool WriteSamplePlan(const QString& path)
{
    const QByteArray text = SamplePlanText();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace radioset::bench
