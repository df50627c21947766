#pragma once

#include <functional>

class QThreadPool;

namespace qv::core {

// Calls fn over consecutive half-open row ranges that cover [0, rows), on the calling thread and on
// free threads of Qt's global pool at once, and returns when every range has run. Chunks hold at
// least 16 rows; workers that cannot start at once are not queued, so calls from inside fn or while
// the pool is saturated still finish (on the caller alone at worst). fn must not throw.
void parallelRows(int rows, const std::function<void(int begin, int end)>& fn);

// The same on a given pool (tests and benchmarks pick their thread count with it).
void parallelRows(QThreadPool& pool, int rows, const std::function<void(int begin, int end)>& fn);

// The same in many more chunks than threads, each of at least chunkRows rows (fewer only when rows is; a height below
// one counts as one), handed out one at a time. For loops whose rows cost unequal amounts or whose threads may start
// late or be preempted: with one chunk per thread the loop waits for the slowest chunk while the other threads sit
// idle. On one thread it is one chunk, so a loop that pays a set-up per chunk pays it once there.
void parallelRows(int rows, int chunkRows, const std::function<void(int begin, int end)>& fn);
void parallelRows(QThreadPool& pool, int rows, int chunkRows, const std::function<void(int begin, int end)>& fn);

// While one lives, parallelRows on its thread runs every row on that thread. For jobs that already run side by side
// on every core, such as the frames of a render in flight: waking the pool's threads for each loop of each job costs
// more there than it gives. Scopes nest; only the thread that made one is affected.
class RowsOnThisThread
{
public:
    RowsOnThisThread() noexcept;
    ~RowsOnThisThread();
    RowsOnThisThread(const RowsOnThisThread&) = delete;
    RowsOnThisThread& operator=(const RowsOnThisThread&) = delete;

private:
    bool m_saved;
};

} // namespace qv::core
