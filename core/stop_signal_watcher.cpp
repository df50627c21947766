#include "core/stop_signal_watcher.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace qv::core {

namespace {

// The handler may touch nothing else: both are lock-free atomics, and write(2) is async-signal-safe.
std::atomic<int> g_stopSignalPipe{-1};
std::atomic<bool> g_stopSignalReceived{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onStopSignal(int)
{
    const int savedErrno = errno;
    g_stopSignalReceived.store(true);
    const int fd = g_stopSignalPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// Made once and never closed: a handler caught mid-call on another thread while a watcher goes must not write into
// a descriptor that was closed and handed out again.
struct StopSignalPipe
{
    int readFd = -1;
    int writeFd = -1;
};

const StopSignalPipe& stopSignalPipe()
{
    static const StopSignalPipe pipe = [] {
        StopSignalPipe made;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            made.readFd = fds[0];
            made.writeFd = fds[1];
        }
        return made;
    }();
    return pipe;
}

void drainStopSignalPipe(int readFd)
{
    char bytes[64];
    while (::read(readFd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

struct StopSignalWatcher::Private
{
    // A signal taken over, with the action it had before.
    struct Taken
    {
        int number = 0;
        struct sigaction previous = {};
    };

    std::function<void()> onStop;
    int readFd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    bool stopping = false;
    std::vector<Taken> taken;

    // Keeps an ignored signal ignored: a shell starts background jobs so, and Ctrl-C at its prompt is not for them;
    // nohup leaves SIGHUP ignored for the same reason.
    void take(int number)
    {
        Taken signal;
        signal.number = number;
        if (::sigaction(number, nullptr, &signal.previous) != 0 || signal.previous.sa_handler == SIG_IGN)
            return;
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // Threads busy writing the output are not to see EINTR because of us.
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) == 0)
            taken.push_back(signal);
    }

    void drain()
    {
        drainStopSignalPipe(readFd);
        if (stopping)
            return;
        stopping = true;
        if (onStop)
            onStop();
    }
};

StopSignalWatcher::StopSignalWatcher(std::function<void()> onStop)
    : StopSignalWatcher(std::move(onStop), {SIGINT, SIGTERM})
{
}

StopSignalWatcher::StopSignalWatcher(std::function<void()> onStop, std::initializer_list<int> signalNumbers)
    : d(std::make_unique<Private>())
{
    d->onStop = std::move(onStop);
    g_stopSignalReceived.store(false);
    const StopSignalPipe& pipe = stopSignalPipe();
    if (pipe.readFd < 0)
        return;
    // A wake-up an earlier watcher left unread is not a stop for this one.
    drainStopSignalPipe(pipe.readFd);
    d->readFd = pipe.readFd;
    d->notifier = std::make_unique<QSocketNotifier>(d->readFd, QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [p = d.get()] { p->drain(); });
    g_stopSignalPipe.store(pipe.writeFd);
    for (const int number : signalNumbers)
        d->take(number);
}

StopSignalWatcher::~StopSignalWatcher()
{
    // After a stop the process is on its way out: a repeated signal arriving once the stop is done must not end it
    // by default action halfway through removing its outputs and locks, so the handler stays.
    if (!g_stopSignalReceived.load()) {
        for (const Private::Taken& signal : d->taken)
            ::sigaction(signal.number, &signal.previous, nullptr);
    }
    g_stopSignalPipe.store(-1);
    d->notifier.reset();
}

bool StopSignalWatcher::received() const
{
    return g_stopSignalReceived.load();
}

const std::atomic<bool>* StopSignalWatcher::flag() const
{
    return &g_stopSignalReceived;
}

} // namespace qv::core
