// What one full-HD frame of many turned, faded solids costs: cold, with every source drawn anew, and cached, with
// the solid fields taken from the layer-image cache so only placing and blending remain.
#include "render/renderer.h"

#include "core/frame_buffer_pool.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using namespace qv::model;

namespace {

constexpr Id kCompId = 1;
constexpr double kMinTime = 0.2;

// `count` solid layers of sizes from 120 x 90 to 840 x 630, each of its own colour, spread over the frame, turned
// and faded by different amounts.
ProjectSnapshot solidsComposition(int count)
{
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->size = QSize(1920, 1080);
    for (int i = 0; i < count; ++i) {
        const Id solidId = 1000 + i;
        auto solid = std::make_shared<Item>();
        solid->id = solidId;
        solid->type = ItemTypeSolid;
        solid->name = QStringLiteral("Solid %1").arg(i);
        solid->solidSize = QSize(120 + (i * 97) % 720, 90 + (i * 61) % 540);
        solid->solidColor = QColor::fromHsvF((i * 0.13) - int(i * 0.13), 0.7, 0.9);
        data->items.append(solid);

        Layer layer = schema::makeLayer(LayerTypeSolid);
        layer.id = 2000 + i;
        layer.source = solidId;
        layer.out = composition->duration;
        setPropertyValue(layer.transform, u"anchorPoint",
                         QPointF(solid->solidSize.width() / 2.0, solid->solidSize.height() / 2.0));
        setPropertyValue(layer.transform, u"position", QPointF(100 + (i * 173) % 1720, 80 + (i * 89) % 920));
        setPropertyValue(layer.transform, u"rotation", double((i * 23) % 360));
        setPropertyValue(layer.transform, u"opacity", 40.0 + (i * 37) % 61);
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    auto item = std::make_shared<Item>();
    item->id = kCompId;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Comp");
    item->composition = composition;
    data->items.prepend(item); // ids ascend
    return ProjectSnapshot(data);
}

// Arguments: layer count, scale in percent, cold (1) or cached (0).
void composeFrame(benchmark::State& state)
{
    const int layers = int(state.range(0));
    render::RenderRequest request;
    request.snapshot = solidsComposition(layers);
    request.compId = kCompId;
    request.time = 1.0;
    request.scale = state.range(1) / 100.0;
    const bool cold = state.range(2) != 0;

    render::Renderer renderer(nullptr, render::Renderer::Options());
    renderer.render(request); // the cached runs start warm
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            renderer.clearCache();
            state.ResumeTiming();
        }
        const render::RenderResult result = renderer.render(request);
        benchmark::DoNotOptimize(result.image.constData());
    }
    state.SetItemsProcessed(state.iterations() * layers);
}

// The same solids as an ffmpeg filter graph: each a coloured plane at its opacity, turned about its centre with a
// transparent fill and laid over the frame at its position. Everything stays RGBA, as our frame does, so no colour
// conversion enters the anchor.
QByteArray ffmpegGraph(const ProjectSnapshot& snapshot)
{
    QByteArray graph = "color=c=black:s=1920x1080:r=25,format=rgba[b0];\n";
    const Composition* composition = snapshot.compositionById(kCompId);
    int index = 0;
    // The renderer draws the bottom layer first.
    for (auto it = composition->layers.crbegin(); it != composition->layers.crend(); ++it, ++index) {
        const Layer& layer = **it;
        const Item* solid = snapshot.itemById(layer.source);
        const QPointF position = propertyValueAtTime(layer.transform, u"position", 1.0).toPointF();
        const double radians = propertyValueAtTime(layer.transform, u"rotation", 1.0).toDouble() * M_PI / 180.0;
        const double opacity = propertyValueAtTime(layer.transform, u"opacity", 1.0).toDouble() / 100.0;
        graph += QStringLiteral("color=c=%1@%2:s=%3x%4:r=25,format=rgba,rotate=a=%5:c=none:ow=rotw(%5):oh=roth(%5)"
                                "[s%6];[b%6][s%6]overlay=format=rgb:x=%7-w/2:y=%8-h/2[b%9];\n")
                     .arg(solid->solidColor.name())
                     .arg(opacity)
                     .arg(solid->solidSize.width())
                     .arg(solid->solidSize.height())
                     .arg(radians)
                     .arg(index)
                     .arg(position.x())
                     .arg(position.y())
                     .arg(index + 1)
                     .toUtf8();
    }
    graph += QByteArray("[b") + QByteArray::number(index) + "]null[out]\n";
    return graph;
}

// A cold frame of 50 solids at full size beside the ffmpeg program running the same graph. The program's start and
// the building of its graph are no part of our frame's work, so the anchor is its cost per frame: a run of
// 1 + kExtraFrames frames less a run of one frame, divided by kExtraFrames. The three run turn about; the one-frame
// run, start included, is reported too.
constexpr int kExtraFrames = 12;

void coldFrameBesideFfmpeg(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    render::RenderRequest request;
    request.snapshot = solidsComposition(50);
    request.compId = kCompId;
    request.time = 1.0;
    request.scale = 1.0;
    render::Renderer renderer(nullptr, render::Renderer::Options());
    renderer.render(request);

    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("graph.txt"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(ffmpegGraph(request.snapshot)) < 0) {
        state.SkipWithError("cannot write the filter graph");
        return;
    }
    file.close();
    const auto command = [&](int frames) {
        return "ffmpeg -nostdin -hide_banner -v error -filter_complex_script '" + script.toStdString() +
               "' -map '[out]' -frames:v " + std::to_string(frames) + " -f null - > /dev/null";
    };
    const std::string oneFrame = command(1);
    const std::string manyFrames = command(1 + kExtraFrames);

    bool failed = false;
    std::vector<double> ours;
    std::vector<double> single;
    std::vector<double> perFrame;
    int turn = 0;
    for (auto _ : state) {
        double oursSeconds = 0.0;
        double singleSeconds = 0.0;
        double manySeconds = 0.0;
        for (int step = 0; step < 3; ++step) {
            const int which = (step + turn) % 3;
            if (which == 0)
                renderer.clearCache();
            const auto start = Clock::now();
            if (which == 0)
                benchmark::DoNotOptimize(renderer.render(request).image.constData());
            else
                failed = failed || std::system((which == 1 ? oneFrame : manyFrames).c_str()) != 0;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (which == 0 ? oursSeconds : which == 1 ? singleSeconds : manySeconds) = seconds;
        }
        ++turn;
        ours.push_back(oursSeconds);
        single.push_back(singleSeconds);
        perFrame.push_back((manySeconds - singleSeconds) / kExtraFrames);
        state.SetIterationTime(oursSeconds);
    }
    if (failed) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double oursMedian = median(ours);
    const double anchorMedian = median(perFrame);
    state.counters["ours_ms"] = oursMedian * 1e3;
    state.counters["anchor_ms"] = anchorMedian * 1e3;
    state.counters["one_frame_run_ms"] = median(single) * 1e3;
    state.counters["ratio"] = anchorMedian > 0.0 ? oursMedian / anchorMedian : 0.0;
}

// The process's resident set in MB, from /proc/self/status; 0 when it cannot be read.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// Memory at rest after a render: 60 frames (2.4 s at 25 fps) of a full-HD composition of 10 solids, the renderer and
// its caches dropped, then 3 s of idling, as a viewer left alone after playing. Argument: 1 with the pool's idle trim
// (2 s), 0 with it held off for an hour, which keeps the pool as it was before the trim existed. Run each case in a
// process of its own (--benchmark_filter), so one does not start from the other's memory.
void residentAfterRender(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const bool idleTrim = state.range(0) != 0;
    const int savedDelay = core::frameBufferPoolIdleMilliseconds();
    if (!idleTrim)
        core::setFrameBufferPoolIdleMilliseconds(3600 * 1000);
    render::RenderRequest request;
    request.snapshot = solidsComposition(10);
    request.compId = kCompId;
    request.scale = 1.0;
    const double before = residentMegabytes();
    double peak = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            render::Renderer renderer(nullptr, render::Renderer::Options());
            for (int frame = 0; frame < 60; ++frame) {
                request.time = frame / 25.0;
                benchmark::DoNotOptimize(renderer.render(request).image.constData());
            }
            peak = residentMegabytes();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    state.counters["rss_start_MB"] = before;
    state.counters["rss_rendering_MB"] = peak;
    state.counters["rss_idle_3s_MB"] = residentMegabytes();
    state.counters["pool_idle_3s_MB"] = double(core::frameBufferPoolBytes()) / (1 << 20);
    core::setFrameBufferPoolIdleMilliseconds(savedDelay);
}

} // namespace

BENCHMARK(coldFrameBesideFfmpeg)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(composeFrame)
    ->ArgNames({"layers", "scale%", "cold"})
    ->ArgsProduct({{10, 50}, {100, 50}, {1, 0}})
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(residentAfterRender)
    ->ArgName("idleTrim")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
