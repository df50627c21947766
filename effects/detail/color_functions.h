// Colour helpers shared by the colour, channel and keying effects: channel reads, HSL and luminance. Inline, because
// the per-pixel loops call them for every pixel.
#pragma once

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace qv::effects::detail {

// The largest whole number not above v, as std::floor gives it (signed zeros, NaN and infinities included), without
// a library call.
inline float wholeFloor(float v)
{
    // Every float of this size or more is whole already; NaN fails the test and passes through as well.
    if (!(std::abs(v) < 8388608.0f))
        return v;
    const float truncated = std::copysign(float(int(v)), v);
    return truncated > v ? truncated - 1.0f : truncated;
}

inline float luma709(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// Hue in 0..1 (wrapping), saturation and lightness in 0..1.
inline void hslToRgb(float hue, float saturation, float lightness, float& r, float& g, float& b)
{
    const float chroma = (1.0f - std::abs(2.0f * lightness - 1.0f)) * saturation;
    const float m = lightness - chroma / 2.0f;
    float h = (hue - wholeFloor(hue)) * 6.0f;
    if (h >= 6.0f)
        h = 0.0f;
    const auto channel = [&](float n) {
        float k = h + n;
        if (k >= 6.0f)
            k -= 6.0f;
        return m + chroma * std::clamp(std::abs(k - 3.0f) - 1.0f, 0.0f, 1.0f);
    };
    r = channel(0.0f);
    g = channel(4.0f);
    b = channel(2.0f);
}

// No clamping of the values passed in; a grey gives hue 0 and saturation 0.
inline void rgbToHsl(float r, float g, float b, float& hue, float& saturation, float& lightness)
{
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float d = mx - mn;
    lightness = (mx + mn) * 0.5f;
    if (d <= 1e-7f) {
        hue = 0.0f;
        saturation = 0.0f;
        return;
    }
    const float m = lightness > 0.5f ? 2.0f - (mx + mn) : mx + mn;
    saturation = m > 1e-7f ? std::min(d / m, 1.0f) : 0.0f;
    float h;
    if (mx == r)
        h = (g - b) / d + (b > g ? 6.0f : 0.0f);
    else if (mx == g)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    hue = h * (1.0f / 6.0f);
}

// 0..3: R, G, B, A as given; 4: Rec. 709 luma; 5: hue; 6: lightness; any other index: saturation (the last three of
// the colour clamped to 0..1).
inline float channelValue(int index, const float* pixel)
{
    if (index >= 0 && index <= 3)
        return pixel[index];
    if (index == 4)
        return luma709(pixel[0], pixel[1], pixel[2]);
    const auto unit = [](float v) { return v < 0.0f ? 0.0f : std::min(v, 1.0f); };
    float hue = 0.0f;
    float saturation = 0.0f;
    float lightness = 0.0f;
    rgbToHsl(unit(pixel[0]), unit(pixel[1]), unit(pixel[2]), hue, saturation, lightness);
    if (index == 5)
        return hue;
    if (index == 6)
        return lightness;
    return saturation;
}

// Moves the colour to the target Rec. 709 luminance, then pulls it toward that luminance until no channel is below 0
// or above the limit.
inline void setLuminance(float& r, float& g, float& b, float target, float limit)
{
    const float shift = target - luma709(r, g, b);
    r += shift;
    g += shift;
    b += shift;
    const float l = luma709(r, g, b);
    const float mn = std::min({r, g, b});
    const float mx = std::max({r, g, b});
    if (mn < 0.0f && l - mn > 1e-7f) {
        const float k = std::max(0.0f, l);
        const float f = k / (l - mn);
        r = k + (r - l) * f;
        g = k + (g - l) * f;
        b = k + (b - l) * f;
    }
    if (mx > limit && mx - l > 1e-7f && limit > l) {
        const float f = (limit - l) / (mx - l);
        r = l + (r - l) * f;
        g = l + (g - l) * f;
        b = l + (b - l) * f;
    }
}

inline __m128 luma709Quad(__m128 r, __m128 g, __m128 b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.2126f), r), _mm_mul_ps(_mm_set1_ps(0.7152f), g)),
                      _mm_mul_ps(_mm_set1_ps(0.0722f), b));
}

// wholeFloor in four lanes: lanes of 2^23 or more in size, and NaN, pass through.
inline __m128 wholeFloorQuad(__m128 v)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), _mm_set1_ps(8388608.0f));
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    const __m128 truncated = _mm_or_ps(_mm_andnot_ps(sign, whole), _mm_and_ps(sign, v));
    // Subtracting 0 where the truncation is not above v keeps it as it is, -0 included.
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, v), _mm_set1_ps(1.0f)));
    return _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, v));
}

// rgbToHsl on a channel per vector: every branch computed, each lane keeping the one its pixel takes, with the same
// operations in the same order (one division, of the numerator the lane's branch picks).
inline void rgbToHslQuad(__m128 r, __m128 g, __m128 b, __m128& hue, __m128& saturation, __m128& lightness)
{
    const auto pick = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    const __m128 tiny = _mm_set1_ps(1e-7f);
    // std::max and std::min of a list, as in setLuminanceQuad.
    const __m128 mx = _mm_max_ps(b, _mm_max_ps(g, r));
    const __m128 mn = _mm_min_ps(b, _mm_min_ps(g, r));
    const __m128 d = _mm_sub_ps(mx, mn);
    const __m128 sum = _mm_add_ps(mx, mn);
    lightness = _mm_mul_ps(sum, _mm_set1_ps(0.5f));
    const __m128 grey = _mm_cmple_ps(d, tiny);
    const __m128 m = pick(_mm_cmpgt_ps(lightness, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(2.0f), sum), sum);
    const __m128 s = _mm_and_ps(_mm_cmpgt_ps(m, tiny), _mm_min_ps(_mm_set1_ps(1.0f), _mm_div_ps(d, m)));
    const __m128 isRed = _mm_cmpeq_ps(mx, r);
    const __m128 isGreen = _mm_cmpeq_ps(mx, g);
    const __m128 numerator = pick(isRed, _mm_sub_ps(g, b), pick(isGreen, _mm_sub_ps(b, r), _mm_sub_ps(r, g)));
    const __m128 offset = pick(isRed, _mm_and_ps(_mm_cmpgt_ps(b, g), _mm_set1_ps(6.0f)),
                               pick(isGreen, _mm_set1_ps(2.0f), _mm_set1_ps(4.0f)));
    const __m128 h = _mm_add_ps(_mm_div_ps(numerator, d), offset);
    hue = _mm_andnot_ps(grey, _mm_mul_ps(h, _mm_set1_ps(1.0f / 6.0f)));
    saturation = _mm_andnot_ps(grey, s);
}

// hslToRgb on a channel per vector, lane for lane the same operations.
inline void hslToRgbQuad(__m128 hue, __m128 saturation, __m128 lightness, __m128& r, __m128& g, __m128& b)
{
    const __m128 one = _mm_set1_ps(1.0f), six = _mm_set1_ps(6.0f), sign = _mm_set1_ps(-0.0f);
    const __m128 chroma = _mm_mul_ps(
        _mm_sub_ps(one, _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), lightness), one))), saturation);
    // Halving is exact, so the product gives the quotient's bits.
    const __m128 m = _mm_sub_ps(lightness, _mm_mul_ps(chroma, _mm_set1_ps(0.5f)));
    __m128 h = _mm_mul_ps(_mm_sub_ps(hue, wholeFloorQuad(hue)), six);
    h = _mm_andnot_ps(_mm_cmpge_ps(h, six), h);
    const auto channel = [&](float n) {
        __m128 k = _mm_add_ps(h, _mm_set1_ps(n));
        k = _mm_sub_ps(k, _mm_and_ps(_mm_cmpge_ps(k, six), six));
        const __m128 ramp = _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(k, _mm_set1_ps(3.0f))), one);
        return _mm_add_ps(m, _mm_mul_ps(chroma, _mm_min_ps(one, _mm_max_ps(_mm_setzero_ps(), ramp))));
    };
    r = channel(0.0f);
    g = channel(4.0f);
    b = channel(2.0f);
}

// setLuminance on a channel per vector: both pulls computed in every lane and kept where their test holds.
inline void setLuminanceQuad(__m128& r, __m128& g, __m128& b, __m128 target, __m128 limit)
{
    const auto keep = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    const __m128 zero = _mm_setzero_ps(), tiny = _mm_set1_ps(1e-7f);
    const __m128 shift = _mm_sub_ps(target, luma709Quad(r, g, b));
    r = _mm_add_ps(r, shift);
    g = _mm_add_ps(g, shift);
    b = _mm_add_ps(b, shift);
    const __m128 l = luma709Quad(r, g, b);
    // std::min and std::max of a list: the first of equals is kept and a NaN after the first is passed over.
    const __m128 mn = _mm_min_ps(b, _mm_min_ps(g, r));
    const __m128 mx = _mm_max_ps(b, _mm_max_ps(g, r));
    const __m128 low = _mm_and_ps(_mm_cmplt_ps(mn, zero), _mm_cmpgt_ps(_mm_sub_ps(l, mn), tiny));
    if (_mm_movemask_ps(low)) {
        const __m128 k = _mm_max_ps(l, zero);
        const __m128 f = _mm_div_ps(k, _mm_sub_ps(l, mn));
        r = keep(low, _mm_add_ps(k, _mm_mul_ps(_mm_sub_ps(r, l), f)), r);
        g = keep(low, _mm_add_ps(k, _mm_mul_ps(_mm_sub_ps(g, l), f)), g);
        b = keep(low, _mm_add_ps(k, _mm_mul_ps(_mm_sub_ps(b, l), f)), b);
    }
    const __m128 high =
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(mx, limit), _mm_cmpgt_ps(_mm_sub_ps(mx, l), tiny)), _mm_cmpgt_ps(limit, l));
    if (_mm_movemask_ps(high)) {
        const __m128 f = _mm_div_ps(_mm_sub_ps(limit, l), _mm_sub_ps(mx, l));
        r = keep(high, _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(r, l), f)), r);
        g = keep(high, _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(g, l), f)), g);
        b = keep(high, _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(b, l), f)), b);
    }
}

} // namespace qv::effects::detail
