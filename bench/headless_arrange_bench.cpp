// arrange_layers aligning 20 layers to the centre, per layer, against one preview render of the whole composition.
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

#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace qv;

namespace {

// Composition id shared by the project built below and the render call.
constexpr model::Id kCompId = 1;
// Twenty layers; ms_per_layer divides by this count.
constexpr int kLayers = 20;

// Twenty solids from 120 x 80 to about a third of the frame, spread over it.
model::ProjectSnapshot spreadComposition(const QSize& size)
{
    using namespace qv::model;
    // Solids take ids 100 to 119 and their layers 200 to 219, each layer's source being its solid.
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->size = size;
    auto compItem = std::make_shared<Item>();
    compItem->id = kCompId;
    compItem->type = ItemTypeComposition;
    compItem->name = QStringLiteral("Spread");
    compItem->composition = composition;
    data->items.append(compItem);
    for (int i = 0; i < kLayers; ++i) {
        auto solid = std::make_shared<Item>();
        solid->id = 100 + i;
        solid->type = ItemTypeSolid;
        solid->name = QStringLiteral("Solid %1").arg(i);
        // At 1920 x 1080 the bounds are 640 and 360. For i = 5: width 120 + 865 % 640 = 345,
        // height 80 + 485 % 360 = 205.
        solid->solidSize = QSize(120 + (i * 173) % (size.width() / 3), 80 + (i * 97) % (size.height() / 3));
        // The hue is the fractional part of i * 0.13, e.g. i = 9 gives 1.17 → 0.17.
        solid->solidColor = QColor::fromHsvF((i * 0.13) - int(i * 0.13), 0.7, 0.9);
        data->items.append(solid);

        Layer layer = schema::makeLayer(LayerTypeSolid);
        layer.id = 200 + i;
        layer.source = solid->id;
        // Each layer ends where the composition ends.
        layer.out = composition->duration;
        // Positions stay below half the width and half the height, e.g. at 1920 x 1080 x < 960 and
        // y < 540. Rotations follow (i * 23) % 360, e.g. i = 19 gives 77.
        setPropertyValue(layer.transform, u"position",
                         QPointF((i * 211) % (size.width() / 2), (i * 137) % (size.height() / 2)));
        setPropertyValue(layer.transform, u"rotation", double((i * 23) % 360));
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    return ProjectSnapshot(data);
}

// One session per process; main keeps its settings private.
headless::Session& session()
{
    // Built on first use and shared by both benchmarks. Each benchmark resets the project itself
    // before using it.
    static const std::unique_ptr<headless::Session> instance = std::make_unique<headless::Session>();
    return *instance;
}

QSize sizeOf(const benchmark::State& state)
{
    // Any argument other than 1080 gives 3840 x 2160.
    return state.range(0) == 1080 ? QSize(1920, 1080) : QSize(3840, 2160);
}

// Argument: 1080 or 2160 lines. Each call measures every layer twice: before its move and for the answer.
void alignCenter(benchmark::State& state)
{
    headless::Session& s = session();
    s.project()->reset(spreadComposition(sizeOf(state)));
    const QJsonObject arguments{{QStringLiteral("layers"), QStringLiteral("all")},
                                {QStringLiteral("align"), QStringLiteral("center")}};
    double milliseconds = 0.0;
    for (auto _ : state) {
        // Only the call itself is timed, so the undo and the error check stay out of ms_per_layer.
        const auto begin = std::chrono::steady_clock::now();
        const headless::Session::Result result = s.call(QStringLiteral("arrange_layers"), arguments);
        milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (!result.ok()) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        // The next call moves the layers again.
        state.PauseTiming();
        // The undo puts the layers back at their spread positions. Without it, every call after
        // the first would find them already centred.
        s.project()->undo();
        state.ResumeTiming();
    }
    // For example, 100 iterations taking 400 ms give 400 / (100 * 20) = 0.2 ms per layer.
    state.counters["ms_per_layer"] = milliseconds / (double(state.iterations()) * kLayers);
}

// Arguments: lines, and 1 for full or 2 for half resolution. The same options as a bounds render.
void previewRenderComposition(benchmark::State& state)
{
    headless::Session& s = session();
    s.project()->reset(spreadComposition(sizeOf(state)));
    // The snapshot is taken once, so every render reads the same data.
    const model::ProjectSnapshot snapshot = s.project()->snapshot();
    const services::PreviewEngine* engine = s.services()->previewEngine();
    // Any second argument other than 1 renders at half resolution.
    const services::Resolution resolution = state.range(1) == 1 ? services::ResolutionFull : services::ResolutionHalf;
    for (auto _ : state) {
        // Renders the frame at time 0.0.
        const render::RenderResult result =
            engine->renderFrame(snapshot, kCompId, 0.0, resolution, true, nullptr, true);
        // A null image counts as a failed render and ends the benchmark.
        if (result.image.isNull()) {
            state.SkipWithError("nothing rendered");
            return;
        }
        benchmark::DoNotOptimize(result.image.constData());
    }
}

} // namespace

BENCHMARK(alignCenter)->Arg(1080)->Arg(2160)->ArgName("lines")->Unit(benchmark::kMillisecond)->UseRealTime();
// Three cases: full resolution at 1080 and 2160 lines, and half resolution at 2160.
BENCHMARK(previewRenderComposition)
    ->Args({1080, 1})
    ->Args({2160, 1})
    ->Args({2160, 2})
    ->ArgNames({"lines", "scale_div"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
