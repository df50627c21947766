/*
 * Checks the fx framework helpers: registration with the shared registry, which clamps bounds
 * growth to 0..4096 and marks descriptors that have a bounds function, the parameter builders and
 * their ranges, point parameters with fractional defaults, buffer and frame geometry, and the
 * angle, evolution, frame-index and stripe helpers.
 */
#include "effects/fx/framework.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::effects::fx {
namespace {

core::FrameBuffer passThrough(const core::FrameBuffer& input, const core::EffectContext&)
{
    return input;
}

TEST(FxRegistration, BoundsAreClampedAndMarkTheDescriptor)
{
    core::EffectDescriptor low = makeDescriptor("test.fxLow", "Low", "Test", {});
    ASSERT_FALSE(low.growsBounds);
    // A growth of −5 reads back as 0 and 10000 as 4096; a bounds function sets growsBounds on the
    // stored descriptor, while a null one leaves it false with growth 0.
    registerEffect(low, passThrough, [](const core::EffectContext&) { return -5; });
    registerEffect(makeDescriptor("test.fxHigh", "High", "Test", {}), passThrough,
                   [](const core::EffectContext&) { return 10000; });
    registerEffect(makeDescriptor("test.fxNone", "None", "Test", {}), passThrough, nullptr);

    const EffectRegistry& registry = EffectRegistry::instance();
    const core::EffectContext context;
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("test.fxLow"), context), 0);
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("test.fxHigh"), context), 4096);
    EXPECT_TRUE(registry.descriptor(QStringLiteral("test.fxLow"))->growsBounds);
    EXPECT_FALSE(registry.descriptor(QStringLiteral("test.fxNone"))->growsBounds);
    EXPECT_EQ(registry.boundsGrowth(QStringLiteral("test.fxNone"), context), 0);
}

TEST(FxBuilders, ValuesTheFamilyFillsIn)
{
    // The fractions 0.5, 0.5 become the default 960, 540, while pointDefaults keeps the fractions
    // themselves.
    const core::ParamDescriptor point = pointParam("wipeCenter", "Wipe Center", 0.5, 0.5);
    EXPECT_EQ(point.kind, core::ParamKindPoint);
    EXPECT_EQ(point.defaultValue.toPointF(), QPointF(960, 540));
    EXPECT_EQ(point.min, -30000);
    EXPECT_EQ(point.max, 30000);
    EXPECT_EQ(point.sliderMin, 0);
    EXPECT_EQ(point.sliderMax, 1920);
    EXPECT_TRUE(point.unit.isEmpty());
    EXPECT_FALSE(point.scalesWithResolution);
    EXPECT_EQ(pointDefaults().value(QStringLiteral("wipeCenter")), QPointF(0.5, 0.5));

    const core::ParamDescriptor angle = angleParam("angle", "Angle", 90);
    EXPECT_EQ(angle.kind, core::ParamKindAngle);
    EXPECT_EQ(angle.min, -3600000);
    EXPECT_EQ(angle.max, 3600000);
    EXPECT_EQ(angle.sliderMin, -180);
    EXPECT_EQ(angle.sliderMax, 180);
    EXPECT_EQ(angle.unit, QString::fromUtf8("°"));

    const core::ParamDescriptor pixels = pixelParam("radius", "Radius", 10, 0, 100, 0, 50, 1);
    EXPECT_EQ(pixels.unit, QStringLiteral("px"));
    EXPECT_TRUE(pixels.scalesWithResolution);

    const core::ParamDescriptor layer = layerParam("layer", "Layer");
    EXPECT_FALSE(layer.animatable);
    EXPECT_EQ(layer.max, 1e18);
    EXPECT_EQ(layer.defaultValue, QVariant(qlonglong(0)));

    const core::ParamDescriptor choice = choiceParam("mode", "Mode", {"A", "B", "C"}, 1);
    // The maximum of a choice is its last index, so three options give 2.
    EXPECT_EQ(choice.max, 2);
    EXPECT_EQ(choice.defaultValue, QVariant(1));

    const core::ParamDescriptor end = groupEnd();
    EXPECT_EQ(end.kind, core::ParamKindGroupEnd);
    EXPECT_TRUE(end.key.isEmpty());
    EXPECT_FALSE(end.defaultValue.isValid());
    EXPECT_FALSE(end.animatable);
}

TEST(FxPoints, StoredValuesScaleAndDefaultsFollowTheFrame)
{
    // Building the parameter records its default fractions 0.25 and 0.75 for the fallbacks checked
    // below.
    pointParam("testPoint", "Test Point", 0.25, 0.75);
    core::EffectContext context = test::effectContext({{"testPoint", QPointF(100, 50)}}, QSize(400, 200));
    context.scale = 0.5;
    // A stored 100, 50 at scale 0.5 gives 50, 25, and the buffer point then subtracts the origin
    // of −10, giving 60, 35.
    EXPECT_EQ(framePoint(context, "testPoint"), QPointF(50, 25));
    context.origin = QPointF(-10, -10);
    EXPECT_EQ(bufferPoint(context, "testPoint"), QPointF(60, 35));

    // Not a point, not finite, or absent: the default fraction of the frame; unknown keys take the centre.
    context.params.insert(QStringLiteral("testPoint"), QStringLiteral("left"));
    // The fallback is 0.25 × 400, 0.75 × 200 = 100, 150, and an unknown key gets the centre 200,
    // 100.
    EXPECT_EQ(framePoint(context, "testPoint"), QPointF(100, 150));
    context.params.insert(QStringLiteral("testPoint"), QPointF(NAN, 3));
    EXPECT_EQ(framePoint(context, "testPoint"), QPointF(100, 150));
    EXPECT_EQ(framePoint(context, "noSuchPoint"), QPointF(200, 100));

    context.scale = -1; // counts as 1
    context.params.insert(QStringLiteral("testPoint"), QPointF(7, 8));
    EXPECT_EQ(framePoint(context, "testPoint"), QPointF(7, 8));
}

TEST(FxGeometry, BufferAndFrameGeometry)
{
    core::FrameBuffer buffer(30, 20);
    core::EffectContext context;
    context.origin = QPointF(5, -3);
    context.scale = 0;
    // The offsets are the negated origin, and a scale of 0 counts as 1.
    Geom geom = bufferGeom(buffer, context);
    EXPECT_EQ(geom.offsetX, -5);
    EXPECT_EQ(geom.offsetY, 3);
    EXPECT_EQ(geom.frameWidth, 30); // no frame size: the buffer's
    EXPECT_EQ(geom.scale, 1);
    context.size = QSize(100, 50);
    geom = frameGeom(context);
    EXPECT_EQ(geom.offsetX, 0);
    EXPECT_EQ(geom.width, 100);
    EXPECT_EQ(geom.height, 50);
    EXPECT_EQ(growthCap(geom), 100);

    EXPECT_EQ(growthToCover(geom, 10, 10, 90, 40), 0);
    // A right edge at 112.2 lies 12.2 past the width of 100, rounded up to 13; −5000 or −∞ would
    // need more than the cap and get 100; a NaN coordinate is ignored, so 103 needs 3.
    EXPECT_EQ(growthToCover(geom, 10, 10, 112.2, 40), 13);
    EXPECT_EQ(growthToCover(geom, -5000, 0, 100, 50), 100);
    EXPECT_EQ(growthToCover(geom, -INFINITY, 0, 100, 50), 100);
    EXPECT_EQ(growthToCover(geom, NAN, 0, 103, 50), 3);
}

TEST(FxHelpers, AnglesEvolutionFramesAndStripes)
{
    struct Case
    {
        double degrees, sine, cosine;
    };
    // Quarter turns give exact sines and cosines whatever the whole turns, and the sine is also
    // returned.
    for (const Case c : {Case{-90, -1, 0}, Case{450, 1, 0}, Case{180, 0, -1}, Case{-360, 0, 1}}) {
        double s = 9, k = 9;
        EXPECT_EQ(sinCosDegrees(c.degrees, s, k), c.sine) << c.degrees;
        EXPECT_EQ(s, c.sine) << c.degrees;
        EXPECT_EQ(k, c.cosine) << c.degrees;
    }
    double s, k;
    sinCosDegrees(30, s, k);
    EXPECT_NEAR(s, 0.5, 1e-12);

    // With cycling on, turns wrap into 0..1: 720 gives 0, 540 gives 0.5, −90 gives 0.75; without
    // it −90 stays −0.25. The cycle is capped at 1000, and NaN gives 0 turns.
    EXPECT_EQ(evolution(720, true, 1).turns, 0);
    EXPECT_EQ(evolution(540, true, 1).turns, 0.5);
    EXPECT_EQ(evolution(-90, true, 1).turns, 0.75);
    EXPECT_EQ(evolution(-90, false, 1).turns, -0.25);
    EXPECT_EQ(evolution(0, true, 5000).cycle, 1000);
    EXPECT_EQ(evolution(NAN, false, 1).turns, 0);

    core::EffectContext context;
    context.time = 1.0;
    context.frameDuration = 1.0 / 30.0;
    // The index is time over frame duration, 1 / (1/30) = 30; a zero duration falls back to 1/30,
    // and a NaN time gives 0.
    EXPECT_EQ(frameIndex(context), 30);
    context.frameDuration = 0; // counts as 1/30
    EXPECT_EQ(frameIndex(context), 30);
    context.time = NAN;
    EXPECT_EQ(frameIndex(context), 0);

    // With period 10 and a stripe from 0 to 3, position 1 is covered, 5 is not, and −8 wraps to 2;
    // a last argument of 10 gives every position the average 3/10, and a period of 0 gives 0.
    EXPECT_EQ(stripeCoverage(1, 10, 0, 3, 0), 1);
    EXPECT_EQ(stripeCoverage(5, 10, 0, 3, 0), 0);
    EXPECT_EQ(stripeCoverage(-8, 10, 0, 3, 0), 1);
    for (const double p : {0.0, 2.5, 7.0, 13.3})
        EXPECT_NEAR(stripeCoverage(p, 10, 0, 3, 10), 0.3, 1e-12) << p;
    EXPECT_EQ(stripeCoverage(1, 0, 0, 3, 0), 0);
}

} // namespace
} // namespace qv::effects::fx
