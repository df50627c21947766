/*
 * Builds, converts and blends bezier paths held as vertices with tangent offsets. The factories
 * make tangent-free polygons or a four-vertex ellipse. toPainterPath turns each segment into a Qt
 * line or cubic, and boundingRect measures through it. transformed maps the handle ends rather
 * than the offsets, and interpolatePath blends two paths vertex by vertex.
 */
#include "model/path_shape.h"

#include <QPainterPath>
#include <QRectF>
#include <QTransform>

namespace qv::model {

namespace {

// A NaN coordinate counts as non-zero.
bool isNonZero(const QPointF& p)
{
    return p.x() != 0.0 || p.y() != 0.0;
}

QPointF lerp(const QPointF& a, const QPointF& b, double t)
{
    // t = 0 gives a and t = 1 gives b; t outside 0..1 extrapolates along the same line.
    return QPointF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
}

} // namespace

PathShape PathShape::fromPoints(const QList<QPointF>& points, bool closed)
{
    PathShape path;
    path.closed = closed;
    path.vertices.reserve(points.size());
    for (const QPointF& p : points)
        path.vertices.append(PathVertex{p, {}, {}});
    return path;
}

PathShape PathShape::fromRect(const QRectF& rect)
{
    const double right = rect.x() + rect.width();
    const double bottom = rect.y() + rect.height();
    return fromPoints(
        {QPointF(rect.x(), rect.y()), QPointF(right, rect.y()), QPointF(right, bottom), QPointF(rect.x(), bottom)},
        true);
}

PathShape PathShape::fromEllipse(const QRectF& rect)
{
    // Each handle is k times its radius; e.g. a 200 by 100 rectangle gives horizontal handles of
    // about 55.2 and vertical ones of about 27.6.
    constexpr double k = 0.5522847498307936; // cubic approximation of a quarter circle
    const QPointF c = rect.center();
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    const double hx = k * rx;
    const double hy = k * ry;
    PathShape path;
    // closed keeps its default of true, so the fourth vertex joins back to the first.
    path.vertices = {
        PathVertex{QPointF(c.x(), c.y() - ry), QPointF(-hx, 0), QPointF(hx, 0)},
        PathVertex{QPointF(c.x() + rx, c.y()), QPointF(0, -hy), QPointF(0, hy)},
        PathVertex{QPointF(c.x(), c.y() + ry), QPointF(hx, 0), QPointF(-hx, 0)},
        PathVertex{QPointF(c.x() - rx, c.y()), QPointF(0, hy), QPointF(0, -hy)},
    };
    return path;
}

PathShape PathShape::reversed() const
{
    PathShape result;
    result.closed = closed;
    const qsizetype n = vertices.size();
    result.vertices.reserve(n);
    for (qsizetype j = 0; j < n; ++j) {
        // For a closed path, index j maps to (n - j) % n, so four vertices come out as 0, 3, 2, 1;
        // an open path simply runs backwards. In and out tangents swap because the direction of
        // travel flips.
        const PathVertex& source = vertices.at(closed ? (n - j) % n : n - 1 - j);
        result.vertices.append(PathVertex{source.point, source.outTangent, source.inTangent});
    }
    return result;
}

QPainterPath PathShape::toPainterPath() const
{
    QPainterPath path;
    const qsizetype n = vertices.size();
    if (n == 0)
        return path;
    path.moveTo(vertices.first().point);
    // An open path of n vertices has n - 1 segments and a closed one has n, the last wrapping back
    // to vertex 0 through the modulo.
    const qsizetype segments = closed ? n : n - 1;
    for (qsizetype i = 0; i < segments; ++i) {
        const PathVertex& a = vertices.at(i);
        const PathVertex& b = vertices.at((i + 1) % n);
        // The control points are the absolute handle ends: the out handle of a and the in handle
        // of b.
        if (isNonZero(a.outTangent) || isNonZero(b.inTangent))
            path.cubicTo(a.point + a.outTangent, b.point + b.inTangent, b.point);
        else
            path.lineTo(b.point);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

PathShape PathShape::transformed(const QTransform& m) const
{
    PathShape result;
    result.closed = closed;
    result.vertices.reserve(vertices.size());
    for (const PathVertex& v : vertices) {
        const QPointF point = m.map(v.point);
        result.vertices.append(
            PathVertex{point, m.map(v.point + v.inTangent) - point, m.map(v.point + v.outTangent) - point});
    }
    return result;
}

QRectF PathShape::boundingRect() const
{
    if (vertices.isEmpty())
        return QRectF();
    return toPainterPath().boundingRect();
}

PathShape interpolatePath(const PathShape& from, const PathShape& to, double t)
{
    // t is not clamped, so a t outside 0..1 extrapolates every coordinate.
    if (from.vertices.size() != to.vertices.size() || from.closed != to.closed)
        return from;
    PathShape result;
    result.closed = from.closed;
    result.vertices.reserve(from.vertices.size());
    for (qsizetype i = 0; i < from.vertices.size(); ++i) {
        const PathVertex& a = from.vertices.at(i);
        const PathVertex& b = to.vertices.at(i);
        result.vertices.append(PathVertex{lerp(a.point, b.point, t), lerp(a.inTangent, b.inTangent, t),
                                          lerp(a.outTangent, b.outTangent, t)});
    }
    return result;
}

} // namespace qv::model
