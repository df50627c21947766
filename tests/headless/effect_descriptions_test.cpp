/*
 * Checks the JSON built for effect parameters, for property metadata, for effect instances and for
 * effect-name suggestions. describedEffect() builds a descriptor by hand whose params list opens
 * and closes groups with marker entries. makeEffectProperties turns that descriptor into
 * properties, and describeParameter turns each property into an object. The suggestion test also
 * adds the descriptor to the effect registry, then compares effectSuggestions with a list filtered
 * from the registry in its own order.
 */
#include "headless/effect_descriptions.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "effects/built_in_effects.h"
#include "model/effect_schema.h"
#include "model/layer_parts.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "support/json_checks.h"

#include <gtest/gtest.h>

#include <QPointF>

namespace qv::headless {
namespace {

using test::jsonObject;
using test::jsonValue;

// Builds a bare parameter; the callers set range, unit, options and animatable afterwards where
// needed.
core::ParamDescriptor param(const char* key, const char* label, core::ParamKind kind, const QVariant& value)
{
    core::ParamDescriptor p;
    p.key = QString::fromLatin1(key);
    p.label = QString::fromLatin1(label);
    p.kind = kind;
    p.defaultValue = value;
    return p;
}

// One parameter of each shape the descriptions treat apart: open range, bounded, spatial point with unit,
// choice labels, non-animatable, and one inside nested groups.
core::EffectDescriptor describedEffect()
{
    core::ParamDescriptor open = param("open", "Open", core::ParamKindFloat, 1.0);
    core::ParamDescriptor bounded = param("bounded", "Bounded", core::ParamKindInteger, 3);
    bounded.min = -5;
    bounded.max = 5;
    core::ParamDescriptor center = param("center", "Center", core::ParamKindPoint, QPointF(960, 540));
    center.unit = QStringLiteral("px");
    core::ParamDescriptor mode = param("mode", "Mode", core::ParamKindChoice, 1);
    mode.options = {QStringLiteral("Spin"), QStringLiteral("Zoom")};
    mode.animatable = false;
    core::EffectDescriptor descriptor;
    descriptor.id = QStringLiteral("test.portrayed");
    descriptor.displayName = QStringLiteral("Described");
    descriptor.category = QStringLiteral("Test");
    // The group markers bracket the other parameters: center lies inside both Outer and Inner,
    // mode only inside Outer.
    descriptor.params = {open,
                         bounded,
                         param("outer", "Outer", core::ParamKindGroupStart, {}),
                         param("inner", "Inner", core::ParamKindGroupStart, {}),
                         center,
                         param("innerEnd", "", core::ParamKindGroupEnd, {}),
                         mode,
                         param("outerEnd", "", core::ParamKindGroupEnd, {})};
    return descriptor;
}

TEST(EffectDescriptionsTest, ParametersDescribeTypeRangeOptionsDefaultAndGroup)
{
    const QList<model::Property> params = model::schema::makeEffectProperties(describedEffect());
    // The group markers become no properties, which leaves the four real parameters.
    ASSERT_EQ(params.size(), 4);
    // Only bounded values get min and max. The choice default 1 shows as its option "Zoom",
    // animatable appears only when false, and the point becomes a spatial vec2 with its unit.
    // Group paths join the group names with " / ".
    const char* expected[] = {
        R"({"id": "open", "name": "Open", "type": "scalar", "default": 1})",
        R"({"id": "bounded", "name": "Bounded", "type": "scalar", "min": -5, "max": 5, "default": 3})",
        R"({"id": "center", "name": "Center", "type": "vec2", "spatial": true, "unit": "px", "default": [960, 540],
            "group": "Outer / Inner"})",
        R"({"id": "mode", "name": "Mode", "type": "enum", "options": ["Spin", "Zoom"], "animatable": false,
            "default": "Zoom", "group": "Outer"})",
    };
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ(describeParameter(params.at(i)), jsonObject(expected[i])) << i;
}

TEST(EffectDescriptionsTest, MetaPrefersChoiceNamesAndNamesUnknownTypesCustom)
{
    model::PropertyMeta meta;
    // 99 matches no known value type, so the expected type is "custom".
    meta.valueType = model::ValueType(99);
    meta.min = -1e8; // at the limit: still the open range
    meta.max = 1e8 - 1;
    // When both ids and labels are given, "options" lists the ids.
    meta.choiceIds = {QStringLiteral("a"), QStringLiteral("b")};
    meta.choiceLabels = {QStringLiteral("A"), QStringLiteral("B")};
    // describePropertyMeta adds to an object it is given, so "kept" must survive.
    QJsonObject object{{QStringLiteral("kept"), 1}};
    describePropertyMeta(meta, &object);
    EXPECT_EQ(object, jsonObject(R"({"kept": 1, "type": "custom", "max": 99999999, "options": ["a", "b"]})"));
}

TEST(EffectDescriptionsTest, EffectInstances)
{
    effects::registerBuiltInEffects();
    // makeEffect with a registered match name takes the registry's parameters, which "params"
    // lists by id.
    model::Effect blur = model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
    blur.id = 7;
    EXPECT_EQ(describeEffect(blur), jsonObject(R"({"id": 7, "name": "Gaussian Blur", "matchName": "fy.gaussianBlur",
        "pathPrefix": "effects/7/", "params": ["blurriness", "dimensions", "repeatEdgePixels"]})"));

    blur.name = QStringLiteral("Soft");
    // An own name replaces the display name, and "enabled" appears only when it is false.
    blur.enabled = false;
    const QJsonObject named = describeEffect(blur);
    EXPECT_EQ(named.value("name"), jsonValue(R"("Soft")"));
    EXPECT_EQ(named.value("enabled"), jsonValue("false"));

    // An unregistered match name yields no parameters, and the effect is named by its match name.
    model::Effect missing = model::schema::makeEffect(QStringLiteral("vendor.gone"));
    missing.id = 2;
    EXPECT_EQ(describeEffect(missing), jsonObject(R"({"id": 2, "name": "vendor.gone", "matchName": "vendor.gone",
        "pathPrefix": "effects/2/", "params": []})"));
}

TEST(EffectDescriptionsTest, SuggestionsForMisspeltAndShortTexts)
{
    effects::registerBuiltInEffects();
    const QString gaussian = QStringLiteral("\"Gaussian Blur\" (fy.gaussianBlur)");
    // Seven letters: the first four start the display name.
    EXPECT_TRUE(effectSuggestions(QStringLiteral("Gausian")).contains(gaussian));
    // The text holds a whole display name.
    EXPECT_TRUE(effectSuggestions(QStringLiteral("my gaussian blur please")).contains(gaussian));
    // The start of the match name's last part, where the display name says something else.
    effects::EffectRegistry::instance().add(describedEffect(), {}, {});
    EXPECT_TRUE(
        effectSuggestions(QStringLiteral("Portrait")).contains(QStringLiteral("\"Described\" (test.portrayed)")));
    // Two characters: only names holding them, however many names start with them.
    const QStringList shortText = effectSuggestions(QStringLiteral("ga"));
    EXPECT_FALSE(shortText.isEmpty());
    for (const QString& suggestion : shortText)
        EXPECT_TRUE(suggestion.section(QLatin1Char('"'), 1, 1).contains(QStringLiteral("ga"), Qt::CaseInsensitive))
            << suggestion.toStdString();
    EXPECT_TRUE(effectSuggestions(QStringLiteral("qx")).isEmpty());

    // Registry order: by category, then display name.
    QStringList expected;
    // The expected BLUR list restates the rule: a display name containing "blur", or a match name
    // whose last dotted part starts with it, with case ignored, taken in registry order.
    for (const core::EffectDescriptor& d : effects::EffectRegistry::instance().descriptors())
        if (d.displayName.contains(QStringLiteral("blur"), Qt::CaseInsensitive) ||
            d.id.section(QLatin1Char('.'), -1).startsWith(QStringLiteral("blur"), Qt::CaseInsensitive))
            expected.append(QStringLiteral("\"%1\" (%2)").arg(d.displayName, d.id));
    EXPECT_EQ(effectSuggestions(QStringLiteral("BLUR")), expected);
}

} // namespace
} // namespace qv::headless
