// SPDX-License-Identifier: Apache-2.0
#pragma once

// A simulated module served over RFC 2217 (or on a pty) from a thread of
// its own, so that it behaves like the separate device server it stands
// for: it answers whatever the test's thread is doing. The module and the
// server are touched only through call().

#include "core/serial/rfc2217_server.h"
#include "sim/simulated_module.h"

#include <QMetaObject>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

namespace radioset::test {

class ModuleThread {
public:
    enum class Medium { Rfc2217, Pty };

    // For a pty, portNo is published as COM<portNo> in linkFolder.
    explicit ModuleThread(Medium medium = Medium::Rfc2217, const QString& linkFolder = {}, int portNo = 0)
    {
        thread_.start();
        run([&] {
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
        run([this] {
            module_.reset();
            server_.reset();
        });
        thread_.quit();
        thread_.wait();
    }

    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Runs f(module, server) in the module's thread and returns its result.
    template <typename F>
    auto call(F&& f)
    {
        using R = std::invoke_result_t<F, SimulatedModule&, Rfc2217Server&>;
        if constexpr (std::is_void_v<R>) {
            run([&] { f(*module_, *server_); });
        } else {
            R result{};
            run([&] { result = f(*module_, *server_); });
            return result;
        }
    }

    // rfc2217://127.0.0.1:port
    QString address()
    {
        return call([](SimulatedModule&, Rfc2217Server& s) { return s.describe(); });
    }

private:
    template <typename F>
    void run(F&& f)
    {
        QMetaObject::invokeMethod(&context_, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // Lives in the worker thread: queued calls run there.
    struct Context : QObject {
        explicit Context(QThread& thread) { moveToThread(&thread); }
    };

    QThread thread_;
    Context context_{thread_};
    std::unique_ptr<SimulatedModule> module_;
    std::unique_ptr<Rfc2217Server> server_;
};

} // namespace radioset::test
