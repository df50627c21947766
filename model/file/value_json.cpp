/*
 * Converts property values between their QVariant form and the project-file JSON form, choosing
 * the reader or writer by the entry's value type. readValue hands each type to a small reader
 * here, or to the path, gradient, marker and text-document readers. Those readers report problems
 * at a location string through a shared Reporter, and most return false once that reporter has
 * failed, even for an earlier problem. valueFromJson wraps readValue with its own strict reporter
 * for values that come from outside a file. The writers are the inverse: enums go out as names,
 * paths always as objects, and markers leave out fields that are at their defaults.
 */
#include "model/file/value_json.h"

#include "model/file/json_reading.h"
#include "model/file/json_reading_p.h"
#include "model/file/svg_path_data.h"
#include "model/file/text_document_json.h"
#include "model/gradient.h"
#include "model/layer_schema.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/property_meta.h"
#include "model/text_document.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::model {

namespace {

// Shared by readValue and gradientFromJson so both report the same expected form.
QString gradientExpected()
{
    return QStringLiteral("an array of {\"pos\", \"color\"} stops");
}

// The names an enum property writes and accepts.
const QStringList& enumNames(const PropertyMeta& entry)
{
    // An entry with no ids uses its labels for both reading and writing, so an enum always has one
    // list of names to match and emit.
    return entry.choiceIds.isEmpty() ? entry.choiceLabels : entry.choiceIds;
}

bool readNumber(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, Reporter* reporter,
                const QString& location)
{
    // Only a JSON number is accepted; a numeric string is a type mismatch. propertyNumber checks
    // the value against the entry, and the result is stored even when that check fails the
    // reporter.
    if (!json.isDouble())
        return typeMismatch(reporter, location, json, QStringLiteral("a number"));
    *out = propertyNumber(reporter, location, entry, json.toDouble());
    return !reporter->failed;
}

bool readVec2(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, Reporter* reporter,
              const QString& location)
{
    QPointF point;
    // A single number fills both components, so 5 reads as (5, 5).
    if (json.isDouble())
        point = QPointF(json.toDouble(), json.toDouble());
    else if (!pointFromJson(json, &point))
        return typeMismatch(reporter, location, json, QStringLiteral("[x, y] (or one number for both)"));
    // The second component first, as files have always been checked.
    const double y = propertyNumber(reporter, location, entry, point.y());
    const double x = propertyNumber(reporter, location, entry, point.x());
    *out = QPointF(x, y);
    return !reporter->failed;
}

// Every component must be a JSON number and the array must have exactly three; each double is
// narrowed to float for QVector3D.
bool readVec3(const QJsonValue& json, QVariant* out, Reporter* reporter, const QString& location)
{
    const QJsonArray xyz = json.toArray();
    if (!json.isArray() || xyz.size() != 3 || !xyz.at(0).isDouble() || !xyz.at(1).isDouble() || !xyz.at(2).isDouble())
        return typeMismatch(reporter, location, json, QStringLiteral("[x, y, z]"));
    *out = QVector3D(float(xyz.at(0).toDouble()), float(xyz.at(1).toDouble()), float(xyz.at(2).toDouble()));
    return true;
}

// Returns the choice index or -1. A string first matches the write names exactly, then matches the
// labels case-insensitively. So with ids empty and labels "Left", "Right", the word "right" gives
// 1. A number is taken as the index itself when it is whole and fits in int; 2.5 or 1e20 give -1.
int enumIndex(const QJsonValue& json, const PropertyMeta& entry)
{
    const QStringList& names = enumNames(entry);
    if (json.isString()) {
        const QString word = json.toString();
        const qsizetype exact = names.indexOf(word);
        if (exact >= 0)
            return int(exact);
        for (qsizetype i = 0; i < entry.choiceLabels.size(); ++i) {
            if (entry.choiceLabels.at(i).compare(word, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    if (json.isDouble()) {
        const double x = json.toDouble();
        if (x == std::trunc(x) && x >= double(std::numeric_limits<int>::min()) &&
            x <= double(std::numeric_limits<int>::max()))
            return int(x);
    }
    return -1;
}

bool readEnum(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, Reporter* reporter,
              const QString& location)
{
    const QStringList& names = enumNames(entry);
    const int index = enumIndex(json, entry);
    // An empty name list puts no upper bound on a numeric index, so any non-negative whole number
    // is accepted then.
    if (index < 0 || (!names.isEmpty() && index >= names.size())) {
        reporter->error(location, QStringLiteral("expected one of: %1").arg(names.join(QStringLiteral(", "))));
        return false;
    }
    *out = index;
    return true;
}

bool readText(const QJsonValue& json, QVariant* out, Reporter* reporter, const QString& location)
{
    // A plain string becomes a document with that text in the default character style.
    if (json.isString()) {
        *out = QVariant::fromValue(schema::makeTextDocument(json.toString(), CharacterStyle()));
        return true;
    }
    if (!json.isObject())
        return typeMismatch(reporter, location, json, QStringLiteral("a text document object or a string"));
    TextDocument document;
    // readTextDocument fills `document` even on failure, but nothing is stored into `out` in that
    // case.
    if (!readTextDocument(json.toObject(), &document, reporter, location))
        return false;
    *out = QVariant::fromValue(document);
    return true;
}

bool readLayerId(const QJsonValue& json, QVariant* out, Reporter* reporter, const QString& location)
{
    // Ids beyond the 64-bit range cannot name a layer and would not convert.
    constexpr double limit = 9223372036854775808.0;
    // Computed before the type check; a non-number is rejected by the check either way.
    const double x = json.toDouble();
    // The negated comparison also rejects NaN. The limit is 2^63, so a rounded value that reaches
    // it is refused before it is cast to qint64.
    if (!json.isDouble() || !(x >= 0.0) || std::round(x) >= limit)
        return typeMismatch(reporter, location, json, QStringLiteral("a layer id (0 = none)"));
    *out = qint64(std::round(x));
    return true;
}

bool hasTangents(const PathShape& path)
{
    // True as soon as any vertex has a non-zero component in either tangent; an empty path has
    // none.
    return std::any_of(path.vertices.cbegin(), path.vertices.cend(), [](const PathVertex& v) {
        return v.inTangent.x() != 0.0 || v.inTangent.y() != 0.0 || v.outTangent.x() != 0.0 || v.outTangent.y() != 0.0;
    });
}

bool pathFromSvgData(const QString& data, PathShape* out, Reporter* reporter, const QString& location)
{
    QList<PathShape> subPaths;
    QString parseError;
    if (!parseSvgPathData(data, &subPaths, &parseError)) {
        reporter->error(location, QStringLiteral("invalid SVG path data: %1").arg(parseError));
        return false;
    }
    // A string that parses to zero sub-paths, or to two or more (for example two "M" commands), is
    // an error, because the value holds one PathShape.
    if (subPaths.size() != 1) {
        reporter->error(
            location, QStringLiteral("the path data must have exactly one sub-path (it has %1)").arg(subPaths.size()));
        return false;
    }
    *out = subPaths.constFirst();
    // `out` is already set here, but the result is false if the reporter failed earlier.
    return !reporter->failed;
}

bool pathFromObject(const QJsonObject& json, PathShape* out, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&json, location, reporter);
    // A path object with no "closed" key reads as closed.
    const bool closed = reader.boolean(QStringLiteral("closed"), true);
    QJsonArray vertices;
    QJsonArray inTangents;
    QJsonArray outTangents;
    reader.array(QStringLiteral("vertices"), &vertices);
    // The array results tell whether each tangent list is present; vertices without those lists
    // keep the PathVertex default tangents.
    const bool hasIn = reader.array(QStringLiteral("inTangents"), &inTangents);
    const bool hasOut = reader.array(QStringLiteral("outTangents"), &outTangents);
    reader.checkUnknownKeys(nullptr);

    // A tangent list that is present must pair one-to-one with the vertices, so three vertices
    // with two in-tangents fail before any vertex is read.
    if ((hasIn && inTangents.size() != vertices.size()) || (hasOut && outTangents.size() != vertices.size())) {
        reporter->error(location, QStringLiteral("inTangents / outTangents must have one entry per vertex"));
        return false;
    }
    PathShape path;
    path.closed = closed;
    path.vertices.reserve(vertices.size());
    const QString verticesLocation = keyLocation(location, QStringLiteral("vertices"));
    // The first malformed vertex or tangent stops the read, and the error points at that vertex's
    // index, whichever of the three lists was at fault.
    for (qsizetype j = 0; j < vertices.size(); ++j) {
        PathVertex vertex;
        const bool ok = pointFromJson(vertices.at(j), &vertex.point) &&
                        (!hasIn || pointFromJson(inTangents.at(j), &vertex.inTangent)) &&
                        (!hasOut || pointFromJson(outTangents.at(j), &vertex.outTangent));
        if (!ok) {
            reporter->error(indexLocation(verticesLocation, j), QStringLiteral("expected [x, y]"));
            return false;
        }
        path.vertices.append(vertex);
    }
    *out = path;
    return !reporter->failed;
}

} // namespace

bool readValue(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, Reporter* reporter,
               const QString& location)
{
    // Readers write into this local, so `out` is only touched after the switch decides what to
    // keep.
    QVariant value;
    bool ok = false;
    switch (entry.valueType) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        ok = readNumber(json, entry, &value, reporter, location);
        break;
    case ValueTypeVec2:
        ok = readVec2(json, entry, &value, reporter, location);
        break;
    case ValueTypeVec3:
        ok = readVec3(json, &value, reporter, location);
        break;
    case ValueTypeColor: {
        QColor color;
        if (!colorFromJson(json, &color))
            return typeMismatch(reporter, location, json, colourExpected());
        value = color;
        ok = true;
        break;
    }
    case ValueTypeBool:
        if (!json.isBool())
            return typeMismatch(reporter, location, json, QStringLiteral("true or false"));
        value = json.toBool();
        ok = true;
        break;
    case ValueTypeEnum:
        ok = readEnum(json, entry, &value, reporter, location);
        break;
    case ValueTypePath: {
        PathShape path;
        // Path reading reports its own errors; on failure nothing is stored.
        if (!pathFromJson(json, &path, reporter, location))
            return false;
        value = QVariant::fromValue(path);
        ok = true;
        break;
    }
    case ValueTypeText:
        ok = readText(json, &value, reporter, location);
        break;
    case ValueTypeGradient: {
        if (!json.isArray())
            return typeMismatch(reporter, location, json, gradientExpected());
        Gradient gradient;
        ok = gradientFromJson(json, &gradient, reporter, location);
        // The gradient read so far is kept even when a stop failed, so the check after the switch
        // can still store it.
        value = QVariant::fromValue(gradient);
        break;
    }
    case ValueTypeMarker: {
        if (!json.isObject())
            return typeMismatch(reporter, location, json, QStringLiteral("a marker object"));
        Marker marker;
        if (!markerFromJson(json.toObject(), &marker, reporter, location))
            return false;
        value = QVariant::fromValue(marker);
        ok = true;
        break;
    }
    case ValueTypeLayer:
        ok = readLayerId(json, &value, reporter, location);
        break;
    case ValueTypeCustom:
        // Custom values are stored as Qt's variant form of the JSON, with no check.
        value = json.toVariant();
        ok = true;
        break;
    default:
        // An unknown value type is rejected without a message.
        return false;
    }
    // On failure a value that was still built, such as a number outside its range or a partly read
    // gradient, is stored anyway; a reader that produced nothing leaves `out` unchanged.
    if (out && (ok || value.isValid()))
        *out = value;
    return ok;
}

QJsonValue valueToJson(const QVariant& value, const PropertyMeta& entry)
{
    switch (entry.valueType) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        return value.toDouble();
    case ValueTypeVec2:
        return pointToJson(value.value<QPointF>());
    case ValueTypeVec3: {
        const QVector3D v = value.value<QVector3D>();
        return QJsonArray{double(v.x()), double(v.y()), double(v.z())};
    }
    case ValueTypeColor:
        return colorToJson(value.value<QColor>());
    case ValueTypeBool:
        return value.toBool();
    case ValueTypeEnum: {
        // An index inside the name list is written as its name. Any other index is written as a
        // bare number, which enumIndex reads back as that number.
        const int index = value.toInt();
        const QStringList& names = enumNames(entry);
        if (index >= 0 && index < names.size())
            return names.at(index);
        return index;
    }
    case ValueTypePath:
        return pathToJson(value.value<PathShape>());
    case ValueTypeText:
        return textDocumentToJson(value.value<TextDocument>());
    case ValueTypeGradient:
        return gradientToJson(value.value<Gradient>());
    case ValueTypeMarker:
        return markerToJson(value.value<Marker>());
    case ValueTypeLayer:
        return value.toLongLong();
    case ValueTypeCustom:
        // Mirrors the custom case in readValue, so custom values go out through Qt's
        // variant-to-JSON conversion.
        return QJsonValue::fromVariant(value);
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

bool valueFromJson(const QJsonValue& json, const PropertyMeta& entry, QVariant* out, QString* error)
{
    QList<QString> messages;
    Reporter reporter;
    reporter.messages = &messages;
    reporter.strictness = Strictness::Strict;
    QVariant value;
    // Both checks are needed, because a reader can return true after a warning that strict mode
    // counts as a failure. The empty location keeps the joined messages free of a path prefix.
    if (!readValue(json, entry, &value, &reporter, QString()) || reporter.failed) {
        if (error)
            *error = messages.join(QStringLiteral("; "));
        return false;
    }
    if (out)
        *out = value;
    return true;
}

QJsonArray gradientToJson(const Gradient& gradient)
{
    QJsonArray stops;
    // Each stop becomes one object; stops keep list order and nothing sorts them.
    for (const GradientStop& stop : gradient.stops)
        stops.append(
            QJsonObject{{QStringLiteral("pos"), stop.position}, {QStringLiteral("color"), colorToJson(stop.color)}});
    return stops;
}

bool gradientFromJson(const QJsonValue& json, Gradient* out, Reporter* reporter, const QString& location)
{
    if (!json.isArray())
        return typeMismatch(reporter, location, json, gradientExpected());
    const QJsonArray elements = json.toArray();
    Gradient gradient;
    gradient.stops.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // An element that is not an object reads as an empty object, so it becomes a stop at
        // position 0 in black rather than an error.
        const QJsonObject element = elements.at(i).toObject();
        ObjectReader reader(&element, indexLocation(location, i), reporter);
        GradientStop stop;
        // The reader gets 0 as the default and 0..1 as the bounds for the position.
        stop.position = reader.number(QStringLiteral("pos"), 0.0, 0.0, 1.0);
        stop.color = reader.color(QStringLiteral("color"), QColor(Qt::black));
        reader.checkUnknownKeys(nullptr);
        gradient.stops.append(stop);
    }
    *out = gradient;
    return !reporter->failed;
}

bool pathFromJson(const QJsonValue& json, PathShape* out, Reporter* reporter, const QString& location)
{
    // A string is taken as SVG path data and an object as the path object; any other JSON type is
    // an error.
    if (json.isString())
        return pathFromSvgData(json.toString(), out, reporter, location);
    if (json.isObject())
        return pathFromObject(json.toObject(), out, reporter, location);
    reporter->error(location, QStringLiteral("expected a path object {\"closed\",\"vertices\",\"inTangents\","
                                             "\"outTangents\"} or an SVG path string"));
    return false;
}

QJsonValue pathToJson(const PathShape& path)
{
    QJsonArray points;
    for (const PathVertex& vertex : path.vertices)
        points.append(pointToJson(vertex.point));
    // "closed" is always written, so reading the object back never falls back to its default of
    // true.
    QJsonObject json{{QStringLiteral("closed"), path.closed}, {QStringLiteral("vertices"), points}};
    // Tangents are written as a pair or not at all, so both lists always match the vertex count
    // when they are read back.
    if (hasTangents(path)) {
        QJsonArray inTangents;
        QJsonArray outTangents;
        for (const PathVertex& vertex : path.vertices) {
            inTangents.append(pointToJson(vertex.inTangent));
            outTangents.append(pointToJson(vertex.outTangent));
        }
        json.insert(QStringLiteral("inTangents"), inTangents);
        json.insert(QStringLiteral("outTangents"), outTangents);
    }
    return json;
}

bool markerFromJson(const QJsonObject& json, Marker* marker, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&json, location, reporter);
    // "t" and "comment" take no bounds, and "duration" has a lower bound of 0.
    const double time = reader.number(QStringLiteral("t"), 0.0);
    const QString comment = reader.string(QStringLiteral("comment"), QString());
    const double duration = reader.number(QStringLiteral("duration"), 0.0, 0.0);
    // The label is bounded to 0..1000 and then rounded, so 2.6 becomes 3.
    const int label = int(std::round(reader.number(QStringLiteral("label"), 0.0, 0.0, 1000.0)));
    reader.checkUnknownKeys(nullptr);
    // The fields are assigned even when the reporter has failed, so the caller gets what was read
    // either way.
    marker->time = time;
    marker->comment = comment;
    marker->duration = duration;
    marker->label = label;
    return !reporter->failed;
}

QJsonObject markerToJson(const Marker& marker)
{
    // "t" is always written; the other fields only when they differ from the defaults that
    // markerFromJson uses.
    QJsonObject json{{QStringLiteral("t"), marker.time}};
    if (!marker.comment.isEmpty())
        json.insert(QStringLiteral("comment"), marker.comment);
    if (marker.duration != 0.0)
        json.insert(QStringLiteral("duration"), marker.duration);
    if (marker.label != 0)
        json.insert(QStringLiteral("label"), marker.label);
    return json;
}

QList<Marker> markersFromJson(ObjectReader& reader, const QString& key)
{
    QList<Marker> markers;
    QJsonArray elements;
    // A missing key gives an empty list.
    if (!reader.array(key, &elements))
        return markers;
    const QString listLocation = reader.location(key);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString elementLocation = indexLocation(listLocation, i);
        if (!elements.at(i).isObject()) {
            reader.reporter->warning(elementLocation, QStringLiteral("expected a marker object"));
            continue;
        }
        Marker marker;
        // A marker whose read fails is left out, and the warning or error stays with the reporter.
        if (markerFromJson(elements.at(i).toObject(), &marker, reader.reporter, elementLocation))
            markers.append(marker);
    }
    // A stable sort keeps markers with equal times in their file order.
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return markers;
}

QJsonArray markersToJson(const QList<Marker>& markers)
{
    QJsonArray json;
    for (const Marker& marker : markers)
        json.append(markerToJson(marker));
    return json;
}

} // namespace qv::model
