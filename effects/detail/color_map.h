// The per-pixel loops of the colour effects: a function of straight colour (mapColor) or of the whole straight pixel
// and its position (mapPixel), run over every row in parallel and premultiplied again.
#pragma once

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

namespace qv::effects::detail {

namespace colormap {

inline float straightChannel(float c, float inverseAlpha)
{
    // NaN stays NaN: only the magnitude is held.
    const float v = c * inverseAlpha;
    return v > 100000.0f ? 100000.0f : (v < -100000.0f ? -100000.0f : v);
}

// Runs rowFn(source row, target row) for every row; the input itself for a null input, empty when cancelled or out
// of memory.
template <typename RowFn>
core::FrameBuffer mapRows(const core::FrameBuffer& input, const core::EffectContext& context, RowFn&& rowFn)
{
    if (input.isNull())
        return input;
    // Cancelled before it starts: not even the output is taken.
    if (isCancelled(context.cancel))
        return core::FrameBuffer();
    // Every pixel is written, so the frame is taken without clearing it first.
    core::FrameBuffer output = core::FrameBuffer::uninitialized(input.width(), input.height());
    float* target = output.data();
    if (!target)
        return {};
    const float* source = input.constData();
    const int width = input.width();
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(context.cancel))
                return;
            const std::ptrdiff_t offset = std::ptrdiff_t(y) * width * 4;
            rowFn(source + offset, target + offset, width, y);
        }
    });
    if (isCancelled(context.cancel))
        return {};
    return output;
}

} // namespace colormap

// f(float r, float g, float b) -> std::array<float, 3>, called concurrently for every pixel whose alpha is above 0 on
// its straight colour; alpha is never seen or changed. Other pixels pass unchanged.
template <typename ColorFn>
core::FrameBuffer mapColor(const core::FrameBuffer& input, const core::EffectContext& context, ColorFn&& f)
{
    return colormap::mapRows(input, context, [&f](const float* in, float* out, int width, int) {
        // A copy the row owns: its captures cannot alias the output, so they need not be read again per pixel.
        std::decay_t<ColorFn> fn = f;
        const __m128 high = _mm_set1_ps(100000.0f), low = _mm_set1_ps(-100000.0f);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const float a = in[3];
            if (!(a > 0.0f)) {
                _mm_storeu_ps(out, _mm_loadu_ps(in));
                continue;
            }
            std::array<float, 3> c;
            if (a == 1.0f) {
                c = fn(in[0], in[1], in[2]);
            } else {
                // straightChannel in four lanes: min and max pass a NaN in their second operand through. The lanes
                // go out through memory: a store and three loads cost less than shuffles here.
                const __m128 v = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(1.0f / a));
                alignas(16) float straight[4];
                _mm_store_ps(straight, _mm_max_ps(low, _mm_min_ps(high, v)));
                c = fn(straight[0], straight[1], straight[2]);
            }
            _mm_storeu_ps(out, _mm_mul_ps(_mm_set_ps(1.0f, c[2], c[1], c[0]), _mm_set1_ps(a)));
        }
    });
}

// As mapColor, for an f(__m128 straight) -> __m128 that works on the colour in lanes 0..2 (lane 3 is ignored both
// ways): no scalar round trip, and alpha 1 takes no branch of its own. There the colour is multiplied by 1 without
// bounds, which gives the same values mapColor passes on unchanged.
template <typename LaneFn>
core::FrameBuffer mapColorLanes(const core::FrameBuffer& input, const core::EffectContext& context, LaneFn&& f)
{
    return colormap::mapRows(input, context, [&f](const float* in, float* out, int width, int) {
        std::decay_t<LaneFn> fn = f;
        const __m128 high = _mm_set1_ps(100000.0f), low = _mm_set1_ps(-100000.0f);
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 minusInfinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        // One visible pixel, its alpha in every lane of alpha and its inverse in every lane of inverse.
        const auto visible = [&](const float* pixelIn, float* pixelOut, __m128 alpha, __m128 inverse) {
            const __m128 opaque = _mm_cmpeq_ps(alpha, one);
            // Bounds of plus and minus infinity hold nothing and pass a NaN through, as the second operand does.
            const __m128 bound = _mm_or_ps(_mm_and_ps(opaque, infinity), _mm_andnot_ps(opaque, high));
            const __m128 lowBound = _mm_or_ps(_mm_and_ps(opaque, minusInfinity), _mm_andnot_ps(opaque, low));
            const __m128 v = _mm_mul_ps(_mm_loadu_ps(pixelIn), inverse);
            const __m128 c = fn(_mm_max_ps(lowBound, _mm_min_ps(bound, v)));
            // Lane 3 becomes 1, so the product leaves alpha there.
            _mm_storeu_ps(pixelOut,
                          _mm_mul_ps(_mm_or_ps(_mm_andnot_ps(alphaLane, c), _mm_and_ps(alphaLane, one)), alpha));
        };
        const auto single = [&](const float* pixelIn, float* pixelOut) {
            const float a = pixelIn[3];
            if (a > 0.0f)
                visible(pixelIn, pixelOut, _mm_set1_ps(a), _mm_set1_ps(1.0f / a));
            else
                _mm_storeu_ps(pixelOut, _mm_loadu_ps(pixelIn));
        };
        int x = 0;
        // Four pixels share one division (the same quotients as four scalar ones) and run without a branch when all
        // four are visible.
        for (; x + 4 <= width; x += 4, in += 16, out += 16) {
            const __m128 alphas = _mm_set_ps(in[15], in[11], in[7], in[3]);
            if (_mm_movemask_ps(_mm_cmpgt_ps(alphas, _mm_setzero_ps())) != 15) {
                for (int k = 0; k < 16; k += 4)
                    single(in + k, out + k);
                continue;
            }
            const __m128 inverses = _mm_div_ps(one, alphas);
            visible(in, out, _mm_shuffle_ps(alphas, alphas, 0x00), _mm_shuffle_ps(inverses, inverses, 0x00));
            visible(in + 4, out + 4, _mm_shuffle_ps(alphas, alphas, 0x55), _mm_shuffle_ps(inverses, inverses, 0x55));
            visible(in + 8, out + 8, _mm_shuffle_ps(alphas, alphas, 0xaa), _mm_shuffle_ps(inverses, inverses, 0xaa));
            visible(in + 12, out + 12, _mm_shuffle_ps(alphas, alphas, 0xff), _mm_shuffle_ps(inverses, inverses, 0xff));
        }
        for (; x < width; ++x, in += 4, out += 4)
            single(in, out);
    });
}

// f(float r, float g, float b, float a, int x, int y) -> std::array<float, 4>, called concurrently for every pixel,
// transparent ones as (0, 0, 0, 0). The returned alpha is held to 0..1 before the colour is premultiplied by it.
template <typename PixelFn>
core::FrameBuffer mapPixel(const core::FrameBuffer& input, const core::EffectContext& context, PixelFn&& f)
{
    return colormap::mapRows(input, context, [&f](const float* in, float* out, int width, int y) {
        std::decay_t<PixelFn> fn = f;
        const __m128 high = _mm_set1_ps(100000.0f), low = _mm_set1_ps(-100000.0f);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const float a = in[3];
            std::array<float, 4> p;
            if (a > 0.0f) {
                // straightChannel in four lanes, as in mapColor (also at alpha 1).
                const __m128 v = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(1.0f / a));
                alignas(16) float straight[4];
                _mm_store_ps(straight, _mm_max_ps(low, _mm_min_ps(high, v)));
                p = fn(straight[0], straight[1], straight[2], a, x, y);
            } else {
                p = fn(0.0f, 0.0f, 0.0f, 0.0f, x, y);
            }
            const float alpha = p[3] < 0.0f ? 0.0f : (p[3] > 1.0f ? 1.0f : p[3]);
            _mm_storeu_ps(out, _mm_mul_ps(_mm_set_ps(1.0f, p[2], p[1], p[0]), _mm_set1_ps(alpha)));
            out[3] = alpha;
        }
    });
}

} // namespace qv::effects::detail
