/*
 * Checks the displacement-map effect through the test helpers: its registered descriptor, the
 * cases that return the input buffer untouched, how far each map channel moves the picture, how
 * the edge behaviours differ outside the frame, wrapping, the margin it asks for, cancellation,
 * and a full render after a growing blur. Each case builds a context with effectContext, adds the
 * map picture to its layers with withMap, then runs applyEffect or effectBounds. Results compare
 * an output pixel with the input pixel a whole number of pixels away, so every expected shift is
 * an integer.
 */
#include "effects/fx/displacement_map.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/property.h"
#include "render/renderer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/render_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qv::effects::fx::displacement_map_test {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// The points checked for shifts sit at least 17 px inside this 64 by 48 frame, farther than any
// tested shift of 10 px, so every expected read stays in the picture.
constexpr int kW = 64;
constexpr int kH = 48;
const QSize kFrame(kW, kH);

// Takes the context by value so each case gets its own copy, and files the map under the key of
// the descriptor's first parameter, the layer parameter.
core::EffectContext withMap(core::EffectContext context, const core::FrameBuffer& map)
{
    context.layers.insert(QStringLiteral("displacementMapLayer"), map);
    return context;
}

TEST(DisplacementMap, Descriptor)
{
    registerBuiltInEffects();
    const core::EffectDescriptor* d = EffectRegistry::instance().descriptor(QStringLiteral("fy.displacementMap"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->displayName, QStringLiteral("Displacement Map"));
    EXPECT_EQ(d->category, QStringLiteral("Distort"));
    EXPECT_TRUE(d->growsBounds);
    EXPECT_FALSE(d->timeDependent);
    EXPECT_EQ(test::paramKeys(*d), QStringLiteral("displacementMapLayer useForHorizontalDisplacement "
                                                  "maxHorizontalDisplacement useForVerticalDisplacement "
                                                  "maxVerticalDisplacement displacementMapBehavior wrapPixelsAround "
                                                  "expandOutput"));
    EXPECT_EQ(d->params.at(0).kind, core::ParamKindLayer);
    EXPECT_FALSE(d->params.at(0).animatable);
    // Off is the last of eleven choices, at index 10, which is why later tests pass 10 to switch a
    // direction off.
    EXPECT_EQ(d->params.at(1).options.size(), 11);
    EXPECT_EQ(d->params.at(1).options.at(10), QStringLiteral("Off"));
    // The vertical choice defaults to 1, so tests that want only horizontal movement set
    // useForVerticalDisplacement to 10.
    EXPECT_EQ(d->params.at(3).defaultValue.toInt(), 1);
    EXPECT_TRUE(d->params.at(2).scalesWithResolution);
    EXPECT_EQ(d->params.at(5).options.at(1), QStringLiteral("Stretch Map to Fit"));
    EXPECT_TRUE(d->params.at(7).defaultValue.toBool());
}

// Equal constData pointers show the effect handed back the input buffer itself, not an equal copy.
TEST(DisplacementMap, NothingToMoveReturnsTheInputItself)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const core::FrameBuffer white = test::solidCard(kW, kH, {1, 1, 1, 1});
    // A NaN in one maximum is enough to leave everything in place, even though the horizontal
    // maximum keeps its default.
    const struct
    {
        const char* name;
        core::EffectContext context;
    } cases[] = {
        {"no map", effectContext({}, kFrame)},
        {"empty map", withMap(effectContext({}, kFrame), core::FrameBuffer())},
        {"both off",
         withMap(effectContext({{"useForHorizontalDisplacement", 10}, {"useForVerticalDisplacement", 10}}, kFrame),
                 white)},
        {"both half",
         withMap(effectContext({{"useForHorizontalDisplacement", 9}, {"useForVerticalDisplacement", 9}}, kFrame),
                 white)},
        {"maxima zero",
         withMap(effectContext({{"maxHorizontalDisplacement", 0.0}, {"maxVerticalDisplacement", 0.0}}, kFrame), white)},
        {"maximum not finite", withMap(effectContext({{"maxVerticalDisplacement", NAN}}, kFrame), white)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyEffect("fy.displacementMap", input, c.context).constData(), input.constData());
    }
    // Without a map the effect asks for no extra margin.
    EXPECT_EQ(effectBounds("fy.displacementMap", effectContext({}, kFrame)), 0);
}

TEST(DisplacementMap, ChannelsMoveByTheirShareOfTheMaximum)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const core::FrameBuffer grey = test::solidCard(kW, kH, {0.5f, 0.5f, 0.5f, 1});
    // Red, green, blue, luminance and lightness of an opaque middle grey are all one half: nothing moves.
    for (const int channel : {0, 1, 2, 4, 6}) {
        const core::FrameBuffer output = applyEffect("fy.displacementMap", input,
                                                     withMap(effectContext({{"useForHorizontalDisplacement", channel},
                                                                            {"useForVerticalDisplacement", channel},
                                                                            {"maxHorizontalDisplacement", 30.0},
                                                                            {"maxVerticalDisplacement", 30.0}},
                                                                           kFrame),
                                                             grey));
        EXPECT_TRUE(test::maxDifferenceWithin(output, input, 1e-4f)) << channel;
    }

    // Each case: the map, the choices and maxima, and the whole-pixel shift (dx, dy) of the content.
    const struct
    {
        // The rows fit a shift of (2v − 1) times the maximum for a map value v: white (1) moves
        // the full 10 px, black (0) moves −10, and a negative maximum turns white's shift into
        // −10.
        const char* name;
        std::array<float, 4> map;
        int horizontal;
        double horizontalMax;
        int vertical;
        double verticalMax;
        // Choice 8 on an opaque black map moves the full maximum, on a half-covered map half of it
        // (5 px); choice 3 reads alpha itself, (2 × 0.75 − 1) × 10 = 5.
        int dx;
        int dy;
    } cases[] = {
        {"white red right, green down", {1, 1, 1, 1}, 0, 10, 1, 5, 10, 5},
        {"negative maximum", {1, 1, 1, 1}, 0, -10, 10, 5, -10, 0},
        {"black full", {0, 0, 0, 1}, 8, 10, 8, 5, 10, 5},
        {"half-covered full", {0.5f, 0.5f, 0.5f, 0.5f}, 8, 10, 10, 5, 5, 0},
        {"alpha unweighted", {0, 0, 0, 0.75f}, 3, 10, 10, 5, 5, 0},
        {"black red left", {0, 0, 0, 1}, 0, 10, 10, 5, -10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::FrameBuffer output =
            applyEffect("fy.displacementMap", input,
                        withMap(effectContext({{"useForHorizontalDisplacement", c.horizontal},
                                               {"maxHorizontalDisplacement", c.horizontalMax},
                                               {"useForVerticalDisplacement", c.vertical},
                                               {"maxVerticalDisplacement", c.verticalMax}},
                                              kFrame),
                                test::solidCard(kW, kH, c.map)));
        // Output (x, y) must hold input (x − dx, y − dy), so a positive dx moves content right.
        for (const auto& [x, y] : {std::pair{30, 24}, std::pair{21, 17}, std::pair{40, 30}})
            EXPECT_TRUE(pixelNear(output, x, y, pixelAt(input, x - c.dx, y - c.dy), 1e-6f)) << x << ", " << y;
    }
}

TEST(DisplacementMap, BehavioursAgreeInsideTheFrameAndDifferOutside)
{
    // The buffer reaches 8 px beyond the frame on every side; the map lies under it pixel for pixel, its picture
    // white on the frame's left half and black on its right half, transparent around it.
    const core::FrameBuffer input = test::gradientCard(kW + 16, kH + 16);
    core::FrameBuffer map = test::rectCard(kW + 16, kH + 16, QRect(8, 8, kW / 2, kH), {1, 1, 1, 1});
    const core::FrameBuffer black = test::rectCard(kW + 16, kH + 16, QRect(8 + kW / 2, 8, kW / 2, kH), {0, 0, 0, 1});
    // The two rectangle cards are transparent outside their rectangles and do not overlap, so
    // adding them channel by channel gives one map, white on the left half and black on the right.
    for (int y = 0; y < map.height(); ++y) {
        float* p = map.scanLine(y);
        const float* q = black.constScanLine(y);
        for (int i = 0; i < 4 * map.width(); ++i)
            p[i] += q[i];
    }
    const auto displaced = [&](int behaviour) {
        core::EffectContext context = effectContext({{"maxHorizontalDisplacement", 4.0},
                                                     {"useForVerticalDisplacement", 10},
                                                     {"displacementMapBehavior", behaviour}},
                                                    kFrame);
        // Buffer pixel (8, 8) becomes frame pixel (0, 0), matching the 8 px margin of input and
        // map.
        context.origin = QPointF(-8, -8);
        return applyEffect("fy.displacementMap", input, withMap(context, map));
    };
    // Buffer column 6 lies 1.5 px left of the frame: Center moves nothing there, Stretch repeats the white edge
    // (4 px right), Tile repeats the black right edge of the map (4 px left).
    const struct
    {
        int behaviour;
        int readsColumn;
    } cases[] = {{0, 6}, {1, 2}, {2, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const core::FrameBuffer output = displaced(c.behaviour);
        EXPECT_TRUE(pixelNear(output, 6, 30, pixelAt(input, c.readsColumn, 30), 1e-6f));
        // Inside the frame all behaviours agree: column 20 lies on the white half and reads 4 px
        // left (16), column 59 on the black half reads 4 px right (63).
        EXPECT_TRUE(pixelNear(output, 20, 30, pixelAt(input, 16, 30), 1e-6f));
        EXPECT_TRUE(pixelNear(output, 59, 30, pixelAt(input, 63, 30), 1e-6f));
    }
}

TEST(DisplacementMap, WrapAndBounds)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const core::FrameBuffer white = test::solidCard(kW, kH, {1, 1, 1, 1});
    const core::EffectContext wrapped = withMap(
        effectContext(
            {{"maxHorizontalDisplacement", 10.0}, {"useForVerticalDisplacement", 10}, {"wrapPixelsAround", true}},
            kFrame),
        white);
    // Content pushed out on the right comes back on the left.
    const core::FrameBuffer output = applyEffect("fy.displacementMap", input, wrapped);
    // Output column 6 reads 6 − 10 = −4, which wraps to kW − 4 = 60.
    EXPECT_TRUE(pixelNear(output, 6, 20, pixelAt(input, kW - 4, 20), 1e-6f));
    EXPECT_TRUE(pixelNear(output, 30, 20, pixelAt(input, 20, 20), 1e-6f));
    // Wrapped content stays in the frame, so no margin is asked for.
    EXPECT_EQ(effectBounds("fy.displacementMap", wrapped), 0);

    // The margins fit one more than the rounded-up size of the larger active maximum: −12 gives
    // 13, 7.5 gives 9; a huge maximum is held to kW.
    const struct
    {
        const char* name;
        core::EffectContext context;
        int expected;
    } cases[] = {
        {"defaults", effectContext({}, kFrame), 6},
        {"negative maximum", effectContext({{"maxHorizontalDisplacement", -12.0}}, kFrame), 13},
        {"horizontal off",
         effectContext({{"useForHorizontalDisplacement", 10}, {"maxVerticalDisplacement", 7.5}}, kFrame), 9},
        {"both off", effectContext({{"useForHorizontalDisplacement", 10}, {"useForVerticalDisplacement", 9}}, kFrame),
         0},
        {"not expanded", effectContext({{"expandOutput", false}}, kFrame), 0},
        {"capped", effectContext({{"maxHorizontalDisplacement", 30000.0}}, kFrame), kW},
    };
    for (const auto& c : cases)
        EXPECT_EQ(effectBounds("fy.displacementMap", withMap(c.context, white)), c.expected) << c.name;

    // The flag is already set before the call, so the effect stops and returns a null buffer.
    std::atomic<bool> cancel{true};
    core::EffectContext cancelled = withMap(effectContext({}, kFrame), white);
    cancelled.cancel = &cancel;
    EXPECT_TRUE(applyEffect("fy.displacementMap", input, cancelled).isNull());
}

// After a blur grew the layer's buffer by 18 px, the map still lies under the layer's picture pixel for pixel: an
// opaque red map moves every pixel of the picture 10 px right and none of the margin the blur added.
TEST(DisplacementMap, ThroughTheRendererAfterAGrowingBlur)
{
    // Renders layer 2 alone, with and without the map after a blur of 20, and compares both images
    // in the layer's own pixel coordinates.
    registerBuiltInEffects();
    const auto render = [](bool displace) {
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("White"), QSize(200, 150), Qt::white);
        builder.addSolid(11, QStringLiteral("Red"), QSize(200, 150), Qt::red);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(640, 360));
        model::Layer layer = test::solidLayer(2, 10);
        model::Effect blur = model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
        blur.id = 5;
        EXPECT_TRUE(model::setPropertyValue(blur.params, u"blurriness", 20.0));
        layer.effects = {blur};
        if (displace) {
            model::Effect map = model::schema::makeEffect(QStringLiteral("fy.displacementMap"));
            map.id = 6;
            // Id 3 names the red solid layer added below.
            EXPECT_TRUE(model::setPropertyValue(map.params, u"displacementMapLayer", qlonglong(3)));
            EXPECT_TRUE(model::setPropertyValue(map.params, u"maxHorizontalDisplacement", 10.0));
            EXPECT_TRUE(model::setPropertyValue(map.params, u"useForVerticalDisplacement", 10));
            layer.effects.append(map);
        }
        builder.addLayer(1, layer);
        // Elsewhere in the composition: the map comes from the layer's own picture, not from where it sits.
        builder.addLayer(1, test::solidLayer(3, 11, QPointF(500, 300)));
        render::Renderer renderer(nullptr, test::smallCache());
        render::RenderRequest request = test::requestFor(builder.snapshot(), 1);
        request.layerId = 2;
        return renderer.render(request);
    };
    const render::RenderResult plain = render(false);
    const render::RenderResult displaced = render(true);
    ASSERT_FALSE(plain.image.isNull());
    ASSERT_FALSE(displaced.image.isNull());
    EXPECT_TRUE(displaced.messages.isEmpty()) << displaced.messages.join(u'|').toStdString();
    // The blur alone grows the buffer by 18 px on each side, so layer pixel (0, 0) sits at image
    // pixel (18, 18).
    EXPECT_EQ(plain.origin, QPoint(-18, -18));
    // The map's own reach, 11 px, grows the buffer further: its bounds saw the map.
    EXPECT_EQ(displaced.origin, QPoint(-29, -29));

    // Layer pixel (x, y) in each image.
    const auto at = [](const render::RenderResult& r, int x, int y) {
        // Subtracting the negative origin turns layer coordinates into image coordinates: layer x
        // −18 in the plain image is image column 0.
        return pixelAt(r.image, x - r.origin.x(), y - r.origin.y());
    };
    for (const int y : {-10, 5, 75}) {
        for (int x = -18; x < 40; ++x) {
            // Inside the picture the pixel comes from 10 px left, which for x below 10 lands in
            // the plain image's blurred margin; row −10 and negative x are margin and must stay
            // unchanged.
            const int from = x >= 0 && y >= 0 ? x - 10 : x;
            const auto expected = at(plain, from, y);
            const auto actual = at(displaced, x, y);
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(actual[c], expected[c], 1e-5f) << "x " << x << ", y " << y << ", channel " << c;
        }
    }
}

} // namespace
} // namespace qv::effects::fx::displacement_map_test
