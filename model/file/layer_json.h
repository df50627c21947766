// One layer in the project file, the clipboard fragment and the console tools' specifications.
#pragma once

#include <QJsonObject>
#include <QString>

namespace qv::model {

class ObjectReader;
struct Layer;
struct LayerSpecContext;
struct LayerSwitches;
struct Reporter;

QJsonObject layerToJson(const Layer& layer);
// `spec` is null for project files and fragments; a context reads a console layer spec instead.
bool layerFromJson(const QJsonObject& object, Layer* out, Reporter* reporter, const QString& location,
                   LayerSpecContext* spec = nullptr);

// Only the switches that differ from their defaults.
QJsonObject layerSwitchesToJson(const LayerSwitches& switches);
void readLayerSwitches(ObjectReader& reader, LayerSwitches& switches);

} // namespace qv::model
