/*
 * Converts between layer transform parameters and a QTransform. composeTransform appends
 * operations, so a point goes through them in reverse: anchor removal, scale, skew, rotation, then
 * position. decomposeTransform reads a matrix back as position, scale, rotation and a skew along
 * axis 0.
 */
#include "model/transform_math.h"

#include "model/angle_units_p.h"

#include <QTransform>

#include <cmath>

namespace qv::model {

namespace {

constexpr double kTiny = 1e-12;

} // namespace

QTransform composeTransform(QPointF anchor, QPointF position, QPointF scale, double rotation, double skew,
                            double skewAxis)
{
    QTransform t;
    t.translate(position.x(), position.y());
    if (rotation != 0.0)
        t.rotate(rotation);
    if (skew != 0.0) {
        t.rotate(skewAxis);
        // The shear runs along x within a frame turned by skewAxis. The tangent is why the skew
        // entries limit skew to ±85°.
        t.shear(std::tan(-skew * kRadiansPerDegree), 0.0);
        t.rotate(-skewAxis);
    }
    t.scale(scale.x() / 100.0, scale.y() / 100.0);
    t.translate(-anchor.x(), -anchor.y());
    return t;
}

DecomposedTransform decomposeTransform(const QTransform& m)
{
    DecomposedTransform result;
    result.position = QPointF(m.dx(), m.dy());
    // sx is the length of the image of the x axis, which is the first row in Qt's convention.
    const double sx = std::hypot(m.m11(), m.m12());
    if (sx < kTiny) {
        // The x axis collapses: the y axis alone carries scale and rotation.
        result.scale = QPointF(0.0, std::hypot(m.m21(), m.m22()) * 100.0);
        result.rotation = std::atan2(-m.m21(), m.m22()) * kDegreesPerRadian;
        return result;
    }
    const double c = m.m11() / sx;
    const double s = m.m12() / sx;
    // f is the determinant divided by sx, so a mirrored matrix gives a negative y scale.
    const double f = m.m22() * c - m.m21() * s;
    result.scale = QPointF(sx * 100.0, f * 100.0);
    result.rotation = std::atan2(s, c) * kDegreesPerRadian;
    // A near-zero f means a flattened y axis, so the skew is reported as 0 instead of dividing by
    // it.
    result.skew = std::abs(f) < kTiny ? 0.0 : -std::atan((m.m22() * s + m.m21() * c) / f) * kDegreesPerRadian;
    return result;
}

} // namespace qv::model
