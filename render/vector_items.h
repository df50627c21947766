#pragma once

// Paint operations of shape and text layers: measured, hashed and rasterised for both layer kinds.

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QTransform>

#include <vector>

class QCryptographicHash;
class QRect;
class QRectF;

namespace qv::core {
class FrameBuffer;
}

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::render::detail {

struct VectorItem
{
    // The shape to fill, or the centre line to stroke, in the item's coordinates.
    QPainterPath path;
    // Item coordinates to layer coordinates.
    QTransform transform;
    bool stroke = false;
    QBrush brush;
    QPen pen;
    // Items at 0 are not painted.
    double opacity = 1.0;
    // A QPainter::CompositionMode.
    int compositionMode = 0;
    // Layer pixels.
    QPointF blur;
};

// Index 0 lies on top.
using VectorItems = std::vector<VectorItem>;

// The items a text or shape layer draws at the context's time; empty for other layers.
VectorItems layerVectorItems(const model::EvalContext& context, const model::Layer& layer);

// Layer coordinates; null when nothing is visible.
QRectF vectorItemsBounds(const VectorItems& items);
void hashVectorItems(const VectorItems& items, QCryptographicHash& hash);
// A buffer of the target's size whose top-left pixel is the target's top-left in the grid layerToGrid maps into.
core::FrameBuffer rasterizeVectorItems(const VectorItems& items, const QTransform& layerToGrid, const QRect& target);

} // namespace qv::render::detail
