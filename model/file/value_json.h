// Property values, paths, gradients and markers in their project-file JSON form.
#pragma once

#include <QList>

class QJsonArray;
class QJsonObject;
class QJsonValue;
class QString;
class QVariant;

namespace qv::model {

class Gradient;
class ObjectReader;
struct Marker;
struct PathShape;
struct PropertyMeta;
struct Reporter;

// One value in the form of the entry's value type. Wrong forms are errors; numbers outside the entry's range are
// warnings and clamped. True when the value was stored and the reporter has not failed.
bool readValue(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, Reporter* reporter,
               const QString& location);
// JSON null for a value type the model does not have.
QJsonValue valueToJson(const QVariant& value, const PropertyMeta& entry);
// One value outside a file read: strict, and on failure the bare messages joined by "; ".
bool valueFromJson(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, QString* error);

// An array of {"pos", "color"} stops in stop order.
QJsonArray gradientToJson(const Gradient& gradient);
bool gradientFromJson(const QJsonValue& json, Gradient* out, Reporter* reporter, const QString& location);

// SVG path data with exactly one sub-path, or the path object. Every problem is an error; a path of the wrong form
// leaves `out` alone.
bool pathFromJson(const QJsonValue& json, PathShape* out, Reporter* reporter, const QString& location);
// Always the object form; tangents only when some tangent is not zero.
QJsonValue pathToJson(const PathShape& path);

// Reads "t", "comment", "duration" and "label"; unknown keys are reported and dropped. True while the reporter has
// not failed.
bool markerFromJson(const QJsonObject& json, Marker* marker, Reporter* reporter, const QString& location);
QJsonObject markerToJson(const Marker& marker);
// The list under `key`, sorted stably by time; elements that are not objects are skipped with a warning.
QList<Marker> markersFromJson(ObjectReader& reader, const QString& key);
// In list order.
QJsonArray markersToJson(const QList<Marker>& markers);

} // namespace qv::model
