// SPDX-License-Identifier: Apache-2.0
#include "core/session/failure.h"

namespace radioset {

// Joins the parts with the key first, as in "RX3: expected …, found …".
QString Difference::text() const
{
    return QStringLiteral("%1: expected %2, found %3").arg(key, expected, found);
}

} // namespace radioset
