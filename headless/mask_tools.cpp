/*
 * Adds masks to one or more layers of a composition from a mask spec. addMasks resolves the
 * composition, the layers and the specs through resolveSpecTargets, failing before any edit, and
 * then runs addMasksStep as one "Add Masks" undo step. addMasksStep applies the same specs to each
 * layer in turn and describes the masks the project created on each.
 */
#include "headless/session.h"

#include "headless/headless_text_p.h"
#include "headless/spec_targets_p.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/vocabulary.h"

#include <QJsonArray>

namespace qv::headless {

Session::Result Session::addMasks(const QJsonObject& arguments)
{
    SpecTargets targets;
    const QString error = resolveSpecTargets(
        *this, arguments, QStringLiteral("masks"),
        headlessText("\"masks\" is a mask spec such as {\"rect\": [x, y, w, h], \"feather\": 20} or a list of them."),
        &targets);
    if (!error.isEmpty())
        return Result::failure(error);
    return runUndoStep(headlessText("Add Masks"),
                       [&] { return addMasksStep(targets.comp, targets.layers, targets.specs); });
}

// Expects targets already resolved. The first layer that gets no masks ends the step with a
// failure; layers handled before it have already had their masks added within the step.
Session::Result Session::addMasksStep(model::Id comp, const QList<model::Id>& layers, const QJsonValue& specs)
{
    model::Project* document = project();
    const QStringList& modeNames = model::maskModeNames();
    QJsonArray described;
    for (model::Id layerId : layers) {
        QList<QString> messages;
        const QList<model::Id> added = document->addMasksFromSpec(comp, layerId, specs, &messages);
        // The messages gathered from the spec and the project's lastError are joined into one
        // failure text.
        if (added.isEmpty())
            return Result::failure(joinDistinctMessages(messages, document->lastError()));
        // Taken after each layer's add, so the masks just created can be found.
        const model::ProjectSnapshot snapshot = document->snapshot();
        const model::Layer* layer = snapshot.compositionById(comp)->layerById(layerId);
        QJsonArray masks;
        for (model::Id id : added) {
            const int index = layer->maskIndex(id);
            // Ids the layer's maskIndex does not find are left out of the answer rather than
            // failing the step.
            if (index < 0)
                continue;
            const model::Mask& mask = layer->masks.at(index);
            const int mode = int(mask.mode);
            masks.append(QJsonObject{
                {QStringLiteral("id"), mask.id},
                {QStringLiteral("name"), mask.name},
                {QStringLiteral("mode"), mode >= 0 && mode < modeNames.size() ? modeNames.at(mode) : QString()},
                {QStringLiteral("pathPrefix"), QStringLiteral("masks/%1/").arg(mask.id)}});
        }
        described.append(QJsonObject{{QStringLiteral("layer"), layerId},
                                     {QStringLiteral("name"), snapshot.layerDisplayName(*layer)},
                                     {QStringLiteral("masks"), masks}});
    }
    return Result{QJsonObject{{QStringLiteral("comp"), comp}, {QStringLiteral("layers"), described}}, QString()};
}

} // namespace qv::headless
