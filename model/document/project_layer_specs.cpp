// New layers from the console program's layer specs: one edit for the whole list, all or nothing.

#include "model/document/project_layer_specs_p.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/effect_schema.h"
#include "model/file/json_reading.h"
#include "model/file/layer_json.h"
#include "model/layer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace qv::model {

namespace {

// A spec's parent and matte, resolved once every layer of the call exists.
struct PendingReferences
{
    Id layer = 0;
    QJsonValue parent;
    QJsonValue matte;
    QString place;
};

// Ids and names a spec may use for a parent or matte: 0 (none), a layer of the composition, a layer named in this
// call (the newest of that name), else the composition's first layer of that name. Absent or null is none.
bool resolveReference(const QJsonValue& reference, const Composition& composition,
                      const QHash<QString, Id>& namesOfCall, Id* out)
{
    *out = 0;
    if (reference.isUndefined() || reference.isNull())
        return true;
    if (reference.isDouble()) {
        const double number = reference.toDouble();
        // Beyond 2^53 a double no longer names one integer.
        if (!std::isfinite(number) || std::abs(number) >= 9007199254740992.0)
            return false;
        const Id id = Id(number);
        if (id != 0 && !composition.layerById(id))
            return false;
        *out = id;
        return true;
    }
    if (reference.isString()) {
        const QString name = reference.toString();
        const auto named = namesOfCall.constFind(name);
        if (named != namesOfCall.constEnd()) {
            *out = named.value();
            return true;
        }
        if (const Layer* layer = composition.layerByName(name)) {
            *out = layer->id;
            return true;
        }
    }
    return false;
}

// Whether following parents from the layer comes back to it. Bounded by the layer count, so a cycle elsewhere in
// the chain cannot keep the walk going.
bool isOwnAncestor(const Composition& composition, Id layer)
{
    Id current = layer;
    for (qsizetype steps = 0; steps <= composition.layers.size(); ++steps) {
        const Layer* at = composition.layerById(current);
        if (!at || at->parent == 0)
            return false;
        if (at->parent == layer)
            return true;
        current = at->parent;
    }
    return false;
}

} // namespace

bool readLayerSpec(const QJsonObject& spec, const ProjectSnapshot& snapshot, Id comp, QList<QString>* errors,
                   const QString& place, LayerSpecResult* out)
{
    *out = LayerSpecResult();
    LayerSpecContext context{snapshot, comp, out};
    Reporter reporter{errors, Strictness::Strict};
    const bool read = layerFromJson(spec, &out->layer, &reporter, place, &context);
    return read && !reporter.failed;
}

QList<Id> Project::addLayersFromSpec(Id comp, const QJsonValue& layers, QList<QString>* errors)
{
    d->lastError.clear();
    QList<QString> localErrors;
    QList<QString>* lines = errors ? errors : &localErrors;
    const auto refuse = [&]() -> QList<Id> {
        d->lastError = lines->join(QLatin1Char('\n'));
        return {};
    };

    QJsonArray specs;
    if (layers.isArray()) {
        specs = layers.toArray();
    } else if (layers.isObject()) {
        specs.append(layers);
    } else {
        lines->append(QStringLiteral("layers: expected an object or an array of objects."));
        return refuse();
    }

    Draft draft(d.get());
    if (!draft.composition(comp)) {
        lines->append(QStringLiteral("Composition %1 does not exist.").arg(comp));
        return refuse();
    }

    const bool numbered = layers.isArray() || specs.size() > 1;
    QList<Id> added;
    QHash<QString, Id> namesOfCall;
    QList<PendingReferences> pending;
    const qsizetype errorsBefore = lines->size();
    for (qsizetype k = 0; k < specs.size(); ++k) {
        const QString place = numbered ? QStringLiteral("layers[%1]").arg(k) : QStringLiteral("layer");
        if (!specs.at(k).isObject()) {
            lines->append(place + QStringLiteral(": expected an object."));
            continue;
        }
        // The draft's own state, so later specs can use solids the earlier ones made.
        const ProjectSnapshot snapshot(std::shared_ptr<const ProjectData>(draft.data));
        LayerSpecResult spec;
        if (!readLayerSpec(specs.at(k).toObject(), snapshot, comp, lines, place, &spec))
            continue;
        Layer& layer = spec.layer;
        if (spec.newSolid)
            layer.source = draft.findOrCreateSolid(spec.solidName, spec.solidSize, spec.solidColor);

        const ProjectSnapshot withSolid(std::shared_ptr<const ProjectData>(draft.data));
        const QString problem = validateLayer(layer, withSolid, comp);
        if (!problem.isEmpty()) {
            lines->append(place + QStringLiteral(": ") + problem);
            continue;
        }

        Composition* composition = draft.composition(comp);
        layer.id = draft.newId();
        Private::assignOwnedIds(draft, layer, true);
        if (!layer.effects.isEmpty()) {
            const QSizeF size = layerOrCompositionSize(withSolid, *composition, layer);
            for (Effect& effect : layer.effects)
                schema::scaleEffectPointDefaults(&effect, size, true);
        }
        if (layer.name.isEmpty()) {
            if (layer.type == LayerTypeShape)
                layer.name = Private::uniqueLayerName(*composition, QStringLiteral("Shape Layer"));
            else if (layer.type == LayerTypeNull)
                layer.name = Private::uniqueLayerName(*composition, QStringLiteral("Null"));
        }
        draft.insertLayer(*composition, layer, spec.index);

        added.append(layer.id);
        if (!layer.name.isEmpty())
            namesOfCall.insert(layer.name, layer.id);
        pending.append({layer.id, spec.parentSpec, spec.matteSpec, place});
    }

    Composition* composition = draft.composition(comp);
    for (const PendingReferences& references : pending) {
        Id parent = 0;
        Id matte = 0;
        bool resolved = true;
        if (!resolveReference(references.parent, *composition, namesOfCall, &parent) || parent == references.layer) {
            lines->append(references.place + QStringLiteral(".parent: no such layer (use a layer id or name)."));
            resolved = false;
        }
        if (!resolveReference(references.matte, *composition, namesOfCall, &matte) || matte == references.layer) {
            lines->append(references.place + QStringLiteral(".matte: no such layer (use a layer id or name)."));
            resolved = false;
        }
        if (!resolved)
            continue;
        Layer* layer = draft.layer(composition, references.layer);
        layer->parent = parent;
        layer->matte = matte;
        if (matte == 0)
            layer->matteType = TrackMatteTypeNone;
        else if (layer->matteType == TrackMatteTypeNone)
            layer->matteType = TrackMatteTypeAlpha;
    }
    // Only the new layers' parents and mattes changed, so only they can close a loop; a parent loop would leave their
    // transforms without an end, and a matte loop would render with one link dropped.
    for (const PendingReferences& references : pending) {
        if (isOwnAncestor(*composition, references.layer))
            lines->append(references.place + QStringLiteral(".parent: that would make the layer its own ancestor."));
        if (matteChainReaches(*composition, references.layer, references.layer))
            lines->append(references.place + QStringLiteral(".matte: that would make a cycle of track mattes."));
    }

    if (lines->size() > errorsBefore)
        return refuse();
    const QString label =
        added.size() == 1 ? QStringLiteral("Add Layer") : QStringLiteral("Add %1 Layers").arg(added.size());
    if (!d->commit(label, draft))
        return {};
    return added;
}

} // namespace qv::model
