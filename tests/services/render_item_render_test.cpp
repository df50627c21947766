/*
 * Tests renderItem, which renders one composition from a project snapshot to a PNG sequence, an
 * MP4 or a WAV file and reports through the callbacks and shared flags in an ItemRenderContext.
 * The ItemRender fixture builds a small project with a one-second red composition, a short one
 * with a sound layer and a five-frame 29.97 fps one. It wires the context to its own stop and
 * pause flags, mutex, condition variable and job group, and records the started, progress and
 * preview calls in Events. Many tests swap renderFrame for a fake that returns grey-level
 * pictures, so that ordering, concurrency, stopping, pausing and failures can be observed; they
 * then check the Outcome, its log and the files in a temporary directory, some through ffprobe.
 * RepeatedFrames extends the fixture to count frames written again unchanged through
 * framesRepeated.
 */
#include "services/render_queue_item_render_p.h"

#include "core/frame_buffer.h"
#include "effects/built_in_effects.h"
#include "media/video_reader.h"
#include "model/effect_schema.h"
#include "model/property.h"
#include "render/renderer.h"
#include "services/worker_pool.h"
#include "support/keyframe_builders.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace render_item_render_test {

using namespace qv;
using namespace qv::services;

namespace {

// Ids for the fixture's three compositions; the solid and sound ids below belong to source items
// that layers refer to.
constexpr model::Id kComp = 1;
constexpr model::Id kAudioComp = 2;
constexpr model::Id kNtscComp = 3;
constexpr model::Id kSolid = 10;
constexpr model::Id kSound = 11;

// A picture whose grey level tells its frame, so the writer's order shows in the files.
core::FrameBuffer levelFrame(qint64 frame)
{
    // The size matches every composition here, so fake frames need no scaling.
    core::FrameBuffer buffer(64, 36);
    // The level cycles every 8 frames, from 0.0625 up to 0.9375: frame 3 gives 3/8 + 0.0625 =
    // 0.4375, and frame 11 gives the same value, so tests that read it back use frame % 8.
    const float level = float(frame % 8) / 8.0f + 0.0625f;
    buffer.fill(level, level, level, 1.0f);
    return buffer;
}

qint64 frameAt30(const render::RenderRequest& request)
{
    // Rounds rather than truncates, so a request time of 0.33333 s gives frame 10 even when the
    // float product is 9.9999.
    return std::llround(request.time * 30.0);
}

// Collects what the context callbacks saw: list holds one line per call in arrival order, and
// progress and previews keep the payloads for closer checks.
struct Events
{
    std::mutex mutex;
    QStringList list;
    QList<RenderProgress> progress;
    QList<QImage> previews;
    int started = 0;

    // Takes the lock because callbacks may arrive from threads other than the test's.
    void add(const QString& event)
    {
        const std::lock_guard lock(mutex);
        list.append(event);
    }
};

// Shares one project, renderer, job group and set of control flags across the tests; cases that
// loop inside one test reset the counters they check.
class ItemRender : public ::testing::Test
{
protected:
    // The constructor builds the project: Main is 1 s long (30 frames) with a centred red solid,
    // Loud lasts 0.2 s with the solid plus an audio layer, and Ntsc is given its rate and length
    // below.
    ItemRender() : renderer(nullptr, test::smallCache())
    {
        builder.addSolid(kSolid, QStringLiteral("Red"), QSize(64, 36), Qt::red);
        builder.addFootage(kSound, QStringLiteral("tone.wav"), QSize(), 10.0, model::FootageKindAudio);
        // 30 frames at 30 fps.
        builder.addComposition(kComp, QStringLiteral("Main"), QSize(64, 36), 1.0);
        builder.addLayer(kComp, test::solidLayer(21, kSolid, QPointF(32, 18)));
        // A layer that sounds, so the container gets an audio track.
        builder.addComposition(kAudioComp, QStringLiteral("Loud"), QSize(64, 36), 0.2);
        builder.addLayer(kAudioComp, test::solidLayer(22, kSolid, QPointF(32, 18)));
        builder.addLayer(kAudioComp, test::makeTestLayer(model::LayerTypeAudio, 23, kSound));
        // The duration passed here is replaced below, once the fractional rate is set.
        model::Composition& ntsc = builder.addComposition(kNtscComp, QStringLiteral("Ntsc"), QSize(64, 36), 0.0);
        ntsc.frameRate = {30000, 1001};
        // Five frames at 30000/1001 fps: 5 × 1001 / 30000 ≈ 0.1668 s, so the length is exact in
        // frames rather than a rounded time.
        ntsc.duration = 5.0 * 1001.0 / 30000.0;
        // The work area spans the whole composition.
        ntsc.workArea = {0.0, ntsc.duration};
    }

    // Every output goes into dir, so no test can run without it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Waits for pool jobs in the group before the renderer, events and flags they may touch are
    // destroyed.
    ~ItemRender() override { jobs.wait(); }

    // A whole-composition item for the given format; the id 7 appears as itemId in progress
    // reports.
    RenderItem item(model::Id comp, OutputFormat format, model::Id id = 7) const
    {
        RenderItem item;
        item.id = id;
        item.comp = comp;
        item.compName = QStringLiteral("Main");
        item.settings.range = RangeEntire;
        item.output.format = format;
        // Normalizes after the format is chosen, so the defaults follow that format.
        item.output.normalize();
        item.path = QStringLiteral("{comp}");
        return item;
    }

    // The first frames of the main composition, as a PNG sequence.
    RenderItem firstFrames(int count) const
    {
        RenderItem shot = item(kComp, FormatPngSequence);
        shot.settings.range = RangeCustom;
        shot.settings.customStart = 0.0;
        // For example, count 12 gives an end of 0.4 s, which covers frames 0 to 11.
        shot.settings.customEnd = count / 30.0;
        return shot;
    }

    // Points the context at the fixture's own flags, mutex and condition variable so that tests
    // can stop, pause or wake a running item. Each callback logs one line to events.
    ItemRenderContext context()
    {
        ItemRenderContext context;
        context.renderer = &renderer;
        context.jobs = &jobs;
        context.framesInFlight = 2;
        context.stop = &stop;
        context.paused = &paused;
        context.mutex = &mutex;
        context.wake = &wake;
        context.started = [this](const QString& path, qint64 frames, const QDateTime&) {
            // Only the file name is logged, so the expected strings do not depend on the temporary
            // directory.
            events.add(QStringLiteral("started %1 %2").arg(QFileInfo(path).fileName()).arg(frames));
            ++events.started;
        };
        context.progress = [this](const RenderProgress& progress) {
            events.add(QStringLiteral("progress %1").arg(progress.framesDone));
            events.progress.append(progress);
        };
        context.preview = [this](qint64 frame, const QImage& image) {
            events.add(QStringLiteral("preview %1").arg(frame));
            events.previews.append(image);
        };
        return context;
    }

    Outcome render(const RenderItem& item, const QString& path, const ItemRenderContext& context,
                   const model::ProjectSnapshot* snapshot = nullptr)
    {
        // Takes the builder's snapshot at call time, so edits a test makes to the builder before
        // rendering are included; a caller-provided snapshot replaces it.
        return renderItem(item, snapshot ? *snapshot : builder.snapshot(), path, QDateTime::currentDateTime(), context);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QStringList folderEntries() const
    {
        // Includes hidden files, so any temporary or partial output left behind makes "empty"
        // checks fail.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    test::ProjectBuilder builder;
    render::Renderer renderer;
    JobGroup jobs;
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::mutex mutex;
    std::condition_variable wake;
    Events events;
    QTemporaryDir dir;
};

} // namespace

// audioSamplesDue gives the cumulative sample count up to a frame, so per-frame steps come from
// differences. At 29.97 fps and 48 kHz a frame is 1601.6 samples; the totals 1601.6, 3203.2 and
// 4804.8 round to 1602, 3203 and 4805, which gives steps of 1602, 1601, 1602…
TEST(AudioSamplesDue, CumulativeCountsKeepFractionalRatesFromDrifting)
{
    const model::FrameRate ntsc{30000, 1001};
    QList<qint64> steps;
    for (qint64 i = 1; i <= 5; ++i)
        steps.append(audioSamplesDue(i, ntsc, 48000) - audioSamplesDue(i - 1, ntsc, 48000));
    EXPECT_EQ(steps, (QList<qint64>{1602, 1601, 1602, 1601, 1602}));
    // After 30000 frames (1001 s) the total is exact, with no drift left over from rounding each
    // frame.
    EXPECT_EQ(audioSamplesDue(30000, ntsc, 48000), 1001LL * 48000);

    // With a whole-number rate, every step is exactly 48000 / 30 = 1600 samples.
    for (qint64 i = 1; i <= 90; ++i)
        ASSERT_EQ(audioSamplesDue(i, {30, 1}, 48000) - audioSamplesDue(i - 1, {30, 1}, 48000), 1600) << i;
    // Ten hours at 23.976 fps and 192 kHz stay exact.
    EXPECT_EQ(audioSamplesDue(863136, {24000, 1001}, 192000), 863136LL * 1001 * 8);
    EXPECT_EQ(audioSamplesDue(0, ntsc, 48000), 0);
    // A zero frame-rate numerator yields 0 samples.
    EXPECT_EQ(audioSamplesDue(5, {0, 1}, 48000), 0);
}

TEST_F(ItemRender, PngSequenceWritesEveryFrameAndReportsInOrder)
{
    // The [####] in the name is the frame-number field.
    const Outcome outcome = render(item(kComp, FormatPngSequence), path(QStringLiteral("shot_[####].png")), context());

    ASSERT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(outcome.framesTotal, 30);
    EXPECT_EQ(outcome.framesDone, 30);
    EXPECT_EQ(outcome.outputPath, path(QStringLiteral("shot_[####].png")));
    // Six log lines: composition, render settings, output module, output path, encoder, and the
    // final frame summary.
    ASSERT_EQ(outcome.log.size(), 6) << outcome.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(outcome.log[0], QStringLiteral("Composition: Main (64 x 36, 30 fps)"));
    EXPECT_EQ(outcome.log[1],
              QStringLiteral("Render settings: full resolution, 30 frames from 0 s, 30 fps, motion blur "
                             "as the composition"));
    EXPECT_EQ(outcome.log[2], QStringLiteral("Output module: PNG Sequence, 64 x 36"));
    EXPECT_EQ(outcome.log[3], QStringLiteral("Output: ") + QDir::toNativeSeparators(outcome.outputPath));
    EXPECT_TRUE(outcome.log[4].startsWith(QStringLiteral("Encoder: "))) << outcome.log[4].toStdString();
    EXPECT_TRUE(outcome.log[5].startsWith(QStringLiteral("Frames: 30 in "))) << outcome.log[5].toStdString();
    EXPECT_TRUE(outcome.started.isValid());
    EXPECT_GE(outcome.finished, outcome.started);

    QStringList files = folderEntries();
    EXPECT_EQ(files.size(), 30);
    // Four # characters give four-digit, zero-padded frame numbers.
    EXPECT_EQ(files.first(), QStringLiteral("shot_0000.png"));
    EXPECT_EQ(files.last(), QStringLiteral("shot_0029.png"));
    const QImage last(path(QStringLiteral("shot_0029.png")));
    ASSERT_EQ(last.size(), QSize(64, 36));
    // The red solid covers the centre pixel.
    EXPECT_EQ(last.pixelColor(32, 18).red(), 255);

    // Started comes first, the last progress names the last frame, and the first frame sends a preview.
    ASSERT_FALSE(events.list.isEmpty());
    // Started receives the path as a template, not the name of the first file.
    EXPECT_EQ(events.list.first(), QStringLiteral("started shot_[####].png 30"));
    EXPECT_EQ(events.started, 1);
    ASSERT_FALSE(events.progress.isEmpty());
    EXPECT_EQ(events.progress.last().framesDone, 30);
    EXPECT_EQ(events.progress.last().frameCount, 30);
    EXPECT_EQ(events.progress.last().itemId, 7);
    // Nothing remains once the last frame is reported.
    EXPECT_DOUBLE_EQ(events.progress.last().remaining, 0.0);
    EXPECT_TRUE(events.list.contains(QStringLiteral("preview 0")));
    ASSERT_FALSE(events.previews.isEmpty());
    EXPECT_EQ(events.previews.first().size(), QSize(64, 36));
}

// With four frames in flight, the sleep below is 9 ms for frame%4 == 0 down to 0 ms for frame%4 ==
// 3, so later frames of each group of four finish first; the files must still hold the right
// picture for their number.
TEST_F(ItemRender, FramesFinishingOutOfOrderAreWrittenInOrder)
{
    ItemRenderContext ctx = context();
    ctx.framesInFlight = 4;
    // Earlier frames of each batch take longer, so later ones finish first.
    ctx.renderFrame = [](const render::RenderRequest& request) {
        const qint64 frame = frameAt30(request);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * (3 - frame % 4)));
        render::RenderResult result;
        result.image = levelFrame(frame);
        return result;
    };
    const Outcome outcome = render(firstFrames(12), path(QStringLiteral("f_[##].png")), ctx);
    ASSERT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
    for (int frame = 0; frame < 12; ++frame) {
        const QImage image(path(QStringLiteral("f_%1.png").arg(frame, 2, 10, QLatin1Char('0'))));
        ASSERT_FALSE(image.isNull()) << frame;
        // For example, frame 5 has level 0.6875, giving 175 in 8-bit; the tolerance of 2 absorbs
        // the float-to-8-bit conversion.
        const int expected = qRound((float(frame % 8) / 8.0f + 0.0625f) * 255.0f);
        EXPECT_NEAR(image.pixelColor(5, 5).red(), expected, 2) << frame;
    }
}

// Frames slower than the writer add workers up to the limit, and each worker keeps to one thread, where the
// renderer's per-thread set-up lives.
TEST_F(ItemRender, SlowFramesGrowTheWorkersToTheLimitEachOnItsOwnThread)
{
    // Eight idle threads in the pool first, so a frame could land on any of them.
    constexpr int kIdle = 8;
    // Asks the shared pool for at least eight threads.
    workerPool(kIdle);
    {
        JobGroup warm;
        std::atomic<int> arrived{0};
        // Each job spins until all eight have started, which is only possible when eight threads
        // run them at once, so the pool really has eight live threads before the render starts.
        for (int i = 0; i < kIdle; ++i)
            warm.submit([&arrived] {
                ++arrived;
                while (arrived.load() < kIdle)
                    std::this_thread::yield();
            });
        warm.wait();
    }
    ItemRenderContext ctx = context();
    ctx.framesInFlight = 3;
    std::mutex seenMutex;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    ctx.renderFrame = [&](const render::RenderRequest& request) {
        const int now = ++running;
        // Raises mostAtOnce to now with a compare-exchange loop; a failed exchange reloads most,
        // and the loop ends once now is no longer above it.
        for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
        }
        {
            const std::lock_guard lock(seenMutex);
            threads.insert(std::this_thread::get_id());
        }
        // 15 ms per frame keeps the renderer slower than the writer, so the item keeps adding
        // workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        render::RenderResult result;
        result.image = levelFrame(frameAt30(request));
        --running;
        return result;
    };
    const Outcome outcome = render(firstFrames(24), path(QStringLiteral("slow_[##].png")), ctx);
    ASSERT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(outcome.framesDone, 24);
    // Peak concurrency equals framesInFlight and no more, and those three workers used exactly
    // three threads even though eight were idle.
    EXPECT_EQ(mostAtOnce.load(), 3);
    EXPECT_EQ(threads.size(), 3u);
}

// Every case asks for audio; only the composition with a sound layer should produce an audio
// stream.
TEST_F(ItemRender, ContainerGetsAnAudioTrackOnlyWhenTheCompositionSounds)
{
    const struct
    {
        const char* name;
        model::Id comp;
        bool resize;
        int width;
        int height;
        bool audio;
    } cases[] = {
        {"silent.mp4", kComp, false, 64, 36, false},
        {"loud.mp4", kAudioComp, false, 64, 36, true},
        {"small.mp4", kComp, true, 32, 18, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderItem clip = item(c.comp, FormatMp4);
        clip.settings.range = RangeCustom;
        // 0.2 s at 30 fps is 6 frames.
        clip.settings.customEnd = 0.2;
        clip.output.resize = c.resize;
        clip.output.resizeSize = QSize(32, 18);
        // Audio is switched on after normalize, so a missing track can only come from the
        // composition being silent.
        ASSERT_TRUE(clip.output.audio);
        const QString file = path(QString::fromLatin1(c.name));

        const Outcome outcome = render(clip, file, context());
        ASSERT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(outcome.framesDone, 6);

        // -count_frames makes ffprobe decode the stream and report nb_read_frames as a string.
        const QJsonObject probe = test::ffprobe(file, {QStringLiteral("-count_frames")});
        const QJsonObject video = test::ffprobeStream(probe, QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), c.width);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), c.height);
        EXPECT_EQ(video.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("6"));
        const QJsonObject audio = test::ffprobeStream(probe, QStringLiteral("audio"));
        EXPECT_EQ(!audio.isEmpty(), c.audio);
        if (c.audio) {
            EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        }
    }
}

// Renders the five-frame Ntsc composition to WAV, which has no picture, so no preview is sent.
TEST_F(ItemRender, WavWritesExactSampleCountsPerFrameStepAndNoPreviews)
{
    const QString file = path(QStringLiteral("ntsc.wav"));
    const Outcome outcome = render(item(kNtscComp, FormatWav), file, context());

    ASSERT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(outcome.log.last().startsWith(QStringLiteral("Frames: 5 in "))) << outcome.log.last().toStdString();
    // The fractional rate is shown as 29.97.
    EXPECT_EQ(outcome.log[1], QStringLiteral("Render settings: full resolution, 5 frames from 0 s, 29.97 fps, motion "
                                             "blur as the composition"));
    EXPECT_TRUE(events.previews.isEmpty());
    ASSERT_FALSE(events.progress.isEmpty());
    EXPECT_EQ(events.progress.last().framesDone, 5);

    const QJsonObject audio = test::ffprobeStream(test::ffprobe(file), QStringLiteral("audio"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 2);
    // The sample count is the sum of the five steps from the audioSamplesDue test, 8008 samples.
    EXPECT_EQ(audio.value(QStringLiteral("duration_ts")).toInteger(), 1602 + 1601 + 1602 + 1601 + 1602);
}

// Each case starts with a three-byte out.mp4 in a fresh folder: skip leaves it alone, increment
// writes out_1.mp4 beside it, and overwrite replaces it.
TEST_F(ItemRender, ExistingOutputFollowsTheConflictPolicy)
{
    const struct
    {
        ConflictPolicy policy;
        RenderStatus status;
        const char* written;
    } cases[] = {
        {ConflictSkip, StatusSkipped, nullptr},
        {ConflictIncrement, StatusDone, "out_1.mp4"},
        {ConflictOverwrite, StatusDone, "out.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.policy));
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("out.mp4"));
        ASSERT_TRUE(test::writeText(existing, "old"));
        // The fixture's counter carries over between loop iterations, so it is reset for each
        // case.
        events.started = 0;

        RenderItem clip = item(kComp, FormatMp4);
        clip.conflict = c.policy;
        clip.settings.range = RangeCustom;
        // 0.1 s gives 3 frames, and framesTotal is reported even when the item is skipped.
        clip.settings.customEnd = 0.1;
        const Outcome outcome = render(clip, existing, context());

        ASSERT_EQ(outcome.status, c.status) << outcome.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(outcome.framesTotal, 3);
        if (!c.written) {
            EXPECT_EQ(
                outcome.log,
                QStringList{QStringLiteral("Skipped: %1 already exists.").arg(QDir::toNativeSeparators(existing))});
            EXPECT_EQ(outcome.outputPath, existing);
            EXPECT_EQ(outcome.framesDone, 0);
            // A skipped item never calls started.
            EXPECT_EQ(events.started, 0);
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("out.mp4")});
        } else {
            const QString written = folder.filePath(QString::fromLatin1(c.written));
            EXPECT_EQ(outcome.outputPath, written);
            EXPECT_EQ(events.started, 1);
            EXPECT_EQ(test::ffprobeStream(test::ffprobe(written), QStringLiteral("video"))
                          .value(QStringLiteral("codec_name"))
                          .toString(),
                      QStringLiteral("h264"));
        }
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The old contents survive in every case except overwrite.
        EXPECT_EQ(old.readAll() == "old", c.policy != ConflictOverwrite);
    }
}

// Fills every name from full_1 to full_99999, so incrementing has nowhere left to go; the item
// must fail before starting and leave the original untouched.
TEST_F(ItemRender, EveryNumberedNameTakenFailsInsteadOfOverwriting)
{
    // uniqueOutputPath tries name_1 … name_99999.
    const QString existing = path(QStringLiteral("full.wav"));
    ASSERT_TRUE(test::writeText(existing, "old"));
    for (int n = 1; n <= 99999; ++n) {
        QFile file(path(QStringLiteral("full_%1.wav").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const Outcome outcome = render(item(kNtscComp, FormatWav), existing, context());
    EXPECT_EQ(outcome.status, StatusFailed);
    EXPECT_EQ(
        outcome.log,
        QStringList{
            QStringLiteral("Error: Every numbered name for %1 is taken.").arg(QDir::toNativeSeparators(existing))});
    EXPECT_EQ(events.started, 0);
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST_F(ItemRender, StopWhileAFrameIsAwaitedKeepsNothing)
{
    // 100 frames, so the stop lands well before the end.
    builder.composition(kComp).duration = 100.0 / 30.0;
    ItemRenderContext ctx = context();
    // With a single frame in flight, at most one frame is ahead of the writer when stop is raised.
    ctx.framesInFlight = 1;
    ctx.renderFrame = [this](const render::RenderRequest& request) {
        const qint64 frame = frameAt30(request);
        if (frame == 10)
            stop = true;
        render::RenderResult result;
        result.image = levelFrame(frame);
        return result;
    };
    const QString file = path(QStringLiteral("stopped.mp4"));

    const Outcome outcome = render(item(kComp, FormatMp4), file, ctx);
    EXPECT_EQ(outcome.status, StatusStopped);
    EXPECT_EQ(outcome.framesTotal, 100);
    // Frame 10 renders once frame 9 is taken, perhaps before frame 9 is written; no frame after it is written.
    EXPECT_GE(outcome.framesDone, 9);
    EXPECT_LE(outcome.framesDone, 10);
    EXPECT_EQ(outcome.log.last(),
              QStringLiteral("Stopped after %1 of 100 frames; nothing was kept.").arg(outcome.framesDone));
    EXPECT_EQ(outcome.outputPath, file);
    // The partial MP4 is deleted, and no temporary file stays behind either.
    EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(QLatin1Char(' ')).toStdString();
}

// Frame 0 comes back flagged as cancelled; frame 2 comes back with an empty picture. Both fail the
// item with the same message.
TEST_F(ItemRender, AFrameWithoutPictureFailsTheItem)
{
    const struct
    {
        qint64 frame;
        bool cancelled;
    } cases[] = {{0, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        ItemRenderContext ctx = context();
        ctx.framesInFlight = 3;
        ctx.renderFrame = [&c](const render::RenderRequest& request) {
            const qint64 frame = frameAt30(request);
            render::RenderResult result;
            result.image = levelFrame(frame);
            if (frame == c.frame) {
                result.cancelled = c.cancelled;
                if (!c.cancelled)
                    result.image = core::FrameBuffer();
            }
            return result;
        };
        const Outcome outcome = render(item(kComp, FormatPngSequence), path(QStringLiteral("broken.png")), ctx);
        EXPECT_EQ(outcome.status, StatusFailed);
        // Frames before the bad one were written, so framesDone equals its index.
        EXPECT_EQ(outcome.framesDone, c.frame);
        EXPECT_EQ(outcome.log.last(), QStringLiteral("Error: Frame %1 could not be rendered.").arg(c.frame));
        // Even the PNG files already written for earlier frames are removed.
        EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(QLatin1Char(' ')).toStdString();
    }
}

// Once what the frames hold beyond the cache passes two pictures of the output size, the next frame waits until no
// other is rendering. Each fake frame waits a while for another to start beside it; the first one keeps a large
// buffer, as a heavy composition's layers and effects would, so from the third frame on none may overlap.
TEST_F(ItemRender, FramesHoldingMoreMemoryThanTheirShareRenderOneAtATime)
{
    std::mutex overlapMutex;
    std::condition_variable overlapChanged;
    int running = 0;
    bool overlapped = false;
    core::FrameBuffer kept;
    ItemRenderContext ctx = context();
    ctx.framesInFlight = 4;
    ctx.renderFrame = [&](const render::RenderRequest& request) {
        const qint64 frame = frameAt30(request);
        std::unique_lock lock(overlapMutex);
        if (frame == 0)
            kept = core::FrameBuffer(512, 512);
        ++running;
        overlapChanged.notify_all();
        // Waits up to 200 ms for another frame to start alongside; a lone frame simply times out.
        overlapChanged.wait_for(lock, std::chrono::milliseconds(200), [&] { return running > 1; });
        // Frames 0 and 1 may overlap before the large buffer is seen, so only frames from 2 on
        // count against the limit.
        overlapped = overlapped || (frame >= 2 && running > 1);
        --running;
        render::RenderResult result;
        result.image = levelFrame(frame);
        return result;
    };
    const Outcome outcome = render(firstFrames(6), path(QStringLiteral("heavy.png")), ctx);
    EXPECT_EQ(outcome.status, StatusDone);
    EXPECT_EQ(outcome.framesDone, 6);
    EXPECT_FALSE(overlapped);
}

TEST_F(ItemRender, PauseHoldsTheNextFrameUntilResumeOrStop)
{
    for (const bool resumeWithStop : {false, true}) {
        SCOPED_TRACE(resumeWithStop);
        // Both flags are set before the item starts, so its first frame is already held back.
        paused = true;
        stop = false;
        std::atomic<int> rendered{0};
        ItemRenderContext ctx = context();
        ctx.renderFrame = [&rendered](const render::RenderRequest& request) {
            ++rendered;
            render::RenderResult result;
            result.image = levelFrame(frameAt30(request));
            return result;
        };
        RenderItem clip = item(kComp, FormatPngSequence);
        clip.settings.range = RangeCustom;
        clip.settings.customEnd = 0.1;
        QTemporaryDir folder;

        Outcome outcome;
        std::thread run([&] { outcome = render(clip, folder.filePath(QStringLiteral("p.png")), ctx); });
        // After 150 ms with the item paused, no frame may have reached the renderer.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(rendered.load(), 0);
        {
            // The flags change under the context's mutex before the notify, so the item waiting on
            // wake cannot miss the change between its check and its wait.
            const std::lock_guard lock(mutex);
            paused = false;
            if (resumeWithStop)
                stop = true;
        }
        wake.notify_all();
        run.join();

        if (resumeWithStop) {
            EXPECT_EQ(outcome.status, StatusStopped);
            // 0.1 s is 3 frames, none of which rendered, so nothing is kept.
            EXPECT_EQ(outcome.log.last(), QStringLiteral("Stopped after 0 of 3 frames; nothing was kept."));
            EXPECT_EQ(rendered.load(), 0);
        } else {
            EXPECT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(rendered.load(), 3);
        }
    }
}

TEST_F(ItemRender, RendererWarningsAreLoggedOnceBeforeTheLastLine)
{
    model::Layer failing = test::solidLayer(24, kSolid, QPointF(32, 18));
    failing.name = QStringLiteral("Target");
    model::Property* opacity = model::findMutableProperty(failing.transform, u"opacity");
    ASSERT_TRUE(opacity);
    // The expression throws on every frame it is evaluated for, but the warning must appear only
    // once.
    opacity->expression = QStringLiteral("throw new Error(\"boom\")");
    builder.addLayer(kComp, failing);
    RenderItem clip = item(kComp, FormatPngSequence);
    clip.settings.range = RangeCustom;
    clip.settings.customEnd = 0.1;

    const Outcome outcome = render(clip, path(QStringLiteral("w.png")), context());
    ASSERT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
    // Named as the user knows the layer, not by its id.
    const QStringList warnings = outcome.log.filter(QStringLiteral("Warning: Expression error in layer \"Target\", "
                                                                   "transform.opacity: "));
    ASSERT_EQ(warnings.size(), 1) << outcome.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("boom")));
    // The warning comes just before the final frame-summary line.
    EXPECT_EQ(outcome.log.indexOf(warnings.first()), outcome.log.size() - 2);
}

TEST_F(ItemRender, FailuresBeforeTheFirstFrameWriteNothing)
{
    model::ProjectData data = builder.snapshot().data();
    // A sample rate that the writer rejects, so it fails when opening.
    data.settings.sampleRate = 7000;
    const model::ProjectSnapshot slowAudio(std::make_shared<const model::ProjectData>(data));

    const struct
    {
        const char* name;
        model::Id comp;
        const model::ProjectSnapshot* snapshot;
        QStringList log;
        int started;
    } cases[] = {
        {"composition gone", 99, nullptr, {QStringLiteral("Error: The composition no longer exists.")}, 0},
        {"writer refuses",
         kNtscComp,
         &slowAudio,
         {QStringLiteral("Error: The sample rate 7000 Hz is not supported.")},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.started = 0;
        QTemporaryDir folder;
        const Outcome outcome =
            render(item(c.comp, FormatWav), folder.filePath(QStringLiteral("a/x.wav")), context(), c.snapshot);
        EXPECT_EQ(outcome.status, StatusFailed);
        EXPECT_EQ(events.started, c.started);
        if (c.started == 0) {
            EXPECT_EQ(outcome.log, c.log);
            EXPECT_TRUE(outcome.outputPath.isEmpty());
            EXPECT_EQ(outcome.framesTotal, 0);
            // A failure before any output is chosen creates no folder.
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("a"))));
        } else {
            EXPECT_EQ(outcome.log.last(), c.log.last());
            // Once started, the writer's refusal still leaves no file at the output path.
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("a/x.wav"))));
        }
    }
}

// Frames go to the pool before the encoder opens; when it refuses, they must be over before the item reports.
TEST_F(ItemRender, AVideoWriterThatCannotOpenFailsAfterItsFramesInFlightEnd)
{
    model::ProjectData data = builder.snapshot().data();
    data.settings.sampleRate = 7000;
    const model::ProjectSnapshot slowAudio(std::make_shared<const model::ProjectData>(data));

    std::atomic<int> running{0};
    std::atomic<int> rendered{0};
    ItemRenderContext ctx = context();
    ctx.framesInFlight = 3;
    ctx.renderFrame = [&](const render::RenderRequest& request) {
        ++running;
        // Long enough that a frame still rendering when the item returns would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        render::RenderResult result;
        result.image = levelFrame(frameAt30(request));
        ++rendered;
        --running;
        return result;
    };
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("loud.mp4"));

    // The audio composition makes the MP4 carry an audio track, which the 7000 Hz rate makes the
    // writer refuse.
    const Outcome outcome = render(item(kAudioComp, FormatMp4), file, ctx, &slowAudio);
    EXPECT_EQ(outcome.status, StatusFailed);
    EXPECT_EQ(outcome.framesDone, 0);
    EXPECT_EQ(outcome.log.last(), QStringLiteral("Error: The sample rate 7000 Hz is not supported."));
    // No frame may still be rendering when renderItem returns.
    EXPECT_EQ(running.load(), 0);
    // No more than the three frames in flight may be rendered before the refusal stops the item.
    EXPECT_LE(rendered.load(), 3);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

namespace repeated_frames {

constexpr model::Id kRepeatComp = 40;
constexpr model::Id kRepeatSolid = 41;
constexpr model::Id kRepeatLayer = 42;

// Returns an empty vector if the file cannot be opened, so callers' size checks fail. The cache is
// off so that each frame is decoded from this file rather than served from frames read from an
// earlier one.
std::vector<core::FrameBuffer> decodedRepeatFrames(const QString& path, int count)
{
    std::vector<core::FrameBuffer> frames;
    media::VideoReader reader;
    if (!reader.open(path))
        return frames;
    media::ReadOptions options;
    options.useCache = false;
    for (int i = 0; i < count; ++i)
        frames.push_back(reader.readFrame(i, options).frame);
    return frames;
}

// Adds a composition in which a small blue solid moves for half a second and then stands still,
// and renders it with repeating turned on or off.
class RepeatedFrames : public ItemRender
{
protected:
    RepeatedFrames()
    {
        // Registers the built-in effects, which the noise case creates by name.
        effects::registerBuiltInEffects();
        builder.addSolid(kRepeatSolid, QStringLiteral("Blue"), QSize(16, 16), Qt::blue);
        // 30 frames: the solid moves for the first half second, then stands still.
        builder.addComposition(kRepeatComp, QStringLiteral("Settles"), QSize(64, 36), 1.0);
        moving = test::solidLayer(kRepeatLayer, kRepeatSolid, QPointF(8, 18));
        // The position goes from x 8 to x 48 between 0 and 0.5 s and then holds at 48.
        model::findMutableProperty(moving.transform, u"position")
            ->setKeyframes({test::key(0, QPointF(8, 18)), test::key(0.5, QPointF(48, 18))});
    }

    // Renders the composition with this layer over the red one to H.264; how many frames repeated the one before.
    qint64 renderRepeats(const model::Layer& layer, const QString& name, bool repeat, int framesInFlight)
    {
        // Clears the layers left by the previous call before adding the layer under test and the
        // red solid (id 43).
        builder.composition(kRepeatComp).layers.clear();
        builder.addLayer(kRepeatComp, layer);
        builder.addLayer(kRepeatComp, test::solidLayer(43, kSolid, QPointF(32, 18)));
        ItemRenderContext ctx = context();
        ctx.framesInFlight = framesInFlight;
        ctx.repeatIdenticalFrames = repeat;
        // Starts at -1 so that a render which never sets the count stands out.
        qint64 repeated = -1;
        ctx.framesRepeated = &repeated;
        const Outcome outcome = render(item(kRepeatComp, FormatMp4), path(name), ctx);
        EXPECT_EQ(outcome.status, StatusDone) << outcome.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(outcome.framesDone, 30);
        return repeated;
    }

    model::Layer moving;
};

TEST_F(RepeatedFrames, FramesStillAfterTheMoveAreWrittenAgainAndDecodeTheSame)
{
    // Frame 15 (0.5 s) is the first still one; 16 to 29 repeat it.
    EXPECT_EQ(renderRepeats(moving, QStringLiteral("plain.mp4"), false, 3), 0);
    // Frame 15 is the first still frame, so frames 16 to 29 (14 of them) repeat; a single frame in
    // flight gives the same count as three.
    EXPECT_EQ(renderRepeats(moving, QStringLiteral("repeat.mp4"), true, 3), 14);
    EXPECT_EQ(renderRepeats(moving, QStringLiteral("serial.mp4"), true, 1), 14);

    const std::vector<core::FrameBuffer> want = decodedRepeatFrames(path(QStringLiteral("plain.mp4")), 30);
    ASSERT_EQ(want.size(), 30u);
    for (const char* name : {"repeat.mp4", "serial.mp4"}) {
        SCOPED_TRACE(name);
        const std::vector<core::FrameBuffer> got = decodedRepeatFrames(path(QString::fromLatin1(name)), 30);
        ASSERT_EQ(got.size(), 30u);
        for (size_t i = 0; i < 30; ++i) {
            ASSERT_FALSE(got[i].isNull()) << i;
            ASSERT_EQ(got[i].size(), want[i].size()) << i;
            // The decoded pictures must match the plain render byte for byte, at 4 floats per
            // pixel, so repeated frames change nothing a viewer would see.
            EXPECT_EQ(
                std::memcmp(got[i].constData(), want[i].constData(), size_t(got[i].pixelCount()) * 4 * sizeof(float)),
                0)
                << "frame " << i;
        }
    }
}

TEST_F(RepeatedFrames, NoFrameRepeatsWhereTheRendererCannotSeeTheChange)
{
    model::Layer still = test::solidLayer(kRepeatLayer, kRepeatSolid, QPointF(8, 18));
    // Copies the still layer with one transform property driven by an enabled expression.
    const auto withExpression = [&](const char16_t* property, const char* expression) {
        model::Layer layer = still;
        model::Property* p = model::findMutableProperty(layer.transform, QStringView(property));
        p->expression = QString::fromLatin1(expression);
        p->expressionEnabled = true;
        return layer;
    };
    model::Layer noisy = still;
    // The noise effect is added with its default settings.
    model::Effect noise = model::schema::makeEffect(QStringLiteral("fy.noise"));
    noise.id = 44;
    noisy.effects = {noise};
    const struct
    {
        const char* name;
        model::Layer layer;
    } cases[] = {
        {"time", withExpression(u"opacity", "time < 100 ? 100 : 0")},
        {"wiggle", withExpression(u"position", "wiggle(2, 4)")},
        {"noise", noisy},
    };
    // The same layer without them does repeat, so only what each adds stops it.
    EXPECT_EQ(renderRepeats(still, QStringLiteral("still.mp4"), true, 3), 29);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A time-dependent expression, a wiggle or a noise effect each rule out every repeat, even
        // where the picture would come out the same.
        EXPECT_EQ(renderRepeats(c.layer, QStringLiteral("%1.mp4").arg(QLatin1String(c.name)), true, 3), 0);
    }
}

} // namespace repeated_frames
} // namespace render_item_render_test
