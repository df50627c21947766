#pragma once

// A shape layer's contents walked at one time into paint items.

#include "render/vector_items.h"

#include <QList>

namespace qv::model {
struct ShapeNode;
}

namespace qv::render::detail {

// Vector items one layer may draw; nested repeaters stop there (and so do their paths).
constexpr qsizetype kMaxLayerVectorItems = 100000;

// The walk's context: the evaluation context, the layer and what is left of the item budget.
struct ShapeWalk
{
    const model::EvalContext& context;
    const model::Layer& layer;
    // Set when the budget cut items or paths.
    bool truncated = false;
};

// The layer's items; shapes that no paint node uses draw nothing.
VectorItems shapeItems(const model::EvalContext& context, const model::Layer& layer, bool* truncated = nullptr);
// Appends to (and may replace) the caller's item and path lists; recursive for groups.
void collectShapeItems(ShapeWalk& walk, const QList<model::ShapeNode>& nodes, const QTransform& current,
                       VectorItems& items, std::vector<QPainterPath>& paths);

QPainterPath rectanglePath(const QHash<QString, QVariant>& values);
QPainterPath ellipsePath(const QHash<QString, QVariant>& values);
QPainterPath polystarPath(const QHash<QString, QVariant>& values);

} // namespace qv::render::detail
