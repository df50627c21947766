// The compositing primitives on full-HD frames: every blend mode, a rotated 4K picture reduced to full HD, and a
// wide blur, in pixels of the result per second.
#include "core/frame_buffer.h"
#include "model/vocabulary.h"
#include "render/blend.h"
#include "render/comp_image.h"
#include "render/gaussian_blur.h"
#include "render/image_transform.h"

#include "interleaved.h"
#include "pool_threads.h"

#include <QPoint>
#include <QRect>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using qv::core::FrameBuffer;
namespace detail = qv::render::detail;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kMinTime = 0.3;

// Colours and alphas that vary across the picture, with a tenth of the pixels fully transparent, like a layer.
FrameBuffer layerPicture(int width, int height, int phase)
{
    FrameBuffer buffer(width, height);
    float* p = buffer.data();
    for (qint64 i = 0; i < buffer.pixelCount(); ++i, p += 4) {
        const qint64 k = i + phase;
        const float a = k % 10 == 0 ? 0.0f : float(k % 97) / 96.0f;
        p[0] = a * float(k % 13) / 12.0f;
        p[1] = a * float(k % 7) / 6.0f;
        p[2] = a * float(k % 29) / 28.0f;
        p[3] = a;
    }
    return buffer;
}

void restore(FrameBuffer& target, const FrameBuffer& original)
{
    std::memcpy(target.data(), original.constData(), std::size_t(original.pixelCount()) * 4 * sizeof(float));
}

// items_per_second is then pixels per second: "1.2G/s" is 1200 Mpix/s.
void setPixelRate(benchmark::State& state, qint64 pixelsPerIteration)
{
    state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
}

void blendInto(benchmark::State& state, qv::model::BlendMode mode)
{
    detail::CompImage source;
    source.image = layerPicture(kWidth, kHeight, 0);
    const FrameBuffer backdrop = layerPicture(kWidth, kHeight, 5);
    FrameBuffer destination(kWidth, kHeight);
    restore(destination, backdrop);
    for (auto _ : state) {
        // Repeated blends would drift towards black (and slow denormals) in the darkening modes.
        state.PauseTiming();
        restore(destination, backdrop);
        state.ResumeTiming();
        detail::blendInto(destination, QPoint(0, 0), source, 0.8f, mode, false, 12345u);
        benchmark::DoNotOptimize(destination.constData());
    }
    setPixelRate(state, qint64(kWidth) * kHeight);
}

void transformImage(benchmark::State& state)
{
    const FrameBuffer source = layerPicture(3840, 2160, 0);
    QTransform transform;
    transform.translate(kWidth / 2.0, kHeight / 2.0).rotate(10).scale(0.5, 0.5).translate(-1920.0, -1080.0);
    const QRect clip(0, 0, kWidth, kHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::transformImage(source, transform, clip, nullptr));
    setPixelRate(state, qint64(kWidth) * kHeight);
}

void gaussianBlur(benchmark::State& state)
{
    const FrameBuffer original = layerPicture(kWidth, kHeight, 0);
    FrameBuffer buffer(kWidth, kHeight);
    restore(buffer, original);
    for (auto _ : state) {
        state.PauseTiming();
        restore(buffer, original);
        state.ResumeTiming();
        detail::gaussianBlur(buffer.data(), kWidth, kHeight, 4, 10.0, 10.0);
        benchmark::DoNotOptimize(buffer.constData());
    }
    setPixelRate(state, qint64(kWidth) * kHeight);
}

// Normal at 0.8 on one thread beside the plain premultiplied-over loop built with the same flags.
void normalBlendBesidePlainLoop(benchmark::State& state)
{
    const PoolThreads threads(1);
    detail::CompImage source;
    source.image = layerPicture(kWidth, kHeight, 0);
    const FrameBuffer backdrop = layerPicture(kWidth, kHeight, 5);
    FrameBuffer destination(kWidth, kHeight);
    float* d = destination.data();
    const float* s = source.image.constData();
    const qint64 count = destination.pixelCount();
    bench::interleaved(
        state, [&] { restore(destination, backdrop); },
        [&] {
            detail::blendInto(destination, QPoint(0, 0), source, 0.8f, qv::model::BlendModeNormal, false, 0u);
            benchmark::DoNotOptimize(destination.constData());
        },
        [&] {
            const float o = 0.8f;
            for (qint64 i = 0; i < count * 4; i += 4) {
                const float t = 1.0f - o * s[i + 3];
                for (int c = 0; c < 4; ++c)
                    d[i + c] = t * d[i + c] + o * s[i + c];
            }
            benchmark::DoNotOptimize(d);
        });
    setPixelRate(state, qint64(kWidth) * kHeight);
}

// An opaque full-frame solid blended onto a fresh canvas from the pool, as each frame's backdrop: ours is the solid as
// the renderer makes it (filled, so its one pixel is blended and filled in), the anchor the same pixels written
// one by one, which the blend must read. Arg: threads.
void backdropFilledBesideRead(benchmark::State& state)
{
    const PoolThreads threads(int(state.range(0)));
    FrameBuffer filled(kWidth, kHeight);
    filled.fill(0.078f, 0.129f, 0.239f, 1.0f);
    FrameBuffer read = filled.copy(filled.rect());
    read.data();
    detail::CompImage solid;
    detail::CompImage written;
    solid.image = filled;
    written.image = read;
    FrameBuffer canvas;
    const auto onto = [&canvas](const detail::CompImage& source) {
        canvas = FrameBuffer::uninitialized(kWidth, kHeight);
        detail::blendOntoUncleared(canvas, QPoint(0, 0), source, 1.0f, qv::model::BlendModeNormal, false);
        benchmark::DoNotOptimize(canvas.constData());
    };
    bench::interleaved(
        state, [&canvas] { canvas = FrameBuffer(); }, [&] { onto(solid); }, [&] { onto(written); });
    setPixelRate(state, qint64(kWidth) * kHeight);
}

} // namespace

BENCHMARK(backdropFilledBesideRead)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->MinTime(kMinTime)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(normalBlendBesidePlainLoop)->MinTime(kMinTime)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(transformImage)->MinTime(kMinTime)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(gaussianBlur)->MinTime(kMinTime)->UseRealTime()->Unit(benchmark::kMillisecond);

// The layer blur beside cv::GaussianBlur with the same taps (radius ceil(3 sigma)) and zero edges, on one thread
// and on every hardware thread; both run turn about in one benchmark.
namespace {

void blurBesideOpenCv(benchmark::State& state, double sigma)
{
    const int threads = int(state.range(0));
    const PoolThreads pool(threads);
    cv::setNumThreads(threads);
    const FrameBuffer original = layerPicture(kWidth, kHeight, 0);
    FrameBuffer buffer(kWidth, kHeight);
    const cv::Mat source(kHeight, kWidth, CV_32FC4, const_cast<float*>(original.constData()));
    cv::Mat target;
    const int radius = int(std::ceil(3.0 * sigma));
    const cv::Size taps(2 * radius + 1, 2 * radius + 1);
    cv::GaussianBlur(source, target, taps, sigma, sigma, cv::BORDER_CONSTANT);
    bench::interleaved(
        state, [&] { restore(buffer, original); },
        [&] {
            detail::gaussianBlur(buffer.data(), kWidth, kHeight, 4, sigma, sigma);
            benchmark::DoNotOptimize(buffer.constData());
        },
        [&] {
            cv::GaussianBlur(source, target, taps, sigma, sigma, cv::BORDER_CONSTANT);
            benchmark::DoNotOptimize(target.data);
        });
    setPixelRate(state, qint64(kWidth) * kHeight);
}

void oneAndAllThreads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)->Arg(int(std::thread::hardware_concurrency()));
    benchmark->MinTime(kMinTime)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(blurBesideOpenCv, sigma2, 2.0)->Apply(oneAndAllThreads);
BENCHMARK_CAPTURE(blurBesideOpenCv, sigma10, 10.0)->Apply(oneAndAllThreads);
BENCHMARK_CAPTURE(blurBesideOpenCv, sigma40, 40.0)->Apply(oneAndAllThreads);

int main(int argc, char** argv)
{
    const QStringList& names = qv::model::blendModeNames();
    for (int mode = 0; mode < names.size(); ++mode) {
        const std::string name = "blendInto/" + names[mode].toStdString();
        benchmark::RegisterBenchmark(name.c_str(), blendInto, qv::model::BlendMode(mode))
            ->MinTime(kMinTime)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
