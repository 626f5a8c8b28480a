// SPDX-License-Identifier: Apache-2.0
#pragma once

// A slow clean-up at thread exit, for tests that a thread has truly ended:
// a thread whose owner was only told it finished (QThread's wait() on a
// detached thread) is still inside its thread-exit destructors when the
// owner goes on, which is where a library such as OpenSSL frees its
// per-thread state.

#include <atomic>
#include <chrono>
#include <thread>

namespace radioset::test {

// How many armed threads have finished their exit clean-up.
inline std::atomic<int> exitsDone{0};

struct SlowThreadExit {
    // Set on the thread itself: this thread's exit takes `pause` longer.
    std::chrono::milliseconds pause{0};
    bool armed = false;
    SlowThreadExit() = default;
    SlowThreadExit(const SlowThreadExit&) = delete;
    SlowThreadExit& operator=(const SlowThreadExit&) = delete;
    ~SlowThreadExit()
    {
        if (!armed)
            return;
        std::this_thread::sleep_for(pause); // the slow clean-up itself, which the tests wait out
        ++exitsDone;
    }
};

inline thread_local SlowThreadExit slowExit;

// Arms the calling thread's exit clean-up.
inline void ArmSlowExit(std::chrono::milliseconds pause)
{
    slowExit.pause = pause;
    slowExit.armed = true;
}

} // namespace radioset::test
