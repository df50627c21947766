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

#include <benchmark/benchmark.h>

#include <QPointF>
#include <QRectF>

#include <memory>

using namespace qv::model;

namespace {

constexpr int kPropertiesPerLayer = 50;

Keyframe key(double t, const QVariant& v)
{
    Keyframe k;
    k.t = t;
    k.v = v;
    return k;
}

// A solid layer with keyed position and enough masks to carry at least kPropertiesPerLayer properties.
Layer templateLayer()
{
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.out = 10.0;
    findMutableProperty(layer.transform, u"position")
        ->setKeyframes({key(0.0, QPointF(0, 0)), key(5.0, QPointF(100, 0)), key(10.0, QPointF(200, 0))});
    int count = 0;
    forEachProperty(layer, [&](const QString&, const Property&) { ++count; });
    for (int i = 0; count < kPropertiesPerLayer; ++i) {
        Mask mask = schema::makeMask(PathShape::fromRect(QRectF(i, i, 100, 100)), QStringLiteral("Mask %1").arg(i));
        count += int(mask.properties.size());
        layer.masks.append(mask);
    }
    return layer;
}

// Composition ids 1 .. compositions, each with `layers` layers of their own values; the solid they show is the
// last item. Ids are unique across the project.
ProjectSnapshot makeProject(int compositions, int layers)
{
    const Layer base = templateLayer();
    auto data = std::make_shared<ProjectData>();
    Id nextId = compositions + 2;
    const Id solidId = compositions + 1;
    for (Id compId = 1; compId <= compositions; ++compId) {
        auto composition = std::make_shared<Composition>();
        composition->id = compId;
        for (int i = 0; i < layers; ++i) {
            Layer layer = base;
            layer.id = nextId++;
            layer.source = solidId;
            layer.name = QStringLiteral("Layer %1").arg(i);
            setPropertyValue(layer.transform, u"anchorPoint", QPointF(i, compId));
            for (Mask& mask : layer.masks)
                mask.id = nextId++;
            composition->layers.append(std::make_shared<const Layer>(std::move(layer)));
        }
        auto item = std::make_shared<Item>();
        item->id = compId;
        item->type = ItemTypeComposition;
        item->name = QStringLiteral("Comp %1").arg(compId);
        item->composition = composition;
        data->items.append(item);
    }
    auto solid = std::make_shared<Item>();
    solid->id = solidId;
    solid->type = ItemTypeSolid;
    solid->solidSize = QSize(1920, 1080);
    data->items.append(solid);
    return ProjectSnapshot(data);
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
