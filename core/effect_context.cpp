/*
 * Typed reads of the renderer's parameter table for one effect call. Each getter does one hash
 * lookup and converts the stored QVariant, using the caller's default when the key is missing.
 */
#include "core/effect_context.h"

#include <QColor>

namespace qv::core {

double EffectContext::number(const QString& key, double defaultValue) const
{
    const auto it = params.constFind(key);
    return it == params.cend() ? defaultValue : it->toDouble();
}

int EffectContext::integer(const QString& key, int defaultValue) const
{
    const auto it = params.constFind(key);
    return it == params.cend() ? defaultValue : it->toInt();
}

bool EffectContext::boolean(const QString& key, bool defaultValue) const
{
    const auto it = params.constFind(key);
    return it == params.cend() ? defaultValue : it->toBool();
}

QColor EffectContext::color(const QString& key, const QColor& defaultValue) const
{
    const auto it = params.constFind(key);
    if (it == params.cend())
        return defaultValue;
    // A value that holds no colour converts to an invalid QColor, which the next line swaps for
    // the default.
    const QColor value = it->value<QColor>();
    return value.isValid() ? value : defaultValue;
}

QPointF EffectContext::point(const QString& key) const
{
    const auto it = params.constFind(key);
    const QPointF p = it == params.cend() ? QPointF() : it->toPointF();
    // Scales full-resolution layer pixels to the render resolution, then shifts by the buffer's
    // top-left: at scale 0.5 with origin (10, 20), a stored (100, 60) maps to (40, 10).
    return QPointF(p.x() * scale - origin.x(), p.y() * scale - origin.y());
}

} // namespace qv::core
