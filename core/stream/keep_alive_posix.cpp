// SPDX-License-Identifier: Apache-2.0
// The system's own keep-alive timing, which Qt does not expose.
#include "core/stream/bounded_stream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace radioset {

namespace {

// The kernel's default waits two hours before its first probe; a peer
// whose machine went away (suspended, unplugged) is noticed in about two
// minutes instead, also with no idle time-out set.
[[maybe_unused]] constexpr int KeepAliveIdleSeconds = 60;
[[maybe_unused]] constexpr int KeepAliveIntervalSeconds = 10;
[[maybe_unused]] constexpr int KeepAliveProbes = 6;

} // namespace

void BoundedStream::enableKeepAlive()
{
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const auto fd = static_cast<int>(socket_->socketDescriptor());
    if (fd < 0)
        return;
    // Best effort: without them the kernel's defaults still find the peer gone.
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleSeconds, sizeof KeepAliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalSeconds, sizeof KeepAliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
#endif
}

} // namespace radioset
