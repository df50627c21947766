/*
 * Tests for composeTransform and decomposeTransform. The first builds a QTransform from an anchor,
 * position, percent scale, rotation and skew with its axis; the second reads position, scale,
 * rotation and skew back from a matrix. The cases check mapped points, the decomposition of plain
 * and degenerate matrices, and exact round trips.
 */
#include "model/transform_math.h"

#include "support/qt_printers.h"

#include <QTransform>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

// Compares each coordinate within a tolerance, since trigonometry leaves rounding error.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(TransformMathTest, ComposeMapsTheAnchorToThePosition)
{
    // At 200% the anchor (50, 50) lands on the position (100, 100), and a 10-unit step from the
    // anchor becomes 20.
    const QTransform t = composeTransform({50, 50}, {100, 100}, {200, 200}, 0, 0, 0);
    expectNear(t.map(QPointF(50, 50)), {100, 100});
    expectNear(t.map(QPointF(60, 50)), {120, 100});

    // Rotation turns about the anchor, after scaling: x grows down the screen at 90 degrees.
    const QTransform r = composeTransform({10, 0}, {0, 0}, {100, 50}, 90, 0, 0);
    expectNear(r.map(QPointF(10, 0)), {0, 0});
    expectNear(r.map(QPointF(20, 0)), {0, 10});
    // A 10-unit step along y is scaled to 5, and the 90-degree turn moves it onto negative x.
    expectNear(r.map(QPointF(10, 10)), {-5, 0});

    // A skew of 45 degrees along axis 0 moves points sideways by their height.
    const QTransform k = composeTransform({0, 0}, {0, 0}, {100, 100}, 0, 45, 0);
    // tan 45 degrees is 1, so a point 10 units down shifts 10 units along negative x while points
    // on the x axis stay put.
    expectNear(k.map(QPointF(0, 10)), {-10, 10});
    expectNear(k.map(QPointF(10, 0)), {10, 0});
}

TEST(TransformMathTest, DecomposeReadsBackTheParameters)
{
    // The identity decomposes to 100% scale and exactly zero rotation and skew.
    const DecomposedTransform identity = decomposeTransform(QTransform());
    expectNear(identity.position, {0, 0});
    expectNear(identity.scale, {100, 100});
    EXPECT_EQ(identity.rotation, 0.0);
    EXPECT_EQ(identity.skew, 0.0);

    QTransform quarter;
    quarter.rotate(90);
    EXPECT_NEAR(decomposeTransform(quarter).rotation, 90.0, 1e-9);
    expectNear(decomposeTransform(quarter).scale, {100, 100});

    // The x axis collapses (m11 = m12 = 0): the rotation comes from the y axis.
    const QTransform flat = composeTransform({0, 0}, {5, 6}, {0, 50}, 30, 0, 0);
    const DecomposedTransform d = decomposeTransform(flat);
    expectNear(d.position, {5, 6});
    expectNear(d.scale, {0, 50});
    EXPECT_NEAR(d.rotation, 30.0, 1e-9);
    EXPECT_EQ(d.skew, 0.0);
    // Even an all-zero matrix decomposes, to zero scale.
    const DecomposedTransform collapsed = decomposeTransform(QTransform(0, 0, 0, 0, 0, 0));
    expectNear(collapsed.scale, {0, 0});
}

TEST(TransformMathTest, ComposeThenDecomposeRoundTrips)
{
    // Anchor 0 is used throughout, so the position maps straight through. The cases include a
    // negative y scale at 170 degrees, which must come back with its sign on y, and combined
    // rotation and skew.
    struct Case
    {
        QPointF position;
        QPointF scale;
        double rotation;
        double skew;
    };
    const Case cases[] = {
        {{0, 0}, {100, 100}, 0, 0},   {{960, 540}, {50, 75}, 30, 0}, {{-12.5, 3}, {250, 100}, -135, 0},
        {{1, 2}, {100, -40}, 170, 0}, {{7, 8}, {80, 120}, 45, 20},   {{0, 0}, {100, 100}, -60, -35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " skew " << c.skew);
        const DecomposedTransform d =
            decomposeTransform(composeTransform({0, 0}, c.position, c.scale, c.rotation, c.skew, 0));
        expectNear(d.position, c.position);
        expectNear(d.scale, c.scale, 1e-9);
        EXPECT_NEAR(d.rotation, c.rotation, 1e-9);
        EXPECT_NEAR(d.skew, c.skew, 1e-9);
    }
}

} // namespace
} // namespace qv::model
