#pragma once

#include <QRectF>

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::render {

// The rectangle the layer's content occupies, in the layer's own units: what a selection outline is drawn around.
QRectF layerContentBounds(const model::EvalContext& context, const model::Layer& layer);

} // namespace qv::render
