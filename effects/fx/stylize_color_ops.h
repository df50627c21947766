// The per-pixel colour template of the Stylize effects, and Posterize, Threshold and Strobe Light built on it.
#pragma once

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"

#include <array>
#include <atomic>

#include <emmintrin.h>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

namespace stylize_color_detail {

// colorOp's step for one pixel.
template <typename F> [[gnu::always_inline]] inline void colorPixel(F& f, const float* in, float* out)
{
    const float a = in[3];
    if (!(a > 0.0f)) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const float k = a > 1e-6f ? 1.0f / a : 0.0f;
    const std::array<float, 3> c = f(in[0] * k, in[1] * k, in[2] * k);
    out[0] = c[0] * a;
    out[1] = c[1] * a;
    out[2] = c[2] * a;
    out[3] = a;
}

// Runs row(in, out, width) on every row; the output, or empty when the cancel flag (may be null) was seen set.
template <typename Row> core::FrameBuffer rows(const core::FrameBuffer& input, const std::atomic<bool>* cancel, Row row)
{
    if (cancel && cancel->load(std::memory_order_relaxed))
        return core::FrameBuffer();
    // Every pixel is written below.
    core::FrameBuffer output = core::FrameBuffer::uninitialized(input.width(), input.height());
    float* out = output.data();
    if (!out)
        return output;
    const float* in = input.constData();
    const qint64 rowFloats = 4 * qint64(input.width());
    std::atomic<bool> cancelled = false;
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            row(in + y * rowFloats, out + y * rowFloats, input.width());
        }
    });
    if (cancelled.load())
        return core::FrameBuffer();
    return output;
}

} // namespace stylize_color_detail

// A new buffer where each visible pixel's straight colour goes through f(r, g, b) -> std::array<float, 3> and is
// premultiplied again by its unchanged alpha; pixels of alpha 0 or less come out transparent. Empty when the cancel
// flag (may be null) was seen set.
template <typename F> core::FrameBuffer colorOp(const core::FrameBuffer& input, const std::atomic<bool>* cancel, F f)
{
    return stylize_color_detail::rows(input, cancel, [&f](const float* in, float* out, int width) {
        for (int x = 0; x < width; ++x, in += 4, out += 4)
            stylize_color_detail::colorPixel(f, in, out);
    });
}

// As colorOp, four pixels a step: quad(__m128& r, __m128& g, __m128& b) replaces the straight colour of four pixels,
// a channel per vector, running in each lane what f runs on one pixel in the same order; f takes the pixels left at
// a row's end. Lanes of transparent pixels hold 0 and come out transparent.
template <typename Quad, typename F>
core::FrameBuffer colorOpQuad(const core::FrameBuffer& input, const std::atomic<bool>* cancel, Quad quad, F f)
{
    return stylize_color_detail::rows(input, cancel, [&quad, &f](const float* in, float* out, int width) {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), tiny = _mm_set1_ps(1e-6f);
        int x = 0;
        for (; x + 4 <= width; x += 4, in += 16, out += 16) {
            __m128 r = _mm_loadu_ps(in), g = _mm_loadu_ps(in + 4), b = _mm_loadu_ps(in + 8), a = _mm_loadu_ps(in + 12);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            const __m128 notTiny = _mm_cmpgt_ps(a, tiny);
            if (_mm_movemask_ps(notTiny) == 15) {
                // The usual step: every lane visible and above the tiny alpha, so no lane needs a mask.
                const __m128 k = _mm_div_ps(one, a);
                r = _mm_mul_ps(r, k);
                g = _mm_mul_ps(g, k);
                b = _mm_mul_ps(b, k);
                quad(r, g, b);
                r = _mm_mul_ps(r, a);
                g = _mm_mul_ps(g, a);
                b = _mm_mul_ps(b, a);
            } else {
                const __m128 visible = _mm_cmpgt_ps(a, zero);
                const __m128 k = _mm_and_ps(notTiny, _mm_div_ps(one, a));
                r = _mm_and_ps(visible, _mm_mul_ps(r, k));
                g = _mm_and_ps(visible, _mm_mul_ps(g, k));
                b = _mm_and_ps(visible, _mm_mul_ps(b, k));
                quad(r, g, b);
                r = _mm_and_ps(visible, _mm_mul_ps(r, a));
                g = _mm_and_ps(visible, _mm_mul_ps(g, a));
                b = _mm_and_ps(visible, _mm_mul_ps(b, a));
                a = _mm_and_ps(visible, a);
            }
            _MM_TRANSPOSE4_PS(r, g, b, a);
            _mm_storeu_ps(out, r);
            _mm_storeu_ps(out + 4, g);
            _mm_storeu_ps(out + 8, b);
            _mm_storeu_ps(out + 12, a);
        }
        for (; x < width; ++x, in += 4, out += 4)
            stylize_color_detail::colorPixel(f, in, out);
    });
}

core::FrameBuffer posterizeFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer thresholdFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer strobeFx(const core::FrameBuffer& input, const core::EffectContext& context);

// On during the first "strobeDuration" seconds of every period, and on other frames at random with the set
// probability, the same way on every render.
bool strobeActive(const core::EffectContext& context);
// One channel of the pixel combined with the strobe colour's by the "Strobe Operator" index (not 8 or 9, which
// compare luma).
float strobeChannel(int op, float pixel, float strobe);

} // namespace qv::effects::fx
