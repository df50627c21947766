// Stop signals turned into a stop request on the main thread, for a program that must end tidily.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>

namespace qv::core {

// While it lives, the signals it watches (SIGINT and SIGTERM unless given others) no longer end the process: the
// handler only writes a byte to a pipe, and the first signal calls onStop on the main thread once an event loop runs
// there; later ones are ignored. A signal the process was started to ignore stays ignored. The previous handlers come
// back when it goes, unless a stop came: a stopping process keeps absorbing repeats until it has ended. One at a time,
// made and destroyed on the main thread.
class StopSignalWatcher
{
public:
    explicit StopSignalWatcher(std::function<void()> onStop);
    StopSignalWatcher(std::function<void()> onStop, std::initializer_list<int> signalNumbers);
    ~StopSignalWatcher();
    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

    // A signal has come, whether or not onStop has run yet.
    bool received() const;
    // Raised by the handler itself, for work on the main thread that no event loop interrupts; it stays up for the
    // rest of the process once a stop came.
    const std::atomic<bool>* flag() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::core
