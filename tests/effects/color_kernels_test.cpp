/*
 * Tests the per-pixel colour loops, the lookup table and the curve that the colour effects share.
 * mapColor hands its function the straight colour of each visible pixel and premultiplies the
 * result by the unchanged alpha. mapPixel hands over straight colour and alpha for every pixel,
 * then premultiplies by the alpha it gets back, limited to 0 to 1. mapColor returns null for a
 * null input, and both loops return null when cancelled. Lut interpolates a table over 0 to 1 and
 * calls its function outside that range, while Curve reads, sorts and merges points from variants
 * before evaluating them.
 */
#include "effects/detail/color_map.h"
#include "effects/detail/curve.h"
#include "effects/detail/lut.h"

#include "support/effect_fixtures.h"
#include "support/effects_curves.h"
#include "support/pixel_checks.h"

#include <QPointF>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace qv::effects::detail {
namespace {

using test::pixelNear;
using test::points;

// Builds a one-row buffer with one pixel per value, copying the four floats of each in order.
core::FrameBuffer pixels(std::initializer_list<test::Rgba> values)
{
    core::FrameBuffer buffer(int(values.size()), 1);
    float* p = buffer.data();
    for (const test::Rgba& v : values) {
        std::copy(v.begin(), v.end(), p);
        p += 4;
    }
    return buffer;
}

// Traced for pixel 0: alpha 0.5 turns (0.25, 0.5, 0) into straight (0.5, 1, 0), and the function
// gives (1, 1, 0.5). Premultiplying by 0.5 yields (0.5, 0.5, 0.25). Pixels with alpha 0, negative
// alpha or NaN alpha are copied unchanged. A null input returns null without calling the function.
TEST(MapColor, HandsStraightColourOverAndLeavesClearPixelsAlone)
{
    const core::FrameBuffer input = pixels({{0.25f, 0.5f, 0.0f, 0.5f},
                                            {1e-3f, 0, 0, 1e-9f},
                                            {0.3f, 0.2f, 0.1f, 0.0f},
                                            {0.3f, 0.2f, 0.1f, -1.0f},
                                            {0.3f, 0.2f, 0.1f, NAN},
                                            {2e5f, 0, 0, 1.0f}});
    const core::FrameBuffer output = mapColor(input, core::EffectContext(), [](float r, float g, float b) {
        return std::array<float, 3>{r * 2, g, b + 0.5f};
    });
    ASSERT_EQ(output.size(), input.size());
    EXPECT_TRUE(pixelNear(output, 0, 0, {0.5f, 0.5f, 0.25f, 0.5f}, 1e-6f));
    // Red of 1e-3 over alpha 1e-9 is held at 100000 before the function doubles it.
    EXPECT_NEAR(test::pixelAt(output, 1, 0)[0], 200000.0f * 1e-9f, 1e-9f);
    for (int x = 2; x <= 4; ++x) {
        const test::Rgba in = test::pixelAt(input, x, 0);
        const test::Rgba out = test::pixelAt(output, x, 0);
        EXPECT_EQ(std::memcmp(in.data(), out.data(), sizeof(in)), 0) << x;
    }
    // At alpha 1 the colour is not held.
    EXPECT_EQ(test::pixelAt(output, 5, 0)[0], 4e5f);

    int calls = 0;
    EXPECT_TRUE(mapColor(core::FrameBuffer(), core::EffectContext(), [&](float r, float g, float b) {
                    ++calls;
                    return std::array<float, 3>{r, g, b};
                }).isNull());
    EXPECT_EQ(calls, 0);
}

// 1e-3 over alpha 1e-9 is 1e6 in straight colour, yet the function receives exactly 100000. So the
// hold happens before the call.
TEST(MapColor, HoldsStraightRedAtOneHundredThousand)
{
    float seen = 0;
    mapColor(pixels({{1e-3f, 0, 0, 1e-9f}}), core::EffectContext(), [&](float r, float g, float b) {
        seen = r;
        return std::array<float, 3>{r, g, b};
    });
    EXPECT_EQ(seen, 100000.0f);
}

// The returned colour is straight and is premultiplied by the returned alpha, which is limited to
// 0 to 1. Pixel 0 returns (0.2, 0.4, 0, 0.5) and stores (0.1, 0.2, 0, 0.5). Pixel 1 returns alpha
// 1.7, held at 1. Pixel 3 returns -0.2, held at 0, which zeroes its colour.
TEST(MapPixel, SeesEveryPixelAndLimitsTheAlphaItReturns)
{
    const core::FrameBuffer input = pixels({{0, 0, 0, 0}, {0.5f, 0.25f, 0, 0.5f}, {2e5f, 0, 0, 1}, {1, 1, 1, 1}});
    const core::FrameBuffer output =
        mapPixel(input, core::EffectContext(), [](float r, float g, float b, float a, int x, int y) {
            switch (x) {
            case 0:
                // A transparent pixel arrives as (0, 0, 0, 0).
                return std::array<float, 4>{r + 0.2f, g + 0.4f, b, a + 0.5f};
            case 1:
                return std::array<float, 4>{r, g, b + float(y), 1.7f};
            case 2:
                return std::array<float, 4>{r, g, b, a};
            default:
                return std::array<float, 4>{r, g, b, -0.2f};
            }
        });
    EXPECT_TRUE(pixelNear(output, 0, 0, {0.1f, 0.2f, 0, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(output, 1, 0, {1, 0.5f, 0, 1}, 1e-6f));
    // Here the colour is held even at alpha 1.
    EXPECT_TRUE(pixelNear(output, 2, 0, {100000, 0, 0, 1}, 0));
    EXPECT_TRUE(pixelNear(output, 3, 0, {0, 0, 0, 0}, 0));
}

// The first run is cancelled before it starts and never calls the function. The second raises the
// flag inside the very last pixel. An empty result there shows that cancellation is checked after
// the loop as well.
TEST(ColorLoops, ACancelledRunIsEmpty)
{
    const core::FrameBuffer card = test::gradientCard(20, 40);
    core::EffectContext context;
    std::atomic<bool> cancel{true};
    context.cancel = &cancel;
    int calls = 0;
    EXPECT_TRUE(mapColor(card, context, [&](float r, float g, float b) {
                    ++calls;
                    return std::array<float, 3>{r, g, b};
                }).isNull());
    EXPECT_EQ(calls, 0);
    // Set only once the rows are done: still empty.
    std::atomic<bool> late{false};
    context.cancel = &late;
    EXPECT_TRUE(mapPixel(card, context, [&](float r, float g, float b, float a, int x, int y) {
                    if (x == 19 && y == 39)
                        late = true;
                    return std::array<float, 4>{r, g, b, a};
                }).isNull());
}

// The table holds kIntervals + 2 entries. Inputs within 0 to 1 read the table, and 1 lands exactly
// on entry kIntervals. Other inputs call the function, so 1.5 gives 3 and -1 gives -2, just as 2x
// would. NaN inputs and non-finite results come out as 0, which is why entry 0 of the 1/x table is
// 0.
TEST(Lut, TableInsideAndTheFunctionOutside)
{
    const Lut twice([](float x) { return 2 * x; });
    EXPECT_EQ(twice.table.size(), std::size_t(Lut::kIntervals + 2));
    EXPECT_FLOAT_EQ(twice.lookup(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(twice.lookup(1.5f), 3.0f);
    EXPECT_FLOAT_EQ(twice.lookup(-1.0f), -2.0f);
    EXPECT_EQ(twice.lookup(1.0f), twice.table[Lut::kIntervals]);
    EXPECT_EQ(twice.lookup(NAN), 0.0f);

    const Lut inverse([](float x) { return 1 / x; });
    EXPECT_EQ(inverse.table[0], 0.0f);
    EXPECT_EQ(inverse.lookup(NAN), 0.0f);
    EXPECT_FLOAT_EQ(inverse.lookup(4.0f), 0.25f);
    EXPECT_EQ(Lut([](float) { return INFINITY; }).lookup(2.0f), 0.0f);

    // A default Lut has an empty table until one is move-assigned into it.
    Lut moved;
    EXPECT_TRUE(moved.table.empty());
    moved = Lut([](float x) { return x * x; });
    EXPECT_NEAR(moved.lookup(0.3f), 0.09f, 1e-6f);
}

// Points 1e-7 apart in x merge, and the later one keeps its y, so x 0.5 ends with y 0.1.
TEST(Curve, ReadsSortsClampsAndMergesItsPoints)
{
    const Curve merged(points({{0, 0}, {0.5, 0.9}, {0.5000001, 0.1}, {1, 1}}));
    EXPECT_EQ(merged.xs, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(merged.ys, (std::vector<double>{0, 0.1, 1}));

    const struct
    {
        const char* name;
        QVariant points;
        bool identity;
    } cases[] = {
        {"nothing", QVariant(), true},
        {"not a list", QVariant(3.0), true},
        {"reversed", points({{1, 1}, {0, 0}}), true},
        {"three on the diagonal", points({{0, 0}, {0.5, 0.5}, {1, 1}}), true},
        {"beyond 1 merges", points({{0, 0}, {1, 1}, {2, 2}}), true},
        {"a bend", points({{0, 0}, {0.5, 0.6}, {1, 1}}), false},
        {"not from 0", points({{0.1, 0.1}, {1, 1}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Curve(c.points).isIdentity(), c.identity);
    }

    // A lone number is skipped, QPointF points and lists of points are read, non-finite points dropped.
    QVariantList mixed{QVariant(QVariantList{0.3}), QVariant(QPointF(0.2, 0.7)), QVariant(QVariantList{NAN, 0.5})};
    // Of the three entries only the QPointF survives, leaving a single point.
    const Curve read(mixed);
    EXPECT_EQ(read.xs, (std::vector<double>{0.2}));
    EXPECT_EQ(read.ys, (std::vector<double>{0.7}));
    // Its two points form a falling straight line, so 0.25 maps to 0.75.
    const Curve fromPointList(QVariant::fromValue(QList<QPointF>{QPointF(0, 1), QPointF(1, 0)}));
    EXPECT_EQ(fromPointList.xs.size(), 2u);
    EXPECT_FLOAT_EQ(fromPointList.evaluate(0.25f), 0.75f);
}

// A single point gives a flat curve within 0 to 1 and a slope of 1 outside it: at -0.5 it gives
// 0.2 - 0.5 = -0.3, and at 1.5 it gives 0.7. An empty curve returns its input.
TEST(Curve, EvaluatesConstantOrLinearBeyondItsPoints)
{
    const Curve single(points({{0.5, 0.2}}));
    for (const float x : {0.0f, 0.3f, 1.0f})
        EXPECT_FLOAT_EQ(single.evaluate(x), 0.2f);
    EXPECT_FLOAT_EQ(single.evaluate(-0.5f), -0.3f);
    EXPECT_FLOAT_EQ(single.evaluate(1.5f), 0.7f);
    EXPECT_EQ(Curve().evaluate(-3.0f), -3.0f);

    // Monotone points give a curve that never falls.
    const Curve rising(points({{0, 0}, {0.2, 0.6}, {0.3, 0.65}, {1, 1}}));
    // Samples 1001 evenly spaced x values and allows dips only of rounding size, 1e-12. The curve
    // must also pass exactly through its knot at 0.2.
    double last = -1;
    for (int i = 0; i <= 1000; ++i) {
        const double v = rising.valueAt(i / 1000.0);
        ASSERT_GE(v, last - 1e-12) << i;
        last = v;
    }
    EXPECT_DOUBLE_EQ(rising.valueAt(0.2), 0.6);
}

TEST(Curve, DefaultHoldsTheFiveIdentityChannels)
{
    // Each of the five sorted channel keys holds just the end points x 0 and 1, which read as
    // identity.
    const QVariantMap curves = defaultCurves().toMap();
    EXPECT_EQ(curves.keys(), (QStringList{"alpha", "blue", "green", "red", "rgb"}));
    for (const QVariant& channel : curves) {
        const Curve curve(channel);
        EXPECT_EQ(curve.xs, (std::vector<double>{0, 1}));
        EXPECT_TRUE(curve.isIdentity());
    }
}

} // namespace
} // namespace qv::effects::detail
