/*
 * Tests for the text schema, covering the ordered list of text animator property ids and their
 * metadata, lookup by id, and the construction of animators, range selectors and a text layer's
 * option properties. Each Property carries a metaPtr to shared schema metadata, so some checks
 * compare pointer identity as well as values. Unknown ids are expected to yield null metadata and
 * invalid values rather than failing.
 */
#include "model/text_schema.h"

#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/text_document.h"

#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

namespace qv::model::schema {
namespace {

TEST(TextSchemaTest, AnimatorPropertyIdsFollowTheSchema)
{
    // The ids are listed in schema order; later tests rely on this order when animators sort their
    // properties.
    const QStringList expected = {"anchorPoint", "position",    "scale",           "skew",        "skewAxis",
                                  "rotation",    "opacity",     "fillColor",       "strokeColor", "strokeWidth",
                                  "tracking",    "lineSpacing", "characterOffset", "blur"};
    EXPECT_EQ(textAnimatorPropertyIds(), expected);
    // Both calls return the same address, so the list is built once and handed out by reference.
    EXPECT_EQ(&textAnimatorPropertyIds(), &textAnimatorPropertyIds());
    // Building properties from the schema yields exactly these ids in the same order.
    EXPECT_EQ(propertyIds(makeProperties(textAnimatorSchema())), expected);
}

TEST(TextSchemaTest, AnimatorEntriesCarryTheirKinds)
{
    // Makes a property for the id and copies its metadata, so each check reads one schema entry.
    const auto entry = [](const char* id) { return makeTextAnimatorProperty(QString::fromLatin1(id)).meta(); };
    // Only position is spatial here, while anchorPoint is a plain two-component value; both colour
    // entries default to opaque red.
    EXPECT_TRUE(entry("position").spatial);
    EXPECT_FALSE(entry("anchorPoint").spatial);
    EXPECT_EQ(entry("anchorPoint").valueType, ValueTypeVec2);
    EXPECT_EQ(entry("fillColor").valueType, ValueTypeColor);
    EXPECT_EQ(entry("fillColor").defaultValue.value<QColor>(), QColor(255, 0, 0, 255));
    EXPECT_EQ(entry("strokeColor").defaultValue.value<QColor>(), QColor(255, 0, 0, 255));
    EXPECT_EQ(entry("scale").defaultValue, QVariant(QPointF(100, 100)));
    EXPECT_EQ(entry("skew").min, -85.0);
    EXPECT_EQ(entry("skewAxis").valueType, ValueTypeAngle);
    EXPECT_EQ(entry("opacity").valueType, ValueTypePercent);
    EXPECT_EQ(entry("strokeWidth").max, 1000.0);
    EXPECT_EQ(entry("blur").min, 0.0);
    EXPECT_EQ(entry("blur").sliderMax, 50.0);
    EXPECT_EQ(entry("lineSpacing").unit, QStringLiteral("px"));
    EXPECT_TRUE(entry("tracking").unit.isEmpty());

    // characterOffset is an integer with no decimals, yet it can still be animated.
    const PropertyMeta characterOffset = entry("characterOffset");
    EXPECT_TRUE(characterOffset.integer);
    EXPECT_EQ(characterOffset.decimals, 0);
    EXPECT_TRUE(characterOffset.animatable);
    // Stored values are rounded by the integer flag.
    QList<Property> properties = {makeTextAnimatorProperty(QStringLiteral("characterOffset"))};
    // setPropertyValue returns true for a known id and rounds 2.6 up to 3, storing the result as a
    // double.
    EXPECT_TRUE(setPropertyValue(properties, u"characterOffset", 2.6));
    EXPECT_EQ(properties.at(0).value, QVariant(3.0));
}

TEST(TextSchemaTest, AnimatorPropertyByIdMatchesExactly)
{
    // A known id yields its display name and a default of 0.0, and the property shares the
    // schema's metadata object instead of holding its own copy.
    const Property tracking = makeTextAnimatorProperty(QStringLiteral("tracking"));
    EXPECT_EQ(tracking.meta().displayName, QStringLiteral("Tracking Amount"));
    EXPECT_EQ(tracking.value, QVariant(0.0));
    // tracking sits at schema index 10 and lineSpacing at 11, the same positions as in the id
    // list.
    EXPECT_EQ(tracking.metaPtr.get(), textAnimatorSchema().at(10).get());

    EXPECT_EQ(textAnimatorPropertyMeta(QStringLiteral("lineSpacing")), textAnimatorSchema().at(11));
    EXPECT_EQ(textAnimatorPropertyMeta(QStringLiteral("characterOffset"))->displayName,
              QStringLiteral("Character Offset"));

    // Lookup is an exact match: an unknown id, the wrong case or an empty id gives null metadata
    // and an invalid value from both functions.
    for (const char* id : {"glow", "Tracking", ""}) {
        const Property none = makeTextAnimatorProperty(QString::fromLatin1(id));
        EXPECT_EQ(none.metaPtr, nullptr) << id;
        EXPECT_FALSE(none.value.isValid()) << id;
        EXPECT_EQ(textAnimatorPropertyMeta(QString::fromLatin1(id)), nullptr) << id;
    }
}

TEST(TextSchemaTest, AnimatorKeepsSchemaOrderAndDropsRepeatsAndStrangers)
{
    // With an empty name the animator becomes "Animator 1" with id 0, is enabled, and has one
    // default range selector of 13 properties. The requested ids are filtered: the repeated
    // opacity and the unknown glow are dropped.
    const TextAnimator animator = makeTextAnimator(QString(), {QStringLiteral("opacity"), QStringLiteral("fillColor"),
                                                               QStringLiteral("opacity"), QStringLiteral("glow")});
    EXPECT_EQ(animator.id, 0);
    EXPECT_EQ(animator.name, QStringLiteral("Animator 1"));
    EXPECT_TRUE(animator.enabled);
    ASSERT_EQ(animator.selectors.size(), 1);
    EXPECT_EQ(animator.selectors.at(0).name, QStringLiteral("Range Selector 1"));
    EXPECT_EQ(animator.selectors.at(0).properties.size(), 13);
    ASSERT_EQ(propertyIds(animator.properties), QStringList({"opacity", "fillColor"}));
    // Opacity starts at 100 and fill colour at opaque red, the schema defaults.
    EXPECT_EQ(animator.properties.at(0).value, QVariant(100.0));
    EXPECT_EQ(animator.properties.at(1).value.value<QColor>(), QColor(255, 0, 0));

    const TextAnimator reversed =
        makeTextAnimator(QStringLiteral("Wave"), {QStringLiteral("blur"), QStringLiteral("anchorPoint")});
    EXPECT_EQ(reversed.name, QStringLiteral("Wave"));
    EXPECT_EQ(propertyIds(reversed.properties), QStringList({"anchorPoint", "blur"}));

    // Ids compare case-sensitively.
    EXPECT_TRUE(makeTextAnimator(QString(), {QStringLiteral("Opacity")}).properties.isEmpty());
    // An empty request gives an animator with no properties.
    EXPECT_TRUE(makeTextAnimator(QString(), {}).properties.isEmpty());
}

TEST(TextSchemaTest, RangeSelectorStartsAddingOverEverything)
{
    // With an empty name the selector is called "Range Selector 1" with id 0, while a given name
    // is kept as is; every selector has the 13 listed properties in this order.
    const RangeSelector selector = makeRangeSelector(QString());
    EXPECT_EQ(selector.id, 0);
    EXPECT_EQ(selector.name, QStringLiteral("Range Selector 1"));
    EXPECT_EQ(makeRangeSelector(QStringLiteral("Words")).name, QStringLiteral("Words"));
    EXPECT_EQ(propertyIds(selector.properties),
              QStringList({"start", "end", "offset", "units", "basedOn", "mode", "amount", "shape", "smoothness",
                           "easeHigh", "easeLow", "randomizeOrder", "randomSeed"}));

    const auto property = [&selector](const char* id) {
        return propertyOrEmpty(selector.properties, QString::fromLatin1(id));
    };
    // mode stores the add enumerator as an int, whose choice id at index 1 is "add", and end
    // defaults to 100, so a new selector affects the whole text in add mode.
    EXPECT_EQ(property("mode").value, QVariant(int(MaskModeAdd)));
    EXPECT_EQ(property("mode").meta().choiceIds.at(1), QStringLiteral("add"));
    EXPECT_EQ(property("end").value, QVariant(100.0));
    EXPECT_EQ(property("basedOn").meta().choiceLabels.at(1), QStringLiteral("Characters Excluding Spaces"));
    EXPECT_EQ(property("shape").meta().choiceIds.at(1), QStringLiteral("rampUp"));

    // randomSeed is a whole number from a range ending at 100000 and cannot be animated;
    // randomizeOrder is a non-animatable boolean that starts off.
    const PropertyMeta& seed = property("randomSeed").meta();
    EXPECT_EQ(property("randomSeed").value, QVariant(0.0));
    EXPECT_EQ(seed.decimals, 0);
    EXPECT_TRUE(seed.integer);
    EXPECT_FALSE(seed.animatable);
    EXPECT_EQ(seed.max, 100000.0);
    EXPECT_EQ(property("randomizeOrder").value, QVariant(false));
    EXPECT_FALSE(property("randomizeOrder").meta().animatable);

    // start, end and offset have infinite bounds and no unit, so no range limit applies to them.
    for (const char* id : {"start", "end", "offset"}) {
        const PropertyMeta& meta = property(id).meta();
        EXPECT_TRUE(meta.unit.isEmpty()) << id;
        EXPECT_TRUE(std::isinf(meta.min) && std::isinf(meta.max)) << id;
    }
    // amount can go down to -100 and is shown in percent.
    EXPECT_EQ(property("amount").meta().min, -100.0);
    EXPECT_EQ(property("amount").meta().unit, QStringLiteral("%"));

    // Two selectors share their entries.
    const RangeSelector other = makeRangeSelector(QString());
    // Index 5 is mode; both selectors point at the same metadata object.
    EXPECT_EQ(other.properties.at(5).metaPtr.get(), selector.properties.at(5).metaPtr.get());
}

TEST(TextSchemaTest, TextLayerOptionsStartAtTheirDefaults)
{
    // A new text layer holds sourceText plus the path and grouping options, named with dotted
    // group prefixes.
    const Layer layer = makeLayer(LayerTypeText);
    EXPECT_EQ(propertyIds(layer.text.properties),
              QStringList({"sourceText", "pathOptions.reversePath", "pathOptions.perpendicularToPath",
                           "pathOptions.forceAlignment", "pathOptions.firstMargin", "pathOptions.lastMargin",
                           "moreOptions.anchorPointGrouping", "moreOptions.groupingAlignment"}));
    const auto property = [&layer](const char* id) {
        return propertyOrEmpty(layer.text.properties, QString::fromLatin1(id));
    };
    // Only perpendicularToPath starts on.
    EXPECT_EQ(property("pathOptions.perpendicularToPath").value, QVariant(true));
    EXPECT_EQ(property("pathOptions.reversePath").value, QVariant(false));
    EXPECT_EQ(property("pathOptions.forceAlignment").value, QVariant(false));
    // The three path switches are non-animatable booleans with no decimals.
    for (const char* id :
         {"pathOptions.reversePath", "pathOptions.perpendicularToPath", "pathOptions.forceAlignment"}) {
        EXPECT_FALSE(property(id).meta().animatable) << id;
        EXPECT_EQ(property(id).meta().valueType, ValueTypeBool) << id;
        EXPECT_EQ(property(id).meta().decimals, 0) << id;
    }
    const PropertyMeta& grouping = property("moreOptions.anchorPointGrouping").meta();
    // Grouping starts at 0, whose choice id is "character".
    EXPECT_EQ(property("moreOptions.anchorPointGrouping").value, QVariant(0));
    EXPECT_EQ(grouping.choiceIds.at(0), QStringLiteral("character"));
    EXPECT_EQ(grouping.displayName, QStringLiteral("Anchor Point Grouping"));
    EXPECT_EQ(property("pathOptions.firstMargin").meta().sliderMin, -500.0);
    EXPECT_EQ(property("moreOptions.groupingAlignment").meta().unit, QStringLiteral("%"));

    // The source text is a text value and can be animated.
    const PropertyMeta& source = property("sourceText").meta();
    EXPECT_EQ(source.valueType, ValueTypeText);
    EXPECT_TRUE(source.animatable);
    EXPECT_EQ(source.displayName, QStringLiteral("Source Text"));
}

} // namespace
} // namespace qv::model::schema
