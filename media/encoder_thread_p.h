// The media writer's encoder thread: runs queued tasks one at a time, in the order they were given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::media::detail {

// Every FFmpeg call of a container output runs here, so the encoders live on one thread from opening to release.
class EncoderThread
{
public:
    EncoderThread();
    // Runs what is still queued, then stops and joins.
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Runs the task after everything queued before it and returns its result once it is done.
    bool run(const std::function<bool()>& task);
    // Queues the task and returns at once, so the caller prepares the next frame while this one encodes.
    void post(std::function<bool()> task);
    // Whether a posted task has returned false so far.
    bool postedFailed();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_completed;
    std::deque<std::function<bool()>> m_tasks;
    std::uint64_t m_queuedCount = 0;
    std::uint64_t m_doneCount = 0;
    bool m_postedFailed = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qv::media::detail
