/*
 * Tests preview playback in PreviewEngine against a clock the test moves by hand. The fixture
 * builds a project and gives the engine a clock that reads the test's now. Every audio output it
 * supplies is either a recording output or a null output that keeps time on that same now. It also
 * records each frame shown, each playback state and the busy flag. Tests call advance() to move
 * time, then spin Qt's event loop until the expected frames appear, so which frame shows depends
 * only on how far the clock was moved.
 */
#include "services/audio_output.h"
#include "services/footage_manager.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/settings.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"

#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/temp_environment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace preview_playback_test {

using namespace qv::services;
using qv::model::Id;

namespace {

constexpr Id kComp = 1;
constexpr Id kSolid = 10;
constexpr Id kTone = 11;

// One small solid over a composition of ten seconds.
qv::model::ProjectSnapshot solidProject(qv::model::FrameRate rate = {30, 1},
                                        std::pair<double, double> workArea = {0.0, 10.0}, QSize size = QSize(16, 8))
{
    qv::test::ProjectBuilder builder;
    builder.addSolid(kSolid, QStringLiteral("Solid"), size, Qt::red);
    qv::model::Composition& comp = builder.addComposition(kComp, QStringLiteral("Comp"), size);
    comp.frameRate = rate;
    comp.workArea = workArea;
    builder.addLayer(kComp, qv::test::makeTestLayer(qv::model::LayerTypeSolid, 20, kSolid));
    return builder.snapshot();
}

// Options that play composition kComp from its start at full resolution with sound off; the range
// defaults to the whole duration.
PlaybackOptions muted(int range = PlaybackRangeEntireDuration)
{
    PlaybackOptions options;
    options.compId = kComp;
    options.range = range;
    options.fromCurrentTime = false;
    options.resolution = ResolutionFull;
    options.mute = true;
    return options;
}

// What a test output saw; shared, since the engine owns the output itself.
struct OutputLog
{
    // Counts of outputs made and destroyed and of start() attempts; created also counts null
    // outputs, which the factory tallies itself.
    int created = 0;
    int starts = 0;
    int destroyed = 0;
    bool active = false;
    // When set, start() counts the attempt and returns false without taking the source or becoming
    // active.
    bool failStart = false;
    // The pull callback given to start(); tests call it to read samples, and stop() clears it.
    AudioSource source;
};

class RecordingOutput final : public AudioOutput
{
public:
    // Both the constructor and destructor write to the shared log, so a test can see when the
    // engine drops an output it owns.
    explicit RecordingOutput(std::shared_ptr<OutputLog> log) : m_log(std::move(log)) { ++m_log->created; }
    ~RecordingOutput() override { ++m_log->destroyed; }

    bool start(int, AudioSource source) override
    {
        ++m_log->starts;
        if (m_log->failStart)
            return false;
        m_log->source = std::move(source);
        m_log->active = true;
        return true;
    }
    void stop() override
    {
        m_log->active = false;
        m_log->source = nullptr;
    }
    void suspend() override {}
    void resume() override {}
    bool isActive() const override { return m_log->active; }
    double position() override { return 0.0; }
    QString deviceName() const override { return QStringLiteral("Recorder"); }
    bool isNull() const override { return false; }
    int pullTimeoutMs() const override { return 0; }

private:
    std::shared_ptr<OutputLog> m_log;
};

class PreviewPlaybackTest : public ::testing::Test
{
protected:
    void start(const qv::model::ProjectSnapshot& snapshot, bool withFootage = false)
    {
        // Resetting the project to the snapshot happens before the engine is made, so the engine
        // starts on the new project.
        project.reset(snapshot);
        if (withFootage)
            footage = std::make_unique<FootageManager>(&project, nullptr);
        engine = std::make_unique<PreviewEngine>(&project, footage.get());
        engine->setElapsedClock([this] { return now; });
        // Every output keeps time on the test's clock, so nothing here depends on a device or on real time.
        engine->setAudioOutputFactory([this]() -> std::unique_ptr<AudioOutput> {
            // recording chooses the output type at the moment of creation, so it must be set
            // before play or scrub asks for an output.
            if (recording)
                return std::make_unique<RecordingOutput>(log);
            ++log->created;
            return std::make_unique<NullAudioOutput>([this] { return now; });
        });
        // Each shown frame is checked to be a playback frame served from the cache and carrying a
        // picture.
        QObject::connect(engine.get(), &PreviewEngine::frameReady, [this](const ViewFrame& frame) {
            EXPECT_TRUE(frame.playback);
            EXPECT_TRUE(frame.fromCache);
            EXPECT_FALSE(frame.image.isNull());
            shown.push_back(frame.frame);
        });
        QObject::connect(engine.get(), &PreviewEngine::busyChanged, [this](bool on) { busy = on; });
        QObject::connect(engine.get(), &PreviewEngine::playbackStateChanged,
                         [this](PlaybackState state) { states.push_back(state); });
    }

    void TearDown() override
    {
        // The engine is destroyed before the footage manager it was given; tests also call this
        // directly to rebuild the fixture between cases.
        engine.reset();
        footage.reset();
    }

    // now counts nanoseconds; for example 1.0 / 30 + 0.001 seconds becomes 34333333.
    void advance(double seconds) { now += qint64(std::llround(seconds * 1e9)); }

    ::testing::AssertionResult waitForShown(size_t count)
    {
        // The timeout is ten seconds of real time and only bounds the wait; the playback clock
        // moves only through advance().
        if (QTest::qWaitFor([&] { return shown.size() >= count; }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "only " << shown.size() << " frames shown";
    }

    bool waitForStop()
    {
        return QTest::qWaitFor([&] { return !engine->isPlaying(); }, 10000);
    }

    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    std::unique_ptr<FootageManager> footage;
    std::unique_ptr<PreviewEngine> engine;
    qint64 now = 0;
    bool recording = false;
    bool busy = false;
    std::shared_ptr<OutputLog> log = std::make_shared<OutputLog>();
    std::vector<qint64> shown;
    std::vector<PlaybackState> states;
};

} // namespace

TEST_F(PreviewPlaybackTest, RangesStepsAndTheStartFrame)
{
    struct Case
    {
        const char* name;
        qv::model::FrameRate rate;
        std::pair<double, double> workArea;
        std::function<void(PlaybackOptions&)> adjust;
        qint64 first;
        qint64 second;
        qint64 lastShown;
    };
    const Case cases[] = {
        {"work area 1-2 s at 25 fps",
         {25, 1},
         {1.0, 2.0},
         [](PlaybackOptions& o) { o.range = PlaybackRangeWorkArea; },
         25,
         26,
         49},
        {"around 5 s",
         {30, 1},
         {0.0, 10.0},
         [](PlaybackOptions& o) {
             // The expected frames put the window at 90 to 210 around 5 s, and at 210 up to the
             // last frame, 299, around 9 s.
             o.range = PlaybackRangeAroundCurrentTime;
             o.time = 5.0;
         },
         90,
         91,
         210},
        {"around 9 s, clamped to the last frame",
         {30, 1},
         {0.0, 10.0},
         [](PlaybackOptions& o) {
             o.range = PlaybackRangeAroundCurrentTime;
             o.time = 9.0;
         },
         210,
         211,
         299},
        {"skip 1 at half rate",
         {30, 1},
         {0.0, 10.0},
         [](PlaybackOptions& o) {
             // The expected frames step by 4 here and in the next case, so 296 and 596 are the
             // last multiples of 4 below 300 and 600.
             o.skip = 1;
             o.rateMode = PlaybackRateHalf;
         },
         0,
         4,
         296},
        {"60 fps at custom 15",
         {60, 1},
         {0.0, 10.0},
         [](PlaybackOptions& o) {
             o.rateMode = PlaybackRateCustom;
             o.customFps = 15.0;
         },
         0,
         4,
         596},
        {"from frame 37 with first 10 and step 4",
         {30, 1},
         {10.0 / 30.0, 10.0},
         [](PlaybackOptions& o) {
             // The grid starts at frame 10 with a step of 4, so 34 is the grid frame at or before
             // frame 37, and 298 is the last frame before 300.
             o.range = PlaybackRangeWorkArea;
             o.fromCurrentTime = true;
             o.time = 37.0 / 30.0;
             o.skip = 3;
         },
         34,
         38,
         298},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh engine, cleared records and a clock back at zero.
        TearDown();
        shown.clear();
        states.clear();
        now = 0;
        start(solidProject(c.rate, c.workArea));
        PlaybackOptions options = muted();
        // With looping off, running past the end stops playback rather than wrapping.
        options.loop = false;
        c.adjust(options);
        engine->play(options);
        ASSERT_TRUE(waitForShown(1));
        EXPECT_EQ(shown[0], c.first);
        const double fps = double(c.rate.numerator) / c.rate.denominator;
        // Moves the clock by the gap between the two expected frames at the composition's own
        // rate, plus a millisecond.
        advance((c.second - c.first) / fps + 0.001);
        ASSERT_TRUE(waitForShown(2));
        EXPECT_EQ(shown[1], c.second);

        // Far past the end: the last frame of the grid shows, then playback stops by itself.
        advance(1000.0);
        ASSERT_TRUE(waitForStop());
        EXPECT_EQ(shown.back(), c.lastShown);
        EXPECT_EQ(states, (std::vector<PlaybackState>{PlaybackPlaying, PlaybackStopped}));
    }
}

TEST_F(PreviewPlaybackTest, NothingPlaysWithoutAFrameToPlay)
{
    // A work area of no length covers no frame.
    start(solidProject({30, 1}, {5.0, 5.0}));
    // A work area of no length, and then an unknown composition 99; neither should start playback.
    PlaybackOptions options = muted(PlaybackRangeWorkArea);
    engine->play(options);
    options.range = PlaybackRangeEntireDuration;
    options.compId = 99;
    engine->play(options);
    // Lets queued events run, so any late state change would be recorded.
    QTest::qWait(30);
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->playbackFps(), 0.0);

    // stop while stopped says nothing.
    engine->stop();
    EXPECT_TRUE(states.empty());
}

TEST_F(PreviewPlaybackTest, CachingBeforePlaybackOnlyWhenTheRangeFits)
{
    start(solidProject({25, 1}, {1.0, 2.0}));
    QSignalSpy progress(engine.get(), &PreviewEngine::playbackCachingProgress);
    PlaybackOptions options = muted(PlaybackRangeWorkArea);
    options.cacheBeforePlayback = true;
    engine->play(options);
    // The state turns to caching at once, inside play().
    EXPECT_EQ(engine->playbackState(), PlaybackCaching);
    // Caching holds the clock: time may pass, the first frame shows once the range is in.
    advance(5.0);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(shown[0], 25);
    EXPECT_EQ(states, (std::vector<PlaybackState>{PlaybackCaching, PlaybackPlaying}));
    EXPECT_EQ(engine->cachedRanges(kComp, ResolutionFull), (QList<QPair<qint64, qint64>>{{25, 49}}));
    ASSERT_FALSE(progress.isEmpty());
    // The last progress report is (25, 25): all 25 frames of the work area, 25 to 49, are cached.
    EXPECT_EQ(progress.last(), (QList<QVariant>{25, 25}));
    engine->stop();
    // The second stop adds no state, so three states remain.
    engine->stop();
    EXPECT_EQ(states.back(), PlaybackStopped);
    EXPECT_EQ(states.size(), 3u);

    // 300 frames of 1920 x 1080 do not fit into 64 MiB: playback starts at once.
    TearDown();
    states.clear();
    // The cache size is set before the engine is built.
    settings::setPreviewCacheMemoryMb(64);
    start(solidProject({30, 1}, {0.0, 10.0}, QSize(1920, 1080)));
    QSignalSpy noProgress(engine.get(), &PreviewEngine::playbackCachingProgress);
    options = muted();
    options.cacheBeforePlayback = true;
    engine->play(options);
    // Only the playing state is reported, with no caching step and no progress signal.
    EXPECT_EQ(states, (std::vector<PlaybackState>{PlaybackPlaying}));
    engine->stop();
    EXPECT_TRUE(noProgress.isEmpty());
}

TEST_F(PreviewPlaybackTest, MutedTheClockWaitsForAMissingFrameWithoutJumpingAhead)
{
    start(solidProject());
    engine->play(muted());
    // The first frame renders for "five seconds": the clock must not count them.
    advance(5.0);
    ASSERT_TRUE(waitForShown(1));
    // Frame 0 shows even though five seconds went by before it was ready, and frame 1 needs only
    // one more frame period.
    EXPECT_EQ(shown[0], 0);
    advance(1.0 / 30 + 0.001);
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(shown[1], 1);
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(PreviewPlaybackTest, TheMeasuredRateCountsAWrapAsAStepForward)
{
    // At 25 fps the work area 1.0 to 1.2 s covers frames 25 to 29; the default options loop, so 29
    // wraps to 25.
    start(solidProject({25, 1}, {1.0, 1.2}));
    PlaybackOptions options = muted(PlaybackRangeWorkArea);
    engine->play(options);
    ASSERT_TRUE(waitForShown(1));
    // The rate reads 25 from the first frame shown.
    EXPECT_DOUBLE_EQ(engine->playbackFps(), 25.0);
    for (size_t i = 2; i <= 7; ++i) {
        advance(0.04);
        ASSERT_TRUE(waitForShown(i));
    }
    EXPECT_EQ(shown, (std::vector<qint64>{25, 26, 27, 28, 29, 25, 26}));
    // Five frame periods of 0.04 s each still give 25 fps, because the wrap from 29 back to 25
    // counts as one step.
    EXPECT_NEAR(engine->playbackFps(), 25.0, 1e-6);
    // The measurement outlives the playback.
    const double measured = engine->playbackFps();
    engine->stop();
    EXPECT_DOUBLE_EQ(engine->playbackFps(), measured);
}

TEST_F(PreviewPlaybackTest, WithSoundTheOutputIsTheClockAlsoAfterAMutedPlayback)
{
    start(solidProject());
    engine->play(muted());
    ASSERT_TRUE(waitForShown(1));
    advance(100.5);
    // Muted playback loops on the test clock: 100.5 s into a 10 s composition is 0.5 s, which is
    // frame 15 at 30 fps.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.back() == 15; }, 10000));
    engine->stop();
    // Muted playback makes no audio output.
    EXPECT_EQ(log->created, 0);

    shown.clear();
    PlaybackOptions options = muted();
    options.mute = false;
    engine->play(options);
    ASSERT_TRUE(waitForShown(1));
    // Unmuted playback restarts at frame 0 and keeps time from the null output, which reads the
    // same now.
    EXPECT_EQ(shown[0], 0);
    advance(1.0 / 30 + 0.001);
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(shown[1], 1);
    engine->stop();

    // The output is made once and kept.
    engine->play(options);
    engine->stop();
    // Playing a second time reuses the output made the first time.
    EXPECT_EQ(log->created, 1);
}

TEST_F(PreviewPlaybackTest, AnOutputThatWillNotStartGivesWayToTheNullOutput)
{
    recording = true;
    log->failStart = true;
    start(solidProject());
    PlaybackOptions options = muted();
    options.mute = false;
    engine->play(options);
    // The recording output gets exactly one start attempt and is destroyed inside play().
    EXPECT_EQ(log->starts, 1);
    EXPECT_EQ(log->destroyed, 1);
    ASSERT_TRUE(waitForShown(1));
    advance(2.0 / 30 + 0.001);
    // Playback still moves on the test clock after the failed output is given up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.back() == 2; }, 10000));
}

TEST_F(PreviewPlaybackTest, AFrameThatGivesNoPictureIsNotRenderedAgainUntilAnEdit)
{
    // Its frames cannot be allocated, so every render ends without a picture; nothing is ever written to them.
    qv::test::ProjectBuilder builder;
    // A 60000 x 60000 composition with no layers: frames this large cannot be allocated.
    builder.addComposition(kComp, QStringLiteral("Huge"), QSize(60000, 60000));
    start(builder.snapshot());
    engine->play(muted());
    // Waits until at least one render has been discarded and no render is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !busy && engine->cacheStats().discarded > 0; }, 10000));
    const qint64 failed = engine->cacheStats().discarded;
    QTest::qWait(200);
    EXPECT_FALSE(busy);
    // The discard count stays put across 200 ms, so no further renders start.
    EXPECT_EQ(engine->cacheStats().discarded, failed);
    // A bound on the failed renders that grows with the number of preview threads.
    EXPECT_LE(failed, 3 * engine->previewThreads() + 2);
    // Playback waits for the frame, as it would for any frame.
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(shown.empty());

    qv::model::ChangeSet change;
    // Marks the whole composition dirty, which should allow the frames to be rendered again.
    change.compositionRecord(kComp).dirty = {0.0, 10.0};
    emit project.changed(change);
    // A new discard shows the edit sent the frames back to render.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->cacheStats().discarded > failed; }, 10000));
    engine->stop();
}

TEST_F(PreviewPlaybackTest, ScrubbingPlaysTheLatestSnippetAndStopsByItself)
{
    QTemporaryDir dir;
    qv::test::AudioFixture tone;
    tone.seconds = 1.0;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(qv::test::writeAudio(path, tone));

    qv::test::ProjectBuilder builder;
    qv::model::Item& item =
        builder.addFootage(kTone, QStringLiteral("Tone"), QSize(), 1.0, qv::model::FootageKindAudio);
    item.footage.path = path;
    // Stereo at 48 kHz, so each pull of 3200 frames reads 6400 samples.
    item.footage.audioChannels = 2;
    item.footage.audioSampleRate = 48000;
    builder.addComposition(kComp, QStringLiteral("Comp"), QSize(16, 8));
    builder.addLayer(kComp, qv::test::makeTestLayer(qv::model::LayerTypeAudio, 3, kTone));
    recording = true;
    start(builder.snapshot(), true);

    std::vector<float> pulled(3200 * 2);
    // Returns the peak absolute sample of one 3200-frame pull, or 0 when no output holds a source.
    const auto loudness = [&] {
        if (!log->source)
            return 0.0f;
        log->source(pulled.data(), 3200);
        float peak = 0.0f;
        for (const float v : pulled)
            peak = std::max(peak, std::fabs(v));
        return peak;
    };

    // Only the later of two quick calls sounds: the second lies after the tone's end.
    engine->scrubAudio(kComp, 0.5);
    engine->scrubAudio(kComp, 5.0);
    // Only one start happens for the two calls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->starts == 1; }, 10000));
    QTest::qWait(100);
    // The surviving snippet is at 5.0 s, past the tone's one-second end, so it is silent.
    EXPECT_EQ(loudness(), 0.0f);

    engine->scrubAudio(kComp, 5.0);
    engine->scrubAudio(kComp, 0.5);
    // In the reverse order the snippet at 0.5 s lies inside the tone and is loud.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loudness() > 0.3f; }, 10000));

    // Half a second after the last snippet the output stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log->active; }, 10000));

    // During playback scrubbing does nothing.
    const int starts = log->starts;
    engine->play(muted());
    engine->scrubAudio(kComp, 0.5);
    QTest::qWait(100);
    // Muted playback starts no output, and scrubbing during playback starts none either.
    EXPECT_EQ(log->starts, starts);
    engine->stop();
}

} // namespace preview_playback_test
