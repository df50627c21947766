/*
 * Runs tasks on one worker thread in queue order; run waits until its ticket's task finishes, post
 * returns at once and marks failure in a lasting flag.
 */
#include "media/encoder_thread_p.h"

namespace qv::media::detail {

EncoderThread::EncoderThread() : m_thread([this] { loop(); }) {}

EncoderThread::~EncoderThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_posted.notify_one();
    m_thread.join();
}

bool EncoderThread::run(const std::function<bool()>& task)
{
    bool result = false;
    std::unique_lock lock(m_mutex);
    // The task and result are captured by reference because run waits below until this wrapper has
    // run; it returns true, so run's tasks never set the posted failure flag.
    m_tasks.push_back([&task, &result] {
        result = task();
        return true;
    });
    // Tasks finish in queue order, so with three queued before, ticket 4 is done once m_doneCount
    // reaches 4.
    const std::uint64_t ticket = ++m_queuedCount;
    m_posted.notify_one();
    m_completed.wait(lock, [&] { return m_doneCount >= ticket; });
    return result;
}

void EncoderThread::post(std::function<bool()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        ++m_queuedCount;
    }
    m_posted.notify_one();
}

bool EncoderThread::postedFailed()
{
    std::lock_guard lock(m_mutex);
    return m_postedFailed;
}

void EncoderThread::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return !m_tasks.empty() || m_stop; });
        // Reached only when stopping, after the queue has drained.
        if (m_tasks.empty())
            return;
        std::function<bool()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Unlocked while the task runs, so callers can queue more.
        lock.unlock();
        const bool ok = task();
        lock.lock();
        if (!ok)
            m_postedFailed = true;
        ++m_doneCount;
        // All waiters wake, since each run caller checks its own ticket.
        m_completed.notify_all();
    }
}

} // namespace qv::media::detail
