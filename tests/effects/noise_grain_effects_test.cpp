/*
 * Tests the noise and add-grain effects by rendering small synthetic cards through applyEffect and
 * checking their pixels. A shared helper builds every context with a fixed seed, a time and a
 * frame duration of 1/25 s, so renders repeat exactly and tests can compare the same frame or
 * neighbouring frames. The checks cover the supersample count per render scale, zero-strength
 * pass-through, colour versus monochrome noise and clipping, dependence on frame and seed, an
 * exact recomputation of reduced-resolution noise from lattice values, grain animation speed, tone
 * weighting and cancellation.
 */
#include "effects/fx/noise_grain_effects.h"

#include "effects/fx/noise.h"

#include "support/effect_fixtures.h"
#include "support/effects_colors.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace qv::effects::fx {
namespace {

using test::applyEffect;
using test::effectContext;
using test::kGrey;
using test::pixelAt;
using test::samePixels;
using test::solidCard;

// Pins seed, time and frame duration on top of the given parameters. The frame duration turns time
// into a frame index, so times 1.0 and 1.0 + 1/25 fall on adjacent frames.
core::EffectContext seeded(std::initializer_list<std::pair<const char*, QVariant>> params, quint32 seed = 7,
                           double time = 0.0)
{
    core::EffectContext context = effectContext(params);
    context.seed = seed;
    context.time = time;
    context.frameDuration = 1.0 / 25;
    return context;
}

TEST(NoiseGrain, SupersampleCount)
{
    // Each pair is a render scale and its expected sample count per side. Scales of 1 or more, and
    // NaN, take one sample. Smaller scales take more, but never more than four: 0.5 gives 2, 0.4
    // to 0.3 give 3, and both 0.125 and 0.001 give 4.
    const std::pair<double, int> cases[] = {{1, 1},   {2, 1},     {std::numeric_limits<double>::quiet_NaN(), 1},
                                            {0.5, 2}, {0.4, 3},   {1.0 / 3, 3},
                                            {0.3, 3}, {0.125, 4}, {0.001, 4}};
    for (const auto& [scale, count] : cases)
        EXPECT_EQ(supersampleCount(scale), count) << scale;
}

TEST(Noise, ZeroAmountReturnsTheInput)
{
    const core::FrameBuffer card = test::gradientCard(16, 8);
    // Noise with no parameters and grain at intensity 0 must both leave every pixel as it was.
    EXPECT_TRUE(samePixels(applyEffect("fy.noise", card, seeded({})), card));
    EXPECT_TRUE(samePixels(applyEffect("fy.addGrain", card, seeded({{"intensity", 0.0}})), card));
}

TEST(Noise, ColourMonochromeAndClipping)
{
    core::FrameBuffer card = solidCard(32, 16, kGrey);
    // Clears pixel (5, 3) to fully transparent. Pixels are four floats each, hence the offset 4 *
    // 5. The last check needs this pixel to stay all-zero in every variant.
    float* clear = card.scanLine(3) + 4 * 5;
    clear[0] = clear[1] = clear[2] = clear[3] = 0.0f;

    const core::FrameBuffer colour = applyEffect("fy.noise", card, seeded({{"amountOfNoise", 100.0}}));
    const core::FrameBuffer mono =
        applyEffect("fy.noise", card, seeded({{"amountOfNoise", 100.0}, {"useColorNoise", false}}));
    const core::FrameBuffer loose =
        applyEffect("fy.noise", card, seeded({{"amountOfNoise", 100.0}, {"clipResultValues", false}}));
    // Minimums start at 1 and maximums at 0, so the first sample moves each of them.
    float low = 1, high = 0, looseHigh = 0, looseLow = 1;
    bool channelsDiffer = false;
    for (int y = 0; y < card.height(); ++y) {
        for (int x = 0; x < card.width(); ++x) {
            const test::Rgba c = pixelAt(colour, x, y), m = pixelAt(mono, x, y), l = pixelAt(loose, x, y);
            // Noise must never touch alpha.
            ASSERT_EQ(c[3], pixelAt(card, x, y)[3]);
            ASSERT_EQ(m[0], m[1]);
            ASSERT_EQ(m[1], m[2]);
            // Colour noise draws each channel apart, so red and green must differ somewhere.
            // Monochrome noise keeps all three equal.
            channelsDiffer |= c[0] != c[1];
            for (int k = 0; k < 3; ++k) {
                low = std::min(low, c[k]);
                high = std::max(high, c[k]);
                looseLow = std::min(looseLow, l[k]);
                looseHigh = std::max(looseHigh, l[k]);
            }
        }
    }
    EXPECT_TRUE(channelsDiffer);
    // At amount 100 the clipped result reaches exactly 0 and 1. Unclipped values rise above 1 but
    // still never fall below 0.
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
    EXPECT_GT(looseHigh, 1.0f);
    EXPECT_GE(looseLow, 0.0f);
    for (const core::FrameBuffer* out : {&colour, &mono, &loose})
        EXPECT_TRUE(test::pixelNear(*out, 5, 3, {0, 0, 0, 0}, 0.0f));
}

TEST(Noise, TiedToFrameAndSeed)
{
    const core::FrameBuffer card = solidCard(16, 16, kGrey);
    const auto render = [&](quint32 seed, double time) {
        return applyEffect("fy.noise", card, seeded({{"amountOfNoise", 50.0}}, seed, time));
    };
    const core::FrameBuffer first = render(7, 1.0);
    EXPECT_TRUE(samePixels(render(7, 1.0), first));
    EXPECT_FALSE(samePixels(render(7, 1.0 + 1.0 / 25), first));
    EXPECT_FALSE(samePixels(render(8, 1.0), first));
    // Frames before the start get their own patterns too.
    EXPECT_FALSE(samePixels(render(7, -1.0), first));
}

TEST(Noise, ReducedResolutionAveragesFullResolutionValues)
{
    for (const auto& [scale, c] : {std::pair{0.5, 2}, std::pair{1.0 / 3, 3}, std::pair{0.125, 4}}) {
        core::EffectContext context = seeded({{"amountOfNoise", 20.0}}, 11, 2.0);
        context.scale = scale;
        context.origin = QPointF(3, 1);
        const core::FrameBuffer out = applyEffect("fy.noise", solidCard(6, 4, kGrey), context);
        // Time 2.0 at 1/25 s per frame is frame 50, the last argument of this seed.
        const quint32 s = frameSeed(11, 0xafea2a69u, 50);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                for (int z = 0; z < 3; ++z) {
                    float sum = 0;
                    // Averages c × c lattice samples at sub-pixel offsets (i + 0.5) / c, shifted
                    // by the origin (3, 1) and divided by scale to reach full-resolution cells.
                    // Example: scale 0.5, c = 2, x = 0, i = 0 gives (0.25 + 3) / 0.5 = 6.5, which
                    // is cell 6.
                    for (int j = 0; j < c; ++j)
                        for (int i = 0; i < c; ++i)
                            sum += latticeValue(int(std::floor(((i + 0.5) / c + x + 3) / scale)),
                                                int(std::floor(((j + 0.5) / c + y + 1) / scale)), z, s, 0, 0, false);
                    // The expected value is the grey card's 0.5 plus amount 20 % (0.2) times the
                    // mean lattice value.
                    ASSERT_NEAR(pixelAt(out, x, y)[z], 0.5f + 0.2f * sum / float(c * c), 1e-5f)
                        << "scale " << scale << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(AddGrain, AnimationSpeedSetsHowOftenThePatternChanges)
{
    const core::FrameBuffer card = test::gradientCard(24, 16);
    const auto render = [&](double speed, double time) {
        return applyEffect("fy.addGrain", card, seeded({{"animationSpeed", speed}}, 3, time));
    };
    // Speed 0 freezes the pattern. Speed 1 changes it every frame. Speed 0.5 keeps frames 0 and 1
    // alike and changes the pattern at frame 2.
    EXPECT_TRUE(samePixels(render(0, 0.0), render(0, 0.4)));
    EXPECT_FALSE(samePixels(render(1, 0.0), render(1, 1.0 / 25)));
    EXPECT_TRUE(samePixels(render(0.5, 0.0), render(0.5, 1.0 / 25)));
    EXPECT_FALSE(samePixels(render(0.5, 0.0), render(0.5, 2.0 / 25)));
}

TEST(AddGrain, ToneWeightAndMonochrome)
{
    const core::EffectContext context = seeded({{"monochromatic", true}, {"intensity", 3.0}});
    const core::FrameBuffer grey = applyEffect("fy.addGrain", solidCard(32, 32, kGrey), context);
    const core::FrameBuffer black = applyEffect("fy.addGrain", solidCard(32, 32, {0, 0, 0, 1}), context);
    int compared = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const test::Rgba g = pixelAt(grey, x, y), b = pixelAt(black, x, y);
            ASSERT_EQ(g[0], g[1]);
            ASSERT_EQ(g[1], g[2]);
            ASSERT_GE(b[0], 0.0f);
            // Compares only where grain clearly brightened the grey card. There the black card
            // must show 0.4 of that lift, so grain on dark tones is weighted down.
            if (g[0] > 0.51f) {
                EXPECT_NEAR(b[0], 0.4f * (g[0] - 0.5f), 1e-4f) << x << "," << y;
                ++compared;
            }
        }
    }
    // Requires enough compared pixels for the tone check to mean anything.
    EXPECT_GT(compared, 10);
}

TEST(AddGrain, CancelGivesAnEmptyBuffer)
{
    // The flag is already set, so the effect must stop and hand back a null buffer.
    const std::atomic<bool> cancel = true;
    core::EffectContext context = seeded({});
    context.cancel = &cancel;
    EXPECT_TRUE(applyEffect("fy.addGrain", test::gradientCard(16, 16), context).isNull());
}

} // namespace
} // namespace qv::effects::fx
