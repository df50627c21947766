// The Color Correction effects that map colour onto ramps, invert it or filter it: Tint, Tritone, Invert and
// Photo Filter.
#pragma once

#include <array>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

core::FrameBuffer tint(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer tritone(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer invert(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer photoFilter(const core::FrameBuffer& input, const core::EffectContext& context);

// Invert's channels 0..11 in its option order: RGB, Red, Green, Blue, HLS, Hue, Lightness, Saturation, YIQ,
// Luminance, In Phase Chrominance, Quadrature Chrominance. Only the HLS group limits the colour to 0..1 first.
void invertChannel(int channel, std::array<float, 3>& colour);

} // namespace qv::effects::detail
