/*
 * Keyframe and animation edits of the Project. Each public method picks an edit label and passes a
 * lambda to d->withProperty or d->withKeyframes, which hands it the property to change and, for
 * keyframe edits, the indexes of the chosen keys within that property. The lambda changes the
 * property and returns true, or fills d->lastError and returns false to refuse. The actual key
 * arithmetic (scaling, reversing, easing, tangents) lives in Property; this file chooses labels,
 * checks preconditions and decides collisions when keys move.
 */
#include "model/document/project.h"

#include "model/document/project_p.h"
#include "model/graph_sampling.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QPointF>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

QString notAnimatableMessage(const QString& path)
{
    return QStringLiteral("'%1' cannot be animated.").arg(path);
}

} // namespace

bool Project::addKeyframe(const PropertyRef& ref, double time)
{
    // Keys can only go on properties whose metadata marks them animatable; any other property is
    // refused with a message naming its path.
    return d->withProperty(ref, QStringLiteral("Add Keyframe"), [&](Property& property, Layer&, Composition&) {
        if (!property.meta().animatable) {
            d->lastError = notAnimatableMessage(ref.path);
            return false;
        }
        property.addKeyAt(time);
        return true;
    });
}

bool Project::removeKeyframes(const QList<KeyRef>& keys)
{
    // The label counts the entries as given, even when two of them name the same key.
    const QString label =
        keys.size() == 1 ? QStringLiteral("Remove Keyframe") : QStringLiteral("Remove %1 Keyframes").arg(keys.size());
    // Removing from the back of the index list keeps each removal from shifting keys that later
    // removals still name, provided the indexes arrive in ascending order.
    return d->withKeyframes(keys, label, [](Property& property, const QList<int>& indexes) {
        for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
            property.removeKey(*it);
        return true;
    });
}

bool Project::moveKeyframes(const QList<KeyRef>& keys, double delta)
{
    return d->withKeyframes(
        keys, QStringLiteral("Move Keyframes"), [delta](Property& property, const QList<int>& indexes) {
            // A zero shift changes nothing but still reports success.
            if (delta == 0.0)
                return true;
            QList<Keyframe> moved;
            // Marks the keys being moved, so the second pass skips their old places and keeps only
            // the untouched keys.
            QList<bool> listed(property.keyframes.size(), false);
            for (int index : indexes) {
                // Each moved key is a copy taken at its old index before anything is rewritten, so
                // the original list stays intact for the second pass.
                Keyframe key = property.keyframes.at(index);
                key.t += delta;
                moved.append(key);
                listed[index] = true;
            }
            // An unlisted key that a moved key lands on gives way to it.
            QList<Keyframe> result;
            for (qsizetype i = 0; i < property.keyframes.size(); ++i) {
                if (listed.at(i))
                    continue;
                const Keyframe& key = property.keyframes.at(i);
                // Compares against the moved keys' new times. Example: keys at 0, 1 and 2, moving
                // only the first by +1; it lands on the key at 1, which is dropped, leaving the
                // keys at 2 and the moved one at 1.
                const bool covered = std::any_of(moved.cbegin(), moved.cend(), [&](const Keyframe& m) {
                    return std::abs(m.t - key.t) <= kKeyTimeTolerance;
                });
                if (!covered)
                    result.append(key);
            }
            // The moved keys are appended after the survivors, so the list passed to setKeyframes
            // is not in time order.
            result.append(moved);
            property.setKeyframes(result);
            return true;
        });
}

bool Project::scaleKeyframes(const QList<KeyRef>& keys, double pivot, double factor)
{
    // Only a zero or NaN factor is refused, before any property is touched; a negative factor
    // passes through to scaleKeyTimes.
    if (factor == 0.0 || std::isnan(factor)) {
        d->lastError = QStringLiteral("Keyframes cannot be scaled by 0.");
        return false;
    }
    return d->withKeyframes(keys, QStringLiteral("Scale Keyframes in Time"),
                            [pivot, factor](Property& property, const QList<int>& indexes) {
                                property.scaleKeyTimes(indexes, pivot, factor);
                                return true;
                            });
}

bool Project::reverseKeyframes(const QList<KeyRef>& keys)
{
    return d->withKeyframes(keys, QStringLiteral("Time-Reverse Keyframes"),
                            [](Property& property, const QList<int>& indexes) {
                                property.reverseKeyTimes(indexes);
                                return true;
                            });
}

bool Project::convertKeysToLinear(const QList<KeyRef>& keys)
{
    return d->withKeyframes(keys, QStringLiteral("Convert to Linear"),
                            [](Property& property, const QList<int>& indexes) {
                                for (int index : indexes)
                                    property.convertKeyToLinear(index);
                                return true;
                            });
}

bool Project::convertKeysToHold(const QList<KeyRef>& keys)
{
    return d->withKeyframes(keys, QStringLiteral("Toggle Hold Keyframe"),
                            [](Property& property, const QList<int>& indexes) {
                                for (int index : indexes)
                                    property.convertKeyToHold(index);
                                return true;
                            });
}

bool Project::convertKeysToAutoBezier(const QList<KeyRef>& keys)
{
    return d->withKeyframes(keys, QStringLiteral("Convert to Auto Bezier"),
                            [](Property& property, const QList<int>& indexes) {
                                for (int index : indexes)
                                    property.convertKeyToAutoBezier(index);
                                return true;
                            });
}

bool Project::easyEase(const QList<KeyRef>& keys, EaseSide side)
{
    // Any side other than Both or Out takes the "Easy Ease In" label.
    const QString label = side == EaseSideBoth  ? QStringLiteral("Easy Ease")
                          : side == EaseSideOut ? QStringLiteral("Easy Ease Out")
                                                : QStringLiteral("Easy Ease In");
    return d->withKeyframes(keys, label, [side](Property& property, const QList<int>& indexes) {
        for (int index : indexes)
            property.easyEaseKey(index, side);
        return true;
    });
}

bool Project::setKeyEase(const KeyRef& key, const QList<Ease>& in, const QList<Ease>& out)
{
    // Works on a single key, so only the first index handed back is used.
    return d->withKeyframes({key}, QStringLiteral("Keyframe Velocity"),
                            [&](Property& property, const QList<int>& indexes) {
                                property.setKeyEase(indexes.constFirst(), in, out);
                                return true;
                            });
}

bool Project::setGraphHandles(const KeyRef& key, int dimension, const QPointF& outHandle, const QPointF& inHandle)
{
    return d->withKeyframes({key}, QStringLiteral("Edit Graph"), [&](Property& property, const QList<int>& indexes) {
        // setSegmentHandles reports false when this dimension's segment cannot be shaped in the
        // value graph; the edit is then refused with that message.
        if (!setSegmentHandles(&property, indexes.constFirst(), dimension, outHandle, inHandle)) {
            d->lastError = QStringLiteral("That graph segment cannot be edited in the value graph.");
            return false;
        }
        return true;
    });
}

bool Project::setKeySpatialTangents(const KeyRef& key, const QPointF& in, const QPointF& out, bool spatialAuto)
{
    return d->withKeyframes({key}, QStringLiteral("Edit Motion Path"),
                            [&](Property& property, const QList<int>& indexes) {
                                // Only properties marked spatial carry motion-path tangents.
                                if (!property.meta().spatial) {
                                    d->lastError = QStringLiteral("'%1' has no motion path.").arg(key.path);
                                    return false;
                                }
                                property.setSpatialTangents(indexes.constFirst(), in, out, spatialAuto);
                                return true;
                            });
}

bool Project::setAnimated(const PropertyRef& ref, bool on, double time)
{
    const QString label = on ? QStringLiteral("Add Keyframe") : QStringLiteral("Remove Animation");
    return d->withProperty(ref, label, [&](Property& property, Layer&, Composition&) {
        // Only turning animation on needs an animatable property; turning it off is allowed on any
        // property.
        if (on && !property.meta().animatable) {
            d->lastError = notAnimatableMessage(ref.path);
            return false;
        }
        property.setAnimated(on, time);
        return true;
    });
}

bool Project::setValueAtTime(const PropertyRef& ref, double time, const QVariant& value)
{
    // The label names the property as the published project knows it.
    QString name = ref.path;
    // The name comes from the published snapshot rather than the draft. It falls back to the
    // property's id when the display name is empty, and to the raw path when the property is not
    // found.
    const ProjectSnapshot published = snapshot();
    if (const Property* property = published.property(ref))
        name = property->meta().displayName.isEmpty() ? property->id() : property->meta().displayName;
    return d->withProperty(ref, QStringLiteral("Set %1").arg(name), [&](Property& property, Layer&, Composition&) {
        QString error;
        // coerceValue signals failure with an invalid QVariant and writes the reason into error;
        // the message then reads "path: reason.".
        const QVariant coerced = property.coerceValue(value, &error);
        if (!coerced.isValid()) {
            d->lastError = QStringLiteral("%1: %2.").arg(ref.path, error);
            return false;
        }
        property.setValueAtTime(time, coerced);
        return true;
    });
}

} // namespace qv::model
