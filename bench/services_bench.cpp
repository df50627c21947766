// What a worker pays for a progress report, alone and with seven other reporting threads; and footage frames of a
// 1080p H.264 file drawn by eight threads through the footage provider, beside one video reader alone.
#include "media/decode_cache.h"
#include "media/reader_counters_p.h"
#include "media/video_reader.h"
#include "model/item.h"
#include "services/footage_provider_impl.h"
#include "services/footage_provider_impl_p.h"
#include "services/task_manager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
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

} // namespace

BENCHMARK(providerEightThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(oneVideoReader)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(setProgressCalls)->ArgName("threads")->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
