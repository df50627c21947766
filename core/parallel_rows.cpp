#include "core/parallel_rows.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace qv::core {

namespace {

// Shared by the caller and its workers. A worker that wakes after every chunk was handed out finds
// nothing to do and never calls fn, so the caller waits only for the chunks, not for the workers.
struct Loop
{
    const std::function<void(int, int)>* fn = nullptr;
    int rows = 0;
    int chunks = 0;
    std::atomic<int> next{0};
    QSemaphore finished; // one release per chunk run by a worker

    // Runs chunks until none is left; returns how many this thread ran.
    int work()
    {
        int ran = 0;
        for (int c = next.fetch_add(1, std::memory_order_relaxed); c < chunks;
             c = next.fetch_add(1, std::memory_order_relaxed)) {
            (*fn)(int(qint64(rows) * c / chunks), int(qint64(rows) * (c + 1) / chunks));
            ++ran;
        }
        return ran;
    }
};

} // namespace

void parallelRows(int rows, const std::function<void(int begin, int end)>& fn)
{
    parallelRows(*QThreadPool::globalInstance(), rows, fn);
}

void parallelRows(QThreadPool& pool, int rows, const std::function<void(int begin, int end)>& fn)
{
    if (rows <= 0)
        return;
    const int threads = std::max(1, pool.maxThreadCount());
    const int chunks = std::min(std::max(1, rows / 16), threads);
    if (chunks == 1) {
        fn(0, rows);
        return;
    }

    const auto loop = std::make_shared<Loop>();
    loop->fn = &fn;
    loop->rows = rows;
    loop->chunks = chunks;
    // Workers that cannot start at once are dropped, not queued: the caller takes their chunks.
    for (int i = 0; i < chunks - 1; ++i) {
        pool.tryStart([loop] {
            if (const int ran = loop->work())
                loop->finished.release(ran);
        });
    }
    const int own = loop->work();
    loop->finished.acquire(chunks - own);
}

} // namespace qv::core
