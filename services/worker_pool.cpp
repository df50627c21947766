#include "services/worker_pool.h"

#include "core/thread_sanitizer.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

namespace qv::services {

// One submitted job; the pool deletes it after it has run.
class GroupJob final : public QRunnable
{
public:
    GroupJob(std::function<void()> job, JobGroup* group) : m_job(std::move(job)), m_group(group)
    {
        // The pool hands runnables to its threads under futex locks that ThreadSanitizer cannot see; this release,
        // paired with the acquire in run, states that hand-over where it can. An annotation, not an atomic member:
        // the member's own initialisation would race with its first read on the pool's thread.
        core::threadSanitizerRelease(this);
    }

    void run() override
    {
        core::threadSanitizerAcquire(this);
        m_job();
        m_group->jobEnded();
    }

private:
    std::function<void()> m_job;
    JobGroup* m_group;
};

int initialWorkerThreadCount(int idealThreadCount)
{
    return std::max(idealThreadCount, 2) + 2;
}

QThreadPool* workerPool(int minimumThreads)
{
    // Never deleted: jobs may still be queued while static objects go away at exit.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        // Idle threads are kept, so a frame job never pays for starting one.
        created->setExpiryTimeout(-1);
        created->setMaxThreadCount(initialWorkerThreadCount(QThread::idealThreadCount()));
        created->setObjectName(QStringLiteral("fy-render"));
        return created;
    }();
    if (minimumThreads > 0) {
        static std::mutex limitMutex;
        const std::lock_guard lock(limitMutex);
        if (pool->maxThreadCount() < minimumThreads)
            pool->setMaxThreadCount(minimumThreads);
    }
    return pool;
}

JobGroup::~JobGroup()
{
    wait();
}

void JobGroup::submit(std::function<void()> job, int priority)
{
    if (!job)
        return;
    {
        const std::lock_guard lock(m_mutex);
        ++m_pending;
    }
    workerPool()->start(new GroupJob(std::move(job), this), priority);
}

void JobGroup::jobEnded()
{
    // Notified under the lock: once a waiter sees 0 it may destroy the group, and this thread is done with it.
    const std::lock_guard lock(m_mutex);
    if (--m_pending == 0)
        m_idle.notify_all();
}

void JobGroup::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_pending == 0; });
}

} // namespace qv::services
