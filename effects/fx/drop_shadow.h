// The Drop Shadow effect and its two building blocks: the layer's alpha moved by a sub-pixel offset, and a shadow
// matte coloured and composited under a layer.
#pragma once

#include <atomic>
#include <vector>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

struct Rgba;

// Width x height values, row-major: the input's alpha at (x - dx, y - dy), bilinear, 0 outside the input. Empty
// when the plane cannot be allocated or the cancel flag (may be null) was seen set.
std::vector<float> shiftedAlpha(const core::FrameBuffer& input, double dx, double dy,
                                const std::atomic<bool>* cancel = nullptr);
// The shadow matte (one value per input pixel) in the colour's r, g, b at the opacity, under the input or alone.
// An empty buffer when the matte does not match the input's size or the cancel flag was seen set.
core::FrameBuffer compositeShadow(const core::FrameBuffer& input, const std::vector<float>& shadow, const Rgba& color,
                                  float opacity, bool shadowOnly, const std::atomic<bool>* cancel = nullptr);

core::FrameBuffer dropShadowFx(const core::FrameBuffer& input, const core::EffectContext& context);
int dropShadowBounds(const core::EffectContext& context);

} // namespace qv::effects::fx
