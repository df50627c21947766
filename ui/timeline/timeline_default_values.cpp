/*
 * Works out the value a reset puts back into one property of a layer. The anchor point and the
 * three position paths are computed from the layer's size or the composition's size. Any other
 * path returns the default stored in the property's metadata.
 */
#include "ui/timeline/timeline_default_values.h"

#include "model/composition.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QPointF>
#include <QSizeF>

namespace qv::ui::Timeline {

QVariant defaultPropertyValue(const model::ProjectSnapshot& snapshot, const model::Composition& comp,
                              const model::Layer& layer, const QString& path, const model::Property& property)
{
    if (path == QLatin1String("transform.anchorPoint")) {
        const QSizeF size = snapshot.layerSize(layer);
        // A layer without a size of its own (text, shape, audio) keeps its anchor at its origin.
        if (size.isEmpty())
            return QPointF(0, 0);
        // For example, a 1920 by 1080 source gives an anchor of (960, 540).
        return QPointF(size.width() / 2.0, size.height() / 2.0);
    }
    if (path == QLatin1String("transform.position"))
        return QPointF(comp.size.width() / 2.0, comp.size.height() / 2.0);
    if (path == QLatin1String("transform.xPosition"))
        return comp.size.width() / 2.0;
    if (path == QLatin1String("transform.yPosition"))
        return comp.size.height() / 2.0;
    return property.meta().defaultValue;
}

} // namespace qv::ui::Timeline
