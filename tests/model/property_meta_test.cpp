/*
 * Checks PropertyMeta: its defaults, the slider range, decimals and unit the constructor presets
 * for each value type, equality across each field, and the schema helpers that make display names
 * from camelCase ids and enum entries from a name list.
 */
#include "model/property_meta.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qv::model {
namespace {

TEST(PropertyMetaTest, DefaultEntryIsAnUnboundedAnimatableScalar)
{
    // A default meta has no bounds, since min and max are infinite, yet its slider still offers 0
    // to 100.
    const PropertyMeta meta;
    EXPECT_TRUE(meta.id.isEmpty());
    EXPECT_EQ(meta.valueType, ValueTypeScalar);
    EXPECT_FALSE(meta.spatial);
    EXPECT_TRUE(meta.animatable);
    EXPECT_FALSE(meta.defaultValue.isValid());
    EXPECT_TRUE(std::isinf(meta.min) && meta.min < 0);
    EXPECT_TRUE(std::isinf(meta.max) && meta.max > 0);
    EXPECT_EQ(meta.sliderMin, 0.0);
    EXPECT_EQ(meta.sliderMax, 100.0);
    EXPECT_EQ(meta.decimals, 1);
    EXPECT_TRUE(meta.unit.isEmpty());
    EXPECT_FALSE(meta.integer);
    EXPECT_FALSE(meta.scalesWithResolution);
}

TEST(PropertyMetaTest, ConstructorAppliesThePresetsOfTheType)
{
    struct Case
    {
        ValueType type;
        double sliderMin;
        double sliderMax;
        int decimals;
        QString unit;
    };
    // Percent and angle carry a unit and angle widens the slider to ±360; bool and enum show no
    // decimals; the scalar and Vec2 rows keep 0–100 with one decimal.
    const Case cases[] = {
        {ValueTypePercent, 0, 100, 1, QStringLiteral("%")},
        {ValueTypeAngle, -360, 360, 1, QStringLiteral("\u00B0")},
        {ValueTypeBool, 0, 100, 0, QString()},
        {ValueTypeEnum, 0, 100, 0, QString()},
        {ValueTypeScalar, 0, 100, 1, QString()},
        {ValueTypeVec2, 0, 100, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(valueTypeNames(), c.type).toStdString());
        // The default is stored as given, so an int 42 is kept even for Bool and Vec2.
        const PropertyMeta meta("opacity", "Opacity", c.type, QVariant(42));
        EXPECT_EQ(meta.id, QStringLiteral("opacity"));
        EXPECT_EQ(meta.displayName, QStringLiteral("Opacity"));
        EXPECT_EQ(meta.valueType, c.type);
        EXPECT_EQ(meta.defaultValue, QVariant(42));
        EXPECT_EQ(meta.sliderMin, c.sliderMin);
        EXPECT_EQ(meta.sliderMax, c.sliderMax);
        EXPECT_EQ(meta.decimals, c.decimals);
        EXPECT_EQ(meta.unit, c.unit);
        EXPECT_TRUE(meta.animatable);
    }
}

TEST(PropertyMetaTest, EqualityComparesEveryField)
{
    const PropertyMeta base("rotation", "Rotation", ValueTypeAngle, QVariant(0.0));
    EXPECT_EQ(PropertyMeta(base), base);

    // Each lambda alters one field of a copy, so a field that equality skipped would leave its
    // copy equal and fail that row. sliderMax moves 1e-6 off the angle preset 360 to show the
    // comparison is exact.
    const std::function<void(PropertyMeta&)> changes[] = {
        [](PropertyMeta& m) { m.id = QStringLiteral("other"); },
        [](PropertyMeta& m) { m.displayName = QStringLiteral("Other"); },
        [](PropertyMeta& m) { m.valueType = ValueTypeScalar; },
        [](PropertyMeta& m) { m.spatial = true; },
        [](PropertyMeta& m) { m.animatable = false; },
        [](PropertyMeta& m) { m.defaultValue = QVariant(1.0); },
        [](PropertyMeta& m) { m.defaultValue = QVariant(); },
        [](PropertyMeta& m) { m.min = 0.0; },
        [](PropertyMeta& m) { m.max = 1.0; },
        [](PropertyMeta& m) { m.sliderMin = -1.0; },
        [](PropertyMeta& m) { m.sliderMax = 360.000001; },
        [](PropertyMeta& m) { m.decimals = 2; },
        [](PropertyMeta& m) { m.unit = QStringLiteral("px"); },
        [](PropertyMeta& m) { m.choiceLabels = {QStringLiteral("A")}; },
        [](PropertyMeta& m) { m.choiceIds = {QStringLiteral("a")}; },
        [](PropertyMeta& m) { m.integer = true; },
        [](PropertyMeta& m) { m.scalesWithResolution = true; },
        [](PropertyMeta& m) { m.group = QStringLiteral("Group"); },
    };
    // The index in the message names the change that equality missed.
    for (size_t i = 0; i < std::size(changes); ++i) {
        PropertyMeta changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i;
    }
}

TEST(PropertyMetaTest, IdToDisplayNameSpellsOutWords)
{
    // A new word begins at each uppercase letter and the first letter is capitalized. Digits stay
    // with the word before them (dash2 → Dash2), and an empty id gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"gradientFill", "Gradient Fill"},
        {"charactersExcludingSpaces", "Characters Excluding Spaces"},
        {"nonZero", "Non Zero"},
        {"excludeIntersections", "Exclude Intersections"},
        {"rampUp", "Ramp Up"},
        {"dash2", "Dash2"},
        {"Opacity", "Opacity"},
        {"x", "X"},
        {"", ""},
    };
    for (const auto& [id, words] : cases)
        EXPECT_EQ(schema::idToDisplayName(QString::fromLatin1(id)), QString::fromLatin1(words)) << id;
}

TEST(PropertyMetaTest, EnumEntryTakesChoicesFromANameList)
{
    // The last argument is the default choice's index. The entry is not animatable, has no
    // decimals and stores its default as an int.
    const PropertyMetaPtr meta = schema::makeEnumMeta("lineJoin", "Line Join", lineJoinNames(), 1);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->id, QStringLiteral("lineJoin"));
    EXPECT_EQ(meta->displayName, QStringLiteral("Line Join"));
    EXPECT_EQ(meta->valueType, ValueTypeEnum);
    EXPECT_FALSE(meta->animatable);
    EXPECT_EQ(meta->decimals, 0);
    EXPECT_EQ(meta->defaultValue.typeId(), QMetaType::Int);
    EXPECT_EQ(meta->defaultValue.toInt(), 1);
    EXPECT_EQ(meta->choiceIds, lineJoinNames());
    // The labels are checked as literal words, so a change to the name list or to how labels are
    // made shows up here.
    EXPECT_EQ(meta->choiceLabels,
              (QStringList{QStringLiteral("Miter"), QStringLiteral("Round"), QStringLiteral("Bevel")}));
}

} // namespace
} // namespace qv::model
