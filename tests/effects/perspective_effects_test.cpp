/*
 * Tests the radial shadow and bevel-alpha effects through applyEffect and effectBounds on small
 * cards. For the radial shadow it checks how far bounds grow with resizing, softness, opacity and
 * light position. It also checks that an invisible shadow keeps or clears the layer, that
 * projection enlarges the layer away from the light, and that without projection the shadow shows
 * only beneath semi-transparent pixels. Its last shadow check is the glass-edge render, which
 * tints the shadow with the layer's colour. For bevel alpha it checks the no-op settings and that
 * lit and shaded edges fall on opposite sides.
 */
#include "effects/fx/perspective_effects.h"

#include "effects/fx/gaussian_blur.h"

#include "support/effect_fixtures.h"
#include "support/effects_colors.h"
#include "support/pixel_checks.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

namespace qv::effects::fx {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::kGrey;
using test::pixelAt;
using test::pixelNear;
using test::rectCard;
using test::samePixels;

TEST(RadialShadow, BoundsCoverTheEnlargedShadow)
{
    // Pairs a parameter set with the number of pixels effectBounds must report.
    struct Case
    {
        std::initializer_list<std::pair<const char*, QVariant>> params;
        int growth;
    };
    // The centre of the 1000 × 500 frame passed to every context below, so the far edges are 500
    // px away.
    const QPointF centre(500, 250);
    // With a centred light the growth is 51, one more than 10 % of 500. Softness 20 adds
    // blurRadius(10) on top. Opacity 0 needs no room unless the shadow is drawn alone.
    const Case cases[] = {
        {{{"resizeLayer", true}, {"lightSource", centre}}, 51},
        {{{"resizeLayer", false}, {"lightSource", centre}}, 0},
        // Only a context without the key falls back to resizing.
        {{{"lightSource", centre}}, 51},
        {{{"resizeLayer", true}, {"lightSource", centre}, {"softness", 20.0}}, 51 + blurRadius(10)},
        {{{"resizeLayer", true}, {"lightSource", centre}, {"opacity", 0.0}}, 0},
        {{{"resizeLayer", true}, {"lightSource", centre}, {"opacity", 0.0}, {"shadowOnly", true}}, 51},
        // A light in the corner pushes the shadow out on the far sides only: 1000 x 10 %.
        {{{"resizeLayer", true}, {"lightSource", QPointF(0, 0)}}, 101},
    };
    for (const Case& c : cases) {
        // The frame size matters because growth follows the distance from the light to the layer's
        // far edges.
        const core::EffectContext context = effectContext(c.params, QSize(1000, 500));
        EXPECT_EQ(effectBounds("fy.radialShadow", context), c.growth) << "growth " << c.growth;
    }
}

TEST(RadialShadow, InvisibleShadowKeepsTheInputOrClearsIt)
{
    const core::FrameBuffer card = test::gradientCard(24, 16);
    // At opacity 0 the layer comes back unchanged. With shadowOnly the result keeps the card's
    // size but every pixel is clear.
    const core::FrameBuffer kept = applyEffect("fy.radialShadow", card, effectContext({{"opacity", 0.0}}));
    EXPECT_TRUE(samePixels(kept, card));
    const core::FrameBuffer alone =
        applyEffect("fy.radialShadow", card, effectContext({{"opacity", 0.0}, {"shadowOnly", true}}));
    ASSERT_EQ(alone.size(), card.size());
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            ASSERT_TRUE(pixelNear(alone, x, y, {0, 0, 0, 0}, 0.0f)) << x << "," << y;
}

TEST(RadialShadow, EnlargesTheLayerAwayFromTheLight)
{
    // Projection distance 100 doubles the layer about the light at the top-left corner.
    const core::FrameBuffer card = rectCard(40, 40, QRect(10, 10, 4, 4), kGrey);
    const core::EffectContext context = effectContext({{"shadowOnly", true},
                                                       {"opacity", 100.0},
                                                       {"projectionDistance", 100.0},
                                                       {"lightSource", QPointF(0, 0)},
                                                       {"shadowColor", QColor(255, 0, 0)}});
    const core::FrameBuffer shadow = applyEffect("fy.radialShadow", card, context);
    for (int p : {21, 23, 26})
        EXPECT_TRUE(pixelNear(shadow, p, p, {1, 0, 0, 1})) << p;
    for (int p : {11, 18, 29})
        EXPECT_TRUE(pixelNear(shadow, p, p, {0, 0, 0, 0})) << p;
}

TEST(RadialShadow, WithoutProjectionShowsOnlyUnderSemiTransparentPixels)
{
    core::FrameBuffer card = rectCard(16, 16, QRect(2, 2, 6, 6), kGrey);
    // Pixel (10, 10) sits outside the opaque square. It holds colour 0.25 at alpha 0.5.
    float* half = card.scanLine(10) + 4 * 10;
    half[0] = half[1] = half[2] = 0.25f;
    half[3] = 0.5f;
    const core::FrameBuffer out =
        applyEffect("fy.radialShadow", card,
                    effectContext({{"opacity", 100.0}, {"projectionDistance", 0.0}, {"lightSource", QPointF(3, 3)}}));
    // Opaque pixels hide the shadow completely. Under the half-transparent pixel a black shadow of
    // alpha 0.5 shows through, giving alpha 0.5 + 0.5 × 0.5 = 0.75 with colour still 0.25. Pixels
    // outside the layer stay clear, because nothing is projected.
    EXPECT_TRUE(pixelNear(out, 4, 4, kGrey, 1e-6f));
    EXPECT_TRUE(pixelNear(out, 10, 10, {0.25f, 0.25f, 0.25f, 0.75f}, 1e-6f));
    EXPECT_TRUE(pixelNear(out, 12, 3, {0, 0, 0, 0}, 0.0f));
}

TEST(RadialShadow, GlassEdge)
{
    const core::FrameBuffer card = test::gradientCard(32, 24);
    // Glass-edge settings with softness and projection. Only the render mode and colour influence
    // vary between calls.
    const auto params = [](int render, double influence) {
        return effectContext({{"render", render},
                              {"colorInfluence", influence},
                              {"softness", 3.0},
                              {"projectionDistance", 20.0},
                              {"lightSource", QPointF(5, 4)}});
    };
    // Without colour influence it is the regular shadow.
    EXPECT_TRUE(samePixels(applyEffect("fy.radialShadow", card, params(1, 0)),
                           applyEffect("fy.radialShadow", card, params(0, 0))));

    // Full influence, no softness and no projection: the shadow takes the layer's own colour.
    const core::FrameBuffer red = rectCard(12, 12, QRect(3, 3, 5, 5), {1, 0, 0, 1});
    // At opacity 40 the red layer casts red at 0.4 coverage, stored premultiplied as {0.4, 0, 0,
    // 0.4}.
    const core::FrameBuffer glass = applyEffect("fy.radialShadow", red,
                                                effectContext({{"render", 1},
                                                               {"colorInfluence", 100.0},
                                                               {"projectionDistance", 0.0},
                                                               {"shadowOnly", true},
                                                               {"opacity", 40.0}}));
    EXPECT_TRUE(pixelNear(glass, 5, 5, {0.4f, 0, 0, 0.4f}, 1e-6f));
    EXPECT_TRUE(pixelNear(glass, 10, 10, {0, 0, 0, 0}, 0.0f));
}

TEST(BevelAlpha, NothingToDoReturnsTheInput)
{
    const core::FrameBuffer card = test::gradientCard(20, 10);
    // Either light intensity 0 or edge thickness 0 alone must return the input.
    for (const auto& [key, value] : {std::pair{"lightIntensity", 0.0}, std::pair{"edgeThickness", 0.0}})
        EXPECT_TRUE(samePixels(applyEffect("fy.bevelAlpha", card, effectContext({{key, value}})), card)) << key;
}

TEST(BevelAlpha, LightsTheUpperLeftEdgesAndShadesTheLowerRight)
{
    // A grey square covering 8 to 39 on a clear card. The edges tested are its top and left rows
    // against its bottom and right rows.
    const core::FrameBuffer card = rectCard(48, 48, QRect(8, 8, 32, 32), kGrey);
    const core::FrameBuffer out = applyEffect("fy.bevelAlpha", card, effectContext({}));
    ASSERT_EQ(out.size(), card.size());
    // The flat middle and the transparent surround are left alone.
    EXPECT_TRUE(pixelNear(out, 24, 24, kGrey, 1e-5f));
    EXPECT_TRUE(pixelNear(out, 2, 2, {0, 0, 0, 0}, 0.0f));
    // Top and left edges brighten above 0.55.
    for (const auto& [x, y] : {std::pair{24, 8}, std::pair{8, 24}}) {
        const test::Rgba p = pixelAt(out, x, y);
        EXPECT_GT(p[0], 0.55f) << x << "," << y;
        EXPECT_EQ(p[3], 1.0f);
    }
    // Bottom and right edges darken below 0.45. Alpha stays 1 on both sides.
    for (const auto& [x, y] : {std::pair{24, 39}, std::pair{39, 24}}) {
        const test::Rgba p = pixelAt(out, x, y);
        EXPECT_LT(p[0], 0.45f) << x << "," << y;
        EXPECT_EQ(p[3], 1.0f);
    }
}

} // namespace
} // namespace qv::effects::fx
