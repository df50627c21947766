// The rectangle a new or reset mask takes on a layer.
#pragma once

#include <QRectF>

namespace qv::model {
class ProjectSnapshot;
struct Composition;
struct Layer;
} // namespace qv::model

namespace qv::ui::Timeline {

// The layer's source rectangle from (0, 0); for a layer without a size (a text or shape layer), the composition's
// rectangle centred on the layer's origin.
QRectF newMaskRect(const model::ProjectSnapshot& snapshot, const model::Composition& comp, const model::Layer& layer);

} // namespace qv::ui::Timeline
