// SPDX-License-Identifier: Apache-2.0
#include "core/base/descriptors.h"

#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace radioset {

std::size_t DescriptorLimit()
{
    rlimit limit{};
    // An unlimited or unreadable limit gives 0.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<std::size_t>(limit.rlim_cur);
    return 0;
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    // Acts only when the soft limit is below the hard one; setrlimit's outcome is not reported,
    // and DescriptorLimit shows what took effect.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::size_t OpenDescriptors()
{
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        std::size_t n = 0;
        // Skips the "." and ".." entries.
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++n;
        ::closedir(dir);
        // The open directory holds a descriptor of its own that appears in the listing, so it is
        // subtracted.
        return n - 1; // the listing's own
    }
    // Without /proc: ask each number in turn, as far as it is cheap to.
    std::size_t n = 0;
    // This count covers only descriptor numbers below 65536.
    for (int fd = 0; fd < 65536; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            ++n;
    return n;
}

qintptr LowestFreeDescriptor(qintptr open)
{
    // F_DUPFD with 0 returns the lowest free number; closing the copy frees it again. It returns
    // -1 when none is free, for example at the limit.
    const int copy = ::fcntl(static_cast<int>(open), F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        ::close(copy);
    return copy;
}

void CloseDescriptor(qintptr descriptor)
{
    ::close(static_cast<int>(descriptor));
}

bool StandardErrorIsTerminal()
{
    // isatty returns 1 only for a terminal.
    return ::isatty(STDERR_FILENO) == 1;
}

void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace radioset
