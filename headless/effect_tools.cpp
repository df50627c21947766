/*
 * Session tool handlers that list the effect catalogue, add effects to layers and change existing
 * effects. The public handlers check the arguments against the current snapshot and report
 * problems before any edit. They then hand a *Step method to runUndoStep, which makes the Project
 * calls. Each Step method builds its answer from a fresh snapshot taken after its changes.
 * modifyEffects resolves each element to an EditEntry first, and modifyEffectsStep then applies
 * the entries in order, so each entry sees what earlier ones did.
 */
#include "headless/session.h"

#include "core/effect_registry.h"
#include "headless/arg_reader.h"
#include "headless/edit_entry.h"
#include "headless/effect_descriptions.h"
#include "headless/effect_references.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "headless/spec_targets_p.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QJsonArray>

namespace qv::headless {

namespace {

// Wraps an answer with an empty error text.
Session::Result answer(QJsonObject value)
{
    return Session::Result{std::move(value), QString()};
}

// "%1: %2" for an entry; a refusal without a text still says something.
// The exact category, else the last one (in sorted order) that holds the text; empty when none does.
QString pickCategory(const QStringList& categories, const QString& text)
{
    for (const QString& category : categories)
        if (category.compare(text, Qt::CaseInsensitive) == 0)
            return category;
    // With the categories "Blur & Sharpen" and "Color Correction", the text "blur" has no exact
    // match, and the containment pass picks "Blur & Sharpen". When several categories contain the
    // text, the later one in the list wins.
    QString picked;
    for (const QString& category : categories)
        if (category.contains(text, Qt::CaseInsensitive))
            picked = category;
    return picked;
}

// Returns parameter ids in the effect's order. They are used both to validate "params" keys and to
// list them in refusals.
QStringList parameterIds(const model::Effect& effect)
{
    QStringList ids;
    for (const model::Property& param : effect.params)
        ids.append(param.id());
    return ids;
}

} // namespace

Session::Result Session::listEffects(const QJsonObject& arguments)
{
    ArgReader reader(arguments);
    const QString category = reader.readText("category");
    const QString search = reader.readText("search").trimmed();
    const QString effect = reader.readText("effect").trimmed();
    // All three arguments are read before any check, so a reading error is reported before a
    // lookup failure.
    if (!reader.ok())
        return Result::failure(reader.error());

    const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
    const QStringList categories = registry.categories();
    QString matchName;
    if (!effect.isEmpty()) {
        matchName = resolveEffectMatchName(effect);
        // An effect text that names no registered effect is refused with up to eight suggestions.
        // Without any suggestions, the caller is pointed to the full list.
        if (matchName.isEmpty()) {
            const QStringList suggestions = effectSuggestions(effect).mid(0, 8);
            const QString hint = suggestions.isEmpty()
                                     ? headlessText(" list_effects without arguments shows them all.")
                                     : headlessText(" Did you mean: %1?").arg(joinWithCommas(suggestions));
            return Result::failure(headlessText("There is no effect \"%1\".%2").arg(effect, hint));
        }
    }
    QString pickedCategory;
    if (!category.isEmpty()) {
        pickedCategory = pickCategory(categories, category);
        if (pickedCategory.isEmpty())
            return Result::failure(headlessText("There is no effect category \"%1\". Categories: %2.")
                                       .arg(category, joinWithCommas(categories)));
    }
    // Any one filter makes the listing filtered. Only a filtered listing carries parameters, which
    // keeps the full catalogue answer short.
    const bool filtered = !matchName.isEmpty() || !pickedCategory.isEmpty() || !search.isEmpty();

    QJsonArray listed;
    for (const core::EffectDescriptor& descriptor : registry.descriptors()) {
        if (!matchName.isEmpty() && descriptor.id != matchName)
            continue;
        if (!pickedCategory.isEmpty() && descriptor.category != pickedCategory)
            continue;
        if (!search.isEmpty() && !descriptor.displayName.contains(search, Qt::CaseInsensitive) &&
            !descriptor.id.contains(search, Qt::CaseInsensitive))
            continue;
        QJsonObject entry{{QStringLiteral("matchName"), descriptor.id},
                          {QStringLiteral("name"), descriptor.displayName},
                          {QStringLiteral("category"), descriptor.category}};
        if (filtered) {
            QJsonArray params;
            // Parameters come from properties built fresh from the descriptor, not from any layer,
            // so they show registered defaults.
            for (const model::Property& param : model::schema::makeEffectProperties(descriptor))
                params.append(describeParameter(param));
            entry.insert(QStringLiteral("params"), params);
        }
        listed.append(entry);
    }
    QJsonObject result{{QStringLiteral("count"), listed.size()}, {QStringLiteral("effects"), listed}};
    // An unfiltered answer adds the category names and a hint on how to ask for parameters.
    if (!filtered) {
        result.insert(QStringLiteral("categories"), QJsonArray::fromStringList(categories));
        result.insert(QStringLiteral("hint"),
                      headlessText("Give \"category\", \"search\" or \"effect\" to get the parameters."));
    }
    return answer(result);
}

Session::Result Session::addEffects(const QJsonObject& arguments)
{
    SpecTargets targets;
    const QString error = resolveSpecTargets(
        *this, arguments, QStringLiteral("effects"),
        headlessText("\"effects\" is an effect spec {\"matchName\", \"params\": {...}} or a list of them."), &targets);
    if (!error.isEmpty())
        return Result::failure(error);
    const QJsonValue specs = resolveEffectSpecs(targets.specs);
    // Unknown match names are refused here, before runUndoStep starts.
    const QString unknown = checkEffectSpecs(specs);
    if (!unknown.isEmpty())
        return Result::failure(unknown);
    return runUndoStep(headlessText("Add Effects"),
                       [&] { return addEffectsStep(targets.comp, targets.layers, specs); });
}

// Layers are handled in the given order. If one layer adds nothing, the step fails after earlier
// layers have already been changed within the same step.
Session::Result Session::addEffectsStep(model::Id comp, const QList<model::Id>& layers, const QJsonValue& specs)
{
    model::Project* document = project();
    QJsonArray described;
    for (model::Id layerId : layers) {
        QList<QString> messages;
        const QList<model::Id> added = document->addEffectsFromSpec(comp, layerId, specs, &messages);
        if (added.isEmpty())
            return Result::failure(joinDistinctMessages(messages, document->lastError()));
        // A fresh snapshot is taken after each layer's add so the new effects can be found. Added
        // ids missing from the layer are skipped in the answer.
        const model::ProjectSnapshot snapshot = document->snapshot();
        const model::Layer* layer = snapshot.compositionById(comp)->layerById(layerId);
        QJsonArray effects;
        for (model::Id id : added) {
            const int index = layer->effectIndex(id);
            if (index >= 0)
                effects.append(describeEffect(layer->effects.at(index)));
        }
        described.append(QJsonObject{{QStringLiteral("layer"), layerId},
                                     {QStringLiteral("name"), snapshot.layerDisplayName(*layer)},
                                     {QStringLiteral("effects"), effects}});
    }
    return answer({{QStringLiteral("comp"), comp}, {QStringLiteral("layers"), described}});
}

Session::Result Session::modifyEffects(const QJsonObject& arguments)
{
    QString error;
    const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    const model::Id layerId = resolveLayer(comp, arguments.value(QLatin1String("layer")), &error);
    if (layerId == 0)
        return Result::failure(error);

    const QJsonValue value = arguments.value(QLatin1String("effects"));
    // One object is treated as a one-element list. Any other non-array value becomes an empty list
    // and is refused below.
    const QJsonArray elements = value.isObject() ? QJsonArray{value} : value.toArray();
    if (elements.isEmpty())
        return Result::failure(
            headlessText("\"effects\" is a list of {\"effect\": id, match name, name or position, ...changes}."));

    // The composition and layer are copied before any change, so every reference is resolved
    // against the state before the first entry runs.
    const model::ProjectSnapshot snapshot = project()->snapshot();
    const model::Composition composition = *snapshot.compositionById(comp);
    const model::Layer layer = *composition.layerById(layerId);
    const QStringList accepted = buildAcceptedKeys().value(QStringLiteral("modify_effects.effect"));
    QList<EditEntry> entries;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString label = QStringLiteral("effects[%1]").arg(i);
        if (!elements.at(i).isObject())
            return Result::failure(headlessText("%1: expected an object {\"effect\": ..., ...changes}.").arg(label));
        const QJsonObject changes = elements.at(i).toObject();
        const QString unknown = unknownKeyError(changes, accepted, label);
        if (!unknown.isEmpty())
            return Result::failure(unknown);
        if (!changes.contains(QLatin1String("effect")))
            return Result::failure(
                headlessText("%1: say which effect (\"effect\": id, match name, name or position).").arg(label));
        // An element that holds only "effect" has nothing to change and is refused, with the
        // accepted keys listed.
        if (changes.size() == 1)
            return Result::failure(
                headlessText("%1: nothing to change. Keys: %2.").arg(label, joinWithCommas(accepted)));
        QString message;
        const model::Id effectId = resolveEffectRef(layer, changes.value(QLatin1String("effect")), &message);
        if (effectId == 0)
            return entryFailure(label, message);
        const auto params = changes.constFind(QLatin1String("params"));
        if (params != changes.constEnd()) {
            if (!params->isObject())
                return Result::failure(headlessText("%1: \"params\" is an object {\"<paramId>\": value}.").arg(label));
            // The index is valid here because resolveEffectRef has just found this id on the same
            // layer copy.
            const model::Effect& effect = layer.effects.at(layer.effectIndex(effectId));
            const QStringList ids = parameterIds(effect);
            const QJsonObject given = params->toObject();
            // Each parameter key is checked against the effect's parameter ids before the undo
            // step, so a bad key changes nothing.
            for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
                if (!ids.contains(it.key()))
                    return Result::failure(headlessText("%1: \"%2\" is not a parameter of %3. Parameters: %4.")
                                               .arg(label, it.key(), effectShownName(effect), joinWithCommas(ids)));
            }
        }
        entries.append(EditEntry{effectId, changes, label});
    }
    return runUndoStep(headlessText("Modify Effects"),
                       [&] { return modifyEffectsStep(comp, layerId, composition, entries); });
}

Session::Result Session::modifyEffectsStep(model::Id comp, model::Id layerId, const model::Composition& composition,
                                           const QList<EditEntry>& entries)
{
    model::Project* document = project();
    // Every document call changes the project, so the layer must be read again from a new
    // snapshot. The snapshot is passed in by reference because the returned pointer points into it
    // and must not outlive it.
    const auto currentLayer = [&](model::ProjectSnapshot& snapshot) {
        snapshot = document->snapshot();
        return snapshot.compositionById(comp)->layerById(layerId);
    };
    QJsonArray removed;
    for (const EditEntry& entry : entries) {
        const model::Id effect = entry.target;
        const auto refused = [&] { return entryFailure(entry.label, document->lastError()); };
        model::ProjectSnapshot snapshot;
        // An earlier entry with "remove" may have deleted this effect, so its presence is checked
        // again before each entry.
        if (currentLayer(snapshot)->effectIndex(effect) < 0)
            return entryFailure(entry.label, headlessText("the effect was removed by an earlier entry."));

        ArgReader reader(entry.changes);
        // Reset runs first, so any params in the same entry are applied on top of the defaults.
        if (reader.readBool("reset", false) && !document->resetEffect(comp, layerId, effect))
            return refused();
        const auto params = entry.changes.constFind(QLatin1String("params"));
        if (params != entry.changes.constEnd()) {
            QJsonObject spec;
            const QJsonObject given = params->toObject();
            for (auto it = given.constBegin(); it != given.constEnd(); ++it)
                spec.insert(QStringLiteral("effects/%1/%2").arg(effect).arg(it.key()), it.value());
            QJsonValue timed = spec;
            QString message;
            // Times in keyed values are resolved with the frame rate of the composition copied
            // before the changes.
            if (!resolveSpecTimes(timed, composition.frameRate, false, &message))
                return entryFailure(entry.label, headlessText("params: %1.").arg(message));
            // Each parameter's resolved keys are checked for two keys at the same time. The
            // message names the key as "params.<id>".
            for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
                const QString clash =
                    duplicateKeyTimes(timed[QStringLiteral("effects/%1/%2").arg(effect).arg(it.key())],
                                      QStringLiteral("params.") + it.key());
                if (!clash.isEmpty())
                    return entryFailure(entry.label, clash + QLatin1Char('.'));
            }
            QList<QString> messages;
            if (!document->setPropertiesFromSpec(comp, layerId, timed.toObject(), &messages))
                return entryFailure(entry.label, joinDistinctMessages(messages, document->lastError()));
        }
        if (reader.has("enabled")) {
            const bool enabled = reader.readBool("enabled", true);
            if (reader.ok() && !document->setEffectEnabled(comp, layerId, effect, enabled))
                return refused();
        }
        if (reader.has("name")) {
            const QString name = reader.readText("name");
            if (reader.ok() && !document->setEffectName(comp, layerId, effect, name))
                return refused();
        }
        if (reader.has("index")) {
            // The count comes from the current layer, since earlier entries may have added or
            // removed effects. -1, or anything past the end, means last: with three effects, 7
            // becomes 2.
            const qint64 count = currentLayer(snapshot)->effects.size();
            qint64 index = reader.readInt("index", 0, -1, 100000);
            if (index < 0 || index > count - 1)
                index = count - 1;
            if (reader.ok() && !document->reorderEffect(comp, layerId, effect, int(index)))
                return refused();
        }
        // Removal comes last, so the other changes in the same entry are made before the effect
        // goes. Its id is then reported under "removed".
        if (reader.readBool("remove", false)) {
            if (!document->removeEffects(comp, layerId, {effect}))
                return refused();
            removed.append(effect);
        }
        // A key that failed to read stops the entry here with the reader's error.
        if (!reader.ok())
            return entryFailure(entry.label, reader.error());
    }

    model::ProjectSnapshot snapshot;
    const model::Layer* layer = currentLayer(snapshot);
    QJsonArray effects;
    // The final list comes from a fresh snapshot in stack order. Parameter ids are dropped from
    // each description to keep the answer short.
    for (const model::Effect& effect : layer->effects) {
        QJsonObject description = describeEffect(effect);
        description.remove(QStringLiteral("params"));
        effects.append(description);
    }
    QJsonObject result{
        {QStringLiteral("comp"), comp}, {QStringLiteral("layer"), layerId}, {QStringLiteral("effects"), effects}};
    if (!removed.isEmpty())
        result.insert(QStringLiteral("removed"), removed);
    return answer(result);
}

} // namespace qv::headless
