/*
 * Builds the JSON for one effect on a layer, for one effect parameter, and for a property meta's
 * type and limits. describeParameter adds id, name, default and group around what
 * describePropertyMeta writes. effectSuggestions scans the effect registry for names a caller
 * might have meant, for messages about unknown effects.
 */
#include "headless/effect_descriptions.h"

#include "core/effect_registry.h"
#include "headless/effect_references.h"
#include "model/file/value_json.h"
#include "model/layer_parts.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"

#include <QJsonArray>

#include <cmath>

namespace qv::headless {

namespace {

// Ranges at or beyond these are the open default, which tells a caller nothing.
constexpr double openRangeLimit = 1e8;

} // namespace

// "params" lists parameter ids in the effect's own order. "pathPrefix" is the "effects/<id>/"
// prefix that modify_effects puts before a parameter id to form the property path it edits.
// "enabled" is written only when false.
QJsonObject describeEffect(const model::Effect& effect)
{
    QJsonArray params;
    for (const model::Property& param : effect.params)
        params.append(param.id());
    QJsonObject object{{QStringLiteral("id"), effect.id},
                       {QStringLiteral("name"), effectShownName(effect)},
                       {QStringLiteral("matchName"), effect.matchName},
                       {QStringLiteral("pathPrefix"), QStringLiteral("effects/%1/").arg(effect.id)},
                       {QStringLiteral("params"), params}};
    if (!effect.enabled)
        object.insert(QStringLiteral("enabled"), false);
    return object;
}

void describePropertyMeta(const model::PropertyMeta& meta, QJsonObject* object)
{
    const QStringList& typeNames = model::valueTypeNames();
    // An enum value outside valueTypeNames is written as "custom" rather than indexing out of
    // range.
    const int type = int(meta.valueType);
    object->insert(QStringLiteral("type"),
                   type >= 0 && type < typeNames.size() ? typeNames.at(type) : QStringLiteral("custom"));
    if (meta.spatial)
        object->insert(QStringLiteral("spatial"), true);
    if (!meta.unit.isEmpty())
        object->insert(QStringLiteral("unit"), meta.unit);
    // min and max are given only when finite and within ±1e8. The open defaults and infinities are
    // left out.
    if (std::isfinite(meta.min) && meta.min > -openRangeLimit)
        object->insert(QStringLiteral("min"), meta.min);
    if (std::isfinite(meta.max) && meta.max < openRangeLimit)
        object->insert(QStringLiteral("max"), meta.max);
    // Choice ids are preferred over labels. Labels are used only when there are no ids.
    const QStringList& options = meta.choiceIds.isEmpty() ? meta.choiceLabels : meta.choiceIds;
    if (!options.isEmpty())
        object->insert(QStringLiteral("options"), QJsonArray::fromStringList(options));
    if (!meta.animatable)
        object->insert(QStringLiteral("animatable"), false);
}

QJsonObject describeParameter(const model::Property& parameter)
{
    const model::PropertyMeta& meta = parameter.meta();
    QJsonObject object{{QStringLiteral("id"), meta.id}, {QStringLiteral("name"), meta.displayName}};
    describePropertyMeta(meta, &object);
    // The default goes through valueToJson with the meta, so it is written the same way as other
    // property values.
    object.insert(QStringLiteral("default"), model::valueToJson(meta.defaultValue, meta));
    if (!meta.group.isEmpty())
        object.insert(QStringLiteral("group"), meta.group);
    return object;
}

QStringList effectSuggestions(const QString& text)
{
    // The head is the first four characters, so "gaussian" is compared as "gaus".
    const QString head = text.left(4);
    // Short texts start too many names; only the contains tests apply to them.
    const bool byHead = text.size() >= 3;
    QStringList suggestions;
    const QList<core::EffectDescriptor> descriptors = effects::EffectRegistry::instance().descriptors();
    for (const core::EffectDescriptor& descriptor : descriptors) {
        const QString& name = descriptor.displayName;
        // A descriptor matches when its display name contains the text or the text contains the
        // name, in either case. For text of three or more characters it also matches when the name
        // starts with the head, or the last dot-separated part of its id does. "bl" is tested only
        // by containment, while "blu" also catches any name beginning "Blu".
        const bool matches =
            name.contains(text, Qt::CaseInsensitive) || text.contains(name, Qt::CaseInsensitive) ||
            (byHead && (name.startsWith(head, Qt::CaseInsensitive) ||
                        descriptor.id.section(QLatin1Char('.'), -1).startsWith(head, Qt::CaseInsensitive)));
        if (matches)
            suggestions.append(QStringLiteral("\"%1\" (%2)").arg(name, descriptor.id));
    }
    return suggestions;
}

} // namespace qv::headless
