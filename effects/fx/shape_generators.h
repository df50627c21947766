// The flat fill and the shape generators of the Generate category: Fill, Checkerboard, Grid and Circle.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

core::FrameBuffer fillFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer checkerboardFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer gridFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer circleFx(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::fx
