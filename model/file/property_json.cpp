/*
 * Converts properties and their keyframes between the project file's JSON and the model.
 * propertyToJson writes a bare value when nothing else is set, and otherwise an object with
 * "value" or "keyframes", "expression" and "expressionEnabled"; propertyFromJson accepts either
 * form. keyframesFromJson reads each element through keyframeFromJson, keeps the usable keys,
 * normalizes the list and then applies any shorthand ease words by time. Every reader reports
 * through a Reporter at locations built from keys and indices, and keys passed to ObjectReader's
 * accept are known to checkUnknownKeys.
 */
#include "model/file/property_json.h"

#include "model/file/json_reading.h"
#include "model/file/value_json.h"
#include "model/property.h"
#include "model/property_meta.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace qv::model {

namespace {

// The shorthand ease words, in the order messages list them.
const QStringList& easeWords()
{
    // Built once on first use; keyframeFromJson checks words against this list, and applyEaseWord
    // has a branch for each of the six.
    static const QStringList words = {QStringLiteral("linear"),   QStringLiteral("hold"),
                                      QStringLiteral("easyEase"), QStringLiteral("easeIn"),
                                      QStringLiteral("easeOut"),  QStringLiteral("autoBezier")};
    return words;
}

// A word outside easeWords changes nothing.
void applyEaseWord(Property* property, int index, const QString& word)
{
    if (word == QLatin1String("linear"))
        property->convertKeyToLinear(index);
    else if (word == QLatin1String("hold"))
        property->convertKeyToHold(index);
    else if (word == QLatin1String("easyEase"))
        property->easyEaseKey(index, EaseSideBoth);
    else if (word == QLatin1String("easeIn"))
        property->easyEaseKey(index, EaseSideIn);
    else if (word == QLatin1String("easeOut"))
        property->easyEaseKey(index, EaseSideOut);
    else if (word == QLatin1String("autoBezier"))
        property->convertKeyToAutoBezier(index);
}

// True when any entry differs from speed 0 or the default influence; an empty list counts as
// default, so nothing is written for it.
bool hasCustomEase(const QList<Ease>& eases)
{
    for (const Ease& ease : eases) {
        if (ease.speed != 0.0 || ease.influence != kDefaultInfluence)
            return true;
    }
    return false;
}

// Tells the long form from a plain value: "value" or "keyframes" always mark it, the expression
// keys only for non-custom types. For example, {"expression": "x"} is a property object on a
// number property, but on a custom one it goes to readValue whole.
bool isPropertyObject(const QJsonValue& json, const PropertyMeta& meta)
{
    if (!json.isObject())
        return false;
    const QJsonObject object = json.toObject();
    if (object.contains(QLatin1String("value")) || object.contains(QLatin1String("keyframes")))
        return true;
    // A custom value may itself be an object that happens to carry these keys.
    if (meta.valueType == ValueTypeCustom)
        return false;
    return object.contains(QLatin1String("expression")) || object.contains(QLatin1String("expressionEnabled"));
}

void readPropertyObject(const QJsonObject& object, Property* property, Reporter* reporter, const QString& location)
{
    const PropertyMeta& meta = property->meta();
    ObjectReader reader(&object, location, reporter);
    const QString valueKey = QStringLiteral("value");
    const QString keyframesKey = QStringLiteral("keyframes");
    const QString expressionKey = QStringLiteral("expression");

    // Both are still read: the value is stored first, and the keyframes read afterwards are set on
    // top of it.
    if (object.contains(valueKey) && object.contains(keyframesKey))
        reporter->warning(location, QStringLiteral("give either \"value\" or \"keyframes\", not both"));

    // Accepted before reading, so a present but unreadable value gets only its own message and is
    // not also unknown.
    reader.accept(valueKey);
    if (object.contains(valueKey)) {
        QVariant v;
        if (readValue(object.value(valueKey), meta, &v, reporter, reader.location(valueKey))) {
            // Cleared only when the value reads, so a bad value leaves the old animation in place.
            property->keyframes.clear();
            property->value = v;
        }
    }

    QJsonArray keys;
    if (reader.array(keyframesKey, &keys)) {
        const QString keysLocation = reader.location(keyframesKey);
        // A non-animatable property or an empty array only warns and keeps the keyframes the
        // property already has.
        if (!meta.animatable)
            reporter->warning(keysLocation, QStringLiteral("this property cannot be animated"));
        else if (keys.isEmpty())
            reporter->warning(keysLocation, QStringLiteral("expected at least one keyframe"));
        else
            keyframesFromJson(keys, property, reporter, keysLocation);
    }

    if (object.contains(expressionKey)) {
        const QString text = reader.string(expressionKey, QString());
        // An empty expression is always stored, which clears an existing one even on a
        // non-animatable property; a non-empty one needs an animatable property.
        if (text.isEmpty() || meta.animatable)
            property->expression = text;
        else
            reporter->warning(reader.location(expressionKey),
                              QStringLiteral("this property cannot have an expression"));
    } else {
        reader.accept(expressionKey);
    }

    // The current flag is the default, so leaving the key out keeps it.
    property->expressionEnabled = reader.boolean(QStringLiteral("expressionEnabled"), property->expressionEnabled);
    reader.checkUnknownKeys(nullptr);
}

// A tangent key: true when a valid pair was stored.
bool readTangent(ObjectReader& reader, const QString& key, bool takesTangents, QPointF* out)
{
    // Accepted before any check, so a malformed or misplaced tangent gets only its own warning.
    reader.accept(key);
    const auto it = reader.json->constFind(key);
    if (it == reader.json->constEnd())
        return false;
    QPointF point;
    // The shape is checked before the property type; on either warning out is left unchanged.
    if (!pointFromJson(it.value(), &point)) {
        reader.reporter->warning(reader.location(key), QStringLiteral("expected [x, y]"));
        return false;
    }
    if (!takesTangents) {
        reader.reporter->warning(reader.location(key), QStringLiteral("only spatial properties have tangents"));
        return false;
    }
    *out = point;
    return true;
}

} // namespace

QJsonValue propertyToJson(const Property& property)
{
    const PropertyMeta& meta = property.meta();
    // Custom values always take the object form, since a custom object could look like a property
    // object. For example, a value of 5 with nothing else set writes 5, and the same value with
    // expressionEnabled false writes {"value": 5, "expressionEnabled": false}.
    const bool bare = property.keyframes.isEmpty() && property.expression.isEmpty() && property.expressionEnabled &&
                      meta.valueType != ValueTypeCustom;
    if (bare)
        return valueToJson(property.value, meta);

    QJsonObject object;
    // With any keyframe present the static value is not written at all.
    if (!property.keyframes.isEmpty()) {
        QJsonArray keys;
        for (const Keyframe& key : property.keyframes)
            keys.append(keyframeToJson(key, meta));
        object.insert(QStringLiteral("keyframes"), keys);
    } else {
        object.insert(QStringLiteral("value"), valueToJson(property.value, meta));
    }
    if (!property.expression.isEmpty())
        object.insert(QStringLiteral("expression"), property.expression);
    if (!property.expressionEnabled)
        object.insert(QStringLiteral("expressionEnabled"), false);
    return object;
}

bool propertyFromJson(const QJsonValue& value, Property* property, Reporter* reporter, const QString& location)
{
    // A property without meta cannot be read, and this counts as a failure on the shared reporter.
    if (!property->metaPtr) {
        reporter->error(location, QStringLiteral("no such property"));
        return false;
    }
    // Measure this property alone, then fold the earlier verdict back in.
    const bool failedBefore = reporter->failed;
    reporter->failed = false;

    const PropertyMeta& meta = property->meta();
    if (isPropertyObject(value, meta)) {
        readPropertyObject(value.toObject(), property, reporter, location);
    } else {
        QVariant v;
        // On a failed read the property keeps both its value and its keyframes.
        if (readValue(value, meta, &v, reporter, location)) {
            property->keyframes.clear();
            property->value = v;
        }
    }

    // For example, when an earlier property already failed and this one reads cleanly, own is
    // false, so the call returns true while reporter->failed stays true.
    const bool own = reporter->failed;
    reporter->failed = failedBefore || own;
    return !own;
}

// Looks up only the properties' ids and accepts each so it is never unknown; an id absent from the
// object leaves its property unchanged. Failures show only in reader.reporter->failed.
void propertiesFromJson(ObjectReader& reader, QList<Property>& properties)
{
    for (qsizetype i = 0; i < properties.size(); ++i) {
        const QString id = properties.at(i).id();
        reader.accept(id);
        const auto it = reader.json->constFind(id);
        if (it != reader.json->constEnd())
            propertyFromJson(it.value(), &properties[i], reader.reporter, reader.location(id));
    }
}

QJsonObject keyframeToJson(const Keyframe& key, const PropertyMeta& meta)
{
    const QStringList& interpolations = interpolationNames();
    // Interpolations inside the name list are written by name, any other as its integer.
    const auto interpolationName = [&interpolations](Interpolation interpolation) -> QJsonValue {
        if (interpolation >= 0 && interpolation < interpolations.size())
            return interpolations.at(interpolation);
        return int(interpolation);
    };

    QJsonObject object;
    object.insert(QStringLiteral("t"), key.t);
    object.insert(QStringLiteral("v"), valueToJson(key.v, meta));

    // An autoBezier key never writes ease lists, and a side holding only default eases writes none
    // either.
    const bool writeEaseIn = !key.autoBezier && hasCustomEase(key.easeIn);
    const bool writeEaseOut = !key.autoBezier && hasCustomEase(key.easeOut);
    // A linear side with an ease of its own names its interpolation: an ease list without "i" or "o" reads as bezier.
    if (key.inInterpolation != InterpolationLinear || writeEaseIn)
        object.insert(QStringLiteral("i"), interpolationName(key.inInterpolation));
    if (key.outInterpolation != InterpolationLinear || writeEaseOut)
        object.insert(QStringLiteral("o"), interpolationName(key.outInterpolation));
    if (writeEaseIn)
        object.insert(QStringLiteral("easeIn"), easesToJson(key.easeIn));
    if (writeEaseOut)
        object.insert(QStringLiteral("easeOut"), easesToJson(key.easeOut));

    // Tangents are left out for spatialAuto keys, and a (0, 0) tangent is never written.
    if (!key.spatialAuto) {
        if (!key.ti.isNull())
            object.insert(QStringLiteral("ti"), pointToJson(key.ti));
        if (!key.to.isNull())
            object.insert(QStringLiteral("to"), pointToJson(key.to));
    }
    // Each flag is written only when set. The reader defaults every flag to false for an object
    // without "ease", which this writer never emits.
    if (key.autoBezier)
        object.insert(QStringLiteral("auto"), true);
    if (key.continuous)
        object.insert(QStringLiteral("continuous"), true);
    if (key.spatialAuto)
        object.insert(QStringLiteral("spatialAuto"), true);
    if (key.spatialContinuous)
        object.insert(QStringLiteral("spatialContinuous"), true);
    if (key.roving)
        object.insert(QStringLiteral("roving"), true);
    return object;
}

bool keyframeFromJson(const QJsonObject& object, const PropertyMeta& meta, Keyframe* out, QString* easeWord,
                      Reporter* reporter, const QString& location)
{
    // Cleared first, so the caller sees a word only when a valid one was read from this object.
    if (easeWord)
        easeWord->clear();
    ObjectReader reader(&object, location, reporter);
    const QString tKey = QStringLiteral("t");
    const QString vKey = QStringLiteral("v");
    const bool hasT = object.contains(tKey);
    const bool hasV = object.contains(vKey);
    if (!hasT || !hasV) {
        // Each missing key is named, and only keys no keyframe has are unknown: {"time": 0, "v": 0} is told that
        // "t" is missing and "time" is unknown, not that "v" is.
        reporter->error(location, QStringLiteral("a keyframe needs \"t\" (seconds) and \"v\" (value)"));
        if (!hasT)
            reporter->error(reader.location(tKey), QStringLiteral("missing"));
        if (!hasV)
            reporter->error(reader.location(vKey), QStringLiteral("missing"));
        for (const char* key : {"t", "v", "i", "o", "easeIn", "easeOut", "ti", "to", "auto", "continuous",
                                "spatialAuto", "spatialContinuous", "roving", "ease"})
            reader.accept(QLatin1String(key));
        reader.checkUnknownKeys(nullptr);
        // out is not written when "t" or "v" is missing.
        return false;
    }
    reader.accept(tKey);
    reader.accept(vKey);

    Keyframe key;
    // Presence is already checked, so 0 is only the fallback for a value that is not a number.
    key.t = reader.number(tKey, 0);
    // The result is not checked here: a failed read counts through reporter->failed and leaves
    // key.v invalid, and keyframesFromJson drops keys with an invalid value.
    readValue(object.value(vKey), meta, &key.v, reporter, reader.location(vKey));
    // Only a time and a value, as most keys of a large project: every other key takes its default and none is
    // unknown, so none is looked up.
    if (object.size() == 2) {
        *out = std::move(key);
        // This reflects every problem on the reporter so far, not only this key's.
        return !reporter->failed;
    }

    key.inInterpolation = Interpolation(reader.choice(QStringLiteral("i"), InterpolationLinear, interpolationNames()));
    key.outInterpolation = Interpolation(reader.choice(QStringLiteral("o"), InterpolationLinear, interpolationNames()));
    // An ease list turns its side to bezier unless that side is named. For example, {"t": 1, "v":
    // 0, "easeIn": {"speed": 0, "influence": 50}} gets a bezier in side.
    if (easesFromJson(reader, QStringLiteral("easeIn"), &key.easeIn) && !object.contains(QLatin1String("i")))
        key.inInterpolation = InterpolationBezier;
    if (easesFromJson(reader, QStringLiteral("easeOut"), &key.easeOut) && !object.contains(QLatin1String("o")))
        key.outInterpolation = InterpolationBezier;

    // Only two-dimensional spatial values take tangents; other types get a warning and keep their
    // default tangents.
    const bool takesTangents = meta.spatial && meta.valueType == ValueTypeVec2;
    bool tangentStored = readTangent(reader, QStringLiteral("ti"), takesTangents, &key.ti);
    // The read comes first in the ||, so short-circuiting cannot skip the "to" tangent.
    tangentStored = readTangent(reader, QStringLiteral("to"), takesTangents, &key.to) || tangentStored;

    key.autoBezier = reader.boolean(QStringLiteral("auto"), false);
    key.continuous = reader.boolean(QStringLiteral("continuous"), false);
    // A spatial key given only an ease word gets automatic tangents, as the word's edit expects.
    const bool spatialAutoDefault = takesTangents && !tangentStored && object.contains(QLatin1String("ease"));
    key.spatialAuto = reader.boolean(QStringLiteral("spatialAuto"), spatialAutoDefault);
    key.spatialContinuous = reader.boolean(QStringLiteral("spatialContinuous"), false);
    key.roving = reader.boolean(QStringLiteral("roving"), false);

    // An empty or absent word is ignored.
    const QString word = reader.string(QStringLiteral("ease"), QString());
    if (!word.isEmpty()) {
        if (easeWords().contains(word)) {
            if (easeWord)
                *easeWord = word;
        } else {
            // An unknown word only warns; the rest of the key still reads and it is kept.
            reporter->warning(reader.location(QStringLiteral("ease")),
                              QStringLiteral("expected one of: %1").arg(easeWords().join(QStringLiteral(", "))));
        }
    }

    reader.checkUnknownKeys(nullptr);
    *out = std::move(key);
    return !reporter->failed;
}

bool keyframesFromJson(const QJsonArray& array, Property* property, Reporter* reporter, const QString& location)
{
    const PropertyMeta& meta = property->meta();
    // Keys are collected apart from the property, which is not touched when the reporter has
    // failed by the end of the loop.
    QList<Keyframe> collected;
    collected.reserve(array.size());
    QList<std::pair<double, QString>> words;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString elementLocation = indexLocation(location, i);
        const QJsonValue element = array.at(i);
        if (!element.isObject()) {
            reporter->error(elementLocation, QStringLiteral("expected a keyframe object"));
            continue;
        }
        Keyframe key;
        QString word;
        const bool read = keyframeFromJson(element.toObject(), meta, &key, &word, reporter, elementLocation);
        // Strict mode keeps only keys that read without failing, and Lenient also keeps keys with
        // problems. In both modes a key whose value did not read is dropped.
        if ((read || reporter->strictness == Strictness::Lenient) && key.v.isValid()) {
            // Words are paired with times rather than indices because the list is put in order
            // later.
            if (!word.isEmpty())
                words.append({key.t, word});
            collected.append(std::move(key));
        }
    }
    if (reporter->failed)
        return false;

    // Moved in, so that putting the keys in order does not copy every one of them again.
    if (collected.isEmpty()) {
        // When every element was dropped, the empty list goes through setKeyframes.
        property->setKeyframes(collected);
    } else {
        property->keyframes = std::move(collected);
        property->normalizeKeyframes();
    }
    // The words run after the whole list is in place, so they win over "i", "o" and the ease lists.
    for (const auto& [t, word] : words) {
        // An index of -1 means no key has that time after normalizing, and its word is dropped.
        const int index = property->keyIndexAt(t);
        if (index >= 0)
            applyEaseWord(property, index, word);
    }
    return true;
}

QJsonArray easesToJson(const QList<Ease>& eases)
{
    QJsonArray array;
    for (const Ease& ease : eases)
        array.append(QJsonObject{{QStringLiteral("speed"), ease.speed}, {QStringLiteral("influence"), ease.influence}});
    return array;
}

// Returns true only when the key is present as an object or array; a single object is read as a
// one-element list. For example, "easeIn": {"speed": 2} gives one ease with speed 2 and the
// default influence.
bool easesFromJson(ObjectReader& reader, const QString& key, QList<Ease>* out)
{
    reader.accept(key);
    const auto it = reader.json->constFind(key);
    if (it == reader.json->constEnd())
        return false;
    QJsonArray elements;
    if (it.value().isObject()) {
        elements.append(it.value());
    } else if (it.value().isArray()) {
        elements = it.value().toArray();
    } else {
        reader.reporter->warning(reader.location(key), QStringLiteral("expected [{\"speed\", \"influence\"}, ...]"));
        return false;
    }

    // Cleared only once the form is usable, so a malformed value keeps the eases out already held.
    out->clear();
    const QString listLocation = reader.location(key);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // An element of another type reads as an empty object: the default ease.
        const QJsonObject element = elements.at(i).toObject();
        ObjectReader easeReader(&element, indexLocation(listLocation, i), reader.reporter);
        Ease ease;
        ease.speed = easeReader.number(QStringLiteral("speed"), 0.0);
        // Influence is read with the bounds 0 and 100 passed to number.
        ease.influence = easeReader.number(QStringLiteral("influence"), kDefaultInfluence, 0.0, 100.0);
        easeReader.checkUnknownKeys(nullptr);
        out->append(ease);
    }
    return true;
}

} // namespace qv::model
