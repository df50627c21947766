// The media writer's encoder thread: runs one posted task at a time while the poster waits.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::media::detail {

// Every FFmpeg call of a container output runs here, so the encoders live on one thread from opening to release.
class EncoderThread
{
public:
    EncoderThread();
    // Stops and joins.
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Runs the task on the thread and returns its result once it is done.
    bool run(const std::function<bool()>& task);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_completed;
    std::function<bool()> m_task;
    bool m_done = false;
    bool m_result = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qv::media::detail
