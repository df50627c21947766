/*
 * Builds the user-facing warnings for links that crossed the boundary when layers were moved out
 * of a composition into a nested one. It reads only the snapshot from before the edit. For each
 * layer of the original composition, it checks whether that layer moved against whether its
 * parent, its track matte and each layer-valued effect parameter moved, and writes one message per
 * mismatch. A moved layer is told it lost a link to a staying layer; a staying layer is told it
 * now points at the replacing layer. The form decides whether layers and parameters are shown with
 * ids or by name.
 */
#include "model/document/precompose_warnings.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QCoreApplication>
#include <QSet>

namespace qv::model {

namespace {

// Every message passes through Qt translation under the "qv::model" context, so each literal must
// reach this call unchanged.
QString warningText(const char* text)
{
    return QCoreApplication::translate("qv::model", text);
}

} // namespace

QStringList precomposeCrossingWarnings(const ProjectSnapshot& before, Id comp, const QList<Id>& moved,
                                       const QString& nestedName, Id replacing, PrecomposeWarningForm form)
{
    QStringList warnings;
    const Composition* original = before.compositionById(comp);
    const Item* compItem = before.itemById(comp);
    // A composition id that is missing from the old snapshot, or that has no item there, gives the
    // same empty list as an edit where no link crossed.
    if (!original || !compItem)
        return warnings;
    // A set gives constant-time membership tests; an id listed twice in moved simply collapses.
    const QSet<Id> selected(moved.cbegin(), moved.cend());
    const bool withIds = form == PrecomposeWarningForm::WithIds;
    // A layer id not found in the original gets an empty quoted name, such as "" or "" (id 7),
    // rather than failing.
    const auto shown = [&](Id layer) {
        const Layer* found = original->layerById(layer);
        const QString name = found ? before.layerDisplayName(*found) : QString();
        return withIds ? warningText("\"%1\" (id %2)").arg(name, QString::number(layer))
                       : QStringLiteral("\"%1\"").arg(name);
    };
    // The new layer's id, or nothing where it would mean nothing to the reader.
    const QString replacingId = withIds ? QStringLiteral(" (id %1)").arg(replacing) : QString();
    // With ids the path has the form "effects/<effect id>/<param id>"; without ids it uses the
    // effect's name, or its match name when the name is empty, then " > " and the parameter's
    // display name.
    const auto paramName = [&](const Effect& effect, const Property& param) {
        if (withIds)
            return QStringLiteral("effects/%1/%2").arg(effect.id).arg(param.meta().id);
        return QStringLiteral("%1 > %2").arg(effect.name.isEmpty() ? effect.matchName : effect.name,
                                             param.meta().displayName);
    };
    const QString outerName = compItem->name;
    for (const auto& shared : original->layers) {
        const Layer& layer = *shared;
        const bool inside = selected.contains(layer.id);
        // Parent 0 means no parent. A warning is raised only when exactly one side moved: layer 5
        // moved with parent 3 staying gives the first text, and layer 5 staying with parent 3
        // moved gives the second.
        if (layer.parent != 0 && selected.contains(layer.parent) != inside) {
            warnings.append(
                inside ? warningText("Layer %1 moved into \"%2\" without its parent %3, which stays in \"%4\": it "
                                     "keeps the parent's placement at its in point but no longer follows the "
                                     "parent's motion.")
                             .arg(shown(layer.id), nestedName, shown(layer.parent), outerName)
                       : warningText("Layer %1 lost its parent %2, which moved into \"%3\": it keeps the parent's "
                                     "placement at its in point but no longer follows the parent's motion.")
                             .arg(shown(layer.id), shown(layer.parent), nestedName));
        }
        // Same rule for the track matte, where 0 means none. Only the staying side mentions
        // replacingId, because that layer is now matted by the new layer.
        if (layer.matte != 0 && selected.contains(layer.matte) != inside) {
            warnings.append(
                inside ? warningText("Layer %1 moved into \"%2\" without its track matte %3, which stays in \"%4\".")
                             .arg(shown(layer.id), nestedName, shown(layer.matte), outerName)
                       : warningText("Layer %1 now takes its track matte from the new layer%2 in place of %3, "
                                     "which moved into \"%4\".")
                             .arg(shown(layer.id), replacingId, shown(layer.matte), nestedName));
        }
        for (const Effect& effect : layer.effects) {
            for (const Property& param : effect.params) {
                // Only parameters whose value names a layer can point across the boundary; all
                // other value types are skipped.
                if (param.meta().valueType != ValueTypeLayer)
                    continue;
                const Id named = param.value.toLongLong();
                // A value of 0 names no layer. When the named layer and this layer are on the same
                // side, the link survived intact.
                if (named == 0 || selected.contains(named) == inside)
                    continue;
                const QString path = paramName(effect, param);
                warnings.append(inside ? warningText("Layer %1, %2: no longer names %3, which stays in \"%4\".")
                                             .arg(shown(layer.id), path, shown(named), outerName)
                                       : warningText("Layer %1, %2: now names the new layer%3 in place of %4, "
                                                     "which moved into \"%5\".")
                                             .arg(shown(layer.id), path, replacingId, shown(named), nestedName));
            }
        }
    }
    return warnings;
}

} // namespace qv::model
