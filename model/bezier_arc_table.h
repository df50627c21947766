// Arc-length tables of cubic bezier segments.
#pragma once

#include <QPointF>

#include <array>

namespace qv::model {

// Arc-length table of one cubic bezier: 256 steps, or an exact line when both controls
// sit on their end points. Immutable once built.
class BezierArcTable
{
public:
    BezierArcTable(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3);

    double length() const { return m_length; }
    // d within [0, length()]; callers handle a zero length.
    QPointF pointAtDistance(double d) const;
    bool isLine() const { return m_line; }

    static constexpr int kSteps = 256;

private:
    QPointF pointAt(double s) const;

    QPointF m_p0, m_c1, m_c2, m_p3;
    bool m_line = false;
    double m_length = 0.0;
    std::array<double, kSteps + 1> m_cumulative{};
};

} // namespace qv::model
