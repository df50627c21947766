/*
 * Adds effects and masks read from JSON specs to one layer. Each method first reads the whole spec
 * list, failing with the read messages as lastError, then opens a single layer edit whose label
 * counts the items. Inside it, each item gets a fresh id from the draft and is appended to the
 * layer in spec order. Audio layers are refused, and any refusal returns an empty id list.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/effect_schema.h"
#include "model/file/effect_mask_specs.h"
#include "model/layer.h"
#include "model/property.h"

#include <QJsonValue>

namespace qv::model {

namespace {

// The message of a layer parameter that names a layer outside the composition, or empty text.
QString foreignLayerParameter(const Effect& effect, const Composition& composition)
{
    // Returns the message for the first layer parameter whose non-zero id names no layer in the
    // composition; 0 is accepted as no layer.
    for (const Property& param : effect.params) {
        if (param.meta().valueType != ValueTypeLayer)
            continue;
        const Id layer = param.value.toLongLong();
        if (layer != 0 && !composition.layerById(layer))
            return QStringLiteral("effects: '%1' refers to layer %2, which is not in this composition.")
                .arg(param.id())
                .arg(layer);
    }
    return QString();
}

} // namespace

QList<Id> Project::addEffectsFromSpec(Id comp, Id layer, const QJsonValue& spec, QList<QString>* messages)
{
    QList<QString> localMessages;
    QList<QString>* lines = messages ? messages : &localMessages;
    QList<Effect> read;
    if (!readEffectSpecs(spec, &read, lines, QStringLiteral("effects"))) {
        d->lastError = lines->join(QLatin1Char('\n'));
        return {};
    }
    // One effect is labelled "Add Effect", four "Add 4 Effects".
    const QString label =
        read.size() == 1 ? QStringLiteral("Add Effect") : QStringLiteral("Add %1 Effects").arg(read.size());
    QList<Id> added;
    const bool ok = d->withLayer(comp, layer, label, [&](Layer& target, Composition& composition, Draft& draft) {
        if (target.type == LayerTypeAudio) {
            d->lastError = QStringLiteral("An audio layer cannot have effects.");
            return false;
        }
        // Measured once from the draft, so each effect in this call scales against the same size.
        const QSizeF size = layerFrameSize(ProjectSnapshot(draft.data), composition, target);
        for (const Effect& spec : read) {
            Effect effect = spec;
            effect.id = draft.newId();
            // Points the caller set stay where it put them; defaults follow the layer's size.
            schema::scaleEffectPointDefaults(&effect, size, true);
            // One effect with a foreign layer parameter makes the call fail and return no ids,
            // even for effects appended before it.
            const QString foreign = foreignLayerParameter(effect, composition);
            if (!foreign.isEmpty()) {
                d->lastError = foreign;
                return false;
            }
            target.effects.append(effect);
            added.append(effect.id);
        }
        return true;
    });
    return ok ? added : QList<Id>();
}

QList<Id> Project::addMasksFromSpec(Id comp, Id layer, const QJsonValue& spec, QList<QString>* messages)
{
    QList<QString> localMessages;
    QList<QString>* lines = messages ? messages : &localMessages;
    QList<Mask> read;
    if (!readMaskSpecs(spec, &read, lines, QStringLiteral("masks"))) {
        d->lastError = lines->join(QLatin1Char('\n'));
        return {};
    }
    const QString label =
        read.size() == 1 ? QStringLiteral("Add Mask") : QStringLiteral("Add %1 Masks").arg(read.size());
    QList<Id> added;
    const bool ok = d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft& draft) {
        if (target.type == LayerTypeAudio) {
            d->lastError = QStringLiteral("An audio layer cannot have masks.");
            return false;
        }
        // With two masks already on the layer, specs for an unnamed mask, one named Edge and
        // another unnamed one give Mask 3, Edge and Mask 5.
        for (const Mask& spec : read) {
            Mask mask = spec;
            mask.id = draft.newId();
            // Counted per mask, so a named mask earlier in the list moves the numbers on.
            if (mask.name.isEmpty())
                mask.name = QStringLiteral("Mask %1").arg(target.masks.size() + 1);
            target.masks.append(mask);
            added.append(mask.id);
        }
        return true;
    });
    return ok ? added : QList<Id>();
}

} // namespace qv::model
