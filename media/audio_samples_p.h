// Interleaved stereo floats as the audio encoders take them. A sample that is not finite is silence: NaN would
// become an arbitrary integer and an infinity a full-scale click.
#pragma once

#include <QtGlobal>

#include <cstdint>

namespace qv::media {

// Clamped to [-1, 1], 16 bits.
void audioToS16(const float* in, qint64 count, std::int16_t* out);
// Clamped to [-1, 1], 24 significant bits in the high bits of 32.
void audioToS32(const float* in, qint64 count, std::int32_t* out);
// Interleaved floats as they are, but finite.
void audioToFloat(const float* in, qint64 count, float* out);
// frames stereo frames into a left and a right plane.
void audioToPlanarFloat(const float* in, qint64 frames, float* left, float* right);

} // namespace qv::media
