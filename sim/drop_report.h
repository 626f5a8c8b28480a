// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace radioset {

// The operator's one line for each peer the server lets go, and why. A
// storm of peers would bury the terminal, so the lines are rate-limited:
// a burst goes out at once, then one a second, and what was held back is
// summed up in a line of its own once things are quiet again.
class DropReport final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    using Sink = std::function<void(const QString& line)>;

    static constexpr int Burst = 10;
    static constexpr std::chrono::milliseconds Interval{1000};

    // clock: a monotonic time; the steady clock unless a test gives its own.
    explicit DropReport(Sink sink, Clock clock = {}, QObject* parent = nullptr);

    // peer empty: no connection could be taken at all.
    void dropped(const QString& peer, const QString& why);
    // Writes the summary of what was held back, if any.
    void flush();

private:
    void refill();

    Sink sink_;
    Clock clock_;
    double tokens_ = Burst;
    std::chrono::milliseconds last_{0};
    int heldBack_ = 0;
    QTimer summary_;
};

} // namespace radioset
