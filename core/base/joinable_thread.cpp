// SPDX-License-Identifier: Apache-2.0
#include "core/base/joinable_thread.h"

#include <QEventLoop>
#include <QMetaObject>

#include <utility>

namespace radioset {

JoinableThread::JoinableThread(std::function<void()> work)
    : thread_([work = std::move(work)] {
          // Made before the work runs so that the thread has its event
          // dispatcher before anything on it starts a timer; it lives until
          // the thread ends.
          QEventLoop dispatcher;
          work();
      })
{
}

JoinableThread::~JoinableThread()
{
    join();
}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept
{
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void JoinableThread::join()
{
    if (thread_.joinable())
        thread_.join();
}

LoopThread::LoopThread() : thread_([this] { serve(); })
{
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return context_ != nullptr; });
}

LoopThread::~LoopThread()
{
    // thread_, the first member to go, joins.
    QMetaObject::invokeMethod(context_, [loop = loop_] { loop->quit(); }, Qt::QueuedConnection);
}

void LoopThread::call(const std::function<void()>& f)
{
    QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection);
}

void LoopThread::serve()
{
    QEventLoop loop;
    QObject context;
    {
        const std::lock_guard lock(mutex_);
        context_ = &context;
        loop_ = &loop;
    }
    ready_.notify_one();
    loop.exec();
}

} // namespace radioset
