// What placing every layer of a composition costs at one time: a render and the viewer ask for
// each layer's transform into the composition once a frame, through its whole parent chain.
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include <benchmark/benchmark.h>

#include <QTransform>

#include <memory>

using namespace qv::model;

namespace {

constexpr Id kCompId = 1;
constexpr int kLayers = 1000;
constexpr double kMinTime = 0.1;

Keyframe key(double t, const QVariant& v)
{
    Keyframe k;
    k.t = t;
    k.v = v;
    return k;
}

// kLayers animated layers in chains of `depth`: each layer's parent is the layer above it,
// except every depth-th layer, which starts a new chain.
ProjectSnapshot parentedLayers(int depth)
{
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    for (int i = 0; i < kLayers; ++i) {
        Layer layer = schema::makeLayer(LayerTypeNull);
        layer.id = kCompId + 1 + i;
        layer.out = composition->duration;
        layer.parent = i % depth == 0 ? 0 : layer.id - 1;
        findMutableProperty(layer.transform, u"position")
            ->setKeyframes({key(0, QPointF(i, 0)), key(10, QPointF(i + 100, 50))});
        findMutableProperty(layer.transform, u"rotation")->setKeyframes({key(0, 0.0), key(10, 90.0)});
        setPropertyValue(layer.transform, u"scale", QPointF(99, 101));
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    auto item = std::make_shared<Item>();
    item->id = kCompId;
    item->type = ItemTypeComposition;
    item->composition = composition;
    auto data = std::make_shared<ProjectData>();
    data->items.append(item);
    return ProjectSnapshot(data);
}

void layerToCompTransforms(benchmark::State& state)
{
    const ProjectSnapshot snapshot = parentedLayers(int(state.range(0)));
    const EvalContext context(snapshot, kCompId, 3.7);
    for (auto _ : state) {
        for (const std::shared_ptr<const Layer>& layer : context.composition->layers)
            benchmark::DoNotOptimize(context.layerToCompTransform(*layer));
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}
} // namespace

// The argument is the chain depth: 1 (no parents), 10 and 100 layers a chain.
BENCHMARK(layerToCompTransforms)->Arg(1)->Arg(10)->Arg(100)->MinTime(kMinTime)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
