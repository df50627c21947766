// How the tools name a layer's effects: references written by callers, lists in messages, and match names in specs.
#pragma once

#include "model/id.h"

#include <QString>

class QJsonValue;

namespace qv::model {
struct Effect;
struct Layer;
} // namespace qv::model

namespace qv::headless {

// An effect id (which wins), a 0-based position, an own name, a display name or a match name; 0 with *message set
// when the reference names no effect or several.
model::Id resolveEffectRef(const model::Layer& layer, const QJsonValue& reference, QString* message);
// The effect's own name, else its registered display name, else its match name.
QString effectShownName(const model::Effect& effect);
// "\"Gaussian Blur\" (id 3), ..." in stack order, or "none".
QString describeEffectList(const model::Layer& layer);
// Empty, or the add_effects message for the first spec whose match name is not registered.
QString checkEffectSpecs(const QJsonValue& specs);

} // namespace qv::headless
