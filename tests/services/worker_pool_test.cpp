/*
 * These tests cover the shared worker pool and JobGroup. They check the starting thread count for
 * a given number of cores, and that workerPool always hands back one named pool whose thread limit
 * never shrinks. They also check that a group's wait covers jobs submitted from several threads or
 * from inside its own jobs, that queued jobs run by priority, and that destroying a group blocks
 * until its jobs end.
 */
#include "services/worker_pool.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace qv::services;

TEST(WorkerPool, StartsWithTwoThreadsMoreThanTheCoresAndAtLeastFour)
{
    // Each row follows max(cores + 2, 4): 3 cores give 5 and 16 give 18, while 0, 1 and 2 cores
    // all meet the floor of 4.
    const struct
    {
        int cores;
        int threads;
    } cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 5}, {8, 10}, {16, 18}};
    for (const auto& c : cases)
        EXPECT_EQ(initialWorkerThreadCount(c.cores), c.threads) << c.cores << " cores";
}

TEST(WorkerPool, IsOneNamedPoolWhoseLimitOnlyGrows)
{
    QThreadPool* pool = workerPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(workerPool(0), pool);
    EXPECT_EQ(pool->objectName(), QStringLiteral("fy-render"));
    // An expiry of -1 keeps idle threads alive instead of letting them time out.
    EXPECT_EQ(pool->expiryTimeout(), -1);
    EXPECT_GE(pool->maxThreadCount(), 4);

    const int start = pool->maxThreadCount();
    // Asking for fewer threads than the pool has, or a negative count, must leave the limit where
    // it was.
    workerPool(3);
    workerPool(-1);
    EXPECT_EQ(pool->maxThreadCount(), start);
    const int raised = start + 2;
    workerPool(raised);
    EXPECT_EQ(pool->maxThreadCount(), raised);
    // Even after a raise, a smaller request does not take the limit back down.
    workerPool(raised - 6);
    EXPECT_EQ(pool->maxThreadCount(), raised);
}

TEST(JobGroup, WaitWithoutJobsReturnsAtOnce)
{
    JobGroup group;
    const auto before = std::chrono::steady_clock::now();
    group.wait();
    // An empty job must not leave the next wait hanging.
    group.submit({});
    group.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(JobGroup, WaitsForJobsFromSeveralThreadsAndFromInsideJobs)
{
    JobGroup group;
    std::atomic<int> ran{0};
    constexpr int kThreads = 4;
    constexpr int kJobsPerThread = 50;
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&] {
            for (int i = 0; i < kJobsPerThread; ++i) {
                group.submit([&] {
                    // A follow-up submitted by the job itself must be awaited too.
                    group.submit([&] {
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                        ran.fetch_add(1);
                    });
                    ran.fetch_add(1);
                });
            }
        });
    }
    for (std::thread& submitter : submitters)
        submitter.join();
    group.wait();
    // Each of the 4 × 50 outer jobs counts once and its follow-up once more, so 400 in all.
    EXPECT_EQ(ran.load(), 2 * kThreads * kJobsPerThread);
}

TEST(JobGroup, GroupsWaitOnlyForTheirOwnJobs)
{
    JobGroup slow;
    JobGroup quick;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> slowEnded{false};
    // The slow job blocks until release is set, so quick.wait returning while slowEnded is still
    // false shows the quick group did not wait for it.
    slow.submit([&, released] {
        released.wait();
        slowEnded = true;
    });
    std::atomic<bool> quickRan{false};
    quick.submit([&] { quickRan = true; });
    quick.wait();
    EXPECT_TRUE(quickRan);
    EXPECT_FALSE(slowEnded);
    release.set_value();
    slow.wait();
    EXPECT_TRUE(slowEnded);
}

TEST(JobGroup, HigherPriorityJobsAreTakenFirst)
{
    const int threads = workerPool()->maxThreadCount();
    JobGroup group;
    std::promise<void> releaseOne;
    std::promise<void> releaseRest;
    std::shared_future<void> one = releaseOne.get_future().share();
    std::shared_future<void> rest = releaseRest.get_future().share();
    // Occupy every thread, so the jobs below queue up; then free a single thread to run the queue in its order.
    std::atomic<int> blocked{0};
    for (int i = 0; i < threads; ++i) {
        std::shared_future<void> gate = i == 0 ? one : rest;
        group.submit([&blocked, gate] {
            blocked.fetch_add(1);
            gate.wait();
        });
    }
    // Every thread must be inside a blocker before the prioritized jobs go in, or an idle thread
    // could start one at once and spoil the order.
    while (blocked.load() < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::mutex orderMutex;
    std::vector<int> order;
    std::promise<void> queueDone;
    std::atomic<int> left{4};
    for (int priority : {0, 1, 0, 1}) {
        group.submit(
            [&, priority] {
                {
                    const std::lock_guard lock(orderMutex);
                    order.push_back(priority);
                }
                // fetch_sub returns the count before subtracting, so 1 means this is the fourth
                // and last queued job.
                if (left.fetch_sub(1) == 1)
                    queueDone.set_value();
            },
            priority);
    }
    // Freeing only the first blocker leaves one thread to take the queue one job at a time, so
    // both priority-1 jobs should come out before both priority-0 jobs.
    releaseOne.set_value();
    queueDone.get_future().wait();
    // The other blockers stay held until all four jobs have run; freed earlier, they could take
    // queued jobs in parallel and mix the order.
    releaseRest.set_value();
    group.wait();
    EXPECT_EQ(order, (std::vector<int>{1, 1, 0, 0}));
}

TEST(JobGroup, DestroyingAGroupWaitsForItsJobs)
{
    std::atomic<bool> ended{false};
    {
        JobGroup group;
        group.submit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ended = true;
        });
    }
    // There is no wait call, so only the destructor can have held the scope open for the 30 ms
    // job.
    EXPECT_TRUE(ended);
}
