#pragma once

// File-system entries that are not regular files, for the tests of what footage readers refuse: a FIFO, a socket,
// and a watchdog that frees a reader stuck opening a FIFO, so a regression fails the test instead of hanging it.
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::test {

bool makeFifo(const QString& path);
// A bound Unix socket's entry; the socket itself is closed again, the entry stays. False when the path is too long.
bool makeSocketFile(const QString& path);

// For a FIFO (any other path is left alone): from `seconds` after construction until `finish`, keeps opening it for
// writing, which lets a blocked
// open for reading return (and then see the end of the file). `released()` tells whether it ever had to.
class FifoWatchdog
{
public:
    FifoWatchdog(const QString& fifo, int seconds);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Stops watching; true when nothing was ever stuck.
    bool finish();

private:
    void watch(int seconds);

    QString m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace qv::test
