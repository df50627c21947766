// Colour helpers shared by the colour, channel and keying effects: channel reads, HSL and luminance. Inline, because
// the per-pixel loops call them for every pixel.
#pragma once

#include <algorithm>
#include <cmath>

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

} // namespace qv::effects::detail
