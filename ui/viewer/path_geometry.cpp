/*
 * Builds the closed outlines the drawing tools create, edits a bezier path in place, and finds the
 * point of a path nearest the pointer. A path is a list of vertices, each an anchor with two
 * handles stored as offsets from it. Segment i runs from vertex i to vertex i + 1, and a closed
 * path adds one from the last vertex back to the first. The edits skip or clamp out-of-range
 * input, and the search samples each segment's cubic before refining.
 */
#include "ui/viewer/path_geometry.h"

#include "model/path_shape.h"

#include <QLineF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double pi = 3.141592653589793;

// With y pointing down, 0° gives the point straight above the centre and 90° the point to its
// right, so angles grow clockwise on screen.
QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double a = degrees * pi / 180.0;
    return {centre.x() + std::sin(a) * radius, centre.y() - std::cos(a) * radius};
}

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

bool isZero(QPointF v)
{
    // Exactly zero: QPointF's own comparison is fuzzy.
    return v.x() == 0.0 && v.y() == 0.0;
}

// A closed path has one segment per vertex, the closing one included; an open path has one fewer;
// an empty path has none, which also keeps callers from taking an index modulo zero.
int segmentCount(const model::PathShape& path)
{
    const int n = int(path.vertices.size());
    if (n == 0)
        return 0;
    return path.closed ? n : n - 1;
}

struct Cubic
{
    QPointF p0, p1, p2, p3;

    QPointF at(double t) const
    {
        const double s = 1.0 - t;
        return p0 * (s * s * s) + p1 * (3.0 * s * s * t) + p2 * (3.0 * s * t * t) + p3 * (t * t * t);
    }
};

} // namespace

model::PathShape polygonPath(QPointF centre, double radius, int pointCount, double rotation)
{
    // Four points at rotation 0 land at 0°, 90°, 180° and 270°: top, right, bottom, left.
    const int n = std::max(pointCount, 3);
    QList<QPointF> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.append(onCircle(centre, radius, i * 360.0 / n + rotation));
    return model::PathShape::fromPoints(points, true);
}

model::PathShape starPath(QPointF centre, double outerRadius, double innerRadius, int pointCount, double rotation)
{
    // Outer and inner points alternate every 180/n degrees; five points make ten vertices 36°
    // apart, with even indices on the outer radius.
    const int n = std::max(pointCount, 3);
    QList<QPointF> points;
    points.reserve(2 * n);
    for (int i = 0; i < 2 * n; ++i)
        points.append(onCircle(centre, i % 2 == 0 ? outerRadius : innerRadius, 180.0 / n * i + rotation));
    return model::PathShape::fromPoints(points, true);
}

model::PathShape roundedRectPath(const QRectF& rect, double cornerRadius)
{
    const QRectF box = rect.normalized();
    // A 100 × 40 rectangle asked for radius 30 gets r = 20, so the opposite arcs meet halfway
    // along the short sides.
    const double r = std::clamp(cornerRadius, 0.0, std::min(box.width(), box.height()) / 2.0);
    if (r <= 1e-9)
        return model::PathShape::fromRect(box);
    // k is the usual handle length that makes a cubic approximate a quarter circle of radius r.
    const double k = r * 0.5522847498307936;
    const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
    model::PathShape path;
    path.closed = true;
    // Two vertices per corner, starting at the top edge's left end and running clockwise on
    // screen; straight sides get zero handles, and each corner arc gets two handles of length k
    // along the sides.
    path.vertices = {
        {{left + r, top}, {-k, 0}, {0, 0}},     {{right - r, top}, {0, 0}, {k, 0}},
        {{right, top + r}, {0, -k}, {0, 0}},    {{right, bottom - r}, {0, 0}, {0, k}},
        {{right - r, bottom}, {k, 0}, {0, 0}},  {{left + r, bottom}, {0, 0}, {-k, 0}},
        {{left, bottom - r}, {0, k}, {0, 0}},   {{left, top + r}, {0, 0}, {0, -k}},
    };
    return path;
}

SegmentHit nearestPointOnPath(const model::PathShape& path, const QTransform& transform, QPointF point)
{
    SegmentHit best;
    const int n = int(path.vertices.size());
    const int segments = segmentCount(path);
    for (int i = 0; i < segments; ++i) {
        const model::PathVertex& a = path.vertices.at(i);
        const model::PathVertex& b = path.vertices.at((i + 1) % n);
        // Mapping the control points puts the distances below in the transformed space.
        const Cubic curve{transform.map(a.point), transform.map(a.point + a.outTangent),
                          transform.map(b.point + b.inTangent), transform.map(b.point)};
        double bestT = 0.0;
        double bestDistance = 1e30;
        const auto consider = [&](double t) {
            const double d = length(curve.at(t) - point);
            if (d < bestDistance) {
                bestDistance = d;
                bestT = t;
            }
        };
        // A coarse pass of 25 samples, t = 0, 1/24, …, 1, picks the starting t.
        for (int k = 0; k <= 24; ++k)
            consider(k / 24.0);
        double h = 1.0 / 24.0;
        // Three refinements sample 11 points within ±h of the best t, with h going 1/24, 1/120,
        // 1/600, so the last step is 1/3000 of the segment.
        for (int pass = 0; pass < 3; ++pass) {
            const double from = std::max(0.0, bestT - h);
            const double to = std::min(1.0, bestT + h);
            for (int k = 0; k <= 10; ++k)
                consider(from + (to - from) * k / 10.0);
            h /= 5.0;
        }
        // Strict comparison: on equal distances the lower segment index wins. An empty path keeps
        // the default hit, segment -1.
        if (bestDistance < best.distance) {
            best.segment = i;
            best.t = bestT;
            best.distance = bestDistance;
            best.point = curve.at(bestT);
        }
    }
    return best;
}

int insertVertexAt(model::PathShape& path, int segment, double t)
{
    const int n = int(path.vertices.size());
    if (n == 0 || segment < 0 || segment >= segmentCount(path))
        return -1;
    t = std::clamp(t, 0.001, 0.999);
    const int j = (segment + 1) % n;
    model::PathVertex& a = path.vertices[segment];
    model::PathVertex& b = path.vertices[j];
    const QPointF p0 = a.point, p1 = a.point + a.outTangent, p2 = b.point + b.inTangent, p3 = b.point;
    // De Casteljau split at t: q are the first interpolations, r the second, and s is the point on
    // the curve.
    const QPointF q0 = p0 + (p1 - p0) * t, q1 = p1 + (p2 - p1) * t, q2 = p2 + (p3 - p2) * t;
    const QPointF r0 = q0 + (q1 - q0) * t, r1 = q1 + (q2 - q1) * t;
    const QPointF s = r0 + (r1 - r0) * t;

    model::PathVertex added{s, {}, {}};
    // On a curved segment the outer handles shrink to their halves and the new vertex takes the
    // inner ones, so the shape is kept. A segment with both handles zero stays straight and the
    // new vertex is a corner.
    if (!isZero(a.outTangent) || !isZero(b.inTangent)) {
        added.inTangent = r0 - s;
        added.outTangent = r1 - s;
        a.outTangent = q0 - p0;
        b.inTangent = q2 - p3;
    }
    // The closing segment's vertex goes at the end, which is index + 1 there too.
    const int at = segment + 1;
    path.vertices.insert(at, added);
    return at;
}

void convertVertex(model::PathShape& path, int vertex)
{
    const int n = int(path.vertices.size());
    if (vertex < 0 || vertex >= n)
        return;
    model::PathVertex& v = path.vertices[vertex];
    // A vertex with either handle set loses both and becomes a corner.
    if (!isZero(v.inTangent) || !isZero(v.outTangent)) {
        v.inTangent = {};
        v.outTangent = {};
        return;
    }
    // On an open path an end vertex stands in for its missing neighbour, so vertex 0 gets a zero
    // in-handle and the last vertex a zero out-handle.
    const int previous = path.closed ? (vertex + n - 1) % n : std::max(vertex - 1, 0);
    const int next = path.closed ? (vertex + 1) % n : std::min(vertex + 1, n - 1);
    const QPointF before = path.vertices.at(previous).point;
    const QPointF after = path.vertices.at(next).point;
    const QPointF chord = after - before;
    const double chordLength = length(chord);
    // Coincident neighbours, or a closed path of one vertex, give no direction and leave the
    // vertex unchanged.
    if (chordLength < 1e-9)
        return;
    const QPointF d = chord / chordLength;
    // Both handles lie along the chord, each a third of the distance to its neighbour: neighbours
    // (0,0) and (30,0) around (10,10) give about (-4.7,0) and (7.5,0).
    v.inTangent = -d * (length(v.point - before) / 3.0);
    v.outTangent = d * (length(after - v.point) / 3.0);
}

void makeFirstVertex(model::PathShape& path, int vertex)
{
    const int n = int(path.vertices.size());
    if (!path.closed || vertex <= 0 || vertex >= n)
        return;
    // After the rotation the old vertex k sits at k - vertex, wrapping round the end.
    std::rotate(path.vertices.begin(), path.vertices.begin() + vertex, path.vertices.end());
}

void removeVertices(model::PathShape& path, QList<int> vertices)
{
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    // Removing from the highest index down keeps the lower indices still to be removed in place.
    for (auto it = vertices.crbegin(); it != vertices.crend(); ++it) {
        if (*it >= 0 && *it < path.vertices.size())
            path.vertices.removeAt(*it);
    }
}

} // namespace qv::ui
