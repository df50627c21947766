/*
 * Wraps lists of layers, effects or copied keyframes in a tagged JSON envelope (format, version,
 * kind and one array) and reads such envelopes back. Writers first drop keys that were kept but
 * not recognised, so the output can pass a Strict read. Readers check the envelope through
 * readFragment before handing the array to the item readers. Each reader uses its own Reporter,
 * built from the caller's message list and strictness. Keyframe entries carry their own minimal
 * schema, and maskFromJson and shapeNodeFromJson use the same Reporter setup for single objects.
 */
#include "model/file/fragment.h"

#include "model/file/json_reading.h"
#include "model/file/layer_json.h"
#include "model/file/layer_parts_json.h"
#include "model/file/property_json.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/property.h"
#include "model/vocabulary.h"

#include <cmath>

namespace qv::model {

namespace {

const QString kFormat = QStringLiteral("format");
const QString kVersion = QStringLiteral("version");
const QString kKind = QStringLiteral("kind");
const QString kFragmentFormat = QStringLiteral("qvfray-fragment");
constexpr int kFragmentVersion = 1;

const QString kPath = QStringLiteral("path");
const QString kValueType = QStringLiteral("valueType");
const QString kKeys = QStringLiteral("keys");
const QString kSpatial = QStringLiteral("spatial");
const QString kChoices = QStringLiteral("choices");

// A fragment is read back Strict, which refuses every key kept from a lenient read. Parameter entries
// of a registered effect are kept only when they name one of its parameters; a missing effect keeps
// all of them, since they are the only copy of its settings.
Effect withoutUnknownKeys(Effect effect)
{
    // A missing effect has no registered parameters to match against, so its extra entries come
    // back as they are; an empty extra needs no filtering.
    if (effect.missing || effect.extra.isEmpty())
        return effect;
    // erase returns the next iterator, so the loop advances by hand only past entries it keeps.
    for (auto it = effect.extra.begin(); it != effect.extra.end();) {
        if (findProperty(effect.params, it.key()))
            ++it;
        else
            it = effect.extra.erase(it);
    }
    return effect;
}

Layer withoutUnknownKeys(Layer layer)
{
    // Unknown keys at layer level are all dropped, unlike an effect's, which are filtered
    // parameter by parameter.
    layer.extra = QJsonObject();
    for (Effect& effect : layer.effects)
        effect = withoutUnknownKeys(std::move(effect));
    return layer;
}

// transform.position gives position, effects/4/radius gives radius.
QString idFromPath(const QString& path)
{
    // lastIndexOf gives -1 when there is no slash or dot, so mid(0) keeps the whole string: the
    // path "opacity" yields "opacity".
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    return last.mid(last.lastIndexOf(u'.') + 1);
}

} // namespace

QJsonObject fragmentToJson(const char* kind, const char* arrayKey, const QJsonArray& array)
{
    QJsonObject fragment;
    fragment.insert(kFormat, kFragmentFormat);
    fragment.insert(kVersion, kFragmentVersion);
    fragment.insert(kKind, QLatin1String(kind));
    fragment.insert(QLatin1String(arrayKey), array);
    return fragment;
}

bool readFragment(const QJsonObject& fragment, const char* kind, const char* arrayKey, QJsonArray* output,
                  Reporter* reporter)
{
    // All four keys are read before any check, so each is accepted by the reader; checkUnknownKeys
    // at the end then reports only keys beyond them.
    ObjectReader reader(&fragment, QString(), reporter);
    const QString format = reader.string(kFormat, QString());
    // The number is clamped to the int range before rounding, so llround cannot overflow. A
    // non-number gives 0, and under Strict it also counts as an error.
    const qint64 version = std::llround(reader.number(kVersion, 0, -2147483648.0, 2147483647.0));
    const QString kindText = reader.string(kKind, QString());
    const QString key = QLatin1String(arrayKey);
    const bool hasArray = reader.array(key, output);

    if (format != kFragmentFormat) {
        reporter->error(QString(), QStringLiteral("not a Frayline fragment (\"format\" must be \"qvfray-fragment\")"));
        return false;
    }
    // No lower bound: a fragment without "version" reads as 0 and is accepted.
    if (version > kFragmentVersion) {
        reporter->error(
            QString(),
            QStringLiteral("the fragment comes from a newer version of Frayline (format version %1)").arg(version));
        return false;
    }
    const QString expected = QLatin1String(kind);
    // An absent kind reads as the empty string and is reported as "nothing".
    if (kindText != expected) {
        reporter->error(QString(), QStringLiteral("the fragment holds %1, not %2")
                                       .arg(kindText.isEmpty() ? QStringLiteral("nothing") : kindText, expected));
        return false;
    }
    if (!hasArray) {
        reporter->error(QString(), QStringLiteral("the fragment has no \"%1\" array").arg(key));
        return false;
    }
    // Reached only after every envelope check passes. Under Lenient, unknown keys are only
    // warnings and are not kept, since no extra object is passed.
    reader.checkUnknownKeys(nullptr);
    // Warnings turned into errors under Strict, such as a key of the wrong type, have already set
    // failed and make the read fail here.
    return !reporter->failed;
}

QJsonObject layersToFragment(const QList<Layer>& layers)
{
    QJsonArray array;
    for (const Layer& layer : layers)
        array.append(layerToJson(withoutUnknownKeys(layer)));
    return fragmentToJson("layers", "layers", array);
}

bool layersFromFragment(const QJsonObject& fragment, QList<Layer>* out, QList<QString>* messages, Strictness strictness)
{
    // The fields in declaration order are messages, strictness, failed and unknownEffectIsError,
    // so an unknown effect is not an error in a pasted fragment.
    Reporter reporter{messages, strictness, false, false};
    QJsonArray array;
    if (!readFragment(fragment, "layers", "layers", &array, &reporter))
        return false;
    return readObjects<Layer>(array, out, &reporter, QStringLiteral("layers"), QStringLiteral("a layer"),
                              [](const QJsonObject& object, Layer* layer, Reporter* r, const QString& location) {
                                  return layerFromJson(object, layer, r, location, nullptr);
                              });
}

QJsonObject effectsToFragment(const QList<Effect>& effects)
{
    QJsonArray array;
    for (const Effect& effect : effects)
        array.append(effectToJson(withoutUnknownKeys(effect)));
    return fragmentToJson("effects", "effects", array);
}

bool effectsFromFragment(const QJsonObject& fragment, QList<Effect>* out, QList<QString>* messages,
                         Strictness strictness)
{
    Reporter reporter{messages, strictness, false, false};
    QJsonArray array;
    if (!readFragment(fragment, "effects", "effects", &array, &reporter))
        return false;
    return readObjects<Effect>(array, out, &reporter, QStringLiteral("effects"), QStringLiteral("an effect"),
                               readEffect);
}

QJsonObject keyframesToFragment(const QList<KeyframeClip>& clips)
{
    QJsonArray entries;
    for (const KeyframeClip& clip : clips) {
        // Clips without a schema entry are skipped without a message, so the fragment can hold
        // fewer entries than there are clips.
        if (!clip.meta)
            continue;
        const PropertyMeta& meta = *clip.meta;
        QJsonObject entry;
        entry.insert(kPath, clip.path);
        entry.insert(kValueType, nameOf(valueTypeNames(), meta.valueType));
        QJsonArray keys;
        for (const Keyframe& key : clip.keyframes)
            keys.append(keyframeToJson(key, meta));
        entry.insert(kKeys, keys);
        if (meta.spatial)
            entry.insert(kSpatial, true);
        // Choice ids are preferred and labels are written only when there are no ids; the reader
        // stores either kind into choiceIds.
        const QStringList& choices = meta.choiceIds.isEmpty() ? meta.choiceLabels : meta.choiceIds;
        if (!choices.isEmpty())
            entry.insert(kChoices, QJsonArray::fromStringList(choices));
        entries.append(entry);
    }
    return fragmentToJson("keyframes", "properties", entries);
}

bool keyframesFromFragment(const QJsonObject& fragment, QList<KeyframeClip>* out, QList<QString>* messages,
                           Strictness strictness)
{
    Reporter reporter{messages, strictness, false, false};
    QJsonArray entries;
    if (!readFragment(fragment, "keyframes", "properties", &entries, &reporter))
        return false;

    // A non-object element becomes an empty object. Its missing keys take their defaults with no
    // message, giving a clip with an empty path and no keyframes.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject object = entries.at(i).toObject();
        ObjectReader reader(&object, QStringLiteral("properties[%1]").arg(i), &reporter);
        const QString path = reader.string(kPath, QString());

        // The schema entry the keys were copied with may not exist where they are pasted: an empty entry with
        // only what the fragment says, so pasted values are neither limited nor rounded.
        auto meta = std::make_shared<PropertyMeta>();
        meta->id = idFromPath(path);
        // A missing valueType falls back to scalar; an unknown name warns and also falls back.
        meta->valueType = ValueType(reader.choice(kValueType, ValueTypeScalar, valueTypeNames()));
        meta->spatial = reader.boolean(kSpatial, false);
        QJsonArray choices;
        if (reader.array(kChoices, &choices)) {
            for (const QJsonValue& choice : std::as_const(choices))
                meta->choiceIds.append(choice.toString());
        }
        QJsonArray keys;
        reader.array(kKeys, &keys);
        reader.checkUnknownKeys(nullptr);

        KeyframeClip clip;
        clip.path = path;
        clip.meta = meta;
        // Keys are parsed into a temporary Property built on the new schema and copied into the
        // clip only when the parse succeeds. A failed parse still appends the clip, but without
        // keyframes.
        if (!keys.isEmpty()) {
            Property property(clip.meta);
            if (keyframesFromJson(keys, &property, &reporter, reader.location(kKeys)))
                clip.keyframes = property.keyframes;
        }
        out->append(std::move(clip));
    }
    // An error in one entry does not stop the later entries; the whole read fails if any entry
    // recorded an error.
    return !reporter.failed;
}

bool maskFromJson(const QJsonObject& object, Mask* out, QList<QString>* messages, Strictness strictness,
                  const QString& location)
{
    Reporter reporter{messages, strictness, false, false};
    // The reporter's flag is checked as well as the reader's result, so any error it recorded
    // fails the call.
    return readMask(object, out, &reporter, location) && !reporter.failed;
}

bool shapeNodeFromJson(const QJsonObject& object, ShapeNode* out, QList<QString>* messages, Strictness strictness,
                       const QString& location)
{
    Reporter reporter{messages, strictness, false, false};
    return readShapeNode(object, out, &reporter, location) && !reporter.failed;
}

} // namespace qv::model
