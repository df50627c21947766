#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

namespace qv::headless {

namespace {

using model::Id;

// The composition and the layer set every stack tool starts from; false with the lookup's text.
bool resolveLayerSet(const Session& session, const QJsonObject& arguments, Id* comp, QList<Id>* layers, QString* error)
{
    *comp = session.resolveComposition(arguments.value(QLatin1String("comp")), error);
    if (*comp == 0)
        return false;
    *layers = session.resolveLayers(*comp, arguments.value(QLatin1String("layers")), error);
    return !layers->isEmpty();
}

// "Pre-comp 1", "Pre-comp 2", ...: the first that no composition is named exactly.
QString freePrecompName(const model::ProjectSnapshot& snapshot)
{
    for (int n = 1;; ++n) {
        const QString name = headlessText("Pre-comp %1").arg(n);
        if (!snapshot.compositionByName(name))
            return name;
    }
}

// What precomposing cut or re-pointed: links between a moved and a staying layer cannot cross compositions, so
// parents and mattes are dropped or handed to the new layer. Each such link, so the caller knows what changed.
QStringList precomposeCrossingWarnings(const model::ProjectSnapshot& before, Id comp, const QList<Id>& moved,
                                       const QString& nestedName, Id replacing)
{
    QStringList warnings;
    const model::Composition* original = before.compositionById(comp);
    const model::Item* compItem = before.itemById(comp);
    if (!original || !compItem)
        return warnings;
    const QSet<Id> selected(moved.cbegin(), moved.cend());
    const auto shown = [&](Id layer) {
        const model::Layer* found = original->layerById(layer);
        return headlessText("\"%1\" (id %2)")
            .arg(found ? before.layerDisplayName(*found) : QString(), QString::number(layer));
    };
    const QString outerName = compItem->name;
    for (const auto& shared : original->layers) {
        const model::Layer& layer = *shared;
        const bool inside = selected.contains(layer.id);
        if (layer.parent != 0 && selected.contains(layer.parent) != inside) {
            warnings.append(
                inside ? headlessText("Layer %1 moved into \"%2\" without its parent %3, which stays in \"%4\": it "
                                      "keeps the parent's placement at its in point but no longer follows the "
                                      "parent's motion.")
                             .arg(shown(layer.id), nestedName, shown(layer.parent), outerName)
                       : headlessText("Layer %1 lost its parent %2, which moved into \"%3\": it keeps the parent's "
                                      "placement at its in point but no longer follows the parent's motion.")
                             .arg(shown(layer.id), shown(layer.parent), nestedName));
        }
        if (layer.matte != 0 && selected.contains(layer.matte) != inside) {
            warnings.append(
                inside ? headlessText("Layer %1 moved into \"%2\" without its track matte %3, which stays in \"%4\".")
                             .arg(shown(layer.id), nestedName, shown(layer.matte), outerName)
                       : headlessText("Layer %1 now takes its track matte from the new layer (id %2) in place of %3, "
                                      "which moved into \"%4\".")
                             .arg(shown(layer.id), QString::number(replacing), shown(layer.matte), nestedName));
        }
        for (const model::Effect& effect : layer.effects) {
            for (const model::Property& param : effect.params) {
                if (param.meta().valueType != model::ValueTypeLayer)
                    continue;
                const Id named = param.value.toLongLong();
                if (named == 0 || selected.contains(named) == inside)
                    continue;
                const QString path = QStringLiteral("effects/%1/%2").arg(effect.id).arg(param.meta().id);
                warnings.append(
                    inside ? headlessText("Layer %1, %2: no longer names %3, which stays in \"%4\".")
                                 .arg(shown(layer.id), path, shown(named), outerName)
                           : headlessText("Layer %1, %2: now names the new layer (id %3) in place of %4, "
                                          "which moved into \"%5\".")
                                 .arg(shown(layer.id), path, QString::number(replacing), shown(named), nestedName));
            }
        }
    }
    return warnings;
}

} // namespace

Session::Result Session::deleteLayers(const QJsonObject& arguments)
{
    Id comp = 0;
    QList<Id> layers;
    QString error;
    if (!resolveLayerSet(*this, arguments, &comp, &layers, &error))
        return Result::failure(error);
    const QString label = layers.size() == 1 ? headlessText("Delete Layer") : headlessText("Delete Layers");
    return runUndoStep(label, [&] {
        if (!project()->deleteLayers(comp, layers))
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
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
        if (copies.isEmpty())
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        const model::Composition& composition = *snapshot.compositionById(comp);
        QJsonArray described;
        for (Id id : copies) {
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
    ArgReader reader(arguments);
    QString name = reader.readText("name");
    const bool moveAttributes = reader.readBool("move_attributes", true);
    if (!reader.ok())
        return Result::failure(reader.error());
    if (!moveAttributes && layers.size() > 1)
        return Result::failure(
            headlessText("\"move_attributes\": false (leave all attributes) works on exactly one layer."));
    // A name with content is taken as written, blanks included.
    if (name.trimmed().isEmpty())
        name = freePrecompName(project()->snapshot());

    return runUndoStep(headlessText("Pre-compose"), [&] {
        const model::ProjectSnapshot before = project()->snapshot();
        const Id nested = project()->precompose(comp, layers, name, moveAttributes);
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
        if (moveAttributes && showing) {
            const QStringList warnings = precomposeCrossingWarnings(before, comp, layers, name, showing->id);
            if (!warnings.isEmpty())
                answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        }
        return Result{answer, QString()};
    });
}

} // namespace qv::headless
