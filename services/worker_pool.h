// The process-wide "fy-render" worker pool and the job groups through which services wait for their own jobs.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class QThreadPool;

namespace qv::services {

// The thread limit the pool starts with on a machine that reports idealThreadCount cores.
int initialWorkerThreadCount(int idealThreadCount);

// The shared pool, created on first call and left alive until the process ends. A minimum above the current thread
// limit raises the limit to it; the limit is never lowered.
QThreadPool* workerPool(int minimumThreads = 0);

// Counts the jobs one owner has on the shared pool, so the owner can wait for them before it reports or shuts down.
class JobGroup
{
public:
    JobGroup() = default;
    // Waits for the group's jobs, so none outlives the counter it reports to.
    ~JobGroup();
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    // Starts job on the shared pool and returns at once; higher priorities are taken first. Any thread may submit,
    // also a job. An empty function is ignored.
    void submit(std::function<void()> job, int priority = 0);
    // Blocks until every job submitted through this group has ended. Never call it from one of the group's jobs.
    void wait();

private:
    friend class GroupJob;
    void jobEnded();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_pending = 0;
};

} // namespace qv::services
