// SPDX-License-Identifier: Apache-2.0
#include "core/session/line_detection.h"

#include "core/protocol/requests.h"
#include "core/session/session.h"

namespace radioset {

DetectResult DetectLine(ModuleSession& session, LineChoice start, int waitMs, const DetectProgress& progress)
{
    DetectResult result;
    const Request detect = DetectRequest();
    // Each setting gets one step, wrapping around the sweep, so a start at the last index goes on
    // at index 0.
    for (int step = 0; step < kSweepSettingCount; ++step) {
        const LineChoice choice = LineChoice::FromSweepIndex((start.sweepIndex() + step) % kSweepSettingCount);
        if (progress.trying)
            progress.trying(choice);
        try {
            session.open(choice.settings());
        } catch (const ECommError& e) {
            // A refused setting is counted and skipped; the port stays closed until the next open.
            ++result.unopened;
            if (progress.openFailed)
                progress.openFailed(choice, e.message());
            continue;
        }
        // Both exchanges send a single copy with no retries. The first reply could be a late one
        // from the setting before, so only a second answer at the same setting counts.
        if (session.exchange(detect, 0, waitMs).status != ExchangeStatus::Answered)
            continue;
        if (session.exchange(detect, 0, waitMs).status == ExchangeStatus::Answered) {
            result.found = choice;
            return result;
        }
    }
    return result;
}

} // namespace radioset
