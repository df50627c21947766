/*
 * Tests the audio feeder against a source of constant level, so every output sample divided by
 * kLevel is exactly the gain the feeder applied. ConstantSound builds a one-layer composition over
 * a fake footage provider that returns kLevel and records each audio request; parameters() fills
 * the feeder's settings from it. readFrames pulls interleaved stereo through read in pieces of at
 * most 1024 frames, and expectFrame checks both channels of one frame. The tests cover the fade-in
 * after a start offset, fades at both ends of each loop pass, silence after a range that does not
 * loop, and direct rendering with renderBlock.
 */
#include "services/audio_feeder.h"

#include "model/composition.h"
#include "model/layer.h"

#include "support/fake_footage_provider.h"
#include "support/project_builder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv::services;

namespace {

constexpr qint64 kComp = 1;
constexpr float kLevel = 0.5f;
// Taken from the feeder itself, so the expected ramps follow whatever fade length it uses.
constexpr int kFade = AudioFeeder::kFadeFrames;

// A composition whose sound is kLevel on both channels for ten seconds.
struct ConstantSound
{
    ConstantSound()
    {
        qv::test::ProjectBuilder builder;
        builder.addFootage(10, QStringLiteral("Tone"), QSize(16, 16), 100.0, qv::model::FootageKindAudio);
        builder.addComposition(kComp, QStringLiteral("Comp"), QSize(16, 16), 10.0);
        builder.addLayer(kComp, qv::test::makeTestLayer(qv::model::LayerTypeAudio, 3, 10));
        snapshot = builder.snapshot();
        footage.setAudioValue(kLevel);
    }

    AudioFeeder::Parameters parameters(qint64 rangeFrames, qint64 startOffset, bool loop)
    {
        AudioFeeder::Parameters p;
        p.snapshot = snapshot;
        p.compId = kComp;
        p.rangeStart = 1.0;
        p.rangeFrames = rangeFrames;
        p.startOffset = startOffset;
        p.loop = loop;
        p.provider = &footage;
        return p;
    }

    qv::model::ProjectSnapshot snapshot;
    qv::test::FakeFootageProvider footage;
};

// Reads frames in device-sized pulls, each allowed to wait for the mix.
std::vector<float> readFrames(AudioFeeder& feeder, int frames)
{
    std::vector<float> out(std::size_t(frames) * 2);
    for (int done = 0; done < frames;) {
        const int n = std::min(1024, frames - done);
        // Each pull may wait up to 5000 for the mixed audio; the result of read is not checked,
        // only the samples it leaves behind.
        feeder.read(out.data() + std::size_t(done) * 2, n, 5000);
        done += n;
    }
    return out;
}

// Frame i of out at gain: both channels.
void expectFrame(const std::vector<float>& out, qint64 i, float gain)
{
    ASSERT_NEAR(out[2 * i], kLevel * gain, 1e-6) << "frame " << i;
    ASSERT_NEAR(out[2 * i + 1], kLevel * gain, 1e-6) << "frame " << i;
}

} // namespace

TEST(AudioFeeder, PlaybackFromTheMiddleFadesIn)
{
    ConstantSound sound;
    AudioFeeder feeder(sound.parameters(96000, 48000, true));
    const std::vector<float> out = readFrames(feeder, 3000);
    for (qint64 i = 0; i < kFade; ++i)
        expectFrame(out, i, float(i + 1) / kFade);
    for (qint64 i = kFade; i < 3000; ++i)
        expectFrame(out, i, 1.0f);
    // Mixed from the range start plus the offset on.
    const auto requests = sound.footage.audioRequests();
    ASSERT_FALSE(requests.isEmpty());
    // The range starts at 1.0 s, which is 48000 frames at the rate these tests assume, and the
    // 48000-frame offset moves the first request to 96000.
    EXPECT_EQ(requests.first().startFrame, 2 * 48000);
}

TEST(AudioFeeder, ALoopingRangeFadesAtEachPass)
{
    ConstantSound sound;
    AudioFeeder feeder(sound.parameters(48000, 0, true));
    const std::vector<float> out = readFrames(feeder, 2 * 48000 + 1000);
    for (const qint64 pass : {0, 48000}) {
        SCOPED_TRACE(pass);
        for (qint64 i = 0; i < kFade; ++i) {
            expectFrame(out, pass + i, float(i + 1) / kFade);
            // This mirrors the fade-in: frame 47999 - i of each pass gets (i + 1) / kFade, so the
            // last frame of a pass plays at 1/kFade.
            expectFrame(out, pass + 47999 - i, float(i + 1) / kFade);
        }
        // A stride of 97 samples the full-gain plateau between the two fades without checking
        // every frame.
        for (qint64 i = kFade; i < 48000 - kFade; i += 97)
            expectFrame(out, pass + i, 1.0f);
    }
    // Frame 96000 is the first frame of the third pass, which fades in again.
    expectFrame(out, 96000, 1.0f / kFade);
}

TEST(AudioFeeder, ARangeWithoutLoopIsSilentAfterItsEnd)
{
    ConstantSound sound;
    // With an offset of 1000 into a range of 4800 frames, 3800 frames remain, so output frames 0
    // to 3799 carry sound.
    AudioFeeder feeder(sound.parameters(4800, 1000, false));
    const std::vector<float> out = readFrames(feeder, 6000);
    expectFrame(out, 0, 1.0f / kFade);
    expectFrame(out, 1000, 1.0f);
    // The last frame of the range is at offset 3799.
    expectFrame(out, 3799, 1.0f / kFade);
    // 3699 lies 100 frames before the last one, so the fade-out gives it (100 + 1) / kFade.
    expectFrame(out, 3799 - 100, 101.0f / kFade);
    for (qint64 i = 3800; i < 6000; ++i)
        expectFrame(out, i, 0.0f);
}

TEST(AudioFeeder, ABlockIsRenderedWithoutTheThreadAndAnEmptyRangeIsSilent)
{
    ConstantSound sound;
    std::vector<float> block(std::size_t(AudioFeeder::kBlockFrames) * 2, 9.0f);
    {
        // The block is prefilled with 9 so that every sample must be written with 0 for a range of
        // zero frames.
        AudioFeeder empty(sound.parameters(0, 0, true));
        empty.renderBlock(0, block.data());
        for (const float v : block)
            ASSERT_EQ(v, 0.0f);
    }
    // Far into a looping playback only the range's own edges fade.
    AudioFeeder feeder(sound.parameters(48000, 0, true));
    // This start lies 1024 frames before the end of the tenth pass, so block frame 1023 ends that
    // pass and frame 1024 begins the next one.
    feeder.renderBlock(10 * 48000 - 1024, block.data());
    expectFrame(block, 0, 1.0f);
    expectFrame(block, 1023, 1.0f / kFade);
    expectFrame(block, 1024, 1.0f / kFade);
    expectFrame(block, 1024 + kFade, 1.0f);
}
