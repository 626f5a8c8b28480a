// SPDX-License-Identifier: Apache-2.0
#pragma once

// While it lives, writes of this process past `bytes` into any file fail
// (EFBIG instead of the SIGXFSZ signal): a disk that fills up mid-write, which
// binds root too. Restores the limit and the signal's handling when it goes.

#include <sys/resource.h>

#include <csignal>

namespace radioset::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool active_ = false;
};

} // namespace radioset::test
