/*
 * Implements the tonal Color Correction effects: brightness and contrast, levels, curves,
 * exposure, and gamma, pedestal and gain. Each one builds a Lut from a per-value transfer
 * function. The Lut is applied through mapColorQuad, four pixels per SSE vector with a scalar path
 * for the rest, or through mapPixel where alpha is involved. Each effect first reads and clamps
 * its parameters and returns the input when they leave the picture unchanged. The transfer
 * functions send values at or below 0 down their own branches, so pow never sees them.
 */
#include "effects/detail/tone_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/color_correction_p.h"
#include "effects/detail/color_map.h"
#include "effects/detail/curve.h"
#include "effects/detail/lut.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace qv::effects::detail {

using core::EffectContext;
using core::FrameBuffer;

namespace {

// The same table on all three colour channels.
FrameBuffer applyToColor(const FrameBuffer& input, const EffectContext& context, const Lut& lut)
{
    return mapColorQuad(
        input, context,
        [&lut](__m128& r, __m128& g, __m128& b) {
            r = lut.lookup4(r);
            g = lut.lookup4(g);
            b = lut.lookup4(b);
        },
        [&lut](float r, float g, float b) {
            return Rgb{lut.lookup(r), lut.lookup(g), lut.lookup(b)};
        });
}

// One table per colour channel.
FrameBuffer applyPerChannel(const FrameBuffer& input, const EffectContext& context, const Lut (&luts)[3])
{
    return mapColorQuad(
        input, context,
        [&luts](__m128& r, __m128& g, __m128& b) {
            r = luts[0].lookup4(r);
            g = luts[1].lookup4(g);
            b = luts[2].lookup4(b);
        },
        [&luts](float r, float g, float b) {
            return Rgb{luts[0].lookup(r), luts[1].lookup(g), luts[2].lookup(b)};
        });
}

// The sRGB transfer curves, odd around 0.
float srgbDecode(float v)
{
    // The curve is odd: negative inputs mirror the positive one. decode(0.5) = (0.555/1.055)^2.4 ≈
    // 0.214, so decode(−0.5) ≈ −0.214.
    const float a = std::abs(v);
    const float linear = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(linear, v);
}

float srgbEncode(float v)
{
    const float a = std::abs(v);
    // The constant 0.41666666 is 1/2.4, the inverse of the decode exponent, so encode(0.214)
    // returns about 0.5.
    const float encoded = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 0.41666666f) - 0.055f;
    return std::copysign(encoded, v);
}

} // namespace

FrameBuffer brightnessContrast(const FrameBuffer& input, const EffectContext& context)
{
    const float brightness = float(paramInRange(context, "brightness", 0.0, -150.0, 150.0));
    const float contrast = float(paramInRange(context, "contrast", 0.0, -100.0, 100.0));
    // With no brightness and no contrast the input is returned.
    if (input.isNull() || (brightness == 0.0f && contrast == 0.0f))
        return input;
    if (context.boolean(QStringLiteral("useLegacy"), false)) {
        // A straight line on the whole real line, so high-dynamic-range values scale with it.
        const float slope =
            contrast >= 0.0f ? 1.0f / std::max(0.005f, 1.0f - contrast / 100.0f) : 1.0f + contrast / 100.0f;
        const float offset = brightness / 255.0f;
        return applyToColor(input, context, Lut([=](float x) { return (offset + x - 0.5f) * slope + 0.5f; }));
    }
    // Brightness becomes a gamma: 75 gives 2^−1 = 0.5, which lifts 0.25 to 0.5, while −75 gives 2
    // and darkens.
    const float gamma = std::exp2(-brightness / 75.0f);
    const float exponent = 1.0f + contrast / 50.0f;
    return applyToColor(input, context, Lut([=](float x) {
                            const float y = x > 0.0f ? std::pow(x, gamma) : x;
                            if (contrast > 0.0f) {
                                // An S-curve that keeps 0, 0.5 and 1 and leaves values beyond them to the gamma.
                                const float s = 2.0f * y - 1.0f;
                                if (!(std::abs(s) < 1.0f))
                                    return y;
                                // Example: y = 0.75 at contrast 50 gives s = 0.5, exponent 2 and
                                // bend 0.5·(1 − 0.5²) = 0.375, so the result is 0.875. The negated
                                // test above also sends NaN to plain y.
                                const float bend = 0.5f * (1.0f - std::pow(1.0f - std::abs(s), exponent));
                                return s < 0.0f ? 0.5f - bend : 0.5f + bend;
                            }
                            // Zero or negative contrast flattens values linearly toward 0.5; at
                            // −100 every value maps to 0.5.
                            return (y - 0.5f) * (1.0f + contrast / 100.0f) + 0.5f;
                        }));
}

FrameBuffer levels(const FrameBuffer& input, const EffectContext& context)
{
    // Default 4 is alpha, and 1..3 are single colour channels. Any other index falls to the
    // default branch, which uses all three colour channels.
    const int channel = choiceIndex(context, "channel", 4);
    // The levels are in 8-bit units, so 255 becomes 1.
    const float inBlack = float(paramInRange(context, "inputBlack", 0.0, -10000.0, 10000.0)) / 255.0f;
    const float inWhite = float(paramInRange(context, "inputWhite", 255.0, -10000.0, 10000.0)) / 255.0f;
    const float gamma = float(paramInRange(context, "gamma", 1.0, 0.01, 100.0));
    const float outBlack = float(paramInRange(context, "outputBlack", 0.0, -10000.0, 10000.0)) / 255.0f;
    const float outWhite = float(paramInRange(context, "outputWhite", 255.0, -10000.0, 10000.0)) / 255.0f;
    const bool clipBlack = choiceIndex(context, "clipToOutputBlack", 1) == 1;
    const bool clipWhite = choiceIndex(context, "clipToOutputWhite", 1) == 1;
    if (input.isNull() || (inBlack == 0.0f && inWhite == 1.0f && gamma == 1.0f && outBlack == 0.0f && outWhite == 1.0f))
        return input;

    float range = inWhite - inBlack;
    // Keeps the range away from zero while preserving its sign, so the division stays finite.
    // Equal black and white points give a range of 1e-5.
    if (std::abs(range) < 1e-5f)
        range = range < 0.0f ? -1e-5f : 1e-5f;
    const float power = 1.0f / gamma;
    const Lut lut([=](float x) {
        // Example: input white 127.5 (0.5) with gamma 1 maps x = 0.25 to t = 0.5, which is output
        // 0.5 at the default output levels.
        float t = (x - inBlack) / range;
        // Only positive t takes the gamma. Negative t, and NaN, become 0 when black is clipped and
        // otherwise stay linear.
        if (t > 0.0f)
            t = std::pow(t, power);
        else if (clipBlack)
            t = 0.0f;
        if (clipWhite && t > 1.0f)
            t = 1.0f;
        return outBlack + (outWhite - outBlack) * t;
    });

    switch (channel) {
    case 1:
        return mapColorQuad(
            input, context, [&lut](__m128& r, __m128&, __m128&) { r = lut.lookup4(r); },
            [&lut](float r, float g, float b) {
                return Rgb{lut.lookup(r), g, b};
            });
    case 2:
        return mapColorQuad(
            input, context, [&lut](__m128&, __m128& g, __m128&) { g = lut.lookup4(g); },
            [&lut](float r, float g, float b) {
                return Rgb{r, lut.lookup(g), b};
            });
    case 3:
        return mapColorQuad(
            input, context, [&lut](__m128&, __m128&, __m128& b) { b = lut.lookup4(b); },
            [&lut](float r, float g, float b) {
                return Rgb{r, g, lut.lookup(b)};
            });
    case 4:
        return mapPixel(input, context, [&lut](float r, float g, float b, float a, int, int) {
            // The alpha result is clamped to 0..1.
            return std::array<float, 4>{r, g, b, clamp01(lut.lookup(a))};
        });
    default:
        return applyToColor(input, context, lut);
    }
}

FrameBuffer curves(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // A value that is not a map reads as an empty one: every curve the identity.
    const QVariantMap value = context.params.value(QStringLiteral("curves")).toMap();
    const Curve master(value.value(QStringLiteral("rgb")));
    const Curve red(value.value(QStringLiteral("red")));
    const Curve green(value.value(QStringLiteral("green")));
    const Curve blue(value.value(QStringLiteral("blue")));
    const Curve alpha(value.value(QStringLiteral("alpha")));
    const bool colorIdentity = master.isIdentity() && red.isIdentity() && green.isIdentity() && blue.isIdentity();
    if (colorIdentity && alpha.isIdentity())
        return input;

    // The channel's own curve first, then the master.
    const auto throughMaster = [&master](const Curve& channel) {
        // The table holds references to master and to the channel curve. Both are locals that
        // outlive every lookup made in this function.
        return Lut([&master, &channel](float x) { return master.evaluate(channel.evaluate(x)); });
    };
    // Channels with the same curve (most often none at all) share one table: each fill evaluates the splines 8193
    // times, as long as the loop itself on one thread.
    const Curve* const channels[3] = {&red, &green, &blue};
    Lut luts[3];
    for (int k = 0; k < 3; ++k) {
        int same = 0;
        // Searches the earlier channels for an identical point list; a match shares that channel's
        // function and table instead of filling a new one.
        while (same < k && !(channels[same]->xs == channels[k]->xs && channels[same]->ys == channels[k]->ys))
            ++same;
        if (same < k) {
            luts[k].function = luts[same].function;
            luts[k].table = luts[same].table;
        } else {
            luts[k] = throughMaster(*channels[k]);
        }
    }
    if (alpha.isIdentity())
        return applyPerChannel(input, context, luts);

    const Lut alphaLut([&alpha](float x) { return alpha.evaluate(x); });
    return mapPixel(input, context, [&luts, &alphaLut, colorIdentity](float r, float g, float b, float a, int, int) {
        const float newAlpha = clamp01(alphaLut.lookup(a));
        // Pixels with alpha of 0 or less, or NaN, keep their colour; only their alpha passes
        // through its curve.
        if (colorIdentity || !(a > 0.0f))
            return std::array<float, 4>{r, g, b, newAlpha};
        return std::array<float, 4>{luts[0].lookup(r), luts[1].lookup(g), luts[2].lookup(b), newAlpha};
    });
}

FrameBuffer exposure(const FrameBuffer& input, const EffectContext& context)
{
    const float stops = float(paramInRange(context, "exposure", 0.0, -20.0, 20.0));
    const float offset = float(paramInRange(context, "offset", 0.0, -10.0, 10.0));
    const float gamma = float(paramInRange(context, "gammaCorrection", 1.0, 0.01, 100.0));
    if (input.isNull() || (stops == 0.0f && offset == 0.0f && gamma == 1.0f))
        return input;
    // Without the bypass the picture counts as sRGB-encoded: exposure multiplies linear light.
    const bool linearLight = !context.boolean(QStringLiteral("bypassLinearLight"), false);
    // One stop up doubles the value, one stop down halves it.
    const float multiplier = std::exp2(stops);
    const float power = 1.0f / gamma;
    return applyToColor(input, context, Lut([=](float x) {
                            if (linearLight)
                                x = srgbDecode(x);
                            // Example in linear light: 0.5 decodes to 0.214, one stop doubles it
                            // to 0.428, and that encodes to about 0.686.
                            float v = x * multiplier + offset;
                            // Results at or below 0, and NaN, become 0; the power is skipped when
                            // gamma is 1.
                            if (v > 0.0f) {
                                if (power != 1.0f)
                                    v = std::pow(v, power);
                            } else {
                                v = 0.0f;
                            }
                            return linearLight ? srgbEncode(v) : v;
                        }));
}

FrameBuffer gammaPedestalGain(const FrameBuffer& input, const EffectContext& context)
{
    const float stretch = float(paramInRange(context, "blackStretch", 1.0, 1.0, 4.0));
    struct Channel
    {
        float gamma;
        float pedestal;
        float gain;
    };
    const auto readChannel = [&context](const char* gammaKey, const char* pedestalKey, const char* gainKey) {
        return Channel{float(paramInRange(context, gammaKey, 1.0, 0.01, 100.0)),
                       float(paramInRange(context, pedestalKey, 0.0, -100.0, 100.0)),
                       float(paramInRange(context, gainKey, 1.0, -100.0, 100.0))};
    };
    const Channel channels[3] = {readChannel("redGamma", "redPedestal", "redGain"),
                                 readChannel("greenGamma", "greenPedestal", "greenGain"),
                                 readChannel("blueGamma", "bluePedestal", "blueGain")};
    // The effect counts as neutral only when stretch is 1 and all three channels are at gamma 1,
    // pedestal 0 and gain 1.
    const bool neutral = stretch == 1.0f && std::all_of(std::begin(channels), std::end(channels), [](const Channel& c) {
                             return c.gamma == 1.0f && c.pedestal == 0.0f && c.gain == 1.0f;
                         });
    if (input.isNull() || neutral)
        return input;

    // The pedestal is the output for black and the gain the output for white; values at or below 0 go straight into
    // that line.
    const auto transfer = [stretch](const Channel& c) {
        const float power = 1.0f / c.gamma;
        return Lut([stretch, power, c](float x) {
            if (x > 0.0f) {
                // Black stretch lifts the shadows: x = 0.5 with stretch 2 gives 1 − 0.5² = 0.75.
                // Values of 1 and above skip it.
                if (x < 1.0f && stretch != 1.0f)
                    x = 1.0f - std::pow(1.0f - x, stretch);
                x = std::pow(x, power);
            }
            // Example: pedestal 0.1 and gain 0.9 map 0 to 0.1, 1 to 0.9 and 0.5 to 0.5.
            return c.pedestal + (c.gain - c.pedestal) * x;
        });
    };
    // Each channel gets its own table from its own gamma, pedestal and gain.
    const Lut luts[3] = {transfer(channels[0]), transfer(channels[1]), transfer(channels[2])};
    return applyPerChannel(input, context, luts);
}

} // namespace qv::effects::detail
