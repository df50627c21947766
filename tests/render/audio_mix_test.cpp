/*
 * Checks mixAudio, which sums the sound of a composition's layers into a block of interleaved
 * stereo floats from a given time at a given sample rate. It fetches source samples through a
 * FootageProvider and, when given an evaluator, evaluates property expressions through it. Each
 * test builds a small project with ProjectBuilder and gives FakeFootageProvider a sample generator
 * per footage id. It then mixes one block and reads both the output samples and the fetch requests
 * the provider recorded. The ramp generator writes the source frame number into every sample, so
 * timing, stretch, remapping and in and out points can be read straight off the output.
 */
#include "render/audio_mix.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/renderer.h"

#include "support/fake_footage_provider.h"
#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/recording_evaluator.h"

#include <QElapsedTimer>
#include <QPointF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace qv::render {
namespace {

using test::key;

using model::Id;
using model::Layer;

// Every block is mixed and every fetch is checked at this rate. kFrame is one frame's length in
// seconds, so frame k of a block starting at t lies at t + k * kFrame.
constexpr int kRate = 48000;
constexpr double kFrame = 1.0 / kRate;
// Composition ids. Footage items in these tests use ids from 10 up, apart from these.
constexpr Id kComp = 1;
constexpr Id kInner = 2;
// Small enough that a second of it stays clear of the limiter.
constexpr float kRampScale = 1e-5f;

// Left carries the source frame number, right its negative, so every output sample tells where it was read.
std::pair<float, float> ramp(qint64 frame)
{
    // Frame 24000 gives (0.24, -0.24) and frame 48000 gives (0.48, -0.48). Both stay below the 0.9
    // that the limiter test shows passing unchanged.
    return {float(frame) * kRampScale, -float(frame) * kRampScale};
}

test::FakeFootageProvider::AudioGenerator constant(float value)
{
    // Ignores the frame index, so every frame of the source holds the same pair and the expected
    // output does not depend on where the layer reads.
    return [value](qint64) { return std::pair<float, float>(value, value); };
}

Layer soundLayer(Id id, Id source)
{
    // Layers that should sound are built here as footage layers. Tests that need solid or audio
    // layer types make them directly.
    return test::makeTestLayer(model::LayerTypeFootage, id, source);
}

void setLevels(Layer& layer, const QPointF& decibels)
{
    // The point's x sets the left channel and y the right, in decibels, as the level test's cases
    // show.
    model::setPropertyValue(layer.audio, u"levels", decibels);
}

void setRemap(Layer& layer, const QList<model::Keyframe>& keys)
{
    // Remapping needs both the switch and the keys. Each key maps a composition time to a source
    // time in seconds, so key(0, 1.0) starts the source one second in, at frame 48000.
    layer.timeRemapEnabled = true;
    layer.timeRemap.setKeyframes(keys);
}

std::vector<float> mix(const model::ProjectSnapshot& snapshot, Id comp, double time, int frames,
                       FootageProvider* provider, model::ExpressionEvaluator* evaluator = nullptr)
{
    // Two floats per frame, left then right. Every slot starts at 7.0, so any sample mixAudio
    // leaves unwritten stands out against both silence and the small ramp values.
    std::vector<float> out(std::size_t(frames) * 2, 7.0f);
    mixAudio(evaluator, snapshot, comp, time, frames, kRate, out.data(), provider);
    return out;
}

// One clip (id 10, with a ramp) on one layer (id 3) of the composition.
struct SingleClip
{
    // The adjust callback runs on the layer before it is added, so its changes appear in every
    // snapshot taken later. Tests may still swap the clip's generator after construction, before
    // they mix.
    explicit SingleClip(const std::function<void(Layer&)>& adjust = {})
    {
        builder.addFootage(10, QStringLiteral("Clip"), QSize(16, 16), 100.0);
        builder.addComposition(kComp, QStringLiteral("Comp"));
        Layer layer = soundLayer(3, 10);
        if (adjust)
            adjust(layer);
        builder.addLayer(kComp, layer);
        footage.setAudioGenerator(10, ramp);
    }

    test::ProjectBuilder builder;
    test::FakeFootageProvider footage;
};

TEST(AudioMixTest, UnusableArgumentsLeaveSilenceOrNothing)
{
    SingleClip clip;
    const model::ProjectSnapshot snapshot = clip.builder.snapshot();
    // Zero and negative frame counts must leave every float at 7.0: nothing is written, not even
    // silence.
    for (const int frames : {0, -5}) {
        SCOPED_TRACE(frames);
        std::vector<float> out(4, 7.0f);
        mixAudio(nullptr, snapshot, kComp, 0.0, frames, kRate, out.data(), &clip.footage);
        EXPECT_EQ(out, std::vector<float>(4, 7.0f)) << "a block of no frames is not written";
    }
    // A null output with four frames must simply return. There is nothing to inspect, only a crash
    // to avoid.
    mixAudio(nullptr, snapshot, kComp, 0.0, 4, kRate, nullptr, &clip.footage);

    // A rate of zero or below still writes the whole block, but as silence. Like the calls above,
    // it fetches nothing from the provider.
    for (const int rate : {0, -48000}) {
        SCOPED_TRACE(rate);
        std::vector<float> out(8, 7.0f);
        mixAudio(nullptr, snapshot, kComp, 1.0, 4, rate, out.data(), &clip.footage);
        EXPECT_EQ(out, std::vector<float>(8, 0.0f));
    }
    EXPECT_TRUE(clip.footage.audioRequests().isEmpty());

    // An absent id, an id naming footage rather than a composition, and a missing provider each
    // give silence without a fetch.
    EXPECT_EQ(mix(snapshot, 999, 1.0, 4, &clip.footage), std::vector<float>(8, 0.0f)) << "missing composition";
    EXPECT_EQ(mix(snapshot, 10, 1.0, 4, &clip.footage), std::vector<float>(8, 0.0f)) << "a footage item";
    EXPECT_EQ(mix(snapshot, kComp, 1.0, 4, nullptr), std::vector<float>(8, 0.0f)) << "no provider";
    EXPECT_TRUE(clip.footage.audioRequests().isEmpty());

    std::vector<float> forwarded(8, 7.0f);
    // Renderer::mixAudio must give exactly the samples of the free function. The check after it
    // makes sure the two are not merely equal silences.
    Renderer::mixAudio(nullptr, snapshot, kComp, 1.0, 4, kRate, forwarded.data(), &clip.footage);
    EXPECT_EQ(forwarded, mix(snapshot, kComp, 1.0, 4, &clip.footage));
    EXPECT_NE(forwarded, std::vector<float>(8, 0.0f));
}

TEST(AudioMixTest, EvaluatesLevelsOncePer32Frames)
{
    struct Case
    {
        int frames;
        QList<int> pointFrames;
    };
    // The points are each multiple of 32 below the block length, plus the block's end. For
    // example, 100 frames gives 0, 32, 64, 96 and 100, and a single frame gives 0 and 1.
    const Case cases[] = {{1, {0, 1}}, {32, {0, 32}}, {33, {0, 32, 33}}, {100, {0, 32, 64, 96, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        SingleClip clip(
            [](Layer& layer) { layer.property(QStringLiteral("audio.levels"))->expression = QStringLiteral("value"); });
        test::RecordingEvaluator evaluator;
        mix(clip.builder.snapshot(), kComp, 2.0, c.frames, &clip.footage, &evaluator);
        const QList<test::RecordingEvaluator::Call> calls = evaluator.calls();
        ASSERT_EQ(calls.size(), c.pointFrames.size());
        for (qsizetype k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].path, QStringLiteral("audio.levels"));
            // Each point's time is the block start plus its frame offset, e.g. 2.0 + 32 / 48000
            // for the second point.
            EXPECT_NEAR(calls[k].time, 2.0 + c.pointFrames[k] * kFrame, 1e-12) << "point " << k;
        }
    }
}

TEST(AudioMixTest, LevelsScaleEachChannel)
{
    struct Case
    {
        QPointF decibels;
        double left;
        double right;
    };
    // Gain is 10^(dB/20) per channel: -6 dB gives 0.501187 and -20 dB gives 0.1. At -96 dB and
    // below the gain is zero, although 10^(-96/20) would be about 1.6e-5. At -95 dB the gain of
    // 1.778e-5 still passes.
    const Case cases[] = {
        {{0, -6}, 1.0, 0.501187},
        {{6, -20}, 1.995262, 0.1},
        {{-96, -95}, 0.0, 1.778279e-5},
        {{-200, 0}, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.decibels));
        SingleClip clip([&](Layer& layer) { setLevels(layer, c.decibels); });
        clip.footage.setAudioGenerator(10, constant(0.25f));
        // Forty frames run past the first 32-frame envelope run, so frames 0, 17 and 39 test both
        // runs. The loudest case, 0.25 times 1.995, stays under the limiter's 0.9.
        const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 40, &clip.footage);
        for (const int i : {0, 17, 39}) {
            EXPECT_NEAR(out[2 * i], 0.25 * c.left, 1e-6);
            EXPECT_NEAR(out[2 * i + 1], 0.25 * c.right, 1e-6);
        }
    }
}

// A source's NaN and infinite samples are silence; they neither spoil the other layers nor the source's own
// ordinary samples.
TEST(AudioMixTest, SamplesThatAreNotFiniteAreSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    test::ProjectBuilder builder;
    builder.addFootage(10, QStringLiteral("Broken"), QSize(16, 16), 100.0);
    builder.addFootage(11, QStringLiteral("Steady"), QSize(16, 16), 100.0);
    builder.addComposition(kComp, QStringLiteral("Comp"));
    builder.addLayer(kComp, soundLayer(3, 10));
    builder.addLayer(kComp, soundLayer(4, 11));
    test::FakeFootageProvider footage;
    footage.setAudioGenerator(10, [inf](qint64 frame) {
        switch (frame % 3) {
        case 0:
            return std::pair<float, float>(std::nanf(""), inf);
        case 1:
            return std::pair<float, float>(-inf, -std::nanf(""));
        default:
            return std::pair<float, float>(0.1f, -inf);
        }
    });
    footage.setAudioGenerator(11, constant(0.25f));
    const std::vector<float> out = mix(builder.snapshot(), kComp, 0.0, 48, &footage);
    for (int i = 0; i < 48; ++i) {
        SCOPED_TRACE(i);
        // Frame i reads source frame i. Only when i % 3 == 2 does the broken clip add its finite
        // 0.1 to the steady 0.25 on the left. Its right channel is never finite, so the right
        // stays at 0.25 throughout.
        EXPECT_NEAR(out[2 * i], i % 3 == 2 ? 0.35 : 0.25, 1e-6);
        EXPECT_NEAR(out[2 * i + 1], 0.25, 1e-6);
    }
}

TEST(AudioMixTest, GainsRunLinearlyBetweenEnvelopePoints)
{
    // -6.0206 dB halves: halfway between the points the gain is 0.75, not the 0.708 of the halfway decibels.
    const double half = 20.0 * std::log10(0.5);
    // The left channel falls from 0 dB at frame 0 to half gain at frame 32. The right stays at 0
    // dB, showing that one channel's envelope leaves the other alone.
    SingleClip clip([&](Layer& layer) {
        layer.property(QStringLiteral("audio.levels"))
            ->setKeyframes({key(0.0, QPointF(0, 0)), key(32 * kFrame, QPointF(half, 0))});
    });
    clip.footage.setAudioGenerator(10, constant(0.5f));
    const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 32, &clip.footage);
    EXPECT_NEAR(out[0], 0.5, 1e-6);
    EXPECT_NEAR(out[2 * 16], 0.5 * 0.75, 1e-6);
    // Frame 31 sits one frame short of the second point: gain is 1 - 0.5 * 31 / 32 = 0.515625,
    // giving 0.2578.
    EXPECT_NEAR(out[2 * 31], 0.5 * (1.0 - 0.5 * 31.0 / 32.0), 1e-6);
    EXPECT_NEAR(out[2 * 16 + 1], 0.5, 1e-6);
}

TEST(AudioMixTest, SoftLimitsOnlyLoudSamples)
{
    // The output for an input of exactly 1.0. Here 0.100000024 is what 1.0f - 0.9f gives in single
    // precision, and the check after the loop pins the value near 0.97616.
    const float limitedOne = 0.9f + 0.100000024f * std::tanh(1.0f);
    struct Case
    {
        float in;
        float out;
    };
    // Magnitudes up to 0.9 pass unchanged. Both 1.0 and -1.0 are bent to the same size, keeping
    // their sign.
    const Case cases[] = {{0.5f, 0.5f}, {0.9f, 0.9f}, {1.0f, limitedOne}, {-1.0f, -limitedOne}, {-0.3f, -0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        SingleClip clip;
        clip.footage.setAudioGenerator(10, constant(c.in));
        const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 4, &clip.footage);
        EXPECT_NEAR(out[0], c.out, 1e-6);
        // out[7] is the right sample of the fourth frame, so the bend holds across the block and
        // on both channels.
        EXPECT_NEAR(out[7], c.out, 1e-6);
    }
    EXPECT_NEAR(limitedOne, 0.97616, 1e-5);

    // Far louder input, up to 1e6, must come out above 0.999 and never above 1.0.
    for (const float loud : {4.0f, 1e6f}) {
        SCOPED_TRACE(loud);
        SingleClip clip;
        clip.footage.setAudioGenerator(10, constant(loud));
        const float out = mix(clip.builder.snapshot(), kComp, 0.0, 1, &clip.footage)[0];
        EXPECT_GT(out, 0.999f);
        EXPECT_LE(out, 1.0f);
    }
}

TEST(AudioMixTest, SinePeaksAreBentButQuietOnesPassUnchanged)
{
    // 1 kHz at 48 kHz: the peak falls on frame 12 of every 48.
    const auto sine = [](float amplitude) {
        return [amplitude](qint64 frame) {
            const float v = amplitude * float(std::sin(2.0 * M_PI * double(frame) / 48.0));
            return std::pair<float, float>(v, v);
        };
    };
    {
        SingleClip clip;
        clip.footage.setAudioGenerator(10, sine(1.0f));
        const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 96, &clip.footage);
        // At amplitude 1 the peak frames come out at the same 0.97616 as a constant 1.0, on both
        // the positive and the negative half.
        EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 0.97616f, 1e-4);
        EXPECT_NEAR(*std::min_element(out.begin(), out.end()), -0.97616f, 1e-4);
    }
    {
        SingleClip clip;
        clip.footage.setAudioGenerator(10, sine(0.8f));
        const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 96, &clip.footage);
        // At 0.8 no sample reaches 0.9, so every output must equal its input bit for bit, not
        // merely within a tolerance.
        for (int i = 0; i < 96; ++i)
            ASSERT_EQ(out[2 * i], sine(0.8f)(i).first) << "frame " << i;
    }
}

TEST(AudioMixTest, PlaysFromTheInPointUpToButNotAtTheOutPoint)
{
    SingleClip clip([](Layer& layer) {
        layer.startTime = 0.5;
        layer.in = 1.0 + 10 * kFrame;
        layer.out = 1.0 + 20 * kFrame;
    });
    // Output frame i lies at composition time 1 + i / 48000. Minus the start time 0.5, that is
    // source frame 24000 + i. The in point falls on frame 10 of the block and the out point on
    // frame 20, so frames 10 to 19 sound and the rest stay silent.
    const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 1.0, 32, &clip.footage);
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const float expected = i >= 10 && i < 20 ? ramp(24000 + i).first : 0.0f;
        EXPECT_NEAR(out[2 * i], expected, 1e-6);
        EXPECT_NEAR(out[2 * i + 1], -expected, 1e-6);
    }
    // Frames 10 to 19 are source frames 24010 to 24019: one fetch with a frame to spare for the interpolation.
    const QList<test::FakeFootageProvider::AudioRequest> requests = clip.footage.audioRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].startFrame, 24010);
    EXPECT_EQ(requests[0].frameCount, 11);
    EXPECT_EQ(requests[0].sampleRate, kRate);
}

// The inner composition holds the clip (id 10, a ramp) on layer 4; the outer one shows it on layer 3.
struct NestedClip
{
    // Unlike in SingleClip, the callback here is required and always called. It adjusts the outer
    // layer 3, never the inner layer 4.
    explicit NestedClip(const std::function<void(Layer&)>& adjust)
    {
        builder.addFootage(10, QStringLiteral("Clip"), QSize(16, 16), 100.0);
        builder.addComposition(kComp, QStringLiteral("Outer"));
        builder.addComposition(kInner, QStringLiteral("Inner"));
        builder.addLayer(kInner, soundLayer(4, 10));
        Layer layer = soundLayer(3, kInner);
        adjust(layer);
        builder.addLayer(kComp, layer);
        footage.setAudioGenerator(10, ramp);
    }

    test::ProjectBuilder builder;
    test::FakeFootageProvider footage;
};

TEST(AudioMixTest, NestedCompositionPlaysAtItsStretch)
{
    struct Case
    {
        double stretch;
        double speed;
    };
    // A stretch of 0 has no speed of its own: it plays as 100 %, as its pictures do.
    const Case cases[] = {{100, 1.0}, {50, 2.0}, {200, 0.5}, {0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch);
        NestedClip clip([&](Layer& layer) { layer.stretch = c.stretch; });
        const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 64, &clip.footage);
        // Speed is 100 divided by the stretch, so at 50 % frame i reads source frame 2i and
        // carries the ramp value 2i * kRampScale.
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(out[2 * i], c.speed * i * kRampScale, 1e-6) << "frame " << i;
        const QList<test::FakeFootageProvider::AudioRequest> requests = clip.footage.audioRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].startFrame, 0);
        // The last of 64 frames reads source frame 63 * speed. The fetch covers frames 0 through
        // its ceiling, plus one more for interpolation: 32 + 2 = 34 at half speed, 126 + 2 = 128
        // at double.
        EXPECT_EQ(requests[0].frameCount, int(std::ceil(63 * c.speed)) + 2);
    }
}

TEST(AudioMixTest, TimeRemapSetsTheSourcePosition)
{
    struct Case
    {
        const char* name;
        bool nested;
        QList<model::Keyframe> keys;
        std::function<double(int)> position;
    };
    // Reversed keys start one second in, at frame 48000, and fall by one source frame per output
    // frame. Doubled keys reach two seconds at one second, so frame i reads source frame 2i.
    const Case cases[] = {
        {"reversed footage", false, {key(0, 1.0), key(1, 0.0)}, [](int i) { return 48000.0 - i; }},
        {"reversed nested composition", true, {key(0, 1.0), key(1, 0.0)}, [](int i) { return 48000.0 - i; }},
        // 40 frames end 8 frames past the last full run of 32: those keep the pace too.
        {"double speed footage", false, {key(0, 0.0), key(1, 2.0)}, [](int i) { return 2.0 * i; }},
        {"double speed nested composition", true, {key(0, 0.0), key(1, 2.0)}, [](int i) { return 2.0 * i; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the fixture the case asks for is built. Its unique_ptr keeps it alive while the mix
        // uses the footage pointer into it.
        const auto remap = [&](Layer& layer) { setRemap(layer, c.keys); };
        std::unique_ptr<SingleClip> single;
        std::unique_ptr<NestedClip> nested;
        test::FakeFootageProvider* footage = nullptr;
        model::ProjectSnapshot snapshot;
        if (c.nested) {
            nested = std::make_unique<NestedClip>(remap);
            footage = &nested->footage;
            snapshot = nested->builder.snapshot();
        } else {
            single = std::make_unique<SingleClip>(remap);
            footage = &single->footage;
            snapshot = single->builder.snapshot();
        }
        const std::vector<float> out = mix(snapshot, kComp, 0.0, 40, footage);
        for (int i = 0; i < 40; ++i) {
            // The 2e-6 tolerance is 0.2 of a source frame on the ramp.
            ASSERT_NEAR(out[2 * i], c.position(i) * kRampScale, 2e-6) << "frame " << i;
            ASSERT_NEAR(out[2 * i + 1], -c.position(i) * kRampScale, 2e-6) << "frame " << i;
        }
    }
}

TEST(AudioMixTest, SoloAndAudioSwitchesChooseWhatSounds)
{
    // Layers A (0.1), B (0.2) and N, a nested composition of C (0.4) and D (0.02).
    struct Case
    {
        const char* name;
        std::function<void(Layer& a, Layer& b, Layer& n, Layer& c, Layer& d)> adjust;
        float expected;
    };
    // All four sum to 0.1 + 0.2 + 0.4 + 0.02 = 0.72. An outer solo silences every other outer
    // layer, including N and its content. D solo inside leaves only D within N, so A + B + D =
    // 0.32. The video switch does not touch sound. A solo layer with its audio off still silences
    // the others, leaving nothing.
    const Case cases[] = {
        {"all", [](Layer&, Layer&, Layer&, Layer&, Layer&) {}, 0.72f},
        {"A solo silences the nested composition too",
         [](Layer& a, Layer&, Layer&, Layer&, Layer&) { a.switches.solo = true; }, 0.1f},
        {"the nested composition solo", [](Layer&, Layer&, Layer& n, Layer&, Layer&) { n.switches.solo = true; },
         0.42f},
        {"D solo inside", [](Layer&, Layer&, Layer&, Layer&, Layer& d) { d.switches.solo = true; }, 0.32f},
        {"A audio off", [](Layer& a, Layer&, Layer&, Layer&, Layer&) { a.switches.audio = false; }, 0.62f},
        {"A audio off, video on",
         [](Layer& a, Layer&, Layer&, Layer&, Layer&) {
             a.switches.audio = false;
             a.switches.video = true;
         },
         0.62f},
        {"A video off", [](Layer& a, Layer&, Layer&, Layer&, Layer&) { a.switches.video = false; }, 0.72f},
        {"N audio off", [](Layer&, Layer&, Layer& n, Layer&, Layer&) { n.switches.audio = false; }, 0.3f},
        {"A solo with its audio off",
         [](Layer& a, Layer&, Layer&, Layer&, Layer&) {
             a.switches.solo = true;
             a.switches.audio = false;
         },
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        test::FakeFootageProvider footage;
        const float values[] = {0.1f, 0.2f, 0.4f, 0.02f};
        for (int i = 0; i < 4; ++i) {
            builder.addFootage(10 + i, QStringLiteral("Clip %1").arg(i), QSize(16, 16), 100.0);
            footage.setAudioGenerator(10 + i, constant(values[i]));
        }
        builder.addComposition(kComp, QStringLiteral("Outer"));
        builder.addComposition(kInner, QStringLiteral("Inner"));
        Layer a = soundLayer(3, 10);
        Layer b = soundLayer(4, 11);
        Layer n = soundLayer(5, kInner);
        Layer inC = soundLayer(6, 12);
        Layer inD = soundLayer(7, 13);
        c.adjust(a, b, n, inC, inD);
        builder.addLayer(kComp, a);
        builder.addLayer(kComp, b);
        builder.addLayer(kComp, n);
        builder.addLayer(kInner, inC);
        builder.addLayer(kInner, inD);
        const std::vector<float> out = mix(builder.snapshot(), kComp, 0.0, 8, &footage);
        EXPECT_NEAR(out[0], c.expected, 1e-6);
        // out[15] is the right sample of the block's last frame.
        EXPECT_NEAR(out[15], c.expected, 1e-6);
    }
}

TEST(AudioMixTest, OnlyLayersWithASoundingSourceAreMixed)
{
    test::ProjectBuilder builder;
    test::FakeFootageProvider footage;
    builder.addFootage(10, QStringLiteral("Sound"), QSize(0, 0), 100.0, model::FootageKindAudio);
    builder.addFootage(11, QStringLiteral("Mute video"), QSize(16, 16), 100.0).footage.hasAudio = false;
    builder.addSolid(12, QStringLiteral("Solid"), QSize(16, 16));
    builder.addComposition(kComp, QStringLiteral("Comp"));
    footage.setAudioGenerator(10, constant(0.1f));
    footage.setAudioGenerator(11, constant(0.2f));
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeAudio, 3, 10));
    builder.addLayer(kComp, soundLayer(4, 11));
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeSolid, 5, 10)); // a solid layer on sound
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeFootage, 6, 12));
    builder.addLayer(kComp, soundLayer(7, 999)); // source missing
    // Of the five layers, only layer 3, an audio layer on audio footage, may sound. Layer 4's
    // footage has no audio, 5 is a solid layer although its source has sound, 6 is a footage layer
    // on a solid item, and 7 names no item. The single fetch shows the others are dropped before
    // any read.
    const std::vector<float> out = mix(builder.snapshot(), kComp, 0.0, 4, &footage);
    EXPECT_NEAR(out[0], 0.1, 1e-6);
    EXPECT_EQ(footage.audioRequests().size(), 1);
}

TEST(AudioMixTest, SoundNestedMoreThan16LevelsDownIsSilent)
{
    // Sixteen levels of nesting still sound. A seventeenth puts the clip out of reach, and the
    // block is silent.
    for (const int levels : {16, 17}) {
        SCOPED_TRACE(levels);
        test::ProjectBuilder builder;
        test::FakeFootageProvider footage;
        builder.addFootage(10, QStringLiteral("Clip"), QSize(16, 16), 100.0);
        footage.setAudioGenerator(10, constant(0.3f));
        // Composition 100 + k lies k levels below composition 100.
        for (int k = 0; k <= levels; ++k)
            builder.addComposition(100 + k, QStringLiteral("Level %1").arg(k));
        for (int k = 0; k < levels; ++k)
            builder.addLayer(100 + k, soundLayer(1000 + k, 100 + k + 1));
        builder.addLayer(100 + levels, soundLayer(2000, 10));
        const std::vector<float> out = mix(builder.snapshot(), 100, 0.0, 4, &footage);
        EXPECT_NEAR(out[0], levels == 16 ? 0.3 : 0.0, 1e-6);
    }
}

TEST(AudioMixTest, CompositionInsideItselfPlaysItsOwnSoundOnce)
{
    test::ProjectBuilder builder;
    test::FakeFootageProvider footage;
    builder.addFootage(10, QStringLiteral("Clip"), QSize(16, 16), 100.0);
    footage.setAudioGenerator(10, constant(0.1f));
    builder.addComposition(kComp, QStringLiteral("Loop"));
    builder.addComposition(kInner, QStringLiteral("Back"));
    // Loop shows itself directly and again through Back, and holds the clip. The output must be
    // 0.1, the clip heard once, and the timer bounds how long the cycle may take to be cut off.
    builder.addLayer(kComp, soundLayer(3, kComp));
    builder.addLayer(kComp, soundLayer(4, kInner));
    builder.addLayer(kComp, soundLayer(5, 10));
    builder.addLayer(kInner, soundLayer(6, kComp));
    QElapsedTimer timer;
    timer.start();
    const std::vector<float> out = mix(builder.snapshot(), kComp, 0.0, 1024, &footage);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_NEAR(out[0], 0.1, 1e-6);
    EXPECT_NEAR(out[2047], 0.1, 1e-6);
}

TEST(AudioMixTest, LayersThatWouldReadTooLongASpanAreSilent)
{
    struct Case
    {
        const char* name;
        bool nested;
        std::function<void(Layer&)> adjust;
    };
    // At 0.0001 % the speed is 100 / 0.0001 = 1e6 source frames per output frame. The remap covers
    // a million seconds in 1024 frames. Either would need a fetch of about a billion frames or
    // more.
    const Case cases[] = {
        {"footage at 0.0001 %", false, [](Layer& layer) { layer.stretch = 0.0001; }},
        {"nested composition at 0.0001 %", true, [](Layer& layer) { layer.stretch = 0.0001; }},
        {"footage remapped a million seconds ahead", false,
         [](Layer& layer) {
             setRemap(layer, {key(0, 0.0), key(1024 * kFrame, 1e6)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        test::FakeFootageProvider footage;
        builder.addFootage(10, QStringLiteral("Crafted"), QSize(16, 16), 100.0);
        builder.addFootage(11, QStringLiteral("Plain"), QSize(16, 16), 100.0);
        footage.setAudioGenerator(10, constant(0.4f));
        footage.setAudioGenerator(11, constant(0.1f));
        builder.addComposition(kComp, QStringLiteral("Comp"));
        builder.addComposition(kInner, QStringLiteral("Inner"));
        Layer inner = soundLayer(4, 10);
        inner.out = 1e12; // the nested layer would run past a shorter one within its first frame
        builder.addLayer(kInner, inner);
        Layer crafted = soundLayer(3, c.nested ? kInner : 10);
        c.adjust(crafted);
        builder.addLayer(kComp, crafted);
        builder.addLayer(kComp, soundLayer(5, 11));

        QElapsedTimer timer;
        timer.start();
        const std::vector<float> out = mix(builder.snapshot(), kComp, 0.0, 1024, &footage);
        EXPECT_LT(timer.elapsed(), 1000);
        // The crafted layer falls silent without a single read of item 10. The plain layer beside
        // it still plays at 0.1 to the block's end.
        EXPECT_TRUE(footage.audioRequestsFor(10).isEmpty()) << "nothing fetched for the crafted layer";
        EXPECT_NEAR(out[0], 0.1, 1e-6);
        EXPECT_NEAR(out[2047], 0.1, 1e-6);
    }
}

TEST(AudioMixTest, FetchesAtMost4MiFramesPerLayerAndBlock)
{
    // Two output frames whose source positions lie `span` frames apart need span + 2 frames fetched.
    for (const int span : {(1 << 22) - 2, (1 << 22) - 1}) {
        SCOPED_TRACE(span);
        // A stretch of 100 / span makes the speed equal to span, so the two output frames read
        // source positions span frames apart. span + 2 is exactly 4Mi in the first case and one
        // over it in the second.
        SingleClip clip([&](Layer& layer) { layer.stretch = 100.0 / span; });
        clip.footage.setAudioGenerator(10, constant(0.25f));
        const std::vector<float> out = mix(clip.builder.snapshot(), kComp, 0.0, 2, &clip.footage);
        const QList<test::FakeFootageProvider::AudioRequest> requests = clip.footage.audioRequests();
        if (span + 2 <= (1 << 22)) {
            ASSERT_EQ(requests.size(), 1);
            // At the cap the fetch is allowed, and the second frame is read from its far end.
            EXPECT_EQ(requests[0].frameCount, 1 << 22);
            EXPECT_NEAR(out[2], 0.25, 1e-6);
        } else {
            EXPECT_TRUE(requests.isEmpty());
            // Over the cap nothing is fetched, and both frames of the block are written as silence
            // rather than left at 7.0.
            EXPECT_EQ(out, std::vector<float>(4, 0.0f));
        }
    }
}

} // namespace
} // namespace qv::render
