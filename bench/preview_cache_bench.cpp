// The preview frame cache holding 5,000 frames over 20 compositions: inserting, evicting, a hit and removing a dirty
// range; and a cached frame's way from a view's request to its frameReady signal.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/preview_engine.h"
#include "services/preview_frame_cache_p.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using qv::services::CacheKey;
using qv::services::PreviewFrameCache;

constexpr int kComps = 20;
constexpr int kFramesPerComp = 250;
constexpr int kEntries = kComps * kFramesPerComp;

QImage smallFrame()
{
    QImage image(32, 18, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::gray);
    return image;
}

// Composition c holds frames 0..249 at full resolution; the budget fits exactly these.
void fill(PreviewFrameCache& cache, const QImage& image)
{
    cache.setBudget(qint64(kEntries) * image.sizeInBytes());
    for (int comp = 1; comp <= kComps; ++comp) {
        for (int frame = 0; frame < kFramesPerComp; ++frame)
            cache.insert(CacheKey{comp, 1, false, frame}, image, {});
    }
}

// Each insertion replaces a cached frame, as a render of a frame that was purged meanwhile would.
void cacheInsertReplacing(benchmark::State& state)
{
    const QImage image = smallFrame();
    PreviewFrameCache cache;
    fill(cache, image);
    qint64 i = 0;
    for (auto _ : state) {
        cache.insert(CacheKey{i % kComps + 1, 1, false, (i / kComps) % kFramesPerComp}, image, {});
        ++i;
    }
    state.counters["entries"] = double(cache.frameCount());
}

// Each new frame in the full cache evicts the least recently used one.
void cacheInsertEvicting(benchmark::State& state)
{
    const QImage image = smallFrame();
    PreviewFrameCache cache;
    fill(cache, image);
    qint64 frame = kFramesPerComp;
    for (auto _ : state) {
        cache.insert(CacheKey{frame % kComps + 1, 1, false, frame}, image, {});
        ++frame;
    }
    state.counters["entries"] = double(cache.frameCount());
}

void cacheHit(benchmark::State& state)
{
    PreviewFrameCache cache;
    fill(cache, smallFrame());
    qint64 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.touch(CacheKey{i % kComps + 1, 1, false, (i * 7) % kFramesPerComp}));
        ++i;
    }
}

// An edit dirtying one second (25 frames) of one composition; only the removal is timed, the frames are put back
// between iterations.
void cacheInvalidateRange(benchmark::State& state)
{
    const QImage image = smallFrame();
    PreviewFrameCache cache;
    fill(cache, image);
    qint64 i = 0;
    for (auto _ : state) {
        const qint64 comp = i % kComps + 1;
        const qint64 first = (i * 25) % (kFramesPerComp - 25);
        const auto start = std::chrono::steady_clock::now();
        const qint64 removed = cache.removeFrames(comp, first, first + 24);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (removed != 25)
            state.SkipWithError("the range did not hold 25 frames");
        for (qint64 frame = first; frame < first + 25; ++frame)
            cache.insert(CacheKey{comp, 1, false, frame}, image, {});
        ++i;
    }
}

// request() on a cached frame until frameReady comes back through the event loop.
void requestToFrameReadyOnAHit(benchmark::State& state)
{
    qv::model::Project project;
    {
        auto item = std::make_shared<qv::model::Item>();
        item->id = 1;
        item->type = qv::model::ItemTypeComposition;
        item->name = QStringLiteral("Main");
        auto comp = std::make_shared<qv::model::Composition>();
        comp->id = 1;
        comp->size = QSize(1920, 1080);
        item->composition = comp;
        auto data = std::make_shared<qv::model::ProjectData>();
        data->items.append(item);
        project.reset(qv::model::ProjectSnapshot(std::move(data)));
    }
    qv::services::PreviewEngine engine(&project, nullptr);
    bool arrived = false;
    QObject::connect(&engine, &qv::services::PreviewEngine::frameReady,
                     [&](const qv::services::ViewFrame&) { arrived = true; });
    qv::services::ViewRequest request;
    request.compId = 1;
    request.resolution = qv::services::ResolutionFull;
    request.clientId = engine.newClientId();
    const auto waitForFrame = [&] {
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        arrived = false;
    };
    engine.request(request);
    waitForFrame();
    for (auto _ : state) {
        engine.request(request);
        waitForFrame();
    }
    if (engine.cacheStats().hits < qint64(state.iterations()))
        state.SkipWithError("a request missed the cache");
}

} // namespace

BENCHMARK(cacheInsertReplacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(cacheInsertEvicting)->Unit(benchmark::kMicrosecond);
BENCHMARK(cacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(cacheInvalidateRange)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(requestToFrameReadyOnAHit)->Unit(benchmark::kMicrosecond);
