// Placing layers from the viewer: the writes that the viewer's layer commands and its drops share.
#pragma once

#include <QPointF>

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::ui {

class ViewerScene;

// Writes the position at the scene's current time; a separated position gets x, then y.
void setLayerPosition(ViewerScene* scene, const model::Layer& layer, QPointF position);
// Moves the layer so that a point of its own space lands on a composition point; the move is turned into the
// parent's space first, so a rotated or scaled parent does not bend it.
void moveLayerPointTo(ViewerScene* scene, const model::EvalContext& context, const model::Layer& layer,
                      QPointF layerPoint, QPointF compTarget);

} // namespace qv::ui
