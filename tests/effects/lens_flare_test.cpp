/*
 * Checks the lens flare effect through its preset table, the `flareLight` function and the
 * registered `fy.lensFlare` effect run by `applyEffect`. `ghostLight` takes the light of a preset
 * with its elements and subtracts the light of the same preset with none, which leaves the
 * elements' part alone. The tests compare that part with sums made from the preset's elements.
 * They check that lens types outside 0 to 2 give the default picture and that the flare adds light
 * and raises alpha. They also check that blending and zero brightness behave as stated and that a
 * half-resolution render matches the full-resolution formula.
 */
#include "effects/fx/lens_flare.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

namespace qv::effects::fx::lens_flare_test {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;

constexpr int kW = 80;
constexpr int kH = 60;
// The diagonal of 80 x 60 is sqrt(6400 + 3600) = 100, the diagonal handed to `flareLight` below.
const QSize kFrame(kW, kH);

// The ghosts' share of the light: the flare with its elements less the flare without them.
void ghostLight(int lensType, QPointF axis, double dx, double dy, float rgb[3])
{
    const LensPreset full = lensPreset(lensType);
    LensPreset bare = full;
    // Only the element list changes, so every other term of the preset cancels in a - b.
    bare.elements.clear();
    float a[3], b[3];
    flareLight(full, 100, axis, dx, dy, a);
    flareLight(bare, 100, axis, dx, dy, b);
    for (int c = 0; c < 3; ++c)
        rgb[c] = a[c] - b[c];
}

TEST(LensFlare, PresetsAndUnknownLensTypes)
{
    EXPECT_EQ(lensPreset(0).elements.size(), 7u);
    EXPECT_EQ(lensPreset(1).elements.size(), 4u);
    EXPECT_EQ(lensPreset(2).elements.size(), 3u);
    EXPECT_EQ(lensPreset(1).starStrength, 0.9f);
    EXPECT_EQ(lensPreset(2).anamorphicStrength, 1.0f);
    EXPECT_EQ(lensPreset(0).elements[3].shape, 2);

    const core::FrameBuffer input = test::gradientCard(kW, kH);
    // The render with no lens type set is the reference that every unknown type must reproduce
    // exactly.
    const core::FrameBuffer zoom = applyEffect("fy.lensFlare", input, effectContext({}, kFrame));
    for (const int type : {-1, 3, 1000}) {
        EXPECT_TRUE(
            test::samePixels(applyEffect("fy.lensFlare", input, effectContext({{"lensType", type}}, kFrame)), zoom))
            << type;
    }
    // Type 1 must differ from the default, so the equality above is not true of every type.
    EXPECT_FALSE(test::samePixels(applyEffect("fy.lensFlare", input, effectContext({{"lensType", 1}}, kFrame)), zoom));
}

TEST(LensFlare, CentredFlarePutsEveryGhostOnTheCentre)
{
    // No axis: the ghosts are discs around the centre, so their light depends on the distance alone.
    for (const int type : {0, 1, 2}) {
        const LensPreset preset = lensPreset(type);
        float expected[3] = {0, 0, 0};
        for (const LensElement& e : preset.elements) {
            // exp(-50) is about 2e-22, far below a float step next to 0.15, so the shape-1 factor
            // is 0.15 in practice.
            const float p = e.shape == 0 ? 1.0f : e.shape == 1 ? 0.15f + std::exp(-50.0f) : 0.45f;
            expected[0] += p * e.intensity * e.red;
            expected[1] += p * e.intensity * e.green;
            expected[2] += p * e.intensity * e.blue;
        }
        float centre[3];
        ghostLight(type, {}, 0, 0, centre);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], expected[c], 1e-4f) << type;
        float right[3], down[3];
        ghostLight(type, {}, 2.5, 0, right);
        // With no axis, a point 2.5 px to the right and one 2.5 px up must get the same light,
        // because only the distance counts.
        ghostLight(type, {}, 0, -2.5, down);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(right[c], down[c], 1e-5f) << type;
    }
    // Off centre, the ghosts move out along the axis: the first zoom ghost sits at 0.35 of it.
    float onGhost[3], atCentre[3];
    // The axis is 200 px long and 0.35 of it is 70, so the sample at dx = 70 lands on that ghost
    // while the centre gets almost nothing.
    ghostLight(0, QPointF(200, 0), 70, 0, onGhost);
    ghostLight(0, QPointF(200, 0), 0, 0, atCentre);
    EXPECT_GT(onGhost[2], 0.25f);
    EXPECT_LT(atCentre[2], 0.01f);
}

TEST(LensFlare, AddsLightAndRaisesAlpha)
{
    const core::FrameBuffer clear(kW, kH);
    const QPointF centre(30.5, 20.5);
    const core::FrameBuffer flare =
        applyEffect("fy.lensFlare", clear, effectContext({{"flareCenter", centre}}, kFrame));
    // The core is brighter than 1; alpha stops at 1.
    EXPECT_GT(pixelAt(flare, 30, 20)[0], 1.0f);
    // Colour can exceed 1 on a clear layer, but alpha is clamped at 1.
    EXPECT_EQ(pixelAt(flare, 30, 20)[3], 1.0f);
    const auto far = pixelAt(flare, 79, 59);
    EXPECT_GT(far[3], 0.0f);
    EXPECT_LT(far[3], 0.5f);
    // On a clear layer the alpha of a faint pixel is the largest of its three colour values.
    EXPECT_EQ(far[3], std::max({far[0], far[1], far[2]}));

    // On an opaque layer the light adds to the colours; blending keeps part of the original.
    const core::FrameBuffer input = test::solidCard(kW, kH, {0.1f, 0.2f, 0.3f, 1.0f});
    const core::FrameBuffer lit = applyEffect("fy.lensFlare", input, effectContext({{"flareCenter", centre}}, kFrame));
    const core::FrameBuffer halfLit = applyEffect(
        "fy.lensFlare", input, effectContext({{"flareCenter", centre}, {"blendWithOriginal", 50.0}}, kFrame));
    for (const auto& [x, y] : {std::pair{30, 20}, std::pair{5, 50}, std::pair{70, 10}}) {
        const auto l = pixelAt(flare, x, y);
        // The light is measured on the clear layer and then added to the solid colour, with alpha
        // staying 1.
        EXPECT_TRUE(test::pixelNear(lit, x, y, {0.1f + l[0], 0.2f + l[1], 0.3f + l[2], 1}, 1e-5f));
        // Blend 50 keeps half of the original, so each channel gets half of the added light.
        EXPECT_TRUE(test::pixelNear(halfLit, x, y, {0.1f + l[0] / 2, 0.2f + l[1] / 2, 0.3f + l[2] / 2, 1}, 1e-5f));
    }

    // Full blend and zero brightness must both return the input buffer itself, with the same data
    // pointer and no new pixels.
    for (const auto& params :
         {effectContext({{"blendWithOriginal", 100.0}}, kFrame), effectContext({{"flareBrightness", 0.0}}, kFrame)})
        EXPECT_EQ(applyEffect("fy.lensFlare", input, params).constData(), input.constData());
}

TEST(LensFlare, KeepsItsProportionsAtHalfResolution)
{
    core::EffectContext context = effectContext({}, QSize(kW / 2, kH / 2));
    // The half-size frame at scale 0.5 must look like the 80 x 60 flare read at half resolution.
    context.scale = 0.5;
    const core::FrameBuffer half = applyEffect("fy.lensFlare", core::FrameBuffer(kW / 2, kH / 2), context);
    // The full-resolution flare centred at (32, 21) of the 100 px diagonal, read at the same points of the picture.
    const LensPreset zoom = lensPreset(0);
    for (const auto& [x, y] : {std::pair{2, 3}, std::pair{16, 10}, std::pair{30, 25}, std::pair{35, 5}}) {
        float rgb[3];
        // Half-resolution pixel x covers full-resolution pixels 2x and 2x + 1, whose shared centre
        // is 2x + 1. For example, x = 16 gives 33 - 32 = 1 px from the flare centre.
        flareLight(zoom, 100, QPointF(8, 9), 2 * x + 1 - 32, 2 * y + 1 - 21, rgb);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixelAt(half, x, y)[c], rgb[c], 1e-5f * (1 + rgb[c])) << x << "," << y;
    }
}

} // namespace
} // namespace qv::effects::fx::lens_flare_test
