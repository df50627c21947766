// The Transition category of the fx family: the completion prologue, the wipe template and the registration.
#pragma once

#include "core/frame_buffer.h"

#include <functional>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// Reads "transitionCompletion" as 0..1. True when the effect is done already: result is then the input (null input or
// 0 %) or a transparent buffer of the input's size (100 %).
bool transitionEnds(const core::FrameBuffer& input, const core::EffectContext& context, double& completion,
                    core::FrameBuffer& result);

// Fills one output row: every input pixel times keep(x, y); fully transparent pixels are left at 0.
using WipeRow = std::function<void(int y, const float* source, float* target)>;
core::FrameBuffer wipeRows(const core::FrameBuffer& input, const core::EffectContext& context, const WipeRow& row);

// Each pixel scaled by keep(x, y), 0..1; an empty buffer when the render is cancelled.
template <typename Keep>
core::FrameBuffer wipe(const core::FrameBuffer& input, const core::EffectContext& context, const Keep& keep)
{
    const int width = input.width();
    return wipeRows(input, context, [&](int y, const float* s, float* o) {
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            if (s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f && s[3] == 0.0f)
                continue;
            const float k = float(keep(x, y));
            o[0] = s[0] * k;
            o[1] = s[1] * k;
            o[2] = s[2] * k;
            o[3] = s[3] * k;
        }
    });
}

// Linear Wipe, Radial Wipe, Block Dissolve and Venetian Blinds, in that order.
void registerTransitionEffects();

} // namespace qv::effects::fx
