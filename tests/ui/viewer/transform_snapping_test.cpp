/*
 * Checks the viewer's pure snapping and transform helpers, one table of cases per function.
 * snapAxis picks a snap target for one axis from three box values, a list of candidate lines and a
 * grid. snapDelta applies that to both axes of a moving box, corrects the delta and reports the
 * lines to draw. scaleByHandle, lockAxis, wrapAngle and roundAngle cover handle scaling, axis
 * locking and angle normalising, and need no scene or widget.
 */
#include "ui/viewer/transform_snapping_p.h"

#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <gtest/gtest.h>

#include <cmath>

namespace transform_snapping_test {
namespace {

using qv::ui::AxisSnap;
using qv::ui::SnapCandidates;

TEST(TransformSnapping, SnapAxisTakesTheStrictlyClosestWithinTheThreshold)
{
    struct Case
    {
        const char* what;
        // Three values per axis, low edge, centre and high edge, as in 950, 1000, 1050 for a 100
        // wide box.
        std::array<double, 3> values;
        QList<double> candidates;
        double grid;
        double threshold;
        bool snapped;
        double target;
    };
    // Traced: a value exactly 16 from a line does not snap, so the distance must be below the
    // threshold. In "a closer later value wins", 954 is 6 from 960 but 1003 is 3 from 1000, so
    // 1000 is the target. In "negative grid line", -95 is 5 from -100 and 5 is 5 from 0, so on a
    // tie the first match is kept.
    const Case cases[] = {
        {"nothing near", {100, 150, 200}, {0, 960}, 0, 16, false, 0},
        {"left edge", {950, 1000, 1050}, {0, 960, 1920}, 0, 16, true, 960},
        {"threshold itself is out", {944, 994, 1044}, {960}, 0, 16, false, 0},
        {"a closer later value wins", {954, 1003, 1052}, {960, 1000}, 0, 16, true, 1000},
        {"first of equal stays", {950, 1000, 1050}, {945, 955}, 0, 16, true, 945},
        {"grid line", {237, 300, 363}, {}, 100, 16, true, 300},
        {"an exact grid line beats a near candidate", {237, 300, 363}, {301}, 100, 16, true, 300},
        {"grid after candidates of the same value", {206, 256, 306}, {210}, 100, 16, true, 210},
        {"negative grid line", {-95, -45, 5}, {}, 100, 8, true, -100},
    };
    for (const Case& c : cases) {
        const AxisSnap snap = qv::ui::snapAxis(c.values, c.candidates, c.grid, c.threshold);
        EXPECT_EQ(snap.snapped, c.snapped) << c.what;
        // Targets are only compared when both sides snapped; a mismatch has already failed above,
        // and unsnapped cases carry 0.
        if (c.snapped && snap.snapped) {
            EXPECT_EQ(snap.target, c.target) << c.what;
        }
    }
}

TEST(TransformSnapping, SnapDeltaCorrectsEachAxisAndDrawsItsLine)
{
    SnapCandidates candidates;
    candidates.x = {0, 960, 1920};
    candidates.y = {0, 540, 1080};
    const QRectF box(760, 440, 400, 200);
    QList<QLineF> lines;
    // x: left 950 → 960; y: top 460, centre 560, bottom 660: nothing within 16.
    const QPointF d = qv::ui::snapDelta(QPointF(190, 20), box, candidates, 16, QSizeF(1920, 1080), &lines);
    // Only x changes, by 10, so the left edge lands on 960.
    EXPECT_EQ(d, QPointF(200, 20));
    ASSERT_EQ(lines.size(), 1);
    // The x line spans the composition's full height, taken from the QSizeF passed in.
    EXPECT_EQ(lines.first(), QLineF(960, 0, 960, 1080));

    lines.clear();
    // With a delta of (3, -4) the centre is 963 and 536, so 960 and 540 are 3 and 4 away and both
    // axes are pulled back to 0. The x line comes first in the list, the y line second.
    const QPointF both = qv::ui::snapDelta(QPointF(3, -4), box, candidates, 16, QSizeF(1920, 1080), &lines);
    EXPECT_EQ(both, QPointF(0, 0));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1), QLineF(0, 540, 1920, 540));
}

TEST(TransformSnapping, AxisLockScaleAndAngles)
{
    struct Lock
    {
        QPointF in;
        QPointF out;
    };
    // The larger component is kept and the other zeroed; on a tie, as with (-30, 30), x is kept.
    for (const Lock& c :
         {Lock{{80, 20}, {80, 0}}, Lock{{10, -40}, {0, -40}}, Lock{{-30, 30}, {-30, 0}}, Lock{{0, 0}, {0, 0}}})
        EXPECT_EQ(qv::ui::lockAxis(c.in), c.out) << c.in.x() << "," << c.in.y();

    // fx and fy place the dragged handle in the box as fractions, 0 for the left or top edge, 0.5
    // for the middle, 1 for the right or bottom.
    struct Scale
    {
        const char* what;
        QPointF anchor;
        QPointF point;
        double fx;
        double fy;
        bool uniform;
        QPointF factors;
        QPointF fixedPoint;
    };
    // A 400x200 box at the origin.
    const QRectF bounds(0, 0, 400, 200);
    const QPointF centre(200, 100);
    const QPointF left(0, 100);
    // Traced: the right handle sits at x 400, 200 from the centre anchor, so a pointer at 500
    // gives 300 / 200 = 1.5. For the Shifted corner, the pointer offset (400, 0) is projected onto
    // the handle's offset (200, 100): 80000 / 50000 = 1.6. With the anchor 150 or 50 from the left
    // handle the right edge stays fixed, (400 + 100) / 400 = 1.25. With the anchor 300 away it is
    // the anchor that stays, (150 + 300) / 300 = 1.5.
    const Scale scales[] = {
        {"top handle: y only", centre, {200, -100}, 0.5, 0, false, {1, 2}, centre},
        {"top handle with Shift: both", centre, {200, -100}, 0.5, 0, true, {2, 2}, centre},
        {"right handle", centre, {500, 130}, 1, 0.5, false, {1.5, 1}, centre},
        {"right handle with Shift", centre, {500, 130}, 1, 0.5, true, {1.5, 1.5}, centre},
        {"corner", centre, {300, 150}, 1, 1, false, {0.5, 0.5}, centre},
        {"corner with Shift projects", centre, {600, 100}, 1, 1, true, {1.6, 1.6}, centre},
        {"through the anchor mirrors", centre, {0, 100}, 1, 0.5, false, {-1, 1}, centre},
        // The handle on the anchor: the opposite edge stays, the box grows by the pointer's travel.
        {"left handle on the anchor, out", left, {-290, 100}, 0, 0.5, false, {1.725, 1}, {400, 100}},
        {"left handle on the anchor, in", left, {100, 100}, 0, 0.5, false, {0.75, 1}, {400, 100}},
        {"left handle half a pixel off the anchor", {0.5, 100}, {-290, 100}, 0, 0.5, false, {1.725, 1}, {400, 100}},
        {"right handle far from that anchor", left, {500, 100}, 1, 0.5, false, {1.25, 1}, left},
        {"corner on the anchor's x, y about the anchor", left, {-100, -100}, 0, 0, false, {1.25, 2}, {400, 100}},
        {"corner on the anchor's x with Shift", left, {-200, -50}, 0, 0, true, {1.5, 1.5}, {400, 100}},
        {"anchor nearer than half the box", {150, 100}, {-100, 100}, 0, 0.5, false, {1.25, 1}, {400, 100}},
        {"anchor just outside the handle", {-50, 100}, {-100, 100}, 0, 0.5, false, {1.25, 1}, {400, 100}},
        {"anchor far outside the handle", {-300, 100}, {150, 100}, 0, 0.5, false, {1.5, 1}, {-300, 100}},
    };
    for (const Scale& c : scales) {
        const qv::ui::HandleScale s = qv::ui::scaleByHandle(c.point, c.anchor, bounds, c.fx, c.fy, c.uniform);
        EXPECT_NEAR(s.factors.x(), c.factors.x(), 1e-9) << c.what;
        EXPECT_NEAR(s.factors.y(), c.factors.y(), 1e-9) << c.what;
        EXPECT_NEAR(s.fixedPoint.x(), c.fixedPoint.x(), 1e-9) << c.what;
        EXPECT_NEAR(s.fixedPoint.y(), c.fixedPoint.y(), 1e-9) << c.what;
    }
    // A box without width cannot tell an x factor.
    const qv::ui::HandleScale flat = qv::ui::scaleByHandle({50, 100}, left, QRectF(0, 0, 0, 200), 1, 0.5, false);
    // The y factor stays 1 as well, since fy 0.5 puts the handle on the anchor's y.
    EXPECT_EQ(flat.factors, QPointF(1, 1));

    struct Angle
    {
        double in;
        double wrapped;
    };
    // Results lie in (-180, 180]: -180 comes back as 180, and 540 as 180.
    for (const Angle& c : {Angle{0, 0}, Angle{180, 180}, Angle{-180, 180}, Angle{190, -170}, Angle{-190, 170},
                           Angle{359, -1}, Angle{540, 180}, Angle{-720.5, -0.5}})
        EXPECT_DOUBLE_EQ(qv::ui::wrapAngle(c.in), c.wrapped) << c.in;
    // A NaN angle comes back as 0.
    EXPECT_EQ(qv::ui::wrapAngle(std::nan("")), 0.0);
    for (const double a : {10.0, 22.4, 22.6, -67.0, 179.0, 1000.0})
        EXPECT_EQ(std::fmod(qv::ui::roundAngle(a, 45), 45.0), 0.0) << a;
    // Rounding goes to the nearest multiple, so 22.6 gives 45 and -67 gives -45.
    EXPECT_EQ(qv::ui::roundAngle(22.6, 45), 45.0);
    EXPECT_EQ(qv::ui::roundAngle(-67.0, 45), -45.0);
}

} // namespace
} // namespace transform_snapping_test
