// The Glow effect: its render and bounds functions and the blur sigma they share.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// Half the "Glow Radius", in buffer pixels.
double glowSigma(const core::EffectContext& context);
core::FrameBuffer glowFx(const core::FrameBuffer& input, const core::EffectContext& context);
int glowBounds(const core::EffectContext& context);

} // namespace qv::effects::fx
