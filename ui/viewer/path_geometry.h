// Outlines the drawing tools create, in-place edits of a bezier path, and the nearest point of a path to the pointer.
// Coordinates have y pointing down; angles are degrees, 0 straight up from the centre, positive clockwise on screen.
#pragma once

#include <QList>
#include <QPointF>

class QRectF;
class QTransform;

namespace qv::model {
struct PathShape;
}

namespace qv::ui {

struct SegmentHit
{
    int segment = -1;
    double t = 0.0;
    double distance = 1e30;
    QPointF point; // in the mapped coordinates
};

// Fewer than three points make a triangle; vertex 0 lies straight above the centre at rotation 0.
model::PathShape polygonPath(QPointF centre, double radius, int pointCount, double rotation);
// Twice the point count of vertices, outer first.
model::PathShape starPath(QPointF centre, double outerRadius, double innerRadius, int pointCount, double rotation);
// The radius is clamped to half the shorter side; no radius gives the plain four-corner rectangle.
model::PathShape roundedRectPath(const QRectF& rect, double cornerRadius);

// The search runs after `transform`, so with a layer-to-widget mapping the distance is in widget pixels.
SegmentHit nearestPointOnPath(const model::PathShape& path, const QTransform& transform, QPointF point);

// Splits segment `segment` at t (kept within 0.001 and 0.999); the new vertex's index, or -1.
int insertVertexAt(model::PathShape& path, int segment, double t);
// A corner becomes smooth along its neighbours' chord; anything else becomes a corner.
void convertVertex(model::PathShape& path, int vertex);
// Closed paths only: rotates the list so the vertex comes first.
void makeFirstVertex(model::PathShape& path, int vertex);
// Indices outside the list are ignored; duplicates count once.
void removeVertices(model::PathShape& path, QList<int> vertices);

} // namespace qv::ui
