// Bezier path shapes: vertices with tangents, closed or open.
#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>

class QPainterPath;
class QRectF;
class QTransform;

namespace qv::model {

// Tangents are handle offsets relative to the vertex's point.
struct PathVertex
{
    QPointF point;
    QPointF inTangent;
    QPointF outTangent;

    // QPointF compares fuzzily (relative 1e-12, absolute near 0).
    friend bool operator==(const PathVertex&, const PathVertex&) = default;
};

// The bezier path of masks and shape paths. A segment whose two facing tangents are both zero is a straight line,
// any other a cubic; a closed path adds the segment from the last vertex back to the first.
struct PathShape
{
    QList<PathVertex> vertices;
    bool closed = true;

    static PathShape fromPoints(const QList<QPointF>& points, bool closed);
    // Corners clockwise (y down) from the top-left.
    static PathShape fromRect(const QRectF& rect);
    // Four cubic vertices, clockwise from the top, for the ellipse inscribed in the rectangle.
    static PathShape fromEllipse(const QRectF& rect);

    // A closed path keeps its first vertex first.
    PathShape reversed() const;
    QPainterPath toPainterPath() const;
    // Tangents are mapped as handle end points, so translations leave them alone.
    PathShape transformed(const QTransform& m) const;
    // Tight bounds of the drawn curve, not of the control points; a null rectangle for an empty path.
    QRectF boundingRect() const;

    friend bool operator==(const PathShape&, const PathShape&) = default;
};

// Paths of different vertex counts or closedness do not blend: the result is `from` until the next key.
PathShape interpolatePath(const PathShape& from, const PathShape& to, double t);

} // namespace qv::model

Q_DECLARE_METATYPE(qv::model::PathShape)
