/*
 * Tests the "fy.gradientRamp" and "fy.fourColorGradient" effects on a 40x30 frame, and pins the
 * output of the cellHash and signedUnit helpers. layerCard supplies an opaque card with one
 * half-transparent column and one transparent column, so each test can check that output keeps the
 * layer's alpha and premultiplies by it. withColours adds the four point colours, whose plain
 * average is mid grey. The scatter test renders the same ramp at full scale, at half scale and
 * with a shifted origin, then compares pixels that land at the same spot in the picture.
 */
#include "effects/fx/gradient_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/fx/framework.h"
#include "effects/fx/noise.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

namespace qv::effects::fx::gradient_effects_test {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// kFrame is passed as the frame size to effectContext, which positions the ramp points and the
// default gradient points.
constexpr int kW = 40;
constexpr int kH = 30;
const QSize kFrame(kW, kH);

// Opaque, except a half-transparent column 1 and a transparent column 2.
core::FrameBuffer layerCard()
{
    core::FrameBuffer card = test::solidCard(kW, kH, {0.2f, 0.3f, 0.4f, 1.0f});
    for (int y = 0; y < kH; ++y) {
        // Column 1 has each colour channel at 0.1 and alpha 0.5. Column 2 is all zeros.
        float* p = card.scanLine(y);
        for (int c = 0; c < 4; ++c) {
            p[4 + c] = c == 3 ? 0.5f : 0.1f;
            p[8 + c] = 0;
        }
    }
    return card;
}

// The registered colours of the four points; a context without them reads white.
core::EffectContext withColours(core::EffectContext context)
{
    // Yellow, green, magenta and blue. Averaging each channel gives (1+0+1+0)/4 = 0.5, (1+1+0+0)/4
    // = 0.5 and (0+0+1+1)/4 = 0.5.
    context.params.insert(QStringLiteral("color1"), QColor(255, 255, 0));
    context.params.insert(QStringLiteral("color2"), QColor(0, 255, 0));
    context.params.insert(QStringLiteral("color3"), QColor(255, 0, 255));
    context.params.insert(QStringLiteral("color4"), QColor(0, 0, 255));
    return context;
}

TEST(GradientEffects, CellHashIsPinnedAndWraps)
{
    // Negative cells and large products must wrap the same everywhere.
    Geom geom;
    // The exact values pin the hash, so any change to its arithmetic shows up. The third check
    // shows that geom.offsetX and the seed both feed into the result.
    EXPECT_EQ(cellHash(mix32(0u ^ 0x05E20036u), geom, 5, 7), 0xad4a7af1u);
    EXPECT_EQ(cellHash(mix32(0u ^ 0x05E20036u), geom, 0, 0), 0x5da65891u);
    geom.offsetX = 3;
    EXPECT_EQ(cellHash(mix32(1234u ^ 0x05E20036u), geom, 0, 2), 0xd00f9e69u);
    // signedUnit turns a hash into a float, and a hash of zero gives exactly -1.
    EXPECT_FLOAT_EQ(signedUnit(0xad4a7af1u), 0.3538353443145752f);
    EXPECT_EQ(signedUnit(0), -1.0f);
}

TEST(GradientEffects, RampPositionsAndCoverage)
{
    const core::FrameBuffer input = layerCard();
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // Start on the end: the start colour on every covered pixel, at the pixel's alpha.
    for (const int shape : {0, 1}) {
        // Both shape 0 (linear) and shape 1 (radial) are rendered with the start point on the end
        // point.
        const core::FrameBuffer output = applyEffect("fy.gradientRamp", input,
                                                     effectContext({{"startOfRamp", QPointF(10, 10)},
                                                                    {"endOfRamp", QPointF(10, 10)},
                                                                    {"startColor", red},
                                                                    {"endColor", blue},
                                                                    {"rampShape", shape}},
                                                                   kFrame));
        // The opaque pixel takes full red. The half-transparent column gives red premultiplied by
        // 0.5. The transparent column stays zero.
        EXPECT_TRUE(pixelNear(output, 30, 25, {1, 0, 0, 1}, 0)) << shape;
        EXPECT_TRUE(pixelNear(output, 1, 5, {0.5f, 0, 0, 0.5f}, 0)) << shape;
        EXPECT_TRUE(pixelNear(output, 2, 5, {0, 0, 0, 0}, 0)) << shape;
    }

    // Linear, downwards over 20 px: t = (y + 0.5) / 20, then held at 1.
    const core::FrameBuffer linear =
        applyEffect("fy.gradientRamp", input,
                    effectContext({{"startOfRamp", QPointF(20.5, 0)}, {"endOfRamp", QPointF(20.5, 20)}}, kFrame));
    // Worked example: row 9 has t = 9.5 / 20 = 0.475, which is grey when no colours are set. Row
    // 25 lies past the end point, so t is held at 1.
    EXPECT_TRUE(pixelNear(linear, 20, 9, {0.475f, 0.475f, 0.475f, 1}, 1e-6f));
    EXPECT_TRUE(pixelNear(linear, 20, 25, {1, 1, 1, 1}, 0));

    // Radial over 10 px: t is the distance over 10, and 1 from there on.
    const core::FrameBuffer radial = applyEffect(
        "fy.gradientRamp", input,
        effectContext({{"startOfRamp", QPointF(20.5, 15.5)}, {"endOfRamp", QPointF(30.5, 15.5)}, {"rampShape", 1}},
                      kFrame));
    // Pixel (24, 15) has its centre 4 px from the start, giving t = 0.4. Pixel (30, 15) is at 10
    // px, and pixel (20, 29) is about 14 px away, and both are held at 1.
    EXPECT_TRUE(pixelNear(radial, 24, 15, {0.4f, 0.4f, 0.4f, 1}, 1e-6f));
    EXPECT_TRUE(pixelNear(radial, 30, 15, {1, 1, 1, 1}, 0));
    EXPECT_TRUE(pixelNear(radial, 20, 29, {1, 1, 1, 1}, 0));

    const core::FrameBuffer half = applyEffect(
        "fy.gradientRamp", input,
        effectContext({{"startOfRamp", QPointF(10, 10)}, {"endOfRamp", QPointF(10, 10)}, {"blendWithOriginal", 50.0}},
                      kFrame));
    // Worked example: half the input's (0.2, 0.3, 0.4) plus half of the black start colour gives
    // (0.1, 0.15, 0.2).
    EXPECT_TRUE(pixelNear(half, 30, 25, {0.1f, 0.15f, 0.2f, 1}, 1e-6f));
    // A blend of 100 returns the input buffer itself, which the data-pointer comparison checks.
    EXPECT_EQ(applyEffect("fy.gradientRamp", input, effectContext({{"blendWithOriginal", 100.0}}, kFrame)).constData(),
              input.constData());
}

TEST(GradientEffects, ScatterStaysWithThePicture)
{
    // With the start on the end, t is the scatter alone; black to white shows it as grey.
    const auto context = [](double scale, QPointF origin, QSize size) {
        core::EffectContext c = effectContext(
            {{"startOfRamp", QPointF(10, 10)}, {"endOfRamp", QPointF(10, 10)}, {"rampScatter", 512.0}}, size);
        c.scale = scale;
        c.origin = origin;
        c.seed = 77;
        return c;
    };
    const core::FrameBuffer full =
        applyEffect("fy.gradientRamp", test::solidCard(kW, kH, {0, 0, 0, 1}), context(1, {}, kFrame));
    const core::FrameBuffer half = applyEffect("fy.gradientRamp", test::solidCard(kW / 2, kH / 2, {0, 0, 0, 1}),
                                               context(0.5, {}, QSize(kW / 2, kH / 2)));
    const core::FrameBuffer moved = applyEffect("fy.gradientRamp", test::solidCard(kW - 3, kH - 2, {0, 0, 0, 1}),
                                                context(1, QPointF(3, 2), kFrame));
    float largest = 0;
    for (int y = 0; y < kH / 2; ++y) {
        for (int x = 0; x < kW / 2; ++x) {
            // Half-scale pixel (x, y) covers full pixels 2x..2x+1, and its value must equal full
            // pixel (2x+1, 2y+1). The moved render's pixel (x, y) must equal full (x+3, y+2). Both
            // checks show that the scatter is tied to picture position, not to output pixel index.
            ASSERT_EQ(pixelAt(half, x, y), pixelAt(full, 2 * x + 1, 2 * y + 1)) << x << "," << y;
            ASSERT_EQ(pixelAt(moved, x, y), pixelAt(full, x + 3, y + 2)) << x << "," << y;
            // Only red is sampled; with black to white, the three channels agree.
            largest = std::max(largest, pixelAt(full, x, y)[0]);
        }
    }
    // At most a quarter of the way, and not nothing.
    EXPECT_GT(largest, 0.15f);
    EXPECT_LE(largest, 0.25f);
}

TEST(GradientEffects, FourColoursAtOnePlaceGiveTheirAverage)
{
    const core::FrameBuffer input = layerCard();
    const QPointF at(12, 12);
    const core::FrameBuffer output = applyEffect(
        "fy.fourColorGradient", input,
        withColours(effectContext({{"point1", at}, {"point2", at}, {"point3", at}, {"point4", at}}, kFrame)));
    // All four points sit at one place, so every opaque pixel gets the plain average worked out
    // above.
    EXPECT_TRUE(pixelNear(output, 30, 20, {0.5f, 0.5f, 0.5f, 1}, 1e-6f));
    // Column 1's alpha of 0.5 halves the 0.5 average to 0.25.
    EXPECT_TRUE(pixelNear(output, 1, 20, {0.25f, 0.25f, 0.25f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 2, 20, {0, 0, 0, 0}, 0));

    // Defaults: the pixel on a point takes that point's colour.
    const core::FrameBuffer spread = applyEffect("fy.fourColorGradient", input, withColours(effectContext({}, kFrame)));
    // The 5e-3 tolerance allows for pixel (3, 2) being half a pixel off point 1 on each axis,
    // which lets a little of the other colours in.
    EXPECT_TRUE(pixelNear(spread, 3, 2, {1, 1, 0, 1}, 5e-3f));   // point 1 at (4, 3)
    EXPECT_TRUE(pixelNear(spread, 35, 26, {0, 0, 1, 1}, 5e-3f)); // point 4 at (36, 27)

    // Full jitter moves each channel by up to a half, held to 0..1.
    const core::FrameBuffer jittered =
        applyEffect("fy.fourColorGradient", input,
                    withColours(effectContext(
                        {{"point1", at}, {"point2", at}, {"point3", at}, {"point4", at}, {"jitter", 100.0}}, kFrame)));
    float lowest = 1, highest = 0;
    for (int y = 0; y < kH; ++y) {
        // Starting at column 3 skips the half-transparent and transparent columns, whose
        // premultiplied values would pull the minimum down.
        for (int x = 3; x < kW; ++x) {
            for (int c = 0; c < 3; ++c) {
                lowest = std::min(lowest, pixelAt(jittered, x, y)[c]);
                highest = std::max(highest, pixelAt(jittered, x, y)[c]);
            }
        }
    }
    // The channels come from the 0.5 average, pushed out to near both ends of 0..1 but never past
    // them.
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(lowest, 0.1f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest, 0.9f);
    // Jitter differs per channel, so red and green at one pixel do not stay equal.
    EXPECT_NE(pixelAt(jittered, 20, 20)[0], pixelAt(jittered, 20, 20)[1]);
}

} // namespace
} // namespace qv::effects::fx::gradient_effects_test
