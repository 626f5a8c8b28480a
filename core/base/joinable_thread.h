// SPDX-License-Identifier: Apache-2.0
#pragma once

// Threads that have ended, thread-exit clean-up and all, once their owner
// is done with them.
//
// Not QThread: Qt 6.4 starts a QThread detached, and QThread::wait()
// returns as soon as run() is over, while the system thread still has its
// thread-exit destructors ahead (thread_local objects and pthread keys;
// OpenSSL frees its per-thread state in one). A program whose main returns
// in that moment runs OpenSSL's atexit clean-up while the thread frees the
// same state: a double free at exit. A std::thread is joined, and a join
// returns only once the thread is gone, its destructors run. That holds for
// every library's per-thread state, not OpenSSL's alone, and needs no handle
// on the TLS library, which Qt loads on its own only when a port needs it
// (releasing OpenSSL's thread state by hand would mean finding libcrypto
// with dlopen at the end of each thread). Qt adopts such a thread the first
// time it touches a QObject; each of these threads has its own event
// dispatcher from the start, so timers and socket notifiers work there.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;
class QObject;

namespace radioset {

class JoinableThread {
public:
    JoinableThread() = default;
    // Starts `work` on a thread of its own. An exception that leaves `work`
    // ends the program, as one leaving any thread's function does.
    explicit JoinableThread(std::function<void()> work);
    // Joins.
    ~JoinableThread();
    JoinableThread(JoinableThread&& other) noexcept = default;
    // Joins the thread this one held before taking the other's.
    JoinableThread& operator=(JoinableThread&& other) noexcept;
    JoinableThread(const JoinableThread&) = delete;
    JoinableThread& operator=(const JoinableThread&) = delete;

    // Waits until the thread has ended; nothing when none runs.
    void join();

private:
    std::thread thread_;
};

// A thread that runs an event loop until its owner is destroyed, for
// objects that must go on working whatever the owner's thread is doing.
// What lives there is made, used and destroyed there through call().
class LoopThread {
public:
    LoopThread();
    // Ends the loop and joins: whatever call() left on the thread must be
    // gone by then.
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Runs `f` on the thread and returns once it has run. Never from the
    // thread itself.
    void call(const std::function<void()>& f);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable ready_;
    QObject* context_ = nullptr; // lives on the thread while its loop runs
    QEventLoop* loop_ = nullptr;
    JoinableThread thread_; // last: starts once the members above exist
};

} // namespace radioset
