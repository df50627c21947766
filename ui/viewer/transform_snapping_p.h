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

// A handle drag's scale: the factors and the layer-space point that stays where it was.
struct HandleScale
{
    QPointF factors{1.0, 1.0};
    QPointF fixedPoint;
};

// The scale factors that bring the handle at fractions (fx, fy) of bounds under point (all in layer space). Each axis
// scales about the anchor, unless the anchor lies closer to the handle than half the box: then about the opposite edge,
// so that a handle on or next to the anchor follows the pointer instead of dividing by almost nothing. An axis whose
// handle sits on the middle, or whose box has no size, keeps 1. uniform (Shift) gives both axes one factor.
HandleScale scaleByHandle(const QPointF& point, const QPointF& anchor, const QRectF& bounds, double fx, double fy,
                          bool uniform);

// Degrees brought into (-180, 180].
double wrapAngle(double degrees);
// The nearest multiple of step.
double roundAngle(double degrees, double step);

} // namespace qv::ui
