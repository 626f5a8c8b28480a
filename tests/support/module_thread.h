// SPDX-License-Identifier: Apache-2.0
#pragma once

// A simulated module served over RFC 2217 (or on a pty) from a thread of
// its own, so that it behaves like the separate device server it stands
// for: it answers whatever the test's thread is doing. The module and the
// server are touched only through call(). The thread is joined when the
// ModuleThread goes, so a test that served TLS leaves no thread behind that
// still frees OpenSSL's state while the program exits.

#include "core/base/joinable_thread.h"
#include "ends/rfc2217_server.h"
#include "sim/simulated_module.h"

#include <memory>
#include <type_traits>

namespace radioset::test {

class ModuleThread {
public:
    enum class Medium { Rfc2217, Pty };

    // For a pty, portNo is published as COM<portNo> in linkFolder.
    explicit ModuleThread(Medium medium = Medium::Rfc2217, const QString& linkFolder = {}, int portNo = 0)
    {
        thread_.call([&] {
            module_ = std::make_unique<SimulatedModule>();
            server_ = std::make_unique<Rfc2217Server>();
            if (medium == Medium::Rfc2217) {
                server_->listen(0);
                module_->attach(*server_);
            } else {
                module_->attachPty(linkFolder, portNo);
            }
        });
    }

    ~ModuleThread()
    {
        thread_.call([this] {
            module_.reset();
            server_.reset();
        });
    }

    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Runs f(module, server) in the module's thread and returns its result.
    template <typename F>
    auto call(F&& f)
    {
        using R = std::invoke_result_t<F, SimulatedModule&, Rfc2217Server&>;
        if constexpr (std::is_void_v<R>) {
            thread_.call([&] { f(*module_, *server_); });
        } else {
            R result{};
            thread_.call([&] { result = f(*module_, *server_); });
            return result;
        }
    }

    // rfc2217://127.0.0.1:port
    QString address()
    {
        return call([](SimulatedModule&, Rfc2217Server& s) { return s.describe(); });
    }

private:
    std::unique_ptr<SimulatedModule> module_;
    std::unique_ptr<Rfc2217Server> server_;
    LoopThread thread_; // last: ends before the members above go
};

} // namespace radioset::test
