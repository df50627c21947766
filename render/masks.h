#pragma once

// A layer's masks resolved at one time, their signature and their coverage.

#include <QPainterPath>
#include <QPointF>

#include <vector>

class QCryptographicHash;
class QRect;
class QTransform;

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::render::detail {

struct PreparedMask
{
    // A MaskMode other than none.
    int mode = 0;
    bool inverted = false;
    // Closed, winding fill, expansion applied; layer coordinates.
    QPainterPath path;
    // Layer pixels; negative acts as 0.
    QPointF feather;
    // In [0, 1].
    double opacity = 1.0;
};

// The layer's masks in order, those of mode none left out.
std::vector<PreparedMask> evaluateMasks(const model::EvalContext& context, const model::Layer& layer);
// Adds the list's signature to the hash.
void hashMasks(const std::vector<PreparedMask>& masks, QCryptographicHash& hash);
// One value per pixel of target, rows top to bottom; 1 shows the layer, 0 cuts it away.
std::vector<float> rasterizeMasks(const std::vector<PreparedMask>& masks, const QTransform& layerToGrid,
                                  const QRect& target);

} // namespace qv::render::detail
