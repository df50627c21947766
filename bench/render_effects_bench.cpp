// What effects cost the render job beyond the effects' own work: an adjustment layer over a full-HD frame (canvas
// copy, silhouette, weighted mix back) and layers whose effect asks for room (growing each raster).
#include "render/renderer.h"

#include "core/effect_context.h"
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "model/composition.h"
#include "model/effect_schema.h"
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
const QString kInvert = QStringLiteral("bench.invert");
const QString kGrow = QStringLiteral("bench.grow64");

// A plain colour effect for the adjustment layer, and one that only asks for room, so that little beyond the job's
// own handling is measured.
void registerEffects()
{
    static const bool once = [] {
        const auto invert = [](const core::FrameBuffer& input, const core::EffectContext&) {
            core::FrameBuffer output = input;
            float* pixels = output.data();
            const qint64 rowFloats = qint64(output.width()) * 4;
            if (pixels) {
                core::parallelRows(output.height(), [&](int begin, int end) {
                    for (float* p = pixels + begin * rowFloats; p < pixels + end * rowFloats; p += 4) {
                        p[0] = p[3] - p[0];
                        p[1] = p[3] - p[1];
                        p[2] = p[3] - p[2];
                    }
                });
            }
            return output;
        };
        core::EffectDescriptor descriptor;
        descriptor.id = kInvert;
        descriptor.displayName = QStringLiteral("Invert");
        descriptor.category = QStringLiteral("Bench");
        effects::EffectRegistry::instance().add(descriptor, invert, {});
        descriptor.id = kGrow;
        descriptor.displayName = QStringLiteral("Grow 64");
        descriptor.growsBounds = true;
        effects::EffectRegistry::instance().add(
            descriptor, [](const core::FrameBuffer& input, const core::EffectContext&) { return input; },
            [](const core::EffectContext&) { return 64; });
        return true;
    }();
    (void)once;
}

std::shared_ptr<Item> solidItem(Id id, const QSize& size, const QColor& color)
{
    auto solid = std::make_shared<Item>();
    solid->id = id;
    solid->type = ItemTypeSolid;
    solid->name = QStringLiteral("Solid %1").arg(id);
    solid->solidSize = size;
    solid->solidColor = color;
    return solid;
}

Layer solidLayer(Id id, Id source, const QPointF& position)
{
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.id = id;
    layer.source = source;
    layer.out = 10.0;
    setPropertyValue(layer.transform, u"position", position);
    return layer;
}

Effect benchEffect(Id id, const QString& matchName)
{
    Effect effect = schema::makeEffect(matchName);
    effect.id = id;
    return effect;
}

// A full-frame field under ten 400 x 300 solids. Variant 0: nothing more; 1: a full-frame adjustment layer at 50 %
// on top that inverts; 2: every solid has an effect that grows it by 64 pixels.
ProjectSnapshot effectsComposition(int variant)
{
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->size = QSize(1920, 1080);
    auto item = std::make_shared<Item>();
    item->id = kCompId;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Comp");
    item->composition = composition;
    data->items.append(item);
    data->items.append(solidItem(10, QSize(1920, 1080), QColor(40, 60, 90)));
    data->items.append(solidItem(11, QSize(400, 300), QColor(200, 120, 40)));

    if (variant == 1) {
        Layer adjustment = solidLayer(100, 10, QPointF(0, 0));
        adjustment.switches.adjustment = true;
        setPropertyValue(adjustment.transform, u"opacity", 50.0);
        adjustment.effects = {benchEffect(101, kInvert)};
        composition->layers.append(std::make_shared<const Layer>(adjustment));
    }
    for (int i = 0; i < 10; ++i) {
        Layer layer = solidLayer(200 + i, 11, QPointF(60 + (i * 173) % 1400, 40 + (i * 89) % 700));
        if (variant == 2)
            layer.effects = {benchEffect(300 + i, kGrow)};
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    composition->layers.append(std::make_shared<const Layer>(solidLayer(400, 10, QPointF(0, 0))));
    return ProjectSnapshot(data);
}

// Arguments: variant, scale in percent.
void renderWithEffects(benchmark::State& state)
{
    registerEffects();
    render::RenderRequest request;
    request.snapshot = effectsComposition(int(state.range(0)));
    request.compId = kCompId;
    request.time = 1.0;
    request.scale = state.range(1) / 100.0;
    render::Renderer renderer(nullptr, render::Renderer::Options());
    renderer.render(request); // sources cached, as in playback of a still frame
    for (auto _ : state) {
        const render::RenderResult result = renderer.render(request);
        benchmark::DoNotOptimize(result.image.constData());
    }
}

} // namespace

BENCHMARK(renderWithEffects)
    ->ArgNames({"variant", "scale%"})
    ->ArgsProduct({{0, 1, 2}, {100, 50}})
    ->MinTime(kMinTime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
