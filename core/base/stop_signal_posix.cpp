// SPDX-License-Identifier: Apache-2.0
// A signal handler may do next to nothing: it notes the signal in a flag
// and writes a byte into a socket pair, which wakes whoever waits on it.

#include "core/base/stop_signal.h"

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace radioset {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> caughtOne{false};
int wakePair[2] = {-1, -1};
struct sigaction before[std::size(kSignals)];

void OnSignal(int)
{
    caughtOne.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePair[1], &byte, 1);
}

} // namespace

StopSignalCatcher::StopSignalCatcher()
{
    caughtOne.store(false);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakePair) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &before[i]);
    ok_ = true;
}

StopSignalCatcher::~StopSignalCatcher()
{
    if (!ok_)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &before[i], nullptr);
    ::close(wakePair[0]);
    ::close(wakePair[1]);
    wakePair[0] = wakePair[1] = -1;
}

bool StopSignalCatcher::caught() const
{
    return caughtOne.load();
}

qintptr StopSignalCatcher::descriptor() const
{
    return wakePair[0];
}

} // namespace radioset
