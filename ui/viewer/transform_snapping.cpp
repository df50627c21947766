/*
 * Implements the widget-free geometry behind the transform overlay. snapDelta moves a box's bounds
 * by a drag delta, then snaps each axis on its own. For x it tries left, centre and right, and for
 * y top, centre and bottom, against the listed candidates and grid lines through snapAxis.
 * snapAxis keeps only the single nearest hit, found through consider. scaleByHandle picks a fixed
 * coordinate per axis and divides the pointer's offset by the handle's offset from it. lockAxis,
 * wrapAngle and roundAngle are standalone helpers that share no state.
 */
#include "ui/viewer/transform_snapping_p.h"

#include <QLineF>
#include <QRectF>
#include <QSizeF>

#include <cmath>

namespace qv::ui {

namespace {

void consider(double candidate, double value, double* best, AxisSnap* snap)
{
    const double distance = std::abs(candidate - value);
    // best starts at the threshold, so a hit must be strictly closer than both the threshold and
    // every earlier hit: value 98, candidate 100, threshold 5 gives target 100, correction +2.
    if (distance < *best) {
        *best = distance;
        snap->snapped = true;
        snap->target = candidate;
        snap->correction = candidate - value;
    }
}

} // namespace

AxisSnap snapAxis(const std::array<double, 3>& values, const QList<double>& candidates, double gridSpacing,
                  double threshold)
{
    AxisSnap snap;
    // One best is shared by all three values, so the winner is the closest of edges and centre,
    // not one per value.
    double best = threshold;
    for (const double value : values) {
        for (const double candidate : candidates)
            consider(candidate, value, &best, &snap);
        // Nearest grid line: value 47, spacing 20 rounds 2.35 to 2, target 40, distance 7; it
        // follows this value's listed candidates, so it only wins when strictly closer.
        if (gridSpacing > 0.0)
            consider(std::round(value / gridSpacing) * gridSpacing, value, &best, &snap);
    }
    return snap;
}

QPointF snapDelta(const QPointF& delta, const QRectF& bounds, const SnapCandidates& candidates, double threshold,
                  const QSizeF& compositionSize, QList<QLineF>* lines)
{
    const QRectF moved = bounds.translated(delta);
    const QPointF centre = moved.center();
    QPointF result = delta;
    // The guide line for each snapped axis spans the full composition at the snapped target, not
    // just the box.
    const AxisSnap x =
        snapAxis({moved.left(), centre.x(), moved.right()}, candidates.x, candidates.gridSpacing, threshold);
    if (x.snapped) {
        result.rx() += x.correction;
        if (lines)
            lines->append(QLineF(x.target, 0.0, x.target, compositionSize.height()));
    }
    const AxisSnap y =
        snapAxis({moved.top(), centre.y(), moved.bottom()}, candidates.y, candidates.gridSpacing, threshold);
    if (y.snapped) {
        result.ry() += y.correction;
        if (lines)
            lines->append(QLineF(0.0, y.target, compositionSize.width(), y.target));
    }
    return result;
}

QPointF lockAxis(const QPointF& delta)
{
    return std::abs(delta.x()) >= std::abs(delta.y()) ? QPointF(delta.x(), 0.0) : QPointF(0.0, delta.y());
}

namespace {

// The fixed coordinate of one axis, or NaN when the axis does not scale.
double fixedCoordinate(double start, double size, double fraction, double anchor)
{
    // Fraction 0.5 is the middle handle, which leaves this axis alone; the negated comparison also
    // catches a NaN size, avoiding a later division by zero.
    if (fraction == 0.5 || !(size > 1e-6))
        return std::nan("");
    const double handle = start + size * fraction;
    // The anchor half a box away (the centre) or farther keeps its classic role; closer, the factor would grow
    // without bound as the handle nears it.
    if (2.0 * std::abs(handle - anchor) >= size * (1.0 - 1e-9))
        return anchor;
    // Opposite edge: fraction 1 gives start, fraction 0 gives start + size.
    return start + size * (1.0 - fraction);
}

} // namespace

HandleScale scaleByHandle(const QPointF& point, const QPointF& anchor, const QRectF& bounds, double fx, double fy,
                          bool uniform)
{
    const double fixedX = fixedCoordinate(bounds.left(), bounds.width(), fx, anchor.x());
    const double fixedY = fixedCoordinate(bounds.top(), bounds.height(), fy, anchor.y());
    const bool scalesX = !std::isnan(fixedX);
    const bool scalesY = !std::isnan(fixedY);
    HandleScale result;
    result.fixedPoint = QPointF(scalesX ? fixedX : anchor.x(), scalesY ? fixedY : anchor.y());
    const QPointF handle(bounds.left() + bounds.width() * fx, bounds.top() + bounds.height() * fy);
    const QPointF h = handle - result.fixedPoint;
    const QPointF p = point - result.fixedPoint;
    // Pointer offset over handle offset: fixed 0, handle 100, pointer 150 gives 1.5. h is never 0
    // here, since the fixed point is at least half a box away or on the opposite edge.
    double sx = scalesX ? p.x() / h.x() : 1.0;
    double sy = scalesY ? p.y() / h.y() : 1.0;
    if (uniform) {
        // Projects p onto h, the least-squares single factor: h (100,100), p (150,50) gives
        // 20000/20000 = 1.
        if (scalesX && scalesY)
            sx = sy = (h.x() * p.x() + h.y() * p.y()) / (h.x() * h.x() + h.y() * h.y());
        else if (scalesX)
            sy = sx;
        else
            sx = sy;
    }
    result.factors = QPointF(sx, sy);
    return result;
}

double wrapAngle(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    // fmod keeps the sign, leaving (-360, 360), so one shift suffices: 540 gives 180, kept; -190
    // gives 170.
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a <= -180.0)
        a += 360.0;
    return a;
}

double roundAngle(double degrees, double step)
{
    // A step of 0 or below turns rounding off.
    return step > 0.0 ? std::round(degrees / step) * step : degrees;
}

} // namespace qv::ui
