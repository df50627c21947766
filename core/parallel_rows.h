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
