// Pixel conversions of a 1080p frame for encoders and from decoders, beside FFmpeg's sws_scale doing the same
// format change in the same run.
#include "core/frame_buffer.h"
#include "media/pixel_conversions.h"
#include "pool_threads.h"

#include <QColor>

#include <benchmark/benchmark.h>

#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

using qv::core::FrameBuffer;
namespace px = qv::media::px;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kMinTime = 0.3;

FrameBuffer frame()
{
    FrameBuffer buffer(kWidth, kHeight);
    float* p = buffer.data();
    for (qint64 i = 0; i < buffer.pixelCount(); ++i, p += 4) {
        const float a = 0.5f + 0.5f * float(i % 256) / 255.0f;
        p[0] = a * float(i % 7) / 7.0f;
        p[1] = a * 0.5f;
        p[2] = a * float(i % 13) / 13.0f;
        p[3] = a;
    }
    return buffer;
}

std::vector<uchar> rgba8()
{
    std::vector<uchar> bytes(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uchar((i * 7 + i / 4096) & 0xff);
    return bytes;
}

// Both pictures FFmpeg-allocated, the source filled with the same bytes pattern.
struct SwsRun
{
    SwsRun(AVPixelFormat from, AVPixelFormat to, int threads)
    {
        context = sws_alloc_context();
        av_opt_set_int(context, "srcw", kWidth, 0);
        av_opt_set_int(context, "srch", kHeight, 0);
        av_opt_set_int(context, "src_format", from, 0);
        av_opt_set_int(context, "dstw", kWidth, 0);
        av_opt_set_int(context, "dsth", kHeight, 0);
        av_opt_set_int(context, "dst_format", to, 0);
        av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(context, "threads", threads, 0);
        ok = sws_init_context(context, nullptr, nullptr) >= 0;
        source = av_frame_alloc();
        source->format = from;
        source->width = kWidth;
        source->height = kHeight;
        av_frame_get_buffer(source, 0);
        for (int p = 0; p < AV_NUM_DATA_POINTERS && source->data[p]; ++p) {
            for (int y = 0; y < kHeight; ++y) {
                uchar* row = source->data[p] + qint64(y) * source->linesize[p];
                for (int x = 0; x < source->linesize[p]; ++x)
                    row[x] = uchar((x * 7 + y) & 0x7f);
            }
        }
        target = av_frame_alloc();
        target->format = to;
        target->width = kWidth;
        target->height = kHeight;
        av_frame_get_buffer(target, 0);
    }
    ~SwsRun()
    {
        sws_freeContext(context);
        av_frame_free(&source);
        av_frame_free(&target);
    }
    bool run() { return sws_scale_frame(context, target, source) >= 0; }

    SwsContext* context = nullptr;
    AVFrame* source = nullptr;
    AVFrame* target = nullptr;
    bool ok = false;
};

void swsBench(benchmark::State& state, AVPixelFormat from, AVPixelFormat to)
{
    SwsRun sws(from, to, int(state.range(0)));
    if (!sws.ok || !sws.run()) {
        state.SkipWithError("sws_scale cannot convert these formats");
        return;
    }
    for (auto _ : state)
        sws.run();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void toNv12(benchmark::State& state)
{
    const FrameBuffer buffer = frame();
    const PoolThreads threads(int(state.range(0)));
    std::vector<uchar> y(size_t(kWidth) * kHeight), uv(size_t(kWidth) * kHeight / 2);
    for (auto _ : state) {
        px::toNv12(buffer, px::ColorSpec(), kWidth, kHeight, y.data(), kWidth, uv.data(), kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void toYuv422p10(benchmark::State& state)
{
    const FrameBuffer buffer = frame();
    const PoolThreads threads(int(state.range(0)));
    std::vector<uchar> y(size_t(kWidth) * kHeight * 2), u(size_t(kWidth) * kHeight), v(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        px::toYuv422p10(buffer, px::ColorSpec(), kWidth, kHeight, y.data(), kWidth * 2, u.data(), kWidth, v.data(),
                        kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void rgba8ToFrame(benchmark::State& state)
{
    const std::vector<uchar> bytes = rgba8();
    const PoolThreads threads(int(state.range(0)));
    const px::AlphaSpec alpha(1, Qt::black, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(px::rgba8ToFrame(bytes.data(), kWidth * 4, kWidth, kHeight, alpha, 0));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void swsFloatToNv12(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_NV12);
}
void swsRgbaToNv12(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_RGBA, AV_PIX_FMT_NV12);
}
void swsFloatToYuv422p10(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_YUV422P10LE);
}
void swsRgbaToYuv422p10(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV422P10LE);
}
void swsRgbaToFloat(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_RGBA, AV_PIX_FMT_GBRAPF32LE);
}

} // namespace

#define MEDIA_BENCHMARK(name)                                                                                          \
    BENCHMARK(name)->ArgName("threads")->Arg(1)->Arg(8)->MinTime(kMinTime)->UseRealTime()->Unit(benchmark::kMillisecond)

MEDIA_BENCHMARK(toNv12);
MEDIA_BENCHMARK(swsFloatToNv12);
MEDIA_BENCHMARK(swsRgbaToNv12);
MEDIA_BENCHMARK(toYuv422p10);
MEDIA_BENCHMARK(swsFloatToYuv422p10);
MEDIA_BENCHMARK(swsRgbaToYuv422p10);
MEDIA_BENCHMARK(rgba8ToFrame);
MEDIA_BENCHMARK(swsRgbaToFloat);

BENCHMARK_MAIN();
