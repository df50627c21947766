// Reading one console layer specification against a working copy of the project.
#pragma once

#include "model/file/layer_spec.h"

#include <QList>
#include <QString>

class QJsonObject;

namespace qv::model {

// Reads one layer description for composition comp of the snapshot into *out under the place text (for example
// "layers[2]"). The reader's messages, each naming the place, are appended to errors; true only when none was recorded.
bool readLayerSpec(const QJsonObject& spec, const ProjectSnapshot& snapshot, Id comp, QList<QString>* errors,
                   const QString& place, LayerSpecResult* out);

} // namespace qv::model
