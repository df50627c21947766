// What one full-HD frame of many turned, faded solids costs: cold, with every source drawn anew, and cached, with
// the solid fields taken from the layer-image cache so only placing and blending remain.
#include "render/renderer.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QPointF>

#include <memory>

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

} // namespace

BENCHMARK(composeFrame)
    ->ArgNames({"layers", "scale%", "cold"})
    ->ArgsProduct({{10, 50}, {100, 50}, {1, 0}})
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
