/*
 * Converts interleaved stereo floats into the sample layouts the audio encoders take, turning
 * every non-finite sample into silence and clamping before any integer scaling.
 */
#include "media/audio_samples_p.h"

#include <algorithm>
#include <cmath>

namespace qv::media {

namespace {

float finiteSample(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void audioToS16(const float* in, qint64 count, std::int16_t* out)
{
    for (qint64 i = 0; i < count; ++i)
        out[i] = std::int16_t(std::lroundf(std::clamp(finiteSample(in[i]), -1.0f, 1.0f) * 32767.0f));
}

void audioToS32(const float* in, qint64 count, std::int32_t* out)
{
    // Scaled to 24 bits and multiplied by 256 to sit in the high bits, computed in double: 1.0
    // becomes 8388607 x 256 = 2147483392.
    for (qint64 i = 0; i < count; ++i)
        out[i] = std::int32_t(std::lround(std::clamp(double(finiteSample(in[i])), -1.0, 1.0) * 8388607.0) * 256);
}

void audioToFloat(const float* in, qint64 count, float* out)
{
    for (qint64 i = 0; i < count; ++i)
        out[i] = finiteSample(in[i]);
}

void audioToPlanarFloat(const float* in, qint64 frames, float* left, float* right)
{
    for (qint64 i = 0; i < frames; ++i) {
        left[i] = finiteSample(in[2 * i]);
        right[i] = finiteSample(in[2 * i + 1]);
    }
}

} // namespace qv::media
