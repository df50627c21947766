// The per-pixel colour template of the Stylize effects, and Posterize, Threshold and Strobe Light built on it.
#pragma once

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"

#include <array>
#include <atomic>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// A new buffer where each visible pixel's straight colour goes through f(r, g, b) -> std::array<float, 3> and is
// premultiplied again by its unchanged alpha; pixels of alpha 0 or less come out transparent. Empty when the cancel
// flag (may be null) was seen set.
template <typename F> core::FrameBuffer colorOp(const core::FrameBuffer& input, const std::atomic<bool>* cancel, F f)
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
            for (qint64 i = y * rowFloats, last = i + rowFloats; i < last; i += 4) {
                const float a = in[i + 3];
                if (!(a > 0.0f)) {
                    out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0.0f;
                    continue;
                }
                const float k = a > 1e-6f ? 1.0f / a : 0.0f;
                const std::array<float, 3> c = f(in[i] * k, in[i + 1] * k, in[i + 2] * k);
                out[i] = c[0] * a;
                out[i + 1] = c[1] * a;
                out[i + 2] = c[2] * a;
                out[i + 3] = a;
            }
        }
    });
    if (cancelled.load())
        return core::FrameBuffer();
    return output;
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
