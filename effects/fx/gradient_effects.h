// The gradient generators of the Generate category (Gradient Ramp, 4-Color Gradient) and their per-pixel hash.
#pragma once

#include <QtGlobal>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

struct Geom;

// The hash of the full-resolution pixel of the layer's picture under buffer pixel (x, y), so grain stays with the
// picture whatever the resolution or the buffer's origin.
quint32 cellHash(quint32 seed, const Geom& geom, int x, int y);
// A hash as a value in -1..1.
float signedUnit(quint32 h);

core::FrameBuffer gradientRampFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer fourColorGradientFx(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::fx
