/*
 * Converts a text layer's "text" object to and from JSON: its own properties, an optional path
 * mask id, and a list of animators, each holding range selectors and a set of animated properties.
 * Reading goes from readLayerText to readTextAnimator to readSelector. Each level uses its own
 * ObjectReader on the shared Reporter, with indexed locations, so every message names the position
 * it comes from. Writing mirrors that nesting, but layer and selector properties are filtered to
 * the changed ones, while animator properties are all written.
 */
#include "model/file/layer_text_json.h"

#include "model/file/json_reading.h"
#include "model/file/json_reading_p.h"
#include "model/file/property_json.h"
#include "model/layer_parts.h"
#include "model/property.h"
#include "model/text_schema.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace qv::model {

namespace {

// Properties the user changed, or whose expression was switched off, under their ids.
void insertChangedProperties(QJsonObject* object, const QList<Property>& properties)
{
    for (const Property& property : properties) {
        // Unchanged properties whose expression is enabled are left out, and the reader rebuilds
        // them from the schema.
        if (property.isModified() || !property.expressionEnabled)
            object->insert(property.id(), propertyToJson(property));
    }
}

RangeSelector readSelector(const QJsonObject& json, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&json, location, reporter);
    const QString name = reader.string(QStringLiteral("name"), QString());
    // The selector is built from the schema by name before its id and properties are read, so
    // properties left out keep their schema values.
    RangeSelector selector = schema::makeRangeSelector(name);
    selector.id = readId(reader, QStringLiteral("id"));
    propertiesFromJson(reader, selector.properties);
    reader.checkUnknownKeys(nullptr);
    // No status is returned; any problem stays on the reporter, where readTextAnimator sees it
    // through failed.
    return selector;
}

QJsonObject selectorToJson(const RangeSelector& selector)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), selector.id);
    object.insert(QStringLiteral("name"), selector.name);
    insertChangedProperties(&object, selector.properties);
    return object;
}

} // namespace

bool readLayerText(const QJsonObject& object, LayerText* inout, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&object, location, reporter);
    // Reads into the caller's text in place: the animators below are appended after any already in
    // inout->animators.
    propertiesFromJson(reader, inout->properties);
    inout->pathMask = readId(reader, QStringLiteral("pathMask"));

    QJsonArray animators;
    if (reader.array(QStringLiteral("animators"), &animators)) {
        const QString listLocation = reader.location(QStringLiteral("animators"));
        for (qsizetype i = 0; i < animators.size(); ++i) {
            const QString elementLocation = indexLocation(listLocation, i);
            // A non-object entry only draws a warning and is skipped, whereas a malformed shape
            // entry is an error.
            if (!animators.at(i).isObject()) {
                reporter->warning(elementLocation, QStringLiteral("expected an animator object"));
                continue;
            }
            TextAnimator animator;
            // Under Lenient a bad animator is kept with what could be read; the rest of the text goes on.
            if (readTextAnimator(animators.at(i).toObject(), &animator, reporter, elementLocation) ||
                reporter->strictness == Strictness::Lenient)
                inout->animators.append(animator);
        }
    }

    reader.checkUnknownKeys(nullptr);
    return !reporter->failed;
}

QJsonObject layerTextToJson(const LayerText& text)
{
    QJsonObject object;
    insertChangedProperties(&object, text.properties);
    // Zero stands for no path mask, so the key is left out.
    if (text.pathMask != 0)
        object.insert(QStringLiteral("pathMask"), text.pathMask);
    if (!text.animators.isEmpty()) {
        QJsonArray animators;
        for (const TextAnimator& animator : text.animators)
            animators.append(textAnimatorToJson(animator));
        object.insert(QStringLiteral("animators"), animators);
    }
    return object;
}

bool readTextAnimator(const QJsonObject& object, TextAnimator* out, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&object, location, reporter);
    TextAnimator animator;
    animator.id = readId(reader, QStringLiteral("id"));
    // Without a "name", the animator is called "Animator 1".
    animator.name = reader.string(QStringLiteral("name"), QStringLiteral("Animator 1"));
    animator.enabled = reader.boolean(QStringLiteral("enabled"), true);

    QJsonArray selectors;
    // A present "selectors" array is taken as it is, so [] gives an animator with no selectors,
    // while a missing key gives one default selector. The writer always writes the array, so both
    // cases survive a save.
    if (reader.array(QStringLiteral("selectors"), &selectors)) {
        const QString listLocation = reader.location(QStringLiteral("selectors"));
        for (qsizetype i = 0; i < selectors.size(); ++i) {
            // An element of another type reads as an empty object: a default selector.
            const QJsonObject element = selectors.at(i).toObject();
            animator.selectors.append(readSelector(element, reporter, indexLocation(listLocation, i)));
        }
    } else {
        animator.selectors.append(schema::makeRangeSelector(QString()));
    }

    QJsonObject properties;
    if (reader.object(QStringLiteral("properties"), &properties)) {
        ObjectReader propertiesReader(&properties, reader.location(QStringLiteral("properties")), reporter);
        // Only ids that the schema lists are looked up, in the schema's order. Each is accepted
        // first, so the check below reports only the keys outside that list.
        for (const QString& id : schema::textAnimatorPropertyIds()) {
            propertiesReader.accept(id);
            const auto it = properties.constFind(id);
            if (it == properties.constEnd())
                continue;
            // Each property starts from its schema default before the JSON value is applied. It
            // then replaces or joins the animator's entry with that id.
            Property property = schema::makeTextAnimatorProperty(id);
            propertyFromJson(it.value(), &property, reporter, propertiesReader.location(id));
            upsertProperty(animator.properties, property);
        }
        propertiesReader.checkUnknownKeys(nullptr);
    }

    reader.checkUnknownKeys(nullptr);
    *out = std::move(animator);
    return !reporter->failed;
}

QJsonObject textAnimatorToJson(const TextAnimator& animator)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), animator.id);
    object.insert(QStringLiteral("name"), animator.name);
    if (!animator.enabled)
        object.insert(QStringLiteral("enabled"), false);

    QJsonArray selectors;
    for (const RangeSelector& selector : animator.selectors)
        selectors.append(selectorToJson(selector));
    object.insert(QStringLiteral("selectors"), selectors);

    // Every property is written: which ones the animator holds is itself the information.
    QJsonObject properties;
    for (const Property& property : animator.properties)
        properties.insert(property.id(), propertyToJson(property));
    object.insert(QStringLiteral("properties"), properties);
    return object;
}

} // namespace qv::model
