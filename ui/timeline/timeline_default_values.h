// The values the timeline's reset commands put back into a property.
#pragma once

#include <QString>
#include <QVariant>

namespace qv::model {
class ProjectSnapshot;
class Property;
struct Composition;
struct Layer;
} // namespace qv::model

namespace qv::ui::Timeline {

// The anchor point sits in the middle of the layer's source and the position in the middle of the composition;
// every other property takes its schema default.
QVariant defaultPropertyValue(const model::ProjectSnapshot& snapshot, const model::Composition& comp,
                              const model::Layer& layer, const QString& path, const model::Property& property);

} // namespace qv::ui::Timeline
