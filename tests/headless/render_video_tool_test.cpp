/*
 * Tests for the headless render_video tool, driven through a session over a small generated
 * project. Each test calls the tool and checks the JSON answer, the files written into a temporary
 * folder, and often ffprobe's reading of those files. A recurring check is that the project's own
 * render queue entry is still there and still clean afterwards. HeldRender replaces the queue's
 * per-item work with a loop the test controls, so a run can be kept going while a test starts,
 * stops or cancels it. Other tests cover deferred renders inside batches, and footage that is
 * moved or replaced on disk between renders.
 */
#include "headless/picture_result.h"
#include "headless/render_video_output.h"
#include "headless/session.h"
#include "services/render_item.h"
#include "services/render_queue.h"
#include "services/render_queue_p.h"
#include "services/session.h"
#include "support/headless_session.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace render_video_tool_test {

using qv::headless::Session;
using qv::services::RenderItem;
using qv::services::RenderQueue;
using qv::test::jsonObject;

namespace {

// Item ids passed to the project builder. kSolid is shared by every composition built here, and
// kTone is the audio footage that only addSoundComposition adds.
constexpr qv::model::Id kComp = 1;
constexpr qv::model::Id kSolid = 2;
constexpr qv::model::Id kWideComp = 3;
constexpr qv::model::Id kTone = 4;
constexpr qv::model::Id kSoundComp = 5;

// Expected paths go through this before they are compared with the paths in answers, so the
// comparisons also hold where the native separator is a backslash.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Stands in for rendering an item until released; honours a stop only when asked to.
struct HeldRender
{
    // Set by the test to let the held item end as done. It is atomic because the loop in hold()
    // reads it while the test thread writes it.
    std::atomic<bool> release{false};
    // When false, the loop ignores d.stop, so a run keeps going after queue().stop() until release
    // is set.
    std::atomic<bool> honourStop{true};

    // The override captures this, so the HeldRender must outlive every run that uses it. Tests
    // therefore set release and wait for the run to finish before it goes out of scope.
    void hold(RenderQueue& queue)
    {
        setRunItemOverride(queue, [this](auto& d, const RenderItem&, int, int) {
            qv::services::Outcome outcome;
            // Polls once a millisecond. It leaves on release, or on a stop request only while
            // honourStop is set.
            while (!release && !(honourStop && d.stop))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Release wins: if both release and a stop have been seen, the item still counts as
            // done.
            outcome.status = release ? qv::services::StatusDone : qv::services::StatusStopped;
            return outcome;
        });
    }
};

// Each test gets a fresh temporary folder for its outputs and a project with two compositions,
// Main and Wide, both holding the red solid.
class RenderVideoTool : public qv::test::HeadlessSessionTest
{
protected:
    void SetUp() override
    {
        // Every output path is built under dir, so the test cannot go on without it.
        ASSERT_TRUE(dir.isValid());
        qv::test::ProjectBuilder builder;
        // The red solid, anchored at its corner, covers the left half of a 64 x 36 composition, one second at 30 fps.
        builder.addSolid(kSolid, QStringLiteral("Red"), QSize(32, 36), Qt::red);
        builder.addComposition(kComp, QStringLiteral("Main"), QSize(64, 36), 1.0);
        builder.addLayer(kComp, qv::test::solidLayer(10, kSolid));
        // Wide is 640 x 360 over two seconds, the heavier render that the time-limit test uses.
        builder.addComposition(kWideComp, QStringLiteral("Wide"), QSize(640, 360), 2.0);
        builder.addLayer(kWideComp, qv::test::solidLayer(11, kSolid));
        load(builder);
    }

    // The session's render queue. render_video works through it, and tests compare its JSON before
    // and after a call.
    RenderQueue& queue() { return *session.services()->renderQueue(); }

    // Only joins the name onto the temporary folder; nothing is created on disk.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Adds "Sound": the red solid over a tone that plays for the whole second, so its renders carry audio.
    void addSoundComposition()
    {
        // The tone is written to disk first, because the footage item below points at this file.
        qv::test::AudioFixture tone;
        tone.seconds = 1.0;
        ASSERT_TRUE(qv::test::writeAudio(path(QStringLiteral("tone.wav")), tone));
        qv::test::ProjectBuilder builder;
        // The project is rebuilt from scratch, not extended. Main is added again so cases can use
        // either Main or Sound, while Wide is left out.
        builder.addSolid(kSolid, QStringLiteral("Red"), QSize(32, 36), Qt::red);
        builder.addComposition(kComp, QStringLiteral("Main"), QSize(64, 36), 1.0);
        builder.addLayer(kComp, qv::test::solidLayer(10, kSolid));
        qv::model::Item& item =
            builder.addFootage(kTone, QStringLiteral("tone.wav"), QSize(), 1.0, qv::model::FootageKindAudio);
        // The builder gets only the file name. The absolute path, and the channel count and rate
        // that the fixture wrote, are set on the item afterwards.
        item.footage.path = path(QStringLiteral("tone.wav"));
        item.footage.audioChannels = tone.channels;
        item.footage.audioSampleRate = tone.sampleRate;
        builder.addComposition(kSoundComp, QStringLiteral("Sound"), QSize(64, 36), 1.0);
        builder.addLayer(kSoundComp, qv::test::solidLayer(12, kSolid));
        builder.addLayer(kSoundComp, qv::test::makeTestLayer(qv::model::LayerTypeAudio, 13, kTone));
        load(builder);
    }

    // render_video on the composition "Main" with the output path in the test's folder.
    Session::Result render(const QString& name, QJsonObject arguments = {})
    {
        // A comp the caller gave is kept. The output path is always replaced by one inside the
        // test's folder.
        if (!arguments.contains(QLatin1String("comp")))
            arguments.insert(QStringLiteral("comp"), QStringLiteral("Main"));
        arguments.insert(QStringLiteral("output_path"), path(name));
        return session.call(QStringLiteral("render_video"), arguments);
    }

    // A queue entry of the project's own, saved and clean, that every render must leave in place.
    QJsonArray keepOwnItem()
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_NE(queue().addComposition(kComp, QStringLiteral("GIF"), QStringLiteral("mine")), 0);
        // Marks the queue saved, so a later isModified() check catches any change a render leaves
        // behind.
        queue().setClean();
        // The snapshot that later toJson() calls are compared against.
        return queue().toJson();
    }

    QTemporaryDir dir;
};

} // namespace

// Each known extension maps to one template. Any other extension, including an empty one, falls
// back to H.264 High Quality.
TEST(RenderVideoTemplates, TheExtensionPicksTheTemplate)
{
    const struct
    {
        const char* extension;
        const char* name;
    } cases[] = {
        {"mov", "ProRes 422"},
        {"png", "PNG Sequence + Alpha"},
        {"gif", "GIF"},
        {"wav", "WAV"},
        {"mp4", "H.264 High Quality"},
        {"m4v", "H.264 High Quality"},
        {"", "H.264 High Quality"},
        {"webm", "H.264 High Quality"},
        // Compared exactly: the caller lower-cases.
        {"MOV", "H.264 High Quality"},
    };
    // The extension is streamed as the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(qv::headless::templateForExtension(QLatin1String(c.extension)), QLatin1String(c.name)) << c.extension;
}

// Every bad argument is refused with its exact message and no value. The queue, its clean state
// and the output folder are all left untouched.
TEST_F(RenderVideoTool, RefusesBadArgumentsBeforeTouchingTheQueue)
{
    // The project's own clean entry is the baseline checked at the end of the test.
    const QJsonArray own = keepOwnItem();
    // The rows go through the arguments in turn: output_path, overwrite, output and its gif
    // object, template, settings, and the start/end range against the one-second composition. The
    // three range rows show start after end, an end past the composition, and an empty range.
    const struct
    {
        const char* arguments;
        const char* error;
    } cases[] = {
        {R"({"comp": "Main", "output_path": "  "})",
         "\"output_path\" is the file to write, e.g. \"D:/Out/title.mp4\"."},
        {R"({"comp": "Main", "output_path": 3})", "\"output_path\" must be text."},
        {R"({"comp": "Main", "output_path": "a.mp4", "overwrite": "yes"})", "\"overwrite\" must be true or false."},
        {R"({"comp": "Main", "output_path": "a.mp4", "output": 3})",
         "\"output\" is an object such as {\"format\": \"mov\", \"codec\": \"prores422\"}."},
        {R"({"comp": "Main", "output_path": "a.mp4", "output": {"fps": 3}})",
         "Unknown key \"fps\" in \"output\". Accepted keys: format, codec, quality, bitRate, alpha, audio, audioCodec, "
         "audioBitRate, jpegQuality, sixteenBit, gif, resize, resizeWidth, resizeHeight."},
        {R"({"comp": "Main", "output_path": "a.mp4", "output": {"codec": "vp9"}})",
         "output: codec: unknown value \"vp9\""},
        {R"({"comp": "Main", "output_path": "a.gif", "output": {"gif": 3}})",
         "\"output.gif\" is an object: {palette, dither, colors, loopCount, alphaThreshold}."},
        {R"({"comp": "Main", "output_path": "a.gif", "output": {"gif": {"colours": 8}}})",
         "Unknown key \"colours\" in \"output.gif\". Accepted keys: palette, dither, colors, loopCount, "
         "alphaThreshold."},
        {R"({"comp": "Main", "output_path": "a.mp4", "template": "Nope"})",
         "There is no output template \"Nope\". Templates: H.264 High Quality, H.264 Web 1080p, HEVC, ProRes 422, "
         "ProRes 4444 + Alpha, PNG Sequence + Alpha, GIF, WAV."},
        {R"({"comp": "Main", "output_path": "a.mp4", "settings": "half"})",
         "\"settings\" is an object such as {\"resolution\": \"half\", \"range\": \"entire\"}."},
        {R"({"comp": "Main", "output_path": "a.mp4", "settings": {"resolution": "auto"}})",
         "settings: resolution: unknown value \"auto\""},
        {R"({"comp": "Main", "output_path": "a.mp4", "settings": {"frameRate": 500}})",
         "settings: \"frameRate\" must be between 1 and 240 frames per second"},
        {R"({"comp": "Main", "output_path": "a.mp4", "start": 2, "end": 1})",
         "The range must lie inside the composition (0 to 1 s) with \"start\" before \"end\"."},
        {R"({"comp": "Main", "output_path": "a.mp4", "end": 1.5})",
         "The range must lie inside the composition (0 to 1 s) with \"start\" before \"end\"."},
        {R"({"comp": "Main", "output_path": "a.mp4", "start": 0.5, "end": 0.5})",
         "The range must lie inside the composition (0 to 1 s) with \"start\" before \"end\"."},
    };
    for (const auto& c : cases) {
        // call() is given the raw JSON text, so the output_path from the row is used as written
        // and not replaced by render().
        const Session::Result result = call("render_video", c.arguments);
        EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.arguments;
        // A refusal carries an error and an empty value, never both.
        EXPECT_TRUE(result.value.isEmpty());
    }

    // The readers' own messages surface with the key they came from.
    EXPECT_TRUE(render(QStringLiteral("a.mp4"), jsonObject(R"({"settings": {"customStart": "soon"}})"))
                    .error.startsWith(QLatin1String("settings.customStart: ")));
    // Only the prefix is fixed; the rest is the reader's own wording.
    EXPECT_TRUE(render(QStringLiteral("a.mp4"), jsonObject(R"({"start": "soon"})"))
                    .error.startsWith(QLatin1String("\"start\": ")));

    // Nothing was queued, nothing was marked modified, and no file or folder was made.
    EXPECT_EQ(queue().toJson(), own);
    EXPECT_FALSE(queue().isModified());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(RenderVideoTool, AnImageSequenceAnswersItsPatternAndFirstFile)
{
    QList<QPair<double, QString>> progress;
    // Collects every progress report for the checks at the end of the test.
    session.setProgressHandler([&](double fraction, const QString& message) { progress.append({fraction, message}); });

    // The folder does not exist yet; the render makes it.
    const Session::Result result = render(QStringLiteral("frames/shot.png"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QJsonObject& answer = result.value;
    // A .png path picks PNG Sequence + Alpha. The answer gives the numbered pattern, with five #
    // standing for the frame digits, and the first file separately.
    EXPECT_EQ(answer.value("path").toString(), native(path("frames/shot_[#####].png")));
    // toInt(-1) makes a missing key fail the check instead of passing as 0.
    EXPECT_EQ(answer.value("firstFrameNumber").toInt(-1), 0);
    EXPECT_EQ(answer.value("firstFile").toString(), native(path("frames/shot_00000.png")));
    EXPECT_EQ(answer.value("comp").toInt(), int(kComp));
    // One second at 30 fps gives 30 frames, numbered 00000 to 00029.
    EXPECT_EQ(answer.value("frames").toInt(), 30);
    EXPECT_EQ(answer.value("frameRate"), QJsonValue(30));
    EXPECT_EQ(answer.value("duration").toDouble(), 1.0);
    EXPECT_EQ(answer.value("size").toArray(), (QJsonArray{64, 36}));
    // With nothing dropped there are no warnings, and a sequence answer has no single byte count.
    EXPECT_FALSE(answer.contains("bytes"));
    EXPECT_FALSE(answer.contains("warnings"));
    // Only checked to be present and non-negative, since the time taken varies from run to run.
    EXPECT_GE(answer.value("elapsedSeconds").toDouble(-1), 0.0);

    // Sorting by name is frame order because the numbers are zero-padded.
    const QStringList files = QDir(path("frames")).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 30) << files.join(' ').toStdString();
    EXPECT_EQ(files.first(), QStringLiteral("shot_00000.png"));
    EXPECT_EQ(files.last(), QStringLiteral("shot_00029.png"));
    // The template keeps alpha: red where the solid is, clear beside it.
    const QImage first(path("frames/shot_00000.png"));
    ASSERT_EQ(first.size(), QSize(64, 36));
    // (5, 5) lies in the solid's 32-pixel-wide left half, and (50, 30) in the uncovered right
    // half.
    EXPECT_EQ(first.pixelColor(5, 5), QColor(255, 0, 0, 255));
    EXPECT_EQ(first.pixelColor(50, 30).alpha(), 0);

    ASSERT_FALSE(progress.isEmpty());
    // The last report is the whole render: fraction 1.0 and "frame 30 of 30", with a rate given to
    // one decimal place.
    EXPECT_EQ(progress.last().first, 1.0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^frame 30 of 30 \\(\\d+\\.\\d fps\\)$"))
                    .match(progress.last().second)
                    .hasMatch())
        << progress.last().second.toStdString();
    // Each report, not only the last, stays within (0, 1].
    for (const auto& [fraction, message] : progress)
        EXPECT_TRUE(fraction > 0.0 && fraction <= 1.0) << message.toStdString();
}

// A frameRate of 15 halves the frame count of the one-second composition. With useCompFrameRate
// set, the composition's 30 fps wins over it.
TEST_F(RenderVideoTool, TheFrameRateSettingRendersAtItsOwnRateUnlessTheCompositionsIsAsked)
{
    const Session::Result own = render(QStringLiteral("slow/s.png"), jsonObject(R"({"settings": {"frameRate": 15}})"));
    ASSERT_TRUE(own.ok()) << own.error.toStdString();
    EXPECT_EQ(own.value.value("frames").toInt(), 15);
    EXPECT_EQ(own.value.value("frameRate"), QJsonValue(15));
    // Fifteen files on disk show the frames were really rendered at that rate, not only reported
    // as such.
    EXPECT_EQ(QDir(path("slow")).entryList(QDir::Files).size(), 15);

    const Session::Result comp = render(QStringLiteral("comp/s.png"),
                                        jsonObject(R"({"settings": {"frameRate": 15, "useCompFrameRate": true}})"));
    ASSERT_TRUE(comp.ok()) << comp.error.toStdString();
    EXPECT_EQ(comp.value.value("frames").toInt(), 30);
    EXPECT_EQ(comp.value.value("frameRate"), QJsonValue(30));
}

// jpg is not in the extension table, yet the answer names a JPEG Sequence.
TEST_F(RenderVideoTool, AJpegPathMakesAJpegSequenceWithoutATemplate)
{
    // 0 to 0.1 s at 30 fps gives 3 frames, files 00000 to 00002.
    const Session::Result result = render(QStringLiteral("still.jpg"), jsonObject(R"({"start": 0, "end": 0.1})"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value.value("output").toString(), QStringLiteral("JPEG Sequence"));
    EXPECT_EQ(result.value.value("path").toString(), native(path("still_[#####].jpg")));
    EXPECT_EQ(result.value.value("frames").toInt(), 3);
    EXPECT_TRUE(QFileInfo::exists(path("still_00002.jpg")));
    EXPECT_EQ(QImage(path("still_00000.jpg")).size(), QSize(64, 36));
}

TEST_F(RenderVideoTool, ContainersFollowTheModuleAndAreReadBackByFfprobe)
{
    // Each row gives the name asked for, the file actually written, and the codec under which
    // ffprobe or the encoder name should show it.
    const struct
    {
        const char* name;
        const char* extra;
        const char* written;
        const char* codec;  // as ffprobe names it
        const char* output; // how the answer's "output" begins
        bool probe;         // ffprobe is slow to start; the answer's encoder stands in where the module is the point
    } cases[] = {
        {"title.mp4", R"({"template": "GIF"})", "title.gif", "gif", "Animated GIF", true},
        // webm is no extension the module knows, so it stays in the name.
        {"clip.webm", "{}", "clip.webm.mp4", "h264", "MP4, H.264", true},
        {"title.mov", "{}", "title.mov", "prores", "MOV, ProRes 422", true},
        // A format alone starts from H.264 and takes the format's first codec; the module has no template then.
        {"other.mp4", R"({"output": {"format": "mov"}})", "other.mov", "prores", "MOV, ProRes 422", false},
        // A codec the format cannot hold becomes the format's own.
        {"fixed.mp4", R"({"output": {"format": "mp4", "codec": "prores4444"}})", "fixed.mp4", "libx264", "MP4, H.264",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject arguments = jsonObject(c.extra);
        // end 0.2 s at 30 fps gives 6 frames in every row.
        arguments.insert(QStringLiteral("end"), 0.2);
        const Session::Result result = render(QLatin1String(c.name), arguments);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        const QJsonObject& answer = result.value;
        // The written file can differ from the name asked for: with the GIF template, title.mp4
        // becomes title.gif.
        const QString written = path(QLatin1String(c.written));
        EXPECT_EQ(answer.value("path").toString(), native(written));
        EXPECT_EQ(answer.value("frames").toInt(), 6);
        // A single file reports its exact size, and it must not be empty.
        EXPECT_EQ(answer.value("bytes").toInteger(), QFileInfo(written).size());
        EXPECT_GT(answer.value("bytes").toInteger(), 0);
        // Only sequences name a first file.
        EXPECT_FALSE(answer.contains("firstFile"));
        EXPECT_TRUE(answer.value("output").toString().startsWith(QLatin1String(c.output)))
            << answer.value("output").toString().toStdString();

        // Rows that skip ffprobe match the expected codec against the answer's encoder name
        // instead, for example libx264 for the fixed row.
        if (!c.probe) {
            EXPECT_TRUE(answer.value("encoder").toString().contains(QLatin1String(c.codec)))
                << answer.value("encoder").toString().toStdString();
            continue;
        }
        // -count_frames makes ffprobe decode the stream, so nb_read_frames counts the frames
        // actually stored.
        const QJsonObject video =
            qv::test::ffprobeStream(qv::test::ffprobe(written, {QStringLiteral("-count_frames")}), "video");
        EXPECT_EQ(video.value("codec_name").toString(), QLatin1String(c.codec));
        EXPECT_EQ(video.value("width").toInt(), 64);
        EXPECT_EQ(video.value("height").toInt(), 36);
        // ffprobe gives counts as strings.
        EXPECT_EQ(video.value("nb_read_frames").toString(), QStringLiteral("6"));
        // ffprobe names the stream h264, so the answer's encoder name is checked separately for
        // libx264.
        if (QLatin1String(c.codec) == QLatin1String("h264")) {
            EXPECT_TRUE(answer.value("encoder").toString().contains(QLatin1String("libx264")))
                << answer.value("encoder").toString().toStdString();
        }
    }
}

// Only Sound's tone produces audio. The answer's stream list must match what ffprobe finds in each
// file.
TEST_F(RenderVideoTool, TheAnswerNamesOnlyTheStreamsTheFileHolds)
{
    // Rebuilds the project with Sound beside Main.
    addSoundComposition();
    const struct
    {
        const char* name;
        const char* extra;
        const char* output;
        QJsonArray streams;
        const char* audioCodec; // as ffprobe names it; empty: the file has no audio stream
    } cases[] = {
        // The templates ask for audio, but "Main" has nothing audible, so the writer adds no audio stream.
        {"silent.mp4", R"({"comp": "Main"})", "MP4, H.264", {"video"}, ""},
        {"silent.mov", R"({"comp": "Main"})", "MOV, ProRes 422", {"video"}, ""},
        {"sound.mp4", R"({"comp": "Sound"})", "MP4, H.264, AAC", {"video", "audio"}, "aac"},
        {"sound.mov", R"({"comp": "Sound"})", "MOV, ProRes 422, PCM", {"video", "audio"}, "pcm_s16le"},
        // A WAV always has its audio, silence included, and never a picture.
        {"silent.wav", R"({"comp": "Main"})", "WAV", {"audio"}, "pcm_s16le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject arguments = jsonObject(c.extra);
        // 0.5 s gives 15 frames at 30 fps and half of the tone.
        arguments.insert(QStringLiteral("end"), 0.5);
        const Session::Result result = render(QLatin1String(c.name), arguments);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        const QJsonObject& answer = result.value;
        EXPECT_EQ(answer.value("output").toString(), QLatin1String(c.output));
        EXPECT_EQ(answer.value("streams").toArray(), c.streams);

        // A file with no audio stream yields an empty object, so its codec name is empty and
        // matches the rows' empty string.
        const QJsonObject probe = qv::test::ffprobe(path(QLatin1String(c.name)));
        const QJsonObject audio = qv::test::ffprobeStream(probe, "audio");
        const bool video = !qv::test::ffprobeStream(probe, "video").isEmpty();
        EXPECT_EQ(audio.value("codec_name").toString(), QLatin1String(c.audioCodec));
        EXPECT_EQ(video, c.streams.contains(QStringLiteral("video")));
        // The answer describes audio only when the file holds an audio stream.
        if (audio.isEmpty()) {
            EXPECT_FALSE(answer.contains("audio"));
        } else {
            const QJsonObject told = answer.value("audio").toObject();
            // ffprobe gives the sample rate as text.
            EXPECT_EQ(told.value("sampleRate").toInt(), audio.value("sample_rate").toString().toInt());
            EXPECT_EQ(told.value("channels").toInt(), audio.value("channels").toInt());
            // The reported audio duration is allowed 0.05 s either side of the half second.
            EXPECT_NEAR(told.value("duration").toDouble(), 0.5, 0.05);
        }
        if (video) {
            EXPECT_EQ(answer.value("frames").toInt(), 15);
            EXPECT_EQ(answer.value("size").toArray(), (QJsonArray{64, 36}));
        } else {
            EXPECT_EQ(answer.value("frames").toInt(-1), 0);
            EXPECT_EQ(answer.value("size").toArray(), (QJsonArray{0, 0}));
        }
        EXPECT_EQ(answer.value("duration").toDouble(), 0.5);
    }
}

TEST_F(RenderVideoTool, AlphaThatCannotBeWrittenIsReportedNotDropped)
{
    // The message is filled in with each format's own name and lists the formats that do keep
    // alpha.
    const QString dropped = QStringLiteral("Warning: \"alpha\" was not kept: %1 has no alpha channel. Formats that "
                                           "keep alpha: PNG Sequence, TIFF Sequence, Animated GIF (on or off per "
                                           "pixel), and MOV with ProRes 4444 or Animation.");
    const struct
    {
        const char* name;
        const char* extra;
        QString warning; // empty: alpha is written and nothing is said
    } cases[] = {
        {"flat.mp4", R"({"output": {"alpha": true}})", dropped.arg(QLatin1String("MP4 with H.264"))},
        {"flat.mov", R"({"output": {"alpha": true}})", dropped.arg(QLatin1String("MOV with ProRes 422"))},
        {"flat.jpg", R"({"output": {"alpha": true}})", dropped.arg(QLatin1String("JPEG Sequence"))},
        {"flat.wav", R"({"output": {"alpha": true}})", dropped.arg(QLatin1String("WAV"))},
        {"kept.mov", R"({"output": {"alpha": true, "codec": "prores4444"}})", QString()},
        {"kept.tif", R"({"output": {"alpha": true}})", QString()},
        // The template's own alpha, lost to a format the caller chose, was not asked for in this call.
        {"plain.png", R"({"template": "PNG Sequence + Alpha", "output": {"format": "jpegSequence"}})", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject arguments = jsonObject(c.extra);
        // A tenth of a second, three frames, keeps each of these renders short.
        arguments.insert(QStringLiteral("end"), 0.1);
        const Session::Result result = render(QLatin1String(c.name), arguments);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        // A missing warnings key gives an empty array, which the empty-warning rows expect.
        const QJsonArray warnings = result.value.value("warnings").toArray();
        if (c.warning.isEmpty())
            EXPECT_TRUE(warnings.isEmpty()) << qv::test::compactJson(warnings).toStdString();
        else
            EXPECT_EQ(warnings, QJsonArray{c.warning});
    }

    // The file says the same: H.264 has no alpha plane, ProRes 4444 keeps one.
    const auto pixelFormat = [this](const char* name) {
        // Reads the pix_fmt that ffprobe reports for the video stream of a file written above.
        return qv::test::ffprobeStream(qv::test::ffprobe(path(QLatin1String(name))), "video")
            .value("pix_fmt")
            .toString();
    };
    // Pixel formats that carry an alpha plane have names containing yuva.
    EXPECT_FALSE(pixelFormat("flat.mp4").contains(QLatin1String("yuva"))) << pixelFormat("flat.mp4").toStdString();
    EXPECT_TRUE(pixelFormat("kept.mov").contains(QLatin1String("yuva"))) << pixelFormat("kept.mov").toStdString();
}

TEST_F(RenderVideoTool, RepeatedWavRendersNumberTheFileAndLeaveTheQueueAsItWas)
{
    const QJsonArray own = keepOwnItem();
    // The second half of Main, reused by all three renders.
    const QJsonObject half = jsonObject(R"({"start": 0.5, "end": 1})");

    const Session::Result first = render(QStringLiteral("a.wav"), half);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.value.value("path").toString(), native(path("a.wav")));
    EXPECT_EQ(first.value.value("output").toString(), QStringLiteral("WAV"));
    // A WAV has no frames, but its duration is the range: 1 - 0.5 s.
    EXPECT_EQ(first.value.value("frames").toInt(-1), 0);
    EXPECT_EQ(first.value.value("duration").toDouble(), 0.5);
    EXPECT_EQ(first.value.value("bytes").toInteger(), QFileInfo(path("a.wav")).size());
    const QJsonObject audio = qv::test::ffprobeStream(qv::test::ffprobe(path("a.wav")), "audio");
    const int rate = audio.value("sample_rate").toString().toInt();
    ASSERT_GT(rate, 0);
    // The test treats duration_ts as a count of samples, so half a second is rate / 2, for example
    // 24000 at 48000 Hz.
    EXPECT_EQ(audio.value("duration_ts").toInteger(), rate / 2);
    // The render's own queue entry is gone again and the saved state is kept.
    EXPECT_EQ(queue().toJson(), own);
    EXPECT_FALSE(queue().isModified());

    // Without overwrite the existing a.wav is kept, and the new file takes the suffix _1.
    const Session::Result second = render(QStringLiteral("a.wav"), half);
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(second.value.value("path").toString(), native(path("a_1.wav")));
    EXPECT_TRUE(QFileInfo::exists(path("a_1.wav")));

    // With overwrite true the render writes a.wav itself, so no a_2.wav appears.
    QJsonObject replace = half;
    replace.insert(QStringLiteral("overwrite"), true);
    const Session::Result third = render(QStringLiteral("a.wav"), replace);
    ASSERT_TRUE(third.ok()) << third.error.toStdString();
    EXPECT_EQ(third.value.value("path").toString(), native(path("a.wav")));
    EXPECT_FALSE(QFileInfo::exists(path("a_2.wav")));

    EXPECT_EQ(queue().toJson(), own);
    EXPECT_FALSE(queue().isModified());
    EXPECT_FALSE(queue().isRunning());
}

// A render asked for while the queue runs is refused, and the running queue's entries are left as
// they were.
TEST_F(RenderVideoTool, ACallDuringARunLeavesTheQueueAlone)
{
    HeldRender held;
    held.hold(queue());
    // Gives the started run an item for the override to hold.
    keepOwnItem();
    ASSERT_TRUE(queue().start().ok());
    // The snapshot is taken during the run, for comparison after the refused call.
    const QJsonArray during = queue().toJson();

    EXPECT_EQ(render(QStringLiteral("a.wav")).error, QStringLiteral("A render is already running."));
    EXPECT_EQ(queue().toJson(), during);
    EXPECT_TRUE(queue().isRunning());

    // Released and waited for, so the run ends before held, which the override captures, goes out
    // of scope.
    held.release = true;
    EXPECT_TRUE(queue().waitForFinished(10000));
}

// With a 1 ms wait limit the render of Wide is stopped. No frame file remains, the run is over,
// and the queue is back to its own entry.
TEST_F(RenderVideoTool, TheTimeLimitStopsTheRenderAndWritesNothing)
{
    const QJsonArray own = keepOwnItem();
    // Set after keepOwnItem, so only the render is held to the limit.
    session.setRenderWaitLimitMs(1);
    QJsonObject arguments{{QStringLiteral("comp"), QStringLiteral("Wide")}};
    const Session::Result result = render(QStringLiteral("late/frame.png"), arguments);
    EXPECT_EQ(result.error, QStringLiteral("The render ran into the time limit and was stopped; nothing was written."));
    // entryList on a folder that does not exist is also empty, so this holds whether or not the
    // late folder was made.
    EXPECT_TRUE(QDir(path("late")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(queue().isRunning());
    EXPECT_EQ(queue().toJson(), own);
    EXPECT_FALSE(queue().isModified());
}

TEST_F(RenderVideoTool, ARunThatOutlivesTheStopGetsTheItemsBackWhenItEnds)
{
    const QJsonArray own = keepOwnItem();
    // Taken while the queue still holds the own clean entry, before it is cleared below.
    qv::headless::SavedRenderQueue saved(&queue());
    HeldRender held;
    // The held item ignores stop, so the run goes on after stop() below.
    held.honourStop = false;
    held.hold(queue());
    // The own entry is replaced by a single job of the test's making.
    queue().clear();
    RenderItem job;
    job.comp = kComp;
    job.path = path("job.wav");
    const qv::model::Id id = queue().insertItem(job);
    ASSERT_TRUE(queue().start().ok());
    // stop() only asks; the held loop keeps running.
    queue().stop();

    // Loading is refused while the run goes on; the queue must not pass for clean with only the job in it.
    EXPECT_FALSE(saved.restore());
    // The job stays, and both the queue and the services report modified, so the job-only queue is
    // never taken for the clean one.
    EXPECT_NE(queue().item(id), nullptr);
    EXPECT_TRUE(queue().isModified());
    EXPECT_TRUE(session.services()->isModified());

    // Once the run ends, the saved entries come back together with the clean state.
    held.release = true;
    ASSERT_TRUE(queue().waitForFinished(10000));
    EXPECT_EQ(queue().toJson(), own);
    EXPECT_FALSE(queue().isModified());
}

// Bad arguments are refused at the call inside a batch, while a good call is only recorded and
// runs after the commit.
TEST_F(RenderVideoTool, InsideABatchItIsCheckedAtOnceAndRendersAfterTheCommit)
{
    QJsonObject firstAnswer;
    QString refused;
    // A non-empty string returned from the callback becomes its error.
    const Session::Result batch = session.batch(QStringLiteral("Rename and render"), [&]() -> QString {
        // Refused at once, inside the batch, not deferred.
        const Session::Result bad = render(QStringLiteral("x.mp4"), jsonObject(R"({"output": {"codec": "vp9"}})"));
        refused = bad.error;
        // The path's {comp} token is filled when the render runs, after the rename below.
        QJsonObject arguments{{QStringLiteral("comp"), double(kComp)},
                              {QStringLiteral("output_path"), path(QStringLiteral("{comp}.wav"))}};
        const Session::Result deferred = session.call(QStringLiteral("render_video"), arguments);
        if (!deferred.ok())
            return deferred.error;
        // A good call answers at once, saying only that it is deferred.
        firstAnswer = deferred.value;
        // Renamed after the render was asked for. The written name shows that the render ran after
        // the rename.
        project().setItemName(kComp, QStringLiteral("Renamed"));
        return QString();
    });
    ASSERT_TRUE(batch.ok()) << batch.error.toStdString();
    EXPECT_EQ(refused, QStringLiteral("output: codec: unknown value \"vp9\""));
    EXPECT_EQ(firstAnswer,
              jsonObject(R"({"deferred": true, "note": "Rendered after the batch's edits are in place; the result is )"
                         R"(in \"after_commit\"."})"));
    // Each deferred render's answer is listed in the batch result's after_commit.
    const QJsonArray after = batch.value.value("after_commit").toArray();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.at(0).toObject().value("path").toString(), native(path("Renamed.wav")))
        << qv::test::compactJson(after.at(0)).toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("Renamed.wav")));
}

// Each end status maps to its own error. For a failure, the log's Warning and Error lines are
// joined with " | ", or the whole log is used when it has neither.
TEST_F(RenderVideoTool, EachEndOfARenderHasItsAnswer)
{
    const struct
    {
        qv::services::RenderStatus status;
        QStringList log;
        const char* error;
    } cases[] = {
        {qv::services::StatusFailed,
         {"Output: x.wav", "Warning: a layer is missing", "Encoder: pcm_s16le", "Error: the disk is full"},
         "The render failed. Warning: a layer is missing | Error: the disk is full"},
        // Without warnings the whole log tells what happened.
        {qv::services::StatusFailed, {"Output: x.wav", "it broke"}, "The render failed. Output: x.wav | it broke"},
        {qv::services::StatusSkipped, {}, "Not rendered: the output file exists."},
        {qv::services::StatusStopped, {}, "The render was stopped; nothing was written."},
    };
    for (const auto& c : cases) {
        // Each row installs a new override. Capturing c by reference is valid because the call
        // using it finishes within the same pass of the loop.
        setRunItemOverride(queue(), [&c](auto&, const RenderItem&, int, int) {
            qv::services::Outcome outcome;
            outcome.status = c.status;
            outcome.log = c.log;
            return outcome;
        });
        EXPECT_EQ(render(QStringLiteral("x.wav")).error, QLatin1String(c.error));
    }
    // However a render ends, its entry is taken out of the queue again.
    EXPECT_TRUE(queue().items().isEmpty());
}

// A cancel that arrives while the tool waits stops the render under way. Inside a batch, the
// deferred render after it does not start either.
TEST_F(RenderVideoTool, ACancelStopsTheRenderUnderWayAndTheDeferredOnesAfterIt)
{
    const QJsonArray own = keepOwnItem();
    HeldRender held;
    held.hold(queue());
    // Comes from inside the wait for the queue, as a client's cancellation does.
    QObject context;
    // context ties the connection to this test. The zero-time singleShot posts the cancel to the
    // queue's event loop, so it arrives while render() is waiting.
    QObject::connect(&queue(), &RenderQueue::queueStarted, &context,
                     [this] { QTimer::singleShot(0, &queue(), [this] { session.requestCancel(); }); });
    const QString cancelled = QStringLiteral("The render was cancelled; nothing was written.");

    // The held item honours stop, so the cancel ends it before a.wav is written.
    EXPECT_EQ(render(QStringLiteral("a.wav")).error, cancelled);
    EXPECT_FALSE(queue().isRunning());
    EXPECT_EQ(queue().toJson(), own);
    EXPECT_FALSE(QFileInfo::exists(path("a.wav")));

    // The cancel holds for the rest of the call: the second render of a batch does not start.
    session.clearCancel();
    const Session::Result batch = session.batch(QStringLiteral("Two renders"), [this]() -> QString {
        for (const char* name : {"b.wav", "c.wav"}) {
            const Session::Result deferred = render(QLatin1String(name));
            if (!deferred.ok())
                return deferred.error;
        }
        return QString();
    });
    ASSERT_TRUE(batch.ok()) << batch.error.toStdString();
    const QJsonArray after = batch.value.value("after_commit").toArray();
    // Both after_commit entries carry the same cancel error.
    ASSERT_EQ(after.size(), 2);
    for (const QJsonValue& entry : after)
        EXPECT_EQ(entry.toObject().value("error").toString(), cancelled);
    EXPECT_EQ(queue().toJson(), own);
}

// An open edit on the project makes render_video refuse, and nothing is written.
TEST_F(RenderVideoTool, RefusesInsideAnOpenEdit)
{
    project().beginBatch(QStringLiteral("Open"));
    EXPECT_EQ(render(QStringLiteral("a.wav")).error, QStringLiteral("render_video cannot run inside an open edit."));
    // Closes the edit opened above.
    project().cancelBatch();
    EXPECT_FALSE(QFileInfo::exists(path("a.wav")));
}

TEST_F(RenderVideoTool, AClipMovedAwayIsWarnedAboutAndSoundsAgainOnceBack)
{
    const QString clip = path(QStringLiteral("clip.mp4"));
    qv::test::VideoFixture video;
    // A 30-frame clip with sound, written into the temporary folder.
    video.frames = 30;
    video.withAudio = true;
    ASSERT_TRUE(qv::test::writeVideo(clip, video));
    const QString project = path(QStringLiteral("moved.qvfray"));
    // Imports the clip, makes a composition from it, then saves and reopens the project. A failed
    // step stops the test and names the step.
    for (const auto& [tool, arguments] : {
             std::pair{"import_footage", QJsonObject{{"paths", QJsonArray{clip}}}},
             std::pair{"create_composition", QJsonObject{{"from_item", "clip.mp4"}}},
             std::pair{"save_project", QJsonObject{{"path", project}}},
             std::pair{"open_project", QJsonObject{{"path", project}}},
         }) {
        const Session::Result step = session.call(QString::fromLatin1(tool), arguments);
        ASSERT_TRUE(step.ok()) << tool << ": " << step.error.toStdString();
    }

    // A WAV shows no placeholder: only the render's own word tells that the sound is missing.
    const QString away = path(QStringLiteral("elsewhere.mp4"));
    // The composition that create_composition made from clip.mp4 is addressed as clip.
    const QJsonObject clipComp{{"comp", "clip"}};
    const QJsonArray missingPicture{QStringLiteral("Footage \"clip.mp4\" is missing: showing the placeholder.")};
    // Renders one frame of clip and returns its warnings. Each call uses a different time.
    const auto frameWarnings = [&](double time) {
        const qv::headless::PictureResult frame = session.renderFrame(QJsonObject{{"comp", "clip"}, {"time", time}});
        EXPECT_TRUE(frame.ok()) << frame.error.toStdString();
        return frame.answer.value("warnings").toArray();
    };
    // Before the move, nothing is missing.
    EXPECT_EQ(frameWarnings(0.0), QJsonArray());
    ASSERT_TRUE(QFile::rename(clip, away));
    // A frame tells as the render does, not from the reader still open on the file that went.
    EXPECT_EQ(frameWarnings(0.5), missingPicture);
    const Session::Result gone = render(QStringLiteral("gone.wav"), clipComp);
    ASSERT_TRUE(gone.ok()) << gone.error.toStdString();
    // For sound, the render's warning says the clip is silent instead of naming a placeholder.
    EXPECT_EQ(gone.value.value("warnings").toArray(),
              QJsonArray{QStringLiteral("Warning: Footage \"clip.mp4\" is missing: its sound is silent.")});

    ASSERT_TRUE(QFile::rename(away, clip));
    EXPECT_EQ(frameWarnings(0.6), QJsonArray());
    const Session::Result back = render(QStringLiteral("back.wav"), clipComp);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    EXPECT_FALSE(back.value.contains("warnings")) << QJsonDocument(back.value).toJson().toStdString();
    // The restored clip is heard again: its loudest sample is above 0.25.
    EXPECT_GT(qv::test::loudestSample(path(QStringLiteral("back.wav"))), 0.25);
}

// Samples one pixel, centred and three quarters of the way down, for example (32, 27) in a 64 x 36
// frame. Strong blue with little red or green counts as the blue floor.
bool showsBlueFloor(const QImage& frame)
{
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() * 3 / 4);
    return c.blue() > 170 && c.red() < 90 && c.green() < 90;
}

TEST_F(RenderVideoTool, AClipReplacedUnderItsNameIsReadWholeFromTheNewFileByRendersAndFrames)
{
    const QString clip = path(QStringLiteral("clip.mp4"));
    qv::test::VideoFixture video;
    video.frames = 30;
    video.withAudio = true;
    ASSERT_TRUE(qv::test::writeVideo(clip, video));
    for (const auto& [tool, arguments] : {
             std::pair{"import_footage", QJsonObject{{"paths", QJsonArray{clip}}}},
             std::pair{"create_composition", QJsonObject{{"from_item", "clip.mp4"}}},
         }) {
        const Session::Result step = session.call(QString::fromLatin1(tool), arguments);
        ASSERT_TRUE(step.ok()) << tool << ": " << step.error.toStdString();
    }
    const QJsonObject clipComp{{"comp", "clip"}};
    // Renders one frame of clip, failing the test on an error, and returns both the picture and
    // the answer.
    const auto frame = [&](double time) {
        qv::headless::PictureResult picture = session.renderFrame(QJsonObject{{"comp", "clip"}, {"time", time}});
        EXPECT_TRUE(picture.ok()) << picture.error.toStdString();
        return picture;
    };
    // The first render and frame read the clip while its floor is not yet blue.
    const Session::Result first = render(QStringLiteral("first.mp4"), clipComp);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_FALSE(showsBlueFloor(frame(0.5).image));

    // The lower half of the fixture's frames, grey in the first clip, blue in its re-export.
    video.picture = [](int index, int width, int height) {
        return qv::test::frameIdPictureOnFloor(index, width, height, QColor(20, 20, 230));
    };
    // Quieter than the first clip, which the ratio check below relies on.
    video.audioAmplitude = 0.15;
    const QString fresh = path(QStringLiteral("clip.tmp.mp4"));
    ASSERT_TRUE(qv::test::writeVideo(fresh, video));
    // std::rename rather than QFile::rename, which does not replace an existing file. The clip's
    // name now points at a new file.
    ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(clip).constData()), 0);
    const QString reread = QStringLiteral("Footage \"clip.mp4\" changed on disk: it was read again from the new file.");

    const Session::Result second = render(QStringLiteral("second.mp4"), clipComp);
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    // The render's warning carries the "Warning: " prefix; the frame answer at the end gives the
    // bare message.
    EXPECT_EQ(second.value.value("warnings").toArray(), QJsonArray{QStringLiteral("Warning: ") + reread});
    // All 30 decoded frames show the new floor, so no frame came from the old file.
    const QList<QImage> frames = qv::test::decodedFrames(path(QStringLiteral("second.mp4")));
    ASSERT_EQ(frames.size(), 30);
    EXPECT_TRUE(std::all_of(frames.cbegin(), frames.cend(), showsBlueFloor));
    // The re-export's tone is at 0.3 of the first one's: none of the old sound is left.
    const double ratio = qv::test::loudestSample(path(QStringLiteral("second.mp4"))) /
                         qv::test::loudestSample(path(QStringLiteral("first.mp4")));
    // Bounds of 0.15 to 0.5 around the 0.3 the comment above gives.
    EXPECT_GT(ratio, 0.15);
    EXPECT_LT(ratio, 0.5);
    // Read again once: the frame after it says nothing more, and shows the new picture.
    const qv::headless::PictureResult after = frame(0.5);
    EXPECT_FALSE(after.answer.contains("warnings"));
    EXPECT_TRUE(showsBlueFloor(after.image));

    // Written into the file in place: the next frame tells, from the new file.
    video.picture = nullptr;
    ASSERT_TRUE(qv::test::writeVideo(fresh, video));
    {
        // The same file is truncated and refilled under its own name. The scope closes it before
        // the next frame is read.
        QFile target(clip);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(target.write(qv::test::readBytes(fresh)), QFileInfo(fresh).size());
    }
    const qv::headless::PictureResult copied = frame(0.5);
    // The frame answer gives the bare message, without the render's "Warning: " prefix.
    EXPECT_EQ(copied.answer.value("warnings").toArray(), QJsonArray{reread});
    EXPECT_FALSE(showsBlueFloor(copied.image));
}

} // namespace render_video_tool_test
