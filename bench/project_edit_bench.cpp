// What one interactive edit costs the document: a keyed value set at a time through the property editor, with the
// draft, the commit, the snapshot diff and the history entry. The cost should follow the edited layer, not the
// number of other compositions in the project.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"

#include "project_fixture.h"

#include <benchmark/benchmark.h>

#include <QPointF>
#include <QRectF>

#include <memory>

using namespace qv::model;

namespace {

constexpr int kPropertiesPerLayer = 50;

// A solid layer with keyed position and enough masks to carry at least kPropertiesPerLayer properties.
Layer templateLayer()
{
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.out = 10.0;
    findMutableProperty(layer.transform, u"position")
        ->setKeyframes(
            {bench::key(0.0, QPointF(0, 0)), bench::key(5.0, QPointF(100, 0)), bench::key(10.0, QPointF(200, 0))});
    int count = 0;
    forEachProperty(layer, [&](const QString&, const Property&) { ++count; });
    for (int i = 0; count < kPropertiesPerLayer; ++i) {
        Mask mask = schema::makeMask(PathShape::fromRect(QRectF(i, i, 100, 100)), QStringLiteral("Mask %1").arg(i));
        count += int(mask.properties.size());
        layer.masks.append(mask);
    }
    return layer;
}

// Each layer with its own values and mask ids.
ProjectSnapshot makeProject(int compositions, int layers)
{
    return bench::gridProject(compositions, layers, templateLayer(), [](Layer& layer, Id compId, int i, Id& nextId) {
        setPropertyValue(layer.transform, u"anchorPoint", QPointF(i, compId));
        for (Mask& mask : layer.masks)
            mask.id = nextId++;
    });
}

// Args: layers in the edited composition, number of compositions in the project (each as large).
void setValueAtTimeEdit(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const int compositions = int(state.range(1));
    Project project;
    project.reset(makeProject(compositions, layers));
    Project::Private* d = Project::Private::get(project);
    const Layer& middle = *project.snapshot().compositionById(1)->layers.at(layers / 2);
    const PropertyRef ref{1, middle.id, QStringLiteral("transform.position")};

    double x = 0.0;
    for (auto _ : state) {
        x += 1.0;
        const bool ok = d->withProperty(ref, QStringLiteral("Move"), [x](Property& property, Layer&, Composition&) {
            property.setValueAtTime(5.0, QPointF(x, 0));
            return true;
        });
        if (!ok) {
            state.SkipWithError("the edit was refused");
            break;
        }
    }
    int properties = 0;
    forEachProperty(middle, [&](const QString&, const Property&) { ++properties; });
    state.counters["properties"] = properties;
    state.counters["projectLayers"] = double(layers) * compositions;
    state.SetLabel(project.historyLabels().size() == 201 ? "history full" : "history filling");
}

} // namespace

// 500 layers alone; the same composition among 9 others of 500 layers each; a composition four times as large.
BENCHMARK(setValueAtTimeEdit)
    ->ArgNames({"layers", "comps"})
    ->Args({500, 1})
    ->Args({500, 10})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
