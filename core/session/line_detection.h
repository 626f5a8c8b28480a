// SPDX-License-Identifier: Apache-2.0
#pragma once

// Finds the line setting at which the module answers, trying the 18 rate
// and parity settings in sweep order from a starting one.

#include "core/protocol/line_table.h"

#include <QString>

#include <functional>
#include <optional>

namespace radioset {

class ModuleSession;

struct DetectProgress {
    // Before each setting is tried.
    std::function<void(const LineChoice&)> trying;
    // The port refused a setting (a pty refuses even parity).
    std::function<void(const LineChoice&, const QString& error)> openFailed;
};

struct DetectResult {
    std::optional<LineChoice> found;
    int unopened = 0; // settings the port could not be opened at
};

// Each setting gets one detect request and `waitMs` for its reply; a reply
// is confirmed by a second one at the same setting, so that a late answer
// from the setting before is not taken for this one. The port stays open
// at the setting found, or at the last one tried.
[[nodiscard]] DetectResult DetectLine(ModuleSession& session, LineChoice start, int waitMs, const DetectProgress& progress = {});

} // namespace radioset
