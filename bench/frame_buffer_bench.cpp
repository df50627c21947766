// Pixel conversions and scaling of a 4K frame against the thread count of the row loop's pool.
#include "core/frame_buffer.h"
#include "pool_threads.h"

#include <QImage>

#include <benchmark/benchmark.h>

using qv::core::FrameBuffer;

namespace {

// Each benchmark keeps adding iterations until it has run for at least 0.2 s.
constexpr double kMinTime = 0.2;

// Every colour channel is the alpha a times a factor of at most 1, so no channel exceeds alpha.
// Alpha cycles from 0 to 1 every 256 pixels, red with period 7 and blue with period 13, so
// neighbouring pixels differ. For example, at i = 300: a = 44/255 ≈ 0.173 and red = a * 6/7 ≈
// 0.148.
FrameBuffer frame(int width, int height)
{
    FrameBuffer buffer(width, height);
    float* p = buffer.data();
    // p steps four floats per pixel, matching the four channel writes below.
    for (qint64 i = 0; i < buffer.pixelCount(); ++i, p += 4) {
        const float a = float(i % 256) / 255.0f;
        p[0] = a * float(i % 7) / 7.0f;
        p[1] = a * 0.5f;
        p[2] = a * float(i % 13) / 13.0f;
        p[3] = a;
    }
    return buffer;
}

void toImage(benchmark::State& state)
{
    const FrameBuffer buffer = frame(3840, 2160);
    // The argument is 1, 2, 4 or 8. It is held until the function returns, so the warm-up and
    // every iteration see the same thread count.
    const PoolThreads threads(int(state.range(0)));
    benchmark::DoNotOptimize(buffer.toImage()); // warm-up: the first touch of fresh memory is not the loop's
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.toImage());
    // One iteration counts 3840 * 2160 = 8,294,400 pixels.
    state.SetItemsProcessed(state.iterations() * buffer.pixelCount());
}

void fromImage(benchmark::State& state)
{
    // The input image is built and converted before timing, so the loop measures fromImage alone.
    const QImage image = frame(3840, 2160).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const PoolThreads threads(int(state.range(0)));
    benchmark::DoNotOptimize(FrameBuffer::fromImage(image));
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameBuffer::fromImage(image));
    state.SetItemsProcessed(state.iterations() * qint64(image.width()) * image.height());
}

void scaledDown(benchmark::State& state)
{
    const FrameBuffer buffer = frame(3840, 2160);
    const PoolThreads threads(int(state.range(0)));
    // Warm-up call, outside the timed loop.
    benchmark::DoNotOptimize(buffer.scaled(1920, 1080));
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.scaled(1920, 1080));
    // Counts source pixels (8,294,400), not the 2,073,600 written, so this rate is per 4K input
    // pixel.
    state.SetItemsProcessed(state.iterations() * buffer.pixelCount());
}

void scaledUp(benchmark::State& state)
{
    const FrameBuffer buffer = frame(1920, 1080);
    const PoolThreads threads(int(state.range(0)));
    benchmark::DoNotOptimize(buffer.scaled(3840, 2160));
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.scaled(3840, 2160));
    // Counts output pixels, so both scaling figures are per pixel of the 4K side.
    state.SetItemsProcessed(state.iterations() * 3840 * 2160);
}

} // namespace

// Range(1, 8) with multiplier 2 gives 1, 2, 4 and 8 threads. Real time is reported because the
// main thread's CPU time would leave out the pool's workers.
BENCHMARK(toImage)->ArgName("threads")->RangeMultiplier(2)->Range(1, 8)->MinTime(kMinTime)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(fromImage)->ArgName("threads")->RangeMultiplier(2)->Range(1, 8)->MinTime(kMinTime)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(scaledDown)
    ->ArgName("threads")
    ->RangeMultiplier(2)
    ->Range(1, 8)
    ->MinTime(kMinTime)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scaledUp)->ArgName("threads")->RangeMultiplier(2)->Range(1, 8)->MinTime(kMinTime)->UseRealTime()->Unit(
    benchmark::kMillisecond);

// Supplies main; nothing here needs an application object.
BENCHMARK_MAIN();
