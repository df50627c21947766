// What a worker pays for a progress report, alone and with seven other reporting threads; footage frames of a
// 1080p H.264 file drawn by eight threads through the footage provider, beside one video reader alone; and a
// render-queue item rendered and encoded with several frames in flight, beside the ffmpeg program encoding alone; a
// PNG sequence beside the same frames rendered alone.
#include "core/frame_buffer.h"
#include "effects/built_in_effects.h"
#include "media/decode_cache.h"
#include "media/reader_counters_p.h"
#include "media/video_reader.h"
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "render/renderer.h"
#include "services/footage_provider_impl.h"
#include "services/footage_provider_impl_p.h"
#include "services/render_queue_item_render_p.h"
#include "services/task_manager.h"
#include "services/worker_pool.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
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

constexpr int kClipFrames = 240;
constexpr int kFramesPerIteration = 48;

// 240 frames of 1920 x 1080 at 25 fps, a key frame every second, made once per run with the ffmpeg program.
QString clipPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("clip1080.mp4"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return QString();
        const QStringList arguments = {QStringLiteral("-v"),        QStringLiteral("error"),
                                       QStringLiteral("-f"),        QStringLiteral("lavfi"),
                                       QStringLiteral("-i"),        QStringLiteral("testsrc2=size=1920x1080:rate=25"),
                                       QStringLiteral("-frames:v"), QString::number(kClipFrames),
                                       QStringLiteral("-c:v"),      QStringLiteral("libx264"),
                                       QStringLiteral("-preset"),   QStringLiteral("veryfast"),
                                       QStringLiteral("-g"),        QStringLiteral("25"),
                                       QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
                                       QStringLiteral("-y"),        file};
        return QProcess::execute(ffmpeg, arguments) == 0 ? file : QString();
    }();
    return path;
}

qv::model::Item clipItem()
{
    qv::model::Item item;
    item.id = 1;
    item.type = qv::model::ItemTypeFootage;
    item.footage.kind = qv::model::FootageKindVideo;
    item.footage.path = clipPath();
    item.footage.width = 1920;
    item.footage.height = 1080;
    item.footage.frameRate = {25, 1};
    item.footage.hasVideo = true;
    return item;
}

// Eight threads take the next frame number from one counter, as render workers take a playing composition's
// frames, and ask one provider for it at full size. Each iteration carries on where the last stopped, wrapping at the
// end of the clip, so the readers stay warm.
void providerEightThreads(benchmark::State& state)
{
    const qv::model::Item item = clipItem();
    if (item.footage.path.isEmpty()) {
        state.SkipWithError("the ffmpeg program could not make the clip");
        return;
    }
    constexpr int kThreads = 8;
    qv::services::FootageProviderImpl provider;
    std::atomic<qint64> next{0};
    std::atomic<int> failures{0};
    qint64 frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const qint64 end = next.load() + kFramesPerIteration;
        std::latch ready(kThreads + 1);
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&] {
                ready.count_down();
                for (qint64 n = next++; n < end; n = next++) {
                    const qint64 index = n % kClipFrames;
                    if (provider.frame(item, index / 25.0, QSize(1920, 1080), nullptr).isNull())
                        ++failures;
                }
            });
        }
        const auto start = std::chrono::steady_clock::now();
        ready.arrive_and_wait();
        for (std::thread& worker : workers)
            worker.join();
        next.store(end);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        frames += kFramesPerIteration;
    }
    const qv::media::detail::ReaderCounters counters = qv::services::readerCounters(provider);
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["seeks_per_decoded"] =
        counters.decodedFrames > 0 ? double(counters.seeks) / double(counters.decodedFrames) : 0.0;
    state.counters["readers"] = qv::services::detail::idleReaders(provider, item.footage.path);
    state.counters["failures"] = failures.load();
}

// The same frames in order from one reader on one thread, with a decode cache of its own.
void oneVideoReader(benchmark::State& state)
{
    const QString path = clipPath();
    if (path.isEmpty()) {
        state.SkipWithError("the ffmpeg program could not make the clip");
        return;
    }
    qv::media::DecodeCache cache;
    qv::media::VideoReader reader(&cache);
    if (!reader.open(path)) {
        state.SkipWithError("the clip cannot be opened");
        return;
    }
    qint64 next = 0;
    qint64 frames = 0;
    int failures = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerIteration; ++i, ++next) {
            if (!reader.readFrame(next % kClipFrames, qv::media::ReadOptions()).ok())
                ++failures;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        frames += kFramesPerIteration;
    }
    const qv::media::detail::ReaderCounters counters = qv::media::readerCounters(reader);
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["seeks_per_decoded"] =
        counters.decodedFrames > 0 ? double(counters.seeks) / double(counters.decodedFrames) : 0.0;
    state.counters["failures"] = failures;
}

// A composition rendered and written by the render queue's item render: 300 frames of 1920 x 1080 at 30 fps with
// moving solids, a text layer and a Gaussian blur whose strength changes every frame, written as H.264 and as ProRes
// 422 with 1, 2, 4 … cores frames in flight. The anchor is the ffmpeg program encoding frames of the same composition,
// read as raw RGBA from a file, with the same encoder settings: what encoding alone costs, so the gap between the
// two is what rendering adds once the frames in flight hide it.
constexpr qint64 kRenderFrames = 300;
constexpr int kAnchorDistinctFrames = 10; // looped by the anchor to kRenderFrames
constexpr qint64 kRenderBitRate = 10000000;
constexpr qv::model::Id kRenderComp = 1;

qv::model::ProjectSnapshot renderScene()
{
    using namespace qv::model;
    qv::effects::registerBuiltInEffects();
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kRenderComp;
    composition->size = QSize(1920, 1080);
    composition->duration = 10.0;
    composition->workArea = {0.0, 10.0};
    auto compItem = std::make_shared<Item>();
    compItem->id = kRenderComp;
    compItem->type = ItemTypeComposition;
    compItem->name = QStringLiteral("Bench");
    compItem->composition = composition;
    data->items.append(compItem);

    Layer text = schema::makeLayer(LayerTypeText);
    text.id = 100;
    text.out = 10.0;
    CharacterStyle style;
    style.font = QStringLiteral("Liberation Sans");
    style.fontSize = 96;
    setPropertyValue(text.text.properties, u"sourceText",
                     QVariant::fromValue(schema::makeTextDocument(QStringLiteral("Frayline render queue"), style)));
    setPropertyValue(text.transform, u"position", QPointF(260, 560));
    Effect blur = schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
    blur.id = 101;
    if (Property* blurriness = findMutableProperty(blur.params, u"blurriness"))
        blurriness->expression = QStringLiteral("6 + 4 * Math.sin(time * 3)");
    text.effects.append(blur);
    composition->layers.append(std::make_shared<const Layer>(text));

    for (int i = 0; i < 8; ++i) {
        const Id solidId = 10 + i;
        auto solid = std::make_shared<Item>();
        solid->id = solidId;
        solid->type = ItemTypeSolid;
        solid->name = QStringLiteral("Solid %1").arg(i);
        solid->solidSize = QSize(200 + 60 * i, 150 + 40 * i);
        solid->solidColor = QColor::fromHsvF(i / 8.0, 0.7, 0.9);
        data->items.append(solid);
        Layer layer = schema::makeLayer(LayerTypeSolid);
        layer.id = 200 + i;
        layer.source = solidId;
        layer.out = 10.0;
        setPropertyValue(layer.transform, u"opacity", 60.0 + 5 * i);
        Property* position = findMutableProperty(layer.transform, u"position");
        position->expression =
            QStringLiteral("[960 + 700 * Math.sin(time * 0.7 + %1), 540 + 380 * Math.cos(time + %1)]").arg(i);
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    std::sort(data->items.begin(), data->items.end(),
              [](const std::shared_ptr<const Item>& a, const std::shared_ptr<const Item>& b) { return a->id < b->id; });
    return ProjectSnapshot(std::move(data));
}

qv::services::RenderItem renderBenchItem(int codec)
{
    qv::services::RenderItem item;
    item.id = 1;
    item.comp = kRenderComp;
    item.compName = QStringLiteral("Bench");
    item.settings.range = qv::services::RangeCustom;
    item.settings.customEnd = double(kRenderFrames) / 30.0;
    item.output.format = codec == 0 ? qv::services::FormatMp4 : qv::services::FormatMov;
    item.output.codec = codec == 0 ? qv::media::H264Codec : qv::media::ProRes422Codec;
    item.output.bitRate = kRenderBitRate;
    item.output.audio = false;
    item.output.normalize();
    item.path = QStringLiteral("bench");
    return item;
}

// A renderer and the queue's waiting state for one item render at a time.
struct QueueRender
{
    explicit QueueRender(int inFlight)
    {
        qv::services::workerPool(inFlight + 2);
        qv::render::Renderer::Options options;
        options.cacheBytes = 805306368;
        renderer = std::make_unique<qv::render::Renderer>(nullptr, options);
        context.renderer = renderer.get();
        context.jobs = &jobs;
        context.framesInFlight = inFlight;
        context.stop = &stop;
        context.paused = &paused;
        context.mutex = &mutex;
        context.wake = &wake;
    }
    ~QueueRender() { jobs.wait(); }

    // The wall time of one render, or a negative time after a failure (the outcome's log set as the error).
    double render(benchmark::State& state, const qv::services::RenderItem& item,
                  const qv::model::ProjectSnapshot& snapshot, const QString& path)
    {
        QElapsedTimer timer;
        timer.start();
        const qv::services::Outcome outcome =
            qv::services::renderItem(item, snapshot, path, QDateTime::currentDateTime(), context);
        if (outcome.status != qv::services::StatusDone) {
            state.SkipWithError(qPrintable(outcome.log.join(QLatin1Char(' '))));
            return -1.0;
        }
        return double(timer.nsecsElapsed()) / 1e9;
    }

    std::unique_ptr<qv::render::Renderer> renderer;
    qv::services::JobGroup jobs;
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::mutex mutex;
    std::condition_variable wake;
    qv::services::ItemRenderContext context;
};

// codec 0: H.264, 1: ProRes 422; range(1): frames in flight.
void renderQueueItem(benchmark::State& state)
{
    const int codec = int(state.range(0));
    const qv::model::ProjectSnapshot snapshot = renderScene();
    qv::services::RenderItem item = renderBenchItem(codec);
    item.conflict = qv::services::ConflictOverwrite;
    QueueRender queue(int(state.range(1)));
    const QTemporaryDir dir;
    const QString path = dir.filePath(codec == 0 ? QStringLiteral("bench.mp4") : QStringLiteral("bench.mov"));
    for (auto _ : state) {
        const double seconds = queue.render(state, item, snapshot, path);
        if (seconds < 0.0)
            return;
        state.SetIterationTime(seconds);
    }
    state.SetLabel(codec == 0 ? "H.264" : "ProRes 422");
    state.counters["fps"] = benchmark::Counter(double(state.iterations() * kRenderFrames), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFileInfo(path).size());
}

// The scene's first two seconds as a PNG sequence through the render queue, beside the same frames rendered and let
// go: what the sequence adds is the conversion, the encoding and the files. Both use every core the process may run
// on (taskset narrows it), one frame in flight per core.
constexpr int kSequenceFrames = 60;

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

void renderQueuePngSequence(benchmark::State& state)
{
    const qv::model::ProjectSnapshot snapshot = renderScene();
    qv::services::RenderItem item = renderBenchItem(0);
    item.settings.customEnd = double(kSequenceFrames) / 30.0;
    item.output.format = qv::services::FormatPngSequence;
    item.output.alpha = state.range(0) != 0;
    item.output.normalize();
    item.conflict = qv::services::ConflictOverwrite;
    QueueRender queue(usableCores());
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame_[####].png"));
    // The first render fills the caches, as the bare frames' first pass does.
    if (queue.render(state, item, snapshot, path) < 0.0)
        return;
    for (auto _ : state) {
        const double seconds = queue.render(state, item, snapshot, path);
        if (seconds < 0.0)
            return;
        state.SetIterationTime(seconds);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations() * kSequenceFrames), benchmark::Counter::kIsRate);
}

void bareSequenceFrames(benchmark::State& state)
{
    const qv::model::ProjectSnapshot snapshot = renderScene();
    const int cores = usableCores();
    qv::services::workerPool(cores + 2);
    qv::render::Renderer::Options options;
    options.cacheBytes = 805306368;
    qv::render::Renderer renderer(nullptr, options);
    const auto pass = [&] {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < cores; ++t) {
            threads.emplace_back([&] {
                for (int frame = next++; frame < kSequenceFrames; frame = next++) {
                    qv::render::RenderRequest request;
                    request.snapshot = snapshot;
                    request.compId = kRenderComp;
                    request.time = frame / 30.0;
                    request.framesForOutput = true;
                    request.probationWindow = (cores + 2.5) / 30.0;
                    benchmark::DoNotOptimize(renderer.render(request).image.constData());
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    };
    pass();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        pass();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations() * kSequenceFrames), benchmark::Counter::kIsRate);
}

// The first frames of the composition, rendered once, as 8-bit RGBA over black, one after another.
QString writeRawScene(const QString& path)
{
    const qv::model::ProjectSnapshot snapshot = renderScene();
    qv::render::Renderer renderer(nullptr, {});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    for (int i = 0; i < kAnchorDistinctFrames; ++i) {
        qv::render::RenderRequest request;
        request.snapshot = snapshot;
        request.compId = kRenderComp;
        request.time = i / 30.0;
        const QImage image =
            renderer.render(request).image.toOpaqueImage(Qt::black).convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull())
            return QStringLiteral("frame %1 did not render").arg(i);
        for (int y = 0; y < image.height(); ++y)
            file.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4);
    }
    return QString();
}

void ffmpegEncodeScene(benchmark::State& state)
{
    const int codec = int(state.range(0));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.rgba"));
    const QString error = writeRawScene(raw);
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QStringList bt709{QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
                            QStringLiteral("-color_trc"),       QStringLiteral("bt709"),
                            QStringLiteral("-colorspace"),      QStringLiteral("bt709"),
                            QStringLiteral("-color_range"),     QStringLiteral("tv")};
    const QString output = dir.filePath(codec == 0 ? QStringLiteral("ffmpeg.mp4") : QStringLiteral("ffmpeg.mov"));
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-f"),
                          QStringLiteral("rawvideo"),
                          QStringLiteral("-pix_fmt"),
                          QStringLiteral("rgba"),
                          QStringLiteral("-s"),
                          QStringLiteral("1920x1080"),
                          QStringLiteral("-r"),
                          QStringLiteral("30"),
                          QStringLiteral("-stream_loop"),
                          QString::number(kRenderFrames / kAnchorDistinctFrames - 1),
                          QStringLiteral("-i"),
                          raw,
                          QStringLiteral("-frames:v"),
                          QString::number(kRenderFrames)};
    if (codec == 0) {
        arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
                  << QStringLiteral("nv12") << QStringLiteral("-b:v") << QString::number(kRenderBitRate)
                  << QStringLiteral("-g") << QStringLiteral("60") << QStringLiteral("-bf") << QStringLiteral("0");
    } else {
        arguments << QStringLiteral("-c:v") << QStringLiteral("prores_ks") << QStringLiteral("-profile:v")
                  << QStringLiteral("standard") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv422p10le")
                  << QStringLiteral("-vendor") << QStringLiteral("apl0") << QStringLiteral("-threads")
                  << QString::number(std::clamp(QThread::idealThreadCount(), 1, 16));
    }
    arguments << bt709 << QStringLiteral("-movflags") << QStringLiteral("+faststart") << output;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(ffmpeg, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().constData());
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(codec == 0 ? "H.264" : "ProRes 422");
    state.counters["fps"] = benchmark::Counter(double(state.iterations() * kRenderFrames), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFileInfo(output).size());
}

void framesInFlightArguments(benchmark::internal::Benchmark* benchmark)
{
    const int cores = std::max(1, QThread::idealThreadCount());
    for (int codec = 0; codec < 2; ++codec) {
        for (int inFlight = 1; inFlight < cores; inFlight *= 2)
            benchmark->Args({codec, inFlight});
        benchmark->Args({codec, cores});
    }
}

} // namespace

BENCHMARK(providerEightThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(oneVideoReader)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(renderQueueItem)
    ->ArgNames({"codec", "inFlight"})
    ->Apply(framesInFlightArguments)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegEncodeScene)
    ->ArgName("codec")
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// alpha:1 is the "PNG Sequence + Alpha" template's output, which a .png path gets by default.
BENCHMARK(renderQueuePngSequence)
    ->ArgName("alpha")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareSequenceFrames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(setProgressCalls)->ArgName("threads")->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Text layers need fonts, so a GUI application; it never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
