// Tone curves: the monotone cubic (PCHIP) through a curve's control points, evaluated once or prepared for many
// samples.
#pragma once

#include <QList>
#include <QPointF>

#include <vector>

namespace qv::ui {

// The curve through the points at x; x itself for fewer than two points or when every point lies on the diagonal.
// Flat outside the first and last point; not clamped.
double evaluateCurve(const QList<QPointF>& points, double x);

// The points sorted and the slopes derived once, for drawing many samples of one curve; gives the same values as
// evaluateCurve.
class PreparedCurve
{
public:
    explicit PreparedCurve(const QList<QPointF>& points);

    double value(double x) const;
    // Whether value returns x everywhere.
    bool isIdentity() const { return m_x.empty(); }

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_slopes;
};

} // namespace qv::ui
