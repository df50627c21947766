// A monotone cubic curve through the control points of one channel of a curve parameter, and that parameter's
// default.
#pragma once

#include <QVariant>

#include <vector>

namespace qv::effects::detail {

// Points hold x strictly increasing (neighbours at least 1e-6 apart) and x, y within 0..1; no points is the identity.
class Curve
{
public:
    Curve() = default;
    // A list of points, each a list of at least two numbers (x, y) or a QPointF; anything else is skipped.
    explicit Curve(const QVariant& points);

    // Linear with slope 1 beyond 0..1, continuing the end values.
    float evaluate(float x) const;
    // Constant outside the first and last point; needs at least one point.
    double valueAt(double x) const;
    bool isIdentity() const;

    std::vector<double> xs;
    std::vector<double> ys;
    // Fritsch-Carlson slopes at the points.
    std::vector<double> tangents;
};

// The default curve value: "rgb", "red", "green", "blue" and "alpha" each the two points [0, 0] and [1, 1].
QVariant defaultCurves();

} // namespace qv::effects::detail
