/*
 * Checks the colour effects "fy.hueSaturation", "fy.blackAndWhite", "fy.colorBalance" and
 * "fy.vibrance" by passing single RGB colours through colorThrough and comparing results with
 * rgbNear. Most cases sit in one ColorCase table, each holding a label, an effect id, its context,
 * an input and the expected output; expectColors runs every row. The other tests check properties
 * rather than fixed outputs: how the tint behaves, that luma is preserved, and that no output
 * channel goes negative. luma weighs the channels with the Rec. 709 coefficients, which several
 * expectations rely on.
 */
#include "support/color_checks.h"
#include "support/effect_fixtures.h"

#include <QColor>

#include <gtest/gtest.h>

namespace qv::effects::detail {
namespace {

using test::colorThrough;
using test::effectContext;
using test::Rgb;
using test::rgbNear;

// Rec. 709 weights. For example, pure red gives 0.2126, which is the grey the vibrance saturation
// -100 case expects.
float luma(const Rgb& c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

TEST(HueEffects, ColoursTheyRecompute)
{
    // Several inputs go above 1, such as 2.0, 3.0 and 4.0. Their expected outputs stay above 1
    // too, so these effects must not clip high-range values. For example, lightness -50 takes (4,
    // 2, 0) to (2, 1, 0).
    const test::ColorCase cases[] = {
        {"saturation 100 saturates fully",
         "fy.hueSaturation",
         effectContext({{"masterSaturation", 100.0}}),
         {0.6f, 0.4f, 0.4f},
         {1.0f, 0.0f, 0.0f}},
        {"saturation -100 greys",
         "fy.hueSaturation",
         effectContext({{"masterSaturation", -100.0}}),
         {0.6f, 0.4f, 0.4f},
         {0.5f, 0.5f, 0.5f}},
        {"hue 180 turns over the largest channel",
         "fy.hueSaturation",
         effectContext({{"masterHue", 180.0}}),
         {2.0f, 1.0f, 0.0f},
         {0.0f, 1.0f, 2.0f}},
        {"hue -240 equals 120",
         "fy.hueSaturation",
         effectContext({{"masterHue", -240.0}}),
         {1.0f, 0.0f, 0.0f},
         {0.0f, 1.0f, 0.0f}},
        {"lightness 100 whitens",
         "fy.hueSaturation",
         effectContext({{"masterLightness", 100.0}}),
         {0.2f, 0.7f, 0.0f},
         {1.0f, 1.0f, 1.0f}},
        {"lightness -100 blackens",
         "fy.hueSaturation",
         effectContext({{"masterLightness", -100.0}}),
         {0.2f, 0.7f, 1.0f},
         {0.0f, 0.0f, 0.0f}},
        {"lightness -50 on a bright colour keeps its factor",
         "fy.hueSaturation",
         effectContext({{"masterLightness", -50.0}}),
         {4.0f, 2.0f, 0.0f},
         {2.0f, 1.0f, 0.0f}},
        {"colorize defaults tint grey red",
         "fy.hueSaturation",
         effectContext({{"colorize", true}}),
         {0.5f, 0.5f, 0.5f},
         {0.625f, 0.375f, 0.375f}},
        {"colorize hue -90 is 270",
         "fy.hueSaturation",
         effectContext({{"colorize", true}, {"colorizeHue", -90.0}, {"colorizeSaturation", 100.0}}),
         {0.5f, 0.5f, 0.5f},
         {0.5f, 0.0f, 1.0f}},
        {"black and white red", "fy.blackAndWhite", effectContext({}), {1.0f, 0.0f, 0.0f}, {0.4f, 0.4f, 0.4f}},
        {"black and white yellow", "fy.blackAndWhite", effectContext({}), {1.0f, 1.0f, 0.0f}, {0.6f, 0.6f, 0.6f}},
        {"black and white blue", "fy.blackAndWhite", effectContext({}), {0.0f, 0.0f, 1.0f}, {0.2f, 0.2f, 0.2f}},
        {"black and white cyan", "fy.blackAndWhite", effectContext({}), {0.0f, 1.0f, 1.0f}, {0.6f, 0.6f, 0.6f}},
        {"black and white bright white", "fy.blackAndWhite", effectContext({}), {2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f}},
        {"black and white with a negative weight floors at 0",
         "fy.blackAndWhite",
         effectContext({{"reds", -200.0}}),
         {1.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f}},
        {"colour balance shadow red on black",
         "fy.colorBalance",
         effectContext({{"shadowRed", 100.0}}),
         {0.0f, 0.0f, 0.0f},
         {0.7f, 0.0f, 0.0f}},
        {"colour balance shadow red spares white",
         "fy.colorBalance",
         effectContext({{"shadowRed", 100.0}}),
         {1.0f, 1.0f, 1.0f},
         {1.0f, 1.0f, 1.0f}},
        {"colour balance highlight blue on bright white",
         "fy.colorBalance",
         effectContext({{"hilightBlue", -100.0}}),
         {3.0f, 3.0f, 3.0f},
         {3.0f, 3.0f, 0.9f}},
        {"vibrance lifts a dull colour",
         "fy.vibrance",
         effectContext({{"vibrance", 100.0}}),
         {0.5f, 0.4f, 0.4f},
         {0.5630f, 0.3830f, 0.3830f}},
        {"saturation -100 is the luma grey",
         "fy.vibrance",
         effectContext({{"saturation", -100.0}}),
         {1.0f, 0.0f, 0.0f},
         {0.2126f, 0.2126f, 0.2126f}},
    };
    test::expectColors(cases);
}

TEST(HueEffects, BlackAndWhiteTintRunsThroughTheTintColour)
{
    // The tint colour's Rec. 709 luma sets the grey level that should map exactly onto the tint.
    const QColor tint(225, 211, 179);
    const Rgb tintRgb{float(tint.redF()), float(tint.greenF()), float(tint.blueF())};
    const float tintLuma = luma(tintRgb);
    const core::EffectContext context = effectContext({{"tint", true}});
    // A grey at the tint's own luma becomes the tint colour; black and white stay.
    EXPECT_TRUE(rgbNear(colorThrough("fy.blackAndWhite", context, {tintLuma, tintLuma, tintLuma}), tintRgb));
    EXPECT_TRUE(rgbNear(colorThrough("fy.blackAndWhite", context, {0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(rgbNear(colorThrough("fy.blackAndWhite", context, {1.0f, 1.0f, 1.0f}), {1.0f, 1.0f, 1.0f}));
    // Above white the white end scales.
    EXPECT_TRUE(rgbNear(colorThrough("fy.blackAndWhite", context, {2.0f, 2.0f, 2.0f}), {2.0f, 2.0f, 2.0f}));
}

TEST(HueEffects, PreserveLuminosityAndNoNegativeChannels)
{
    // A mid grey pushed to red by the midtones keeps its luma.
    const Rgb balanced = colorThrough(
        "fy.colorBalance", effectContext({{"midtoneRed", 100.0}, {"preserveLuminosity", true}}), {0.5f, 0.5f, 0.5f});
    // Red must end up above green, proving the push took effect, while luma stays at 0.5 within
    // 1e-4.
    EXPECT_GT(balanced[0], balanced[1]);
    EXPECT_NEAR(luma(balanced), 0.5f, 1e-4f);

    // The input has a negative red channel of -0.5. Under raised vibrance, raised saturation, and
    // a mix of lowered vibrance with raised saturation, every output channel must be at least 0.
    for (const auto& params : {effectContext({{"vibrance", 100.0}}), effectContext({{"saturation", 100.0}}),
                               effectContext({{"vibrance", -100.0}, {"saturation", 50.0}})}) {
        const Rgb out = colorThrough("fy.vibrance", params, {-0.5f, 0.1f, 1.0f});
        for (float v : out)
            EXPECT_GE(v, 0.0f);
    }
}

} // namespace
} // namespace qv::effects::detail
