// The Perspective category of the fx family: Bevel Alpha and Radial Shadow.
#pragma once

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// Bevel Alpha, then Radial Shadow.
void registerPerspectiveEffects();

core::FrameBuffer bevelAlphaFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer radialShadowFx(const core::FrameBuffer& input, const core::EffectContext& context);
// How far the enlarged, softened shadow reaches beyond the layer's picture.
int radialShadowBounds(const core::EffectContext& context);

} // namespace qv::effects::fx
