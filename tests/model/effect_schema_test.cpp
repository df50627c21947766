/*
 * Tests how registered effect descriptors become model effects. makeEffect looks a match name up
 * in the process-wide EffectRegistry and builds one Property per value parameter, and instances
 * share each PropertyMeta entry until that id is registered again. makeParamMeta maps a ParamKind
 * to a value type and its flags. scaleEffectPointDefaults rescales point defaults to a composition
 * size. toEffectParamValue and fromEffectParamValue convert values between the property form and
 * the effect's parameter form. Every test registers under its own id, because the registry
 * singleton outlives each test and a shared id would let one test's descriptors leak into another.
 */
#include "model/effect_schema.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/gradient.h"
#include "model/layer_parts.h"
#include "model/property.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSizeF>
#include <QVariantMap>

#include <cmath>
#include <thread>
#include <vector>

namespace qv::model::schema {
namespace {

using core::EffectDescriptor;
using core::ParamDescriptor;
using core::ParamKind;

// Builds a descriptor whose label is its key; every other field keeps the ParamDescriptor default,
// so limits and flags are whatever that type starts with.
ParamDescriptor param(const char* key, ParamKind kind, const QVariant& defaultValue = {})
{
    ParamDescriptor p;
    p.key = QString::fromLatin1(key);
    p.label = QString::fromLatin1(key);
    p.kind = kind;
    p.defaultValue = defaultValue;
    return p;
}

// Adds the descriptor to the shared registry with empty second and third arguments; adding the
// same id again replaces what later makeEffect calls see, as the reregister test shows.
void registerEffect(const QString& id, const QList<ParamDescriptor>& params)
{
    EffectDescriptor descriptor;
    descriptor.id = id;
    descriptor.displayName = id;
    descriptor.category = QStringLiteral("Test");
    descriptor.params = params;
    effects::EffectRegistry::instance().add(descriptor, {}, {});
}

// Two instances must point at the very same PropertyMeta for each parameter, and each value must
// start at that entry's default.
TEST(EffectSchemaTest, InstancesOfAnEffectShareTheirEntries)
{
    // The integer default 10 is expected back as the double 10.0, because a Float parameter
    // becomes a scalar property.
    ParamDescriptor radius = param("radius", core::ParamKindFloat, 10);
    radius.min = 0;
    radius.max = 500;
    radius.scalesWithResolution = true;
    registerEffect(QStringLiteral("test.schemaBlur"),
                   {radius, param("mode", core::ParamKindChoice, 1), param("tint", core::ParamKindColor, "#00ff00")});

    // makeEffect leaves id at 0 and name empty; only matchName ties the instance to its registry
    // entry.
    const Effect a = makeEffect(QStringLiteral("test.schemaBlur"));
    const Effect b = makeEffect(QStringLiteral("test.schemaBlur"));
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.matchName, QStringLiteral("test.schemaBlur"));
    EXPECT_TRUE(a.name.isEmpty());
    EXPECT_TRUE(a.enabled);
    EXPECT_FALSE(a.missing);
    EXPECT_TRUE(a.extra.isEmpty());
    ASSERT_EQ(a.params.size(), 3);
    ASSERT_EQ(b.params.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Comparing raw pointers rather than contents is what proves the entry is shared and not
        // rebuilt per instance.
        EXPECT_EQ(a.params[i].metaPtr.get(), b.params[i].metaPtr.get()) << i;
        EXPECT_EQ(a.params[i].value, a.params[i].meta().defaultValue) << i;
    }

    const PropertyMeta& r = a.params[0].meta();
    EXPECT_EQ(r.id, QStringLiteral("radius"));
    EXPECT_EQ(r.valueType, ValueTypeScalar);
    EXPECT_EQ(r.defaultValue, QVariant(10.0));
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.max, 500.0);
    EXPECT_TRUE(r.scalesWithResolution);
    EXPECT_EQ(a.params[1].value, QVariant(1));
    // The colour default was given as text and must arrive as a QColor.
    EXPECT_EQ(a.params[2].value.value<QColor>(), QColor(0, 255, 0));
}

TEST(EffectSchemaTest, ARegisteredChangeGivesLaterInstancesAFreshEntry)
{
    const QString id = QStringLiteral("test.schemaReregister");
    registerEffect(id, {param("amount", core::ParamKindPercent, 50)});
    const Effect before = makeEffect(id);

    // Registering the id again must not touch the entry that `before` already holds: `before`
    // keeps its default of 50, later instances get a new entry with 75, and those later instances
    // share it with each other.
    registerEffect(id, {param("amount", core::ParamKindPercent, 75)});
    const Effect after = makeEffect(id);
    const Effect again = makeEffect(id);

    ASSERT_EQ(before.params.size(), 1);
    ASSERT_EQ(after.params.size(), 1);
    EXPECT_NE(before.params[0].metaPtr.get(), after.params[0].metaPtr.get());
    EXPECT_EQ(before.params[0].meta().defaultValue, QVariant(50.0));
    EXPECT_EQ(after.params[0].meta().defaultValue, QVariant(75.0));
    EXPECT_EQ(after.params[0].metaPtr.get(), again.params[0].metaPtr.get());
}

// Eight threads make the first instances of a fresh effect at once; however makeEffect caches
// entries, every thread must end up with the same 32 meta pointers.
TEST(EffectSchemaTest, ConcurrentFirstInstancesAgreeOnOneEntry)
{
    const QString id = QStringLiteral("test.schemaConcurrent");
    QList<ParamDescriptor> params;
    for (int i = 0; i < 32; ++i)
        params.append(param(qPrintable(QStringLiteral("p%1").arg(i)), core::ParamKindFloat, i));
    registerEffect(id, params);

    constexpr int kThreads = 8;
    std::vector<Effect> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, &id, t] { made[t] = makeEffect(id); });
    for (std::thread& thread : threads)
        thread.join();

    // Every other thread's result is compared against thread 0's.
    for (int t = 1; t < kThreads; ++t) {
        ASSERT_EQ(made[t].params.size(), 32);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(made[t].params[i].metaPtr.get(), made[0].params[i].metaPtr.get());
    }
}

// GroupStart and GroupEnd descriptors form a stack, and each value parameter's group is the labels
// of the open groups joined by " / ".
TEST(EffectSchemaTest, GroupPathsFollowTheOpenGroups)
{
    ParamDescriptor style = param("style", core::ParamKindGroupStart);
    style.label = QStringLiteral("Style");
    ParamDescriptor shadow = param("shadow", core::ParamKindGroupStart);
    shadow.label = QStringLiteral("Shadow");
    // One end descriptor closes all three times; the third has nothing open, because only two
    // groups were started.
    const ParamDescriptor end = param("", core::ParamKindGroupEnd);
    registerEffect(QStringLiteral("test.schemaGroups"),
                   {param("before", core::ParamKindFloat), style, shadow, param("distance", core::ParamKindFloat), end,
                    param("size", core::ParamKindFloat), end, end, param("after", core::ParamKindFloat)});

    // Trace: "before" sees no open group, Style then Shadow open so "distance" gets "Style /
    // Shadow", the first end closes Shadow so "size" gets "Style", the second closes Style, and
    // "after" sees none again.
    const Effect effect = makeEffect(QStringLiteral("test.schemaGroups"));
    QStringList ids;
    QStringList groups;
    for (const Property& p : effect.params) {
        ids.append(p.meta().id);
        groups.append(p.meta().group);
    }
    // The group brackets make no properties; a stray group end is ignored.
    EXPECT_EQ(ids, (QStringList{"before", "distance", "size", "after"}));
    EXPECT_EQ(groups, (QStringList{"", "Style / Shadow", "Style", ""}));
}

TEST(EffectSchemaTest, EntriesFollowTheParameterKind)
{
    // One row per kind: the expected value type, whether the descriptor's min and max are kept,
    // the decimals, the integer and spatial flags, and whether animatable survives.
    struct Case
    {
        ParamKind kind;
        ValueType valueType;
        bool bounded;
        int decimals;
        bool integer;
        bool spatial;
        bool animatable;
    };
    const Case cases[] = {
        {core::ParamKindFloat, ValueTypeScalar, true, 3, false, false, true},
        {core::ParamKindAngle, ValueTypeAngle, true, 3, false, false, true},
        {core::ParamKindPercent, ValueTypePercent, true, 3, false, false, true},
        {core::ParamKindInteger, ValueTypeScalar, true, 0, true, false, true},
        {core::ParamKindBool, ValueTypeBool, false, 3, false, false, true},
        {core::ParamKindChoice, ValueTypeEnum, false, 3, false, false, true},
        {core::ParamKindColor, ValueTypeColor, false, 3, false, false, true},
        {core::ParamKindPoint, ValueTypeVec2, false, 3, false, true, true},
        {core::ParamKindLayer, ValueTypeLayer, false, 3, false, false, false},
        {core::ParamKindCurves, ValueTypeCustom, false, 3, false, false, true},
        {core::ParamKindGradient, ValueTypeGradient, false, 3, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Every descriptor carries the same limits, unit, options and animatable flag, so only the
        // kind differs between rows.
        ParamDescriptor p = param("value", c.kind);
        p.min = -5;
        p.max = 5;
        p.sliderMin = -2;
        p.sliderMax = 2;
        p.decimals = 3;
        p.unit = QStringLiteral("px");
        p.options = {QStringLiteral("One"), QStringLiteral("Two")};
        p.animatable = true;

        // The second argument is stored as the entry's group exactly as given.
        const PropertyMetaPtr meta = makeParamMeta(p, QStringLiteral("Group"));
        EXPECT_EQ(meta->valueType, c.valueType);
        // Only Integer overrides the descriptor's 3 decimals, forcing 0 along with the integer
        // flag.
        EXPECT_EQ(meta->decimals, c.decimals);
        EXPECT_EQ(meta->integer, c.integer);
        EXPECT_EQ(meta->spatial, c.spatial);
        // Layer is the only kind in the table that drops animatable even though the descriptor
        // asks for it.
        EXPECT_EQ(meta->animatable, c.animatable);
        // Float, Angle, Percent and Integer keep the -5 to 5 range; the other kinds get minus and
        // plus infinity, while the slider range is copied for every kind.
        EXPECT_EQ(meta->min, c.bounded ? -5.0 : -INFINITY);
        EXPECT_EQ(meta->max, c.bounded ? 5.0 : INFINITY);
        EXPECT_EQ(meta->sliderMin, -2.0);
        EXPECT_EQ(meta->sliderMax, 2.0);
        EXPECT_EQ(meta->unit, QStringLiteral("px"));
        // Options become choiceLabels whatever the kind, and choiceIds stay empty.
        EXPECT_EQ(meta->choiceLabels, p.options);
        EXPECT_TRUE(meta->choiceIds.isEmpty());
        EXPECT_EQ(meta->group, QStringLiteral("Group"));
    }
}

// An unknown match name yields an effect flagged missing, still enabled, with no parameters and
// the name kept as given.
TEST(EffectSchemaTest, UnregisteredMatchNameGivesAMissingEffect)
{
    const Effect effect = makeEffect(QStringLiteral("test.schemaNotRegistered"));
    EXPECT_TRUE(effect.missing);
    EXPECT_TRUE(effect.enabled);
    EXPECT_TRUE(effect.params.isEmpty());
    EXPECT_EQ(effect.matchName, QStringLiteral("test.schemaNotRegistered"));
}

// The expected values fit defaults declared against a 1920 by 1080 frame: scaling to 3840 by 2160
// doubles (960, 540) to (1920, 1080) and (1920, 0) to (3840, 0).
TEST(EffectSchemaTest, PointDefaultsScaleToTheComposition)
{
    registerEffect(QStringLiteral("test.schemaPoints"),
                   {param("center", core::ParamKindPoint, QPointF(960, 540)),
                    param("corner", core::ParamKindPoint, QPointF(1920, 0)), param("radius", core::ParamKindFloat, 7)});

    Effect effect = makeEffect(QStringLiteral("test.schemaPoints"));
    Keyframe first;
    first.v = QPointF(1, 2);
    Keyframe second;
    second.t = 1.0;
    second.v = QPointF(3, 4);
    // Keyframes on the first point are expected to be dropped when its default is rescaled,
    // leaving only the scaled static value.
    effect.params[0].keyframes = {first, second};
    // With false, every point parameter is scaled whether or not it was edited.
    scaleEffectPointDefaults(&effect, QSizeF(3840, 2160), false);
    EXPECT_EQ(effect.params[0].value.toPointF(), QPointF(1920, 1080));
    EXPECT_TRUE(effect.params[0].keyframes.isEmpty());
    EXPECT_EQ(effect.params[1].value.toPointF(), QPointF(3840, 0));
    // Non-point parameters are left alone: the radius stays 7.0.
    EXPECT_EQ(effect.params[2].value, QVariant(7.0));

    // With skipModified a moved point stays where the user put it; an untouched one is scaled.
    Effect spec = makeEffect(QStringLiteral("test.schemaPoints"));
    spec.params[0].value = QPointF(100, 100);
    // A 960 by 540 frame halves the untouched corner from (1920, 0) to (960, 0).
    scaleEffectPointDefaults(&spec, QSizeF(960, 540), true);
    EXPECT_EQ(spec.params[0].value.toPointF(), QPointF(100, 100));
    EXPECT_EQ(spec.params[1].value.toPointF(), QPointF(960, 0));

    // A null effect or an empty size changes nothing.
    scaleEffectPointDefaults(nullptr, QSizeF(100, 100), false);
    Effect untouched = makeEffect(QStringLiteral("test.schemaPoints"));
    // The copy shares implicit data with untouched.params; isSharedWith afterwards proves nothing
    // was written for a zero width or a negative height.
    const QList<Property> shared = untouched.params;
    scaleEffectPointDefaults(&untouched, QSizeF(0, 1080), false);
    scaleEffectPointDefaults(&untouched, QSizeF(1920, -1), false);
    EXPECT_TRUE(untouched.params.isSharedWith(shared));
}

TEST(EffectSchemaTest, IntegerChoiceAndLayerValuesReachTheEffectAsWholeNumbers)
{
    struct Case
    {
        QVariant value;
        int kind;
        QVariant expected;
    };
    // Integer rounds half away from zero (2.5 to 3, -2.5 to -3) and clamps 1e12 to INT_MAX; Choice
    // becomes int; Layer becomes qint64, so 2^40 survives intact; Float passes through as it is.
    const Case cases[] = {
        {2.5, core::ParamKindInteger, QVariant(3)},
        {-2.5, core::ParamKindInteger, QVariant(-3)},
        {2.4, core::ParamKindInteger, QVariant(2)},
        {1e12, core::ParamKindInteger, QVariant(INT_MAX)},
        {2.0, core::ParamKindChoice, QVariant(2)},
        {QVariant(double(1LL << 40)), core::ParamKindLayer, QVariant(qint64(1LL << 40))},
        {1.5, core::ParamKindFloat, QVariant(1.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const QVariant result = toEffectParamValue(c.value, c.kind);
        // Checking the meta type as well as the value catches a double that would compare equal to
        // the expected int.
        EXPECT_EQ(result.metaType(), c.expected.metaType());
        EXPECT_EQ(result, c.expected);
    }
}

TEST(EffectSchemaTest, GradientsTravelAsListsOfStopMaps)
{
    const Gradient gradient(QColor(Qt::white), QColor(Qt::black));
    // A gradient goes out as one map per stop, with "pos" as a number and "color" as #AARRGGBB
    // text.
    const QVariantList maps = toEffectParamValue(QVariant::fromValue(gradient), core::ParamKindGradient).toList();
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(maps[0].toMap().value("pos"), QVariant(0.0));
    EXPECT_EQ(maps[0].toMap().value("color").toString(), QStringLiteral("#ffffffff"));
    EXPECT_EQ(maps[1].toMap().value("pos"), QVariant(1.0));
    EXPECT_EQ(maps[1].toMap().value("color").toString(), QStringLiteral("#ff000000"));

    // A declared default in the same form reads back as the gradient; a stop colour that
    // names nothing becomes black.
    QVariantList declared = maps;
    declared.append(QVariantMap{{"pos", 0.5}, {"color", "no colour"}});
    // Reading back keeps the stops in the given order, not sorted by position, so the 0.5 stop
    // stays last.
    const Gradient read = fromEffectParamValue(declared, core::ParamKindGradient).value<Gradient>();
    ASSERT_EQ(read.stops.size(), 3);
    EXPECT_EQ(read.stops[0], (GradientStop{0.0, QColor(Qt::white)}));
    EXPECT_EQ(read.stops[1], (GradientStop{1.0, QColor(Qt::black)}));
    EXPECT_EQ(read.stops[2], (GradientStop{0.5, QColor(Qt::black)}));

    // Alpha leads the colour text: an alpha of 128 is written as 80 in hex, before the red, green
    // and blue.
    const QColor halfRed(255, 0, 0, 128);
    const Gradient translucent(halfRed, halfRed);
    const QVariantList translucentMaps =
        toEffectParamValue(QVariant::fromValue(translucent), core::ParamKindGradient).toList();
    EXPECT_EQ(translucentMaps[0].toMap().value("color").toString(), QStringLiteral("#80ff0000"));
}

// A colour default can be text or a QColor; the result is always an RGB QColor with alpha 255, and
// unreadable text, an invalid colour or an empty variant all give white.
TEST(EffectSchemaTest, ColourDefaultsAreReadFromColoursOrText)
{
    struct Case
    {
        QVariant value;
        QColor expected;
    };
    const Case cases[] = {
        {QStringLiteral("#ff0000"), QColor(255, 0, 0)},
        {QStringLiteral("rgb(0, 0, 255)"), QColor(0, 0, 255)},
        {QColor::fromHsv(120, 255, 255), QColor(0, 255, 0)},
        {QStringLiteral("not a colour"), QColor(Qt::white)},
        {QColor(), QColor(Qt::white)},
        {QVariant(), QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const QVariant result = fromEffectParamValue(c.value, core::ParamKindColor);
        ASSERT_EQ(result.metaType(), QMetaType::fromType<QColor>());
        const QColor color = result.value<QColor>();
        EXPECT_EQ(color, c.expected);
        EXPECT_EQ(color.spec(), QColor::Rgb);
        EXPECT_EQ(color.alpha(), 255);
    }

    // Registered colour defaults go through the same reading when makeEffect builds the property.
    registerEffect(QStringLiteral("test.schemaColors"), {param("color", core::ParamKindColor, "#ff0000")});
    const Effect effect = makeEffect(QStringLiteral("test.schemaColors"));
    ASSERT_EQ(effect.params.size(), 1);
    EXPECT_EQ(effect.params[0].value.value<QColor>(), QColor(255, 0, 0));
}

// Each kind's default takes that kind's property type: Integer 3 becomes the double 3.0, Bool
// reads 1 as true, Choice turns 2.0 into int 2, an empty Point becomes the origin, Layer gives
// qint64, and a Curves list passes through unchanged.
TEST(EffectSchemaTest, DefaultsBecomePropertyValuesOfTheirKind)
{
    EXPECT_EQ(fromEffectParamValue(3, core::ParamKindInteger), QVariant(3.0));
    EXPECT_EQ(fromEffectParamValue(QVariant(), core::ParamKindFloat), QVariant(0.0));
    EXPECT_EQ(fromEffectParamValue(1, core::ParamKindBool), QVariant(true));
    EXPECT_EQ(fromEffectParamValue(2.0, core::ParamKindChoice), QVariant(2));
    EXPECT_EQ(fromEffectParamValue(QVariant(), core::ParamKindPoint), QVariant(QPointF(0, 0)));
    EXPECT_EQ(fromEffectParamValue(7, core::ParamKindLayer), QVariant(qint64(7)));
    const QVariant curves = QVariantList{0.0, 1.0};
    EXPECT_EQ(fromEffectParamValue(curves, core::ParamKindCurves), curves);
}

} // namespace
} // namespace qv::model::schema
