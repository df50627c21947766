// Clipboard copy and paste of layers, effects and keyframes through fragments.

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/file/fragment.h"
#include "model/layer.h"
#include "model/property.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>

namespace qv::model {

namespace {

// The messages a paste added to the list, so texts the caller put there before don't make the paste fail.
QString joinedSince(const QList<QString>& messages, qsizetype start)
{
    // Only the entries from start onward are joined, one per line, so with start equal to the
    // list's size the result is empty text.
    return QStringList(messages.mid(start)).join(QLatin1Char('\n'));
}

// Rewrites each layer-typed parameter of the given effects through relink, which maps a stored
// layer id to the id it should now hold; a parameter whose id comes back unchanged is left as it
// was.
void relinkLayerParams(QList<Effect>& effects, const std::function<Id(Id)>& relink)
{
    for (Effect& effect : effects) {
        for (Property& param : effect.params) {
            if (param.meta().valueType != ValueTypeLayer)
                continue;
            const Id id = param.value.toLongLong();
            const Id linked = relink(id);
            if (linked != id)
                param.value = QVariant::fromValue(qint64(linked));
        }
    }
}

// Whether keys of a property of type from can go onto a property of type to.
bool keysFit(ValueType from, ValueType to)
{
    if (from == to)
        return true;
    // Differing types still fit when both have the same positive count of components, because the
    // paste converts through those components; a type with zero components fits only itself.
    const int dimensions = valueTypeDimensions(to);
    return dimensions > 0 && dimensions == valueTypeDimensions(from);
}

} // namespace

// Copies the listed layers in the composition's own order, not the order of the ids given; unknown
// ids are ignored, and an unknown composition gives a fragment with no layers.
QJsonObject Project::copyLayers(Id comp, const QList<Id>& layers) const
{
    const ProjectSnapshot state = snapshot();
    QList<Layer> copies;
    if (const Composition* composition = state.compositionById(comp)) {
        const QSet<Id> wanted(layers.cbegin(), layers.cend());
        for (const auto& layer : composition->layers) {
            if (wanted.contains(layer->id))
                copies.append(*layer);
        }
    }
    return layersToFragment(copies);
}

// Kept in the layer's effect order, unknown ids skipped, and a missing layer gives a fragment with
// no effects.
QJsonObject Project::copyEffects(Id comp, Id layer, const QList<Id>& effects) const
{
    const ProjectSnapshot state = snapshot();
    QList<Effect> copies;
    if (const Layer* source = state.layerById(comp, layer)) {
        const QSet<Id> wanted(effects.cbegin(), effects.cend());
        for (const Effect& effect : source->effects) {
            if (wanted.contains(effect.id))
                copies.append(effect);
        }
    }
    return effectsToFragment(copies);
}

// Skips any reference whose property is missing or has no key exactly at its time, groups the rest
// by path, and shifts all groups by the one earliest time, so timing across properties survives:
// keys at 2.0 and 3.5 become 0.0 and 1.5.
QJsonObject Project::copyKeyframes(const QList<KeyRef>& keys) const
{
    const ProjectSnapshot state = snapshot();
    QList<KeyframeClip> groups;
    double earliest = std::numeric_limits<double>::infinity();
    for (const KeyRef& key : keys) {
        const Property* property = state.property(key.propertyRef());
        if (!property)
            continue;
        const int index = property->keyIndexAt(key.time);
        if (index < 0)
            continue;
        // Keys of equal paths on different layers share one group.
        KeyframeClip* group = nullptr;
        for (KeyframeClip& candidate : groups) {
            if (candidate.path == key.path) {
                group = &candidate;
                break;
            }
        }
        if (!group) {
            // The group takes the metadata of the first property seen with this path.
            groups.append(KeyframeClip{key.path, property->metaPtr, {}});
            group = &groups.last();
        }
        const Keyframe& keyframe = property->keyframes.at(index);
        group->keyframes.append(keyframe);
        earliest = std::min(earliest, keyframe.t);
    }
    for (KeyframeClip& group : groups) {
        // Stable, so keys with equal times from different layers stay in the order they were
        // listed.
        std::stable_sort(group.keyframes.begin(), group.keyframes.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; });
        for (Keyframe& keyframe : group.keyframes)
            keyframe.t -= earliest;
    }
    return keyframesToFragment(groups);
}

// Parses the fragment strictly, validates each layer against the draft, gives it a new id, relinks
// parent, matte and layer parameters, then inserts all layers and commits them as one step; any
// refusal returns an empty list before the commit.
QList<Id> Project::pasteLayers(Id comp, const QJsonObject& fragment, QList<QString>* warnings)
{
    QList<QString> ownMessages;
    // Without a caller's list, messages go to a local one, so failures can still be reported
    // through lastError.
    QList<QString>& messages = warnings ? *warnings : ownMessages;
    const qsizetype start = messages.size();
    d->lastError.clear();

    QList<Layer> layers;
    if (!layersFromFragment(fragment, &layers, &messages, Strictness::Strict)) {
        d->lastError = joinedSince(messages, start);
        return {};
    }

    Draft draft(d.get());
    Composition* composition = draft.composition(comp);
    if (!composition) {
        messages.append(QStringLiteral("Composition %1 does not exist.").arg(comp));
        d->lastError = messages.last();
        return {};
    }
    // An empty fragment is not an error: nothing is committed and lastError stays clear.
    if (layers.isEmpty())
        return {};

    const ProjectSnapshot state(std::shared_ptr<const ProjectData>(draft.data));
    QHash<Id, Id> renewed;
    for (Layer& layer : layers) {
        const QString problem = validateLayer(layer, state, comp);
        if (!problem.isEmpty()) {
            messages.append(problem);
            d->lastError = problem;
            return {};
        }
        const Id newId = draft.newId();
        // The old id is kept so references between pasted layers can follow them to their copies.
        renewed.insert(layer.id, newId);
        layer.id = newId;
        Private::assignOwnedIds(draft, layer, true);
    }

    // Taken before anything is inserted, so an old id never matches a freshly pasted layer.
    QSet<Id> present;
    for (const auto& layer : composition->layers)
        present.insert(layer->id);
    // 0 stays 0, a pasted layer's old id becomes its new one, an id already in the composition is
    // kept, and anything else becomes 0: pasting layers 5 and 7, where 7 is 5's parent, makes 5's
    // copy point at 7's copy, while a parent 9 absent here is dropped.
    const std::function<Id(Id)> relink = [&](Id id) -> Id {
        if (id == 0)
            return 0;
        if (renewed.contains(id))
            return renewed.value(id);
        return present.contains(id) ? id : 0;
    };

    QList<Id> ids;
    for (int i = 0; i < layers.size(); ++i) {
        Layer& layer = layers[i];
        layer.parent = relink(layer.parent);
        layer.matte = relink(layer.matte);
        // A matte that could not be relinked also loses its matte type.
        if (layer.matte == 0)
            layer.matteType = TrackMatteTypeNone;
        relinkLayerParams(layer.effects, relink);
        draft.insertLayer(*composition, layer, i);
        ids.append(layer.id);
    }

    // One layer gives "Paste Layer", three give "Paste 3 Layers".
    const QString label =
        ids.size() == 1 ? QStringLiteral("Paste Layer") : QStringLiteral("Paste %1 Layers").arg(ids.size());
    if (!d->commit(label, draft))
        return {};
    return ids;
}

// Appends each parsed effect to the end of the layer with a fresh id, in fragment order; the
// returned ids follow that order and are empty on any refusal.
QList<Id> Project::pasteEffects(Id comp, Id layer, const QJsonObject& fragment, QList<QString>* warnings)
{
    QList<QString> ownMessages;
    QList<QString>& messages = warnings ? *warnings : ownMessages;
    const qsizetype start = messages.size();
    d->lastError.clear();

    QList<Effect> effects;
    if (!effectsFromFragment(fragment, &effects, &messages, Strictness::Strict)) {
        d->lastError = joinedSince(messages, start);
        return {};
    }

    QList<Id> ids;
    const bool ok = d->withLayer(
        comp, layer, QStringLiteral("Paste Effects"), [&](Layer& target, Composition& composition, Draft& draft) {
            if (target.type == LayerTypeAudio) {
                d->lastError = QStringLiteral("An audio layer cannot have effects.");
                return false;
            }
            // Layer parameters are kept only when they name a layer of this composition.
            const std::function<Id(Id)> keepPresent = [&](Id id) -> Id { return composition.layerById(id) ? id : 0; };
            for (Effect effect : effects) {
                effect.id = draft.newId();
                QList<Effect> one{effect};
                relinkLayerParams(one, keepPresent);
                target.effects.append(one.first());
                ids.append(effect.id);
            }
            return true;
        });
    return ok ? ids : QList<Id>();
}

// Each group goes onto the property of the same path, offset by time; with a single group and a
// non-empty path, that group goes onto path instead. A property that is missing, not animatable or
// refused by keysFit adds a message and is skipped.
bool Project::pasteKeyframes(Id comp, Id layer, double time, const QJsonObject& fragment, const QString& path,
                             QList<QString>* warnings)
{
    QList<QString> ownMessages;
    QList<QString>& messages = warnings ? *warnings : ownMessages;
    const qsizetype start = messages.size();
    d->lastError.clear();

    QList<KeyframeClip> groups;
    if (!keyframesFromFragment(fragment, &groups, &messages, Strictness::Strict)) {
        d->lastError = joinedSince(messages, start);
        return false;
    }
    if (groups.isEmpty()) {
        d->lastError = QStringLiteral("There are no keyframes to paste.");
        return false;
    }

    return d->withLayer(comp, layer, QStringLiteral("Paste Keyframes"), [&](Layer& target, Composition&, Draft&) {
        const bool retarget = groups.size() == 1 && !path.isEmpty();
        for (const KeyframeClip& group : groups) {
            const QString targetPath = retarget ? path : group.path;
            Property* property = target.property(targetPath);
            if (!property) {
                messages.append(QStringLiteral("The layer has no property '%1'.").arg(targetPath));
                continue;
            }
            // A group without metadata is refused just below; the scalar fallback only gives from
            // a value.
            const ValueType from = group.meta ? group.meta->valueType : ValueTypeScalar;
            const ValueType to = property->meta().valueType;
            if (!group.meta || !property->meta().animatable || !keysFit(from, to)) {
                messages.append(
                    QStringLiteral("Keyframes of '%1' cannot be pasted onto '%2'.").arg(group.path, targetPath));
                continue;
            }
            for (Keyframe key : group.keyframes) {
                key.t += time;
                // Equal types keep the stored value; otherwise the value is split into components
                // of the source type and rebuilt as the target type.
                const QVariant value = from == to ? key.v : valueFromComponents(valueComponents(key.v, from), to);
                key.v = property->coerceValue(value, nullptr);
                // A key whose value the property rejects is dropped without a message, so it does
                // not fail the paste.
                if (!key.v.isValid())
                    continue;
                property->setKeyframe(key);
            }
        }
        // All or nothing, but only over what this paste reported.
        if (messages.size() > start) {
            // This also counts warnings left by reading the fragment, since start was taken before
            // it was read.
            d->lastError = joinedSince(messages, start);
            return false;
        }
        return true;
    });
}

} // namespace qv::model
