/*
 * Lets a point on a cubic bezier be found by distance travelled along it, not by its curve
 * parameter. The constructor samples the curve at kSteps even parameter steps through pointAt and
 * keeps a running sum of chord lengths. pointAtDistance searches that sum and interpolates the
 * parameter inside one step. A curve whose controls sit on their end points skips the table and is
 * walked as a straight line.
 */
#include "model/bezier_arc_table.h"

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

BezierArcTable::BezierArcTable(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3)
    : m_p0(p0), m_c1(c1), m_c2(c2), m_p3(p3)
{
    // QPointF compares fuzzily, so controls that only differ by rounding still make a line.
    if (p0 == c1 && c2 == p3) {
        m_line = true;
        m_length = distance(p0, p3);
        return;
    }
    m_cumulative[0] = 0.0;
    QPointF previous = p0;
    for (int i = 1; i <= kSteps; ++i) {
        const QPointF current = pointAt(double(i) / kSteps);
        m_cumulative[i] = m_cumulative[i - 1] + distance(previous, current);
        previous = current;
    }
    m_length = m_cumulative[kSteps];
}

QPointF BezierArcTable::pointAt(double s) const
{
    const double r = 1.0 - s;
    const double a = r * r * r;
    const double b = 3.0 * r * r * s;
    const double c = 3.0 * r * s * s;
    const double d = s * s * s;
    return QPointF(a * m_p0.x() + b * m_c1.x() + c * m_c2.x() + d * m_p3.x(),
                   a * m_p0.y() + b * m_c1.y() + c * m_c2.y() + d * m_p3.y());
}

QPointF BezierArcTable::pointAtDistance(double d) const
{
    if (m_line) {
        if (m_length <= 0.0)
            return m_p0;
        // Linear in d, so a d outside [0, length] lands past the matching end point.
        return m_p0 + (d / m_length) * (m_p3 - m_p0);
    }
    const auto upper = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), d);
    // upper_bound gives the first entry above d, and one less is the step holding it. For d ==
    // length, upper is end(), so 257 - 1 = 256, clamped to 255, f = 1 and s = 1.
    const int i = std::clamp(int(upper - m_cumulative.begin()) - 1, 0, kSteps - 1);
    const double step = m_cumulative[i + 1] - m_cumulative[i];
    // Coincident samples give a zero-length step, so its start is used rather than dividing by
    // zero.
    const double f = step > 0.0 ? (d - m_cumulative[i]) / step : 0.0;
    return pointAt((i + f) / kSteps);
}

} // namespace qv::model
