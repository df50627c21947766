// Pixel conversions of a 1080p frame for encoders and from decoders, beside FFmpeg's sws_scale doing the same
// format change in the same run.
#include "core/frame_buffer.h"
#include "media/gif_writer.h"
#include "media/pixel_conversions.h"
#include "pool_threads.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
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
// Minimum seconds for each case registered through MEDIA_BENCHMARK, at each thread count.
constexpr double kMinTime = 0.3;

// Four floats per pixel. Alpha cycles from 0.5 to 1 every 256 pixels, and each colour channel is
// multiplied by it, so no colour channel exceeds alpha. For pixel 300: alpha is 0.5 + 0.5 *
// 44/255, about 0.586, and red is that times 6/7, about 0.502.
FrameBuffer frame()
{
    FrameBuffer buffer(kWidth, kHeight);
    float* p = buffer.data();
    // The loop treats data() as pixelCount() consecutive groups of four floats, stepping p by one
    // pixel each turn.
    for (qint64 i = 0; i < buffer.pixelCount(); ++i, p += 4) {
        const float a = 0.5f + 0.5f * float(i % 256) / 255.0f;
        p[0] = a * float(i % 7) / 7.0f;
        p[1] = a * 0.5f;
        p[2] = a * float(i % 13) / 13.0f;
        p[3] = a;
    }
    return buffer;
}

// 8-bit RGBA bytes whose value mixes each byte's index with its 4096-byte block, so repeated rows
// differ. For byte 5000: 35000 + 1 = 35001, and 35001 & 0xff = 185.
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
    // Configures the scaler through AVOptions with equal source and destination sizes, so only the
    // pixel format changes; threads is the case's argument. ok records whether sws_init_context
    // accepted the pair. Both frames are allocated either way.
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
        // Alignment 0 lets FFmpeg choose, so linesize can be wider than the visible row.
        av_frame_get_buffer(source, 0);
        // Fills each plane the format has, stopping at the first null data pointer. Every byte up
        // to linesize is written, row padding included, with values masked to 0..127.
        for (int p = 0; p < AV_NUM_DATA_POINTERS && source->data[p]; ++p) {
            for (int y = 0; y < kHeight; ++y) {
                // The row offset is computed in 64 bits, and linesize is used as the row stride,
                // not the width.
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
    // Converts the whole frame; a negative return from sws_scale_frame means failure.
    bool run() { return sws_scale_frame(context, target, source) >= 0; }

    SwsContext* context = nullptr;
    AVFrame* source = nullptr;
    AVFrame* target = nullptr;
    bool ok = false;
};

void swsBench(benchmark::State& state, AVPixelFormat from, AVPixelFormat to)
{
    // The case's argument is the scaler's thread count.
    SwsRun sws(from, to, int(state.range(0)));
    // One untimed conversion first: if FFmpeg's build cannot set up or run this format pair, the
    // case is skipped rather than timing a failing call, and a working pair is warmed up.
    if (!sws.ok || !sws.run()) {
        state.SkipWithError("sws_scale cannot convert these formats");
        return;
    }
    for (auto _ : state)
        sws.run();
    // Items are pixels, so items per second compare directly with the conversions of ours below.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void toNv12(benchmark::State& state)
{
    // Built outside the loop, so only the conversion is timed.
    const FrameBuffer buffer = frame();
    // PoolThreads is constructed with the case's thread count and held for the whole loop.
    const PoolThreads threads(int(state.range(0)));
    // NV12 layout: a full-size luma plane at one byte per pixel, and one interleaved chroma plane
    // of half the rows at full width (1920 x 540 bytes); both strides are kWidth.
    std::vector<uchar> y(size_t(kWidth) * kHeight), uv(size_t(kWidth) * kHeight / 2);
    for (auto _ : state) {
        // A default ColorSpec, beside the flattened case below, which passes a background colour.
        px::toNv12(buffer, px::ColorSpec(), kWidth, kHeight, y.data(), kWidth, uv.data(), kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Over a background colour, as the encoders without alpha take the render's frames.
void toNv12Flattened(benchmark::State& state)
{
    const FrameBuffer buffer = frame();
    const PoolThreads threads(int(state.range(0)));
    // A dark grey background, passed to the conversion in place of the default ColorSpec.
    const px::ColorSpec flat(QColor(20, 20, 20));
    std::vector<uchar> y(size_t(kWidth) * kHeight), uv(size_t(kWidth) * kHeight / 2);
    for (auto _ : state) {
        px::toNv12(buffer, flat, kWidth, kHeight, y.data(), kWidth, uv.data(), kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void toYuv422p10(benchmark::State& state)
{
    const FrameBuffer buffer = frame();
    const PoolThreads threads(int(state.range(0)));
    // 10-bit samples take two bytes, so the luma stride is kWidth * 2. The 4:2:2 chroma planes
    // have half the width at two bytes each, which is also kWidth bytes per row, over all kHeight
    // rows.
    std::vector<uchar> y(size_t(kWidth) * kHeight * 2), u(size_t(kWidth) * kHeight), v(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        px::toYuv422p10(buffer, px::ColorSpec(), kWidth, kHeight, y.data(), kWidth * 2, u.data(), kWidth, v.data(),
                        kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void toYuv420p(benchmark::State& state)
{
    const FrameBuffer buffer = frame();
    const PoolThreads threads(int(state.range(0)));
    const px::ColorSpec flat(QColor(20, 20, 20));
    // 4:2:0 chroma planes are half width and half height: a quarter of the luma bytes each, with
    // stride kWidth / 2 = 960.
    std::vector<uchar> y(size_t(kWidth) * kHeight), u(size_t(kWidth) * kHeight / 4), v(size_t(kWidth) * kHeight / 4);
    for (auto _ : state) {
        // Flattened over the same grey as toNv12Flattened, using the 8-bit planar layout.
        px::toYuv420p(buffer, flat, kWidth, kHeight, y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Straight 8-bit RGBA, as the image sequences and the GIF writer take the frames.
void toImage8(benchmark::State& state)
{
    const FrameBuffer buffer = frame();
    const PoolThreads threads(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(px::toImage8(buffer, px::ColorSpec()));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The decoder-side conversions take bytes in and produce float frames, the reverse of the cases
// above.
void rgba64ToFrame(benchmark::State& state)
{
    const std::vector<uchar> bytes8 = rgba8();
    // Each 16-bit sample is two bytes: the pattern byte at i, and the byte at (i * 5) mod size. So
    // neither byte of a sample repeats the pattern of its neighbours.
    std::vector<uchar> bytes(bytes8.size() * 2);
    for (size_t i = 0; i < bytes8.size(); ++i) {
        bytes[2 * i] = bytes8[i];
        bytes[2 * i + 1] = bytes8[(i * 5) % bytes8.size()];
    }
    const PoolThreads threads(int(state.range(0)));
    const px::AlphaSpec alpha(1, Qt::black, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(px::rgba64ToFrame(bytes.data(), kWidth * 8, kWidth, kHeight, alpha, 0));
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

// FFmpeg's counterparts: planar float GBRA plays the float frame side, and packed RGBA or RGBA64
// the byte side, at the same size as our cases.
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
void swsFloatToYuv420p(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_YUV420P);
}
void swsFloatToRgba(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_GBRAPF32LE, AV_PIX_FMT_RGBA);
}
void swsRgba64ToFloat(benchmark::State& state)
{
    swsBench(state, AV_PIX_FMT_RGBA64LE, AV_PIX_FMT_GBRAPF32LE);
}

} // namespace

// Each case runs at 1, 2 and 8 threads and reports wall time, since work spread over threads would
// be summed by processor time.
#define MEDIA_BENCHMARK(name)                                                                                          \
    BENCHMARK(name)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->MinTime(kMinTime)->UseRealTime()->Unit(               \
        benchmark::kMillisecond)

// Each conversion of ours is registered just before the sws cases doing the same format change, so
// the report shows them together.
MEDIA_BENCHMARK(toNv12);
MEDIA_BENCHMARK(toNv12Flattened);
MEDIA_BENCHMARK(swsFloatToNv12);
MEDIA_BENCHMARK(swsRgbaToNv12);
MEDIA_BENCHMARK(toYuv422p10);
MEDIA_BENCHMARK(swsFloatToYuv422p10);
MEDIA_BENCHMARK(swsRgbaToYuv422p10);
MEDIA_BENCHMARK(toYuv420p);
MEDIA_BENCHMARK(swsFloatToYuv420p);
MEDIA_BENCHMARK(toImage8);
MEDIA_BENCHMARK(swsFloatToRgba);
MEDIA_BENCHMARK(rgba8ToFrame);
MEDIA_BENCHMARK(swsRgbaToFloat);
MEDIA_BENCHMARK(rgba64ToFrame);
MEDIA_BENCHMARK(swsRgba64ToFloat);

// BENCHMARK registrations run at static initialisation, so the cases registered further down this
// file still take part in this main.
BENCHMARK_MAIN();

// The video and audio readers on generated footage, each beside the ffmpeg program doing the same decode in the
// same run: a 1080p H.264 file of 300 frames with a key frame every 12, and 10 minutes of 44.1 kHz stereo FLAC.
#include "media/audio_reader.h"
#include "media/decode_cache.h"
#include "media/video_reader.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <random>
#include <span>

namespace {

// 300 frames at 30 fps, so the footage lasts 10 seconds.
constexpr int kVideoFrames = 300;
// Ten minutes of audio.
constexpr int kAudioSeconds = 600;

// Returns an empty string on success. Otherwise it returns a message: "not installed" when no
// ffmpeg is on the path, or ffmpeg's standard error when it exits non-zero or has not finished
// within 600 seconds. The -v error flag limits standard error to errors, and -y lets ffmpeg
// overwrite existing outputs without asking.
QString runFfmpeg(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return QStringLiteral("ffmpeg is not installed");
    QProcess process;
    process.start(program,
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError());
    return QString();
}

// Made once per run, removed at exit.
struct Footage
{
    // The video is generated first, and the audio only if the video succeeded, so error holds the
    // first failure. The file names lie inside the temporary directory.
    Footage()
    {
        video = dir.filePath(QStringLiteral("gop12-1080p.mp4"));
        audio = dir.filePath(QStringLiteral("ten-minutes.flac"));
        // The testsrc2 pattern at 1080p30 for 300 frames, encoded by libx264 veryfast with a group
        // of pictures of 12 and 4:2:0 pixels.
        error = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-frames:v"),
                           QString::number(kVideoFrames), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
                           QStringLiteral("12"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video});
        if (error.isEmpty())
            error = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(kAudioSeconds),
                               QStringLiteral("-ac"), QStringLiteral("2"), audio});
    }
    // Owns the generated files, which are removed with the directory when the static Footage is
    // destroyed at exit.
    QTemporaryDir dir;
    QString video;
    QString audio;
    QString error;
};

const Footage& footage()
{
    // Generated on the first call by any case and shared after that, so the footage is generated
    // once per process.
    static const Footage f;
    return f;
}

// Each run opens a reader afresh and reads count frames in order from its start; the starts are taken in turn.
void readInOrder(benchmark::State& state, std::span<const int> starts, int count)
{
    // A footage failure skips the case with ffmpeg's message instead of letting every open fail.
    if (!footage().error.isEmpty()) {
        state.SkipWithError(footage().error.toUtf8().constData());
        return;
    }
    qv::media::DecodeCache cache;
    qv::media::ReadOptions options;
    options.useCache = false;
    // Counts iterations, so each one takes the next start in turn.
    size_t run = 0;
    for (auto _ : state) {
        // Starts are taken round-robin: with kSeekTargets, runs 0 to 7 start at 37, 150, 101, 233,
        // 37, 150, 101 and 233.
        const int start = starts[run++ % starts.size()];
        // A new reader each iteration, so opening the file and the first seek are inside the timed
        // figure.
        qv::media::VideoReader reader(&cache);
        if (!reader.open(footage().video)) {
            state.SkipWithError("cannot open the footage");
            return;
        }
        // Reads frames start to start + count - 1. With start 233 and 60 frames that is 233 to
        // 292, inside the 300 frames.
        for (int i = start; i < start + count; ++i)
            benchmark::DoNotOptimize(reader.readFrame(i, options));
    }
    // Items are frames read, so items per second is decoded frames per second.
    state.SetItemsProcessed(state.iterations() * count);
}

void videoSequentialDecode(benchmark::State& state)
{
    // A single start at frame 0, reading all 300 frames once per iteration.
    static constexpr int kFromTheStart[] = {0};
    readInOrder(state, kFromTheStart, kVideoFrames);
}

void videoRandomSeek(benchmark::State& state)
{
    if (!footage().error.isEmpty()) {
        state.SkipWithError(footage().error.toUtf8().constData());
        return;
    }
    qv::media::DecodeCache cache;
    // One reader stays open for the whole case, so opening is not timed and each iteration is one
    // seek and one frame.
    qv::media::VideoReader reader(&cache);
    if (!reader.open(footage().video)) {
        state.SkipWithError("cannot open the footage");
        return;
    }
    qv::media::ReadOptions options;
    options.useCache = false;
    // A fixed seed gives the same sequence of frame indexes on every run; each index is uniform
    // over 0 to 299.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, kVideoFrames - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.readFrame(pick(random), options));
    state.SetItemsProcessed(state.iterations());
}

// After a seek: a reader opened afresh, a seek into the middle of a group of pictures (the decoder starts at the key
// frame before it) and two seconds read in order from there; the start moves round four places, run after run.
constexpr int kFramesAfterSeek = 60;
// With a key frame every 12 frames, these lie 1 (37 after 36), 6 (150 after 144), 5 (101 after 96)
// and 5 (233 after 228) frames past their key frames, so each seek also decodes frames that are
// not shown.
constexpr int kSeekTargets[] = {37, 150, 101, 233};

void videoSeekThenDecode(benchmark::State& state)
{
    readInOrder(state, kSeekTargets, kFramesAfterSeek);
}

// The anchor: the ffmpeg program's whole run, started and waited for, as manual time; argumentsFor gets the run's
// number.
void ffmpegAnchorRuns(benchmark::State& state, const std::function<QStringList(int)>& argumentsFor, qint64 items)
{
    // Same footage check as the reader cases, so a pair is skipped together when generation
    // failed.
    if (!footage().error.isEmpty()) {
        state.SkipWithError(footage().error.toUtf8().constData());
        return;
    }
    int run = 0;
    for (auto _ : state) {
        // Runs are numbered from 0, so an anchor can change its input from run to run as
        // readInOrder changes its start.
        const QStringList arguments = argumentsFor(run++);
        QElapsedTimer timer;
        timer.start();
        const QString error = runFfmpeg(arguments);
        // The timer spans process start to exit, so ffmpeg's startup and probing are part of the
        // anchor's figure. The time is recorded before the error check.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void ffmpegAnchor(benchmark::State& state, const QStringList& arguments, qint64 items)
{
    // The same argument list for every run.
    ffmpegAnchorRuns(
        state, [&arguments](int) { return arguments; }, items);
}

void ffmpegVideoDecode(benchmark::State& state)
{
    // -f null - decodes and converts to rgba without writing any output, so the figure is decoding
    // and conversion only.
    ffmpegAnchor(state,
                 {QStringLiteral("-benchmark"), QStringLiteral("-i"), footage().video, QStringLiteral("-pix_fmt"),
                  QStringLiteral("rgba"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                 kVideoFrames);
}

// The same decode with the reader's own scaler flags (exact chroma, accurate rounding, no resampling at full size).
void ffmpegVideoDecodeSameScaling(benchmark::State& state)
{
    ffmpegAnchor(state,
                 {QStringLiteral("-benchmark"), QStringLiteral("-i"), footage().video, QStringLiteral("-sws_flags"),
                  QStringLiteral("neighbor+full_chroma_int+accurate_rnd"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("rgba"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                 kVideoFrames);
}

// The same seek and frames by the ffmpeg program: -ss before the input seeks to the key frame before the time and
// decodes up to it, as the reader does.
void ffmpegSeekThenDecodeSameScaling(benchmark::State& state)
{
    ffmpegAnchorRuns(
        state,
        [](int run) {
            // Cycles the targets exactly as readInOrder does. Frame numbers become seconds at 30
            // fps, so 37 gives 1.233333.
            const int start = kSeekTargets[size_t(run) % std::size(kSeekTargets)];
            return QStringList{QStringLiteral("-benchmark"),
                               QStringLiteral("-ss"),
                               QString::number(start / 30.0, 'f', 6),
                               QStringLiteral("-i"),
                               footage().video,
                               QStringLiteral("-frames:v"),
                               QString::number(kFramesAfterSeek),
                               QStringLiteral("-sws_flags"),
                               QStringLiteral("neighbor+full_chroma_int+accurate_rnd"),
                               QStringLiteral("-pix_fmt"),
                               QStringLiteral("rgba"),
                               QStringLiteral("-f"),
                               QStringLiteral("null"),
                               QStringLiteral("-")};
        },
        kFramesAfterSeek);
}

void audioReadAt48k(benchmark::State& state)
{
    if (!footage().error.isEmpty()) {
        state.SkipWithError(footage().error.toUtf8().constData());
        return;
    }
    // 4800 sample frames per read, a tenth of a second at 48 kHz. The buffer holds two channels of
    // that many frames.
    constexpr qint64 chunk = 4800;
    std::vector<float> samples(2 * chunk);
    qint64 frames = 0;
    for (auto _ : state) {
        qv::media::AudioReader reader;
        // The reader is asked for 48 kHz, so the 44.1 kHz source is resampled, as the ffmpeg
        // anchor does with -ar.
        if (!reader.open(footage().audio, 48000)) {
            state.SkipWithError("cannot open the audio");
            return;
        }
        // Reads in chunks up to sampleCount. Negative returns count as zero, and frames accumulate
        // over all iterations, so items per second is the total over the total time.
        for (qint64 at = 0; at < reader.sampleCount(); at += chunk)
            frames += std::max<qint64>(0, reader.read(at, chunk, samples.data()));
    }
    state.SetItemsProcessed(frames);
}

void ffmpegAudioAt48k(benchmark::State& state)
{
    // Converts to 48 kHz stereo 32-bit float and discards the result. Items per run are 600 *
    // 48000 = 28,800,000 sample frames.
    ffmpegAnchor(state,
                 {QStringLiteral("-benchmark"), QStringLiteral("-i"), footage().audio, QStringLiteral("-ac"),
                  QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-c:a"),
                  QStringLiteral("pcm_f32le"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                 qint64(kAudioSeconds) * 48000);
}

} // namespace

// Whole-file decodes are long, so each runs a fixed three times. The ffmpeg anchors use manual
// time from ffmpegAnchorRuns.
BENCHMARK(videoSequentialDecode)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegVideoDecode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegVideoDecodeSameScaling)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Random seeks are short, so this case runs for at least two seconds rather than a fixed count.
BENCHMARK(videoRandomSeek)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(videoSeekThenDecode)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegSeekThenDecodeSameScaling)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(audioReadAt48k)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegAudioAt48k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Animated GIF: 48 frames of 1080p (a moving gradient with noise) through our encoder, per palette and dither mode,
// beside ffmpeg's palettegen then paletteuse on the same frames, piped to it raw, in the same run.
namespace {

// 48 frames, each 1920 x 1080.
constexpr int kGifFrames = 48;

const QList<QImage>& gifFrames()
{
    // Built once and shared by both GIF cases. The noise comes from the same linear congruential
    // step as elsewhere, seeded the same way, so every run gets identical frames.
    static const QList<QImage> frames = [] {
        QList<QImage> list;
        quint32 seed = 12345;
        for (int i = 0; i < kGifFrames; ++i) {
            QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
            for (int y = 0; y < kHeight; ++y) {
                uchar* p = image.scanLine(y);
                for (int x = 0; x < kWidth; ++x, p += 4) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top four bits give 0 to 15, so noise ranges from -8 to 7.
                    const int noise = int(seed >> 28) - 8;
                    // The horizontal ramp moves 12 pixels each frame, so consecutive frames differ
                    // everywhere.
                    const int shift = x + i * 12;
                    // For x = 960 in frame 0, 960 * 255 / 1920 = 127, plus noise, clamped to a
                    // byte.
                    p[0] = uchar(std::clamp((shift * 255 / kWidth) % 256 + noise, 0, 255));
                    p[1] = uchar(std::clamp(y * 255 / kHeight + noise, 0, 255));
                    // The division and modulo bind before the subtraction: at x = 0, y = 0 and
                    // frame 0 the value is 255 + noise, clamped to 255 or below.
                    p[2] = uchar(std::clamp(255 - (shift + y) * 255 / (kWidth + kHeight) % 256 + noise, 0, 255));
                    p[3] = 255;
                }
            }
            list.append(image);
        }
        return list;
    }();
    return frames;
}

void gifWriter(benchmark::State& state)
{
    const QList<QImage>& frames = gifFrames();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.gif"));
    qv::media::GifSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    // The two arguments choose the palette mode and the dither mode, 3 x 3 combinations.
    settings.paletteMode = int(state.range(0));
    settings.ditherMode = int(state.range(1));
    qint64 bytes = 0;
    for (auto _ : state) {
        // Removes the previous iteration's output before opening, so every run writes a new file.
        QFile::remove(path);
        qv::media::GifWriter writer;
        QString error;
        bool ok = writer.open(path, settings, &error);
        // Stops at the first failed frame, and error keeps that frame's message.
        for (int i = 0; ok && i < frames.size(); ++i)
            ok = writer.addFrame(frames[i], &error);
        if (!ok || !writer.finish(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        // Size of the last run's file, reported as a counter.
        bytes = writer.bytesWritten();
    }
    state.counters["bytes"] = double(bytes);
    // Items are pixels over all frames: 48 x 1920 x 1080, about 99.5 million per run.
    state.SetItemsProcessed(state.iterations() * kGifFrames * qint64(kWidth) * kHeight);
}

// Palette mode 0 is one palette over all frames (palettegen's full statistics), mode 2 one per frame (single
// statistics and paletteuse's new palette per frame); the scene mode has no ffmpeg counterpart.
void ffmpegGif(benchmark::State& state)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const QList<QImage>& frames = gifFrames();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ffmpeg.gif"));
    // Only palette argument 2 is per frame; argument 0 gathers statistics over all frames.
    const bool perFrame = state.range(0) == 2;
    // The dither argument indexes this table directly: 0 none, 1 floyd_steinberg, 2 bayer with
    // scale 3.
    const char* dithers[] = {"none", "floyd_steinberg", "bayer:bayer_scale=3"};
    // For palette 2 and dither 1 the filter reads:
    // split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=dither=floyd_steinberg:new=1.
    const QString filter =
        QStringLiteral("split[a][b];[a]palettegen=stats_mode=%1[p];[b][p]paletteuse=dither=%2%3")
            .arg(perFrame ? QStringLiteral("single") : QStringLiteral("full"), QLatin1String(dithers[state.range(1)]),
                 perFrame ? QStringLiteral(":new=1") : QString());
    // Raw RGBA frames of 1920 x 1080 at 30 fps arrive on standard input. The .gif suffix picks the
    // output format, and -y overwrites it each iteration.
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-y"),
                                QStringLiteral("-f"),
                                QStringLiteral("rawvideo"),
                                QStringLiteral("-pix_fmt"),
                                QStringLiteral("rgba"),
                                QStringLiteral("-s"),
                                QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                                QStringLiteral("-r"),
                                QStringLiteral("30"),
                                QStringLiteral("-i"),
                                QStringLiteral("-"),
                                QStringLiteral("-vf"),
                                filter,
                                path};
    for (auto _ : state) {
        QProcess process;
        process.start(ffmpeg, arguments);
        // If ffmpeg does not start, ok is false and no frames are written.
        bool ok = process.waitForStarted();
        for (int i = 0; ok && i < frames.size(); ++i) {
            // A Format_RGBA8888 row is 7680 bytes, already a multiple of 4, so constBits with
            // sizeInBytes is exactly one packed raw frame.
            process.write(reinterpret_cast<const char*>(frames[i].constBits()), frames[i].sizeInBytes());
            // Waits until each frame has drained into the pipe before writing the next, so at most
            // one frame is buffered. A 60-second stall ends the run as a failure.
            while (ok && process.bytesToWrite() > 0)
                ok = process.waitForBytesWritten(60000);
        }
        // Closing standard input is how ffmpeg learns that the input has ended; full-statistics
        // palette generation cannot produce its palette before that.
        process.closeWriteChannel();
        if (!ok || !process.waitForFinished(300000) || process.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    // Size of the last run's output file.
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.SetItemsProcessed(state.iterations() * kGifFrames * qint64(kWidth) * kHeight);
}

} // namespace

// Each combination encodes 48 frames of 1080p once, which is long enough to time as a single
// iteration.
BENCHMARK(gifWriter)
    ->ArgNames({"palette", "dither"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Only palette modes 0 and 2 have an ffmpeg filter counterpart.
BENCHMARK(ffmpegGif)
    ->ArgNames({"palette", "dither"})
    ->ArgsProduct({{0, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The media writer encoding 48 frames of 1080p per codec, beside the ffmpeg program encoding the same frames with the
// same encoder and options in the same run. ffmpeg reads them raw, already in the encoder's pixel format; the writer
// starts from float frames, so its figure includes the conversion.
#include "media/media_codecs_p.h"
#include "media/media_writer.h"

#include <QThread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kEncodeFrames = 48;
// 48 / 8 = 6 passes over the distinct frames: the writer indexes them with i % 8, and ffmpeg loops
// its raw file five more times.
constexpr int kDistinctFrames = 8; // looped six times by both sides

// A moving gradient with fine texture, so that the encoders have real work in every frame.
const std::vector<FrameBuffer>& encodeFrames()
{
    // Eight 1080p float frames. Alpha rises from 0.6 to 1 across the picture and moves 24 pixels
    // each frame, and every colour channel is multiplied by it.
    static const std::vector<FrameBuffer> frames = [] {
        std::vector<FrameBuffer> list;
        for (int f = 0; f < kDistinctFrames; ++f) {
            FrameBuffer buffer(kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y) {
                float* p = buffer.scanLine(y);
                for (int x = 0; x < kWidth; ++x, p += 4) {
                    // A hash of x, y and f, each multiplied by a fixed constant and combined with
                    // XOR. It gives per-pixel grain of up to 63/2048, about 0.031.
                    const quint32 hash = quint32(x) * 73856093u ^ quint32(y) * 19349663u ^ quint32(f) * 83492791u;
                    const float grain = float(hash % 64) / 2048.0f;
                    const float a = 0.6f + 0.4f * float((x + 24 * f) % kWidth) / kWidth;
                    p[0] = a * (0.1f + 0.7f * float((x + 24 * f) % kWidth) / kWidth + grain);
                    p[1] = a * (0.1f + 0.7f * float(y) / kHeight + grain);
                    p[2] = a * (0.5f + 0.3f * std::sin(float(x + y + 40 * f) * 0.01f));
                    p[3] = a;
                }
            }
            list.push_back(std::move(buffer));
        }
        return list;
    }();
    return frames;
}

// codec drives the writer; suffix picks the container for both sides; format is the pixel format
// the raw frames are written in for ffmpeg; options are ffmpeg's encoder arguments.
struct EncodeCase
{
    qv::media::VideoCodec codec;
    const char* suffix;
    AVPixelFormat format;
    QStringList options;
};

EncodeCase encodeCase(int index)
{
    using namespace qv::media;
    // Tags ffmpeg's output BT.709 with TV range. These are added to the four YUV cases, not to the
    // QuickTime Animation case.
    const QStringList bt709{QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
                            QStringLiteral("-color_trc"),       QStringLiteral("bt709"),
                            QStringLiteral("-colorspace"),      QStringLiteral("bt709"),
                            QStringLiteral("-color_range"),     QStringLiteral("tv")};
    // The bit rate that detail::videoBitRate gives for this codec at 1920 x 1080, so ffmpeg
    // targets the same figure.
    auto bitRate = [](VideoCodec codec) {
        VideoSettings settings;
        settings.codec = codec;
        return QString::number(detail::videoBitRate(settings, QSize(kWidth, kHeight)));
    };
    // A group of pictures of 60 with no B-frames. +faststart moves the index to the front after
    // encoding, so that rewrite is inside the anchor's time.
    const QStringList h26x{QStringLiteral("-g"), QStringLiteral("60"),        QStringLiteral("-bf"),
                           QStringLiteral("0"),  QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    // The machine's ideal thread count clamped to 1..16: 4 stays 4, and 32 becomes 16.
    const QString proresThreads = QString::number(std::clamp(QThread::idealThreadCount(), 1, 16));
    switch (index) {
    case 0:
        // H.264 by libx264, from NV12 raw frames.
        return {
            H264Codec, "mp4", AV_PIX_FMT_NV12,
            QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-b:v"), bitRate(H264Codec)} +
                h26x + bt709};
    case 1:
        // HEVC by libx265 from 8-bit planar 4:2:0, with x265's own logging limited to errors.
        return {HevcCodec, "mp4", AV_PIX_FMT_YUV420P,
                QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-b:v"),
                            bitRate(HevcCodec), QStringLiteral("-x265-params"), QStringLiteral("log-level=error")} +
                    h26x + bt709};
    case 2:
    case 3:
        // Index 2 is ProRes 422 HQ from 10-bit 4:2:2, and index 3 is ProRes 4444 from 10-bit 4:4:4
        // with alpha; both use prores_ks with the apl0 vendor tag.
        return {index == 2 ? ProRes422HqCodec : ProRes4444Codec, "mov",
                index == 2 ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUVA444P10LE,
                QStringList{QStringLiteral("-c:v"), QStringLiteral("prores_ks"), QStringLiteral("-profile:v"),
                            index == 2 ? QStringLiteral("hq") : QStringLiteral("4444"), QStringLiteral("-vendor"),
                            QStringLiteral("apl0"), QStringLiteral("-threads"), proresThreads,
                            QStringLiteral("-movflags"), QStringLiteral("+faststart")} +
                    bt709};
    default:
        // Any other index (4 in the registered range) is QuickTime Animation, qtrle from 8-bit
        // ARGB, with a key frame every 30 frames.
        return {QuickTimeAnimationCodec, "mov", AV_PIX_FMT_ARGB,
                QStringList{QStringLiteral("-c:v"), QStringLiteral("qtrle"), QStringLiteral("-g"), QStringLiteral("30"),
                            QStringLiteral("-movflags"), QStringLiteral("+faststart")}};
    }
}

qv::media::VideoSettings encodeSettings(const EncodeCase& c)
{
    qv::media::VideoSettings settings;
    settings.codec = c.codec;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRate = {30, 1};
    // Alpha is on only for codecs that codecSupportsAlpha reports as supporting it.
    settings.alpha = qv::media::codecSupportsAlpha(c.codec);
    return settings;
}

void mediaWriterEncode(benchmark::State& state)
{
    const EncodeCase c = encodeCase(int(state.range(0)));
    const std::vector<FrameBuffer>& frames = encodeFrames();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("writer.%1").arg(QLatin1String(c.suffix)));
    qint64 bytes = 0;
    for (auto _ : state) {
        qv::media::MediaWriter writer;
        // The output path is reused each iteration.
        bool ok = writer.open(path, encodeSettings(c), {});
        for (int i = 0; ok && i < kEncodeFrames; ++i)
            ok = writer.writeFrame(frames[size_t(i % kDistinctFrames)]);
        if (!ok || !writer.finish()) {
            // A failed open, frame or finish skips the case with the writer's own error string.
            state.SkipWithError(qPrintable(writer.errorString()));
            return;
        }
        bytes = writer.bytesWritten();
    }
    state.SetLabel(qPrintable(qv::media::videoCodecDisplayName(c.codec)));
    state.counters["bytes"] = double(bytes);
    // kIsRate divides by the run's time, so 48 frames in 1.6 seconds reports 30 fps.
    state.counters["fps"] = benchmark::Counter(double(state.iterations() * kEncodeFrames), benchmark::Counter::kIsRate);
}

// The distinct frames converted by the writer's own conversions, packed as ffmpeg's rawvideo reads them.
QString writeRawFrames(const QString& path, const EncodeCase& c)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const qv::media::VideoSettings settings = encodeSettings(c);
    // The background from the writer's settings flattens the formats without alpha. The
    // YUVA444P10LE case and the default ARGB case use a default ColorSpec instead.
    const px::ColorSpec flat(settings.background);
    AVFrame* f = av_frame_alloc();
    f->format = c.format;
    f->width = kWidth;
    f->height = kHeight;
    // Alignment 0 can pad the planes' strides. The conversions write with FFmpeg's line sizes, and
    // av_image_copy_to_buffer then packs the rows with alignment 1, the unpadded layout that
    // rawvideo reads.
    av_frame_get_buffer(f, 0);
    // Bytes in one packed frame. For NV12 at 1920 x 1080 that is 2,073,600 luma plus 1,036,800
    // chroma, 3,110,400 in all.
    const int size = av_image_get_buffer_size(c.format, kWidth, kHeight, 1);
    QByteArray packed(size, Qt::Uninitialized);
    // Only the eight distinct frames are written; ffmpeg's -stream_loop replays them.
    for (const FrameBuffer& frame : encodeFrames()) {
        switch (c.format) {
        case AV_PIX_FMT_NV12:
            px::toNv12(frame, flat, kWidth, kHeight, f->data[0], f->linesize[0], f->data[1], f->linesize[1]);
            break;
        case AV_PIX_FMT_YUV420P:
            px::toYuv420p(frame, flat, kWidth, kHeight, f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                          f->data[2], f->linesize[2]);
            break;
        case AV_PIX_FMT_YUV422P10LE:
            px::toYuv422p10(frame, flat, kWidth, kHeight, f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                            f->data[2], f->linesize[2]);
            break;
        case AV_PIX_FMT_YUVA444P10LE:
            px::toYuva444p10(frame, px::ColorSpec(), kWidth, kHeight, f->data[0], f->linesize[0], f->data[1],
                             f->linesize[1], f->data[2], f->linesize[2], f->data[3], f->linesize[3]);
            break;
        default:
            // ARGB is the only remaining format, used by the QuickTime Animation case.
            px::toArgb8(frame, px::ColorSpec(), kWidth, kHeight, f->data[0], f->linesize[0]);
            break;
        }
        av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(packed.data()), size, f->data, f->linesize, c.format, kWidth,
                                kHeight, 1);
        file.write(packed);
    }
    av_frame_free(&f);
    return QString();
}

void ffmpegEncode(benchmark::State& state)
{
    const EncodeCase c = encodeCase(int(state.range(0)));
    const QTemporaryDir dir;
    // The raw file is converted and written before the loop, so that work is outside the anchor's
    // time.
    const QString raw = dir.filePath(QStringLiteral("frames.raw"));
    QString error = writeRawFrames(raw, c);
    // -stream_loop 5 (48 / 8 - 1) plays the eight-frame file six times, and -frames:v 48 caps the
    // output.
    const QStringList arguments =
        QStringList{QStringLiteral("-f"),           QStringLiteral("rawvideo"),
                    QStringLiteral("-pix_fmt"),     QString::fromLatin1(av_get_pix_fmt_name(c.format)),
                    QStringLiteral("-s"),           QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                    QStringLiteral("-r"),           QStringLiteral("30"),
                    QStringLiteral("-stream_loop"), QString::number(kEncodeFrames / kDistinctFrames - 1),
                    QStringLiteral("-i"),           raw,
                    QStringLiteral("-frames:v"),    QString::number(kEncodeFrames)} +
        c.options + QStringList{dir.filePath(QStringLiteral("ffmpeg.%1").arg(QLatin1String(c.suffix)))};
    for (auto _ : state) {
        // Without raw frames, the loop ends at once and the case is skipped with the write error.
        if (!error.isEmpty())
            break;
        QElapsedTimer timer;
        timer.start();
        error = runFfmpeg(arguments);
        // Wall time around the whole ffmpeg process, recorded even for a run that then fails.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    state.SetLabel(qPrintable(qv::media::videoCodecDisplayName(c.codec)));
    // Size of ffmpeg's output, to compare with the writer's bytes counter.
    state.counters["bytes"] =
        double(QFileInfo(dir.filePath(QStringLiteral("ffmpeg.%1").arg(QLatin1String(c.suffix)))).size());
    state.counters["fps"] = benchmark::Counter(double(state.iterations() * kEncodeFrames), benchmark::Counter::kIsRate);
}

} // namespace

// codec: 0 H.264, 1 HEVC, 2 ProRes 422 HQ, 3 ProRes 4444 with alpha, 4 QuickTime Animation with alpha.
BENCHMARK(mediaWriterEncode)
    ->ArgName("codec")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Manual time, from the timer around each ffmpeg run.
BENCHMARK(ffmpegEncode)
    ->ArgName("codec")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// PNG output of a 3840x2160 picture like a rendered title (a gradient under turned, faded rectangles and a band of
// fine detail), ours at a level beside Qt's writer at its default, in the same run.
#include "media/deflate_encoder.h"
#include "media/png_encoder.h"

#include <QBuffer>
#include <QPen>
#include <QtEndian>

#include <zlib.h>

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

QImage titlePicture()
{
    // A 4K RGB32 picture: a diagonal gradient, ten rotated translucent rectangles that grow with
    // i, and a band of 1-pixel vertical lines.
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ramp(0, 0, 3840, 2160);
    ramp.setColorAt(0, QColor(20, 24, 60));
    ramp.setColorAt(1, QColor(200, 90, 40));
    painter.fillRect(image.rect(), ramp);
    for (int i = 0; i < 10; ++i) {
        painter.save();
        painter.translate(400 + 320 * i, 300 + 150 * i);
        painter.rotate(7 * i);
        painter.setOpacity(0.4 + 0.05 * i);
        // The rectangle is centred on the translated origin, so the rotation turns it about its
        // own centre. For i = 0 it is 480 x 360 around (400, 300).
        painter.fillRect(QRect(-240 - 20 * i, -180 - 10 * i, 480 + 40 * i, 360 + 20 * i),
                         QColor::fromHsv(36 * i, 180, 230));
        painter.restore();
    }
    for (int x = 0; x < 3840; x += 3)
        painter.fillRect(QRect(x, 1900, 1, 120), QColor(255, 255, 255, (x * 37) & 0xff));
    painter.end();
    return image;
}

void pngEncode(benchmark::State& state)
{
    const QImage image = titlePicture();
    // The second argument is the thread count, held for the whole loop.
    const PoolThreads threads(int(state.range(1)));
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = qv::media::encodePng(image, int(state.range(0))).size();
    state.counters["encoded_bytes"] = double(bytes);
}

void qtPngWriter(benchmark::State& state)
{
    const QImage image = titlePicture();
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Qt's writer at its default settings, into a fresh in-memory buffer each iteration.
        image.save(&buffer, "PNG");
        size = bytes.size();
    }
    state.counters["encoded_bytes"] = double(size);
}

// Pictures for the deflate pair: the 4K title-like picture, a 1080p frame like the render queue's scene (solids,
// some overlapping, and a line of letter-like strokes over black), and a 1080p Mandelbrot set, whose fine detail gives
// the search the most to do.
QImage deflatePicture(int which)
{
    if (which == 0)
        return titlePicture().convertToFormat(QImage::Format_RGB888);
    QImage image(1920, 1080, QImage::Format_RGB888);
    if (which == 1) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 8; ++i) {
            painter.setOpacity(0.6 + 0.05 * i);
            // Rectangle corners are placed around the frame's centre on a path of radii 700 and
            // 380, and the rectangles grow with i.
            painter.fillRect(QRectF(960 + 700 * std::sin(0.7 + i) - 100, 540 + 380 * std::cos(1.0 + i) - 75,
                                    200 + 60 * i, 150 + 40 * i),
                             QColor::fromHsvF(i / 8.0, 0.7, 0.9));
        }
        // Letter-like strokes in place of text, which would need the font system.
        painter.setOpacity(1.0);
        painter.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 20; ++i) {
            const double x = 260 + 36 * i;
            if (i % 3 == 0)
                painter.drawEllipse(QRectF(x, 490, 30, 70));
            else
                painter.drawLine(QPointF(x, 480 + 4 * (i % 5)), QPointF(x + 22 - 3 * (i % 4), 560));
        }
        return image;
    }
    for (int y = 0; y < 1080; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < 1920; ++x) {
            // The view spans -2.2 to 1.0 on the real axis and -1 to 1 on the imaginary axis.
            const double cr = -2.2 + 3.2 * x / 1920.0, ci = -1.0 + 2.0 * y / 1080.0;
            double zr = 0, zi = 0;
            int n = 0;
            // Counts iterations up to 255 or until the point escapes past radius 2.
            for (; n < 255 && zr * zr + zi * zi < 4.0; ++n) {
                const double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
            }
            // Products wrap in uchar: n = 255 gives red 1785 & 0xff = 249.
            row[3 * x] = uchar(n * 7);
            row[3 * x + 1] = uchar(n * 13);
            row[3 * x + 2] = uchar(n * 29);
        }
    }
    return image;
}

// The picture's filtered rows, as the PNG encoder deflates them: its own output inflated again.
std::vector<uchar> filteredRows(const QImage& image)
{
    // Encoded at encodePng's default level; only the filtered data matters here.
    const QByteArray png = qv::media::encodePng(image);
    QByteArray stream;
    // Skips the 8-byte PNG signature. Each chunk is a big-endian length, a type, its data and a
    // CRC, hence 12 bytes beyond the data. The IDAT data is joined into one zlib stream.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (std::memcmp(png.constData() + at + 4, "IDAT", 4) == 0)
            stream.append(png.constData() + at + 8, qsizetype(length));
        at += 12 + qsizetype(length);
    }
    // Each row is a filter byte plus 3 bytes per pixel. At 1920 x 1080 that is 5761 x 1080 =
    // 6,221,880 bytes.
    std::vector<uchar> rows(size_t(image.height()) * size_t(image.width() * 3 + 1));
    uLongf size = uLongf(rows.size());
    // Any zlib error, including output larger than expected, clears rows, and the case is then
    // skipped.
    if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())) !=
        Z_OK)
        rows.clear();
    return rows;
}

// One thread deflates the filtered rows in the encoder's 256 KB stripes at a level, ours or zlib's; each stripe
// ends on a byte boundary and all but the last stay open, as in a PNG. range(0): level; range(1): picture.
void deflateStripes(benchmark::State& state, bool zlib)
{
    const std::vector<uchar> rows = filteredRows(deflatePicture(int(state.range(1))));
    if (rows.empty()) {
        state.SkipWithError("the picture did not round-trip");
        return;
    }
    const int level = int(state.range(0));
    const qsizetype stripe = 256 * 1024;
    // One output buffer of the encoder's bound for a stripe plus 4096 bytes, reused by both sides
    // for every stripe.
    std::vector<uchar> out(size_t(qv::media::DeflateEncoder::bound(stripe)) + 4096);
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        qv::media::DeflateEncoder ours(level);
        z_stream z{};
        if (zlib)
            deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        for (size_t at = 0; at < rows.size(); at += size_t(stripe)) {
            const size_t length = std::min(rows.size() - at, size_t(stripe));
            // 6,221,880 bytes give 24 stripes: 23 full ones of 262,144 bytes and a last one of
            // 192,568.
            const bool last = at + length == rows.size();
            if (zlib) {
                // Resetting per stripe makes each zlib stripe start without earlier history, and
                // total_out then counts this stripe alone.
                deflateReset(&z);
                z.next_in = const_cast<Bytef*>(rows.data() + at);
                z.avail_in = uInt(length);
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                // Z_SYNC_FLUSH ends a stripe on a byte boundary with the stream left open; only
                // the last stripe gets Z_FINISH and the final block.
                deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
                bytes += qsizetype(z.total_out);
            } else {
                // compress returns the bytes written for this stripe; last tells it that this
                // stripe ends the stream.
                bytes += ours.compress(rows.data() + at, qsizetype(length), last, out.data());
            }
        }
        if (zlib)
            deflateEnd(&z);
    }
    // bytes_in is the filtered size, and bytes_out the last run's compressed total.
    state.counters["bytes_in"] = double(rows.size());
    state.counters["bytes_out"] = double(bytes);
}

void deflateOurs(benchmark::State& state)
{
    deflateStripes(state, false);
}

void zlibDeflate(benchmark::State& state)
{
    deflateStripes(state, true);
}

} // namespace

// picture: 0 the 4K title-like picture, 1 a 1080p frame of solids and text, 2 a 1080p Mandelbrot set.
BENCHMARK(deflateOurs)->ArgNames({"level", "picture"})->ArgsProduct({{1, 6}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
// Levels 1 and 6 over all three pictures, the same grid as deflateOurs, so each pair lines up in
// the report.
BENCHMARK(zlibDeflate)->ArgNames({"level", "picture"})->ArgsProduct({{1, 6}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
// Five levels, each at 1 and 8 threads, in wall time, since the threaded work would otherwise be
// summed.
BENCHMARK(pngEncode)
    ->ArgNames({"level", "threads"})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(qtPngWriter)->UseRealTime()->Unit(benchmark::kMillisecond);
