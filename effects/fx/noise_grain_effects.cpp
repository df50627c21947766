/*
 * Two per-pixel effects that add hashed noise to the unpremultiplied colour and premultiply again,
 * leaving alpha as it is. Noise draws one block lattice value per full-resolution pixel and
 * averages up to 4 × 4 of them when the buffer scale is below 1. Add Grain sums two octaves of
 * Soft Linear gradient noise on cells sized by size and softness, and weights the grain towards
 * the mid-tones. Both derive their seed from the instance seed, a salt of their own and the frame.
 * Both return an empty buffer when cancelled or when the output has no data.
 */
#include "effects/fx/noise_grain_effects.h"
#include "effects/detail/cancel_flag.h"
#include "effects/detail/row_loop.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/builders.h"
#include "effects/fx/framework.h"
#include "effects/fx/noise.h"
#include "effects/fx/stylize_p.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using stylize::clampedNumber;
using stylize::number;

namespace {

constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Noise & Grain");
constexpr quint32 kNoiseSalt = 0xafea2a69u;
constexpr quint32 kGrainSalt = 0x436514bcu;
constexpr float kTinyAlpha = 0.000001f;

template <size_t N>
core::EffectDescriptor descriptor(const char* id, const char* name, const core::ParamDescriptor (&params)[N])
{
    return makeDescriptor(id, name, kCategory, detail::paramList(params, qsizetype(N)));
}

quint32 frameWord(quint32 v)
{
    // Turns one 32-bit half of the frame number into a word for frameSeed; the multiply wraps in
    // 32 bits.
    return 0x85ebca6bu - v * 0x61c8864fu;
}

} // namespace

int supersampleCount(double scale)
{
    // A scale of 1 or more, and NaN, give one sample. Examples: scale 0.5 gives 2, 0.3 gives
    // round(3.33) = 3, 0.7 gives 1, and 0.1 is held to 4.
    if (!(scale < 1.0))
        return 1;
    const double n = std::round(1.0 / scale);
    return int(std::clamp(n, 1.0, 4.0));
}

quint32 frameSeed(quint32 seed, quint32 salt, qint64 frame)
{
    // The frame's two's-complement bits go in as two halves, low then high, each through another
    // mix32, so negative frames and frames beyond 32 bits get seeds of their own.
    const quint64 bits = quint64(frame);
    return mix32(mix32(mix32(seed ^ salt) ^ frameWord(quint32(bits))) ^ frameWord(quint32(bits >> 32)));
}

FrameBuffer noiseFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Percent to 0..1; zero leaves the input as it is.
    const float amount = float(clampedNumber(context, "amountOfNoise", 0, 0, 100) / 100);
    if (amount <= 0.0f)
        return input;
    const bool colour = context.boolean(QStringLiteral("useColorNoise"), true);
    const bool clip = context.boolean(QStringLiteral("clipResultValues"), true);
    const Geom geom = bufferGeom(input, context);
    const quint32 seed = frameSeed(context.seed, kNoiseSalt, frameIndex(context));
    const int c = supersampleCount(geom.scale);
    const double inverse = 1.0 / geom.scale;
    // weight spreads the amount over the c × c samples, so their sum becomes a mean scaled by the
    // amount: an amount of 0.5 with c = 2 gives 0.125 per sample.
    const float weight = amount / float(c * c);

    const int width = input.width();
    if (detail::isCancelled(context.cancel))
        return {};
    FrameBuffer output(width, input.height());
    float* out = output.data();
    if (!out)
        return {};
    const float* in = input.constData();
    const bool done = detail::cancellableRows(input.height(), context.cancel, [&](int y) {
        const float* s = in + 4 * qint64(y) * width;
        float* o = out + 4 * qint64(y) * width;
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            const float a = s[3];
            // Nothing to colour: transparent pixels come out all zero, and negative alpha is
            // raised to 0.
            if (a <= 0.0f) {
                o[0] = o[1] = o[2] = 0.0f;
                o[3] = std::max(a, 0.0f);
                continue;
            }
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int j = 0; j < c; ++j) {
                // Sample centres sit at (j + 0.5) / c across the buffer pixel and are taken to
                // full-resolution pixel indices through the geometry's offset and scale; each
                // full-resolution pixel has one value in -1..1.
                const int py = int(std::floor(((j + 0.5) / c + y - geom.offsetY) * inverse));
                for (int i = 0; i < c; ++i) {
                    const int px = int(std::floor(((i + 0.5) / c + x - geom.offsetX) * inverse));
                    // Slices z = 0, 1 and 2 serve as three independent channels; without colour
                    // noise, channel 0 is copied to all three.
                    sum[0] += latticeValue(px, py, 0, seed, 0.0f, 0.0f, false);
                    if (colour) {
                        sum[1] += latticeValue(px, py, 1, seed, 0.0f, 0.0f, false);
                        sum[2] += latticeValue(px, py, 2, seed, 0.0f, 0.0f, false);
                    }
                }
            }
            if (!colour)
                sum[1] = sum[2] = sum[0];
            // Near-zero alpha skips the division: the colour counts as 0, and only the noise,
            // times that alpha, remains.
            const float d = a > kTinyAlpha ? 1.0f / a : 0.0f;
            for (int k = 0; k < 3; ++k) {
                float v = sum[k] * weight + s[k] * d;
                // Clipping holds the straight colour to 0..1; without it only negatives are cut,
                // so bright values can go above 1.
                v = clip ? std::clamp(v, 0.0f, 1.0f) : std::max(v, 0.0f);
                o[k] = v * a;
            }
            o[3] = a;
        }
    });
    if (!done)
        return {};
    return output;
}

FrameBuffer addGrainFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Stopped before it starts: not even the output is allocated.
    if (detail::isCancelled(context.cancel))
        return {};
    const double intensity = clampedNumber(context, "intensity", 1, 0, 100);
    // Intensity 0 leaves the input unchanged; the check is made in float.
    if (float(intensity) <= 0.0f)
        return input;
    const double size = clampedNumber(context, "size", 1, 0.05, 1000);
    const double softness = clampedNumber(context, "softness", 1, 0, 100);
    const bool mono = context.boolean(QStringLiteral("monochromatic"), false);
    const double speed = number(context, "animationSpeed", 1);
    const Geom geom = bufferGeom(input, context);

    // Speed scales the frame number, and the floor holds each pattern for 1 / speed frames: speed
    // 0.5 gives 0, 0, 1, 1, 2 for frames 0 to 4, and speed 0 keeps a single pattern. The 0.000001
    // lifts a product lying a hair under a whole number onto it.
    const double frame = std::floor(double(frameIndex(context)) * std::max(speed, 0.0) + 0.000001);
    // The clamp keeps the value within qint64 range before the cast.
    const quint32 seed = frameSeed(context.seed, kGrainSalt, qint64(std::clamp(frame, -9e15, 9e15)));

    // A finer second octave weighted by o: softer grain has less fine detail.
    const float o = 0.6f / float(softness + 1);
    // norm scales the two octaves' sum back as if they were independent and equally spread:
    // softness 1 gives o = 0.3 and norm = 1 / sqrt(1.09), about 0.958.
    const float norm = 1.0f / std::sqrt(o * o + 1.0f);
    // The noise cell in full-resolution pixels, at least 1: size 1 and softness 1 give 1.5 × 1.6 =
    // 2.4.
    const double cell = std::max(1.0, (softness * 0.5 + 1) * size * 1.6);
    const float amp = float(intensity * 0.09);
    // Supersamples only when a cell spans fewer than two buffer pixels: at scale 0.5 a 2.4 cell
    // spans 1.2, giving 2 × 2 samples, and gain divides by their count.
    const int v = geom.scale * cell < 2 ? supersampleCount(geom.scale) : 1;
    const double inverse = 1.0 / (geom.scale * cell);
    const int channels = mono ? 1 : 3;
    const float gain = norm * amp / float(v * v);

    const int width = input.width();
    FrameBuffer output(width, input.height());
    float* out = output.data();
    if (!out)
        return {};
    const float* in = input.constData();
    std::atomic<bool> cancelled = false;
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Each row checks the flag. A chunk that sees the cancel stops and marks the result,
            // and the other chunks stop at their next row.
            if (context.cancel && context.cancel->load(std::memory_order_relaxed)) {
                cancelled.exchange(true);
                return;
            }
            const float* s = in + 4 * qint64(y) * width;
            float* p = out + 4 * qint64(y) * width;
            for (int x = 0; x < width; ++x, s += 4, p += 4) {
                const float a = s[3];
                if (a <= 0.0f) {
                    p[0] = p[1] = p[2] = 0.0f;
                    p[3] = std::max(a, 0.0f);
                    continue;
                }
                float acc[3] = {0.0f, 0.0f, 0.0f};
                for (int j = 0; j < v; ++j) {
                    const double gy = ((j + 0.5) / v + y - geom.offsetY) * inverse;
                    for (int i = 0; i < v; ++i) {
                        const double gx = ((i + 0.5) / v + x - geom.offsetX) * inverse;
                        for (int k = 0; k < channels; ++k) {
                            // Each channel has its own seed. The finer octave runs at 2.17 times
                            // the frequency, with shifted coordinates and a changed seed, and is
                            // weighted by o.
                            const quint32 w = quint32(k) * 7919u + seed;
                            acc[k] += o * noise3(gx * 2.17 + 13.7, gy * 2.17 + 5.3, 0, w ^ 0x5bd1e995u, 2, 0) +
                                      noise3(gx, gy, 0, w, 2, 0);
                        }
                    }
                }
                float grain[3];
                if (mono) {
                    grain[0] = grain[1] = grain[2] = acc[0];
                } else {
                    // Mostly luminance grain with a weaker colour part.
                    const float m = (acc[0] + acc[1] + acc[2]) * 0.33333334f;
                    for (int k = 0; k < 3; ++k)
                        grain[k] = (acc[k] - m) * 0.45f + m * 1.25f;
                }
                const float d = a > kTinyAlpha ? 1.0f / a : 0.0f;
                const float straight[3] = {s[0] * d, s[1] * d, s[2] * d};
                // The luma of the straight colour, held to 0..1, sets the tone weight.
                const float l = std::clamp(stylize::luma(straight[0], straight[1], straight[2]), 0.0f, 1.0f);
                // Strongest in the mid-tones: 0.4 in black and white, 1 in mid-grey.
                const float tone = l * 2.4f * (1.0f - l) + 0.4f;
                for (int k = 0; k < 3; ++k)
                    p[k] = std::max(grain[k] * gain * tone + straight[k], 0.0f) * a;
                p[3] = a;
            }
        }
    });
    if (cancelled.load())
        return {};
    return output;
}

void registerNoiseGrainEffects()
{
    const core::ParamDescriptor noiseParams[] = {
        percentParam("amountOfNoise", QT_TRANSLATE_NOOP("qv::effects", "Amount of Noise"), 0, 0, 100, 0, 100),
        boolParam("useColorNoise", QT_TRANSLATE_NOOP("qv::effects", "Use Color Noise"), true),
        boolParam("clipResultValues", QT_TRANSLATE_NOOP("qv::effects", "Clip Result Values"), true),
    };
    core::EffectDescriptor noise = descriptor("fy.noise", QT_TRANSLATE_NOOP("qv::effects", "Noise"), noiseParams);
    // A new pattern every frame, animated or not.
    noise.timeDependent = true;
    registerEffect(noise, noiseFx, nullptr);

    const core::ParamDescriptor grainParams[] = {
        floatParam("intensity", QT_TRANSLATE_NOOP("qv::effects", "Intensity"), 1, 0, 100, 0, 3, 2, ""),
        floatParam("size", QT_TRANSLATE_NOOP("qv::effects", "Size"), 1, 0.05, 1000, 0.1, 10, 2, ""),
        floatParam("softness", QT_TRANSLATE_NOOP("qv::effects", "Softness"), 1, 0, 100, 0, 5, 2, ""),
        boolParam("monochromatic", QT_TRANSLATE_NOOP("qv::effects", "Monochromatic"), false),
        floatParam("animationSpeed", QT_TRANSLATE_NOOP("qv::effects", "Animation Speed"), 1, 0, 100, 0, 2, 2, ""),
    };
    core::EffectDescriptor grain =
        descriptor("fy.addGrain", QT_TRANSLATE_NOOP("qv::effects", "Add Grain"), grainParams);
    // The seed depends on the frame, so Add Grain is marked time-dependent, as Noise is.
    grain.timeDependent = true;
    registerEffect(grain, addGrainFx, nullptr);
}

} // namespace qv::effects::fx
