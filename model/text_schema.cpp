/*
 * Holds the entry lists of text layers, text animators and range selectors, each a function-local
 * static built on first use and returned by reference. The animator lookups and makeTextAnimator
 * walk textAnimatorSchema, so its order sets the order in which ids are listed and properties are
 * added. makeRangeSelector fills a selector with every range selector entry. An animator gets only
 * the requested entries, plus one default range selector.
 */
#include "model/text_schema.h"

#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/schema_entry_p.h"
#include "model/text_document.h"

#include <QColor>
#include <QPointF>

namespace qv::model::schema {

namespace {

QStringList collectTextAnimatorPropertyIds()
{
    QStringList ids;
    // The size is reserved up front because every entry contributes exactly one id.
    ids.reserve(textAnimatorSchema().size());
    for (const PropertyMetaPtr& entry : textAnimatorSchema())
        ids.append(entry->id);
    return ids;
}

} // namespace

const QList<PropertyMetaPtr>& textSchema()
{
    // The list is built once. The source text default is an empty TextDocument wrapped through its
    // registered metatype, and the path option booleans are static entries.
    static const QList<PropertyMetaPtr> entries = {
        plainMeta("sourceText", "Source Text", ValueTypeText, QVariant::fromValue(TextDocument())),
        plainMeta("pathOptions.reversePath", "Reverse Path", ValueTypeBool, false, EntryStatic),
        plainMeta("pathOptions.perpendicularToPath", "Perpendicular To Path", ValueTypeBool, true, EntryStatic),
        plainMeta("pathOptions.forceAlignment", "Force Alignment", ValueTypeBool, false, EntryStatic),
        rangedMeta("pathOptions.firstMargin", "First Margin", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -500, 500,
                   "px"),
        rangedMeta("pathOptions.lastMargin", "Last Margin", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -500, 500, "px"),
        makeEnumMeta("moreOptions.anchorPointGrouping", "Anchor Point Grouping", anchorPointGroupingNames(), 0),
        rangedMeta("moreOptions.groupingAlignment", "Grouping Alignment", ValueTypeVec2, QPointF(0, 0), -kNoBound,
                   kNoBound, -100, 100, "%"),
    };
    return entries;
}

const QList<PropertyMetaPtr>& textAnimatorSchema()
{
    // There are 14 entries, and this order is the order animators keep their properties. Only
    // position carries EntrySpatial, and only characterOffset is an integer entry.
    static const QList<PropertyMetaPtr> entries = {
        rangedMeta("anchorPoint", "Anchor Point", ValueTypeVec2, QPointF(0, 0), -kNoBound, kNoBound, -500, 500, "px"),
        rangedMeta("position", "Position", ValueTypeVec2, QPointF(0, 0), -kNoBound, kNoBound, -500, 500, "px",
                   EntrySpatial),
        rangedMeta("scale", "Scale", ValueTypeVec2, QPointF(100, 100), -kNoBound, kNoBound, 0, 200, "%"),
        rangedMeta("skew", "Skew", ValueTypeScalar, 0.0, -85, 85, -85, 85, "\u00B0"),
        rangedMeta("skewAxis", "Skew Axis", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0"),
        rangedMeta("rotation", "Rotation", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0"),
        rangedMeta("opacity", "Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
        plainMeta("fillColor", "Fill Color", ValueTypeColor, QColor(255, 0, 0)),
        plainMeta("strokeColor", "Stroke Color", ValueTypeColor, QColor(255, 0, 0)),
        rangedMeta("strokeWidth", "Stroke Width", ValueTypeScalar, 0.0, 0, 1000, 0, 50, "px"),
        rangedMeta("tracking", "Tracking Amount", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -100, 100, ""),
        rangedMeta("lineSpacing", "Line Spacing", ValueTypeVec2, QPointF(0, 0), -kNoBound, kNoBound, -200, 200, "px"),
        rangedMeta("characterOffset", "Character Offset", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -26, 26, "",
                   EntryInteger),
        rangedMeta("blur", "Blur", ValueTypeVec2, QPointF(0, 0), 0, 1000, 0, 50, "px"),
    };
    return entries;
}

const QList<PropertyMetaPtr>& rangeSelectorSchema()
{
    // The mode default is a MaskMode value, read against maskModeNames like the other selector
    // enums. randomSeed is the only entry that is both integer and static.
    static const QList<PropertyMetaPtr> entries = {
        rangedMeta("start", "Start", ValueTypeScalar, 0.0, -kNoBound, kNoBound, 0, 100, ""),
        rangedMeta("end", "End", ValueTypeScalar, 100.0, -kNoBound, kNoBound, 0, 100, ""),
        rangedMeta("offset", "Offset", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -100, 100, ""),
        makeEnumMeta("units", "Units", selectorUnitsNames(), 0),
        makeEnumMeta("basedOn", "Based On", basedOnNames(), 0),
        makeEnumMeta("mode", "Mode", maskModeNames(), MaskModeAdd),
        rangedMeta("amount", "Amount", ValueTypePercent, 100.0, -100, 100, -100, 100, "%"),
        makeEnumMeta("shape", "Shape", selectorShapeNames(), 0),
        rangedMeta("smoothness", "Smoothness", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
        rangedMeta("easeHigh", "Ease High", ValueTypePercent, 0.0, -100, 100, -100, 100, "%"),
        rangedMeta("easeLow", "Ease Low", ValueTypePercent, 0.0, -100, 100, -100, 100, "%"),
        plainMeta("randomizeOrder", "Randomize Order", ValueTypeBool, false, EntryStatic),
        rangedMeta("randomSeed", "Random Seed", ValueTypeScalar, 0.0, 0, 100000, 0, 100000, "",
                   EntryInteger | EntryStatic),
    };
    return entries;
}

const QStringList& textAnimatorPropertyIds()
{
    // The list is computed once from the static schema, so it never changes after the first call.
    static const QStringList ids = collectTextAnimatorPropertyIds();
    return ids;
}

PropertyMetaPtr textAnimatorPropertyMeta(const QString& id)
{
    // This is a linear scan with an exact, case-sensitive comparison.
    for (const PropertyMetaPtr& entry : textAnimatorSchema()) {
        if (entry->id == id)
            return entry;
    }
    return {};
}

Property makeTextAnimatorProperty(const QString& id)
{
    const PropertyMetaPtr entry = textAnimatorPropertyMeta(id);
    // An id that matches no entry gives a default-constructed Property.
    return entry ? Property(entry) : Property();
}

TextAnimator makeTextAnimator(const QString& name, const QStringList& propertyIds)
{
    TextAnimator animator;
    animator.name = name.isEmpty() ? QStringLiteral("Animator 1") : name;
    animator.enabled = true;
    // Every new animator starts with one range selector under that selector's default name.
    animator.selectors.append(makeRangeSelector(QString()));
    // Walking the schema, not the request, keeps schema order and drops repeats and unknown ids.
    for (const PropertyMetaPtr& entry : textAnimatorSchema()) {
        // contains is linear, so the cost is the schema size times the request size.
        if (propertyIds.contains(entry->id))
            animator.properties.append(Property(entry));
    }
    return animator;
}

RangeSelector makeRangeSelector(const QString& name)
{
    RangeSelector selector;
    selector.name = name.isEmpty() ? QStringLiteral("Range Selector 1") : name;
    // A selector holds the full selector schema at its defaults.
    selector.properties = makeProperties(rangeSelectorSchema());
    return selector;
}

} // namespace qv::model::schema
