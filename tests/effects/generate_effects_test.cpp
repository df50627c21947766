/*
 * Exercises the eight effects of the Generate category through the registry and applyEffect. It
 * covers their registered parameters, null and cancelled renders, and the opacity-zero shortcuts.
 * It also checks how the frame size and origin in the effect context limit drawing, including
 * fractional frame edges. Further tests cover checkerboard, grid and circle edges with one-pixel
 * antialiasing and feathering, the fill effect, and the cellSize and blendParam helpers. Contexts
 * come from effectContext(params, frameSize). With no frame size passed, a test relies on the
 * helper's defaults.
 */
#include "effects/fx/generate_effects.h"
#include "effects/fx/generate_template.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace qv::effects::fx::generate_effects_test {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// Most tests pass kFrame, which equals the buffer size, so the frame covers the whole buffer
// unless a test passes a smaller size.
constexpr int kW = 40;
constexpr int kH = 30;
const QSize kFrame(kW, kH);
const QColor kWhite(255, 255, 255);

// The three shape generators share anchor, cell, opacity and frame rules, so several tests run all
// three the same way.
const char* const kShapes[] = {"fy.checkerboard", "fy.grid", "fy.circle"};

TEST(GenerateEffects, CategoryHoldsTheEightEffects)
{
    // The registry is empty for this category until the built-ins are registered, so this call
    // must come before any lookup.
    registerBuiltInEffects();
    std::set<QString> ids;
    for (const core::EffectDescriptor& descriptor : EffectRegistry::instance().descriptors()) {
        if (descriptor.category != QStringLiteral("Generate"))
            continue;
        ids.insert(descriptor.id);
        EXPECT_FALSE(descriptor.growsBounds) << descriptor.id.toStdString();
        EXPECT_FALSE(descriptor.timeDependent) << descriptor.id.toStdString();
    }
    const std::set<QString> expected{"fy.fill",         "fy.gradientRamp", "fy.fourColorGradient",
                                     "fy.fractalNoise", "fy.checkerboard", "fy.grid",
                                     "fy.circle",       "fy.lensFlare"};
    EXPECT_EQ(ids, expected);

    const EffectRegistry& registry = EffectRegistry::instance();
    // The key strings are compared verbatim, spacing included, so reordering or renaming a
    // parameter fails here.
    EXPECT_EQ(test::paramKeys(*registry.descriptor(QStringLiteral("fy.grid"))),
              QStringLiteral("anchor sizeFrom corner width height border feather featherWidth featherHeight  "
                             "invertGrid color opacity blendingMode"));
    EXPECT_EQ(test::paramKeys(*registry.descriptor(QStringLiteral("fy.checkerboard"))),
              QStringLiteral("anchor sizeFrom corner width height feather featherWidth featherHeight  color opacity "
                             "blendingMode"));
    const core::EffectDescriptor* checkerboard = registry.descriptor(QStringLiteral("fy.checkerboard"));
    // By the key order above, index 1 is sizeFrom and index 3 is width. The checkerboard's width
    // scales with resolution, and the grid's width defaults to 32.
    EXPECT_EQ(checkerboard->params.at(1).defaultValue.toInt(), 1);
    EXPECT_TRUE(checkerboard->params.at(3).scalesWithResolution);
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.grid"))->params.at(3).defaultValue.toDouble(), 32);
    EXPECT_EQ(registry.descriptor(QStringLiteral("fy.circle"))->params.at(2).options.size(), 5);
    const core::EffectDescriptor* fractal = registry.descriptor(QStringLiteral("fy.fractalNoise"));
    // The last fractal-noise parameter has 18 options and defaults to index 1.
    EXPECT_EQ(fractal->params.back().options.size(), 18);
    EXPECT_EQ(fractal->params.back().defaultValue.toInt(), 1);
}

TEST(GenerateEffects, EmptyInputAndNothingToDraw)
{
    // A null input gives a null output for every effect in the category, before any parameter is
    // read.
    for (const char* id : {"fy.fill", "fy.gradientRamp", "fy.fourColorGradient", "fy.fractalNoise", "fy.checkerboard",
                           "fy.grid", "fy.circle", "fy.lensFlare"})
        EXPECT_TRUE(applyEffect(id, core::FrameBuffer(), effectContext({}, kFrame)).isNull()) << id;

    // Opacity 0 under a mode other than "None" keeps the input itself.
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    for (const char* id : {"fy.checkerboard", "fy.grid", "fy.circle", "fy.fourColorGradient", "fy.fractalNoise"}) {
        const core::FrameBuffer output =
            applyEffect(id, input, effectContext({{"opacity", 0.0}, {"blendingMode", 3}}, kFrame));
        // Equal data pointers mean the output shares the input's pixels rather than holding a
        // drawn copy.
        EXPECT_EQ(output.constData(), input.constData()) << id;
    }
    EXPECT_EQ(applyEffect("fy.fill", input, effectContext({{"opacity", 0.0}}, kFrame)).constData(), input.constData());
}

TEST(GenerateEffects, OpacityZeroUnderNoneClearsOnlyTheFrame)
{
    // The layer's picture is the left half of the buffer.
    const core::FrameBuffer input = test::solidCard(kW, kH, {0.2f, 0.4f, 0.6f, 1.0f});
    for (const char* id : kShapes) {
        const core::FrameBuffer output =
            applyEffect(id, input, effectContext({{"opacity", 0.0}, {"blendingMode", 0}}, QSize(kW / 2, kH)));
        EXPECT_TRUE(pixelNear(output, 0, 0, {0, 0, 0, 0}, 0)) << id;
        EXPECT_TRUE(pixelNear(output, kW / 2 - 1, kH - 1, {0, 0, 0, 0}, 0)) << id;
        EXPECT_TRUE(pixelNear(output, kW / 2, 0, {0.2f, 0.4f, 0.6f, 1.0f}, 0)) << id;
    }
}

TEST(GenerateEffects, BufferOutsideThePictureComesBackEqual)
{
    const core::FrameBuffer input = test::gradientCard(24, 16);
    for (const char* id : kShapes) {
        for (const QPointF origin : {QPointF(500, 0), QPointF(-30, 5), QPointF(0, 30.5)}) {
            core::EffectContext context = effectContext({{"opacity", 60.0}}, kFrame);
            // The origin places the buffer's top-left corner in frame coordinates. Each origin
            // here puts the whole 24 x 16 buffer right of, left of or below the 40 x 30 frame.
            // Opacity 60 keeps the opacity-zero shortcut out of play.
            context.origin = origin;
            EXPECT_TRUE(test::samePixels(applyEffect(id, input, context), input)) << id << " " << origin.x();
        }
    }
}

TEST(GenerateEffects, FractionalFrameEdgesBlendPartly)
{
    // A circle covering everything paints opaque white under "None"; the frame ends half-way through column 9 and
    // three quarters into row 5.
    const core::FrameBuffer input = test::solidCard(16, 12, {0, 0, 0.4f, 0.4f});
    core::EffectContext context = effectContext({{"radius", 1000.0}}, QSize(10, 6));
    // With origin (0.5, 0.25), buffer column 9 spans 9.5 to 10.5 and row 5 spans 5.25 to 6.25 in
    // frame coordinates. That gives coverage 0.5 and 0.75, and 0.375 at the corner pixel (9, 5).
    context.origin = QPointF(0.5, 0.25);
    const core::FrameBuffer output = applyEffect("fy.circle", input, context);
    EXPECT_TRUE(pixelNear(output, 0, 0, {1, 1, 1, 1}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 8, 3, {1, 1, 1, 1}, 1e-6f));
    // White at coverage 0.5 over (0, 0, 0.4, 0.4): red is 0.5 * 1 + 0.5 * 0 = 0.5, and blue is 0.5
    // + 0.5 * 0.4 = 0.7.
    EXPECT_TRUE(pixelNear(output, 9, 3, {0.5f, 0.5f, 0.7f, 0.7f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 3, 5, {0.75f, 0.75f, 0.85f, 0.85f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 9, 5, {0.375f, 0.375f, 0.625f, 0.625f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 10, 3, {0, 0, 0.4f, 0.4f}, 0));
    EXPECT_TRUE(pixelNear(output, 3, 6, {0, 0, 0.4f, 0.4f}, 0));
}

TEST(GenerateEffects, CheckerboardCellsAndOnePixelAntialiasing)
{
    const core::FrameBuffer input(kW, kH);
    // The checkerboard's default cell comes from the width slider (8 px); the anchor sits half-way into column 4.
    const core::FrameBuffer output =
        applyEffect("fy.checkerboard", input, effectContext({{"anchor", QPointF(4.5, 0)}}, kFrame));
    struct Case
    {
        int x, y;
        float v;
    };
    // Cell edges fall at x = 4.5, 12.5 and so on, so pixels 4 and 12 are half covered. Row 9 lies
    // in the next row of cells, where the pattern flips: pixel 5 turns 0 and pixel 13 turns 1.
    for (const Case c : {Case{3, 2, 0}, Case{4, 2, 0.5f}, Case{5, 2, 1}, Case{12, 2, 0.5f}, Case{13, 2, 0},
                         Case{5, 9, 0}, Case{13, 9, 1}, Case{12, 9, 0.5f}})
        EXPECT_TRUE(pixelNear(output, c.x, c.y, {c.v, c.v, c.v, c.v}, 1e-6f)) << c.x << "," << c.y;

    // Feathering spreads the edge over more pixels.
    const core::FrameBuffer feathered = applyEffect(
        "fy.checkerboard", input, effectContext({{"anchor", QPointF(4.5, 0)}, {"featherWidth", 2.0}}, kFrame));
    // These values lie on a linear ramp 3 px wide centred on x = 4.5. Centres 3.5 and 5.5 are one
    // pixel from the edge, giving 0.5 minus and plus 1/3.
    EXPECT_NEAR(pixelAt(feathered, 3, 2)[3], 1.0f / 6, 1e-6f);
    EXPECT_NEAR(pixelAt(feathered, 5, 2)[3], 5.0f / 6, 1e-6f);
}

TEST(GenerateEffects, CellSizeFollowsEachEffectsDefaults)
{
    const QPointF anchor(10, 10);
    double w = 0, h = 0;
    core::EffectContext context = effectContext({{"corner", QPointF(13, 4)}}, QSize(100, 100));
    // The first CellDefaults field picks the size mode when the context has no sizeFrom. Mode 0
    // measures from anchor to corner: |13 - 10| = 3 and |4 - 10| = 6. Mode 1 gives the 8 by 8
    // defaults.
    cellSize(context, anchor, CellDefaults{0, 32, 24}, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 6);
    cellSize(context, anchor, CellDefaults{1, 8, 8}, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // sizeFrom in the params overrides the default mode. The missing width falls back to 32, and a
    // zero height is held at 0.001.
    context.params.insert(QStringLiteral("sizeFrom"), 2);
    context.params.insert(QStringLiteral("height"), 0.0);
    cellSize(context, anchor, CellDefaults{0, 32, 24}, w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 0.001);
    // The corner on the anchor: a degenerate cell, held to the smallest size.
    context = effectContext({{"corner", QPointF(10, 10)}}, QSize(100, 100));
    cellSize(context, anchor, CellDefaults{}, w, h);
    EXPECT_EQ(w, 0.001);

    // Out-of-range indices clamp to the ends of the list. A NaN or missing value takes the default
    // index passed as the second argument.
    EXPECT_EQ(blendParam(effectContext({{"blendingMode", 40}}), 0), Blend::luminosity);
    EXPECT_EQ(blendParam(effectContext({{"blendingMode", -3}}), 1), Blend::none);
    EXPECT_EQ(blendParam(effectContext({{"blendingMode", NAN}}), 1), Blend::normal);
    EXPECT_EQ(blendParam(effectContext({}), 4), Blend::screen);
}

TEST(GenerateEffects, GridLinesAndInversion)
{
    // Lines 2 px wide centred on the anchor's row and column, every 10 px.
    const core::FrameBuffer input(kW, kH);
    // The border of 2 centred on the anchor makes lines span 9 to 11, 19 to 21 and so on, so
    // pixels 9, 10, 19 and 20 lie on lines while pixel 11 does not.
    const auto params = [](bool invert) {
        return effectContext({{"anchor", QPointF(10, 10)},
                              {"sizeFrom", 2},
                              {"width", 10.0},
                              {"height", 10.0},
                              {"border", 2.0},
                              {"invertGrid", invert}},
                             kFrame);
    };
    const core::FrameBuffer grid = applyEffect("fy.grid", input, params(false));
    const core::FrameBuffer inverted = applyEffect("fy.grid", input, params(true));
    struct Case
    {
        int x, y;
        float v;
    };
    for (const Case c : {Case{9, 4, 1}, Case{10, 4, 1}, Case{20, 25, 1}, Case{4, 19, 1}, Case{4, 4, 0}, Case{15, 15, 0},
                         Case{11, 15, 0}}) {
        EXPECT_TRUE(pixelNear(grid, c.x, c.y, {c.v, c.v, c.v, c.v}, 1e-6f)) << c.x << "," << c.y;
        const float u = 1 - c.v;
        // Inversion is checked as exactly 1 minus the plain grid's value at the same pixel.
        EXPECT_TRUE(pixelNear(inverted, c.x, c.y, {u, u, u, u}, 1e-6f)) << c.x << "," << c.y;
    }
}

TEST(GenerateEffects, CircleEdgesAndSwappedEdgeRadius)
{
    const core::FrameBuffer input(kW, kH);
    const QPointF centre(20, 15);
    const core::FrameBuffer ring =
        applyEffect("fy.circle", input,
                    effectContext({{"center", centre}, {"radius", 6.0}, {"edge", 1}, {"edgeRadius", 12.0}}, kFrame));
    const core::FrameBuffer swapped =
        applyEffect("fy.circle", input,
                    effectContext({{"center", centre}, {"radius", 12.0}, {"edge", 1}, {"edgeRadius", 6.0}}, kFrame));
    // The ring runs from the smaller to the larger of radius and edge radius, so the two orders
    // give identical pixels. Pixel 29's centre lies 9.5 from the centre (inside the ring) and
    // pixel 33's lies 13.5 (outside).
    EXPECT_TRUE(test::samePixels(ring, swapped));
    EXPECT_TRUE(pixelNear(ring, 20, 15, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(ring, 29, 15, {1, 1, 1, 1}, 0));
    EXPECT_TRUE(pixelNear(ring, 33, 15, {0, 0, 0, 0}, 0));
    // Hard edges still antialias over one pixel: pixel centres 9.5, 10.5 and 10 from the centre at radius 10.
    const core::FrameBuffer disc =
        applyEffect("fy.circle", input, effectContext({{"center", QPointF(20, 15.5)}, {"radius", 10.0}}, kFrame));
    EXPECT_NEAR(pixelAt(disc, 29, 15)[3], 1.0f, 1e-6f);
    EXPECT_NEAR(pixelAt(disc, 30, 15)[3], 0.0f, 1e-6f);
    const core::FrameBuffer offCentre =
        applyEffect("fy.circle", input, effectContext({{"center", QPointF(20.5, 15.5)}, {"radius", 10.0}}, kFrame));
    EXPECT_NEAR(pixelAt(offCentre, 30, 15)[3], 0.5f, 1e-6f);

    // Thickness: a ring from radius - thickness out to the radius; inverted, the rest of the frame.
    const core::FrameBuffer thick = applyEffect(
        "fy.circle", input,
        effectContext({{"center", centre}, {"radius", 10.0}, {"edge", 2}, {"thickness", 4.0}, {"invertCircle", true}},
                      kFrame));
    // The ring spans radii 6 to 10, inverted. Pixel 27 at distance 7.5 is cleared, while distances
    // 0.5 and 15.5 stay covered.
    EXPECT_NEAR(pixelAt(thick, 20, 15)[3], 1.0f, 1e-6f);
    EXPECT_NEAR(pixelAt(thick, 27, 15)[3], 0.0f, 1e-6f);
    EXPECT_NEAR(pixelAt(thick, 35, 15)[3], 1.0f, 1e-6f);
}

TEST(GenerateEffects, FillColoursTheShapeOrItsInverseInsideTheFrame)
{
    // Opaque left half of the frame (20 x 30 of a 40 x 30 buffer); the frame is the left 30 columns.
    const core::FrameBuffer input = test::rectCard(kW, kH, QRect(0, 0, 10, kH), {0.1f, 0.2f, 0.3f, 1.0f});
    const QSize frame(30, kH);
    // The default fill paints opaque red over the opaque columns only and leaves transparent
    // pixels untouched.
    const core::FrameBuffer fill = applyEffect("fy.fill", input, effectContext({}, frame));
    EXPECT_TRUE(pixelNear(fill, 5, 5, {1, 0, 0, 1}, 0));
    EXPECT_TRUE(pixelNear(fill, 15, 5, {0, 0, 0, 0}, 0));

    const core::FrameBuffer inverse = applyEffect("fy.fill", input, effectContext({{"invert", true}}, frame));
    EXPECT_TRUE(pixelNear(inverse, 5, 5, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(inverse, 15, 5, {1, 0, 0, 1}, 0));
    // Inverted, the fill covers the transparent pixels, but only inside the 30-column frame, so
    // column 35 stays clear.
    EXPECT_TRUE(pixelNear(inverse, 35, 5, {0, 0, 0, 0}, 0));

    // Half opacity and a half-transparent colour: a quarter of the way.
    const core::FrameBuffer faint =
        applyEffect("fy.fill", input, effectContext({{"color", QColor(0, 255, 0, 128)}, {"opacity", 50.0}}, frame));
    // The weight is opacity times colour alpha: 0.5 * 128 / 255, about 0.251. Each channel moves
    // that fraction of the way from the input towards green.
    const float k = 0.5f * 128 / 255;
    EXPECT_TRUE(pixelNear(faint, 5, 5, {0.1f * (1 - k), 0.2f + 0.8f * k, 0.3f * (1 - k), 1}, 1e-6f));
}

TEST(GenerateEffects, CancelledRenderReturnsAnEmptyBuffer)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    // The flag is set before rendering, so each listed effect must return a null buffer instead of
    // a partly drawn one.
    std::atomic<bool> cancel = true;
    for (const char* id : {"fy.checkerboard", "fy.grid", "fy.circle", "fy.fractalNoise", "fy.lensFlare"}) {
        core::EffectContext context = effectContext({}, kFrame);
        context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(id, input, context).isNull()) << id;
    }
}

} // namespace
} // namespace qv::effects::fx::generate_effects_test
