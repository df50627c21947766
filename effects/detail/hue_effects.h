// The Color Correction effects that recompute colour from hue, saturation or lightness: Hue/Saturation, Black & White,
// Color Balance and Vibrance.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

core::FrameBuffer hueSaturation(const core::FrameBuffer& input, const core::EffectContext& context);
// No neutral setting: the weights always turn the picture grey.
core::FrameBuffer blackAndWhite(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer colorBalance(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer vibrance(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::detail
