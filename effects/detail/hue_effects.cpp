#include "effects/detail/hue_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/color_correction_p.h"
#include "effects/detail/color_functions.h"
#include "effects/detail/color_map.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace qv::effects::detail {

using core::EffectContext;
using core::FrameBuffer;

namespace {

// Degrees as a fraction of a turn in 0..1, so -90 and 270 agree.
float hueTurn(double degrees)
{
    const double turn = degrees / 360.0;
    return float(turn - std::floor(turn));
}

// Positive amounts move each channel toward white, negative toward black. Written channel by channel: at -O2 a loop
// over the three stays a loop through memory, once per pixel.
Rgb lighten(const Rgb& c, float amount)
{
    if (amount > 0.0f)
        return {c[0] + (1.0f - c[0]) * amount, c[1] + (1.0f - c[1]) * amount, c[2] + (1.0f - c[2]) * amount};
    if (amount < 0.0f) {
        const float k = 1.0f + amount;
        return {c[0] * k, c[1] * k, c[2] * k};
    }
    return c;
}

// lighten in four lanes, the same operations lane for lane.
[[gnu::always_inline]] inline __m128 lightenQuad(__m128 v, float amount)
{
    if (amount > 0.0f)
        return _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), v), _mm_set1_ps(amount)));
    if (amount < 0.0f)
        return _mm_mul_ps(v, _mm_set1_ps(1.0f + amount));
    return v;
}

Rgb scaled(const Rgb& c, float factor)
{
    return {c[0] * factor, c[1] * factor, c[2] * factor};
}

} // namespace

FrameBuffer hueSaturation(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    if (context.boolean(QStringLiteral("colorize"), false)) {
        // Every pixel takes the fixed hue and saturation at its own luma; there is no neutral setting.
        const float hue = hueTurn(paramDouble(context, "colorizeHue", 0.0));
        const float saturation = float(paramInRange(context, "colorizeSaturation", 25.0, 0.0, 100.0)) / 100.0f;
        const float lightness = float(paramInRange(context, "colorizeLightness", 0.0, -100.0, 100.0)) / 100.0f;
        // The hue and saturation are fixed, so each channel's share of the chroma is the same for every pixel: the
        // colour at chroma 1 and base 0 gives it exactly. hslToRgb's sums base + chroma * share are written as
        // differences with one side negated (equal for every number) so that, where both sides are NaN, each channel
        // keeps the NaN it kept before whatever operand order the compiler picks: the product in red and green, the
        // base in blue. Multiplying by -1 keeps a NaN's sign, which a negation would flip.
        Rgb share;
        hslToRgb(hue, 1.0f, 0.5f, share[0], share[1], share[2]);
        const Rgb negated{-share[0], -share[1], -share[2]};
        const __m128 w0 = _mm_set1_ps(share[0]), w1 = _mm_set1_ps(share[1]), w2 = _mm_set1_ps(negated[2]);
        const __m128 s = _mm_set1_ps(saturation);
        return mapColorQuad(
            input, context,
            [=](__m128& r, __m128& g, __m128& b) {
                const __m128 one = _mm_set1_ps(1.0f);
                const __m128 m = normaliseByLargestQuad(r, g, b);
                const __m128 l = clamp01Quad(luma709Quad(r, g, b));
                // The absolute value clears the sign bit as std::abs does; halving is exact either way.
                const __m128 distance =
                    _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), l), one));
                const __m128 chroma = _mm_mul_ps(_mm_sub_ps(one, distance), s);
                const __m128 base = _mm_sub_ps(l, _mm_mul_ps(chroma, _mm_set1_ps(0.5f)));
                const __m128 minusBase = _mm_mul_ps(base, _mm_set1_ps(-1.0f));
                r = _mm_mul_ps(lightenQuad(_mm_sub_ps(_mm_mul_ps(chroma, w0), minusBase), lightness), m);
                g = _mm_mul_ps(lightenQuad(_mm_sub_ps(_mm_mul_ps(chroma, w1), minusBase), lightness), m);
                b = _mm_mul_ps(lightenQuad(_mm_sub_ps(base, _mm_mul_ps(chroma, w2)), lightness), m);
            },
            [=](float r, float g, float b) {
                const float m = normaliseByLargest(r, g, b);
                const float l = clamp01(luma709(r, g, b));
                const float chroma = (1.0f - std::abs(2.0f * l - 1.0f)) * saturation;
                const float base = l - chroma / 2.0f;
                const float minusBase = base * -1.0f;
                const Rgb c{chroma * share[0] - minusBase, chroma * share[1] - minusBase, base - chroma * negated[2]};
                return scaled(lighten(c, lightness), m);
            });
    }
    const float hue = hueTurn(paramDouble(context, "masterHue", 0.0));
    const float saturation = float(paramInRange(context, "masterSaturation", 0.0, -100.0, 100.0)) / 100.0f;
    const float lightness = float(paramInRange(context, "masterLightness", 0.0, -100.0, 100.0)) / 100.0f;
    if (hue == 0.0f && saturation == 0.0f && lightness == 0.0f)
        return input;
    // +100 saturates any colour fully, -100 makes it grey.
    const float factor = saturation >= 0.0f ? 1.0f / std::max(0.0001f, 1.0f - saturation) : 1.0f + saturation;
    const bool recolour = hue != 0.0f || saturation != 0.0f;
    const __m128 hueShift = _mm_set1_ps(hue), factors = _mm_set1_ps(factor);
    return mapColorQuad(
        input, context,
        [=](__m128& r, __m128& g, __m128& b) {
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 m = normaliseByLargestQuad(r, g, b);
            if (recolour) {
                __m128 h, s, l;
                rgbToHslQuad(r, g, b, h, s, l);
                hslToRgbQuad(_mm_add_ps(h, hueShift), _mm_min_ps(one, _mm_mul_ps(s, factors)), l, r, g, b);
            }
            r = _mm_mul_ps(lightenQuad(r, lightness), m);
            g = _mm_mul_ps(lightenQuad(g, lightness), m);
            b = _mm_mul_ps(lightenQuad(b, lightness), m);
        },
        [=](float r, float g, float b) {
            const float m = normaliseByLargest(r, g, b);
            Rgb c{r, g, b};
            if (recolour) {
                float h = 0.0f;
                float s = 0.0f;
                float l = 0.0f;
                rgbToHsl(r, g, b, h, s, l);
                hslToRgb(h + hue, std::min(s * factor, 1.0f), l, c[0], c[1], c[2]);
            }
            return scaled(lighten(c, lightness), m);
        });
}

FrameBuffer blackAndWhite(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const auto weight = [&context](const char* key, double defaultValue) {
        return float(paramInRange(context, key, defaultValue, -200.0, 300.0)) / 100.0f;
    };
    const float reds = weight("reds", 40.0);
    const float yellows = weight("yellows", 60.0);
    const float greens = weight("greens", 40.0);
    const float cyans = weight("cyans", 60.0);
    const float blues = weight("blues", 20.0);
    const float magentas = weight("magentas", 80.0);
    const bool tinted = context.boolean(QStringLiteral("tint"), false);
    const Rgb tint = colorParamRgb(context, "tintColor", QColor(225, 211, 179));
    const float tintLuma = std::clamp(luma709(tint[0], tint[1], tint[2]), 0.001f, 0.999f);

    return mapColor(input, context, [=](float r, float g, float b) {
        const float m = normaliseByLargest(r, g, b);
        const float mx = std::max({r, g, b});
        const float mn = std::min({r, g, b});
        const float md = r + g + b - mx - mn;
        // The primary weight is the largest channel's hue, the secondary the mixture of the two largest.
        float primary;
        float secondary;
        if (r == mx) {
            primary = reds;
            secondary = g >= b ? yellows : magentas;
        } else if (g == mx) {
            primary = greens;
            secondary = b <= r ? yellows : cyans;
        } else {
            primary = blues;
            secondary = g > r ? cyans : magentas;
        }
        const float grey = std::max(mn + (md - mn) * secondary + (mx - md) * primary, 0.0f) * m;
        if (!tinted)
            return Rgb{grey, grey, grey};
        // Dark greys run from black to the tint, light ones from the tint to white; values above 1 scale the white.
        const float over = std::max(grey, 1.0f);
        const float e = std::min(grey, 1.0f);
        const auto channel = [&](float t) {
            return (e <= tintLuma ? t * e / tintLuma : t + (1.0f - t) * (e - tintLuma) / (1.0f - tintLuma)) * over;
        };
        return Rgb{channel(tint[0]), channel(tint[1]), channel(tint[2])};
    });
}

FrameBuffer colorBalance(const FrameBuffer& input, const EffectContext& context)
{
    const auto balance = [&context](const char* key) {
        return float(paramInRange(context, key, 0.0, -100.0, 100.0)) / 100.0f;
    };
    const Rgb shadow{balance("shadowRed"), balance("shadowGreen"), balance("shadowBlue")};
    const Rgb midtone{balance("midtoneRed"), balance("midtoneGreen"), balance("midtoneBlue")};
    const Rgb hilight{balance("hilightRed"), balance("hilightGreen"), balance("hilightBlue")};
    const auto zero = [](const Rgb& c) { return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f; };
    if (input.isNull() || (zero(shadow) && zero(midtone) && zero(hilight)))
        return input;
    const bool preserveLuminosity = context.boolean(QStringLiteral("preserveLuminosity"), false);

    return mapColor(input, context, [=](float r, float g, float b) {
        const float m = normaliseByLargest(r, g, b);
        const float l = (std::max({r, g, b}) + std::min({r, g, b})) * 0.5f;
        constexpr float third = 0.33333334f;
        // Three overlapping ramps over the lightness.
        const float ws = clamp01(0.5f - (l - third) * 4.0f) * 0.7f;
        const float wm = clamp01((l - third) * 4.0f + 0.5f) * clamp01(0.5f - (l + third - 1.0f) * 4.0f) * 0.7f;
        const float wh = clamp01((l + third - 1.0f) * 4.0f + 0.5f) * 0.7f;
        const auto balanced = [&](float v, int i) {
            return clamp01(v + ws * shadow[i] + wm * midtone[i] + wh * hilight[i]);
        };
        Rgb c{balanced(r, 0), balanced(g, 1), balanced(b, 2)};
        if (preserveLuminosity)
            setLuminance(c[0], c[1], c[2], luma709(r, g, b), 1.0f);
        return scaled(c, m);
    });
}

FrameBuffer vibrance(const FrameBuffer& input, const EffectContext& context)
{
    const float amount = float(paramInRange(context, "vibrance", 0.0, -100.0, 100.0)) / 100.0f;
    const float saturation = float(paramInRange(context, "saturation", 0.0, -100.0, 100.0)) / 100.0f;
    if (input.isNull() || (amount == 0.0f && saturation == 0.0f))
        return input;
    const float saturationScale = saturation + 1.0f;
    return mapColor(input, context, [=](float r, float g, float b) {
        r = std::max(r, 0.0f);
        g = std::max(g, 0.0f);
        b = std::max(b, 0.0f);
        const float mx = std::max({r, g, b});
        const float mn = std::min({r, g, b});
        // Dull colours gain more chroma from the vibrance than saturated ones.
        const float pixelSaturation = mx > 0.000001f ? (mx - mn) / mx : 0.0f;
        const float y = luma709(r, g, b);
        const float k = std::max(0.0f, ((1.0f - pixelSaturation) * amount + 1.0f) * saturationScale);
        return Rgb{std::max(0.0f, y + (r - y) * k), std::max(0.0f, y + (g - y) * k), std::max(0.0f, y + (b - y) * k)};
    });
}

} // namespace qv::effects::detail
