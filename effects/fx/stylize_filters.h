// The Stylize effects that read neighbouring pixels: Mosaic, Find Edges and Emboss.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

core::FrameBuffer mosaicFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer findEdgesFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer embossFx(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::fx
