/*
 * Tests an effect registry that maps an id to a descriptor, a render function and an optional
 * bounds-growth function, together with the defaults of parameter, effect and context structs and
 * EffectContext's typed getters. Each test builds its own EffectRegistry, so the shared instance
 * is touched only to check that it is one object. The render functions return frames whose size
 * tells which registration ran, and the getter tests show that a default is used only when a key
 * is missing, not when its value fails to convert.
 */
#include "core/effect_context.h"
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"

#include "support/qt_printers.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

using qv::core::EffectContext;
using qv::core::EffectDescriptor;
using qv::core::FrameBuffer;
using qv::core::ParamDescriptor;
using qv::effects::EffectRegistry;

namespace {

// Only id, display name and category are set; every other field keeps its default, which the
// replacement test relies on to see params cleared.
EffectDescriptor describe(const QString& id, const QString& displayName, const QString& category)
{
    EffectDescriptor descriptor;
    descriptor.id = id;
    descriptor.displayName = displayName;
    descriptor.category = category;
    return descriptor;
}

// A render function whose output size tells which registration it came from.
qv::effects::RenderFunction renderOfSize(int side)
{
    // side is captured by value, so each returned function keeps its own size after the call.
    return [side](const FrameBuffer&, const EffectContext&) { return FrameBuffer(side, side); };
}

QStringList ids(const QList<EffectDescriptor>& descriptors)
{
    QStringList list;
    for (const EffectDescriptor& descriptor : descriptors)
        list.append(descriptor.id);
    return list;
}

} // namespace

TEST(EffectRegistry, UnknownIdsGiveNothing)
{
    EffectRegistry registry;
    const EffectContext context;
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.none")), nullptr);
    // An unknown id gives a null descriptor, an empty render function and a growth of 0.
    EXPECT_FALSE(registry.renderFunction(QStringLiteral("fy.none")));
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("fy.none"), context), 0);
    EXPECT_TRUE(registry.descriptors().isEmpty());
    EXPECT_TRUE(registry.categories().isEmpty());

    registry.add(describe(QStringLiteral("fy.blur"), QStringLiteral("Blur"), QStringLiteral("Blur & Sharpen")),
                 renderOfSize(1), {});
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.none")), nullptr);
    // Lookup is by exact id, so "fy.Blur" does not find "fy.blur".
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.Blur")), nullptr);
    // instance returns the same object on each call, separate from the local registries used here.
    EXPECT_EQ(&EffectRegistry::instance(), &EffectRegistry::instance());
}

TEST(EffectRegistry, StoresTheDescriptorUnchangedAndTheLastRegistrationWins)
{
    EffectRegistry registry;
    EffectDescriptor first = describe(QStringLiteral("fy.glow"), QStringLiteral("Glow"), QStringLiteral("Stylize"));
    ParamDescriptor radius;
    radius.key = QStringLiteral("radius");
    radius.kind = qv::core::ParamKindFloat;
    radius.defaultValue = 10.0;
    radius.scalesWithResolution = true;
    first.params = {radius};
    first.growsBounds = true;
    // The bounds function returns 12, which boundsGrowth passes through unchanged since it is not
    // negative.
    registry.add(first, renderOfSize(1), [](const EffectContext&) { return 12; });

    const EffectDescriptor* stored = registry.descriptor(QStringLiteral("fy.glow"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->displayName, QStringLiteral("Glow"));
    ASSERT_EQ(stored->params.size(), 1);
    EXPECT_EQ(stored->params[0].defaultValue, QVariant(10.0));
    EXPECT_TRUE(stored->params[0].scalesWithResolution);
    EXPECT_TRUE(stored->growsBounds);
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("fy.glow"), EffectContext()), 12);

    // Adding another effect leaves the first one's descriptor where it was.
    registry.add(describe(QStringLiteral("fy.other"), QStringLiteral("Other"), QStringLiteral("Stylize")),
                 renderOfSize(3), {});
    // The pointer to the first descriptor stays valid and unchanged after another effect is added.
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.glow")), stored);

    // The whole entry is replaced: descriptor, render function and (now missing) bounds function.
    registry.add(describe(QStringLiteral("fy.glow"), QStringLiteral("Glow 2"), QStringLiteral("Stylize")),
                 renderOfSize(2), {});
    // Registering the same id again replaces the entry rather than adding one, so the count stays
    // at 2.
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.glow"))->displayName, QStringLiteral("Glow 2"));
    EXPECT_TRUE(registry.descriptor(QStringLiteral("fy.glow"))->params.isEmpty());
    EXPECT_EQ(registry.descriptors().size(), 2);
    // The new render function is called; its frame is 2 wide, so the size-2 registration ran.
    EXPECT_EQ(registry.renderFunction(QStringLiteral("fy.glow"))(FrameBuffer(), EffectContext()).width(), 2);
    // The replacement gave no bounds function, so growth falls back to 0.
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("fy.glow"), EffectContext()), 0);
}

TEST(EffectRegistry, ListsSortByCategoryThenDisplayNameCaseSensitively)
{
    EffectRegistry registry;
    // An empty render function and an empty bounds function are accepted at registration.
    registry.add(describe(QStringLiteral("fy.twirl"), QStringLiteral("Twirl"), QStringLiteral("Distort")), {}, {});
    registry.add(describe(QStringLiteral("fy.sharpen"), QStringLiteral("Sharpen"), QStringLiteral("Blur & Sharpen")),
                 {}, {});
    registry.add(describe(QStringLiteral("fy.boxBlur"), QStringLiteral("box Blur"), QStringLiteral("Blur & Sharpen")),
                 {}, {});
    registry.add(
        describe(QStringLiteral("fy.gaussianBlur"), QStringLiteral("Gaussian Blur"), QStringLiteral("Blur & Sharpen")),
        {}, {});
    registry.add(describe(QStringLiteral("fy.bulge"), QStringLiteral("Bulge"), QStringLiteral("Distort")), {}, {});
    registry.add(describe(QStringLiteral("fy.echo"), QStringLiteral("Echo"), QStringLiteral("Time")), {}, {});

    // Upper-case letters sort before every lower-case one.
    EXPECT_EQ(ids(registry.descriptors()), (QStringList{QStringLiteral("fy.gaussianBlur"), QStringLiteral("fy.sharpen"),
                                                        QStringLiteral("fy.boxBlur"), QStringLiteral("fy.bulge"),
                                                        QStringLiteral("fy.twirl"), QStringLiteral("fy.echo")}));
    // Categories are listed once each in sorted order, three for six effects.
    EXPECT_EQ(registry.categories(),
              (QStringList{QStringLiteral("Blur & Sharpen"), QStringLiteral("Distort"), QStringLiteral("Time")}));
}

TEST(EffectRegistry, BoundsGrowthIsNeverNegativeAndSeesTheContext)
{
    EffectRegistry registry;
    registry.add(describe(QStringLiteral("fy.shrink"), QStringLiteral("Shrink"), QStringLiteral("Matte")),
                 renderOfSize(1), [](const EffectContext&) { return -5; });
    registry.add(describe(QStringLiteral("fy.spread"), QStringLiteral("Spread"), QStringLiteral("Matte")),
                 renderOfSize(1),
                 [](const EffectContext& context) { return context.integer(QStringLiteral("size"), 0); });
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("fy.shrink"), EffectContext()), 0);

    EffectContext context;
    context.params.insert(QStringLiteral("size"), 7);
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("fy.spread"), context), 7);
}

TEST(EffectDescriptors, DefaultsAreThoseOfAPlainNumber)
{
    const ParamDescriptor param;
    EXPECT_EQ(param.kind, qv::core::ParamKindFloat);
    EXPECT_FALSE(param.defaultValue.isValid());
    EXPECT_EQ(param.min, -1e9);
    EXPECT_EQ(param.max, 1e9);
    EXPECT_EQ(param.sliderMin, 0.0);
    EXPECT_EQ(param.sliderMax, 100.0);
    EXPECT_EQ(param.decimals, 1);
    EXPECT_TRUE(param.animatable);
    EXPECT_FALSE(param.scalesWithResolution);
    // Checks the numeric value of ParamKindGroupEnd, so inserting or reordering enum values shows
    // up here.
    EXPECT_EQ(int(qv::core::ParamKindGroupEnd), 12);

    const EffectDescriptor descriptor;
    EXPECT_FALSE(descriptor.growsBounds || descriptor.timeDependent || descriptor.needsSourceAtTime);

    const EffectContext context;
    // The default frame duration is one thirtieth of a second, i.e. 30 frames a second.
    EXPECT_DOUBLE_EQ(context.frameDuration, 1.0 / 30.0);
    EXPECT_EQ(context.scale, 1.0);
    EXPECT_EQ(context.cancel, nullptr);
    EXPECT_FALSE(context.sourceAtTime);
}

TEST(EffectContext, GettersGiveTheDefaultOnlyForAbsentKeys)
{
    EffectContext context;
    context.params = {
        {QStringLiteral("amount"), 2.5},
        {QStringLiteral("text"), QStringLiteral("abc")},
        {QStringLiteral("count"), QStringLiteral("12")},
        {QStringLiteral("on"), false},
        {QStringLiteral("tint"), QColor(255, 0, 0)},
        {QStringLiteral("named"), QStringLiteral("#00ff00")},
        {QStringLiteral("broken"), QColor()},
        {QStringLiteral("junk"), 5},
    };

    EXPECT_EQ(context.number(QStringLiteral("amount"), 9.0), 2.5);
    // A present value that cannot be read as a number gives 0.0, not the default 9.0.
    EXPECT_EQ(context.number(QStringLiteral("text"), 9.0), 0.0);
    EXPECT_EQ(context.number(QStringLiteral("missing"), 9.0), 9.0);

    // The string "12" converts to 12, while "abc" under text gives 0.
    EXPECT_EQ(context.integer(QStringLiteral("count"), 9), 12);
    EXPECT_EQ(context.integer(QStringLiteral("text"), 9), 0);
    EXPECT_EQ(context.integer(QStringLiteral("missing"), 9), 9);

    EXPECT_FALSE(context.boolean(QStringLiteral("on"), true));
    // A stored 2.5 reads as true.
    EXPECT_TRUE(context.boolean(QStringLiteral("amount"), false));
    EXPECT_TRUE(context.boolean(QStringLiteral("missing"), true));

    const QColor fallback(1, 2, 3);
    EXPECT_EQ(context.color(QStringLiteral("tint"), fallback), QColor(255, 0, 0));
    // A string colour name is parsed, so "#00ff00" gives pure green.
    EXPECT_EQ(context.color(QStringLiteral("named"), fallback), QColor(0, 255, 0));
    // An invalid QColor, an integer and a missing key each give the fallback colour.
    EXPECT_EQ(context.color(QStringLiteral("broken"), fallback), fallback);
    EXPECT_EQ(context.color(QStringLiteral("junk"), fallback), fallback);
    EXPECT_EQ(context.color(QStringLiteral("missing"), fallback), fallback);
}

TEST(EffectContext, PointsAreMappedIntoTheInputBuffer)
{
    EffectContext context;
    context.scale = 0.5;
    context.origin = QPointF(10, 20);
    context.params.insert(QStringLiteral("center"), QPointF(100, 40));
    // The point is scaled and then the origin is subtracted: (100·0.5 − 10, 40·0.5 − 20) = (40,
    // 0).
    EXPECT_EQ(context.point(QStringLiteral("center")), QPointF(40, 0));
    // A missing key is taken as (0, 0), so only the origin shift remains, giving (−10, −20).
    EXPECT_EQ(context.point(QStringLiteral("missing")), QPointF(-10, -20));
}
