/*
 * Exercises the "fy.glow" effect through the shared fixtures: how far it grows the bounds,
 * returning the input untouched, honouring cancellation, picking pixels by threshold, blurring
 * along chosen axes, compositing with the layer and colouring by A and B. Most cases render
 * through bareGlow, so they see the glow pixels themselves, with no blur and no layer mixed in.
 * Extra parameters are inserted after bareGlow's three defaults, so a test can change the
 * threshold or radius and still get the glow on its own.
 */
#include "effects/fx/glow.h"

#include "effects/fx/blend_modes.h"
#include "effects/fx/gaussian_blur.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>

namespace qv::effects::fx {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// The glow alone, unblurred, from every visible pixel: it shows the source the other stages receive.
core::EffectContext bareGlow(std::initializer_list<std::pair<const char*, QVariant>> more = {})
{
    // Radius 0 means no blur, as the bounds table shows with zero growth. Threshold 0 lets every
    // visible pixel pass.
    core::EffectContext context =
        effectContext({{"glowRadius", 0.0}, {"glowThreshold", 0.0}, {"compositeOriginal", 2}});
    // These are inserted after the defaults, so a caller's "glowThreshold" or "glowRadius" takes
    // the place of the preset one.
    for (const auto& [key, value] : more)
        context.params.insert(QString::fromLatin1(key), value);
    return context;
}

TEST(Glow, BoundsFollowTheBlurReach)
{
    struct Case
    {
        std::initializer_list<std::pair<const char*, QVariant>> params;
        int growth;
    };
    // The growth is one integer for the whole frame. Limiting the blur to one axis
    // ("glowDimensions" 1) still expects 13. The radius-100 row expects blurRadius(50), which fits
    // the sigma being half the radius.
    const Case cases[] = {
        {{}, 13}, // sigma 5: box radii 4, 4 and 5
        {{{"glowIntensity", 0.0}}, 0},
        {{{"glowRadius", 0.0}}, 0},
        {{{"glowDimensions", 1}}, 13},
        {{{"glowRadius", 100.0}}, blurRadius(50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectBounds("fy.glow", effectContext(c.params)), c.growth);
    // Worked example: a radius of 7 gives a sigma of 3.5.
    EXPECT_DOUBLE_EQ(glowSigma(effectContext({{"glowRadius", 7.0}})), 3.5);
}

TEST(Glow, IntensityZeroKeepsTheInputAndCancelGivesNothing)
{
    const core::FrameBuffer input = test::gradientCard(16, 12);
    // Comparing data pointers checks that intensity 0 hands back the very same buffer, not an
    // equal copy.
    EXPECT_EQ(applyEffect("fy.glow", input, effectContext({{"glowIntensity", 0.0}})).constData(), input.constData());
    // The flag is already set before the render starts, so the effect must stop and return a null
    // buffer.
    std::atomic<bool> cancel{true};
    core::EffectContext context = effectContext({});
    context.cancel = &cancel;
    EXPECT_TRUE(applyEffect("fy.glow", input, context).isNull());
}

TEST(Glow, ThresholdPicksTheBrightParts)
{
    const core::FrameBuffer input = test::solidCard(4, 4, {1.0f, 1.0f, 1.0f, 1.0f});
    // "glowBasedOn" 0 follows alpha. An opaque pixel's alpha of 1 does not pass a threshold of
    // 100, so the pixel comes out fully transparent with zero tolerance.
    const core::FrameBuffer alpha =
        applyEffect("fy.glow", input, bareGlow({{"glowBasedOn", 0}, {"glowThreshold", 100.0}}));
    EXPECT_TRUE(pixelNear(alpha, 1, 1, {0, 0, 0, 0}, 0));
    // Only a channel above 1 passes a full threshold when the glow follows colour.
    const core::FrameBuffer hdr = test::solidCard(4, 4, {2.0f, 0.5f, 1.0f, 1.0f});
    // Red 2.0 passes, green 0.5 fails, and blue at exactly 1.0 also fails, which shows the test is
    // strictly greater-than.
    const test::Rgba p = pixelAt(applyEffect("fy.glow", hdr, bareGlow({{"glowThreshold", 100.0}})), 1, 1);
    EXPECT_GT(p[0], 1.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(p[3], 1.0f);
}

TEST(Glow, DimensionsBlurAlongTheirAxisOnly)
{
    // A single opaque pixel at the centre (10, 10). Probes two pixels left of it, two above it,
    // and diagonally away show which axes the blur reached.
    const core::FrameBuffer input = test::impulseCard(21, 21, 10, 10, {1.0f, 1.0f, 1.0f, 1.0f});
    struct Case
    {
        int dims;
        bool alongRow;
        bool alongColumn;
    };
    // Dims 0 blurs both axes, 1 blurs only along the row, and 2 blurs only along the column. The
    // diagonal probe lights only when both axes blur.
    for (const Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}}) {
        const core::FrameBuffer output =
            applyEffect("fy.glow", input, bareGlow({{"glowRadius", 4.0}, {"glowDimensions", c.dims}}));
        EXPECT_EQ(pixelAt(output, 8, 10)[3] > 0, c.alongRow) << c.dims;
        EXPECT_EQ(pixelAt(output, 10, 8)[3] > 0, c.alongColumn) << c.dims;
        EXPECT_EQ(pixelAt(output, 8, 8)[3] > 0, c.alongRow && c.alongColumn) << c.dims;
    }
}

TEST(Glow, CompositeModes)
{
    // A 4x4 block of opaque 0.8 grey at (4, 4) on a transparent 12x12 card.
    const core::FrameBuffer input = test::rectCard(12, 12, QRect(4, 4, 4, 4), {0.8f, 0.8f, 0.8f, 1.0f});
    const core::FrameBuffer alone = applyEffect("fy.glow", input, bareGlow());
    // The glow pixel over the block carries an alpha of 0.8, matching the grey's brightness.
    // Outside the block, with no blur, it is exactly empty.
    EXPECT_TRUE(pixelNear(alone, 5, 5, {0.8f, 0.8f, 0.8f, 0.8f}, 1e-6f));
    EXPECT_TRUE(pixelNear(alone, 2, 5, {0, 0, 0, 0}, 0));

    // On Top: the opaque layer hides its glow, which shows around it.
    const core::FrameBuffer onTop =
        applyEffect("fy.glow", input, effectContext({{"glowRadius", 6.0}, {"compositeOriginal", 0}}));
    // Every pixel of the block must match the input exactly, with zero tolerance, even though a
    // radius of 6 spreads glow under it.
    for (int y = 4; y < 8; ++y) {
        for (int x = 4; x < 8; ++x)
            EXPECT_TRUE(pixelNear(onTop, x, y, pixelAt(input, x, y), 0));
    }
    EXPECT_GT(pixelAt(onTop, 2, 5)[3], 0.0f);

    // Behind with Add: the glow adds to the layer's colour.
    const core::FrameBuffer added =
        applyEffect("fy.glow", input, effectContext({{"glowRadius", 0.0}, {"glowThreshold", 0.0}}));
    // Worked example: the layer's 0.8 plus the glow's 0.8 gives 1.6 in each channel, and alpha
    // stays at 1.
    EXPECT_TRUE(pixelNear(added, 5, 5, {1.6f, 1.6f, 1.6f, 1.0f}, 1e-5f));
    // Behind with Normal: the glow's straight colour over the layer at the glow's strength.
    const core::FrameBuffer normal = applyEffect(
        "fy.glow", input,
        effectContext({{"glowRadius", 0.0}, {"glowThreshold", 50.0}, {"glowOperation", int(Blend::normal)}}));
    // At threshold 50 the result, 0.92, lies between the layer's 0.8 and 1. With radius 0, the
    // corner pixel (2, 2) outside the block stays empty.
    EXPECT_TRUE(pixelNear(normal, 5, 5, {0.92f, 0.92f, 0.92f, 1.0f}, 1e-5f));
    EXPECT_TRUE(pixelNear(normal, 2, 2, {0, 0, 0, 0}, 0));
}

TEST(Glow, AAndBColoursFollowTheStrength)
{
    // Alpha-based glow at threshold 0: each pixel's glow strength is its alpha.
    core::FrameBuffer input(3, 1);
    // Three pixels with alpha 1, 0.5 and 0.02. Each colour channel is set equal to the alpha.
    float* p = input.data();
    for (const float a : {1.0f, 0.5f, 0.02f}) {
        p[0] = p[1] = p[2] = p[3] = a;
        p += 4;
    }
    const core::FrameBuffer output = applyEffect(
        "fy.glow", input,
        bareGlow({{"glowBasedOn", 0}, {"glowColors", 1}, {"colorA", QColor(Qt::red)}, {"colorB", QColor(Qt::blue)}}));
    // With the default looping, full strength gives B (blue) and half strength gives A (red). At
    // 0.02 the straight colour is 0.04 red and 0.96 blue, and both are scaled by the 0.02 alpha.
    EXPECT_TRUE(pixelNear(output, 0, 0, {0, 0, 1, 1}, 1e-5f));
    EXPECT_TRUE(pixelNear(output, 1, 0, {0.5f, 0, 0, 0.5f}, 1e-5f));
    EXPECT_TRUE(pixelNear(output, 2, 0, {0.04f * 0.02f, 0, 0.96f * 0.02f, 0.02f}, 1e-5f));
    // Sawtooth A>B runs from B at the faint edge up to A at full strength.
    const core::FrameBuffer saw = applyEffect("fy.glow", input,
                                              bareGlow({{"glowBasedOn", 0},
                                                        {"glowColors", 1},
                                                        {"colorLooping", 0},
                                                        {"colorA", QColor(Qt::red)},
                                                        {"colorB", QColor(Qt::blue)}}));
    // Half strength gives straight (0.5, 0, 0.5), halfway between blue and red, stored
    // premultiplied by 0.5 as 0.25.
    EXPECT_TRUE(pixelNear(saw, 0, 0, {1, 0, 0, 1}, 1e-5f));
    EXPECT_TRUE(pixelNear(saw, 1, 0, {0.25f, 0, 0.25f, 0.5f}, 1e-5f));
}

} // namespace
} // namespace qv::effects::fx
