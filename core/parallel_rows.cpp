#include "core/parallel_rows.h"

#include "core/thread_sanitizer.h"
#include "core/vector_state.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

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
            // The loops are mostly SSE: with AVX upper halves left in use by earlier code they ran up to three
            // times slower.
            clearUpperVectorState();
            (*fn)(int(qint64(rows) * c / chunks), int(qint64(rows) * (c + 1) / chunks));
            ++ran;
        }
        return ran;
    }
};

// Runs the loop's chunks on a pool thread; the pool deletes it afterwards. Made here rather than through the pool's
// std::function overload, so that the worker can tell the thread sanitizer about the hand-off before it reads any
// of it: the worker's own address needs no read.
class Worker : public QRunnable
{
public:
    explicit Worker(std::shared_ptr<Loop> loop) : m_loop(std::move(loop)) {}

    void run() override
    {
        threadSanitizerAcquire(this);
        if (const int ran = m_loop->work()) {
            threadSanitizerRelease(&m_loop->finished);
            m_loop->finished.release(ran);
        }
    }

private:
    std::shared_ptr<Loop> m_loop;
};

thread_local bool rowsOnThisThread = false;

} // namespace

RowsOnThisThread::RowsOnThisThread() noexcept : m_saved(std::exchange(rowsOnThisThread, true)) {}

RowsOnThisThread::~RowsOnThisThread()
{
    rowsOnThisThread = m_saved;
}

void parallelRows(int rows, const std::function<void(int begin, int end)>& fn)
{
    parallelRows(*QThreadPool::globalInstance(), rows, fn);
}

namespace {

int threadsFor(const QThreadPool& pool)
{
    return rowsOnThisThread ? 1 : std::max(1, pool.maxThreadCount());
}

// Runs the chunks of [0, rows) on the caller and on up to `workers` pool threads.
void runChunks(QThreadPool& pool, int rows, int chunks, int workers, const std::function<void(int, int)>& fn)
{
    if (chunks == 1) {
        clearUpperVectorState();
        fn(0, rows);
        return;
    }

    const auto loop = std::make_shared<Loop>();
    loop->fn = &fn;
    loop->rows = rows;
    loop->chunks = chunks;
    // The pool and the semaphore hand the work over and back with locks the thread sanitizer does not see: each
    // worker is released to its thread, and the workers' rows to the caller before it returns.
    // Workers that cannot start at once are dropped, not queued: the caller takes their chunks.
    for (int i = 0; i < workers; ++i) {
        auto* worker = new Worker(loop);
        threadSanitizerRelease(worker);
        if (!pool.tryStart(worker))
            delete worker;
    }
    const int own = loop->work();
    loop->finished.acquire(chunks - own);
    threadSanitizerAcquire(&loop->finished);
}

} // namespace

void parallelRows(QThreadPool& pool, int rows, const std::function<void(int begin, int end)>& fn)
{
    if (rows <= 0)
        return;
    const int chunks = std::min(std::max(1, rows / 16), threadsFor(pool));
    runChunks(pool, rows, chunks, chunks - 1, fn);
}

void parallelRows(int rows, int chunkRows, const std::function<void(int begin, int end)>& fn)
{
    parallelRows(*QThreadPool::globalInstance(), rows, chunkRows, fn);
}

void parallelRows(QThreadPool& pool, int rows, int chunkRows, const std::function<void(int begin, int end)>& fn)
{
    if (rows <= 0)
        return;
    const int threads = threadsFor(pool);
    const int chunks = threads == 1 ? 1 : std::max(1, rows / std::max(1, chunkRows));
    runChunks(pool, rows, chunks, std::min(chunks, threads) - 1, fn);
}

} // namespace qv::core
