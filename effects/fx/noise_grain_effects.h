// The Noise & Grain category of the fx family: Noise and Add Grain, with the frame seed and supersampling they share.
#pragma once

#include <QtGlobal>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// Noise, then Add Grain.
void registerNoiseGrainEffects();

core::FrameBuffer noiseFx(const core::FrameBuffer& input, const core::EffectContext& context);
core::FrameBuffer addGrainFx(const core::FrameBuffer& input, const core::EffectContext& context);

// Full-resolution samples per buffer pixel and direction: 1 at full resolution, else round(1 / scale) held to 1..4.
int supersampleCount(double scale);
// The seed of one frame of one effect instance; the salt keeps effects sharing a seed apart. Wraps in 32 bits.
quint32 frameSeed(quint32 seed, quint32 salt, qint64 frame);

} // namespace qv::effects::fx
