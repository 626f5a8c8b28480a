// SPDX-License-Identifier: Apache-2.0
// Threads that have ended when their owner is done with them: thread-exit
// destructors (where OpenSSL frees its per-thread state) have run by then.

#include "core/base/joinable_thread.h"

#include "support/slow_thread_exit.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace radioset;

namespace {

using test::exitsDone;

// The pause stands for a slow clean-up at thread exit.
constexpr std::chrono::milliseconds ExitPause{100};

TEST(JoinableThread, HasEndedWithItsThreadExitWorkWhenJoinedOrDestroyed)
{
    exitsDone = 0;
    std::atomic<bool> hadDispatcher{false};
    {
        JoinableThread thread([&] {
            test::ArmSlowExit(ExitPause);
            // Timers and socket notifiers need one before any loop runs.
            hadDispatcher = QAbstractEventDispatcher::instance() != nullptr;
        });
    }
    EXPECT_EQ(exitsDone, 1);
    EXPECT_TRUE(hadDispatcher);

    JoinableThread joined([] { test::ArmSlowExit(ExitPause); });
    joined.join();
    EXPECT_EQ(exitsDone, 2);
    joined.join(); // a second time is nothing

    // Taking another thread's place ends the one that was there; the one
    // taking it holds on until the test has looked.
    std::promise<void> go;
    JoinableThread replaced([] { test::ArmSlowExit(ExitPause); });
    replaced = JoinableThread([held = go.get_future().share()] {
        held.wait();
        test::ArmSlowExit(ExitPause);
    });
    EXPECT_EQ(exitsDone, 3);
    go.set_value();
    replaced.join();
    EXPECT_EQ(exitsDone, 4);
}

TEST(LoopThread, RunsCallsOnItsThreadAndHasEndedWhenDestroyed)
{
    exitsDone = 0;
    QThread* main = QThread::currentThread();
    QThread* seen = nullptr;
    int calls = 0;
    {
        LoopThread thread;
        thread.call([&] {
            test::ArmSlowExit(ExitPause);
            seen = QThread::currentThread();
            ++calls;
        });
        // call() returns once the call has run, not just queued it.
        EXPECT_EQ(calls, 1);
        thread.call([&] { ++calls; });
        EXPECT_EQ(calls, 2);
    }
    EXPECT_NE(seen, nullptr);
    EXPECT_NE(seen, main);
    EXPECT_EQ(exitsDone, 1);
}

} // namespace
