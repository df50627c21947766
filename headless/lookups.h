// What a tool caller wrote for a composition, item, layer, set of layers or effect, turned into the project's ids.
#pragma once

#include "model/id.h"

#include <QList>
#include <QString>

class QJsonValue;

namespace qv::model {
class ProjectSnapshot;
struct Composition;
struct Layer;
} // namespace qv::model

namespace qv::headless {

// Each lookup answers 0 (or an empty list) and sets *error, or an id and leaves *error alone. A number names an id
// only when it is whole (43.0 is 43; 42.5 is refused, naming `key`) and lies within 2^53.
model::Id resolveComposition(const model::ProjectSnapshot& snapshot, const QJsonValue& value, QString* error);
// Footage, solids and compositions; folders are never found.
model::Id resolveItem(const model::ProjectSnapshot& snapshot, const QJsonValue& value, QString* error,
                      const char* key = "item");
model::Id resolveLayer(const model::ProjectSnapshot& snapshot, model::Id comp, const QJsonValue& value, QString* error,
                       const char* key = "layer");
// "all", one layer, or a list of them; each layer once, in first-mention order.
QList<model::Id> resolveLayers(const model::ProjectSnapshot& snapshot, model::Id comp, const QJsonValue& value,
                               QString* error);
// The message for the first layer spec (one object or a list) whose "source", "parent" or "matte" is a number that
// is not whole, or empty text; the project would round or cut such a number to some other id.
QString fractionalSpecIds(const QJsonValue& specs);

// "\"Main\" (id 1), ..." in item order, or the hint to create one.
QString compositionListText(const model::ProjectSnapshot& snapshot);
// "\"Solid 1\" (id 4), ..." top first, or "none".
QString layerListText(const model::ProjectSnapshot& snapshot, const model::Composition& composition);
// "precomp", "adjustment", or the layer type's name.
QString layerTypeWord(const model::ProjectSnapshot& snapshot, const model::Layer& layer);

// A registered effect id for an id, a display name or either written loosely; empty when nothing matches.
QString resolveEffectMatchName(const QString& reference);
// An effect spec with its "matchName" resolved when it can be; anything else unchanged.
QJsonValue resolveEffectSpec(const QJsonValue& value);
// resolveEffectSpec of each element of a list, or of the one value.
QJsonValue resolveEffectSpecs(const QJsonValue& value);

} // namespace qv::headless
