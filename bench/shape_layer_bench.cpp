// A full-HD shape layer: a filled, stroked star repeated 100 times. The walk alone, the rasterising alone, and both as
// the renderer runs them for one frame, in ms per call.
#include "render/shape_items.h"

#include "core/frame_buffer.h"
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "render/vector_items.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <memory>

using namespace qv;
using namespace qv::model;
namespace detail = qv::render::detail;

namespace {

// Serves as the composition's id, its item's id and the id every benchmark hands to EvalContext.
constexpr Id kCompId = 1;
// Both the composition's size and the raster target, so each rasterised frame covers the whole
// composition.
const QRect kFrame(0, 0, 1920, 1080);

ShapeNode shapeNode(ShapeType type, Id id)
{
    // The schema builds the node with its default properties and an empty name, and the id is then
    // set so each node gets its own (11 to 14 here, 10 for the group).
    ShapeNode node = schema::makeShapeNode(type, QString());
    node.id = id;
    return node;
}

// [star, fill, stroke, repeater] inside a group placed at the left of the frame: 200 items of 100 stars that run
// across the frame and turn as they go.
Layer starLayer()
{
    ShapeNode star = shapeNode(ShapeTypePolystar, 11);
    setPropertyValue(star.properties, u"outerRadius", 80.0);
    setPropertyValue(star.properties, u"innerRadius", 35.0);
    ShapeNode fill = shapeNode(ShapeTypeFill, 12);
    setPropertyValue(fill.properties, u"color", QColor(240, 180, 40));
    ShapeNode stroke = shapeNode(ShapeTypeStroke, 13);
    setPropertyValue(stroke.properties, u"width", 6.0);
    setPropertyValue(stroke.properties, u"color", QColor(30, 40, 160));
    ShapeNode repeater = shapeNode(ShapeTypeRepeater, 14);
    // Each copy steps a further 18 px and 7 degrees. If the steps ran in a straight line, the last
    // copy would sit 99 × 18 = 1782 px right of the group, at x = 70 + 1782 = 1852, inside the
    // 1920 px frame.
    setPropertyValue(repeater.properties, u"copies", 100.0);
    setPropertyValue(repeater.properties, u"transform.position", QPointF(18, 0));
    setPropertyValue(repeater.properties, u"transform.rotation", 7.0);
    setPropertyValue(repeater.properties, u"transform.endOpacity", 40.0);
    ShapeNode group = schema::makeShapeGroup(QStringLiteral("Stars"), {star, fill, stroke, repeater});
    group.id = 10;
    // x = 70 and y = 540, the vertical middle of the 1080 px frame.
    setPropertyValue(group.properties, u"transform.position", QPointF(70, 540));

    Layer layer = schema::makeLayer(LayerTypeShape);
    layer.id = 2;
    // The out point of 10 lies past the time 0.0 at which every benchmark evaluates the layer.
    layer.out = 10.0;
    layer.contents = {group};
    return layer;
}

ProjectSnapshot shapeComposition()
{
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->size = kFrame.size();
    // The layer is stored as const, and each benchmark reads it back as the composition's first
    // layer.
    composition->layers.append(std::make_shared<const Layer>(starLayer()));
    auto item = std::make_shared<Item>();
    item->id = kCompId;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Comp");
    item->composition = composition;
    data->items.append(item);
    return ProjectSnapshot(std::move(data));
}

void BM_ShapeItems(benchmark::State& state)
{
    // The context is built once, outside the loop, so only the walk in shapeItems is timed.
    const EvalContext context(shapeComposition(), kCompId, 0.0);
    const Layer& layer = *context.composition->layers.first();
    for (auto _ : state) {
        detail::VectorItems items = detail::shapeItems(context, layer);
        benchmark::DoNotOptimize(items.data());
    }
}

void BM_RasterizeShapeItems(benchmark::State& state)
{
    const EvalContext context(shapeComposition(), kCompId, 0.0);
    // The items are built once before the loop, so only rasterising is timed. The identity
    // transform draws them in composition pixels.
    const detail::VectorItems items = detail::shapeItems(context, *context.composition->layers.first());
    for (auto _ : state) {
        core::FrameBuffer image = detail::rasterizeVectorItems(items, QTransform(), kFrame);
        benchmark::DoNotOptimize(image.constScanLine(0));
    }
}

void BM_ShapeLayerFrame(benchmark::State& state)
{
    const EvalContext context(shapeComposition(), kCompId, 0.0);
    const Layer& layer = *context.composition->layers.first();
    for (auto _ : state) {
        // Both steps run in every iteration, as for one rendered frame.
        const detail::VectorItems items = detail::shapeItems(context, layer);
        core::FrameBuffer image = detail::rasterizeVectorItems(items, QTransform(), kFrame);
        benchmark::DoNotOptimize(image.constScanLine(0));
    }
}

} // namespace

// Times are wall-clock milliseconds. The walk runs for at least 0.5 s and the two rasterising
// benchmarks for at least 1 s.
BENCHMARK(BM_ShapeItems)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_RasterizeShapeItems)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ShapeLayerFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
