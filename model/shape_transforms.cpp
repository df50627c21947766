/*
 * Turns property values already evaluated into hashes into the transforms and opacity of shape
 * groups and repeater copies. pointOf and numberOf give each missing key a fallback: position and
 * anchor at the origin, scale 100 %, rotation and skew 0, opacities 100 %. Both transforms go
 * through composeTransform, so a repeater copy and a group apply anchor, scale, rotation and
 * position in the same order.
 */
#include "model/shape_transforms.h"

#include "model/transform_math.h"

#include <QPointF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

QPointF pointOf(const QHash<QString, QVariant>& values, const QString& key, const QPointF& fallback)
{
    // A missing key yields an invalid QVariant and so the fallback. A key that is present but
    // holds another type is still converted.
    const QVariant value = values.value(key);
    return value.isValid() ? value.toPointF() : fallback;
}

double numberOf(const QHash<QString, QVariant>& values, const QString& key, double fallback)
{
    const QVariant value = values.value(key);
    return value.isValid() ? value.toDouble() : fallback;
}

// A scale factor (percent) applied n times; a negative factor flips on odd copies only.
double repeatedScale(double percent, double n)
{
    const double factor = percent / 100.0;
    // The magnitude is raised so that pow stays defined for a fractional n, and the sign is put
    // back afterwards. For example, -50 % at n = 3 gives 0.5^3 = 0.125, and since 3 is odd the
    // result is -12.5 %. At n = 2 the same factor gives 25 %.
    double result = std::pow(std::abs(factor), n);
    // n is rounded before the parity test, so a fractional index of 2.6 counts as copy 3 and
    // flips.
    if (factor < 0.0 && std::fmod(std::round(n), 2.0) != 0.0)
        result = -result;
    return result * 100.0;
}

} // namespace

double repeaterOpacity(const QHash<QString, QVariant>& values, double copyIndex, double copyCount)
{
    const double start = numberOf(values, QStringLiteral("transform.startOpacity"), 100.0);
    const double end = numberOf(values, QStringLiteral("transform.endOpacity"), 100.0);
    // f runs from 0 at the first copy to 1 at the last, and with one copy or fewer it stays at the
    // start opacity. For example, start 100, end 0 and 5 copies give copy 1 f = 0.25 and opacity
    // 0.75.
    const double f = copyCount > 1.0 ? std::clamp(copyIndex / (copyCount - 1.0), 0.0, 1.0) : 0.0;
    const double opacity = (start + (end - start) * f) / 100.0;
    // A NaN would pass through clamp unchanged, so it is read as fully opaque.
    if (std::isnan(opacity))
        return 1.0;
    return std::clamp(opacity, 0.0, 1.0);
}

QTransform repeaterTransform(const QHash<QString, QVariant>& values, double copyIndex)
{
    const QPointF anchor = pointOf(values, QStringLiteral("transform.anchorPoint"), QPointF(0, 0));
    const QPointF offset = pointOf(values, QStringLiteral("transform.position"), QPointF(0, 0));
    const QPointF scale = pointOf(values, QStringLiteral("transform.scale"), QPointF(100, 100));
    const double rotation = numberOf(values, QStringLiteral("transform.rotation"), 0.0);
    const QPointF copyScale(repeatedScale(scale.x(), copyIndex), repeatedScale(scale.y(), copyIndex));
    // Position acts as the per-copy step, so copy n sits at anchor + n·offset and is turned by
    // n·rotation about the anchor. At copy 0 the scale is 100 % and the translations cancel, which
    // gives the identity.
    return composeTransform(anchor, anchor + offset * copyIndex, copyScale, rotation * copyIndex, 0.0, 0.0);
}

QTransform shapeTransform(const QHash<QString, QVariant>& values)
{
    const QPointF scale = pointOf(values, QStringLiteral("transform.scale"), QPointF(100, 100));
    const double skewAxis = numberOf(values, QStringLiteral("transform.skewAxis"), 0.0);
    const double skew = numberOf(values, QStringLiteral("transform.skew"), 0.0);
    const double rotation = numberOf(values, QStringLiteral("transform.rotation"), 0.0);
    const QPointF position = pointOf(values, QStringLiteral("transform.position"), QPointF(0, 0));
    const QPointF anchor = pointOf(values, QStringLiteral("transform.anchorPoint"), QPointF(0, 0));
    // Unlike a repeater copy, a group also applies skew along its skew axis.
    return composeTransform(anchor, position, scale, rotation, skew, skewAxis);
}

} // namespace qv::model
