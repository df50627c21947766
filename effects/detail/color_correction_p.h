// What the Color Correction effects share: numbers read into their working ranges, colour parameters as floats and
// the normalising that keeps high-dynamic-range colour through the hue and lightness maths.
#pragma once

#include "core/effect_context.h"
#include "effects/detail/builders.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <array>

#include <emmintrin.h>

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

// clamp01 on four lanes: with the bounds as first operands, max and min pass a NaN and keep -0.
inline __m128 clamp01Quad(__m128 v)
{
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
}

// normaliseByLargest on a channel per vector; returns the factors.
inline __m128 normaliseByLargestQuad(__m128& r, __m128& g, __m128& b)
{
    // std::max(v, 0) keeps a NaN and -0, which a plain vector max would not.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    r = _mm_andnot_ps(_mm_cmplt_ps(r, zero), r);
    g = _mm_andnot_ps(_mm_cmplt_ps(g, zero), g);
    b = _mm_andnot_ps(_mm_cmplt_ps(b, zero), b);
    const __m128 largest = _mm_max_ps(b, _mm_max_ps(g, r));
    const __m128 divide = _mm_cmpgt_ps(largest, one);
    if (!_mm_movemask_ps(divide))
        return one;
    const __m128 inverse = _mm_div_ps(one, largest);
    const auto keep = [divide](__m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(divide, yes), _mm_andnot_ps(divide, no));
    };
    r = keep(_mm_mul_ps(r, inverse), r);
    g = keep(_mm_mul_ps(g, inverse), g);
    b = keep(_mm_mul_ps(b, inverse), b);
    return keep(largest, one);
}

} // namespace qv::effects::detail
