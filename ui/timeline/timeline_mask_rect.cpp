/*
 * Picks a new mask's rectangle: the layer's own size from the origin when the snapshot gives one,
 * otherwise the composition's size centred on the origin.
 */
#include "ui/timeline/timeline_mask_rect.h"

#include "model/composition.h"
#include "model/project_data.h"

namespace qv::ui::Timeline {

QRectF newMaskRect(const model::ProjectSnapshot& snapshot, const model::Composition& comp, const model::Layer& layer)
{
    const QSizeF size = snapshot.layerSize(layer);
    if (!size.isEmpty())
        return QRectF(QPointF(0.0, 0.0), size);
    const QSizeF compSize(comp.size);
    return QRectF(QPointF(-compSize.width() / 2.0, -compSize.height() / 2.0), compSize);
}

} // namespace qv::ui::Timeline
