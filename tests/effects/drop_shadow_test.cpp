/*
 * Checks the fy.dropShadow effect through applyEffect: how far it grows the bounds, where
 * direction and distance put the shadow, how opacity, shadow colour and shadowOnly change the
 * output, that softness blurs the shadow, that a set cancel flag gives a null buffer, and that
 * compositeShadow needs one matte value per input pixel.
 */
#include "effects/fx/drop_shadow.h"

#include "effects/fx/gaussian_blur.h"
#include "effects/fx/rgba.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"
#include "support/qt_printers.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qv::effects::fx {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

constexpr test::Rgba kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// The shadow alone at full opacity, with no softness.
core::EffectContext shadowOnly(double direction, double distance)
{
    return effectContext({{"shadowOnly", true}, {"opacity", 100.0}, {"direction", direction}, {"distance", distance}});
}

// The alpha of every pixel whose alpha is not 0, as "x,y=a" items.
QString visible(const core::FrameBuffer& buffer)
{
    // Pixels are listed row by row, left to right, with alpha printed to four significant digits,
    // so a buffer with nothing visible gives an empty string.
    QStringList items;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            const float a = pixelAt(buffer, x, y)[3];
            if (a != 0.0f)
                items.append(QStringLiteral("%1,%2=%3").arg(x).arg(y).arg(double(a), 0, 'g', 4));
        }
    }
    return items.join(u' ');
}

TEST(DropShadow, BoundsReachTheShadow)
{
    struct Case
    {
        std::initializer_list<std::pair<const char*, QVariant>> params;
        int growth;
    };
    // A transparent shadow colour still grows the bounds as much as the default does, zero opacity
    // grows them not at all, and softness 20 adds the blur radius for 10, half its value.
    const Case cases[] = {
        {{}, 6},
        {{{"shadowColor", QColor(0, 0, 0, 0)}}, 6},
        {{{"opacity", 0.0}}, 0},
        {{{"distance", 5.5}, {"softness", 20.0}}, 7 + blurRadius(10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectBounds("fy.dropShadow", effectContext(c.params)), c.growth);
}

TEST(DropShadow, DirectionAndDistanceMoveTheShadow)
{
    const core::FrameBuffer input = test::impulseCard(16, 10, 3, 3, kWhite);
    // The lit pixel sits at (3,3). Direction 90 moves the shadow along +x, 180 along +y, -90 along
    // -x and 0 along -y, so 3 + 5 gives column 8 here.
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", input, shadowOnly(90, 5))), QStringLiteral("8,3=1"));
    // A fractional distance splits the alpha: 3 + 5.5 = 8.5 puts half in column 8 and half in
    // column 9.
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", input, shadowOnly(90, 5.5))), QStringLiteral("8,3=0.5 9,3=0.5"));
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", input, shadowOnly(180, 2))), QStringLiteral("3,5=1"));
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", input, shadowOnly(-90, 3))), QStringLiteral("0,3=1"));
    // 3 − 1.25 = 1.75 puts a quarter of the alpha in row 1 and three quarters in row 2.
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", input, shadowOnly(0, 1.25))), QStringLiteral("3,1=0.25 3,2=0.75"));
    // An offset further than the buffer plus two pixels leaves nothing, however wide the layer.
    const core::FrameBuffer wide = test::solidCard(16, 10, kWhite);
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", wide, shadowOnly(90, 18.5))), QString());
    // Called directly, the shift helper also leaves every alpha at zero for NaN and infinite
    // offsets.
    for (const double d : {18.5, double(NAN), double(INFINITY)}) {
        for (const float a : shiftedAlpha(wide, d, 0))
            ASSERT_EQ(a, 0.0f) << d;
    }
}

TEST(DropShadow, OpacityAndShadowOnly)
{
    const core::FrameBuffer input = test::gradientCard(12, 8);
    // Equal data pointers show that zero opacity hands back a buffer sharing the input's pixel
    // storage.
    EXPECT_EQ(applyEffect("fy.dropShadow", input, effectContext({{"opacity", 0.0}})).constData(), input.constData());
    EXPECT_EQ(visible(applyEffect("fy.dropShadow", input, effectContext({{"opacity", 0.0}, {"shadowOnly", true}}))),
              QString());
    EXPECT_EQ(applyEffect("fy.dropShadow", input, effectContext({{"shadowColor", QColor(0, 0, 0, 0)}})).constData(),
              input.constData());

    // No offset: the shadow shows only through the layer's partly transparent pixels, in the shadow colour scaled
    // by its alpha and the opacity.
    core::FrameBuffer layer = test::solidCard(2, 1, {0.25f, 0.25f, 0.25f, 0.5f});
    // Floats 4 to 7 are the second pixel's four channels, so that pixel becomes opaque white.
    layer.scanLine(0)[4] = layer.scanLine(0)[5] = layer.scanLine(0)[6] = layer.scanLine(0)[7] = 1.0f;
    const core::FrameBuffer output =
        applyEffect("fy.dropShadow", layer,
                    effectContext({{"distance", 0.0}, {"opacity", 100.0}, {"shadowColor", QColor(255, 0, 0, 128)}}));
    // The shadow under the first pixel has alpha 0.5 from the layer times 128/255 from the colour,
    // and shows through 1 − 0.5 of the layer: e ≈ 0.1255, added to red and alpha only because the
    // shadow is pure red.
    const float e = 0.5f * (128 / 255.0f) * 0.5f;
    EXPECT_TRUE(pixelNear(output, 0, 0, {0.25f + e, 0.25f, 0.25f, 0.5f + e}, 1e-5f));
    EXPECT_TRUE(pixelNear(output, 1, 0, kWhite, 0));
}

TEST(DropShadow, SoftnessBlursByHalfItsValue)
{
    const core::FrameBuffer input = test::impulseCard(41, 41, 20, 20, kWhite);
    const core::FrameBuffer soft =
        applyEffect("fy.dropShadow", input,
                    effectContext({{"shadowOnly", true}, {"opacity", 100.0}, {"distance", 0.0}, {"softness", 8.0}}));
    std::vector<float> expected(41 * 41, 0.0f);
    expected[20 * 41 + 20] = 1.0f;
    // The reference is the impulse blurred with 4.0 in both directions, half the softness of 8.
    ASSERT_TRUE(gaussianBlur(expected.data(), 41, 41, 1, 4.0, 4.0, nullptr));
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{24, 20}, std::pair{17, 26}})
        EXPECT_NEAR(pixelAt(soft, x, y)[3], expected[y * 41 + x], 1e-6f) << x << "," << y;

    // With the cancel flag already set before the call and softness 8, the effect returns a null
    // buffer.
    std::atomic<bool> cancel{true};
    core::EffectContext context = effectContext({{"softness", 8.0}});
    context.cancel = &cancel;
    EXPECT_TRUE(applyEffect("fy.dropShadow", input, context).isNull());
}

TEST(DropShadow, CompositeShadowNeedsAMatteOfTheInputsSize)
{
    const core::FrameBuffer input = test::solidCard(3, 2, {0, 0, 0, 0});
    const Rgba blue{0, 0, 1, 1};
    // Five matte values for a 3 × 2 input give a null buffer.
    EXPECT_TRUE(compositeShadow(input, std::vector<float>(5, 1.0f), blue, 1.0f, true).isNull());
    // Pixel (1,0): matte 0.5 times opacity 0.5 gives 0.25 of blue; pixel (2,0): matte 2 acts as 1,
    // giving 0.5; pixel (0,1): matte −1 leaves it transparent.
    const core::FrameBuffer output = compositeShadow(input, {0, 0.5f, 2.0f, -1, 1, 1}, blue, 0.5f, false);
    EXPECT_TRUE(pixelNear(output, 1, 0, {0, 0, 0.25f, 0.25f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 2, 0, {0, 0, 0.5f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 0, 1, {0, 0, 0, 0}, 0));
}

} // namespace
} // namespace qv::effects::fx
