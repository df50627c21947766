/*
 * Turns a list of control points into a smooth curve that only rises or falls between points, and
 * evaluates it. The constructor reads the points, clamps them to 0..1, sorts them, merges
 * near-duplicate x values and then computes one slope per point. valueAt and evaluate read those
 * vectors; isIdentity compares them with the diagonal. defaultCurves builds the map of channel
 * names to the two-point diagonal.
 */
#include "effects/detail/curve.h"

#include <QPointF>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace qv::effects::detail {

namespace {

// Closer points merge into the first, keeping the later y.
constexpr double kMinGap = 1e-6;

} // namespace

Curve::Curve(const QVariant& points)
{
    std::vector<std::pair<double, double>> kept;
    const QVariantList list = points.toList();
    for (const QVariant& element : list) {
        const QVariantList pair = element.toList();
        double x;
        double y;
        if (pair.size() >= 2) {
            x = pair.at(0).toDouble();
            y = pair.at(1).toDouble();
        } else if (element.canConvert<QPointF>() && element.typeId() == QMetaType::QPointF) {
            const QPointF p = element.toPointF();
            x = p.x();
            y = p.y();
        } else {
            continue;
        }
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        kept.emplace_back(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
    }
    // A stable sort keeps input order among equal x, so the merge below keeps the later y: (0.5,
    // 0.2) then (0.5, 0.8) becomes one point (0.5, 0.8).
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [x, y] : kept) {
        if (!xs.empty() && x - xs.back() < kMinGap) {
            ys.back() = y;
            continue;
        }
        xs.push_back(x);
        ys.push_back(y);
    }

    const std::size_t n = xs.size();
    tangents.assign(n, 0.0);
    if (n < 2)
        return;
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
    std::vector<double>& m = tangents;
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i)
        m[i] = d[i - 1] * d[i] <= 0.0 ? 0.0 : (d[i - 1] + d[i]) / 2.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (d[i] == 0.0) {
            m[i] = 0.0;
            m[i + 1] = 0.0;
            continue;
        }
        const double a = m[i] / d[i];
        const double b = m[i + 1] / d[i];
        // When (a, b) lies outside the circle of radius 3, both slopes are scaled back onto it to
        // keep the segment monotone: d = 1 and slopes 3, 3 give s = 18 and t ≈ 0.707, so each
        // slope becomes about 2.12.
        const double s = a * a + b * b;
        if (s > 9.0) {
            const double t = 3.0 / std::sqrt(s);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
}

double Curve::valueAt(double x) const
{
    const std::size_t n = xs.size();
    if (std::isnan(x))
        return x;
    if (x <= xs.front())
        return ys.front();
    if (x >= xs.back())
        return ys.back();
    const std::size_t k = std::size_t(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
    // With a single point, every x returns above, so two points exist here; x lies strictly
    // inside, so k is at least 1.
    const std::size_t i = std::min(k - 1, n - 2);
    const double h = xs[i + 1] - xs[i];
    const double t = (x - xs[i]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Cubic Hermite blend of the two end values and their slopes, with the slopes scaled by the
    // segment width h.
    return (2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h * tangents[i] + (-2 * t3 + 3 * t2) * ys[i + 1] +
           (t3 - t2) * h * tangents[i + 1];
}

float Curve::evaluate(float x) const
{
    if (xs.empty())
        return x;
    if (x < 0.0f)
        return float(valueAt(0.0) + double(x));
    if (x > 1.0f)
        return float(valueAt(1.0) + (double(x) - 1.0));
    return float(valueAt(x));
}

bool Curve::isIdentity() const
{
    if (xs.empty())
        return true;
    // The ends must reach 0 and 1 within 1e-9, and every point must lie on the diagonal.
    if (!(xs.front() <= 1e-9) || !(xs.back() >= 0.999999999))
        return false;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!(std::abs(xs[i] - ys[i]) <= 1e-9))
            return false;
    }
    return true;
}

QVariant defaultCurves()
{
    const QVariantList identity{QVariant(QVariantList{0.0, 0.0}), QVariant(QVariantList{1.0, 1.0})};
    QVariantMap map;
    for (const char* key : {"rgb", "red", "green", "blue", "alpha"})
        map.insert(QString::fromLatin1(key), identity);
    return map;
}

} // namespace qv::effects::detail
