// What a worker pays for a progress report, alone and with seven other reporting threads.
#include "services/task_manager.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int kCalls = 10000;

// 10,000 setProgress calls shared out among the threads, each reporting on its own task. Times the calls only, not
// starting the threads. The coalesced flush needs the event loop, which does not run here, so every call after the
// first takes the path of a report inside an open 50 ms window.
void setProgressCalls(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int callsPerThread = kCalls / threads;
    qv::services::TaskManager manager;
    std::vector<quint64> ids;
    for (int t = 0; t < threads; ++t)
        ids.push_back(manager.add(QStringLiteral("Rendering %1").arg(t)));
    const QString message = QStringLiteral("Frame 12");
    double seconds = 0;
    for (auto _ : state) {
        std::latch ready(threads + 1);
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                ready.count_down();
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                for (int i = 0; i < callsPerThread; ++i)
                    manager.setProgress(ids[t], double(i) / callsPerThread, (i & 63) ? QString() : message);
            });
        }
        ready.arrive_and_wait();
        const auto start = std::chrono::steady_clock::now();
        go.store(true, std::memory_order_release);
        for (std::thread& worker : workers)
            worker.join();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    const double calls = double(callsPerThread) * threads * double(state.iterations());
    // Wall time over all calls, and what one thread waits per call of its own.
    state.counters["ns_per_call"] = seconds * 1e9 / calls;
    state.counters["ns_per_thread_call"] = seconds * 1e9 * threads / calls;
}

} // namespace

BENCHMARK(setProgressCalls)->ArgName("threads")->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
