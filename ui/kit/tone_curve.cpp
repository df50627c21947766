#include "ui/kit/tone_curve.h"

#include <algorithm>
#include <numeric>

namespace qv::ui {

namespace {

constexpr double kMinSpacing = 1e-6;

} // namespace

PreparedCurve::PreparedCurve(const QList<QPointF>& points)
{
    if (points.size() < 2)
        return;
    if (std::all_of(points.begin(), points.end(), [](const QPointF& p) { return p.x() == p.y(); }))
        return;

    std::vector<int> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return points[a].x() < points[b].x(); });
    std::vector<double> xs;
    std::vector<double> ys;
    xs.reserve(order.size());
    ys.reserve(order.size());
    for (int i : order) {
        // The first of near-equal inputs wins.
        if (!xs.empty() && !(points[i].x() >= xs.back() + kMinSpacing))
            continue;
        xs.push_back(points[i].x());
        ys.push_back(points[i].y());
    }
    const size_t n = xs.size();
    if (n < 2)
        return;

    std::vector<double> h(n - 1);
    std::vector<double> delta(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = xs[k + 1] - xs[k];
        delta[k] = (ys[k + 1] - ys[k]) / h[k];
    }
    // Fritsch-Carlson slopes with Brodlie's weights; secants at both ends; zero at peaks, valleys and flats.
    std::vector<double> m(n);
    m[0] = delta[0];
    m[n - 1] = delta[n - 2];
    for (size_t k = 1; k + 1 < n; ++k) {
        if (delta[k - 1] * delta[k] <= 0) {
            m[k] = 0;
            continue;
        }
        const double w1 = 2 * h[k] + h[k - 1];
        const double w2 = h[k] + 2 * h[k - 1];
        m[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
    }
    m_x = std::move(xs);
    m_y = std::move(ys);
    m_slopes = std::move(m);
}

double PreparedCurve::value(double x) const
{
    if (m_x.empty())
        return x;
    const size_t n = m_x.size();
    if (x <= m_x.front())
        return m_y.front();
    if (x >= m_x.back())
        return m_y.back();
    const size_t upper = size_t(std::upper_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
    const size_t i = std::min(upper - 1, n - 2);
    const double h = m_x[i + 1] - m_x[i];
    const double t = (x - m_x[i]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * m_y[i] + (t3 - 2 * t2 + t) * h * m_slopes[i] + (-2 * t3 + 3 * t2) * m_y[i + 1] +
           (t3 - t2) * h * m_slopes[i + 1];
}

double evaluateCurve(const QList<QPointF>& points, double x)
{
    return PreparedCurve(points).value(x);
}

} // namespace qv::ui
