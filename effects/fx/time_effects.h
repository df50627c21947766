// The Time category of the fx family: Echo and Posterize Time, which read their input at other times.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

core::FrameBuffer echoFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer posterizeTimeFx(const core::FrameBuffer& input, const core::EffectContext& context);

// Echo and Posterize Time, in that order.
void registerTimeEffects();

} // namespace qv::effects::fx
