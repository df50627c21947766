// Work handed to another thread through Qt (thread pools, queued calls), with the hand-over visible to
// ThreadSanitizer.
#pragma once

#include "core/thread_sanitizer.h"

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

namespace qv::core {

// Qt hands tasks between threads under futex locks that ThreadSanitizer does not see. Each construction of this
// wrapper, also the moves Qt makes into its own task objects, ends with a release; the call starts with the matching
// acquire. So everything the handing thread did before the hand-over happens before the work, as it does at run time.
template <typename Work> class HandedOverWork
{
public:
    explicit HandedOverWork(Work work) : m_work(std::move(work)) { publish(); }
    HandedOverWork(HandedOverWork&& other) noexcept : m_work(std::move(other.m_work)) { publish(); }
    HandedOverWork(const HandedOverWork& other) : m_work(other.m_work) { publish(); }
    HandedOverWork& operator=(const HandedOverWork&) = delete;
    HandedOverWork& operator=(HandedOverWork&&) = delete;
    // The handing thread may drop the last reference to Qt's copy after the work ran elsewhere: the work happens
    // before the destruction, which Qt orders by a reference count the sanitizer does not see either.
    ~HandedOverWork() { threadSanitizerAcquire(this); }

    void operator()()
    {
        threadSanitizerAcquire(this);
        m_work();
        publish();
    }

private:
    // An annotation rather than an atomic of the object itself: the object's own construction would race with the
    // first atomic read of it on the receiving thread.
    void publish() { threadSanitizerRelease(this); }

    Work m_work;
};

template <typename Work> HandedOverWork<std::decay_t<Work>> handOver(Work&& work)
{
    return HandedOverWork<std::decay_t<Work>>(std::forward<Work>(work));
}

// Runs work on the context's thread once its event loop gets to it; dropped when the context is gone by then.
template <typename Work> void invokeQueued(QObject* context, Work&& work)
{
    QMetaObject::invokeMethod(context, handOver(std::forward<Work>(work)), Qt::QueuedConnection);
}

} // namespace qv::core
