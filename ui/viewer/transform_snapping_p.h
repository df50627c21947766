// The transform overlay's geometry, kept free of widgets so it can be checked by table: move snapping, the axis lock,
// scaling by a handle and the rotation angle steps.
#pragma once

#include <QList>
#include <QPointF>

#include <array>

class QLineF;
class QRectF;
class QSizeF;

namespace qv::ui {

// Where a moved box may snap to, in composition pixels.
struct SnapCandidates
{
    QList<double> x;
    QList<double> y;
    // Above 0: the grid lines at multiples of it take part.
    double gridSpacing = 0.0;
};

struct AxisSnap
{
    bool snapped = false;
    double target = 0.0;
    // What to add to the delta so that the snapped value lands on target.
    double correction = 0.0;
};

// The closest candidate (then grid line) to any of the three values within threshold. Only a strictly closer one
// replaces a snap, so the first of equal candidates stays.
AxisSnap snapAxis(const std::array<double, 3>& values, const QList<double>& candidates, double gridSpacing,
                  double threshold);

// The delta that puts bounds moved by delta onto the nearest candidate of each axis. lines gets one line across the
// composition per snapped axis.
QPointF snapDelta(const QPointF& delta, const QRectF& bounds, const SnapCandidates& candidates, double threshold,
                  const QSizeF& compositionSize, QList<QLineF>* lines);

// Shift's axis lock: the smaller component becomes 0, x winning ties.
QPointF lockAxis(const QPointF& delta);

// The scale factors that bring a handle that started at handleStart under point, about anchor (all in layer space).
// fx, fy are the handle's fractions of the box; an axis whose handle sits on the middle or on the anchor keeps 1.
// uniform (Shift) gives both axes one factor.
QPointF scaleToPoint(const QPointF& point, const QPointF& anchor, const QPointF& handleStart, double fx, double fy,
                     bool uniform);

// Degrees brought into (-180, 180].
double wrapAngle(double degrees);
// The nearest multiple of step.
double roundAngle(double degrees, double step);

} // namespace qv::ui
