/*
 * Checks the tint, tritone, invert and photo filter effects. Single straight colours go through
 * each effect from a table of test::ColorCase entries. The other tests work on premultiplied
 * cards. They check that photo filter keeps Rec. 709 luma and that alpha inversion reaches
 * transparent pixels. They also check that fy.invert agrees with detail::invertChannel for every
 * channel and blend amount.
 */
#include "effects/detail/tint_invert_effects.h"

#include "support/color_checks.h"
#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QColor>

#include <gtest/gtest.h>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::colorThrough;
using test::effectContext;
using test::pixelNear;
using test::Rgb;
using test::rgbNear;
using test::rowCard;

TEST(TintInvertEffects, ColoursTheyMapTo)
{
    // Default tritone midtone colour, written as 8-bit values over 255.
    const Rgb midtones{127.0f / 255, 100.0f / 255, 70.0f / 255};
    // Each case: name, effect id, context, straight input colour, expected colour. Tint 50 mixes
    // red with its luma grey: 0.5·1 + 0.5·0.2126 = 0.6063 and 0.5·0.2126 = 0.1063. Tritone shadows
    // at luma 0.25 lie half way from black to the midtone colour. Invert HLS of (0.5, 0, 0) turns
    // lightness 0.25 into 0.75 and full saturation into none, a 0.75 grey. Without luminosity
    // preservation the photo filter expectations match a multiply by the density-weighted filter
    // colour, so grey 0.5 through blue gives (0, 0, 0.5).
    const test::ColorCase cases[] = {
        {"tint 100 is the luma grey", "fy.tint", effectContext({}), {1.0f, 0.0f, 0.0f}, {0.2126f, 0.2126f, 0.2126f}},
        {"tint 50 is half way",
         "fy.tint",
         effectContext({{"amountToTint", 50.0}}),
         {1.0f, 0.0f, 0.0f},
         {0.6063f, 0.1063f, 0.1063f}},
        {"tint runs past white above 1",
         "fy.tint",
         effectContext({{"mapWhiteTo", QColor(255, 0, 0)}}),
         {2.0f, 2.0f, 2.0f},
         {2.0f, 0.0f, 0.0f}},
        {"tritone midtones at luma one half", "fy.tritone", effectContext({}), {0.5f, 0.5f, 0.5f}, midtones},
        {"tritone shadows to midtones",
         "fy.tritone",
         effectContext({}),
         {0.25f, 0.25f, 0.25f},
         {midtones[0] / 2, midtones[1] / 2, midtones[2] / 2}},
        {"tritone half blended",
         "fy.tritone",
         effectContext({{"blendWithOriginal", 50.0}}),
         {0.5f, 0.5f, 0.5f},
         {(midtones[0] + 0.5f) / 2, (midtones[1] + 0.5f) / 2, (midtones[2] + 0.5f) / 2}},
        {"invert RGB, unclipped", "fy.invert", effectContext({}), {0.2f, 0.5f, 1.5f}, {0.8f, 0.5f, -0.5f}},
        {"invert RGB half blended is grey",
         "fy.invert",
         effectContext({{"blendWithOriginal", 50.0}}),
         {0.2f, 0.5f, 0.8f},
         {0.5f, 0.5f, 0.5f}},
        {"invert green only", "fy.invert", effectContext({{"channel", 2}}), {0.2f, 0.3f, 0.4f}, {0.2f, 0.7f, 0.4f}},
        {"invert hue of red is cyan",
         "fy.invert",
         effectContext({{"channel", 5}}),
         {1.0f, 0.0f, 0.0f},
         {0.0f, 1.0f, 1.0f}},
        {"invert lightness limits first",
         "fy.invert",
         effectContext({{"channel", 6}}),
         {2.0f, -1.0f, 0.0f},
         {1.0f, 0.0f, 0.0f}},
        {"invert HLS of dark red is a light grey",
         "fy.invert",
         effectContext({{"channel", 4}}),
         {0.5f, 0.0f, 0.0f},
         {0.75f, 0.75f, 0.75f}},
        {"invert luminance of black is white",
         "fy.invert",
         effectContext({{"channel", 9}}),
         {0.0f, 0.0f, 0.0f},
         {1.0f, 1.0f, 1.0f}},
        {"invert YIQ of grey",
         "fy.invert",
         effectContext({{"channel", 8}}),
         {0.25f, 0.25f, 0.25f},
         {0.75f, 0.75f, 0.75f}},
        {"photo filter at full density turns white into the filter",
         "fy.photoFilter",
         effectContext({{"density", 100.0}, {"preserveLuminosity", false}}),
         {1.0f, 1.0f, 1.0f},
         {236.0f / 255, 138.0f / 255, 0.0f}},
        {"photo filter deep blue preset",
         "fy.photoFilter",
         effectContext({{"filter", 16}, {"density", 100.0}, {"preserveLuminosity", false}}),
         {1.0f, 1.0f, 1.0f},
         {0.0f, 34.0f / 255, 205.0f / 255}},
        {"photo filter custom reads the colour",
         "fy.photoFilter",
         effectContext(
             {{"filter", 20}, {"color", QColor(0, 255, 0)}, {"density", 50.0}, {"preserveLuminosity", false}}),
         {1.0f, 1.0f, 1.0f},
         {0.5f, 1.0f, 0.5f}},
        {"photo filter index past the list is custom",
         "fy.photoFilter",
         effectContext(
             {{"filter", 99}, {"color", QColor(0, 0, 255)}, {"density", 100.0}, {"preserveLuminosity", false}}),
         {0.5f, 0.5f, 0.5f},
         {0.0f, 0.0f, 0.5f}},
    };
    test::expectColors(cases);
}

// With default settings the filter warms a mid grey (red above blue), yet its Rec. 709 luma stays
// 0.5.
TEST(TintInvertEffects, PhotoFilterKeepsLumaByDefault)
{
    const Rgb out = colorThrough("fy.photoFilter", effectContext({{"density", 100.0}}), {0.5f, 0.5f, 0.5f});
    EXPECT_GT(out[0], out[2]);
    EXPECT_NEAR(0.2126f * out[0] + 0.7152f * out[1] + 0.0722f * out[2], 0.5f, 1e-4f);
}

TEST(TintInvertEffects, InvertAlphaReachesTransparentPixels)
{
    // Pixel 0 stores premultiplied (0.05, 0.1, 0.2) at alpha 0.25, which is straight (0.2, 0.4,
    // 0.8); pixel 1 is fully transparent but keeps colour values.
    const core::FrameBuffer card = rowCard({{0.05f, 0.1f, 0.2f, 0.25f}, {0.3f, 0.2f, 0.1f, 0.0f}});
    const core::FrameBuffer out = applyEffect("fy.invert", card, effectContext({{"channel", 12}}));
    // The straight colour (0.2, 0.4, 0.8) stays and is premultiplied by the new alpha.
    EXPECT_TRUE(pixelNear(out, 0, 0, {0.15f, 0.3f, 0.6f, 0.75f}, 1e-5f));
    // The transparent pixel turns opaque black: its stored colour does not survive.
    EXPECT_TRUE(pixelNear(out, 1, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
    const core::FrameBuffer half =
        applyEffect("fy.invert", card, effectContext({{"channel", 12}, {"blendWithOriginal", 50.0}}));
    // Half blend mixes alpha 0 and 1 to 0.5, with the colour still black.
    EXPECT_TRUE(pixelNear(half, 1, 0, {0.0f, 0.0f, 0.0f, 0.5f}, 0.0f));
}

TEST(TintInvertEffects, InvertEffectRunsEachChannelsOwnInversion)
{
    // Straight (0.3, 0.8, 1.4) at alpha 0.5: each channel and blend must give invertChannel's colour, mixed back.
    const core::FrameBuffer card = test::solidCard(2, 1, {0.15f, 0.4f, 0.7f, 0.5f});
    const Rgb straight{0.3f, 0.8f, 1.4f};
    // Channels 0 to 11, each with no blend and with 40 % of the original mixed back.
    for (int channel = 0; channel <= 11; ++channel) {
        for (const double blend : {0.0, 40.0}) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", blend " << blend);
            std::array<float, 3> expected = straight;
            // invertChannel changes the straight colour in place and serves as the reference.
            invertChannel(channel, expected);
            const float w = float(blend / 100.0);
            for (int k = 0; k < 3; ++k)
                expected[k] = (expected[k] + (straight[k] - expected[k]) * w) * 0.5f;
            const core::FrameBuffer out =
                applyEffect("fy.invert", card, effectContext({{"channel", channel}, {"blendWithOriginal", blend}}));
            // Pixel 1 of the two identical pixels is checked; alpha must stay 0.5.
            EXPECT_TRUE(pixelNear(out, 1, 0, {expected[0], expected[1], expected[2], 0.5f}, 1e-6f));
        }
    }
}

TEST(TintInvertEffects, InvertChannelTwiceIsTheColourAgain)
{
    // RGB, single channels and the YIQ group are their own inverse without any limiting; YIQ only as far as its
    // three-decimal matrices agree.
    for (int channel : {0, 1, 2, 3, 8, 9, 10, 11}) {
        SCOPED_TRACE(channel);
        // Values outside 0..1 show that no limiting happens on the way.
        std::array<float, 3> colour{0.3f, -0.2f, 1.7f};
        invertChannel(channel, colour);
        invertChannel(channel, colour);
        // Channels 0 to 3 must come back within 1e-6; channels 8 to 11 only within 1e-2.
        EXPECT_TRUE(rgbNear(colour, {0.3f, -0.2f, 1.7f}, channel < 8 ? 1e-6f : 1e-2f));
    }
}

} // namespace
} // namespace qv::effects::detail
