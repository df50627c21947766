#pragma once

// Projects for the expression benchmarks: one composition of null layers whose rotation runs an expression.

#include "model/composition.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include <memory>

namespace qv::bench {

constexpr model::Id kExpressionCompId = 1;

// `count` null layers whose rotation, keyed 0 -> 90 over the first two seconds, runs the expression; positions are
// keyed too, so expressions have something to read. The top layer is named "Leader".
inline model::ProjectSnapshot layersRunning(const QString& expression, int count)
{
    using namespace qv::model;
    const auto key = [](double t, const QVariant& v) {
        Keyframe k;
        k.t = t;
        k.v = v;
        return k;
    };
    auto composition = std::make_shared<Composition>();
    composition->id = kExpressionCompId;
    for (int i = 0; i < count; ++i) {
        Layer layer = schema::makeLayer(LayerTypeNull);
        layer.id = kExpressionCompId + 1 + i;
        layer.name = i == 0 ? QStringLiteral("Leader") : QStringLiteral("Follower %1").arg(i);
        layer.out = composition->duration;
        findMutableProperty(layer.transform, u"position")
            ->setKeyframes({key(0, QPointF(i, 0)), key(10, QPointF(i, 50))});
        Property* rotation = findMutableProperty(layer.transform, u"rotation");
        rotation->setKeyframes({key(0, 0.0), key(2, 90.0)});
        rotation->expression = expression;
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    auto item = std::make_shared<Item>();
    item->id = kExpressionCompId;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Main");
    item->composition = composition;
    auto data = std::make_shared<ProjectData>();
    data->items.append(item);
    return ProjectSnapshot(data);
}

} // namespace qv::bench
