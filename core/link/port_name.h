// SPDX-License-Identifier: Apache-2.0
#pragma once

// The operator's names for ports, COM1, COM2 and so on, and their numbers.

#include <QString>
#include <QStringView>

namespace radioset {

// "COM" (any letter case), then a decimal number as the runtime reads it:
// leading blanks, one sign, digits up to the first non-digit. Anything that
// does not name a port number of at least 1 gives 0.
int PortNo(QStringView name);

// "COM" followed by n in decimal.
QString PortName(int n);

} // namespace radioset
