#include "core/parallel_rows.h"

#include "support/vector_state_checks.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using qv::core::parallelRows;

namespace {

struct Chunk
{
    int begin;
    int end;
    QThread* thread;
};

// Runs the loop, through the overload that takes a chunk height when one is given, and records every chunk it hands
// out, sorted by start.
std::vector<Chunk> recordChunks(QThreadPool& pool, int rows, std::optional<int> chunkRows = std::nullopt)
{
    std::mutex mutex;
    std::vector<Chunk> chunks;
    const auto record = [&](int begin, int end) {
        const std::lock_guard lock(mutex);
        chunks.push_back({begin, end, QThread::currentThread()});
    };
    if (chunkRows)
        parallelRows(pool, rows, *chunkRows, record);
    else
        parallelRows(pool, rows, record);
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.begin < b.begin; });
    return chunks;
}

// Holds each of the pool's threads busy until release().
class BusyPool
{
public:
    BusyPool(QThreadPool& pool, int threads) : m_pool(pool), m_threads(threads)
    {
        for (int i = 0; i < threads; ++i) {
            EXPECT_TRUE(pool.tryStart([this] {
                m_running.release();
                m_release.acquire();
            }));
        }
        m_running.acquire(threads);
    }
    ~BusyPool() { release(); }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release.release(m_threads);
        m_pool.waitForDone();
    }

private:
    QThreadPool& m_pool;
    int m_threads;
    bool m_released = false;
    QSemaphore m_running;
    QSemaphore m_release;
};

std::vector<std::pair<int, int>> ranges(const std::vector<Chunk>& chunks)
{
    std::vector<std::pair<int, int>> result;
    for (const Chunk& chunk : chunks)
        result.emplace_back(chunk.begin, chunk.end);
    return result;
}

} // namespace

TEST(ParallelRows, NoRowsCallsNothing)
{
    int calls = 0;
    parallelRows(0, [&](int, int) { ++calls; });
    parallelRows(-5, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ParallelRows, ShortRangeRunsAsOneChunkOnTheCaller)
{
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    const auto chunks = recordChunks(pool, 31);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].begin, 0);
    EXPECT_EQ(chunks[0].end, 31);
    EXPECT_EQ(chunks[0].thread, QThread::currentThread());
}

TEST(ParallelRows, ChunksAreLimitedByThreadsAndMeetExactly)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(ranges(recordChunks(pool, 100)), (Ranges{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
    // 50 rows make 3 chunks of at least 16 rows, with floor bounds.
    EXPECT_EQ(ranges(recordChunks(pool, 50)), (Ranges{{0, 16}, {16, 33}, {33, 50}}));
}

// Inside the scope every loop is one chunk on the caller; nested scopes end with the outer one still in force, and
// another thread's loops are split as before.
TEST(ParallelRows, RowsOnThisThreadKeepsTheLoopsOfItsThreadOnIt)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    using Ranges = std::vector<std::pair<int, int>>;
    {
        const qv::core::RowsOnThisThread outer;
        {
            const qv::core::RowsOnThisThread inner;
            EXPECT_EQ(ranges(recordChunks(pool, 100)), (Ranges{{0, 100}}));
        }
        const auto chunks = recordChunks(pool, 100);
        EXPECT_EQ(ranges(chunks), (Ranges{{0, 100}}));
        EXPECT_EQ(chunks[0].thread, QThread::currentThread());

        std::vector<Chunk> elsewhere;
        std::thread other([&] { elsewhere = recordChunks(pool, 100); });
        other.join();
        EXPECT_EQ(elsewhere.size(), 4u);
    }
    EXPECT_EQ(recordChunks(pool, 100).size(), 4u);
}

TEST(ParallelRows, EveryRowRunsExactlyOnceOnTheGlobalPool)
{
    for (int rows : {1, 16, 17, 64, 1000, 1081}) {
        std::vector<std::atomic<int>> hits(rows);
        parallelRows(rows, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                hits[y].fetch_add(1);
        });
        for (int y = 0; y < rows; ++y)
            ASSERT_EQ(hits[y].load(), 1) << "rows " << rows << ", row " << y;
    }
}

TEST(ParallelRows, NestedCallsComplete)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    constexpr int outer = 128;
    constexpr int inner = 256;
    std::vector<std::atomic<int>> hits(outer * inner);
    parallelRows(pool, outer, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            parallelRows(pool, inner, [&, y](int b, int e) {
                for (int x = b; x < e; ++x)
                    hits[y * inner + x].fetch_add(1);
            });
        }
    });
    for (const auto& hit : hits)
        ASSERT_EQ(hit.load(), 1);
}

TEST(ParallelRows, SaturatedPoolLeavesTheWorkToTheCaller)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    BusyPool busy(pool, 2);
    const auto chunks = recordChunks(pool, 100);
    busy.release();

    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(ranges(chunks), (Ranges{{0, 50}, {50, 100}}));
    for (const Chunk& chunk : chunks)
        EXPECT_EQ(chunk.thread, QThread::currentThread());
}

// Every chunk, on the caller and on the pool's threads, one chunk at a time and on the caller alone, starts with the
// upper halves of the AVX registers cleared, whatever the code before it on that thread left: the loops are SSE, and
// ran up to three times slower with them in use.
TEST(ParallelRows, ChunksStartWithTheUpperVectorHalvesCleared)
{
    if (!qv::test::upperStateReadable())
        GTEST_SKIP() << "no AVX, or no way to read the register state";
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (const bool alone : {false, true}) {
        std::atomic<int> dirty{0};
        std::atomic<int> chunks{0};
        const auto check = [&](int, int) {
            if (qv::test::upperStateInUse())
                ++dirty;
            ++chunks;
            // Left for whatever the thread runs next, the next round's chunks included.
            qv::test::fillUpperState();
        };
        for (int round = 0; round < 3; ++round) {
            qv::test::fillUpperState();
            if (alone) {
                const qv::core::RowsOnThisThread onThisThread;
                parallelRows(pool, 200, check);
            } else {
                parallelRows(pool, 200, check);
            }
        }
        EXPECT_GT(chunks.load(), alone ? 2 : 3);
        EXPECT_EQ(dirty.load(), 0) << (alone ? "on the caller alone" : "split");
    }
}

TEST(ParallelRowsInSmallChunks, ChunksHoldAtLeastTheHeightAndMeetExactly)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    using Ranges = std::vector<std::pair<int, int>>;
    const struct
    {
        int rows;
        int chunkRows;
        Ranges expected;
    } cases[] = {
        // More chunks than threads, with floor bounds.
        {100, 16, {{0, 16}, {16, 33}, {33, 50}, {50, 66}, {66, 83}, {83, 100}}},
        {64, 16, {{0, 16}, {16, 32}, {32, 48}, {48, 64}}},
        // Fewer rows than a chunk's height: one chunk.
        {10, 16, {{0, 10}}},
        // A height below one row counts as one.
        {3, 0, {{0, 1}, {1, 2}, {2, 3}}},
        {3, -4, {{0, 1}, {1, 2}, {2, 3}}},
        {0, 16, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranges(recordChunks(pool, c.rows, c.chunkRows)), c.expected)
            << c.rows << " rows, height " << c.chunkRows;
}

// One thread, by the pool's size or by RowsOnThisThread, runs the rows as one chunk on the caller.
TEST(ParallelRowsInSmallChunks, OneThreadRunsOneChunk)
{
    QThreadPool single;
    single.setMaxThreadCount(1);
    auto chunks = recordChunks(single, 1000, 16);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].end, 1000);
    EXPECT_EQ(chunks[0].thread, QThread::currentThread());

    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const qv::core::RowsOnThisThread scope;
    chunks = recordChunks(pool, 1000, 16);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].thread, QThread::currentThread());
}

// The chunks are handed out one at a time: while one chunk is held up, the other thread runs every other chunk.
TEST(ParallelRowsInSmallChunks, ASlowChunkDoesNotHoldBackTheOthers)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QSemaphore othersDone;
    std::atomic<bool> waited{false};
    std::atomic<bool> gotAll{false};
    parallelRows(pool, 160, 16, [&](int begin, int) {
        if (begin == 0) {
            waited = true;
            gotAll = othersDone.tryAcquire(9, 10000);
        } else {
            othersDone.release();
        }
    });
    EXPECT_TRUE(waited.load());
    EXPECT_TRUE(gotAll.load());
}

TEST(ParallelRowsInSmallChunks, SaturatedPoolAndNestedCallsStillFinishEveryRowOnce)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    BusyPool busy(pool, 2);
    const auto chunks = recordChunks(pool, 100, 10);
    busy.release();
    EXPECT_EQ(chunks.size(), 10u);
    for (const Chunk& chunk : chunks)
        EXPECT_EQ(chunk.thread, QThread::currentThread());

    pool.setMaxThreadCount(4);
    constexpr int outer = 100;
    constexpr int inner = 70;
    std::vector<std::atomic<int>> hits(outer * inner);
    parallelRows(pool, outer, 7, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            parallelRows(pool, inner, 3, [&, y](int b, int e) {
                for (int x = b; x < e; ++x)
                    hits[y * inner + x].fetch_add(1);
            });
        }
    });
    for (const auto& hit : hits)
        ASSERT_EQ(hit.load(), 1);
}
