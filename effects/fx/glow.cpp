/*
 * Renders Glow in three passes over one working buffer: extractSource keeps the part of each pixel
 * above the threshold, gaussianBlur spreads it, and composite combines it with the input in place.
 * glowFx reads every parameter once into a GlowSettings, which the parallel row workers then only
 * read. The passes must run in that order, because each one reads what the one before it wrote. A
 * cancel at any pass gives an empty buffer, and glowBounds derives its reach from the same sigma
 * as the blur.
 */
#include "effects/fx/glow.h"
#include "effects/detail/cancel_flag.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/gaussian_blur.h"
#include "effects/fx/stylize_p.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using stylize::clampedNumber;
using stylize::number;

namespace {

struct GlowSettings
{
    bool alphaBased = false;
    float threshold = 0.6f;
    float range = 0.4f;
    int composite = 1;
    Blend op = Blend::add;
    bool abColors = false;
    int looping = 2;
    float loops = 1.0f;
    float phase = 0.0f;
    float mid = 0.5f;
    Rgba a;
    Rgba b;
    float intensity = 1.0f;
};

void extractSource(const FrameBuffer& input, float* source, const GlowSettings& s)
{
    const float* in = input.constData();
    const qint64 rowFloats = 4 * qint64(input.width());
    core::parallelRows(input.height(), [&](int begin, int end) {
        // begin * rowFloats is computed in 64 bits, so i walks the floats of this worker's rows.
        for (qint64 i = begin * rowFloats, last = end * rowFloats; i < last; i += 4) {
            const float a = in[i + 3];
            // Alpha may exceed 1, so the weight is capped, while k still divides by the raw alpha
            // to recover straight colour from premultiplied input.
            const float ca = std::min(a, 1.0f);
            // Every pixel is written, so the buffer need not be cleared first.
            if (!(ca > 0.0f)) {
                source[i] = source[i + 1] = source[i + 2] = source[i + 3] = 0.0f;
                continue;
            }
            const float k = a > 1e-6f ? 1.0f / a : 0.0f;
            const float r = in[i] * k, g = in[i + 1] * k, b = in[i + 2] * k;
            float* out = source + i;
            if (s.alphaBased) {
                // Ramps from 0 at the threshold to 1 at full alpha, e.g. threshold 0.6 and alpha
                // 0.8 give (0.8 - 0.6) / 0.4 = 0.5.
                const float v = std::clamp((ca - s.threshold) / s.range, 0.0f, 1.0f);
                out[0] = r * v;
                out[1] = g * v;
                out[2] = b * v;
                out[3] = v;
            } else {
                // The excess is left uncapped so that bright HDR channels glow harder, e.g. red
                // 0.9 gives 0.75; only the alpha is capped at 1.
                const float hr = std::max((r - s.threshold) / s.range, 0.0f);
                const float hg = std::max((g - s.threshold) / s.range, 0.0f);
                const float hb = std::max((b - s.threshold) / s.range, 0.0f);
                out[0] = ca * hr;
                out[1] = ca * hg;
                out[2] = ca * hb;
                out[3] = ca * std::min(std::max({hr, hg, hb}), 1.0f);
            }
        }
    });
}

// Recolours the glow from A to B by its strength.
void abColour(float* g, const GlowSettings& s)
{
    // The 1e-5 makes whole values map to 1 rather than 0, e.g. v = 1 gives floor(0.99999) = 0, so
    // f = 1.
    const float v = std::min(g[3], 1.0f) * s.loops + s.phase;
    float f = std::clamp(v - std::floor(v - 1e-5f), 0.0f, 1.0f);
    // Looping 2 and 3 fold f into a triangle that runs 0, 1, 0 over each loop.
    if (s.looping >= 2)
        f = 1.0f - std::abs(2.0f * f - 1.0f);
    // Moves the midpoint to 0.5, e.g. mid 0.25 and f 0.125 give 0.25.
    const float o = f < s.mid ? f * 0.5f / s.mid : (f - s.mid) * 0.5f / (1.0f - s.mid) + 0.5f;
    // Looping 0 and 2 run from B toward A, while 1 and 3 run from A toward B.
    const bool towardA = s.looping == 0 || s.looping == 2;
    const Rgba& from = towardA ? s.b : s.a;
    const Rgba& to = towardA ? s.a : s.b;
    // Multiplied by the glow alpha so the colour stays premultiplied.
    g[0] = (from.r + (to.r - from.r) * o) * g[3];
    g[1] = (from.g + (to.g - from.g) * o) * g[3];
    g[2] = (from.b + (to.b - from.b) * o) * g[3];
}

// Writes the composite over the glow, which it reads pixel by pixel first; false when cancelled.
bool composite(const FrameBuffer& input, float* glow, const GlowSettings& s, const std::atomic<bool>* cancel)
{
    const float* in = input.constData();
    const int width = input.width();
    std::atomic<bool> stopped{false};
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const float* src = in + 4 * qint64(y) * width;
            float* g = glow + 4 * qint64(y) * width;
            for (int x = 0; x < width; ++x, src += 4, g += 4) {
                if (s.abColors && g[3] > 0.0f)
                    abColour(g, s);
                const float gr = s.intensity * g[0], gg = s.intensity * g[1], gb = s.intensity * g[2];
                const float ga = std::min(s.intensity * g[3], 1.0f);
                // Mode 2 gives the glow alone, mode 0 puts it behind the original, scaled by the
                // original's transparency, and any other value blends it on top with the chosen
                // operation.
                if (s.composite == 2) {
                    g[0] = gr;
                    g[1] = gg;
                    g[2] = gb;
                    g[3] = ga;
                } else if (s.composite == 0) {
                    const float k = 1.0f - std::clamp(src[3], 0.0f, 1.0f);
                    g[0] = gr * k + src[0];
                    g[1] = gg * k + src[1];
                    g[2] = gb * k + src[2];
                    g[3] = ga * k + src[3];
                } else if (s.op == Blend::add) {
                    g[0] = src[0] + gr;
                    g[1] = src[1] + gg;
                    g[2] = src[2] + gb;
                    // The alpha is a union, a + g - a*g, that never drops below the source alpha.
                    g[3] = std::max(src[3] + ga - std::clamp(src[3], 0.0f, 1.0f) * ga, src[3]);
                } else if (ga <= 1e-6f) {
                    std::copy(src, src + 4, g);
                } else {
                    // blendPixel takes straight colour, so the premultiplied glow is divided back
                    // out.
                    const float colour[3] = {gr / ga, gg / ga, gb / ga};
                    Rgba out;
                    blendPixel(s.op, Rgba{src[0], src[1], src[2], src[3]}, colour, ga, out);
                    g[0] = out.r;
                    g[1] = out.g;
                    g[2] = out.b;
                    g[3] = out.a;
                }
            }
        }
    });
    return !stopped.load();
}

} // namespace

double glowSigma(const EffectContext& context)
{
    // A radius of 0..20000 gives a sigma of 0..10000.
    return clampedNumber(context, "glowRadius", 10, 0, 20000) * 0.5;
}

FrameBuffer glowFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    GlowSettings s;
    s.intensity = float(clampedNumber(context, "glowIntensity", 1, 0, 255));
    // No glow to add, so the input passes through unchanged.
    if (s.intensity <= 0.0f)
        return input;
    s.alphaBased = stylize::choice(context, "glowBasedOn", 1) == 0;
    s.threshold = float(clampedNumber(context, "glowThreshold", 60, 0, 100) / 100);
    // The floor stops a threshold of 100% from dividing by zero in extractSource.
    s.range = 1.0f - s.threshold > 1e-4f ? 1.0f - s.threshold : 1e-4f;
    s.composite = stylize::choice(context, "compositeOriginal", 1);
    s.op = Blend(std::clamp(stylize::choice(context, "glowOperation", 2), 0, 17));
    s.abColors = stylize::choice(context, "glowColors", 0) == 1;
    s.looping = std::clamp(stylize::choice(context, "colorLooping", 2), 0, 3);
    s.loops = float(clampedNumber(context, "colorLoops", 1, 1, 127));
    // Only the fraction of a turn matters; taking it here keeps float precision for large angles.
    const double turns = number(context, "colorPhase", 0) / 360;
    // For example, 450 degrees is 1.25 turns, which leaves a phase of 0.25.
    s.phase = float(turns - std::floor(turns));
    s.mid = float(clampedNumber(context, "abMidpoint", 50, 1, 99) / 100);
    s.a = stylize::colorParam(context, "colorA", Qt::white);
    s.b = stylize::colorParam(context, "colorB", Qt::black);
    const int dims = stylize::choice(context, "glowDimensions", 0);
    const double sigma = glowSigma(context);

    if (detail::isCancelled(context.cancel))
        return {};
    // The glow is built, blurred and composited in one buffer.
    FrameBuffer glow = FrameBuffer::uninitialized(input.width(), input.height());
    float* data = glow.data();
    if (!data)
        return {};
    extractSource(input, data, s);
    // Dimension 1 passes 0 as the second sigma and dimension 2 passes 0 as the first, so each
    // blurs along one direction only; 0 blurs both.
    if (!gaussianBlur(data, glow.width(), glow.height(), 4, dims == 2 ? 0.0 : sigma, dims == 1 ? 0.0 : sigma,
                      context.cancel))
        return {};
    if (!composite(input, data, s, context.cancel))
        return {};
    return glow;
}

int glowBounds(const EffectContext& context)
{
    // Reads the raw value, so zero, negative and NaN intensities all report no reach.
    if (!(number(context, "glowIntensity", 1) > 0))
        return 0;
    return blurRadius(glowSigma(context));
}

} // namespace qv::effects::fx
