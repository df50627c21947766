// What the Color Correction effects share: numbers read into their working ranges, colour parameters as floats and
// the normalising that keeps high-dynamic-range colour through the hue and lightness maths.
#pragma once

#include "core/effect_context.h"
#include "effects/detail/builders.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <array>

namespace qv::effects::detail {

using Rgb = std::array<float, 3>;

// The parameter's number (its default when missing or not finite), held to the effect's working range, which may be
// wider than the descriptor's.
inline double paramInRange(const core::EffectContext& context, const char* key, double defaultValue, double min,
                           double max)
{
    return std::clamp(paramDouble(context, key, defaultValue), min, max);
}

// A choice's index held to 0..last.
inline int choiceIndex(const core::EffectContext& context, const char* key, int last)
{
    return std::clamp(context.integer(QString::fromLatin1(key), 0), 0, last);
}

// The colour's red, green and blue as floats 0..1; its alpha is not used.
inline Rgb colorRgb(const QColor& color)
{
    return {float(color.redF()), float(color.greenF()), float(color.blueF())};
}

inline Rgb colorParamRgb(const core::EffectContext& context, const char* key, const QColor& defaultValue)
{
    return colorRgb(context.color(QString::fromLatin1(key), defaultValue));
}

inline float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Sets negative channels to 0 and, when the largest channel is above 1, divides all three by it; returns the factor
// to multiply the result by again (1 when nothing was divided).
inline float normaliseByLargest(float& r, float& g, float& b)
{
    r = std::max(r, 0.0f);
    g = std::max(g, 0.0f);
    b = std::max(b, 0.0f);
    const float largest = std::max({r, g, b});
    if (!(largest > 1.0f))
        return 1.0f;
    const float inverse = 1.0f / largest;
    r *= inverse;
    g *= inverse;
    b *= inverse;
    return largest;
}

} // namespace qv::effects::detail
