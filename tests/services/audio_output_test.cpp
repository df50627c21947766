#include "services/audio_conversion.h"
#include "services/null_audio_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace qv::services;

namespace {

constexpr qint64 kSecond = 1000000000;

// A clock the test moves by hand, and a source that counts what is pulled from it.
struct NullOutputRig
{
    qint64 now = 0;
    qint64 pulled = 0;
    int pulls = 0;
    NullAudioOutput output{[this] { return now; }};

    AudioSource source()
    {
        return [this](float* out, int frames) {
            for (int i = 0; i < 2 * frames; ++i)
                EXPECT_EQ(out[i], 0.0f);
            pulled += frames;
            ++pulls;
        };
    }
};

template <typename Sample>
std::vector<Sample> converted(const std::vector<float>& stereo, int channels, AudioSampleType type)
{
    const int frames = int(stereo.size() / 2);
    std::vector<char> bytes(std::size_t(frames) * channels * audioSampleBytes(type));
    convertStereoFrames(stereo.data(), frames, channels, type, bytes.data());
    std::vector<Sample> samples(std::size_t(frames) * channels);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

// Left counts the source frames handed out, right is its negative: every resampled value tells where it was read.
struct RampSource
{
    qint64 next = 0;
    AudioSource source()
    {
        return [this](float* out, int frames) {
            for (int i = 0; i < frames; ++i, ++next) {
                out[2 * i] = float(next) * 0.001f;
                out[2 * i + 1] = -float(next) * 0.001f;
            }
        };
    }
};

} // namespace

TEST(NullAudioOutput, KeepsTimeOnItsClockAndConsumesInRealTime)
{
    NullOutputRig rig;
    EXPECT_TRUE(rig.output.isNull());
    EXPECT_EQ(rig.output.pullTimeoutMs(), 0);
    EXPECT_EQ(rig.output.deviceName(), QStringLiteral("No audio device"));
    EXPECT_FALSE(rig.output.isActive());

    // Rate 0 runs at 48000.
    ASSERT_TRUE(rig.output.start(0, rig.source()));
    EXPECT_TRUE(rig.output.isActive());
    rig.now += kSecond / 2;
    EXPECT_DOUBLE_EQ(rig.output.position(), 0.5);
    EXPECT_EQ(rig.pulled, 24000);

    // Two seconds suspended consume nothing and keep the position.
    rig.output.suspend();
    rig.now += 2 * kSecond;
    EXPECT_DOUBLE_EQ(rig.output.position(), 0.5);
    EXPECT_EQ(rig.pulled, 24000);
    rig.output.resume();
    rig.now += kSecond / 4;
    EXPECT_DOUBLE_EQ(rig.output.position(), 0.75);
    EXPECT_EQ(rig.pulled, 36000);

    // Stop catches up and freezes the position.
    rig.now += kSecond / 4;
    rig.output.stop();
    EXPECT_FALSE(rig.output.isActive());
    EXPECT_EQ(rig.pulled, 48000);
    rig.now += kSecond;
    EXPECT_DOUBLE_EQ(rig.output.position(), 1.0);
    EXPECT_EQ(rig.pulled, 48000);
}

TEST(NullAudioOutput, AfterALongSilenceOnlyTheLastSecondIsPulledInPieces)
{
    NullOutputRig rig;
    ASSERT_TRUE(rig.output.start(48000, rig.source()));
    rig.now += 5 * kSecond;
    EXPECT_DOUBLE_EQ(rig.output.position(), 5.0);
    EXPECT_EQ(rig.pulled, 48000);
    // At most 8192 frames a call.
    EXPECT_EQ(rig.pulls, 6);

    // A restart begins again at 0.
    rig.pulled = 0;
    ASSERT_TRUE(rig.output.start(8000, rig.source()));
    rig.now += kSecond / 10;
    EXPECT_DOUBLE_EQ(rig.output.position(), 0.1);
    EXPECT_EQ(rig.pulled, 800);
}

TEST(AudioConversion, SamplesAreClampedAndScaledToTheDeviceFormat)
{
    const std::vector<float> stereo = {1.5f, -1.5f, 0.5f, -0.25f, 0.0f, std::nanf("")};
    EXPECT_EQ(converted<std::int16_t>(stereo, 2, AudioSampleType::Int16),
              (std::vector<std::int16_t>{32767, -32767, 16384, -8192, 0, 0}));
    EXPECT_EQ(converted<std::uint8_t>(stereo, 2, AudioSampleType::UInt8),
              (std::vector<std::uint8_t>{255, 1, 192, 96, 128, 128}));
    EXPECT_EQ(converted<std::int32_t>(stereo, 2, AudioSampleType::Int32),
              (std::vector<std::int32_t>{2147483647, -2147483647, 1073741824, -536870912, 0, 0}));
    EXPECT_EQ(converted<float>(stereo, 2, AudioSampleType::Float),
              (std::vector<float>{1.0f, -1.0f, 0.5f, -0.25f, 0.0f, 0.0f}));
}

// Every sample that is not finite is silence in every device format, also when a mono device averages it with
// an ordinary one.
TEST(AudioConversion, SamplesThatAreNotFiniteAreSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> stereo = {std::nanf(""), 0.5f, inf, -0.25f, -inf, 1.0f, -std::nanf(""), -inf};
    EXPECT_EQ(converted<std::int16_t>(stereo, 2, AudioSampleType::Int16),
              (std::vector<std::int16_t>{0, 16384, 0, -8192, 0, 32767, 0, 0}));
    EXPECT_EQ(converted<std::uint8_t>(stereo, 2, AudioSampleType::UInt8),
              (std::vector<std::uint8_t>{128, 192, 128, 96, 128, 255, 128, 128}));
    EXPECT_EQ(converted<std::int32_t>(stereo, 2, AudioSampleType::Int32),
              (std::vector<std::int32_t>{0, 1073741824, 0, -536870912, 0, 2147483647, 0, 0}));
    EXPECT_EQ(converted<float>(stereo, 2, AudioSampleType::Float),
              (std::vector<float>{0.0f, 0.5f, 0.0f, -0.25f, 0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(converted<float>(stereo, 1, AudioSampleType::Float), (std::vector<float>{0.25f, -0.125f, 0.5f, 0.0f}));
}

TEST(AudioConversion, MonoGetsTheAverageAndExtraChannelsSilence)
{
    const std::vector<float> stereo = {0.5f, 0.25f, -1.0f, 0.0f};
    EXPECT_EQ(converted<float>(stereo, 1, AudioSampleType::Float), (std::vector<float>{0.375f, -0.5f}));
    EXPECT_EQ(converted<std::int16_t>(stereo, 4, AudioSampleType::Int16),
              (std::vector<std::int16_t>{16384, 8192, 0, 0, -32767, 0, 0, 0}));
}

TEST(AudioConversion, ResamplingKeepsItsPhaseAcrossPulls)
{
    const double ratio = 48000.0 / 44100.0;
    const int frames = 4410;

    RampSource once;
    LinearResampler whole;
    std::vector<float> oneCall(std::size_t(frames) * 2);
    resampleLinear(whole, ratio, frames, once.source(), oneCall.data());

    RampSource pieces;
    LinearResampler split;
    std::vector<float> tenCalls(std::size_t(frames) * 2);
    for (int k = 0; k < 10; ++k)
        resampleLinear(split, ratio, frames / 10, pieces.source(), tenCalls.data() + std::size_t(k) * frames / 10 * 2);

    EXPECT_EQ(once.next, pieces.next);
    for (std::size_t i = 0; i < oneCall.size(); ++i)
        ASSERT_NEAR(oneCall[i], tenCalls[i], 1e-5) << "sample " << i;

    // The first output frame is the silent frame the history starts with; after that output frame i lies at source
    // position i × ratio, one frame behind the source's own numbering.
    EXPECT_EQ(oneCall[0], 0.0f);
    for (const int i : {1, 100, 4409}) {
        const double position = i * ratio - 1.0;
        EXPECT_NEAR(oneCall[2 * i], position * 0.001, 1e-5) << i;
        EXPECT_NEAR(oneCall[2 * i + 1], -position * 0.001, 1e-5) << i;
    }
    // About 4800 source frames for 4410 device frames.
    EXPECT_NEAR(double(once.next), 4800.0, 2.0);
}

TEST(AudioConversion, ThePlayedPositionNeverGoesBack)
{
    const int rate = 48000;
    const int bytesPerFrame = 8;
    const qint64 buffer = 2880 * bytesPerFrame;
    // Half a second written, the buffer full: 0.5 - 0.06.
    double last = playedPosition(24000, rate, buffer, 0, bytesPerFrame, 0.0);
    EXPECT_NEAR(last, 0.44, 1e-9);
    // The buffer drains: the position moves on.
    last = playedPosition(24000, rate, buffer, buffer, bytesPerFrame, last);
    EXPECT_NEAR(last, 0.5, 1e-9);
    // More written, but the buffer fills up again faster: the position stays.
    for (qint64 free = buffer; free >= 0; free -= buffer / 8) {
        const double now = playedPosition(24480, rate, buffer, free, bytesPerFrame, last);
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_NEAR(last, 0.51, 1e-9);
    // Nothing written yet with a full buffer is 0, not negative.
    EXPECT_EQ(playedPosition(0, rate, buffer, 0, bytesPerFrame, 0.0), 0.0);
}
