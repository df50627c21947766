// Large synthetic projects for the document and file benchmarks: compositions of copies of one template layer.
#pragma once

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QSize>
#include <QString>

#include <memory>

namespace bench {

inline qv::model::Keyframe key(double t, const QVariant& v)
{
    qv::model::Keyframe k;
    k.t = t;
    k.v = v;
    return k;
}

// Composition ids 1 .. compositions, each with `layers` copies of base showing the solid that is the last item.
// Ids are unique across the project; adjust gives each copy its own values and may take further ids. *nextId ends
// as the first unused id.
template <typename Adjust>
qv::model::ProjectSnapshot gridProject(int compositions, int layers, const qv::model::Layer& base, Adjust adjust,
                                       qv::model::Id* nextIdOut = nullptr)
{
    using namespace qv::model;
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
            adjust(layer, compId, i, nextId);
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
    if (nextIdOut)
        *nextIdOut = nextId;
    return ProjectSnapshot(data);
}

} // namespace bench
