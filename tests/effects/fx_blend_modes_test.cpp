/*
 * Checks the blend-mode helpers: the list of mode names, the per-channel formulas, compositing a
 * colour onto a pixel at an opacity, the luminosity, saturation and HSL helpers, and mixing a
 * result back toward its original by a percentage.
 */
#include "effects/fx/blend_modes.h"

#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

namespace qv::effects::fx {
namespace {

void expectRgba(const Rgba& actual, const Rgba& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST(FxBlendModes, ChoicesStartWithNone)
{
    const QStringList choices = blendModeChoices();
    // The choice list is "None" followed by the 17 mode names, so a Blend value indexes it
    // directly.
    ASSERT_EQ(choices.size(), 18);
    EXPECT_EQ(choices.first(), QStringLiteral("None"));
    EXPECT_EQ(choices.at(int(Blend::multiply)), QStringLiteral("Multiply"));
    EXPECT_EQ(choices.last(), QStringLiteral("Luminosity"));
    EXPECT_EQ(blendModeNames().size(), 17);
}

TEST(FxBlendModes, SeparableChannels)
{
    struct Case
    {
        Blend mode;
        float base, blend, expected;
    };
    // Colour dodge keeps a base of 0 at 0 and colour burn keeps a base of 1 at 1, even at the
    // blend's extremes; hue, passed to the per-channel function, gives back the blend value.
    const Case cases[] = {
        {Blend::softLight, 0.2f, 0.75f, 0.324f}, {Blend::softLight, 0.64f, 0.75f, 0.72f},
        {Blend::colorDodge, 0.3f, 1.0f, 1.0f},   {Blend::colorDodge, 0.0f, 1.0f, 0.0f},
        {Blend::colorBurn, 0.3f, 0.0f, 0.0f},    {Blend::colorBurn, 1.0f, 0.0f, 1.0f},
        {Blend::overlay, 0.25f, 0.5f, 0.25f},    {Blend::hardLight, 0.5f, 0.75f, 0.75f},
        {Blend::exclusion, 0.5f, 0.5f, 0.5f},    {Blend::difference, 0.2f, 0.7f, 0.5f},
        {Blend::hue, 0.2f, 0.7f, 0.7f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(blendChannel(c.mode, c.base, c.blend), c.expected, 1e-5f) << int(c.mode) << " " << c.base;
}

TEST(FxBlendModes, PixelCompositing)
{
    const float white[3] = {1, 1, 1};
    const float colour[3] = {0.2f, 0.4f, 0.6f};
    const Rgba halfRed{0.5f, 0, 0, 0.5f};
    Rgba out;
    // The base is half-opaque red stored as 0.5, 0, 0: red comes out 0.5·1 + 0.5·(1×1) = 1 and
    // green 0.5·1 + 0.5·(0×1) = 0.5, fully opaque.
    blendPixel(Blend::multiply, halfRed, white, 1, out);
    expectRgba(out, {1, 0.5f, 0.5f, 1});
    // None ignores the base and gives the colour scaled by the opacity.
    blendPixel(Blend::none, halfRed, colour, 0.5f, out);
    expectRgba(out, {0.1f, 0.2f, 0.3f, 0.5f});
    blendPixel(Blend::normal, halfRed, colour, 1, out);
    expectRgba(out, {0.2f, 0.4f, 0.6f, 1});
    blendPixel(Blend::normal, halfRed, colour, 0, out);
    expectRgba(out, halfRed);
    // An alpha above 1 comes out unchanged.
    blendPixel(Blend::add, Rgba{0.1f, 0.1f, 0.1f, 1.5f}, colour, 1, out);
    expectRgba(out, {0.3f, 0.5f, 0.7f, 1.5f});
    // Over a transparent base every mode shows the colour at its opacity.
    blendPixel(Blend::luminosity, Rgba{}, colour, 0.5f, out);
    expectRgba(out, {0.1f, 0.2f, 0.3f, 0.5f});
    // Colour onto an opaque grey keeps the grey's luminosity.
    blendPixel(Blend::color, Rgba{0.5f, 0.5f, 0.5f, 1}, colour, 1, out);
    EXPECT_NEAR(0.3f * out.r + 0.59f * out.g + 0.11f * out.b, 0.5f, 1e-5f);
}

TEST(FxBlendModes, ColourHelpers)
{
    const float red[3] = {2, 0, 0};
    float out[3];
    // An out-of-range red is brought into 0..1 while its luminosity stays 0.5: 0.3·0.917 +
    // 0.59·0.321 + 0.11·0.321 ≈ 0.5.
    setLum(red, 0.5f, out);
    EXPECT_NEAR(out[0], 0.917f, 1e-3f);
    EXPECT_NEAR(out[1], 0.321f, 1e-3f);
    EXPECT_NEAR(out[2], 0.321f, 1e-3f);
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    // A grey has no spread between its channels, so the channels checked come out 0.
    setSat(grey, 0.7f, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);

    float h, s, l;
    // Hue is a fraction of a turn: green gives 1/3, and (1, 0, 0.5) gives 11/12.
    rgbToHsl(0, 1, 0, h, s, l);
    EXPECT_NEAR(h, 1.0f / 3, 1e-6f);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(l, 0.5f);
    rgbToHsl(1, 0, 0.5f, h, s, l);
    EXPECT_NEAR(h, 11.0f / 12, 1e-6f);
}

TEST(FxBlendModes, BlendWithOriginal)
{
    const core::FrameBuffer original = test::solidCard(4, 3, {1, 1, 1, 1});
    const core::FrameBuffer black = test::solidCard(4, 3, {0, 0, 0, 0});
    struct Case
    {
        double percent;
        float expected;
    };
    // The result starts as transparent black and the original is white, so each channel equals the
    // share mixed back: 150 acts as 100, and negative or NaN percentages leave the result
    // unchanged.
    for (const Case c : {Case{150, 1}, Case{25, 0.25f}, Case{0, 0}, Case{-10, 0}, Case{NAN, 0}}) {
        core::FrameBuffer result = black;
        blendWithOriginal(result, original, c.percent);
        EXPECT_TRUE(test::pixelNear(result, 3, 2, {c.expected, c.expected, c.expected, c.expected}, 1e-6f))
            << c.percent;
    }
    // A size mismatch or a null result is left untouched.
    core::FrameBuffer other = test::solidCard(2, 2, {0, 0, 0, 0});
    blendWithOriginal(other, original, 50);
    EXPECT_TRUE(test::pixelNear(other, 0, 0, {0, 0, 0, 0}, 0));
    core::FrameBuffer null;
    blendWithOriginal(null, original, 50);
    EXPECT_TRUE(null.isNull());
}

} // namespace
} // namespace qv::effects::fx
