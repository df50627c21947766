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

} // namespace qv::core
