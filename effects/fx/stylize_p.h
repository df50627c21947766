// Parameter reading and colour helpers shared by the Stylize effects' files.
#pragma once

#include "core/effect_context.h"
#include "effects/detail/builders.h"
#include "effects/fx/rgba.h"

#include <QColor>

#include <algorithm>

namespace qv::effects::fx::stylize {

// A value that is not finite reads as the default, so no NaN reaches the pixels.
inline double number(const core::EffectContext& context, const char* key, double defaultValue)
{
    return detail::paramDouble(context, key, defaultValue);
}

inline double clampedNumber(const core::EffectContext& context, const char* key, double defaultValue, double min,
                            double max)
{
    return std::clamp(number(context, key, defaultValue), min, max);
}

inline int choice(const core::EffectContext& context, const char* key, int defaultValue)
{
    const double value = number(context, key, defaultValue);
    return int(std::clamp(value, -1e6, 1e6));
}

// The colour's straight components as floats.
inline Rgba colorParam(const core::EffectContext& context, const char* key, const QColor& defaultValue)
{
    const QColor c = context.color(QString::fromLatin1(key), defaultValue);
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}

inline float luma(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

} // namespace qv::effects::fx::stylize
