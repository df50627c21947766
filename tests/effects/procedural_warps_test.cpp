/*
 * Tests the Distort category's procedural warps: wave warp, turbulent displace, bulge, twirl and
 * polar coordinates. It first checks registration: the category's ten ids, display names,
 * parameter keys, time dependence and bound growth. It then checks that settings which move
 * nothing return the very input buffer, that null input stays null, and that a pre-set cancel flag
 * yields null. Most warp tests render a position card whose red and green channels encode each
 * pixel's own centre. shownPoint reads the source point back from any warped pixel, so geometry
 * can be checked directly. Wave and turbulence are also tested through their mapping functions,
 * and every warp has bounds checks through effectBounds.
 */
#include "effects/fx/procedural_warps.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/fx/framework.h"
#include "effects/fx/warp.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qv::effects::fx::procedural_warps_test {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// The frame size given to most contexts below. shownPoint also assumes cards of exactly this size.
constexpr int kW = 64;
constexpr int kH = 48;
const QSize kFrame(kW, kH);

// Opaque, red growing to the right and green downwards: a pixel's colour says where it came from.
core::FrameBuffer positionCard(int width, int height)
{
    // Each pixel stores its own centre as a fraction: red is (x + 0.5) / width and green is (y +
    // 0.5) / height. For example, column 31 of 64 gives red 0.4921875. Blue is constant and alpha
    // is 1.
    core::FrameBuffer card(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = card.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = (x + 0.5f) / width;
            p[1] = (y + 0.5f) / height;
            p[2] = 0.5f;
            p[3] = 1.0f;
        }
    }
    return card;
}

// The input point a pixel of a warped position card shows, in pixels, from its straight colour.
QPointF shownPoint(const core::FrameBuffer& buffer, int x, int y)
{
    const auto p = pixelAt(buffer, x, y);
    // Dividing by alpha undoes premultiplication before scaling back to pixels. For example, red
    // 0.5 at alpha 1 reads as x = 32. A transparent pixel yields NaN, so any nearness check on it
    // fails.
    return p[3] > 0 ? QPointF(p[0] / p[3] * kW, p[1] / p[3] * kH) : QPointF(NAN, NAN);
}

TEST(ProceduralWarps, DistortHoldsTheTenEffects)
{
    // Registration must happen before the registry is queried. The ids are sorted so the joined
    // string has a fixed order.
    registerBuiltInEffects();
    const EffectRegistry& registry = EffectRegistry::instance();
    QStringList ids;
    for (const core::EffectDescriptor& d : registry.descriptors()) {
        if (d.category == QStringLiteral("Distort")) {
            ids.append(d.id);
            // Of the ten Distort effects, only wave warp may report time dependence.
            EXPECT_EQ(d.timeDependent, d.id == QStringLiteral("fy.waveWarp")) << d.id.toStdString();
        }
    }
    ids.sort();
    EXPECT_EQ(ids.join(u' '), QStringLiteral("fy.bulge fy.cornerPin fy.displacementMap fy.mirror fy.offset "
                                             "fy.polarCoordinates fy.transform fy.turbulentDisplace fy.twirl "
                                             "fy.waveWarp"));

    // Each case gives id, display name, whether bounds grow, and the parameter keys as paramKeys
    // joins them. The double space in the turbulence keys is the parameter at index 10, which has
    // an empty key. That puts pinning at index 11, as checked below.
    const struct
    {
        const char* id;
        const char* name;
        bool grows;
        const char* keys;
    } cases[] = {
        {"fy.waveWarp", "Wave Warp", true,
         "waveType waveHeight waveWidth direction waveSpeed pinning phase antialiasing"},
        {"fy.turbulentDisplace", "Turbulent Displace", true,
         "displacement amount size offsetTurbulence complexity evolution evolutionOptions cycleEvolution "
         "cycleRevolutions randomSeed  pinning resizeLayer antialiasing"},
        {"fy.bulge", "Bulge", true,
         "horizontalRadius verticalRadius bulgeCenter bulgeHeight taperRadius antialiasing pinAllEdges"},
        {"fy.twirl", "Twirl", true, "angle twirlRadius twirlCenter"},
        {"fy.polarCoordinates", "Polar Coordinates", false, "interpolation typeOfConversion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const core::EffectDescriptor* d = registry.descriptor(QString::fromLatin1(c.id));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->displayName, QString::fromLatin1(c.name));
        EXPECT_EQ(d->growsBounds, c.grows);
        EXPECT_EQ(test::paramKeys(*d), QString::fromLatin1(c.keys));
    }
    const core::EffectDescriptor* wave = registry.descriptor(QStringLiteral("fy.waveWarp"));
    // Wave height (index 1) follows resolution, wave speed (index 4) does not. Wave type (index 0)
    // offers nine choices, and antialiasing (index 7) lists High third.
    EXPECT_TRUE(wave->params.at(1).scalesWithResolution);
    EXPECT_FALSE(wave->params.at(4).scalesWithResolution);
    EXPECT_EQ(wave->params.at(0).options.size(), 9);
    EXPECT_EQ(wave->params.at(7).options.at(2), QStringLiteral("High"));
    const core::EffectDescriptor* turbulent = registry.descriptor(QStringLiteral("fy.turbulentDisplace"));
    EXPECT_FALSE(turbulent->params.at(1).scalesWithResolution); // the effect scales its amount itself
    // Turbulence pinning defaults to option 1. Index 6 opens the evolution options group.
    EXPECT_EQ(turbulent->params.at(11).defaultValue.toInt(), 1);
    EXPECT_EQ(turbulent->params.at(11).options.at(1), QStringLiteral("Pin All"));
    EXPECT_EQ(turbulent->params.at(6).kind, core::ParamKindGroupStart);
    const core::EffectDescriptor* twirl = registry.descriptor(QStringLiteral("fy.twirl"));
    // The twirl radius is a percentage. The centre defaults to (960, 540).
    EXPECT_EQ(twirl->params.at(1).kind, core::ParamKindPercent);
    EXPECT_EQ(twirl->params.at(2).defaultValue.toPointF(), QPointF(960, 540));
}

TEST(ProceduralWarps, SettingsThatMoveNothingReturnTheInputItself)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    // Zero, NaN or infinite strengths all count as no motion. So do a twirl with default or zero
    // radius and polar coordinates at default or NaN interpolation.
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.waveWarp", effectContext({{"waveHeight", 0.0}}, kFrame)},
        {"fy.waveWarp", effectContext({{"waveHeight", NAN}}, kFrame)},
        {"fy.waveWarp", effectContext({{"direction", INFINITY}}, kFrame)},
        {"fy.waveWarp", effectContext({{"phase", NAN}}, kFrame)},
        {"fy.turbulentDisplace", effectContext({{"amount", 0.0}}, kFrame)},
        {"fy.turbulentDisplace", effectContext({{"amount", NAN}}, kFrame)},
        {"fy.bulge", effectContext({{"bulgeHeight", 0.0}}, kFrame)},
        {"fy.bulge", effectContext({{"bulgeHeight", INFINITY}}, kFrame)},
        {"fy.bulge", effectContext({{"horizontalRadius", 0.0}}, kFrame)},
        {"fy.twirl", effectContext({}, kFrame)},
        {"fy.twirl", effectContext({{"angle", NAN}}, kFrame)},
        {"fy.twirl", effectContext({{"angle", 90.0}, {"twirlRadius", 0.0}}, kFrame)},
        {"fy.polarCoordinates", effectContext({}, kFrame)},
        {"fy.polarCoordinates", effectContext({{"interpolation", NAN}}, kFrame)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Compares data pointers, so the effect must return the input buffer itself, not new
        // pixels equal to it.
        EXPECT_EQ(applyEffect(c.id, input, c.context).constData(), input.constData());
        // A null input must give a null output rather than an error.
        EXPECT_TRUE(applyEffect(c.id, core::FrameBuffer(), c.context).isNull());
    }

    // The flag is set before any call. Every setting here does move pixels (twirl needs an angle
    // and polar coordinates need interpolation), so the cancel check is actually reached.
    std::atomic<bool> cancel{true};
    for (const auto& [id, params] :
         {std::pair{"fy.waveWarp", effectContext({}, kFrame)},
          std::pair{"fy.turbulentDisplace", effectContext({}, kFrame)},
          std::pair{"fy.bulge", effectContext({}, kFrame)},
          std::pair{"fy.twirl", effectContext({{"angle", 90.0}}, kFrame)},
          std::pair{"fy.polarCoordinates", effectContext({{"interpolation", 50.0}}, kFrame)}}) {
        core::EffectContext context = params;
        context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(id, input, context).isNull()) << id;
    }
}

TEST(ProceduralWarps, WaveWarpMovesWithTimeAndScalesWithResolution)
{
    const core::FrameBuffer input = positionCard(kW, kH);
    // One second at wave speed 1 must look exactly like a still render with phase −360, and must
    // clearly differ from the input.
    const core::FrameBuffer atOne = [&] {
        core::EffectContext context = effectContext({{"waveSpeed", 1.0}}, kFrame);
        context.time = 1.0;
        return applyEffect("fy.waveWarp", input, context);
    }();
    const core::FrameBuffer shifted = applyEffect("fy.waveWarp", input, effectContext({{"phase", -360.0}}, kFrame));
    ASSERT_FALSE(atOne.isNull());
    EXPECT_TRUE(test::samePixels(atOne, shifted));
    EXPECT_GT(test::maxDifference(atOne, input), 0.05f);

    // A square wave across the picture, one sample per pixel: a line at row r shows at r + h where the wave is up
    // and at r - h where it is down. At half resolution the renderer hands over half the height and width.
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        // Every length scales with the render: at 0.5 the card is 32 × 24, the line sits on row 10
        // and the lift is 4 px.
        const int w = int(kW * scale), h = int(kH * scale), row = int(20 * scale), lift = int(8 * scale);
        const core::FrameBuffer line = test::rectCard(w, h, QRect(0, row, w, 1), {1, 1, 1, 1});
        core::EffectContext context = effectContext(
            {{"waveType", 1}, {"waveHeight", 8 * scale}, {"waveWidth", 40 * scale}, {"antialiasing", 0}}, QSize(w, h));
        context.scale = scale;
        const core::FrameBuffer waved = applyEffect("fy.waveWarp", line, context);
        // With wave width 40 the first half-cycle spans columns 0 to 20 and the second spans 20 to
        // 40. Columns 5 and 30 (2 and 15 at half scale) sit inside each half.
        const int up = int(5 * scale), down = int(30 * scale); // first and second half of the first cycle
        EXPECT_TRUE(pixelNear(waved, up, row + lift, {1, 1, 1, 1}, 0));
        EXPECT_TRUE(pixelNear(waved, up, row, {0, 0, 0, 0}, 0));
        EXPECT_TRUE(pixelNear(waved, down, row - lift, {1, 1, 1, 1}, 0));
    }
}

TEST(ProceduralWarps, WaveWarpPinningAndBounds)
{
    // On the frame's edges themselves the pinned wave moves nothing; "Left Edge" leaves the right edge its full wave.
    const FrameRect frame{0, 0, kW, kH};
    // Built directly and called as a functor that maps an output point (x, y) to its source (sx,
    // sy).
    WaveMapping mapping{frame, 1, 0, 40, 0.1, 10, 0, 0, 1};
    double sx, sy;
    // Points on all four frame edges must map onto themselves while pinned.
    for (const auto& [x, y] :
         {std::pair{0.0, 10.0}, std::pair{double(kW), 30.0}, std::pair{20.0, 0.0}, std::pair{50.0, double(kH)}}) {
        mapping(x, y, sx, sy);
        EXPECT_EQ(sx, x);
        EXPECT_EQ(sy, y) << x << ", " << y;
    }
    // Pinning 3 is the left-edge-only setting. The left edge keeps y = 17, while the right edge
    // moves exactly as it does with pinning off.
    mapping.pinning = 3;
    mapping(0, 17, sx, sy);
    EXPECT_EQ(sy, 17);
    mapping(kW, 17, sx, sy);
    WaveMapping free = mapping;
    free.pinning = 0;
    double fx, fy;
    free(kW, 17, fx, fy);
    EXPECT_EQ(sy, fy);
    EXPECT_NE(sy, 17);

    // Rendered, the edge pixels (half a pixel inside) show points within half a pixel of their own centres, while
    // the middle of the picture moves by up to the wave's height.
    const core::FrameBuffer input = positionCard(kW, kH);
    // Rendered with pinning 1 and height 10, edge pixels stay within half a pixel. The middle
    // pixel (10, 24) shifts by more than 5 px.
    const core::FrameBuffer pinned =
        applyEffect("fy.waveWarp", input, effectContext({{"pinning", 1}, {"waveHeight", 10.0}}, kFrame));
    for (const auto& [x, y] : {std::pair{0, 10}, std::pair{kW - 1, 30}, std::pair{20, 0}, std::pair{50, kH - 1}}) {
        const QPointF shown = shownPoint(pinned, x, y);
        EXPECT_NEAR(shown.x(), x + 0.5, 0.5) << x << ", " << y;
        EXPECT_NEAR(shown.y(), y + 0.5, 0.5) << x << ", " << y;
    }
    EXPECT_GT(std::abs(shownPoint(pinned, 10, 24).y() - 24.5), 5);

    // Pinned waves need no room. A negative height counts by its size, so −20.5 needs 22 px. A
    // huge height is capped at the frame width, and NaN needs nothing.
    EXPECT_EQ(effectBounds("fy.waveWarp", effectContext({{"pinning", 1}}, kFrame)), 0);
    EXPECT_EQ(effectBounds("fy.waveWarp", effectContext({}, kFrame)), 11);
    EXPECT_EQ(effectBounds("fy.waveWarp", effectContext({{"waveHeight", -20.5}}, kFrame)), 22);
    EXPECT_EQ(effectBounds("fy.waveWarp", effectContext({{"waveHeight", 1e9}}, kFrame)), kW);
    EXPECT_EQ(effectBounds("fy.waveWarp", effectContext({{"waveHeight", NAN}}, kFrame)), 0);
}

TEST(ProceduralWarps, TurbulentDisplacementIsCappedAndPinned)
{
    // Amount 20 with a few small cells makes the noise steep enough to reach the cap.
    TurbulenceSettings settings;
    settings.amount = 20;
    settings.size = 8; // small cells: steep noise, so the cap is reached
    settings.octaves = 4;
    settings.noiseType = 2;
    settings.frame = {0, 0, kW, kH};
    settings.seedA = 11;
    settings.seedB = 12;
    // For each displacement type, every offset over a 40 × 40 grid of off-integer points stays
    // within 30 px, yet some exceed 5 px.
    for (const int type : {0, 1, 2, 8}) {
        settings.type = type;
        double longest = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                double dx, dy;
                turbulentDisplacement(settings, x * 1.37, y * 1.19, dx, dy);
                longest = std::max(longest, std::hypot(dx, dy));
            }
        }
        EXPECT_LE(longest, 30 + 1e-9) << type;
        EXPECT_GT(longest, 5) << type;
    }
    settings.type = 0;
    // Pinning 1 holds points on the left, right and bottom edges to zero displacement.
    settings.pinning = 1;
    for (const auto& [x, y] : {std::pair{0.0, 17.0}, std::pair{double(kW), 3.0}, std::pair{31.0, double(kH)}}) {
        double dx, dy;
        turbulentDisplacement(settings, x, y, dx, dy);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
    }
}

TEST(ProceduralWarps, TurbulentDisplaceIsRepeatableAndCycles)
{
    const core::FrameBuffer input = positionCard(kW, kH);
    const auto render = [&](std::initializer_list<std::pair<const char*, QVariant>> params, quint32 seed = 7) {
        core::EffectContext context = effectContext(params, kFrame);
        context.params.insert(QStringLiteral("pinning"), 0); // a small frame would pin nearly everything
        context.seed = seed;
        return applyEffect("fy.turbulentDisplace", input, context);
    };
    // Equal settings render identically. Changing either randomSeed or the context seed changes
    // the result.
    const core::FrameBuffer first = render({{"randomSeed", 3}});
    EXPECT_TRUE(test::samePixels(first, render({{"randomSeed", 3}})));
    EXPECT_GT(test::maxDifference(first, input), 0.05f);
    EXPECT_GT(test::maxDifference(first, render({{"randomSeed", 4}})), 0.01f);
    EXPECT_GT(test::maxDifference(first, render({{"randomSeed", 3}}, 8)), 0.01f);

    // With cycling over 2 revolutions, evolution 720 wraps back to 0. Without cycling, 720 gives a
    // different picture.
    const core::FrameBuffer zero = render({{"cycleEvolution", true}, {"cycleRevolutions", 2}, {"evolution", 0.0}});
    EXPECT_TRUE(
        test::samePixels(zero, render({{"cycleEvolution", true}, {"cycleRevolutions", 2}, {"evolution", 720.0}})));
    EXPECT_GT(test::maxDifference(zero, render({{"evolution", 720.0}})), 0.01f);

    // Under default pinning no growth is reported, even with resizeLayer. Unpinned, amount −20
    // needs 31 px. Pinning 2 at half scale needs 16 px.
    EXPECT_EQ(effectBounds("fy.turbulentDisplace", effectContext({{"amount", 20.0}}, kFrame)), 0);
    EXPECT_EQ(effectBounds("fy.turbulentDisplace", effectContext({{"amount", 20.0}, {"resizeLayer", true}}, kFrame)),
              0);
    EXPECT_EQ(effectBounds("fy.turbulentDisplace",
                           effectContext({{"amount", -20.0}, {"resizeLayer", true}, {"pinning", 0}}, kFrame)),
              31);
    core::EffectContext half = effectContext({{"amount", 20.0}, {"resizeLayer", true}, {"pinning", 2}}, kFrame);
    half.scale = 0.5;
    EXPECT_EQ(effectBounds("fy.turbulentDisplace", half), 16);
}

TEST(ProceduralWarps, BulgeInsideTheEllipseOnly)
{
    const core::FrameBuffer input = positionCard(kW, kH);
    // The bulge ellipse has radii 20 × 12 about (32, 24). Only the height varies between calls.
    const auto bulge = [](const core::FrameBuffer& picture, double height) {
        return applyEffect("fy.bulge", picture,
                           effectContext({{"horizontalRadius", 20.0},
                                          {"verticalRadius", 12.0},
                                          {"bulgeCenter", QPointF(32, 24)},
                                          {"bulgeHeight", height}},
                                         kFrame));
    };
    const core::FrameBuffer magnified = bulge(input, 1.5);
    // Outside the ellipse every pixel is the input's, bit for bit.
    for (const auto& [x, y] : {std::pair{32, 10}, std::pair{54, 24}, std::pair{5, 5}, std::pair{32, 40}})
        EXPECT_TRUE(pixelNear(magnified, x, y, pixelAt(input, x, y), 0)) << x << ", " << y;
    // Magnified: a pixel right of the centre shows a point nearer the centre.
    EXPECT_LT(pixelAt(magnified, 38, 24)[0], pixelAt(input, 38, 24)[0] - 0.02f);
    // +h then -h gives the picture back, up to the blur of two resamplings.
    const core::FrameBuffer back = bulge(magnified, -1.5);
    // Points inside the ellipse, where the two resamplings overlap.
    for (const auto& [x, y] : {std::pair{32, 24}, std::pair{38, 24}, std::pair{28, 20}, std::pair{44, 27}})
        EXPECT_TRUE(pixelNear(back, x, y, pixelAt(input, x, y), 0.01f)) << x << ", " << y;

    // Radius 80 covers the whole 64 × 48 frame, so unpinned edges would move visibly.
    const core::FrameBuffer pinned = applyEffect(
        "fy.bulge", input,
        effectContext({{"horizontalRadius", 80.0}, {"verticalRadius", 80.0}, {"pinAllEdges", true}}, kFrame));
    // Unpinned, the left edge would show a point some 15 px inside; pinned, one within a pixel or so.
    for (const auto& [x, y] : {std::pair{0, 20}, std::pair{kW - 1, 20}, std::pair{30, 0}}) {
        const QPointF shown = shownPoint(pinned, x, y);
        EXPECT_NEAR(shown.x(), x + 0.5, 1.5) << x << ", " << y;
        EXPECT_NEAR(shown.y(), y + 0.5, 1.5) << x << ", " << y;
    }
    const core::FrameBuffer free =
        applyEffect("fy.bulge", input, effectContext({{"horizontalRadius", 80.0}, {"verticalRadius", 80.0}}, kFrame));
    EXPECT_GT(shownPoint(free, 0, 20).x(), 10);

    // At centre (60, 24) a 10 px horizontal radius reaches 70, which is 6 px past the 64 px frame.
    // Pinned edges need no room.
    EXPECT_EQ(effectBounds("fy.bulge", effectContext({{"horizontalRadius", 10.0}, {"verticalRadius", 8.0}}, kFrame)),
              0);                                                       // the ellipse lies inside
    EXPECT_EQ(effectBounds("fy.bulge", effectContext({}, kFrame)), 26); // the box reaches 26 px above and below
    EXPECT_EQ(effectBounds("fy.bulge", effectContext({{"bulgeCenter", QPointF(60, 24)}}, kFrame)), 46);
    EXPECT_EQ(effectBounds(
                  "fy.bulge",
                  effectContext({{"bulgeCenter", QPointF(60, 24)}, {"horizontalRadius", 10.0}, {"verticalRadius", 8.0}},
                                kFrame)),
              6);
    EXPECT_EQ(
        effectBounds("fy.bulge", effectContext({{"bulgeCenter", QPointF(60, 24)}, {"pinAllEdges", true}}, kFrame)), 0);
}

TEST(ProceduralWarps, TwirlWithinItsRadius)
{
    const core::FrameBuffer input = positionCard(kW, kH);
    // Radius 30 % of 64 px: 19.2 px about the centre (32, 24).
    const core::FrameBuffer twirled = applyEffect("fy.twirl", input, effectContext({{"angle", 120.0}}, kFrame));
    for (const auto& [x, y] : {std::pair{32, 2}, std::pair{54, 24}, std::pair{10, 24}, std::pair{3, 45}})
        EXPECT_TRUE(pixelNear(twirled, x, y, pixelAt(input, x, y), 0)) << x << ", " << y;
    EXPECT_GT(std::abs(pixelAt(twirled, 32, 14)[0] - pixelAt(input, 32, 14)[0]), 0.03f);

    EXPECT_EQ(effectBounds("fy.twirl", effectContext({{"angle", 120.0}}, kFrame)), 0);
    // Near the left edge the turned picture reaches out: more than nothing, less than the radius box.
    const int reach =
        effectBounds("fy.twirl", effectContext({{"angle", 120.0}, {"twirlCenter", QPointF(6, 24)}}, kFrame));
    EXPECT_GT(reach, 1);
    EXPECT_LE(reach, 14);
    EXPECT_EQ(effectBounds("fy.twirl", effectContext({{"angle", 120.0}, {"twirlCenter", QPointF(-6, 24)}}, kFrame)),
              26);
}

TEST(ProceduralWarps, PolarCoordinates)
{
    const core::FrameBuffer input = positionCard(kW, kH);
    // At full interpolation the top-centre pixel shows the bottom-middle point: red 0.5, green 1.
    // The corner pixel (1, 1) falls outside the inscribed ellipse and stays clear.
    const core::FrameBuffer polar =
        applyEffect("fy.polarCoordinates", input, effectContext({{"interpolation", 100.0}}, kFrame));
    // The top of the inscribed ellipse shows the middle of the bottom edge.
    EXPECT_TRUE(pixelNear(polar, 32, 0, {0.5f, 1.0f, 0.5f, 1.0f}, 0.03f));
    // Outside the ellipse the picture shows what lies below the frame: nothing.
    EXPECT_TRUE(pixelNear(polar, 1, 1, {0, 0, 0, 0}, 0));
    // Halfway, the same pixel shows a point halfway between.
    const core::FrameBuffer half =
        applyEffect("fy.polarCoordinates", input, effectContext({{"interpolation", 50.0}}, kFrame));
    // At 50 % the same pixel shows a point halfway between its own centre and the bottom middle,
    // so green is about 0.5.
    EXPECT_TRUE(pixelNear(half, 32, 0, {0.5f, 0.5f, 0.5f, 1.0f}, 0.03f));

    // Back again: the middle column of the top row is the picture's centre.
    const core::FrameBuffer rect = applyEffect(
        "fy.polarCoordinates", input, effectContext({{"interpolation", 100.0}, {"typeOfConversion", 1}}, kFrame));
    EXPECT_TRUE(pixelNear(rect, 32, 0, {0.5f, 0.5f, 0.5f, 1.0f}, 0.03f));
}

} // namespace
} // namespace qv::effects::fx::procedural_warps_test
