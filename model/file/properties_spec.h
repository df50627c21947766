// Properties specs: property paths of one layer mapped to values or property objects in the project file's form.
#pragma once

#include <QList>
#include <QString>

class QJsonObject;

namespace qv::model {

struct Layer;

// Reads every key strictly into a working copy of the layer and assigns it only when all of them read; otherwise the
// layer stays as it was. messages (may be null) gets one "context: message" line per problem, the context being
// the prefix and the key joined with a full stop.
bool applyPropertiesSpec(const QJsonObject& spec, Layer* layer, QList<QString>* messages, const QString& prefix);

} // namespace qv::model
