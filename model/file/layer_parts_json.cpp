/*
 * Converts the three kinds of layer parts (masks, effect instances and shape trees) between the
 * model's structs and JSON objects. Each reader starts from the schema's default part and lets an
 * ObjectReader take the known keys and report the rest. Problems go to the shared Reporter, and
 * its failed flag becomes the reader's result. Each writer emits identity fields plus only the
 * properties that a read would not rebuild from the schema. Shape nodes recurse: readShapeNode and
 * readShapeNodes call each other for group contents, and shapeNodeToJson recurses over the
 * children.
 */
#include "model/file/layer_parts_json.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/effect_schema.h"
#include "model/file/json_reading.h"
#include "model/file/json_reading_p.h"
#include "model/file/property_json.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/vocabulary.h"

#include <QJsonArray>
#include <QRectF>
#include <QStringList>

namespace qv::model {

namespace {

// The filtering rule of record writers: a disabled expression must survive even on a default value.
void insertModifiedProperties(const QList<Property>& properties, QJsonObject* json)
{
    // A property left out of the JSON comes back from the schema default on reading, so only
    // entries that would not come back that way are written.
    for (const Property& property : properties) {
        if (property.isModified() || !property.expressionEnabled)
            json->insert(property.id(), propertyToJson(property));
    }
}

// A mask's "rect" or "ellipse": [x, y, width, height] of numbers.
bool readRectangle(ObjectReader& reader, const QString& key, QRectF* out)
{
    // The key is accepted before the lookup, so it counts as known whether it is absent, valid or
    // malformed, and checkUnknownKeys never reports it a second time.
    reader.accept(key);
    const auto it = reader.json->constFind(key);
    // An absent key is not an error: the caller keeps the outline it already has.
    if (it == reader.json->constEnd())
        return false;
    const QJsonArray array = it.value().toArray();
    // Any JSON number passes isDouble. For example, [10, 20, 100] fails on its size and [10, 20,
    // "100", 50] fails on its third element, and each gives the single warning below.
    bool valid = it.value().isArray() && array.size() == 4;
    for (qsizetype i = 0; valid && i < array.size(); ++i)
        valid = array.at(i).isDouble();
    if (!valid) {
        reader.reporter->warning(reader.location(key), QStringLiteral("expected [x, y, width, height]"));
        return false;
    }
    *out = QRectF(array.at(0).toDouble(), array.at(1).toDouble(), array.at(2).toDouble(), array.at(3).toDouble());
    return true;
}

// Used only to build the error text that lists every effect the registry knows, in the registry's
// order.
QStringList registeredEffectIds()
{
    QStringList ids;
    for (const core::EffectDescriptor& descriptor : effects::EffectRegistry::instance().descriptors())
        ids.append(descriptor.id);
    return ids;
}

QStringList propertyIds(const QList<Property>& properties)
{
    QStringList ids;
    ids.reserve(properties.size());
    for (const Property& property : properties)
        ids.append(property.id());
    return ids;
}

} // namespace

bool readMask(const QJsonObject& object, Mask* out, Reporter* reporter, const QString& location)
{
    // Starts from the schema's mask with an empty outline and no name, so every key left out keeps
    // the schema value.
    Mask mask = schema::makeMask(PathShape(), QString());
    ObjectReader reader(&object, location, reporter);
    mask.id = readId(reader, QStringLiteral("id"));
    mask.name = reader.string(QStringLiteral("name"), QString());
    mask.color = reader.color(QStringLiteral("color"), mask.color);
    mask.mode = MaskMode(reader.choice(QStringLiteral("mode"), MaskModeAdd, maskModeNames()));
    mask.inverted = reader.boolean(QStringLiteral("inverted"), false);
    mask.locked = reader.boolean(QStringLiteral("locked"), false);
    // Properties are read before "d", "rect" and "ellipse". Those three keys, applied in that
    // order, each replace the static path value set before them, so with both "rect" and "ellipse"
    // the ellipse wins.
    propertiesFromJson(reader, mask.properties);

    // When the mask has no "path" property, the outline keys are still accepted but have no
    // effect.
    Property* path = findMutableProperty(mask.properties, u"path");
    const QString dKey = QStringLiteral("d");
    reader.accept(dKey);
    if (path && object.contains(dKey))
        propertyFromJson(object.value(dKey), path, reporter, reader.location(dKey));
    // Only the static outline changes: keyframes given by "path" or "d" still win when evaluated.
    QRectF rect;
    if (readRectangle(reader, QStringLiteral("rect"), &rect) && path)
        path->value = QVariant::fromValue(PathShape::fromRect(rect));
    if (readRectangle(reader, QStringLiteral("ellipse"), &rect) && path)
        path->value = QVariant::fromValue(PathShape::fromEllipse(rect));

    // With a null pointer, unknown mask keys are reported but not kept for saving.
    reader.checkUnknownKeys(nullptr);
    *out = std::move(mask);
    // failed belongs to the whole Reporter, so it also reflects errors raised before this mask was
    // read.
    return !reporter->failed;
}

QJsonObject maskToJson(const Mask& mask)
{
    QJsonObject json;
    // id, name, color and mode are written even at their defaults; inverted and locked are written
    // only when true, because the reader defaults them to false.
    json.insert(QStringLiteral("id"), mask.id);
    json.insert(QStringLiteral("name"), mask.name);
    json.insert(QStringLiteral("color"), colorToJson(mask.color));
    json.insert(QStringLiteral("mode"), nameOf(maskModeNames(), mask.mode));
    if (mask.inverted)
        json.insert(QStringLiteral("inverted"), true);
    if (mask.locked)
        json.insert(QStringLiteral("locked"), true);
    insertModifiedProperties(mask.properties, &json);
    return json;
}

bool readEffect(const QJsonObject& object, Effect* out, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&object, location, reporter);
    const QString matchNameKey = QStringLiteral("matchName");
    const QString matchName = reader.string(matchNameKey, QString());
    // Reading goes on after this error, so the reporter also collects the other messages about the
    // same effect.
    if (matchName.isEmpty())
        reporter->error(reader.location(matchNameKey), QStringLiteral("an effect needs a \"matchName\""));

    Effect effect = schema::makeEffect(matchName);
    effect.id = readId(reader, QStringLiteral("id"));
    effect.name = reader.string(QStringLiteral("name"), QString());
    effect.enabled = reader.boolean(QStringLiteral("enabled"), true);
    QJsonObject params;
    reader.object(QStringLiteral("params"), &params);
    reader.checkUnknownKeys(nullptr);

    if (effect.missing) {
        // An unavailable effect has three outcomes: an error listing the registered effects when
        // the reporter asks for one and a name was given, a warning under Lenient, and otherwise
        // no message.
        if (reporter->unknownEffectIsError && !matchName.isEmpty()) {
            reporter->error(reader.location(matchNameKey), QStringLiteral("there is no effect '%1'; effects: %2")
                                                               .arg(matchName, registeredEffectIds().join(u", ")));
        } else if (reporter->strictness == Strictness::Lenient) {
            reporter->warning(reader.location(matchNameKey),
                              QStringLiteral("effect '%1' is not available; it is kept as it is").arg(matchName));
        }
        // Kept whole, so that saving writes the parameters back exactly as they were read.
        effect.extra = params;
    } else {
        const QString paramsLocation = reader.location(QStringLiteral("params"));
        for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
            const QString entryLocation = keyLocation(paramsLocation, it.key());
            // Known keys are parsed into the schema property with the same id. An unknown key
            // always warns, and under Lenient it is also kept in extra so that it is written back.
            if (Property* param = findMutableProperty(effect.params, it.key())) {
                propertyFromJson(it.value(), param, reporter, entryLocation);
                continue;
            }
            const QString text = QStringLiteral("unknown parameter; parameters of %1: %2")
                                     .arg(matchName, propertyIds(effect.params).join(u", "));
            reporter->warning(entryLocation, text);
            if (reporter->strictness == Strictness::Lenient)
                effect.extra.insert(it.key(), it.value());
        }
    }

    *out = std::move(effect);
    return !reporter->failed;
}

QJsonObject effectToJson(const Effect& effect)
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), effect.id);
    json.insert(QStringLiteral("matchName"), effect.matchName);
    if (!effect.name.isEmpty())
        json.insert(QStringLiteral("name"), effect.name);
    if (!effect.enabled)
        json.insert(QStringLiteral("enabled"), false);
    // Kept entries first, so a parameter of the same key replaces its stale copy.
    QJsonObject params = effect.extra;
    insertModifiedProperties(effect.params, &params);
    // An effect with no kept entries and no changed parameters writes no "params" key.
    if (!params.isEmpty())
        json.insert(QStringLiteral("params"), params);
    return json;
}

bool readShapeNode(const QJsonObject& object, ShapeNode* out, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&object, location, reporter);
    const QString typeKey = QStringLiteral("type");
    int type = ShapeTypeGroup;
    // The key is accepted here because reader.choice is not called for it. The node is built as a
    // group so that its remaining keys can still be read.
    if (!object.contains(typeKey)) {
        reader.accept(typeKey);
        reporter->error(reader.location(typeKey),
                        QStringLiteral("a shape needs a \"type\": %1").arg(shapeTypeNames().join(u", ")));
    } else {
        type = reader.choice(typeKey, ShapeTypeGroup, shapeTypeNames());
    }

    // The type is read before anything else because makeShapeNode builds the node from it.
    ShapeNode node = schema::makeShapeNode(type, reader.string(QStringLiteral("name"), QString()));
    node.id = readId(reader, QStringLiteral("id"));
    node.enabled = reader.boolean(QStringLiteral("enabled"), true);
    propertiesFromJson(reader, node.properties);

    const QString contentsKey = QStringLiteral("contents");
    reader.accept(contentsKey);
    const auto contents = object.constFind(contentsKey);
    if (contents != object.constEnd()) {
        // Contents on any other type draw a warning and are not read, so they are gone after the
        // next save.
        if (node.type != ShapeTypeGroup)
            reporter->warning(reader.location(contentsKey), QStringLiteral("only a group has contents"));
        else
            readShapeNodes(contents.value(), &node.contents, reporter, reader.location(contentsKey));
    }

    reader.checkUnknownKeys(nullptr);
    *out = std::move(node);
    return !reporter->failed;
}

bool readShapeNodes(const QJsonValue& value, QList<ShapeNode>* out, Reporter* reporter, const QString& location)
{
    QJsonArray elements;
    if (value.isObject()) {
        elements.append(value);
    } else if (value.isArray()) {
        elements = value.toArray();
    } else {
        // A scalar or null is an error, and nothing is appended.
        reporter->error(location, QStringLiteral("expected a shape object or an array of them"));
        return false;
    }
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // A single object is still element 0, so its messages say where it sits in the list it stands for.
        const QString elementLocation = indexLocation(location, i);
        const QJsonValue element = elements.at(i);
        // A non-object element gets an error and is skipped while the rest are still read; for
        // example, [{...}, 3, {...}] reads two nodes and reports index 1.
        if (!element.isObject()) {
            reporter->error(elementLocation, QStringLiteral("expected a shape object"));
            continue;
        }
        ShapeNode node;
        // A lenient read keeps a node even after an error inside it.
        if (readShapeNode(element.toObject(), &node, reporter, elementLocation) ||
            reporter->strictness == Strictness::Lenient)
            out->append(std::move(node));
    }
    // The result reflects the whole reporter, including failures inside nodes that a lenient read
    // still appended.
    return !reporter->failed;
}

QJsonObject shapeNodeToJson(const ShapeNode& node)
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), node.id);
    json.insert(QStringLiteral("type"), nameOf(shapeTypeNames(), node.type));
    json.insert(QStringLiteral("name"), node.name);
    if (!node.enabled)
        json.insert(QStringLiteral("enabled"), false);
    insertModifiedProperties(node.properties, &json);
    // A group always writes "contents", as an empty array when it has no children. Other types
    // never write it, which matches the reader's warning.
    if (node.type == ShapeTypeGroup) {
        QJsonArray contents;
        for (const ShapeNode& child : node.contents)
            contents.append(shapeNodeToJson(child));
        json.insert(QStringLiteral("contents"), contents);
    }
    return json;
}

} // namespace qv::model
