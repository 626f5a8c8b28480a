// SPDX-License-Identifier: Apache-2.0
#include "sim/drop_report.h"

#include <algorithm>

namespace radioset {

DropReport::DropReport(Sink sink, Clock clock, QObject* parent)
    : QObject(parent), sink_(std::move(sink)), clock_(std::move(clock))
{
    // Only differences between readings matter, so the steady clock's epoch is of no concern.
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    // The bucket starts full at Burst and refills only from construction on.
    last_ = clock_();
    summary_.setSingleShot(true);
    connect(&summary_, &QTimer::timeout, this, &DropReport::flush);
}

void DropReport::refill()
{
    const std::chrono::milliseconds now = clock_();
    // One token per Interval elapsed, capped at Burst: with 0.5 left and 1500 ms gone, tokens
    // become 0.5 + 1.5 = 2.
    tokens_ = std::min<double>(Burst, tokens_ + static_cast<double>((now - last_).count()) /
                                                    static_cast<double>(Interval.count()));
    last_ = now;
}

void DropReport::dropped(const QString& peer, const QString& why)
{
    refill();
    // Below one token the line is only counted; the single-shot timer is not restarted while
    // running, so the sum comes one Interval after the first line held back.
    if (tokens_ < 1.0) {
        ++heldBack_;
        // The sum comes once a line may go again, even if no peer comes.
        if (!summary_.isActive())
            summary_.start(Interval);
        return;
    }
    tokens_ -= 1.0;
    // Any held-back count is written before the new line, so lines keep their order.
    flush();
    sink_(peer.isEmpty() ? QStringLiteral("radioset-sim: %1").arg(why)
                         : QStringLiteral("radioset-sim: dropped %1: %2").arg(peer, why));
}

void DropReport::flush()
{
    if (heldBack_ == 0)
        return;
    // std::exchange hands over the count and resets it to zero in one step.
    sink_(QStringLiteral("radioset-sim: %1 more dropped, not shown one by one").arg(std::exchange(heldBack_, 0)));
}

} // namespace radioset
