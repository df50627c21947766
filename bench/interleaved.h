// Times our code and an anchor turn about in one benchmark, so both see the same machine load, and reports the
// medians and their ratio as counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <time.h>

namespace bench {

// The calling thread's processor time: for work that runs on the calling thread alone it is the wall time of a quiet
// machine, and time spent waiting for a processor on a loaded one is not counted.
struct ThreadCpuClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
    }
};

// ours() and anchor() run once per iteration each, in alternating order; prepare() runs untimed before each of
// them. The iteration time reported is ours; "ours_ms", "anchor_ms" and "ratio" (ours / anchor) are medians.
// Clock is steady_clock, or ThreadCpuClock for single-threaded work measured on a loaded machine.
template <class Clock = std::chrono::steady_clock, class Prepare, class Ours, class Anchor>
void interleaved(benchmark::State& state, Prepare prepare, Ours ours, Anchor anchor)
{
    std::vector<double> oursTimes;
    std::vector<double> anchorTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursSeconds = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool runOurs = (turn == 0) == oursFirst;
            prepare();
            const auto start = Clock::now();
            if (runOurs)
                ours();
            else
                anchor();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (runOurs ? oursTimes : anchorTimes).push_back(seconds);
            if (runOurs)
                oursSeconds = seconds;
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(oursSeconds);
    }
    const auto median = [](std::vector<double>& v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double oursMedian = median(oursTimes);
    const double anchorMedian = median(anchorTimes);
    state.counters["ours_ms"] = oursMedian * 1e3;
    state.counters["anchor_ms"] = anchorMedian * 1e3;
    state.counters["ratio"] = anchorMedian > 0.0 ? oursMedian / anchorMedian : 0.0;
}

} // namespace bench
