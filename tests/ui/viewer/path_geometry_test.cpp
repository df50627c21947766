#include "ui/viewer/path_geometry.h"

#include "model/path_shape.h"
#include "support/model_printers.h"

#include <QRectF>
#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>

namespace path_geometry_test {
namespace {

using qv::model::PathShape;
using qv::model::PathVertex;
using namespace qv::ui;

void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

bool exactlyZero(QPointF p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

TEST(PathGeometry, OutlinesStartAboveTheCentreAndTurnClockwise)
{
    for (const int count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(polygonPath({0, 0}, 10, count, 0).vertices.size(), 3);
    }
    const PathShape pentagon = polygonPath({100, 50}, 20, 5, 0);
    ASSERT_EQ(pentagon.vertices.size(), 5);
    EXPECT_TRUE(pentagon.closed);
    expectNear(pentagon.vertices.at(0).point, {100, 30});
    EXPECT_GT(pentagon.vertices.at(1).point.x(), 100.0) << "the second vertex lies clockwise, to the right";
    expectNear(polygonPath({0, 0}, 10, 4, 90).vertices.at(0).point, {10, 0});

    const PathShape star = starPath({0, 0}, 10, 4, 5, 0);
    ASSERT_EQ(star.vertices.size(), 10);
    expectNear(star.vertices.at(0).point, {0, -10});
    for (int i = 0; i < star.vertices.size(); ++i) {
        const QPointF p = star.vertices.at(i).point;
        EXPECT_NEAR(std::hypot(p.x(), p.y()), i % 2 == 0 ? 10.0 : 4.0, 1e-9) << i;
        EXPECT_TRUE(exactlyZero(star.vertices.at(i).inTangent) && exactlyZero(star.vertices.at(i).outTangent));
    }
}

TEST(PathGeometry, RoundedRectanglesClampTheirRadius)
{
    // A flipped rectangle is normalised; a radius over half the shorter side makes a stadium.
    const PathShape stadium = roundedRectPath(QRectF(100, 40, -100, -40), 50);
    ASSERT_EQ(stadium.vertices.size(), 8);
    expectNear(stadium.vertices.at(0).point, {20, 0});
    expectNear(stadium.vertices.at(1).point, {80, 0});
    expectNear(stadium.vertices.at(2).point, {100, 20});
    expectNear(stadium.vertices.at(3).point, {100, 20});
    const double k = 20 * 0.5522847498307936;
    expectNear(stadium.vertices.at(0).inTangent, {-k, 0});
    expectNear(stadium.vertices.at(3).outTangent, {0, k});
    expectNear(stadium.vertices.at(7).outTangent, {0, -k});

    for (const double radius : {0.0, -5.0}) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(roundedRectPath(QRectF(0, 0, 10, 20), radius), PathShape::fromRect(QRectF(0, 0, 10, 20)));
    }
}

TEST(PathGeometry, NearestPointSearchesInTheMappedSpace)
{
    // Nothing to search.
    for (const PathShape& path : {PathShape{}, PathShape::fromPoints({{5, 5}}, false)}) {
        const SegmentHit hit = nearestPointOnPath(path, QTransform(), {0, 0});
        EXPECT_EQ(hit.segment, -1);
        EXPECT_EQ(hit.distance, 1e30);
    }

    const PathShape square = PathShape::fromRect(QRectF(0, 0, 10, 10));
    // The closing left edge is segment 3; the layer is drawn twice as large, so distances are widget pixels.
    const SegmentHit left = nearestPointOnPath(square, QTransform::fromScale(2, 2), {-4, 10});
    EXPECT_EQ(left.segment, 3);
    EXPECT_NEAR(left.distance, 4.0, 1e-6);
    expectNear(left.point, {0, 10}, 1e-6);
    EXPECT_NEAR(left.t, 0.5, 1e-6);

    // The corner (10, 0) is as near on segment 0 as on segment 1: the earlier one wins.
    const SegmentHit corner = nearestPointOnPath(square, QTransform(), {12, -2});
    EXPECT_EQ(corner.segment, 0);
    EXPECT_NEAR(corner.t, 1.0, 1e-9);

    // An open square has no closing edge.
    PathShape open = square;
    open.closed = false;
    EXPECT_EQ(nearestPointOnPath(open, QTransform(), {-1, 9}).segment, 2);

    // A curved segment is refined well below the coarse step.
    const PathShape circle = PathShape::fromEllipse(QRectF(-100, -100, 200, 200));
    const SegmentHit onCircle = nearestPointOnPath(circle, QTransform(), {300 * std::cos(0.3), 300 * std::sin(0.3)});
    EXPECT_NEAR(onCircle.distance, 200.0, 0.05);
}

TEST(PathGeometry, InsertingAVertexSplitsTheSegment)
{
    PathShape line = PathShape::fromPoints({{0, 0}, {10, 0}, {10, 10}}, false);
    EXPECT_EQ(insertVertexAt(line, 2, 0.5), -1) << "an open path has no closing segment";
    EXPECT_EQ(insertVertexAt(line, -1, 0.5), -1);
    PathShape empty;
    EXPECT_EQ(insertVertexAt(empty, 0, 0.5), -1);

    EXPECT_EQ(insertVertexAt(line, 0, 0.5), 1);
    ASSERT_EQ(line.vertices.size(), 4);
    expectNear(line.vertices.at(1).point, {5, 0});
    for (const PathVertex& v : line.vertices)
        EXPECT_TRUE(exactlyZero(v.inTangent) && exactlyZero(v.outTangent));

    // The ends of the parameter range are kept off the vertices. A straight segment is still evaluated as the
    // cubic the nearest-point search uses, so the new vertex lies where that search found the pointer.
    const auto onStraightCubic = [](double t) { return 1000 * (3 * (1 - t) * t * t + t * t * t); };
    PathShape edge = PathShape::fromPoints({{0, 0}, {1000, 0}}, false);
    EXPECT_EQ(insertVertexAt(edge, 0, 0.0), 1);
    expectNear(edge.vertices.at(1).point, {onStraightCubic(0.001), 0});
    EXPECT_GT(edge.vertices.at(1).point.x(), 0.0);
    EXPECT_EQ(insertVertexAt(edge, 1, 1.0), 2);
    expectNear(edge.vertices.at(2).point, {1000 - onStraightCubic(0.001), 0}, 1e-4);
    EXPECT_LT(edge.vertices.at(2).point.x(), 1000.0);

    // The closing segment of a closed path puts the vertex at the end.
    PathShape triangle = PathShape::fromPoints({{0, 0}, {10, 0}, {0, 10}}, true);
    EXPECT_EQ(insertVertexAt(triangle, 2, 0.5), 3);
    expectNear(triangle.vertices.at(3).point, {0, 5});

    // A curve keeps its shape: both halves trace the original.
    const PathShape circle = PathShape::fromEllipse(QRectF(-50, -50, 100, 100));
    PathShape split = circle;
    ASSERT_EQ(insertVertexAt(split, 1, 0.3), 2);
    ASSERT_EQ(split.vertices.size(), 5);
    EXPECT_NEAR(std::hypot(split.vertices.at(2).point.x(), split.vertices.at(2).point.y()), 50.0, 0.2);
    for (const double t : {0.1, 0.5, 0.9}) {
        for (const int segment : {1, 2}) {
            const PathVertex& a = split.vertices.at(segment);
            const PathVertex& b = split.vertices.at(segment + 1);
            const double s = 1 - t;
            const QPointF p = a.point * (s * s * s) + (a.point + a.outTangent) * (3 * s * s * t) +
                              (b.point + b.inTangent) * (3 * s * t * t) + b.point * (t * t * t);
            EXPECT_NEAR(nearestPointOnPath(circle, QTransform(), p).distance, 0.0, 1e-3) << segment << " " << t;
        }
    }
}

TEST(PathGeometry, ConvertingAVertexTogglesCornerAndSmooth)
{
    const PathShape triangle = PathShape::fromPoints({{0, 0}, {30, 0}, {0, 30}}, true);
    PathShape path = triangle;
    convertVertex(path, 1);
    // Along the chord from vertex 0 to vertex 2, a third of the distance to each neighbour.
    const QPointF d = QPointF(0, 30) / 30.0;
    expectNear(path.vertices.at(1).inTangent, -d * 10.0);
    expectNear(path.vertices.at(1).outTangent, d * (std::hypot(30.0, 30.0) / 3.0));
    convertVertex(path, 1);
    EXPECT_EQ(path, triangle);

    // On an open path the first vertex uses itself as its previous neighbour.
    PathShape open = PathShape::fromPoints({{0, 0}, {30, 0}}, false);
    convertVertex(open, 0);
    expectNear(open.vertices.at(0).inTangent, {0, 0});
    expectNear(open.vertices.at(0).outTangent, {10, 0});

    // Coincident neighbours leave no direction; an index outside the list does nothing.
    PathShape folded = PathShape::fromPoints({{0, 0}, {10, 0}, {0, 0}}, false);
    const PathShape before = folded;
    convertVertex(folded, 1);
    convertVertex(folded, 7);
    convertVertex(folded, -1);
    EXPECT_EQ(folded, before);
}

TEST(PathGeometry, FirstVertexAndRemoval)
{
    const PathShape square = PathShape::fromRect(QRectF(0, 0, 10, 10));
    PathShape rotated = square;
    makeFirstVertex(rotated, 2);
    ASSERT_EQ(rotated.vertices.size(), 4);
    EXPECT_EQ(rotated.vertices.at(0), square.vertices.at(2));
    EXPECT_EQ(rotated.vertices.at(1), square.vertices.at(3));
    EXPECT_EQ(rotated.vertices.at(2), square.vertices.at(0));

    PathShape unchanged = square;
    makeFirstVertex(unchanged, 0);
    makeFirstVertex(unchanged, 4);
    EXPECT_EQ(unchanged, square);
    PathShape open = square;
    open.closed = false;
    makeFirstVertex(open, 2);
    EXPECT_EQ(open.vertices, square.vertices);

    PathShape removed = square;
    removeVertices(removed, {2, 0, 2, 9});
    ASSERT_EQ(removed.vertices.size(), 2);
    EXPECT_EQ(removed.vertices.at(0), square.vertices.at(1));
    EXPECT_EQ(removed.vertices.at(1), square.vertices.at(3));
}

} // namespace
} // namespace path_geometry_test
