// SPDX-License-Identifier: Apache-2.0
// How a run on many ports uses its threads: no more ports at once than it
// was given room for, the next one as soon as one ends, a result for every
// port, and no port's thread left running (or still in its thread-exit
// clean-up, where OpenSSL frees its state) when the run returns.

#include "cli/commands/console.h"
#include "cli/runs/multi_port.h"
#include "cli/runs/report.h"

#include "support/serial_test_support.h"
#include "support/slow_thread_exit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaObject>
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

using test::exitsDone;

// The pause stands for a slow clean-up at thread exit.
constexpr std::chrono::milliseconds ExitPause{50};

// The threads of this process.
int Tasks()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Ports that hold on until the run has started all it starts at first;
// then the run's own thread, back in its event loop and so done starting
// them, counts the threads it has, and lets every port go on.
class Ports {
public:
    Ports(int count, std::size_t atOnce, int tasksBefore)
        : first_(std::min(count, std::max(static_cast<int>(atOnce), 1))), tasksBefore_(tasksBefore),
          open_(atOnce == 0)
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
            const bool here = std::this_thread::get_id() == main_;
            if (!here)
                test::ArmSlowExit(ExitPause);
            std::unique_lock lock(mutex_);
            onMain_ += here ? 1 : 0;
            if (++entered_ == first_ && !open_)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this] {
                        const std::lock_guard counted(mutex_);
                        threadsAtFirst_ = Tasks() - tasksBefore_;
                        open_ = true;
                        opened_.notify_all();
                    },
                    Qt::QueuedConnection);
            // Bounded, for a run that never comes back to its event loop.
            opened_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
            return Outcome{{}, QStringLiteral("done ") + o.port.label, {}};
        };
    }

    int threadsAtFirst() const { return threadsAtFirst_; }
    int onMain() const { return onMain_; }

    std::vector<PortRun> runs;

private:
    const int first_;
    const int tasksBefore_;
    const std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_;
    int entered_ = 0;
    int onMain_ = 0;
    int threadsAtFirst_ = 0;
};

TEST(RunOnEachPort, RunsNoMorePortsAtOnceThanGivenAndEveryThreadHasEndedWhenItReturns)
{
    const int tasksBefore = Tasks();
    const struct {
        int ports;
        std::size_t atOnce;
        int threadsAtFirst;
        int onMain; // ports run on the run's own thread
    } cases[] = {
        {10, 3, 3, 0},
        {8, 8, 8, 0},
        {5, 64, 5, 0},
        {6, 1, 1, 0},
        {4, 0, 0, 4}, // no room for a thread: one after another on this one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ports << " ports, " << c.atOnce << " at once");
        // A thread joined a moment ago may still be listed for a moment.
        test::WaitFor([&] { return Tasks() == tasksBefore; }, 10000);
        exitsDone = 0;
        Ports ports(c.ports, c.atOnce, tasksBefore);
        QString errText;
        QTextStream err(&errText);
        Console console(err, false);
        console.setPorts(c.ports);
        RunOnEachPort(ports.runs, ports.command(), QStringLiteral("get"), console, nullptr, c.atOnce);
        EXPECT_EQ(ports.threadsAtFirst(), c.threadsAtFirst);
        EXPECT_EQ(ports.onMain(), c.onMain);
        // Each port's thread has ended, thread-exit clean-up included.
        EXPECT_EQ(exitsDone, c.ports - c.onMain);
        for (int n = 0; n < c.ports; ++n) {
            const PortRun& run = ports.runs[static_cast<std::size_t>(n)];
            EXPECT_FALSE(run.failure) << run.failure->cause.toStdString();
            EXPECT_EQ(run.outcome.summary, QStringLiteral("done virtual://%1").arg(n + 1));
            EXPECT_EQ(run.record.port, QStringLiteral("virtual://%1").arg(n + 1));
        }
    }
}

// Each port's line among several joins its failure's parts on one line; its
// record keeps the differences and details each on a line of their own.
TEST(ReportRuns, APortsLineJoinsItsFailuresParts)
{
    std::vector<PortRun> runs(3);
    for (std::size_t n = 0; n < runs.size(); ++n)
        runs[n].options.port.label = runs[n].options.port.address = QStringLiteral("virtual://%1").arg(n + 1);
    const Command command = [](const PortOptions& p, Trace&) -> Outcome {
        if (p.port.label.endsWith(u'2'))
            Mismatch(QStringLiteral("verify failed"),
                     {{QStringLiteral("RX3"), QStringLiteral("503.12500"), QStringLiteral("433.92500")},
                      {QStringLiteral("TX1"), QStringLiteral("401.02111"), QStringLiteral("401.00000")}});
        if (p.port.label.endsWith(u'3')) {
            Failure f{FailureKind::Usage, QStringLiteral("plan.csv: nothing sent")};
            f.details = QStringList{QStringLiteral("channel 3: no TX"), QStringLiteral("channel 4: no RX")};
            throw f;
        }
        return {QStringLiteral("done\n"), QStringLiteral("done"), {}};
    };
    QString errText;
    QTextStream err(&errText);
    Console console(err, false);
    RunOnEachPort(runs, command, QStringLiteral("verify"), console, nullptr, 0);
    QString outText;
    QTextStream out(&outText);
    EXPECT_EQ(ReportRuns(runs, false, out), 6);
    out.flush();
    EXPECT_EQ(outText, QStringLiteral("virtual://1: ok: done\n"
                                      "virtual://2: failed (exit 6): verify failed: RX3: expected 503.12500, found "
                                      "433.92500; TX1: expected 401.02111, found 401.00000\n"
                                      "virtual://3: failed (exit 2): plan.csv: nothing sent; channel 3: no TX; "
                                      "channel 4: no RX\n"));
    EXPECT_EQ(runs[1].record.error, QStringLiteral("verify failed:\n  RX3: expected 503.12500, found 433.92500\n"
                                                   "  TX1: expected 401.02111, found 401.00000"));
    EXPECT_EQ(runs[2].record.error, QStringLiteral("plan.csv: nothing sent\n  channel 3: no TX\n  channel 4: no RX"));
    EXPECT_EQ(runs[2].record.exit, 2);
}

} // namespace
