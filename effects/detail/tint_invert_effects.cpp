/*
 * Implements Tint, Tritone, Invert and Photo Filter as per-pixel colour maps. Tint and Tritone
 * build a colour ramp indexed by luma709 and blend it with the original colour. Invert picks its
 * channel group once per render and gives mapColorQuad a scalar function and a matching SSE
 * function that handles four pixels per vector. Photo Filter multiplies by a filter colour that
 * density moves away from white, and can then restore the original luma. Each effect returns its
 * input when its amount or blend would leave the picture unchanged.
 */
#include "effects/detail/tint_invert_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/color_correction_p.h"
#include "effects/detail/color_functions.h"
#include "effects/detail/color_map.h"

#include <QColor>

#include <algorithm>

namespace qv::effects::detail {

using core::EffectContext;
using core::FrameBuffer;

namespace {

// The preset filter colours in 8 bits, in the order of the "Filter" options; "Custom" (20) reads "color".
constexpr unsigned char kPresetColors[20][3] = {
    {236, 138, 0},  {250, 150, 0},  {235, 177, 19}, {0, 109, 255},  {0, 93, 255},  {0, 181, 255},  {234, 26, 26},
    {243, 132, 23}, {249, 227, 28}, {25, 201, 25},  {29, 203, 234}, {29, 53, 234}, {155, 29, 234}, {227, 24, 227},
    {172, 122, 51}, {255, 0, 0},    {0, 34, 205},   {0, 140, 0},    {255, 213, 0}, {0, 194, 177}};

// This choice index reads the "color" parameter instead of a preset, and it is also the default
// filter.
constexpr int kCustomFilter = 20;

// Linear interpolation: t = 0 gives from and t = 1 gives to. For example, t = 0.25 between 0 and 1
// gives 0.25.
Rgb mix(const Rgb& from, const Rgb& to, float t)
{
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t};
}

[[gnu::always_inline]] inline void invertHls(int channel, Rgb& c)
{
    float h = 0.0f;
    float s = 0.0f;
    float l = 0.0f;
    // This group clamps to 0..1 before converting to HSL. Channel 4 changes hue, saturation and
    // lightness together; 5 turns the hue half a turn, 6 inverts lightness and 7 inverts
    // saturation.
    rgbToHsl(clamp01(c[0]), clamp01(c[1]), clamp01(c[2]), h, s, l);
    if (channel == 4 || channel == 5)
        h += 0.5f;
    if (channel == 4 || channel == 7)
        s = 1.0f - s;
    if (channel == 4 || channel == 6)
        l = 1.0f - l;
    hslToRgb(h, s, l, c[0], c[1], c[2]);
}

[[gnu::always_inline]] inline void invertYiq(int channel, Rgb& c)
{
    // Converts to YIQ without clamping. White gives y = 1 and i = q = 0, so inverting Y (channel 8
    // or 9) turns it black.
    float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    float i = 0.596f * c[0] - 0.274f * c[1] - 0.322f * c[2];
    float q = 0.211f * c[0] - 0.523f * c[1] + 0.312f * c[2];
    if (channel == 8 || channel == 9)
        y = 1.0f - y;
    if (channel == 8 || channel == 10)
        i = -i;
    if (channel == 8 || channel == 11)
        q = -q;
    // Converts back to RGB with the inverse coefficients.
    c = {y + 0.956f * i + 0.621f * q, y - 0.272f * i - 0.647f * q, y - 1.106f * i + 1.703f * q};
}

// Invert's colour loop for one group of channels, chosen once rather than per pixel, four pixels a step: quadFn
// runs invertFn's operations on a channel per vector, invertFn takes the pixels left at a row's end.
template <typename InvertFn, typename QuadFn>
FrameBuffer invertColourQuad(const FrameBuffer& input, const EffectContext& context, float original, InvertFn invertFn,
                             QuadFn quadFn)
{
    // A positive blend mixes the inverted value v back toward the input x as v + (x − v)·t. At t =
    // 0.25, an inverted 0.8 from an input of 0.2 gives 0.65. At 0 the blend is skipped.
    if (original > 0.0f) {
        const __m128 t = _mm_set1_ps(original);
        return mapColorQuad(
            input, context,
            [t, quadFn](__m128& r, __m128& g, __m128& b) {
                // quadFn works on copies, so r, g and b still hold the input for the blend below.
                __m128 v[3] = {r, g, b};
                quadFn(v[0], v[1], v[2]);
                r = _mm_add_ps(v[0], _mm_mul_ps(_mm_sub_ps(r, v[0]), t));
                g = _mm_add_ps(v[1], _mm_mul_ps(_mm_sub_ps(g, v[1]), t));
                b = _mm_add_ps(v[2], _mm_mul_ps(_mm_sub_ps(b, v[2]), t));
            },
            [original, invertFn](float r, float g, float b) {
                Rgb v{r, g, b};
                invertFn(v);
                return mix(v, {r, g, b}, original);
            });
    }
    return mapColorQuad(input, context, quadFn, [invertFn](float r, float g, float b) {
        Rgb v{r, g, b};
        invertFn(v);
        return v;
    });
}

// invertHls on a channel per vector.
[[gnu::always_inline]] inline void invertHlsQuad(int channel, __m128& r, __m128& g, __m128& b)
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 h, s, l;
    // Clamps the same way as the scalar invertHls, so the vector path and the row-end pixels
    // agree.
    rgbToHslQuad(clamp01Quad(r), clamp01Quad(g), clamp01Quad(b), h, s, l);
    if (channel == 4 || channel == 5)
        h = _mm_add_ps(h, _mm_set1_ps(0.5f));
    if (channel == 4 || channel == 7)
        s = _mm_sub_ps(one, s);
    if (channel == 4 || channel == 6)
        l = _mm_sub_ps(one, l);
    hslToRgbQuad(h, s, l, r, g, b);
}

// invertYiq on a channel per vector.
[[gnu::always_inline]] inline void invertYiqQuad(int channel, __m128& r, __m128& g, __m128& b)
{
    const auto k = [](float v) { return _mm_set1_ps(v); };
    __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k(0.299f), r), _mm_mul_ps(k(0.587f), g)), _mm_mul_ps(k(0.114f), b));
    __m128 i = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(k(0.596f), r), _mm_mul_ps(k(0.274f), g)), _mm_mul_ps(k(0.322f), b));
    __m128 q = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(k(0.211f), r), _mm_mul_ps(k(0.523f), g)), _mm_mul_ps(k(0.312f), b));
    // Negation flips the sign bit, as the unary minus does.
    const __m128 sign = k(-0.0f);
    if (channel == 8 || channel == 9)
        y = _mm_sub_ps(k(1.0f), y);
    if (channel == 8 || channel == 10)
        i = _mm_xor_ps(i, sign);
    if (channel == 8 || channel == 11)
        q = _mm_xor_ps(q, sign);
    r = _mm_add_ps(_mm_add_ps(y, _mm_mul_ps(k(0.956f), i)), _mm_mul_ps(k(0.621f), q));
    g = _mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(k(0.272f), i)), _mm_mul_ps(k(0.647f), q));
    // A difference with the product negated instead of the sum: equal for every number, and where both sides are NaN
    // the left one is kept whatever operand order the compiler picks (the scalar form's usual choice).
    b = _mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(k(1.106f), i)), _mm_mul_ps(k(-1.703f), q));
}

} // namespace

void invertChannel(int channel, std::array<float, 3>& colour)
{
    // Channel 0 inverts all three components and 1..3 invert one, at index channel − 1. Indices
    // outside 0..11 leave the colour unchanged.
    switch (channel) {
    case 0:
        for (float& v : colour)
            v = 1.0f - v;
        break;
    case 1:
    case 2:
    case 3:
        colour[channel - 1] = 1.0f - colour[channel - 1];
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        invertHls(channel, colour);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        invertYiq(channel, colour);
        break;
    default:
        break;
    }
}

FrameBuffer tint(const FrameBuffer& input, const EffectContext& context)
{
    // An amount of 0 means the input is returned.
    const float amount = float(paramInRange(context, "amountToTint", 100.0, 0.0, 100.0)) / 100.0f;
    if (input.isNull() || amount == 0.0f)
        return input;
    const Rgb black = colorParamRgb(context, "mapBlackTo", Qt::black);
    const Rgb white = colorParamRgb(context, "mapWhiteTo", Qt::white);
    // Luma is not limited: above 1 it runs on past the white colour.
    return mapColor(input, context, [=](float r, float g, float b) {
        // The luma picks a point between the two colours, which is then blended with the input by
        // amount. At amount 1 and luma 0.5 the pixel becomes the midpoint of the black and white
        // colours.
        return mix({r, g, b}, mix(black, white, luma709(r, g, b)), amount);
    });
}

FrameBuffer tritone(const FrameBuffer& input, const EffectContext& context)
{
    const float original = float(paramInRange(context, "blendWithOriginal", 0.0, 0.0, 100.0)) / 100.0f;
    // A blend of 100% keeps the whole original, so the input is returned.
    if (input.isNull() || original == 1.0f)
        return input;
    const Rgb highlights = colorParamRgb(context, "highlights", Qt::white);
    const Rgb midtones = colorParamRgb(context, "midtones", QColor(127, 100, 70));
    const Rgb shadows = colorParamRgb(context, "shadows", Qt::black);
    return mapColor(input, context, [=](float r, float g, float b) {
        const float y = luma709(r, g, b);
        // A NaN luma takes the upper half of the ramp.
        const Rgb ramp = y < 0.5f ? mix(shadows, midtones, 2.0f * y) : mix(midtones, highlights, 2.0f * y - 1.0f);
        return mix(ramp, {r, g, b}, original);
    });
}

FrameBuffer invert(const FrameBuffer& input, const EffectContext& context)
{
    // Index 12, the default, is the alpha channel.
    const int channel = choiceIndex(context, "channel", 12);
    const float original = float(paramInRange(context, "blendWithOriginal", 0.0, 0.0, 100.0)) / 100.0f;
    if (input.isNull() || original == 1.0f)
        return input;
    if (channel == 12) {
        // Also transparent pixels: at no blend they become opaque black.
        return mapPixel(input, context, [original](float r, float g, float b, float a, int, int) {
            const float inverted = 1.0f - a;
            // Colour is kept and alpha is inverted, then blended back. With a blend of 0.25 and
            // alpha 0.2 the result is 0.8 + (0.2 − 0.8)·0.25 = 0.65.
            return std::array<float, 4>{r, g, b, inverted + (a - inverted) * original};
        });
    }
    const __m128 one = _mm_set1_ps(1.0f);
    // Each case builds its own pair of lambdas, so the choice of group is made once per render.
    // The HLS and YIQ lambdas still test their captured index.
    switch (channel) {
    case 0:
        return invertColourQuad(
            input, context, original,
            [](Rgb& v) {
                v = {1.0f - v[0], 1.0f - v[1], 1.0f - v[2]};
            },
            [one](__m128& r, __m128& g, __m128& b) {
                r = _mm_sub_ps(one, r);
                g = _mm_sub_ps(one, g);
                b = _mm_sub_ps(one, b);
            });
    case 1:
        return invertColourQuad(
            input, context, original, [](Rgb& v) { v[0] = 1.0f - v[0]; },
            [one](__m128& r, __m128&, __m128&) { r = _mm_sub_ps(one, r); });
    case 2:
        return invertColourQuad(
            input, context, original, [](Rgb& v) { v[1] = 1.0f - v[1]; },
            [one](__m128&, __m128& g, __m128&) { g = _mm_sub_ps(one, g); });
    case 3:
        return invertColourQuad(
            input, context, original, [](Rgb& v) { v[2] = 1.0f - v[2]; },
            [one](__m128&, __m128&, __m128& b) { b = _mm_sub_ps(one, b); });
    case 4:
    case 5:
    case 6:
    case 7:
        return invertColourQuad(
            input, context, original, [channel](Rgb& v) { invertHls(channel, v); },
            [channel](__m128& r, __m128& g, __m128& b) { invertHlsQuad(channel, r, g, b); });
    // This branch serves the YIQ group, channels 8..11.
    default:
        return invertColourQuad(
            input, context, original, [channel](Rgb& v) { invertYiq(channel, v); },
            [channel](__m128& r, __m128& g, __m128& b) { invertYiqQuad(channel, r, g, b); });
    }
}

FrameBuffer photoFilter(const FrameBuffer& input, const EffectContext& context)
{
    const float density = float(paramInRange(context, "density", 25.0, 0.0, 100.0)) / 100.0f;
    if (input.isNull() || density == 0.0f)
        return input;
    // Indices below 20 take a preset colour. Index 20 reads "color", which defaults to the first
    // preset.
    const int filter = choiceIndex(context, "filter", kCustomFilter);
    const unsigned char* preset = kPresetColors[0];
    const Rgb color =
        filter == kCustomFilter
            ? colorParamRgb(context, "color", QColor(preset[0], preset[1], preset[2]))
            : colorRgb(QColor(kPresetColors[filter][0], kPresetColors[filter][1], kPresetColors[filter][2]));
    // Each factor moves from 1 toward the filter colour as density grows. A component of 0.2 at
    // density 0.25 gives (0.2 − 1)·0.25 + 1 = 0.8.
    const Rgb factor{(color[0] - 1.0f) * density + 1.0f, (color[1] - 1.0f) * density + 1.0f,
                     (color[2] - 1.0f) * density + 1.0f};
    const bool preserveLuminosity = context.boolean(QStringLiteral("preserveLuminosity"), true);
    const __m128 f0 = _mm_set1_ps(factor[0]), f1 = _mm_set1_ps(factor[1]), f2 = _mm_set1_ps(factor[2]);
    return mapColorQuad(
        input, context,
        [=](__m128& r, __m128& g, __m128& b) {
            __m128 c0 = _mm_mul_ps(r, f0), c1 = _mm_mul_ps(g, f1), c2 = _mm_mul_ps(b, f2);
            // Brings the filtered colour back to the input's luma, with a limit equal to the
            // largest of 1 and the input's components.
            if (preserveLuminosity) {
                // std::max of a list keeps the first of the largest and passes over a NaN, as max(next, kept) does.
                const __m128 limit = _mm_max_ps(b, _mm_max_ps(g, _mm_max_ps(r, _mm_set1_ps(1.0f))));
                setLuminanceQuad(c0, c1, c2, luma709Quad(r, g, b), limit);
            }
            r = c0;
            g = c1;
            b = c2;
        },
        [=](float r, float g, float b) {
            Rgb c{r * factor[0], g * factor[1], b * factor[2]};
            if (preserveLuminosity)
                setLuminance(c[0], c[1], c[2], luma709(r, g, b), std::max({1.0f, r, g, b}));
            return c;
        });
}

} // namespace qv::effects::detail
