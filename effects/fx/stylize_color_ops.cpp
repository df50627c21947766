/*
 * Implements Posterize, Threshold and Strobe Light as functions of one pixel's straight colour,
 * which colorOp or its four-lane form colorOpQuad run over the whole buffer. The strobe operators
 * exist twice: strobeOp for one value and strobeQuad for four lanes. Both are chosen by a template
 * argument, so each render runs one loop per operator instead of branching per channel.
 * strobeActive decides per frame from the clock and a seeded hash whether the strobe fires, and
 * strobeFx returns the input when it does not. strobeChannel exposes the same operators through a
 * runtime index.
 */
#include "effects/fx/stylize_color_ops.h"

#include "core/effect_context.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/framework.h"
#include "effects/fx/noise.h"
#include "effects/fx/stylize_p.h"

#include <cmath>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using stylize::clampedNumber;
using stylize::luma;
using stylize::number;

namespace {

int byte(float v)
{
    // Rounds to the nearest of 256 steps after clamping: 0.5 gives 127.5, which lround takes to
    // 128.
    return int(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f)));
}

// One "Strobe Operator" as a template argument, so the pixel loop chooses it once instead of once per channel.
template <int Op> float strobeOp(float pixel, float strobe)
{
    // Op is the "Strobe Operator" list index. Indices 8 and 9 compare luma and are handled in
    // strobeFx; any index without a branch, 0 among them, copies the strobe colour. And, Or and
    // Xor work on bytes: pixel 0.5 (128) And strobe 1.0 (255) gives 128 / 255, about 0.502.
    if constexpr (Op == 1)
        return std::clamp(pixel + strobe, 0.0f, 1.0f);
    else if constexpr (Op == 2)
        return std::clamp(pixel - strobe, 0.0f, 1.0f);
    else if constexpr (Op == 3)
        return pixel * strobe;
    else if constexpr (Op == 4)
        return std::abs(pixel - strobe);
    else if constexpr (Op == 5)
        return float(byte(pixel) & byte(strobe)) / 255.0f;
    else if constexpr (Op == 6)
        return float(byte(pixel) | byte(strobe)) / 255.0f;
    else if constexpr (Op == 7)
        return float(byte(pixel) ^ byte(strobe)) / 255.0f;
    else if constexpr (Op == 10)
        return std::min(pixel, strobe);
    else if constexpr (Op == 11)
        return std::max(pixel, strobe);
    else if constexpr (Op == 12)
        return pixel + strobe - pixel * strobe;
    else
        return strobe;
}

// strobeOp on four lanes, for the operators without a rounding to bytes.
template <int Op> __m128 strobeQuad(__m128 pixel, __m128 strobe)
{
    // std::clamp to 0..1: with the bounds as first operands, max and min pass a NaN and keep -0.
    const auto unit = [](__m128 v) { return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v)); };
    // Each branch matches strobeOp's for the same Op, lane by lane. Difference clears the sign bit
    // by an and-not with -0.0, which gives the absolute value. The operand order of min and max
    // reproduces std::min and std::max on ties. Ops 5 to 7 have no branch because strobeWith never
    // calls this for them.
    if constexpr (Op == 1)
        return unit(_mm_add_ps(pixel, strobe));
    else if constexpr (Op == 2)
        return unit(_mm_sub_ps(pixel, strobe));
    else if constexpr (Op == 3)
        return _mm_mul_ps(pixel, strobe);
    else if constexpr (Op == 4)
        return _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(pixel, strobe));
    else if constexpr (Op == 10)
        return _mm_min_ps(strobe, pixel); // std::min keeps the pixel unless the strobe is below it
    else if constexpr (Op == 11)
        return _mm_max_ps(strobe, pixel);
    else if constexpr (Op == 12)
        return _mm_sub_ps(_mm_add_ps(pixel, strobe), _mm_mul_ps(pixel, strobe));
    else
        return strobe;
}

template <int Op> FrameBuffer strobeWith(const FrameBuffer& input, const std::atomic<bool>* cancel, const Rgba& s)
{
    // The scalar form handles the pixels left at each row's end in colorOpQuad, and every pixel
    // for the byte operators.
    const auto scalar = [s](float r, float g, float b) {
        return std::array<float, 3>{strobeOp<Op>(r, s.r), strobeOp<Op>(g, s.g), strobeOp<Op>(b, s.b)};
    };
    // And, Or and Xor round to bytes, which has no lane form here, so they take the scalar loop.
    if constexpr (Op >= 5 && Op <= 7) {
        return colorOp(input, cancel, scalar);
    } else {
        // The strobe colour is broadcast to all four lanes once per call, not once per step.
        const __m128 sr = _mm_set1_ps(s.r), sg = _mm_set1_ps(s.g), sb = _mm_set1_ps(s.b);
        return colorOpQuad(
            input, cancel,
            [sr, sg, sb](__m128& r, __m128& g, __m128& b) {
                r = strobeQuad<Op>(r, sr);
                g = strobeQuad<Op>(g, sg);
                b = strobeQuad<Op>(b, sb);
            },
            scalar);
    }
}

} // namespace

FrameBuffer posterizeFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Level is rounded and kept within 2..255, so levels - 1 is at least 1 and step never divides
    // by zero.
    const float levels = float(std::round(clampedNumber(context, "level", 7, 2, 255)));
    const float step = 1.0f / (levels - 1.0f);
    return colorOp(input, context.cancel, [levels, step](float r, float g, float b) {
        const auto level = [levels, step](float c) {
            // The product is 0 .. 255 or NaN: truncation is its floor, without a library call per channel.
            const float x = levels * std::clamp(c, 0.0f, 1.0f);
            // With 7 levels (step 1/6), 0.5 gives x 3.5, floor 3, output 0.5. 1.0 gives x 7 and
            // 7/6, which min brings back to 1, so the outputs are the seven values 0, 1/6 ... 1.
            return std::min((x >= 0.0f ? float(int(x)) : x) * step, 1.0f);
        };
        return std::array<float, 3>{level(r), level(g), level(b)};
    });
}

FrameBuffer thresholdFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Dividing by 255 puts the cut on luma's scale; the default 127 gives about 0.498.
    const float t = float(clampedNumber(context, "level", 127, 0, 255) / 255);
    return colorOp(input, context.cancel, [t](float r, float g, float b) {
        // Luma exactly at the threshold turns white. colorOp premultiplies v by the unchanged
        // alpha, so transparent regions stay transparent.
        const float v = t <= luma(r, g, b) ? 1.0f : 0.0f;
        return std::array<float, 3>{v, v, v};
    });
}

FrameBuffer strobeFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double blend = number(context, "blendWithOriginal", 0);
    // A blend of 100 or more would give the original anyway, and a frame with the strobe off is
    // the original, so both cases skip the pixel pass and return the input as it stands.
    if (blend >= 100 || !strobeActive(context))
        return input;
    FrameBuffer result;
    // Choice 1 is "Makes Layer Transparent": a new buffer of the input's size, which
    // blendWithOriginal then mixes with the input.
    if (stylize::choice(context, "strobe", 0) == 1) {
        result = FrameBuffer(input.width(), input.height());
    } else {
        const Rgba s = stylize::colorParam(context, "strobeColor", Qt::white);
        const int op = stylize::choice(context, "strobeOperator", 0);
        const float ls = luma(s.r, s.g, s.b);
        // Lighter (8) takes the strobe colour where its luma exceeds the pixel's, and Darker (9)
        // where its luma is at most the pixel's; otherwise the straight pixel colour stays. Both
        // run through the scalar colorOp.
        if (op == 8 || op == 9) {
            const bool lighter = op == 8;
            result = colorOp(input, context.cancel, [s, ls, lighter](float r, float g, float b) {
                const float l = luma(r, g, b);
                return (lighter ? ls > l : ls <= l) ? std::array<float, 3>{s.r, s.g, s.b}
                                                    : std::array<float, 3>{r, g, b};
            });
        } else {
            // One case per operator, so each instantiates its own loop. Indices outside the list,
            // together with 0, fall to default, the copy.
            switch (op) {
            case 1:
                result = strobeWith<1>(input, context.cancel, s);
                break;
            case 2:
                result = strobeWith<2>(input, context.cancel, s);
                break;
            case 3:
                result = strobeWith<3>(input, context.cancel, s);
                break;
            case 4:
                result = strobeWith<4>(input, context.cancel, s);
                break;
            case 5:
                result = strobeWith<5>(input, context.cancel, s);
                break;
            case 6:
                result = strobeWith<6>(input, context.cancel, s);
                break;
            case 7:
                result = strobeWith<7>(input, context.cancel, s);
                break;
            case 10:
                result = strobeWith<10>(input, context.cancel, s);
                break;
            case 11:
                result = strobeWith<11>(input, context.cancel, s);
                break;
            case 12:
                result = strobeWith<12>(input, context.cancel, s);
                break;
            default:
                result = strobeWith<0>(input, context.cancel, s);
                break;
            }
        }
    }
    blendWithOriginal(result, input, blend);
    return result;
}

bool strobeActive(const EffectContext& context)
{
    // The lower bound keeps the period positive for the division, although the parameter itself
    // allows 0.
    const double period = clampedNumber(context, "strobePeriod", 1.0, 1e-6, 30000);
    const double duration = clampedNumber(context, "strobeDuration", 0.5, 0, 30000);
    const double t = context.time;
    // Time modulo period. The 1e-9 nudge makes a time that rounding lands a hair below a multiple
    // of the period count as the start of the next period. With period 1 and duration 0.5, t 2.3
    // gives phase 0.3 and fires, while t 2.7 gives 0.7 and falls through to the random test.
    const double phase = t - std::floor(t / period + 1e-9) * period;
    // isfinite rejects a NaN or infinite phase. Subtracting 1e-9 from duration makes a phase equal
    // to duration count as off, so a duration of 0 never fires here.
    if (std::isfinite(phase) && phase < duration - 1e-9)
        return true;
    const double p = clampedNumber(context, "randomStrobeProbability", 0, 0, 100) / 100;
    if (p <= 0)
        return false;
    // The frame index is hashed in two 32-bit halves so that no bits are lost.
    const quint64 n = quint64(frameIndex(context));
    const quint32 r = quint32(clampedNumber(context, "randomSeed", 0, 0, 100000));
    // Unsigned throughout: the hash relies on wrap-around.
    const auto step = [](quint32 h, quint32 v) { return mix32(h ^ (0x85EBCA6Bu + v * 0x9E3779B1u)); };
    // Mixes the context seed, "randomSeed" and the frame index in a fixed order, so the answer
    // depends only on those values and not on when the frame is rendered.
    quint32 h = mix32(context.seed ^ 0x266A9B1Bu);
    h = step(h, r);
    h = step(h, quint32(n & 0xFFFFFFFFu));
    h = step(h, quint32(n >> 32));
    // p runs 0..1 from the percentage; the frame fires when p exceeds unit(h).
    return p > double(unit(h));
}

// Runtime counterpart of strobeOp for callers that hold the index as a value; it costs one switch
// per call.
float strobeChannel(int op, float pixel, float strobe)
{
    switch (op) {
    case 1:
        return strobeOp<1>(pixel, strobe);
    case 2:
        return strobeOp<2>(pixel, strobe);
    case 3:
        return strobeOp<3>(pixel, strobe);
    case 4:
        return strobeOp<4>(pixel, strobe);
    case 5:
        return strobeOp<5>(pixel, strobe);
    case 6:
        return strobeOp<6>(pixel, strobe);
    case 7:
        return strobeOp<7>(pixel, strobe);
    case 10:
        return strobeOp<10>(pixel, strobe);
    case 11:
        return strobeOp<11>(pixel, strobe);
    case 12:
        return strobeOp<12>(pixel, strobe);
    default:
        return strobeOp<0>(pixel, strobe);
    }
}

} // namespace qv::effects::fx
