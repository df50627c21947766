/*
 * Implements the session's layer-stack tools: deleting, duplicating and pre-composing a set of
 * layers named in JSON arguments. Each tool first resolves the composition and the layer set
 * through resolveLayerSet and fails with the lookup's text. It then runs the project edit inside
 * runUndoStep under a label. It builds its JSON answer from a snapshot taken after the edit.
 * Pre-compose also reads its own options, picks a free name when none is given, and compares
 * against the snapshot from before the edit to report warnings.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "model/composition.h"
#include "model/document/precompose_warnings.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"

#include <QJsonArray>
#include <QJsonValue>

namespace qv::headless {

namespace {

using model::Id;

// The composition and the layer set every stack tool starts from; false with the lookup's text.
bool resolveLayerSet(const Session& session, const QJsonObject& arguments, Id* comp, QList<Id>* layers, QString* error)
{
    *comp = session.resolveComposition(arguments.value(QLatin1String("comp")), error);
    // A zero id is the failure signal; the lookup has already put its text into error.
    if (*comp == 0)
        return false;
    *layers = session.resolveLayers(*comp, arguments.value(QLatin1String("layers")), error);
    // An empty list counts as failure, with the lookup's text left in error.
    return !layers->isEmpty();
}

// "Pre-comp 1", "Pre-comp 2", ...: the first that no composition is named exactly.
QString freePrecompName(const model::ProjectSnapshot& snapshot)
{
    // Counts up from 1 with no upper bound; a snapshot holds finitely many compositions, so some
    // number is always free and the loop returns.
    for (int n = 1;; ++n) {
        const QString name = headlessText("Pre-comp %1").arg(n);
        if (!snapshot.compositionByName(name))
            return name;
    }
}

} // namespace

Session::Result Session::deleteLayers(const QJsonObject& arguments)
{
    Id comp = 0;
    QList<Id> layers;
    QString error;
    if (!resolveLayerSet(*this, arguments, &comp, &layers, &error))
        return Result::failure(error);
    // The label only switches between singular and plural on the resolved count.
    const QString label = layers.size() == 1 ? headlessText("Delete Layer") : headlessText("Delete Layers");
    return runUndoStep(label, [&] {
        // A false result means nothing was deleted; the project's last error becomes the answer.
        if (!project()->deleteLayers(comp, layers))
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        // layerCount comes from a fresh snapshot, so it counts the layers left after deletion; the
        // composition is taken to still exist after deleting layers from it.
        return Result{QJsonObject{{QStringLiteral("comp"), comp},
                                  {QStringLiteral("deleted"), idListToJson(layers)},
                                  {QStringLiteral("layerCount"), snapshot.compositionById(comp)->layers.size()}},
                      QString()};
    });
}

Session::Result Session::duplicateLayers(const QJsonObject& arguments)
{
    Id comp = 0;
    QList<Id> layers;
    QString error;
    if (!resolveLayerSet(*this, arguments, &comp, &layers, &error))
        return Result::failure(error);
    const QString label = layers.size() == 1 ? headlessText("Duplicate Layer") : headlessText("Duplicate Layers");
    return runUndoStep(label, [&] {
        const QList<Id> copies = project()->duplicateLayers(comp, layers);
        // An empty list of copies is the failure signal.
        if (copies.isEmpty())
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        const model::Composition& composition = *snapshot.compositionById(comp);
        QJsonArray described;
        for (Id id : copies) {
            // A copy id the composition no longer holds is skipped rather than failing the whole
            // answer.
            if (const model::Layer* copy = composition.layerById(id))
                described.append(headless::describeLayer(snapshot, composition, *copy, true));
        }
        return Result{QJsonObject{{QStringLiteral("comp"), comp}, {QStringLiteral("layers"), described}}, QString()};
    });
}

Session::Result Session::precompose(const QJsonObject& arguments)
{
    Id comp = 0;
    QList<Id> layers;
    QString error;
    if (!resolveLayerSet(*this, arguments, &comp, &layers, &error))
        return Result::failure(error);
    // Options are read only after the layer set resolves, so a lookup error is reported ahead of
    // an argument error.
    ArgReader reader(arguments);
    QString name = reader.readText("name");
    const bool moveAttributes = reader.readBool("move_attributes", true);
    if (!reader.ok())
        return Result::failure(reader.error());
    // Checked before any edit, so a refused request changes nothing.
    if (!moveAttributes && layers.size() > 1)
        return Result::failure(
            headlessText("\"move_attributes\": false (leave all attributes) works on exactly one layer."));
    // A name with content is taken as written, blanks included.
    if (name.trimmed().isEmpty())
        name = freePrecompName(project()->snapshot());

    return runUndoStep(headlessText("Pre-compose"), [&] {
        // Taken before the edit, because the crossing warnings compare against the layout as it
        // was.
        const model::ProjectSnapshot before = project()->snapshot();
        const Id nested = project()->precompose(comp, layers, name, moveAttributes);
        // Zero is the failure signal for the nested composition id.
        if (nested == 0)
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        QJsonObject answer{
            {QStringLiteral("comp"), comp},
            {QStringLiteral("composition"), headless::describeComposition(snapshot, *snapshot.itemById(nested), true)}};
        // The lowest layer showing the new composition; left out when no layer shows it.
        const model::Composition& composition = *snapshot.compositionById(comp);
        const model::Layer* showing = nullptr;
        for (const auto& layer : composition.layers) {
            if (layer->source == nested)
                showing = layer.get();
        }
        if (showing)
            answer.insert(QStringLiteral("layer"), headless::describeLayer(snapshot, composition, *showing, true));
        // Warnings need the showing layer's id and only apply when attributes moved into the new
        // composition.
        if (moveAttributes && showing) {
            const QStringList warnings = model::precomposeCrossingWarnings(before, comp, layers, name, showing->id);
            if (!warnings.isEmpty())
                answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        }
        return Result{answer, QString()};
    });
}

} // namespace qv::headless
