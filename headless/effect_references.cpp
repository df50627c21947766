/*
 * Turns a caller's effect reference into the id of one effect on a layer, and writes the effect
 * lists and refusal messages that go with it. resolveEffectRef first refuses fractional numbers.
 * It then sends numbers to resolveNumber, which tries an id and then a position, and strings to
 * resolveText, which tries exact names before loose ones. Failures go through failedLookup with a
 * message that lists the layer's effects. checkEffectSpecs checks match names in add_effects specs
 * against the registry, with suggestions.
 */
#include "headless/effect_references.h"

#include "core/effect_registry.h"
#include "headless/argument_values_p.h"
#include "headless/effect_descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "headless/tool_messages.h"
#include "model/layer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace qv::headless {

namespace {

// Only whole numbers get here; fractionalId refuses the rest.
model::Id resolveNumber(const model::Layer& layer, double number, QString* message)
{
    // A non-finite number, or one larger than kLargestExactWhole, skips both lookups and is shown
    // in the message with 17 significant digits.
    const bool exact = std::isfinite(number) && std::abs(number) <= kLargestExactWhole;
    if (exact) {
        const model::Id n = model::Id(number);
        // The id is tried before the position. With effects whose ids are 5 and 7, the number 5
        // picks id 5, while 1 is not an id and picks position 1, which is id 7.
        if (layer.effectIndex(n) >= 0)
            return n;
        if (n >= 0 && n < layer.effects.size())
            return layer.effects.at(n).id;
    }
    const QString shown = exact ? QString::number(model::Id(number)) : QString::number(number, 'g', 17);
    return failedLookup(message, headlessText("the layer has no effect with id or position %1. Its effects: %2.")
                                     .arg(shown, describeEffectList(layer)));
}

model::Id resolveText(const model::Layer& layer, const QString& text, QString* message)
{
    const QString matchName = resolveEffectMatchName(text);
    QList<int> matches;
    // Exact first, so an own name or a match name is not crowded out by effects that only look alike.
    for (int i = 0; i < layer.effects.size(); ++i) {
        const model::Effect& effect = layer.effects.at(i);
        // The first pass takes an exact own name, or the matching match name. A match-name hit
        // counts only if the effect has no own name, or the caller wrote the match name itself.
        if (effect.name == text ||
            (!matchName.isEmpty() && effect.matchName == matchName && (effect.name.isEmpty() || text == matchName)))
            matches.append(i);
    }
    // The second pass runs only when the exact pass found nothing. It compares shown names without
    // case and accepts any effect with the resolved match name.
    if (matches.isEmpty()) {
        for (int i = 0; i < layer.effects.size(); ++i) {
            const model::Effect& effect = layer.effects.at(i);
            if (effectShownName(effect).compare(text, Qt::CaseInsensitive) == 0 ||
                (!matchName.isEmpty() && effect.matchName == matchName))
                matches.append(i);
        }
    }
    if (matches.size() == 1)
        return layer.effects.at(matches.first()).id;
    if (matches.isEmpty())
        return failedLookup(
            message,
            headlessText("the layer has no effect \"%1\". Its effects: %2.").arg(text, describeEffectList(layer)));
    // Two or more matches are refused rather than guessed. Each match is listed by id and position
    // so the caller can pick by id.
    QStringList entries;
    for (int i : matches)
        entries.append(QStringLiteral("id %1 (position %2)").arg(layer.effects.at(i).id).arg(i));
    return failedLookup(message, headlessText("%1 effects of the layer match \"%2\": %3. Use the id.")
                                     .arg(QString::number(matches.size()), text, joinWithCommas(entries)));
}

} // namespace

QString effectShownName(const model::Effect& effect)
{
    if (!effect.name.isEmpty())
        return effect.name;
    const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(effect.matchName);
    return descriptor ? descriptor->displayName : effect.matchName;
}

model::Id resolveEffectRef(const model::Layer& layer, const QJsonValue& reference, QString* message)
{
    // Returns 0 when fractionalId refuses the reference. Booleans, null, arrays and objects fall
    // through to the final refusal.
    if (fractionalId(reference, QStringLiteral("effect"), message))
        return 0;
    if (reference.isDouble())
        return resolveNumber(layer, reference.toDouble(), message);
    if (reference.isString())
        return resolveText(layer, reference.toString(), message);
    return failedLookup(message, headlessText("\"effect\" is an effect id, match name, name or 0-based position."));
}

QString describeEffectList(const model::Layer& layer)
{
    if (layer.effects.isEmpty())
        return headlessText("none");
    QStringList entries;
    for (const model::Effect& effect : layer.effects)
        entries.append(QStringLiteral("\"%1\" (id %2)").arg(effectShownName(effect)).arg(effect.id));
    return joinWithCommas(entries);
}

QString checkEffectSpecs(const QJsonValue& specs)
{
    // A single spec is wrapped in a one-element list, so one spec and a list of specs are checked
    // alike. The index in the message counts within that list.
    const QJsonArray elements = specs.isArray() ? specs.toArray() : QJsonArray{specs};
    const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Anything else is the reader's to report, with its own wording.
        const QJsonValue matchName = elements.at(i).toObject().value(QLatin1String("matchName"));
        if (!elements.at(i).isObject() || !matchName.isString() || registry.descriptor(matchName.toString()))
            continue;
        // At most eight suggestions go into the message.
        const QStringList suggestions = effectSuggestions(matchName.toString()).mid(0, 8);
        const QString hint =
            suggestions.isEmpty() ? QString() : headlessText(" Did you mean: %1?").arg(joinWithCommas(suggestions));
        return headlessText("effects[%1]: there is no effect \"%2\".%3 list_effects shows the catalogue.")
            .arg(QString::number(i), matchName.toString(), hint);
    }
    return QString();
}

} // namespace qv::headless
