// The property paths of a layer as the property tools list them, and the message for a path a layer lacks.
#pragma once

#include <QString>
#include <QStringList>

namespace qv::model {
struct Layer;
} // namespace qv::model

namespace qv::headless {

// Every path in the layer's property order (transform, time remap, audio, masks, effects, contents, text).
QStringList propertyPaths(const model::Layer& layer);
// The group of each path, each once in first-seen order: "effects/12" of "effects/12/amount", "transform" of
// "transform.position".
QStringList propertyPathGroups(const model::Layer& layer);
// "Layer \"Solid 1\" has no property ...", with close matches of the path or, when none, all the layer's paths.
QString propertyNotFoundMessage(const model::Layer& layer, const QString& layerName, const QString& path);

} // namespace qv::headless
