// The tone effects of Color Correction: Brightness & Contrast, Levels, Curves, Exposure and Gamma/Pedestal/Gain.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

// Each remaps colour (or alpha) through a transfer function sampled once per call; values outside 0..1 follow the
// exact function. Neutral settings return the input itself.
core::FrameBuffer brightnessContrast(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer levels(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer curves(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer exposure(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer gammaPedestalGain(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::detail
