// Properties, keyframes and eases in the project file: a bare value or a property object.
#pragma once

#include "model/keyframe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace qv::model {

class ObjectReader;
class Property;
struct PropertyMeta;
struct Reporter;

QJsonValue propertyToJson(const Property& property);
// Reads either form into an existing property; true when this property raised no error.
bool propertyFromJson(const QJsonValue& value, Property* property, Reporter* reporter, const QString& location);
// Reads every property of the list whose id is a key of the reader's object.
void propertiesFromJson(ObjectReader& reader, QList<Property>& properties);

QJsonObject keyframeToJson(const Keyframe& key, const PropertyMeta& meta);
// The shorthand ease word, if any, is handed back in `easeWord`.
bool keyframeFromJson(const QJsonObject& object, const PropertyMeta& meta, Keyframe* out, QString* easeWord,
                      Reporter* reporter, const QString& location);
// Replaces the property's keyframes.
bool keyframesFromJson(const QJsonArray& array, Property* property, Reporter* reporter, const QString& location);

QJsonArray easesToJson(const QList<Ease>& eases);
// True when the key was present and readable.
bool easesFromJson(ObjectReader& reader, const QString& key, QList<Ease>* out);

} // namespace qv::model
