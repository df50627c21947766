/*
 * Adds, removes, reorders, resets, duplicates, renames and toggles effects on one layer. Each edit
 * runs inside withLayer with a history label, and its lambda finds the effect by id through
 * findEffect, which sets lastError when the effect is missing; returning false makes the call
 * fail. Methods that create an effect take its id from the draft and return it, or 0 when the edit
 * is refused.
 */
#include "model/document/project.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

namespace qv::model {

namespace {

QString missingEffectMessage(Id effect)
{
    return QStringLiteral("Effect %1 does not exist.").arg(effect);
}

// The index of the effect on the layer; -1 with the message set when the layer has no such effect.
int findEffect(Project::Private* d, const Layer& layer, Id effect)
{
    const int index = layer.effectIndex(effect);
    if (index < 0)
        d->lastError = missingEffectMessage(effect);
    return index;
}

// Point parameters are declared for a 1920 x 1080 frame; they follow the size of the layer they sit on.
void scalePointsToLayer(Effect& effect, Draft& draft, const Composition& comp, const Layer& layer)
{
    const QSizeF size = layerFrameSize(ProjectSnapshot(draft.data), comp, layer);
    schema::scaleEffectPointDefaults(&effect, size, false);
}

} // namespace

Id Project::addEffect(Id comp, Id layer, const QString& matchName, int index)
{
    // The name is checked against the registry before any layer edit starts, so an unknown name
    // returns 0 without touching the project.
    const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(matchName);
    if (!descriptor) {
        d->lastError = QStringLiteral("There is no effect '%1'.").arg(matchName);
        return 0;
    }
    Id added = 0;
    const bool ok = d->withLayer(comp, layer, QStringLiteral("Add %1").arg(descriptor->displayName),
                                 [&](Layer& target, Composition& composition, Draft& draft) {
                                     if (target.type == LayerTypeAudio) {
                                         d->lastError = QStringLiteral("An audio layer cannot have effects.");
                                         return false;
                                     }
                                     Effect effect = schema::makeEffect(matchName);
                                     scalePointsToLayer(effect, draft, composition, target);
                                     effect.id = draft.newId();
                                     // An index outside 0 to count appends: with three effects, -1
                                     // or 7 both insert at 3.
                                     const int count = int(target.effects.size());
                                     if (index < 0 || index > count)
                                         index = count;
                                     target.effects.insert(index, effect);
                                     added = effect.id;
                                     return true;
                                 });
    return ok ? added : 0;
}

// One id gives "Delete Effect", three give "Delete 3 Effects".
bool Project::removeEffects(Id comp, Id layer, const QList<Id>& effects)
{
    const QString label =
        effects.size() == 1 ? QStringLiteral("Delete Effect") : QStringLiteral("Delete %1 Effects").arg(effects.size());
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft&) {
        // Worked in list order on the shrinking list, so an id listed twice is missing the second time.
        for (Id effect : effects) {
            const int index = findEffect(d.get(), target, effect);
            // A missing id fails the whole edit, even after earlier ids were removed from the
            // draft.
            if (index < 0)
                return false;
            target.effects.removeAt(index);
        }
        return true;
    });
}

bool Project::reorderEffect(Id comp, Id layer, Id effect, int index)
{
    return d->withLayer(comp, layer, QStringLiteral("Reorder Effect"), [&](Layer& target, Composition&, Draft&) {
        const int from = findEffect(d.get(), target, effect);
        if (from < 0)
            return false;
        // The target index counts positions after the effect is taken out: moving A to 2 in A, B,
        // C gives B, C, A, and any index past the end also puts it last.
        const Effect moved = target.effects.takeAt(from);
        const int remaining = int(target.effects.size());
        if (index < 0 || index > remaining)
            index = remaining;
        target.effects.insert(index, moved);
        return true;
    });
}

bool Project::resetEffect(Id comp, Id layer, Id effect)
{
    return d->withLayer(comp, layer, QStringLiteral("Reset Effect"),
                        [&](Layer& target, Composition& composition, Draft& draft) {
                            const int index = findEffect(d.get(), target, effect);
                            if (index < 0)
                                return false;
                            Effect& reset = target.effects[index];
                            // Each parameter is replaced by a fresh Property built from the same
                            // metadata, so nothing but that metadata carries over; points are then
                            // scaled to the layer as for a new effect.
                            for (Property& param : reset.params)
                                param = Property(param.metaPtr);
                            scalePointsToLayer(reset, draft, composition, target);
                            return true;
                        });
}

Id Project::duplicateEffect(Id comp, Id layer, Id effect)
{
    Id copyId = 0;
    const bool ok =
        d->withLayer(comp, layer, QStringLiteral("Duplicate Effect"), [&](Layer& target, Composition&, Draft& draft) {
            const int index = findEffect(d.get(), target, effect);
            if (index < 0)
                return false;
            // The copy sits directly after the original with a new id and a name from
            // nextNumberedName; everything else, parameters included, is copied.
            Effect copy = target.effects.at(index);
            copy.id = draft.newId();
            copy.name = nextNumberedName(copy.name);
            target.effects.insert(index + 1, copy);
            copyId = copy.id;
            return true;
        });
    return ok ? copyId : 0;
}

// Any name is stored as given, empty text included.
bool Project::setEffectName(Id comp, Id layer, Id effect, const QString& name)
{
    return d->withLayer(comp, layer, QStringLiteral("Rename Effect"), [&](Layer& target, Composition&, Draft&) {
        const int index = findEffect(d.get(), target, effect);
        if (index < 0)
            return false;
        target.effects[index].name = name;
        return true;
    });
}

bool Project::setEffectEnabled(Id comp, Id layer, Id effect, bool enabled)
{
    // The label follows the requested state, so enabling and disabling read differently in
    // history.
    const QString label = enabled ? QStringLiteral("Enable Effect") : QStringLiteral("Disable Effect");
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft&) {
        const int index = findEffect(d.get(), target, effect);
        if (index < 0)
            return false;
        target.effects[index].enabled = enabled;
        return true;
    });
}

} // namespace qv::model
