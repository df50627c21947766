/*
 * Three Project edits write property data through Private's editors, each as one undo step: a JSON
 * spec applied to a layer, the whole keyframe list of one property and the static value of one
 * property. Keyframe values and static values are coerced by the target property before being
 * stored, and a refusal returns false with its reason in lastError and publishes nothing.
 */
#include "model/document/project.h"

#include "model/document/project_p.h"
#include "model/file/properties_spec.h"
#include "model/keyframe.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"

#include <QJsonObject>
#include <QVariant>

namespace qv::model {

bool Project::setPropertiesFromSpec(Id comp, Id layer, const QJsonObject& spec, QList<QString>* messages)
{
    QList<QString> own;
    // Messages go to the caller's list when one is given, else to a local one, so a failure can
    // always be reported.
    QList<QString>* lines = messages ? messages : &own;
    return d->withLayer(comp, layer, QStringLiteral("Set Properties"), [&](Layer& target, Composition&, Draft&) {
        if (applyPropertiesSpec(spec, &target, lines, QStringLiteral("properties")))
            return true;
        // On failure every message is joined into lastError, one per line.
        d->lastError = lines->join(QLatin1Char('\n'));
        return false;
    });
}

bool Project::setKeyframes(const PropertyRef& ref, const QList<Keyframe>& keyframes)
{
    return d->withProperty(ref, QStringLiteral("Change Keyframes"), [&](Property& property, Layer&, Composition&) {
        // An empty list is accepted even for a property that cannot be animated, so clearing
        // keyframes always passes this check.
        if (!keyframes.isEmpty() && !property.meta().animatable) {
            d->lastError = QStringLiteral("'%1' cannot be animated.").arg(ref.path);
            return false;
        }
        // Values are converted in a copy, so a key failing midway leaves the property's keyframes
        // untouched.
        QList<Keyframe> converted = keyframes;
        for (Keyframe& key : converted) {
            QString error;
            key.v = property.coerceValue(key.v, &error);
            if (!key.v.isValid()) {
                d->lastError = QStringLiteral("%1: %2.").arg(ref.path, error);
                return false;
            }
        }
        property.setKeyframes(converted);
        return true;
    });
}

bool Project::setValue(const PropertyRef& ref, const QVariant& value)
{
    // The label names the property as the published project knows it.
    QString name = ref.path;
    // The label uses the published property's display name, then its id, and falls back to the raw
    // path when the reference does not resolve.
    if (const Property* property = snapshot().property(ref))
        name = property->meta().displayName.isEmpty() ? property->id() : property->meta().displayName;
    return d->withProperty(ref, QStringLiteral("Set %1").arg(name), [&](Property& property, Layer&, Composition&) {
        // An animated property refuses a static value; its value must be set through keyframes at
        // a time.
        if (!property.keyframes.isEmpty()) {
            d->lastError = QStringLiteral("'%1' is animated: set its value at a time.").arg(ref.path);
            return false;
        }
        QString error;
        const QVariant coerced = property.coerceValue(value, &error);
        if (!coerced.isValid()) {
            d->lastError = QStringLiteral("%1: %2.").arg(ref.path, error);
            return false;
        }
        property.setValue(coerced);
        return true;
    });
}

} // namespace qv::model
