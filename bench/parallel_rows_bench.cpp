// What the row loop costs over a plain loop for short and frame-sized row counts.
#include "core/parallel_rows.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kMinTime = 0.1;

// A little work per row, so the measurement is the hand-out, not the row.
void touchRows(std::vector<float>& rows, int begin, int end)
{
    for (int y = begin; y < end; ++y)
        rows[y] += 1.0f;
}

void plainLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<float> rows(count);
    for (auto _ : state) {
        touchRows(rows, 0, count);
        benchmark::ClobberMemory();
    }
}

void parallelLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<float> rows(count);
    for (auto _ : state) {
        qv::core::parallelRows(count, [&](int begin, int end) { touchRows(rows, begin, end); });
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(plainLoop)->ArgName("rows")->Arg(16)->Arg(64)->Arg(1080)->MinTime(kMinTime);
BENCHMARK(parallelLoop)->ArgName("rows")->Arg(16)->Arg(64)->Arg(1080)->MinTime(kMinTime)->UseRealTime();

BENCHMARK_MAIN();
