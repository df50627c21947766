// The per-pixel loops of the colour effects: a function of straight colour (mapColor) or of the whole straight pixel
// and its position (mapPixel), run over every row in parallel and premultiplied again. The Quad forms take four
// pixels a step, a channel per vector, for effects whose arithmetic is light beside the loop's own work.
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

// mapColor's step for one pixel.
template <typename ColorFn>
[[gnu::always_inline]] inline void colorPixel(ColorFn& fn, const float* in, float* out, __m128 high, __m128 low)
{
    const float a = in[3];
    if (!(a > 0.0f)) {
        _mm_storeu_ps(out, _mm_loadu_ps(in));
        return;
    }
    std::array<float, 3> c;
    if (a == 1.0f) {
        c = fn(in[0], in[1], in[2]);
    } else {
        // straightChannel in four lanes: min and max pass a NaN in their second operand through. The lanes go out
        // through memory: a store and three loads cost less than shuffles here.
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(1.0f / a));
        alignas(16) float straight[4];
        _mm_store_ps(straight, _mm_max_ps(low, _mm_min_ps(high, v)));
        c = fn(straight[0], straight[1], straight[2]);
    }
    _mm_storeu_ps(out, _mm_mul_ps(_mm_set_ps(1.0f, c[2], c[1], c[0]), _mm_set1_ps(a)));
}

// mapPixel's step for one pixel.
template <typename PixelFn>
[[gnu::always_inline]] inline void pixelStep(PixelFn& fn, const float* in, float* out, int x, int y, __m128 high,
                                             __m128 low)
{
    const float a = in[3];
    std::array<float, 4> p;
    if (a > 0.0f) {
        // straightChannel in four lanes, as in colorPixel (also at alpha 1).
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

// Four pixels from in as a channel per vector, and back.
[[gnu::always_inline]] inline void loadQuad(const float* in, __m128& r, __m128& g, __m128& b, __m128& a)
{
    r = _mm_loadu_ps(in);
    g = _mm_loadu_ps(in + 4);
    b = _mm_loadu_ps(in + 8);
    a = _mm_loadu_ps(in + 12);
    _MM_TRANSPOSE4_PS(r, g, b, a);
}

[[gnu::always_inline]] inline void storeQuad(float* out, __m128 r, __m128 g, __m128 b, __m128 a)
{
    _MM_TRANSPOSE4_PS(r, g, b, a);
    _mm_storeu_ps(out, r);
    _mm_storeu_ps(out + 4, g);
    _mm_storeu_ps(out + 8, b);
    _mm_storeu_ps(out + 12, a);
}

// Straight colour of four premultiplied pixels, a channel per vector, held to low..high; lanes not visible give 0.
[[gnu::always_inline]] inline void straightQuad(__m128& r, __m128& g, __m128& b, __m128 inverse, __m128 visible,
                                                __m128 low, __m128 high)
{
    r = _mm_and_ps(visible, _mm_max_ps(low, _mm_min_ps(high, _mm_mul_ps(r, inverse))));
    g = _mm_and_ps(visible, _mm_max_ps(low, _mm_min_ps(high, _mm_mul_ps(g, inverse))));
    b = _mm_and_ps(visible, _mm_max_ps(low, _mm_min_ps(high, _mm_mul_ps(b, inverse))));
}

inline __m128 select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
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
        for (int x = 0; x < width; ++x, in += 4, out += 4)
            colormap::colorPixel(fn, in, out, high, low);
    });
}

// As mapColor, four pixels a step: quad(__m128& r, __m128& g, __m128& b) gets the straight colour of four pixels, a
// channel per vector, and replaces it. Each lane must run what scalar(r, g, b) runs on one pixel, the same operations
// in the same order, so both give the same bits; scalar takes the pixels left at the end of a row. Lanes of pixels
// that pass unchanged hold 0 and their results are dropped.
template <typename QuadFn, typename ColorFn>
core::FrameBuffer mapColorQuad(const core::FrameBuffer& input, const core::EffectContext& context, QuadFn&& quad,
                               ColorFn&& scalar)
{
    return colormap::mapRows(input, context, [&quad, &scalar](const float* in, float* out, int width, int) {
        std::decay_t<QuadFn> fn = quad;
        std::decay_t<ColorFn> tail = scalar;
        const __m128 high = _mm_set1_ps(100000.0f), low = _mm_set1_ps(-100000.0f);
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 minusInfinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        int x = 0;
        for (; x + 4 <= width; x += 4, in += 16, out += 16) {
            __m128 r, g, b, a;
            colormap::loadQuad(in, r, g, b, a);
            const __m128 visible = _mm_cmpgt_ps(a, zero);
            const int visibleLanes = _mm_movemask_ps(visible);
            if (visibleLanes == 0) {
                for (int k = 0; k < 16; k += 4)
                    _mm_storeu_ps(out + k, _mm_loadu_ps(in + k));
                continue;
            }
            // Alpha 1 takes bounds that hold nothing: the colour times 1, the values mapColor passes on unlimited.
            const __m128 opaque = _mm_cmpeq_ps(a, one);
            const __m128 bound = colormap::select(opaque, infinity, high);
            const __m128 lowBound = colormap::select(opaque, minusInfinity, low);
            const __m128 inverse = _mm_div_ps(one, a);
            colormap::straightQuad(r, g, b, inverse, visible, lowBound, bound);
            fn(r, g, b);
            r = _mm_mul_ps(r, a);
            g = _mm_mul_ps(g, a);
            b = _mm_mul_ps(b, a);
            colormap::storeQuad(out, r, g, b, a);
            if (visibleLanes != 15) {
                for (int k = 0; k < 4; ++k) {
                    if (!(visibleLanes & (1 << k)))
                        _mm_storeu_ps(out + 4 * k, _mm_loadu_ps(in + 4 * k));
                }
            }
        }
        for (; x < width; ++x, in += 4, out += 4)
            colormap::colorPixel(tail, in, out, high, low);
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
        for (int x = 0; x < width; ++x, in += 4, out += 4)
            colormap::pixelStep(fn, in, out, x, y, high, low);
    });
}

// As mapPixel for a pixel function that does not read the position, four pixels a step: quad(__m128& r, __m128& g,
// __m128& b, __m128& a) gets the straight pixels a channel per vector (transparent ones as 0) and replaces them. Each
// lane must run what scalar runs on one pixel, in the same order; scalar takes the pixels left at the end of a row.
template <typename QuadFn, typename PixelFn>
core::FrameBuffer mapPixelQuad(const core::FrameBuffer& input, const core::EffectContext& context, QuadFn&& quad,
                               PixelFn&& scalar)
{
    return colormap::mapRows(input, context, [&quad, &scalar](const float* in, float* out, int width, int y) {
        std::decay_t<QuadFn> fn = quad;
        std::decay_t<PixelFn> tail = scalar;
        const __m128 high = _mm_set1_ps(100000.0f), low = _mm_set1_ps(-100000.0f);
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        int x = 0;
        for (; x + 4 <= width; x += 4, in += 16, out += 16) {
            __m128 r, g, b, a;
            colormap::loadQuad(in, r, g, b, a);
            const __m128 visible = _mm_cmpgt_ps(a, zero);
            const __m128 inverse = _mm_div_ps(one, a);
            colormap::straightQuad(r, g, b, inverse, visible, low, high);
            a = _mm_and_ps(visible, a);
            fn(r, g, b, a);
            // Below 0 gives 0, above 1 gives 1, and a NaN or -0 passes, as in pixelStep: max and min return their
            // second operand unless the first is the larger or smaller.
            a = _mm_min_ps(one, _mm_max_ps(zero, a));
            r = _mm_mul_ps(r, a);
            g = _mm_mul_ps(g, a);
            b = _mm_mul_ps(b, a);
            colormap::storeQuad(out, r, g, b, a);
        }
        for (; x < width; ++x, in += 4, out += 4)
            colormap::pixelStep(tail, in, out, x, y, high, low);
    });
}

} // namespace qv::effects::detail
