// render_frame on a 3840 x 2160 composition at the largest picture size, against the preview engine's render alone.
// Peak resident memory is the process's, so run one case per process (--benchmark_filter) to read it per case.
#include "headless/picture_result.h"
#include "headless/session.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/render_request.h"
#include "services/preview_engine.h"
#include "services/session.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

using namespace qv;

namespace {

constexpr model::Id kCompId = 1;
constexpr int kLayers = 10;
constexpr double kTime = 1.0;

// Ten solids of sizes from 480 x 360 to 2400 x 1440, each of its own colour, turned and faded by different amounts.
model::ProjectSnapshot uhdComposition()
{
    using namespace qv::model;
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->size = QSize(3840, 2160);
    auto compItem = std::make_shared<Item>();
    compItem->id = kCompId;
    compItem->type = ItemTypeComposition;
    compItem->name = QStringLiteral("UHD");
    compItem->composition = composition;
    data->items.append(compItem);
    for (int i = 0; i < kLayers; ++i) {
        auto solid = std::make_shared<Item>();
        solid->id = 100 + i;
        solid->type = ItemTypeSolid;
        solid->name = QStringLiteral("Solid %1").arg(i);
        solid->solidSize = QSize(480 + (i * 397) % 1920, 360 + (i * 241) % 1080);
        solid->solidColor = QColor::fromHsvF((i * 0.13) - int(i * 0.13), 0.7, 0.9);
        data->items.append(solid);

        Layer layer = schema::makeLayer(LayerTypeSolid);
        layer.id = 200 + i;
        layer.source = solid->id;
        layer.out = composition->duration;
        setPropertyValue(layer.transform, u"anchorPoint",
                         QPointF(solid->solidSize.width() / 2.0, solid->solidSize.height() / 2.0));
        setPropertyValue(layer.transform, u"position", QPointF(200 + (i * 347) % 3440, 160 + (i * 179) % 1840));
        setPropertyValue(layer.transform, u"rotation", double((i * 23) % 360));
        setPropertyValue(layer.transform, u"opacity", 40.0 + (i * 37) % 61);
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    return ProjectSnapshot(data);
}

// One session per process; main keeps its settings private.
headless::Session& session()
{
    static const std::unique_ptr<headless::Session> instance = [] {
        auto made = std::make_unique<headless::Session>();
        made->project()->reset(uhdComposition());
        return made;
    }();
    return *instance;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Peak memory, and the pages the timed calls faulted in: fresh memory a call takes costs the kernel's clearing.
void reportMemory(benchmark::State& state, long faultsBefore)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["faults_per_call"] =
        state.iterations() > 0 ? double(usage.ru_minflt - faultsBefore) / double(state.iterations()) : 0.0;
}

// Argument: 0 PNG, 1 JPEG.
void renderFrameTool(benchmark::State& state)
{
    headless::Session& s = session();
    const QJsonObject arguments{{QStringLiteral("comp"), 1},
                                {QStringLiteral("time"), kTime},
                                {QStringLiteral("max_size"), 4096},
                                {QStringLiteral("format"), state.range(0) == 0 ? "png" : "jpeg"}};
    // The solids' layer images are cached after the first call, for this case and the anchor alike.
    qsizetype bytes = s.renderFrame(arguments).bytes.size();
    const long faults = minorFaults();
    for (auto _ : state) {
        const headless::PictureResult result = s.renderFrame(arguments);
        if (!result.ok()) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        bytes = result.bytes.size();
        benchmark::DoNotOptimize(result.bytes.constData());
    }
    state.counters["encoded_bytes"] = double(bytes);
    reportMemory(state, faults);
}

// The same frame through the preview engine only: what the tool adds is measuring, composing and encoding.
void previewRenderFrame(benchmark::State& state)
{
    headless::Session& s = session();
    const model::ProjectSnapshot snapshot = s.project()->snapshot();
    const services::PreviewEngine* engine = s.services()->previewEngine();
    engine->renderFrame(snapshot, kCompId, kTime, services::ResolutionFull, false, nullptr, false);
    const long faults = minorFaults();
    for (auto _ : state) {
        const render::RenderResult result =
            engine->renderFrame(snapshot, kCompId, kTime, services::ResolutionFull, false, nullptr, false);
        if (result.image.isNull()) {
            state.SkipWithError("nothing rendered");
            return;
        }
        benchmark::DoNotOptimize(result.image.constData());
    }
    reportMemory(state, faults);
}

} // namespace

BENCHMARK(renderFrameTool)->Arg(0)->Arg(1)->ArgName("jpeg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(previewRenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
