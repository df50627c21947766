/*
 * Converts the mixer's interleaved stereo floats into device sample formats and resamples them
 * linearly between source and device rates. It also works out the playback position heard from
 * bytes written and bytes still queued. Only resampleLinear keeps state, and it keeps that state
 * solely in the LinearResampler the caller passes in.
 */
#include "services/audio_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qv::services {

// A result of 0 makes convertStereoFrames write nothing.
int audioSampleBytes(AudioSampleType type)
{
    switch (type) {
    case AudioSampleType::UInt8:
        return 1;
    case AudioSampleType::Int16:
        return 2;
    case AudioSampleType::Int32:
    case AudioSampleType::Float:
        return 4;
    case AudioSampleType::Unknown:
        break;
    }
    return 0;
}

namespace {

template <typename Sample> void store(char* out, Sample value)
{
    // memcpy lets out sit at any alignment.
    std::memcpy(out, &value, sizeof(Sample));
}

// A sample that is not finite is silence: NaN would survive clamping and become an arbitrary integer, and an
// infinity a full-scale click.
float finiteSample(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void convertStereoFrames(const float* stereo, int frames, int channels, AudioSampleType type, char* out)
{
    const int sampleBytes = audioSampleBytes(type);
    if (sampleBytes == 0 || channels < 1)
        return;
    for (int i = 0; i < frames; ++i) {
        // Input frames are interleaved left/right pairs. The index is widened so 2 · i cannot
        // overflow int.
        const float left = finiteSample(stereo[2 * qint64(i)]);
        const float right = finiteSample(stereo[2 * qint64(i) + 1]);
        for (int c = 0; c < channels; ++c) {
            // Halved first, so two huge finite samples cannot add up to an infinity.
            float v = channels == 1 ? left * 0.5f + right * 0.5f : c == 0 ? left : c == 1 ? right : 0.0f;
            v = std::clamp(v, -1.0f, 1.0f);
            switch (type) {
            case AudioSampleType::UInt8:
                // 8-bit samples are offset by 128: -1 maps to 1, 0 to 128 and 1 to 255.
                store(out, std::uint8_t((lroundf(v * 127.0f) + 128) & 0xff));
                break;
            case AudioSampleType::Int16:
                store(out, std::int16_t(lroundf(v * 32767.0f)));
                break;
            case AudioSampleType::Int32:
                // The product is computed in double because float cannot hold 2147483647 exactly.
                store(out, std::int32_t(llround(double(v) * 2147483647.0)));
                break;
            case AudioSampleType::Float:
                store(out, v);
                break;
            case AudioSampleType::Unknown:
                break;
            }
            // One sample per channel per frame, so the output is interleaved device frames.
            out += sampleBytes;
        }
    }
}

void resampleLinear(LinearResampler& state, double ratio, int frames, const AudioSource& source, float* out)
{
    if (frames <= 0)
        return;
    // The interpolation below needs at least one stored frame.
    if (state.history.size() < 2)
        state.reset();
    // needed is the last source frame used as a left neighbour. With frames 4, ratio 1.5 and phase
    // 0 it is floor(4.5) = 4, so frames up to 5 must be present.
    const qint64 needed = qint64(std::floor(double(frames - 1) * ratio + state.phase));
    qint64 have = qint64(state.history.size() / 2);
    if (needed + 1 >= have) {
        // Pulling needed − have + 2 frames makes have equal needed + 2. From one stored frame that
        // is 5 new frames, giving 6.
        const qint64 added = needed - have + 2;
        state.history.resize(std::size_t(have + added) * 2, 0.0f);
        // The new frames are zeroed by resize first, so without a source they read as silence.
        if (source)
            source(state.history.data() + have * 2, int(added));
        have += added;
    }
    const float* h = state.history.data();
    for (int i = 0; i < frames; ++i) {
        const double w = double(i) * ratio + state.phase;
        // The clamp keeps the right neighbour e + 1 inside the history.
        const qint64 e = std::min<qint64>(qint64(std::floor(w)), have - 2);
        const float f = float(w - double(e));
        for (int c = 0; c < 2; ++c) {
            const float a = h[2 * e + c];
            const float b = h[2 * e + 2 + c];
            out[2 * qint64(i) + c] = a + (b - a) * f;
        }
    }
    const double t = double(frames) * ratio + state.phase;
    // The clamp keeps at least one frame, so phase can reach 1 or more. In the example above t =
    // 6, k = 5, phase becomes 1 and one frame remains.
    const qint64 k = std::min<qint64>(have - 1, qint64(std::floor(t)));
    state.phase = t - double(k);
    state.history.erase(state.history.begin(), state.history.begin() + std::ptrdiff_t(k * 2));
}

double playedPosition(qint64 framesWritten, int deviceRate, qint64 bufferBytes, qint64 bytesFree, int bytesPerFrame,
                      double lastPosition)
{
    // An unusable rate leaves the clock where it was.
    if (deviceRate < 1)
        return lastPosition;
    const qint64 queued = std::max<qint64>(0, bufferBytes - bytesFree);
    const double perFrame = std::max(bytesPerFrame, 1);
    // Frames written minus frames still queued, in seconds. For example, 48000 frames at 48000 Hz
    // with 9600 bytes queued at 8 bytes per frame gives 1 − 0.025 = 0.975.
    double p = double(framesWritten) / deviceRate - double(queued) / perFrame / deviceRate;
    p = std::max(p, 0.0);
    return std::max(p, lastPosition);
}

} // namespace qv::services
