// SPDX-License-Identifier: Apache-2.0
// How a run on many ports uses its threads: no more ports at once than it
// was given room for, the next one as soon as one ends, a result for every
// port, and no port's thread left running (or still in its thread-exit
// clean-up, where OpenSSL frees its state) when the run returns.

#include "cli/console.h"
#include "cli/multi_port.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace radioset;
using namespace radioset::cli;

namespace {

// Counts the port threads whose thread-exit destructors have run; the
// pause stands for a slow clean-up there, which a thread that is only
// waited for (QThread's wait()) would still be in when the run returns.
std::atomic<int> exitsDone{0};

struct SlowThreadExit {
    bool armed = false;
    SlowThreadExit() = default;
    SlowThreadExit(const SlowThreadExit&) = delete;
    SlowThreadExit& operator=(const SlowThreadExit&) = delete;
    ~SlowThreadExit()
    {
        if (!armed)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++exitsDone;
    }
};
thread_local SlowThreadExit slowExit;

// Ports that note how many of them work at once. Each holds on until as
// many as the run allows are working, or no other port is left to come
// (then all that wait go on), so that a run that starts fewer at once than
// it may shows it.
class Ports {
public:
    Ports(int count, std::size_t atOnce) : count_(count), atOnce_(static_cast<int>(atOnce))
    {
        for (int n = 1; n <= count; ++n) {
            runs.emplace_back();
            runs.back().options.port.label = QStringLiteral("virtual://%1").arg(n);
            runs.back().options.port.address = runs.back().options.port.label;
        }
    }

    Command command()
    {
        return [this](const PortOptions& o, Trace&) {
            if (std::this_thread::get_id() != main_)
                slowExit.armed = true;
            std::unique_lock lock(mutex_);
            ++entered_;
            most_ = std::max(most_, ++working_);
            const int batch = batch_;
            if (working_ >= std::max(atOnce_, 1) || entered_ == count_) {
                ++batch_;
                changed_.notify_all();
            }
            // Bounded, for a run that never starts the ports waited for.
            changed_.wait_for(lock, std::chrono::seconds(10), [this, batch] { return batch_ > batch; });
            --working_;
            return Outcome{{}, QStringLiteral("done ") + o.port.label, {}};
        };
    }

    int mostAtOnce() const { return most_; }

    std::vector<PortRun> runs;

private:
    const int count_;
    const int atOnce_;
    const std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    int working_ = 0;
    int batch_ = 0;
    int most_ = 0;
};

TEST(RunOnEachPort, RunsNoMorePortsAtOnceThanGivenAndEveryThreadHasEndedWhenItReturns)
{
    const struct {
        int ports;
        std::size_t atOnce;
        int threads; // that ended
    } cases[] = {
        {10, 3, 10},
        {8, 8, 8},
        {5, 64, 5},
        {6, 1, 6},
        {4, 0, 0}, // no room for a thread: one after another on this one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ports << " ports, " << c.atOnce << " at once");
        exitsDone = 0;
        Ports ports(c.ports, c.atOnce);
        QString errText;
        QTextStream err(&errText);
        Console console(err, false);
        console.setPorts(c.ports);
        RunOnEachPort(ports.runs, ports.command(), QStringLiteral("get"), console, nullptr, c.atOnce);
        EXPECT_EQ(exitsDone, c.threads);
        EXPECT_EQ(ports.mostAtOnce(), std::min<int>(c.ports, std::max<int>(static_cast<int>(c.atOnce), 1)));
        for (int n = 0; n < c.ports; ++n) {
            const PortRun& run = ports.runs[static_cast<std::size_t>(n)];
            EXPECT_EQ(run.ending.code, ExitOk) << run.ending.message.toStdString();
            EXPECT_EQ(run.outcome.summary, QStringLiteral("done virtual://%1").arg(n + 1));
            EXPECT_EQ(run.record.port, QStringLiteral("virtual://%1").arg(n + 1));
        }
    }
}

} // namespace
