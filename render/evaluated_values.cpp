/*
 * Reads a number or a point from an EvaluatedValues map by key. It falls back to the caller's
 * default when the key is absent, the value is invalid or cannot be converted, or the result is
 * NaN or infinite. Callers therefore get either a finite converted value or their own default.
 */
#include "render/evaluated_values.h"

#include <cmath>

namespace qv::render::detail {

double numberValue(const EvaluatedValues& values, const QString& key, double defaultValue)
{
    const auto found = values.constFind(key);
    if (found == values.cend() || !found->isValid())
        return defaultValue;
    bool ok = false;
    const double number = found->toDouble(&ok);
    return ok && std::isfinite(number) ? number : defaultValue;
}

QPointF pointValue(const EvaluatedValues& values, const QString& key, const QPointF& defaultValue)
{
    const auto found = values.constFind(key);
    if (found == values.cend() || !found->isValid() || !found->canConvert<QPointF>())
        return defaultValue;
    const QPointF point = found->toPointF();
    return std::isfinite(point.x()) && std::isfinite(point.y()) ? point : defaultValue;
}

} // namespace qv::render::detail
