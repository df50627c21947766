/*
 * Creates a FIFO and a bound Unix socket entry with POSIX calls, and runs a watchdog thread that
 * frees a reader stuck opening a FIFO. The constructor starts the thread, which shares m_done and
 * m_released with finish under m_mutex. finish sets m_done, wakes the thread and joins it, and the
 * destructor calls finish.
 */
#include "support/special_files.h"

#include <QFile>

#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv::test {

bool makeFifo(const QString& path)
{
    // Mode 0600 gives the owner read and write only; mkfifo fails, and this returns false, when
    // the entry already exists.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path must also hold the terminating zero, which the zero-initialised address supplies
    // when the name is shorter.
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Binding creates the socket entry on disk, and closing the descriptor does not remove it.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

FifoWatchdog::FifoWatchdog(const QString& fifo, int seconds)
    : m_fifo(fifo), m_thread([this, seconds] { watch(seconds); })
{
}

FifoWatchdog::~FifoWatchdog()
{
    finish();
}

bool FifoWatchdog::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    // A second finish, such as the one in the destructor, skips the join because the thread is no
    // longer joinable.
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return !m_released;
}

void FifoWatchdog::watch(int seconds)
{
    const QByteArray name = QFile::encodeName(m_fifo);
    struct stat status;
    if (::stat(name.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    std::unique_lock lock(m_mutex);
    // Waits out the grace period; if finish comes first, the thread ends without ever opening the
    // FIFO.
    if (m_changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
        return;
    while (!m_done) {
        // Without a reader the open fails with ENXIO; with one it succeeds, and closing at once gives it end of file.
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            m_released = true;
        }
        // The wait releases the mutex, so finish can set m_done between attempts.
        m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
    }
}

} // namespace qv::test
