/*
 * Tests the path helpers in qv::render::detail at each layer: splitting a QPainterPath into line
 * and cubic segments, arc-length tables, mapping a length to a curve parameter, and cutting pieces
 * of segments and subpaths. It then tests the operations built on those layers: trimming by a
 * length window, rounding corners and offsetting. The local helpers build polylines and read
 * results back as lists of on-path nodes. They also compare points within a tolerance, sum
 * lengths, estimate filled area by sampling, and evaluate cubics. That way expectations are
 * checked by separate code, apart from pathLength, which reuses measureSubPath.
 */
#include "render/path_modifiers.h"

#include "support/qt_printers.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace path_modifiers_test {

using namespace qv::render::detail;

namespace {

using Points = std::vector<QPointF>;

// Precondition: points must not be empty, since the first point is read unconditionally.
QPainterPath polyline(const Points& points, bool close = false)
{
    QPainterPath path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    // closeSubpath adds the edge back to the first point, so four corners give four edges rather
    // than three.
    if (close)
        path.closeSubpath();
    return path;
}

// The points a path passes through (curve control points left out), one list per subpath.
std::vector<Points> nodesOf(const QPainterPath& path)
{
    // Relies on QPainterPath putting a MoveTo first, so nodes.back() exists before the first
    // LineTo or CurveTo is handled.
    std::vector<Points> nodes;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            nodes.emplace_back();
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement) {
            nodes.back().emplace_back(e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement) {
            // A cubic is stored as three elements: the first control point at i, the second at i +
            // 1 and the end point at i + 2. Only the end point is kept, and the two data elements
            // are skipped together with the loop's own increment.
            const QPainterPath::Element end = path.elementAt(i + 2);
            nodes.back().emplace_back(end.x, end.y);
            i += 2;
        }
    }
    return nodes;
}

// Prints each subpath as a bracketed list of points, and is used only for failure messages.
std::string describe(const std::vector<Points>& nodes)
{
    std::ostringstream out;
    for (const Points& points : nodes) {
        out << '[';
        for (const QPointF& p : points)
            out << " (" << p.x() << ", " << p.y() << ')';
        out << " ] ";
    }
    return out.str();
}

::testing::AssertionResult sameNodes(const QPainterPath& path, const std::vector<Points>& expected,
                                     double tolerance = 1e-6)
{
    const std::vector<Points> actual = nodesOf(path);
    // Subpath counts and then per-subpath point counts must match; because `same` is part of both
    // loop conditions, the first mismatch stops the comparison.
    bool same = actual.size() == expected.size();
    for (size_t s = 0; same && s < actual.size(); ++s) {
        same = actual[s].size() == expected[s].size();
        for (size_t i = 0; same && i < actual[s].size(); ++i) {
            same = std::abs(actual[s][i].x() - expected[s][i].x()) <= tolerance &&
                   std::abs(actual[s][i].y() - expected[s][i].y()) <= tolerance;
        }
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "nodes " << describe(actual) << "expected " << describe(expected);
}

::testing::AssertionResult near(const QPointF& actual, const QPointF& expected, double tolerance = 1e-6)
{
    // The tolerance is applied per axis, not as a distance; a tolerance of 0 demands exact
    // equality.
    if (std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not (" << expected.x()
                                         << ", " << expected.y() << ")";
}

// Uses the same measuring tables as the code under test, so lengths compared with it share that
// code's approximation.
double pathLength(const QPainterPath& path)
{
    double length = 0.0;
    for (const SubPath& subPath : splitSubPaths(path))
        length += measureSubPath(subPath).total;
    return length;
}

// Filled area by sampling cell centres, accurate to a fraction of a unit for these sizes.
double filledArea(const QPainterPath& path, double step = 0.1)
{
    // The box is widened by one unit so that cells on the path's outline are also sampled.
    const QRectF box = path.boundingRect().adjusted(-1, -1, 1, 1);
    int inside = 0;
    // Samples at cell centres, and each inside sample counts step squared; with step 0.1 a 10 x 10
    // square gives about 10000 samples, or 100.
    for (double y = box.top() + step / 2; y < box.bottom(); y += step) {
        for (double x = box.left() + step / 2; x < box.right(); x += step)
            inside += path.contains(QPointF(x, y)) ? 1 : 0;
    }
    return inside * step * step;
}

// Standard cubic Bernstein form. On line segments, whose controls equal their ends, the point lies
// on the line but is not at fraction t.
QPointF bezier(const PathSegment& s, double t)
{
    const double u = 1.0 - t;
    return s.p0 * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.p3 * (t * t * t);
}

// An asymmetric cubic; the last field is the line flag, false here.
const PathSegment kArch{QPointF(0, 0), QPointF(0, 80), QPointF(120, 100), QPointF(100, 0), false};

// A closed square of side 100 starting at the top-left corner, clockwise on screen; perimeter 400.
QPainterPath closedSquare()
{
    // Edges run top, right, bottom, then the closing left edge, each 100 long, so a fraction of
    // 0.1 is 40 units.
    return polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
}

} // namespace

TEST(SplitSubPathsTest, BuildsSegmentsAndClosesGeometrically)
{
    QPainterPath path;
    // An empty QPainterPath starts with an implicit MoveTo at the origin, which becomes p0 below.
    path.lineTo(10, 0); // no moveTo: starts at the origin
    path.lineTo(10, 0); // zero length: dropped
    path.moveTo(50, 50);
    path.moveTo(20, 20); // a subpath without segments vanishes
    path.cubicTo(30, 20, 40, 30, 40, 40);
    // The loop is reported as closed in the check at subPaths[1] because its end equals its start.
    path.lineTo(20, 20); // back at the start without closeSubpath
    // addRect adds a MoveTo and four edges back to the corner, giving the third subpath four
    // segments.
    path.addRect(0, 100, 10, 5);

    const std::vector<SubPath> subPaths = splitSubPaths(path);
    ASSERT_EQ(subPaths.size(), 3u);

    ASSERT_EQ(subPaths[0].segments.size(), 1u);
    EXPECT_TRUE(subPaths[0].segments[0].line);
    EXPECT_TRUE(near(subPaths[0].segments[0].p0, {0, 0}));
    EXPECT_TRUE(near(subPaths[0].segments[0].p3, {10, 0}));
    EXPECT_FALSE(subPaths[0].closed);

    ASSERT_EQ(subPaths[1].segments.size(), 2u);
    const PathSegment& curve = subPaths[1].segments[0];
    EXPECT_FALSE(curve.line);
    EXPECT_TRUE(near(curve.p0, {20, 20}));
    EXPECT_TRUE(near(curve.c1, {30, 20}));
    EXPECT_TRUE(near(curve.c2, {40, 30}));
    EXPECT_TRUE(near(curve.p3, {40, 40}));
    EXPECT_TRUE(subPaths[1].closed);

    EXPECT_EQ(subPaths[2].segments.size(), 4u);
    EXPECT_TRUE(subPaths[2].closed);

    EXPECT_TRUE(splitSubPaths(QPainterPath()).empty());
}

TEST(SegmentLengthsTest, TablesRiseFromZeroToTheTotal)
{
    // The cumulative table has 33 entries; for this 50-long line, entry 8 is 8 / 32 * 50 = 12.5,
    // so line entries are evenly spaced in length.
    const SegmentLengths line = segmentLengths({QPointF(0, 0), QPointF(0, 0), QPointF(30, 40), QPointF(30, 40), true});
    EXPECT_DOUBLE_EQ(line.total, 50.0);
    EXPECT_DOUBLE_EQ(line.cumulative[0], 0.0);
    EXPECT_DOUBLE_EQ(line.cumulative[8], 12.5);
    EXPECT_DOUBLE_EQ(line.cumulative[32], 50.0);

    // A cubic with its control points on the chord is a straight line of the chord's length.
    const SegmentLengths straight =
        segmentLengths({QPointF(0, 0), QPointF(10, 0), QPointF(20, 0), QPointF(30, 0), false});
    EXPECT_NEAR(straight.total, 30.0, 1e-9);

    // A quarter circle of radius 100 in its usual cubic form.
    const double k = 0.5522847498 * 100;
    const SegmentLengths quarter =
        segmentLengths({QPointF(100, 0), QPointF(100, k), QPointF(k, 100), QPointF(0, 100), false});
    EXPECT_NEAR(quarter.total, M_PI * 50, 0.1);
    EXPECT_DOUBLE_EQ(quarter.cumulative[0], 0.0);
    EXPECT_DOUBLE_EQ(quarter.cumulative[32], quarter.total);
    // The table must rise strictly, so that paramAtLength can search it.
    for (size_t i = 1; i < quarter.cumulative.size(); ++i)
        EXPECT_GT(quarter.cumulative[i], quarter.cumulative[i - 1]);

    // Two lines of length 50 and 10, so the total is 60.
    const SubPath sub{{{QPointF(0, 0), QPointF(0, 0), QPointF(30, 40), QPointF(30, 40), true},
                       {QPointF(30, 40), QPointF(30, 40), QPointF(30, 50), QPointF(30, 50), true}},
                      false};
    const SubPathLengths measured = measureSubPath(sub);
    // measureSubPath keeps a pointer to its input, so the SubPath must outlive the result.
    EXPECT_EQ(measured.subPath, &sub);
    ASSERT_EQ(measured.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(measured.total, 60.0);
}

TEST(ParamAtLengthTest, EndsClampAndParametersRiseWithLength)
{
    const SegmentLengths lengths = segmentLengths(kArch);
    // Lengths at or below zero map to 0, and lengths at or above the total map to 1.
    EXPECT_EQ(paramAtLength(lengths, -5.0), 0.0);
    EXPECT_EQ(paramAtLength(lengths, 0.0), 0.0);
    EXPECT_EQ(paramAtLength(lengths, lengths.total), 1.0);
    EXPECT_EQ(paramAtLength(lengths, lengths.total + 5.0), 1.0);

    double previous = 0.0;
    // Checks 399 interior lengths: each parameter is strictly above the previous one and strictly
    // below 1.
    for (int i = 1; i < 400; ++i) {
        const double length = lengths.total * i / 400.0;
        const double t = paramAtLength(lengths, length);
        ASSERT_GT(t, previous) << "at length " << length;
        ASSERT_LT(t, 1.0);
        // The piece up to t is as long as asked, up to the table's chords.
        EXPECT_NEAR(segmentLengths(segmentPart(kArch, 0.0, t)).total, length, 0.01 * lengths.total);
        previous = t;
    }

    // On a line the parameter is the fraction of the length.
    const SegmentLengths line = segmentLengths({QPointF(0, 0), QPointF(0, 0), QPointF(0, 64), QPointF(0, 64), true});
    // On a 64-long line, 16 maps to 16 / 64 = 0.25.
    EXPECT_DOUBLE_EQ(paramAtLength(line, 16.0), 0.25);
    EXPECT_DOUBLE_EQ(paramAtLength(line, 50.0), 50.0 / 64.0);

    // A segment of no length maps everything to one of its ends.
    const SegmentLengths none = segmentLengths({QPointF(3, 3), QPointF(3, 3), QPointF(3, 3), QPointF(3, 3), false});
    EXPECT_EQ(paramAtLength(none, 0.0), 0.0);
    EXPECT_EQ(paramAtLength(none, 1.0), 1.0);
}

TEST(SegmentPartTest, LinesAndCubicsKeepTheirShapeBetweenTheParameters)
{
    // From (10, 10) to (50, 30), parameter 0.25 is (20, 15) and 0.5 is (30, 20); line pieces keep
    // their controls on their ends.
    const PathSegment line{QPointF(10, 10), QPointF(10, 10), QPointF(50, 30), QPointF(50, 30), true};
    const PathSegment lineMiddle = segmentPart(line, 0.25, 0.5);
    EXPECT_TRUE(lineMiddle.line);
    EXPECT_TRUE(near(lineMiddle.p0, {20, 15}));
    EXPECT_TRUE(near(lineMiddle.c1, {20, 15}));
    EXPECT_TRUE(near(lineMiddle.c2, {30, 20}));
    EXPECT_TRUE(near(lineMiddle.p3, {30, 20}));

    const struct
    {
        double t0;
        double t1;
    } cases[] = {{0.0, 1.0}, {0.0, 0.3}, {0.6, 1.0}, {0.2, 0.7}, {0.45, 0.46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t0 " << c.t0 << ", t1 " << c.t1);
        const PathSegment piece = segmentPart(kArch, c.t0, c.t1);
        EXPECT_FALSE(piece.line);
        EXPECT_TRUE(near(piece.p0, bezier(kArch, c.t0), 1e-9));
        EXPECT_TRUE(near(piece.p3, bezier(kArch, c.t1), 1e-9));
        // The piece is the original curve reparametrised linearly.
        for (double s : {0.25, 0.5, 0.8})
            EXPECT_TRUE(near(bezier(piece, s), bezier(kArch, c.t0 + s * (c.t1 - c.t0)), 1e-9));
    }
    // The full range must reproduce the control points exactly, not just within a tolerance.
    EXPECT_TRUE(near(segmentPart(kArch, 0.0, 1.0).c1, kArch.c1, 0.0));
}

TEST(AppendLengthRangeTest, PiecesOfNeighbouringSegmentsMeet)
{
    // An open polyline with edges of 100, 50 and 100, so its total length is 250.
    const SubPath sub = splitSubPaths(polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}})).front();
    const SubPathLengths lengths = measureSubPath(sub);

    std::vector<PathSegment> pieces{PathSegment{}}; // appends after what is there
    // 60..190 takes 60..100 of the first edge, all of the second, and 150..190 of the third, which
    // ends 40 along it at x = 60.
    appendLengthRange(lengths, 60.0, 190.0, pieces);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_TRUE(near(pieces[1].p0, {60, 0}));
    // Neighbouring pieces must share endpoints exactly, not just nearly.
    EXPECT_EQ(pieces[1].p3, pieces[2].p0);
    EXPECT_EQ(pieces[2].p3, pieces[3].p0);
    EXPECT_TRUE(near(pieces[2].p3, {100, 50}));
    EXPECT_TRUE(near(pieces[3].p3, {60, 50}));

    // A range that only touches a segment's end adds nothing for it.
    pieces.clear();
    // 100..150 is exactly the second edge; the first edge is touched only at its end and the third
    // only at its start.
    appendLengthRange(lengths, 100.0, 150.0, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(near(pieces[0].p0, {100, 0}));
    EXPECT_TRUE(near(pieces[0].p3, {100, 50}));

    pieces.clear();
    // A range entirely beyond the total of 250 yields no pieces.
    appendLengthRange(lengths, 300.0, 400.0, pieces);
    EXPECT_TRUE(pieces.empty());
}

TEST(TrimPathTest, WholeAndEmptyWindows)
{
    QPainterPath square = closedSquare();
    // The fill rule is set to check that trimmed results keep it.
    square.setFillRule(Qt::WindingFill);

    for (const bool oneRun : {false, true}) {
        // The offset does not matter when the window covers the whole length; the input comes back
        // unchanged.
        const QPainterPath whole = trimPath(square, 0.0, 1.0, 0.3, oneRun);
        EXPECT_EQ(whole, square);
        ASSERT_EQ(splitSubPaths(whole).size(), 1u);
        EXPECT_TRUE(splitSubPaths(whole).front().closed);
        // A reversed full window and a window reaching past both ends also return the whole path.
        EXPECT_EQ(trimPath(square, 1.0, 0.0, 0.0, oneRun), square);
        EXPECT_EQ(trimPath(square, -0.5, 2.0, 0.0, oneRun), square);

        // An empty window gives an empty path that still carries the input's fill rule.
        const QPainterPath none = trimPath(square, 0.25, 0.25, 0.0, oneRun);
        EXPECT_TRUE(none.isEmpty());
        EXPECT_EQ(none.fillRule(), Qt::WindingFill);

        EXPECT_TRUE(trimPath(QPainterPath(), 0.0, 0.5, 0.0, oneRun).isEmpty());
        QPainterPath dot;
        dot.moveTo(5, 5);
        dot.lineTo(5, 5);
        // A path of zero length has nothing to trim, so the result is empty.
        EXPECT_TRUE(trimPath(dot, 0.0, 0.5, 0.0, oneRun).isEmpty());
    }
}

TEST(TrimPathTest, FirstHalfOfARectangleKeepsTwoEdgesAsOneOpenPiece)
{
    // 40 x 20 rectangle from its top-right corner, clockwise: right edge, bottom edge, left edge, top edge.
    const QPainterPath rectangle = polyline({{40, 0}, {40, 20}, {0, 20}, {0, 0}}, true);
    // The perimeter is 120, so half is 60: the right edge (20) and the bottom edge (40), ending
    // exactly at (0, 20).
    const QPainterPath half = trimPath(rectangle, 0.0, 0.5, 0.0, false);
    EXPECT_TRUE(sameNodes(half, {{{40, 0}, {40, 20}, {0, 20}}}));
    ASSERT_EQ(splitSubPaths(half).size(), 1u);
    EXPECT_FALSE(splitSubPaths(half).front().closed);
}

TEST(TrimPathTest, WindowsThatWrapPastTheEnd)
{
    // Edges of 100 each, with no closing edge.
    const QPainterPath open = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}); // length 300

    const struct
    {
        const char* name;
        QPainterPath path;
        double start;
        double end;
        double offset;
        bool oneRun;
        std::vector<Points> nodes;
    } cases[] = {
        // Through the start point as one piece.
        {"closed", closedSquare(), 0.8, 1.0, 0.1, false, {{{0, 40}, {0, 0}, {40, 0}}}},
        {"closed, start after end", closedSquare(), 1.0, 0.8, 0.1, false, {{{0, 40}, {0, 0}, {40, 0}}}},
        {"closed, offset below zero", closedSquare(), 0.8, 1.0, -0.9, false, {{{0, 40}, {0, 0}, {40, 0}}}},
        {"closed, offset past one", closedSquare(), 0.8, 1.0, 3.1, false, {{{0, 40}, {0, 0}, {40, 0}}}},
        // The start piece comes first on an open path.
        {"open", open, 0.8, 1.0, 0.1, false, {{{0, 0}, {30, 0}}, {{30, 100}, {0, 100}}}},
        // As one run the two ranges are emitted in their order.
        {"closed, one run", closedSquare(), 0.8, 1.0, 0.1, true, {{{0, 40}, {0, 0}}, {{0, 0}, {40, 0}}}},
        {"no wrap with an offset", closedSquare(), 0.1, 0.3, 0.5, false, {{{60, 100}, {0, 100}, {0, 80}}}},
    };
    // On the square, 0.8..1.0 shifted by 0.1 is 360..440, which wraps to 40. It starts at (0, 40)
    // on the left edge, passes the start corner and ends at (40, 0). Offsets -0.9 and 3.1 are the
    // same modulo 1. On the open path, 270..300 and 0..30 give (30, 100) to (0, 100) and (0, 0) to
    // (30, 0). The last case, 0.6..0.8, is 240..320: from x = 60 on the bottom edge to y = 80 on
    // the left edge.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath trimmed = trimPath(c.path, c.start, c.end, c.offset, c.oneRun);
        EXPECT_TRUE(sameNodes(trimmed, c.nodes, 1e-4));
        for (const SubPath& piece : splitSubPaths(trimmed))
            EXPECT_FALSE(piece.closed);
    }
}

TEST(TrimPathTest, OneRunSpansShapesWhilePerSubpathTrimsEachAlike)
{
    // Lengths are 100 and 300, so the total is 400.
    QPainterPath both = polyline({{0, 0}, {100, 0}});
    both.addPath(polyline({{0, 50}, {300, 50}}));

    // As one run, half is 200: all of the first line plus 100 of the second. Per subpath, each
    // line keeps its own half, 50 and 150.
    EXPECT_TRUE(sameNodes(trimPath(both, 0.0, 0.5, 0.0, true), {{{0, 0}, {100, 0}}, {{0, 50}, {100, 50}}}));
    EXPECT_TRUE(sameNodes(trimPath(both, 0.0, 0.5, 0.0, false), {{{0, 0}, {50, 0}}, {{0, 50}, {150, 50}}}));
    // A run that starts in the second shape leaves the first out.
    EXPECT_TRUE(sameNodes(trimPath(both, 0.5, 0.75, 0.0, true), {{{100, 50}, {200, 50}}}));
}

TEST(TrimPathTest, CurvesAreCutAtTheirArcLength)
{
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, 200, 100));
    const double total = pathLength(ellipse);

    for (const bool oneRun : {false, true}) {
        SCOPED_TRACE(oneRun ? "one run" : "per subpath");
        const QPainterPath part = trimPath(ellipse, 0.2, 0.7, 0.0, oneRun);
        // The tolerance is 0.5% of the total, since the measurements come from chord tables.
        EXPECT_NEAR(pathLength(part), 0.5 * total, 0.005 * total);
        // The piece lies on the ellipse.
        for (const SubPath& piece : splitSubPaths(part)) {
            for (const PathSegment& s : piece.segments) {
                const QPointF p = bezier(s, 0.5);
                const double dx = (p.x() - 100) / 100, dy = (p.y() - 50) / 50;
                // The midpoint of each piece must satisfy the normalised ellipse equation, ((x -
                // 100) / 100)^2 + ((y - 50) / 50)^2 = 1.
                EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.01);
            }
        }
    }
}

TEST(RoundCornersPathTest, ShortEdgesVanishIntoTwoCornerCurves)
{
    const QPainterPath rectangle = polyline({{0, 0}, {15, 0}, {15, 100}, {0, 100}}, true);
    // The short edges are 15 long, less than twice the radius of 10, so each corner cut along a
    // short edge is limited to half of it, 7.5.
    const QPainterPath rounded = roundCornersPath(rectangle, 10.0);

    // Corner curves meet at the middles of the short edges; the long edges lose 10 at each end.
    EXPECT_TRUE(sameNodes(rounded, {{{7.5, 0}, {15, 10}, {15, 90}, {7.5, 100}, {0, 90}, {0, 10}, {7.5, 0}}}));
    ASSERT_GE(rounded.elementCount(), 4);
    EXPECT_EQ(rounded.elementAt(1).type, QPainterPath::CurveToElement);
    const double k = 0.5522847498;
    // Each control point lies at 0.5522847498 times that side's cut from the corner: 7.5 along the
    // short edge and 10 along the long one.
    EXPECT_TRUE(near(rounded.elementAt(1), QPointF(7.5 + 7.5 * k, 0)));
    EXPECT_TRUE(near(rounded.elementAt(2), QPointF(15, 10 - 10 * k)));
    EXPECT_EQ(rounded.fillRule(), rectangle.fillRule());
    ASSERT_EQ(splitSubPaths(rounded).size(), 1u);
    EXPECT_TRUE(splitSubPaths(rounded).front().closed);
}

TEST(RoundCornersPathTest, CurvesOpenEndsAndNoRadiusStaySharp)
{
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, 80, 40));
    // An ellipse consists only of curves, so no corner qualifies and the path comes back
    // unchanged.
    EXPECT_EQ(roundCornersPath(ellipse, 10.0), ellipse);

    // Ends stay where they are; the inner corners are cut by the radius.
    const QPainterPath zigzag = polyline({{0, 0}, {50, 0}, {50, 50}, {100, 50}});
    const QPainterPath rounded = roundCornersPath(zigzag, 5.0);
    // Each inner corner is cut 5 back along both neighbouring edges; the first and last points are
    // kept.
    EXPECT_TRUE(sameNodes(rounded, {{{0, 0}, {45, 0}, {50, 5}, {50, 45}, {55, 50}, {100, 50}}}));
    ASSERT_EQ(splitSubPaths(rounded).size(), 1u);
    EXPECT_FALSE(splitSubPaths(rounded).front().closed);

    // A corner next to a curve stays sharp.
    QPainterPath mixed = polyline({{0, 0}, {50, 0}});
    mixed.cubicTo(60, 0, 70, 10, 70, 20);
    mixed.lineTo(70, 60);
    // Both corners touch the cubic, so every node stays.
    EXPECT_TRUE(sameNodes(roundCornersPath(mixed, 5.0), {{{0, 0}, {50, 0}, {70, 20}, {70, 60}}}));

    // Zero and negative radii return the input unchanged.
    for (const double radius : {0.0, -4.0})
        EXPECT_EQ(roundCornersPath(zigzag, radius), zigzag);
}

TEST(OffsetPathTest, GrowingASquareFollowsTheJoin)
{
    QPainterPath square;
    square.addRect(QRectF(0, 0, 10, 10));

    const struct
    {
        const char* name;
        Qt::PenJoinStyle join;
        double area;
        double tolerance; // the round corners are flattened into chords
    } cases[] = {
        {"miter", Qt::SvgMiterJoin, 400.0, 1.0},
        {"round", Qt::RoundJoin, 400.0 - (4.0 - M_PI) * 25.0, 3.0},
        {"bevel", Qt::BevelJoin, 350.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Growing a 10 x 10 square by 5 gives a 20 x 20 box. The miter join fills it fully (400).
        // Round joins lose (4 - pi) * 25, about 21.5. Bevel joins lose four triangles with legs of
        // 5, 12.5 each, for 350.
        const QPainterPath grown = offsetPath(square, 5.0, c.join, 4.0);
        const QRectF box = grown.boundingRect();
        EXPECT_NEAR(box.left(), -5.0, 1e-6);
        EXPECT_NEAR(box.top(), -5.0, 1e-6);
        EXPECT_NEAR(box.width(), 20.0, 1e-6);
        EXPECT_NEAR(box.height(), 20.0, 1e-6);
        EXPECT_NEAR(filledArea(grown), c.area, c.tolerance);
        EXPECT_TRUE(grown.contains(QPointF(5, 5)));
    }
}

TEST(OffsetPathTest, ShrinkingAndDegenerateAmounts)
{
    QPainterPath square;
    square.addRect(QRectF(0, 0, 10, 10));
    square.setFillRule(Qt::WindingFill);

    // Shrinking by 3 leaves a 4 x 4 square, area 16. The point (2.5, 5) is only 2.5 from an edge,
    // so it falls outside.
    const QPainterPath shrunk = offsetPath(square, -3.0, Qt::SvgMiterJoin, 4.0);
    EXPECT_NEAR(filledArea(shrunk), 16.0, 0.5);
    EXPECT_TRUE(shrunk.contains(QPointF(5, 5)));
    EXPECT_FALSE(shrunk.contains(QPointF(2.5, 5)));
    EXPECT_EQ(shrunk.fillRule(), Qt::WindingFill);

    // Shrinking by half the side or more leaves no area.
    for (const double amount : {-5.0, -8.0}) {
        SCOPED_TRACE(amount);
        const QPainterPath gone = offsetPath(square, amount, Qt::RoundJoin, 4.0);
        EXPECT_EQ(filledArea(gone), 0.0);
    }

    // A zero offset and a vanishingly small one return the input unchanged.
    EXPECT_EQ(offsetPath(square, 0.0, Qt::RoundJoin, 4.0), square);
    EXPECT_EQ(offsetPath(square, 1e-12, Qt::RoundJoin, 4.0), square);

    // An open line grows into a band with flat ends.
    const QPainterPath band = offsetPath(polyline({{0, 0}, {40, 0}}), 5.0, Qt::RoundJoin, 4.0);
    EXPECT_NEAR(filledArea(band), 400.0, 1.0);
}

TEST(OffsetPathTest, MiterLimitBelowOneActsAsOne)
{
    QPainterPath square;
    square.addRect(QRectF(0, 0, 10, 10));
    for (const Qt::PenJoinStyle join : {Qt::MiterJoin, Qt::SvgMiterJoin}) {
        SCOPED_TRACE(join);
        // Limits of 1 and below must produce exactly the same path as a limit of 1, for both miter
        // styles.
        const QPainterPath atOne = offsetPath(square, 5.0, join, 1.0);
        for (const double limit : {0.5, 0.0, -2.0})
            EXPECT_EQ(offsetPath(square, 5.0, join, limit), atOne) << "limit " << limit;
    }
    // A limit of 1 is shorter than a right angle's miter, so the corners are bevelled.
    EXPECT_NEAR(filledArea(offsetPath(square, 5.0, Qt::SvgMiterJoin, 0.5)), 350.0, 1.0);
}

} // namespace path_modifiers_test
