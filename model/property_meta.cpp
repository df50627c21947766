/*
 * Builds property schema entries. The constructor fills in the id, display name, type and default,
 * then applies presets for the type. operator== compares every field. The schema helpers turn
 * camel-case ids into spaced, capitalised labels and build enumeration entries from a list of
 * choice ids.
 */
#include "model/property_meta.h"

namespace qv::model {

PropertyMeta::PropertyMeta(const char* id, const char* displayName, ValueType valueType, const QVariant& defaultValue)
    : id(QString::fromLatin1(id)), displayName(QString::fromLatin1(displayName)), valueType(valueType),
      defaultValue(defaultValue)
{
    // The presets only replace the struct's own defaults; rangedMeta sets bounds, slider range and
    // unit after construction, so its values override these.
    switch (valueType) {
    case ValueTypePercent:
        sliderMin = 0.0;
        sliderMax = 100.0;
        unit = QStringLiteral("%");
        break;
    case ValueTypeAngle:
        sliderMin = -360.0;
        sliderMax = 360.0;
        unit = QStringLiteral("\u00B0");
        break;
    case ValueTypeBool:
    case ValueTypeEnum:
        decimals = 0;
        break;
    default:
        break;
    }
}

bool operator==(const PropertyMeta& a, const PropertyMeta& b)
{
    return a.id == b.id && a.displayName == b.displayName && a.valueType == b.valueType && a.spatial == b.spatial &&
           a.animatable == b.animatable && a.defaultValue == b.defaultValue && a.min == b.min && a.max == b.max &&
           a.sliderMin == b.sliderMin && a.sliderMax == b.sliderMax && a.decimals == b.decimals && a.unit == b.unit &&
           a.choiceLabels == b.choiceLabels && a.choiceIds == b.choiceIds && a.integer == b.integer &&
           a.scalesWithResolution == b.scalesWithResolution && a.group == b.group;
}

namespace schema {

QString idToDisplayName(const QString& id)
{
    QString words;
    // Leaves room for about one blank per four characters; a result with more words simply grows
    // the string.
    words.reserve(id.size() + id.size() / 4);
    for (const QChar c : id) {
        // A capital starts a new word except at the very start, so "XPosition" gets no leading
        // blank but does get one before "P".
        if (c.isUpper() && !words.isEmpty())
            words.append(QLatin1Char(' '));
        // Only the first character is forced upper; the rest are kept, so "rgbValue" becomes "Rgb
        // Value".
        words.append(words.isEmpty() ? c.toUpper() : c);
    }
    return words;
}

PropertyMetaPtr makeEnumMeta(const char* id, const char* displayName, const QStringList& choiceIds, int defaultIndex)
{
    // The default is stored as an int index into choiceIds, not as the choice string, and labels
    // are derived one to one from the ids.
    auto meta = std::make_shared<PropertyMeta>(id, displayName, ValueTypeEnum, QVariant(defaultIndex));
    meta->animatable = false;
    meta->decimals = 0;
    meta->choiceIds = choiceIds;
    meta->choiceLabels.reserve(choiceIds.size());
    for (const QString& choice : choiceIds)
        meta->choiceLabels.append(idToDisplayName(choice));
    return meta;
}

} // namespace schema

} // namespace qv::model
