/*
 * Checks PathShape through its factories, reversal, conversion to a QPainterPath, affine
 * transformation, interpolation, fuzzy equality and tight bounding box. A PathShape is a closed
 * flag plus a list of vertices, each holding a point and in and out tangent offsets. Three local
 * helpers support the tests. One builds a three-vertex fixture with distinct tangents, one lists
 * painter-path element types, and one compares rectangles edge by edge. Each test builds its own
 * shapes, so no test relies on another having run first.
 */
#include "model/path_shape.h"

#include "support/qt_printers.h"

#include "support/model_printers.h"
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <QVariant>
#include <gtest/gtest.h>

#include <ostream>

using qv::model::interpolatePath;
using qv::model::PathShape;
using qv::model::PathVertex;

namespace {

// Ratio of tangent length to semi-axis that fromEllipse is expected to use: for a 200 by 100
// ellipse the horizontal handles are k * 100, about 55.23, as checked below.
constexpr double k = 0.5522847498307936;

// Distinct tangents on every vertex, so a reversal that forgets to swap them shows.
PathShape threeVertices(bool closed)
{
    PathShape path;
    path.closed = closed;
    path.vertices = {
        PathVertex{QPointF(0, 0), QPointF(-1, 0), QPointF(1, 0)},
        PathVertex{QPointF(10, 0), QPointF(0, -2), QPointF(0, 2)},
        PathVertex{QPointF(10, 10), QPointF(3, 0), QPointF(-3, 0)},
    };
    return path;
}

// Flattens a painter path into its element types, so a test can compare the whole move, line and
// curve sequence as one list.
QList<QPainterPath::ElementType> elementTypes(const QPainterPath& path)
{
    QList<QPainterPath::ElementType> types;
    for (int i = 0; i < path.elementCount(); ++i)
        types.append(path.elementAt(i).type);
    return types;
}

// Compares the four edges separately with an explicit tolerance, so a failure names the edge that
// drifted.
void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.right(), expected.right(), tolerance);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

} // namespace

TEST(PathShape, DefaultIsAnEmptyClosedPath)
{
    const PathShape path;
    // A default shape is closed even though it has no vertices; reversal and bounds must both cope
    // with the empty list.
    EXPECT_TRUE(path.closed);
    EXPECT_TRUE(path.vertices.isEmpty());
    EXPECT_TRUE(path.toPainterPath().isEmpty());
    EXPECT_EQ(path.reversed(), PathShape());
    EXPECT_TRUE(path.boundingRect().isNull());
}

TEST(PathShape, BuildsFromPointsRectanglesAndEllipses)
{
    const PathShape open = PathShape::fromPoints({QPointF(0, 0), QPointF(5, 5), QPointF(10, 0)}, false);
    EXPECT_FALSE(open.closed);
    ASSERT_EQ(open.vertices.size(), 3);
    // fromPoints gives each vertex zero tangents, so every segment it makes is a straight line.
    EXPECT_EQ(open.vertices[1], (PathVertex{QPointF(5, 5), QPointF(), QPointF()}));

    const PathShape rect = PathShape::fromRect(QRectF(0, 0, 100, 50));
    // fromRect lists the corners from the top-left, then top-right, bottom-right and bottom-left,
    // and closes the path.
    EXPECT_EQ(rect, PathShape::fromPoints({QPointF(0, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)}, true));

    const PathShape ellipse = PathShape::fromEllipse(QRectF(0, 0, 200, 100));
    EXPECT_TRUE(ellipse.closed);
    const double hx = k * 100;
    const double hy = k * 50;
    // Vertices run top, right, bottom, left, starting at the top middle. Each in tangent is the
    // negated out tangent, and each handle lies along the bounding box edge, e.g. the top vertex
    // (100, 0) with handles of length k * 100.
    const QList<PathVertex> expected = {
        PathVertex{QPointF(100, 0), QPointF(-hx, 0), QPointF(hx, 0)},
        PathVertex{QPointF(200, 50), QPointF(0, -hy), QPointF(0, hy)},
        PathVertex{QPointF(100, 100), QPointF(hx, 0), QPointF(-hx, 0)},
        PathVertex{QPointF(0, 50), QPointF(0, hy), QPointF(0, -hy)},
    };
    EXPECT_EQ(ellipse.vertices, expected);
    EXPECT_NEAR(ellipse.vertices[0].inTangent.x(), -55.23, 0.005);

    // An offset rectangle centres the ellipse on it.
    EXPECT_EQ(PathShape::fromEllipse(QRectF(10, 20, 40, 40)).vertices[3].point, QPointF(10, 40));
}

TEST(PathShape, ReversalSwapsTangentsAndKeepsAClosedPathsStart)
{
    const PathShape open = threeVertices(false);
    const PathShape openReversed = open.reversed();
    EXPECT_FALSE(openReversed.closed);
    ASSERT_EQ(openReversed.vertices.size(), 3);
    // An open path simply runs backwards: vertex j of the result is vertex 2 - j of the source,
    // with in and out tangents swapped because the direction of travel flips.
    const int openOrder[] = {2, 1, 0};
    for (int j = 0; j < 3; ++j) {
        const PathVertex& source = open.vertices[openOrder[j]];
        EXPECT_EQ(openReversed.vertices[j], (PathVertex{source.point, source.outTangent, source.inTangent})) << j;
    }

    const PathShape closed = threeVertices(true);
    const PathShape closedReversed = closed.reversed();
    EXPECT_TRUE(closedReversed.closed);
    ASSERT_EQ(closedReversed.vertices.size(), 3);
    // A closed path keeps vertex 0 as its start and walks the loop the other way, so the order is
    // 0, 2, 1 rather than 2, 1, 0.
    const int closedOrder[] = {0, 2, 1};
    for (int j = 0; j < 3; ++j) {
        const PathVertex& source = closed.vertices[closedOrder[j]];
        EXPECT_EQ(closedReversed.vertices[j], (PathVertex{source.point, source.outTangent, source.inTangent})) << j;
    }

    // Reversal is its own inverse for open, closed and curved paths alike.
    EXPECT_EQ(open.reversed().reversed(), open);
    EXPECT_EQ(closed.reversed().reversed(), closed);
    const PathShape ellipse = PathShape::fromEllipse(QRectF(0, 0, 30, 20));
    EXPECT_EQ(ellipse.reversed().reversed(), ellipse);
    // The reversed ellipse traces the same curve.
    expectRectNear(ellipse.reversed().boundingRect(), ellipse.boundingRect(), 1e-9);
}

TEST(PathShape, PainterPathUsesLinesOnlyForSegmentsWithoutTangents)
{
    using E = QPainterPath::ElementType;
    const auto M = E::MoveToElement;
    const auto L = E::LineToElement;
    const auto C = E::CurveToElement;
    const auto D = E::CurveToDataElement;

    // Each variant differs from twoLines in one tangent, so a cubic must appear as soon as either
    // end of a segment has a non-zero handle.
    PathShape twoLines = PathShape::fromPoints({QPointF(0, 0), QPointF(10, 0)}, false);
    PathShape outCurve = twoLines;
    outCurve.vertices[0].outTangent = QPointF(3, 3);
    PathShape inCurve = twoLines;
    inCurve.vertices[1].inTangent = QPointF(0, -3);
    PathShape closedCurveBack = PathShape::fromPoints({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, true);
    closedCurveBack.vertices[2].outTangent = QPointF(-5, 0);

    // In the closed cases the segment back to vertex 0 appears as its own element. It is a line
    // for the rectangle and a cubic when vertex 2 has an out tangent. The ellipse gives four
    // cubics, one per quarter.
    const struct
    {
        const char* name;
        PathShape path;
        QList<E> types;
    } cases[] = {
        {"open line", twoLines, {M, L}},
        {"out tangent", outCurve, {M, C, D, D}},
        {"in tangent", inCurve, {M, C, D, D}},
        {"open single vertex", PathShape::fromPoints({QPointF(4, 4)}, false), {M}},
        {"closed rect", PathShape::fromRect(QRectF(0, 0, 10, 10)), {M, L, L, L, L}},
        {"closing segment curved", closedCurveBack, {M, L, L, C, D, D}},
        {"ellipse", PathShape::fromEllipse(QRectF(0, 0, 10, 10)), {M, C, D, D, C, D, D, C, D, D, C, D, D}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementTypes(c.path.toPainterPath()), c.types) << c.name;

    const QPainterPath cubic = outCurve.toPainterPath();
    // The cubic's first control point is the start plus its out tangent, (0, 0) + (3, 3). The
    // second is the end plus its in tangent, which is zero here and so equals the end. The end
    // point itself follows.
    EXPECT_EQ(QPointF(cubic.elementAt(1)), QPointF(3, 3));
    EXPECT_EQ(QPointF(cubic.elementAt(2)), QPointF(10, 0));
    EXPECT_EQ(QPointF(cubic.elementAt(3)), QPointF(10, 0));

    // A closed single vertex adds its segment to itself before closing.
    PathShape loop = PathShape::fromPoints({QPointF(1, 1)}, true);
    loop.vertices[0].outTangent = QPointF(5, 0);
    loop.vertices[0].inTangent = QPointF(0, 5);
    // The segment uses both tangents of the one vertex, so after the move there is exactly one
    // cubic with its two control points and end.
    EXPECT_EQ(elementTypes(loop.toPainterPath()), (QList<E>{M, C, D, D}));
}

TEST(PathShape, TransformMapsTangentsAsHandleEnds)
{
    const PathShape path = threeVertices(true);

    const PathShape moved = path.transformed(QTransform::fromTranslate(10, 0));
    for (int i = 0; i < 3; ++i) {
        // Tangents are offsets from the point, so a pure translation moves the points and leaves
        // the tangents untouched.
        EXPECT_EQ(moved.vertices[i].point, path.vertices[i].point + QPointF(10, 0));
        EXPECT_EQ(moved.vertices[i].inTangent, path.vertices[i].inTangent);
        EXPECT_EQ(moved.vertices[i].outTangent, path.vertices[i].outTangent);
    }
    EXPECT_TRUE(moved.closed);

    const PathShape scaled = path.transformed(QTransform::fromScale(2, 2));
    for (int i = 0; i < 3; ++i) {
        // Scaling multiplies points and tangents alike; vertex 2's in tangent (3, 0) becomes (6,
        // 0).
        EXPECT_EQ(scaled.vertices[i].point, path.vertices[i].point * 2);
        EXPECT_EQ(scaled.vertices[i].inTangent, path.vertices[i].inTangent * 2);
        EXPECT_EQ(scaled.vertices[i].outTangent, path.vertices[i].outTangent * 2);
    }

    // Translation plus rotation: the tangent turns with the rotation and ignores the translation.
    QTransform turn;
    turn.translate(5, 5);
    turn.rotate(90);
    const PathShape turned = path.transformed(turn);
    // The rotation applies first: point (10, 0) turns to (0, 10) and then shifts by (5, 5) to (5,
    // 15), while its out tangent (0, 2) only turns, to (-2, 0).
    EXPECT_EQ(turned.vertices[1].point, QPointF(5, 15));
    EXPECT_EQ(turned.vertices[1].outTangent, QPointF(-2, 0));
}

TEST(PathShape, InterpolationBlendsOnlyMatchingPaths)
{
    const PathShape from = threeVertices(false);
    PathShape to = from.transformed(QTransform::fromScale(3, 3));
    const PathShape mid = interpolatePath(from, to, 0.5);
    EXPECT_FALSE(mid.closed);
    // Blending is per coordinate: halfway between scale 1 and scale 3 is scale 2, e.g. vertex 2 at
    // (10, 10) and (30, 30) gives (20, 20).
    EXPECT_EQ(mid, from.transformed(QTransform::fromScale(2, 2)));
    EXPECT_EQ(interpolatePath(from, to, 0), from);
    EXPECT_EQ(interpolatePath(from, to, 1), to);

    PathShape fourVertices = to;
    fourVertices.vertices.append(PathVertex{QPointF(50, 50), {}, {}});
    PathShape closedTo = to;
    closedTo.closed = true;
    // A different vertex count or a different closed flag makes the paths unmatched, and the
    // result is the from path for every t, even t = 1.
    for (double t : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(interpolatePath(from, fourVertices, t), from) << t;
        EXPECT_EQ(interpolatePath(from, closedTo, t), from) << t;
    }
}

TEST(PathShape, EqualityIsFuzzyOnCoordinatesAndExactOnClosedness)
{
    const PathShape a = threeVertices(true);
    PathShape b = a;
    // A shift of 1e-14 on a coordinate of 10 stays inside the comparison tolerance.
    b.vertices[1].point.rx() += 1e-14;
    b.vertices[0].point.ry() += 1e-14; // next to zero the tolerance is absolute
    EXPECT_EQ(a, b);
    // QVariant equality goes through the meta-type's comparator, checked here to exist, and in
    // each case below it must agree with operator==.
    EXPECT_TRUE(QMetaType::fromType<PathShape>().isEqualityComparable());
    EXPECT_TRUE(QVariant::fromValue(a) == QVariant::fromValue(b));

    b = a;
    // A 1e-6 change in one tangent is outside the tolerance.
    b.vertices[2].inTangent.rx() += 1e-6;
    EXPECT_NE(a, b);
    EXPECT_FALSE(QVariant::fromValue(a) == QVariant::fromValue(b));

    b = a;
    // Closedness is compared exactly, even when every coordinate matches.
    b.closed = false;
    EXPECT_NE(a, b);
    EXPECT_FALSE(QVariant::fromValue(a) == QVariant::fromValue(b));

    b = a;
    b.vertices.removeLast();
    EXPECT_NE(a, b);
}

TEST(PathShape, BoundingRectIsTheTightBoundOfTheCurve)
{
    expectRectNear(PathShape::fromRect(QRectF(10, 20, 100, 50)).boundingRect(), QRectF(10, 20, 100, 50), 1e-9);
    // The ellipse's quarter cubics reach the box only at their four vertices, so the bound matches
    // the input rectangle within rounding.
    expectRectNear(PathShape::fromEllipse(QRectF(-50, 0, 200, 100)).boundingRect(), QRectF(-50, 0, 200, 100), 1e-6);

    // Handles reach to y = -100 but the curve itself peaks at -75.
    PathShape arch = PathShape::fromPoints({QPointF(0, 0), QPointF(100, 0)}, false);
    arch.vertices[0].outTangent = QPointF(0, -100);
    arch.vertices[1].inTangent = QPointF(0, -100);
    // The control points are (0, -100) and (100, -100), so y(t) = -300 t (1 - t). Its minimum at t
    // = 0.5 is -75, so a bound taken from the handles would be 25 too tall.
    expectRectNear(arch.boundingRect(), QRectF(0, -75, 100, 75), 1e-6);
}
