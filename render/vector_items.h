#pragma once

// Paint operations of shape and text layers: measured, hashed and rasterised for both layer kinds.

#include <QBrush>
#include <QHash>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <vector>

class QCryptographicHash;
class QPainter;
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

// The items a text or shape layer draws at the context's time; empty for other layers. `truncated` is set when the
// layer asked for more items than one layer may draw and the rest was left out.
VectorItems layerVectorItems(const model::EvalContext& context, const model::Layer& layer, bool* truncated = nullptr);

// A paint node (ShapeTypeFill, ShapeTypeStroke, ShapeTypeGradientFill, ShapeTypeGradientStroke) over the paths
// collected so far, under the current transform; false when it makes no item.
bool paintNodeItem(int kind, const QHash<QString, QVariant>& values, const std::vector<QPainterPath>& paths,
                   const QTransform& transform, VectorItem* item);
QPen strokePen(const QHash<QString, QVariant>& values);
QBrush gradientBrush(const QHash<QString, QVariant>& values);
// A QPainter::CompositionMode for a model blend mode; source-over for every mode without one.
int toCompositionMode(int blendMode);
// Layer coordinates; null for an empty path.
QRectF vectorItemBounds(const VectorItem& item);
// Paints one item through the transform (item coordinates to the painter's device).
void drawVectorItem(QPainter& painter, const VectorItem& item, const QTransform& transform);

// Layer coordinates; null when nothing is visible.
QRectF vectorItemsBounds(const VectorItems& items);
void hashVectorItems(const VectorItems& items, QCryptographicHash& hash);
// A buffer of the target's size whose top-left pixel is the target's top-left in the grid layerToGrid maps into.
core::FrameBuffer rasterizeVectorItems(const VectorItems& items, const QTransform& layerToGrid, const QRect& target);

} // namespace qv::render::detail
