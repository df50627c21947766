/*
 * Builds a drop shadow in three stages: shiftedAlpha moves the layer's alpha by a sub-pixel offset
 * into a one-channel plane, gaussianBlur softens that plane in place, and compositeShadow tints it
 * and lays it under the layer or alone. dropShadowFx reads the parameters, turns direction and
 * distance into the offset and chains the stages. Any stage that cannot allocate or sees the
 * cancel flag makes it return an empty buffer. dropShadowBounds reports how many pixels the shadow
 * can reach past the layer.
 */
#include "effects/fx/drop_shadow.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"
#include "effects/fx/framework.h"
#include "effects/fx/gaussian_blur.h"
#include "effects/fx/stylize_p.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using stylize::clampedNumber;
using stylize::number;

// Output pixel (x, y) blends the source pixel at (x - floor(dx), y - floor(dy)) with its left and
// upper neighbours by the fractions. The fast loop and the checked loop below fill different
// columns of the same row, so both must keep this same formula.
std::vector<float> shiftedAlpha(const FrameBuffer& input, double dx, double dy, const std::atomic<bool>* cancel)
{
    if (detail::isCancelled(cancel))
        return {};
    const int width = input.width(), height = input.height();
    std::vector<float> shadow;
    try {
        shadow.assign(size_t(width) * size_t(height), 0.0f);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Non-finite offsets, or offsets larger than the picture plus two pixels, leave the all-zero
    // plane, because every read, neighbours included, would fall outside the input.
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > width + 2 || std::abs(dy) > height + 2)
        return shadow;
    // The offset splits into a floored whole part and a fraction in [0, 1), e.g. dx = 3.25 gives
    // ix = 3, fx = 0.25 and dx = -1.5 gives ix = -2, fx = 0.5.
    const int ix = int(std::floor(dx)), iy = int(std::floor(dy));
    float fx = float(dx - ix), fy = float(dy - iy);
    // Near-whole offsets snap to an exact pixel copy; a zero fy also skips the row above entirely.
    if (fx < 1e-4f)
        fx = 0.0f;
    if (fy < 1e-4f)
        fy = 0.0f;
    const float* pixels = input.constData();
    const auto alpha = [&](int u, int v) {
        return u < 0 || v < 0 || u >= width || v >= height ? 0.0f : pixels[4 * (qint64(v) * width + u) + 3];
    };
    float* out = shadow.data();
    std::atomic<bool> cancelled = false;
    // Each row is written by one worker only. A cancel seen in any worker is recorded in the
    // shared flag so the whole plane is dropped afterwards.
    core::parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (detail::isCancelled(cancel)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            const int sy = y - iy;
            float* row = out + qint64(y) * width;
            // Where the four reads lie inside the picture they go straight to the rows; the edges take the checks.
            const bool rowsInside = sy >= 1 && sy < height;
            // The fast range needs sx - 1 >= 0 and sx < width, so x runs from ix + 1 up to width +
            // ix, e.g. width 10 and ix = 3 give columns 4 to 9, and ix = -2 gives 0 to 7. Outside
            // rows set first = last = width, which hands every column to the checked loop.
            const int first = rowsInside ? std::clamp(ix + 1, 0, width) : width;
            const int last = rowsInside ? std::clamp(width + ix, first, width) : width;
            if (rowsInside) {
                const float* here = pixels + 4 * qint64(sy) * width + 3;
                const float* above = here - 4 * qint64(width);
                for (int x = first; x < last; ++x) {
                    const qint64 sx = 4 * qint64(x - ix);
                    const float h = here[sx];
                    float m = h + (here[sx - 4] - h) * fx;
                    if (fy > 0.0f) {
                        const float a = above[sx];
                        m += (a + (above[sx - 4] - a) * fx - m) * fy;
                    }
                    row[x] = m;
                }
            }
            // The checked loop jumps over [first, last), so it only handles the edge columns the
            // fast loop left out.
            for (int x = 0; x < width; ++x) {
                if (x == first)
                    x = last;
                if (x >= width)
                    break;
                const int sx = x - ix;
                const float here = alpha(sx, sy);
                float m = here + (alpha(sx - 1, sy) - here) * fx;
                if (fy > 0.0f) {
                    const float above = alpha(sx, sy - 1);
                    m += (above + (alpha(sx - 1, sy - 1) - above) * fx - m) * fy;
                }
                row[x] = m;
            }
        }
    });
    if (cancelled.load())
        return {};
    return shadow;
}

FrameBuffer compositeShadow(const FrameBuffer& input, const std::vector<float>& shadow, const Rgba& color,
                            float opacity, bool shadowOnly, const std::atomic<bool>* cancel)
{
    if (input.isNull() || shadow.size() != size_t(input.width()) * size_t(input.height()) ||
        detail::isCancelled(cancel))
        return {};
    FrameBuffer output = FrameBuffer::uninitialized(input.width(), input.height()); // every pixel is written
    float* out = output.data();
    if (!out)
        return {};
    const float* in = input.constData();
    const float* matte = shadow.data();
    const int width = input.width();
    std::atomic<bool> cancelled = false;
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (detail::isCancelled(cancel)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            for (qint64 i = qint64(y) * width, last = i + width; i < last; ++i) {
                const float* s = in + 4 * i;
                float* o = out + 4 * i;
                // Coverage is the matte clamped to [0, 1] times the opacity. Without shadowOnly,
                // the layer is placed over the tinted shadow, so the shadow only shows where the
                // layer's alpha leaves room, e.g. layer alpha 0.75 and coverage 0.4 give under =
                // 0.1 and alpha 0.85.
                const float e = std::clamp(matte[i], 0.0f, 1.0f) * opacity;
                if (shadowOnly) {
                    o[0] = e * color.r;
                    o[1] = e * color.g;
                    o[2] = e * color.b;
                    o[3] = e;
                } else {
                    const float under = e * (1.0f - std::clamp(s[3], 0.0f, 1.0f));
                    o[0] = s[0] + under * color.r;
                    o[1] = s[1] + under * color.g;
                    o[2] = s[2] + under * color.b;
                    o[3] = s[3] + under;
                }
            }
        }
    });
    if (cancelled.load())
        return {};
    return output;
}

FrameBuffer dropShadowFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const Rgba color = stylize::colorParam(context, "shadowColor", Qt::black);
    // The percentage is also multiplied by the shadow colour's own alpha. At zero opacity the
    // input comes back unchanged, unless shadowOnly asks for the shadow alone.
    const float opacity = float(clampedNumber(context, "opacity", 50, 0, 100) / 100) * color.a;
    const bool shadowOnly = context.boolean(QStringLiteral("shadowOnly"), false);
    if (opacity <= 0.0f && !shadowOnly)
        return input;
    double sine, cosine;
    sinCosDegrees(number(context, "direction", 135), sine, cosine);
    const double distance = clampedNumber(context, "distance", 5, 0, 30000);
    const double softness = clampedNumber(context, "softness", 0, 0, 20000);
    // With y downwards the default direction 135 and distance 5 give sine 0.7071, cosine -0.7071,
    // so dx = dy = 3.54, down and to the right; direction 0 moves the shadow straight up.
    const double dx = distance * sine;
    const double dy = cosine == 0.0 ? 0.0 : -distance * cosine;
    std::vector<float> shadow = shiftedAlpha(input, dx, dy, context.cancel);
    if (shadow.empty())
        return {};
    // Softness is used as a blur diameter: half of it is the sigma on both axes.
    if (!gaussianBlur(shadow.data(), input.width(), input.height(), 1, softness / 2, softness / 2, context.cancel))
        return {};
    return compositeShadow(input, shadow, color, opacity, shadowOnly, context.cancel);
}

// Opacity that is not above zero, NaN included, reports no growth. Otherwise the reach is the
// rounded-up distance plus one pixel plus the blur's radius for the same sigma as dropShadowFx.
int dropShadowBounds(const EffectContext& context)
{
    if (!(number(context, "opacity", 50) > 0))
        return 0;
    return int(std::ceil(clampedNumber(context, "distance", 5, 0, 30000))) + 1 +
           blurRadius(clampedNumber(context, "softness", 0, 0, 20000) * 0.5);
}

} // namespace qv::effects::fx
