// Work handed to another thread through Qt (thread pools, queued calls), with the hand-over visible to
// ThreadSanitizer.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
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

    void operator()()
    {
        (void)m_published.load(std::memory_order_acquire);
        m_work();
    }

private:
    void publish() { m_published.store(true, std::memory_order_release); }

    Work m_work;
    std::atomic<bool> m_published{false};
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
