/*
 * Turns JSON arguments into project ids for compositions, items and layers, and rewrites effect
 * names to registry ids. Each resolver takes a number or a string. A number must be whole and name
 * something that exists. A string is matched as a name first and, only when no name matches, as a
 * base-10 id written as text. Misses and ambiguous names fail through failedLookup with a message
 * that lists the candidates. resolveLayers builds on resolveLayer for lists and the word "all".
 */
#include "headless/lookups.h"

#include "core/effect_registry.h"
#include "headless/argument_values_p.h"
#include "headless/headless_text_p.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/vocabulary.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qv::headless {

namespace {

// A JSON number checked for use as an id, together with the text that reports it.
struct NumericId
{
    bool valid = false;
    model::Id id = 0;
    // How the id reads in a message.
    QString text;
};

// Only called for whole numbers (fractionalId refuses the rest); one no id can have stays invalid and is never
// converted.
NumericId numericId(double x)
{
    // Past kLargestExactWhole, or for infinity and NaN, the cast is refused; the value is shown
    // with 17 significant digits so the message shows what was sent.
    if (!std::isfinite(x) || std::abs(x) > kLargestExactWhole)
        return {false, 0, QString::number(x, 'g', 17)};
    // For example, 42.0 gives id 42 and the text "42".
    return {true, model::Id(x), QString::number(model::Id(x))};
}

QList<const model::Item*> compositionItems(const model::ProjectSnapshot& snapshot)
{
    // Only composition items that actually carry a composition count, kept in project order.
    QList<const model::Item*> items;
    for (const auto& item : snapshot->items) {
        if (item->type == model::ItemTypeComposition && item->composition)
            items.append(item.get());
    }
    return items;
}

bool isLookupItem(const model::Item* item)
{
    // Folders are never returned by item lookups; a null item reads as not found.
    return item && item->type != model::ItemTypeFolder;
}

// The text as a base-10 id, 0 when it is not one.
model::Id textAsId(const QString& text)
{
    bool ok = false;
    // Strict base-10 parse: "12" gives 12, while "12a" gives 0, which callers read as "not an id".
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? id : 0;
}

// Exact matches first; only when there are none, matches ignoring case.
template <typename T, typename NameOf>
QList<const T*> nameMatches(const QList<const T*>& candidates, const QString& text, NameOf nameOf)
{
    QList<const T*> matches;
    // Two passes: the case-insensitive pass runs only when the exact pass found nothing, so asking
    // for "Main" picks "Main" even when "main" also exists.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const T* candidate : candidates) {
            if (nameOf(*candidate).compare(text, cs) == 0)
                matches.append(candidate);
        }
        if (!matches.isEmpty())
            break;
    }
    return matches;
}

QString removeBlanks(QString text)
{
    // Only space characters are removed; tabs and other blanks stay.
    return text.remove(QLatin1Char(' '));
}

} // namespace

bool fractionalId(const QJsonValue& value, const QString& key, QString* message)
{
    // Non-numbers are left for the caller to report.
    if (!value.isDouble())
        return false;
    const double x = value.toDouble();
    // Whole numbers pass, and so do infinity and NaN, which numericId refuses later.
    if (!std::isfinite(x) || x == std::floor(x))
        return false;
    // The shortest round-trip form keeps the message readable, e.g. 2.5 is shown as "2.5".
    failedLookup(message, headlessText("\"%1\" holds %2; ids are whole numbers.")
                              .arg(key, QString::number(x, 'g', QLocale::FloatingPointShortest)));
    return true;
}

QString fractionalSpecIds(const QJsonValue& specs)
{
    // A single spec is wrapped into a one-element list, and its message is then prefixed "layer"
    // instead of "layers[i]".
    const bool numbered = specs.isArray();
    const QJsonArray list = numbered ? specs.toArray() : QJsonArray{specs};
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject spec = list.at(i).toObject();
        // The first fractional id wins, checked spec by spec in the order source, parent, matte; a
        // non-object element becomes an empty object and passes.
        for (const char* key : {"source", "parent", "matte"}) {
            QString message;
            if (fractionalId(spec.value(QLatin1String(key)), QLatin1String(key), &message))
                return QStringLiteral("%1: %2").arg(
                    numbered ? QStringLiteral("layers[%1]").arg(i) : QStringLiteral("layer"), message);
        }
    }
    return QString();
}

QString compositionListText(const model::ProjectSnapshot& snapshot)
{
    QStringList entries;
    for (const model::Item* item : compositionItems(snapshot))
        entries.append(QStringLiteral("\"%1\" (id %2)").arg(item->name, QString::number(item->id)));
    // This text is spliced into the caller's sentence, so it reads as a hint and not as an error
    // of its own.
    if (entries.isEmpty())
        return headlessText("none - create one with create_composition");
    return joinWithCommas(entries);
}

QString layerListText(const model::ProjectSnapshot& snapshot, const model::Composition& composition)
{
    QStringList entries;
    for (const auto& layer : composition.layers)
        entries.append(
            QStringLiteral("\"%1\" (id %2)").arg(snapshot.layerDisplayName(*layer), QString::number(layer->id)));
    if (entries.isEmpty())
        return headlessText("none");
    return joinWithCommas(entries);
}

QString layerTypeWord(const model::ProjectSnapshot& snapshot, const model::Layer& layer)
{
    // The precomp check comes first, then adjustment solids; every other layer uses the vocabulary
    // word for its type.
    if (snapshot.isPrecompLayer(layer))
        return QStringLiteral("precomp");
    if (layer.type == model::LayerTypeSolid && layer.switches.adjustment)
        return QStringLiteral("adjustment");
    return model::nameOf(model::layerTypeNames(), layer.type);
}

model::Id resolveComposition(const model::ProjectSnapshot& snapshot, const QJsonValue& value, QString* error)
{
    const QList<const model::Item*> compositions = compositionItems(snapshot);
    const auto exists = [&](model::Id id) {
        return std::any_of(compositions.begin(), compositions.end(),
                           [id](const model::Item* item) { return item->id == id; });
    };
    // A missing or null "comp" falls back to the only composition when there is exactly one.
    if (value.isUndefined() || value.isNull()) {
        if (compositions.size() == 1)
            return compositions.first()->id;
        if (compositions.isEmpty())
            return failedLookup(
                error, headlessText("The project has no composition yet; create one with create_composition."));
        return failedLookup(error, headlessText("Say which composition (\"comp\": id or name). Compositions: %1.")
                                       .arg(compositionListText(snapshot)));
    }
    // Runs before the number branch, so 2.5 gets the "whole numbers" message and not "no
    // composition with id".
    if (fractionalId(value, QStringLiteral("comp"), error))
        return 0;
    if (value.isDouble()) {
        const NumericId id = numericId(value.toDouble());
        // An invalid number fails here with its 17-digit text.
        if (id.valid && exists(id.id))
            return id.id;
        return failedLookup(error, headlessText("There is no composition with id %1. Compositions: %2.")
                                       .arg(id.text, compositionListText(snapshot)));
    }
    // Booleans, objects and arrays are refused.
    if (!value.isString())
        return failedLookup(error, headlessText("\"comp\" is a composition id or name."));

    const QString text = value.toString();
    const QList<const model::Item*> matches =
        nameMatches(compositions, text, [](const model::Item& item) { return item.name; });
    if (matches.size() == 1)
        return matches.first()->id;
    // Names take priority over ids written as text: with a composition named "7", the string "7"
    // finds that composition and not id 7.
    if (matches.isEmpty()) {
        const model::Id id = textAsId(text);
        if (id != 0 && exists(id))
            return id;
        return failedLookup(error, headlessText("There is no composition named \"%1\". Compositions: %2.")
                                       .arg(text, compositionListText(snapshot)));
    }
    // Ambiguity is never settled by picking one; every matching id is listed so the caller can
    // choose.
    QStringList ids;
    for (const model::Item* item : matches)
        ids.append(QStringLiteral("id %1").arg(item->id));
    return failedLookup(error, headlessText("%1 compositions are named \"%2\": %3. Use the id.")
                                   .arg(QString::number(matches.size()), text, joinWithCommas(ids)));
}

model::Id resolveItem(const model::ProjectSnapshot& snapshot, const QJsonValue& value, QString* error, const char* key)
{
    // A missing value is neither a number nor a string, so it ends at the "named by its id or its
    // name" message.
    if (fractionalId(value, QLatin1String(key), error))
        return 0;
    if (value.isDouble()) {
        const NumericId id = numericId(value.toDouble());
        if (id.valid && isLookupItem(snapshot.itemById(id.id)))
            return id.id;
        return failedLookup(error, headlessText("There is no item with id %1 (list_items shows them).").arg(id.text));
    }
    if (!value.isString())
        return failedLookup(error, headlessText("An item is named by its id or its name."));

    const QString text = value.toString();
    QList<const model::Item*> matches;
    // Unlike compositions and layers, item names match only exactly, case included.
    for (const auto& item : snapshot->items) {
        if (isLookupItem(item.get()) && item->name == text)
            matches.append(item.get());
    }
    if (matches.size() == 1)
        return matches.first()->id;
    if (matches.isEmpty()) {
        const model::Id id = textAsId(text);
        if (id != 0 && isLookupItem(snapshot.itemById(id)))
            return id;
        return failedLookup(error, headlessText("There is no item named \"%1\" (list_items shows them).").arg(text));
    }
    QStringList entries;
    for (const model::Item* item : matches)
        entries.append(QStringLiteral("id %1 (%2)")
                           .arg(QString::number(item->id), model::nameOf(model::itemTypeNames(), item->type)));
    return failedLookup(error, headlessText("%1 items are named \"%2\": %3. Use the id.")
                                   .arg(QString::number(matches.size()), text, joinWithCommas(entries)));
}

model::Id resolveLayer(const model::ProjectSnapshot& snapshot, model::Id comp, const QJsonValue& value, QString* error,
                       const char* key)
{
    const model::Composition* composition = snapshot.compositionById(comp);
    // The composition is checked first, so a bad comp is reported ahead of any layer problem.
    if (!composition)
        return failedLookup(error, headlessText("Composition %1 does not exist.").arg(comp));
    if (fractionalId(value, QLatin1String(key), error))
        return 0;
    if (value.isDouble()) {
        const NumericId id = numericId(value.toDouble());
        if (id.valid && composition->layerById(id.id))
            return id.id;
        return failedLookup(error, headlessText("There is no layer with id %1 in this composition. Layers: %2.")
                                       .arg(id.text, layerListText(snapshot, *composition)));
    }
    if (!value.isString())
        return failedLookup(error, headlessText("A layer is named by its id or its name."));

    const QString text = value.toString();
    QList<const model::Layer*> layers;
    for (const auto& layer : composition->layers)
        layers.append(layer.get());
    const QList<const model::Layer*> matches =
        nameMatches(layers, text, [&](const model::Layer& layer) { return snapshot.layerDisplayName(layer); });
    if (matches.size() == 1)
        return matches.first()->id;
    if (matches.isEmpty()) {
        const model::Id id = textAsId(text);
        if (id != 0 && composition->layerById(id))
            return id;
        return failedLookup(error, headlessText("There is no layer named \"%1\" in this composition. Layers: %2.")
                                       .arg(text, layerListText(snapshot, *composition)));
    }
    QStringList entries;
    // Ambiguous layers are listed with their index and type word, since they share a name.
    for (const model::Layer* layer : matches)
        entries.append(QStringLiteral("id %1 (index %2, %3)")
                           .arg(QString::number(layer->id), QString::number(composition->layerIndex(layer->id)),
                                layerTypeWord(snapshot, *layer)));
    return failedLookup(error, headlessText("%1 layers are named \"%2\": %3. Use the id.")
                                   .arg(QString::number(matches.size()), text, joinWithCommas(entries)));
}

QList<model::Id> resolveLayers(const model::ProjectSnapshot& snapshot, model::Id comp, const QJsonValue& value,
                               QString* error)
{
    const model::Composition* composition = snapshot.compositionById(comp);
    if (!composition) {
        failedLookup(error, headlessText("Composition %1 does not exist.").arg(comp));
        return {};
    }
    // The word "all" selects every layer, in composition order.
    const QString all = QStringLiteral("all");
    if (value.isString() && value.toString() == all) {
        // A layer whose raw name is exactly "all" turns the word back into an ordinary name
        // lookup.
        const bool layerNamedAll = std::any_of(composition->layers.begin(), composition->layers.end(),
                                               [&](const auto& layer) { return layer->name == all; });
        if (!layerNamedAll) {
            // "all" on a composition without layers fails rather than returning an empty list,
            // which callers would read as failure without a message.
            if (composition->layers.isEmpty()) {
                failedLookup(error, headlessText("The composition has no layers."));
                return {};
            }
            QList<model::Id> ids;
            for (const auto& layer : composition->layers)
                ids.append(layer->id);
            return ids;
        }
    }
    QJsonArray list;
    // An array is used as it is, and any other present value becomes a one-element list; a missing
    // value or an explicit empty array ends at the usage message.
    if (value.isArray())
        list = value.toArray();
    else if (!value.isUndefined() && !value.isNull())
        list.append(value);
    if (list.isEmpty()) {
        failedLookup(error, headlessText("\"layers\" is a layer id or name, a list of them, or \"all\"."));
        return {};
    }
    QList<model::Id> ids;
    for (const QJsonValue& element : list) {
        QString message;
        // The first element that fails aborts the whole list, so callers never get a partial set.
        const model::Id id = resolveLayer(snapshot, comp, element, &message, "layers");
        if (id == 0) {
            failedLookup(error, message);
            return {};
        }
        // Duplicates are dropped and first-seen order is kept: [3, "Logo", 3], with Logo as id 5,
        // gives [3, 5].
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString resolveEffectMatchName(const QString& reference)
{
    const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
    // An exact registry id is kept as given.
    if (registry.descriptor(reference))
        return reference;
    const QList<core::EffectDescriptor> descriptors = registry.descriptors();
    // Second pass: case-insensitive display name or full id.
    for (const core::EffectDescriptor& d : descriptors) {
        if (d.displayName.compare(reference, Qt::CaseInsensitive) == 0 ||
            d.id.compare(reference, Qt::CaseInsensitive) == 0)
            return d.id;
    }
    // Third pass ignores spaces and also compares against the last dot-separated part of the id,
    // so an id ending ".Glow" matches "glow".
    const QString key = removeBlanks(reference);
    for (const core::EffectDescriptor& d : descriptors) {
        if (removeBlanks(d.displayName).compare(key, Qt::CaseInsensitive) == 0 ||
            d.id.section(QLatin1Char('.'), -1).compare(key, Qt::CaseInsensitive) == 0)
            return d.id;
    }
    // Empty when nothing matches in any pass.
    return QString();
}

QJsonValue resolveEffectSpec(const QJsonValue& value)
{
    const QJsonValue matchName = value.toObject().value(QLatin1String("matchName"));
    // A non-object becomes an empty object, so its matchName is undefined and the value comes back
    // unchanged.
    if (!value.isObject() || !matchName.isString())
        return value;
    const QString resolved = resolveEffectMatchName(matchName.toString());
    // An unknown name leaves the spec as written.
    if (resolved.isEmpty())
        return value;
    QJsonObject spec = value.toObject();
    spec.insert(QStringLiteral("matchName"), resolved);
    return spec;
}

QJsonValue resolveEffectSpecs(const QJsonValue& value)
{
    // A single spec is resolved as it is; an array is resolved element by element, keeping its
    // order.
    if (!value.isArray())
        return resolveEffectSpec(value);
    QJsonArray specs;
    for (const QJsonValue& element : value.toArray())
        specs.append(resolveEffectSpec(element));
    return specs;
}

} // namespace qv::headless
