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
    std::unique_lock lock(m_mutex);
    m_task = task;
    m_done = false;
    m_posted.notify_one();
    m_completed.wait(lock, [this] { return m_done; });
    return m_result;
}

void EncoderThread::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return m_task || m_stop; });
        if (!m_task)
            return;
        std::function<bool()> task = std::move(m_task);
        m_task = nullptr;
        lock.unlock();
        const bool result = task();
        lock.lock();
        m_result = result;
        m_done = true;
        m_completed.notify_one();
    }
}

} // namespace qv::media::detail
