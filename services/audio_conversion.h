// The sample work of the device output: stereo floats to device frames, linear resampling that keeps its phase
// across pulls, and the rule that turns bytes written and still queued into the position heard.
#pragma once

#include "services/audio_output.h"

#include <QtGlobal>

#include <vector>

namespace qv::services {

enum class AudioSampleType {
    Unknown,
    UInt8,
    Int16,
    Int32,
    Float,
};

// 0 for Unknown.
int audioSampleBytes(AudioSampleType type);

// Writes frames stereo frames as device frames of channels samples of type: a mono device gets the average of left
// and right, channels past the second get silence; values are clamped to [-1, 1] first.
void convertStereoFrames(const float* stereo, int frames, int channels, AudioSampleType type, char* out);

// What a resampler carries from one pull to the next.
struct LinearResampler
{
    // Stereo source frames not yet passed; starts with one silent frame.
    std::vector<float> history = {0.0f, 0.0f};
    double phase = 0.0;

    void reset()
    {
        history.assign(2, 0.0f);
        phase = 0.0;
    }
};

// Fills out with frames stereo frames at the device rate, pulling exactly the source frames it needs at the source
// rate (ratio = source rate ÷ device rate). An empty source reads as silence.
void resampleLinear(LinearResampler& state, double ratio, int frames, const AudioSource& source, float* out);

// Seconds heard from a device: frames written less what its buffer still holds, never below 0 and never below
// lastPosition, so the clock cannot go back when the buffer fills up.
double playedPosition(qint64 framesWritten, int deviceRate, qint64 bufferBytes, qint64 bytesFree, int bytesPerFrame,
                      double lastPosition);

} // namespace qv::services
