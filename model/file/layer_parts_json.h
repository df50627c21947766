// Masks, effect instances and shape contents in the project file.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace qv::model {

struct Effect;
struct Mask;
struct Reporter;
struct ShapeNode;

bool readMask(const QJsonObject& object, Mask* out, Reporter* reporter, const QString& location);
QJsonObject maskToJson(const Mask& mask);

bool readEffect(const QJsonObject& object, Effect* out, Reporter* reporter, const QString& location);
QJsonObject effectToJson(const Effect& effect);

bool readShapeNode(const QJsonObject& object, ShapeNode* out, Reporter* reporter, const QString& location);
// A "contents" value: one shape object or an array of them, appended to `out`.
bool readShapeNodes(const QJsonValue& value, QList<ShapeNode>* out, Reporter* reporter, const QString& location);
QJsonObject shapeNodeToJson(const ShapeNode& node);

} // namespace qv::model
