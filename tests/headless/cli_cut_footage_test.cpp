/*
 * Renders, through the console program, a project whose only footage is a video clip with part of
 * its bytes cut away, and checks what happens where decoding stops. SetUp writes the clip, counts
 * with ffprobe how many frames still decode, and writes a project whose composition shows the clip
 * whole; breakWarning builds the message expected for that count. One test renders twice and
 * compares the files frame by frame through cutRenderFrames and cutSamePixels. The other asks for
 * single frames on either side of the break, through both the frame command and a run script, and
 * checks which ones warn.
 */
#include "core/frame_buffer.h"
#include "media/decode_cache.h"
#include "media/video_reader.h"
#include "model/file/project_json.h"
#include "support/cli_process.h"
#include "support/cut_footage.h"
#include "support/project_builder.h"
#include "support/render_warnings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using qv::test::CliRun;
using qv::test::runCli;

namespace {

// A 5 s clip at 30 fps of 64 x 48, half its bytes kept, shown whole by the only composition of a project.
class CliCutFootageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QString clip = path("half.mp4");
        qv::test::VideoFixture fixture;
        fixture.frames = 150;
        QString error;
        // Writes the 150-frame clip with half its bytes cut, then has ffprobe decode every frame
        // and report how many it read.
        ASSERT_TRUE(qv::test::writeCutVideo(clip, fixture, 0.5, &error)) << error.toStdString();
        decodable =
            qv::test::ffprobeStream(qv::test::ffprobe(clip, {QStringLiteral("-count_frames")}), QStringLiteral("video"))
                .value(QStringLiteral("nb_read_frames"))
                .toString()
                .toInt();
        // The break must lie well inside the clip, with frames on both sides, for the before and
        // after cases to mean anything.
        ASSERT_GT(decodable, 10);
        ASSERT_LT(decodable, 140);

        qv::test::ProjectBuilder builder;
        qv::model::Item& footage = builder.addFootage(2, QStringLiteral("half.mp4"), QSize(64, 48), 5.0);
        footage.footage.path = clip;
        // 30 fps over 5 s matches the clip's 150 frames, so frame n starts at n / 30 s.
        footage.footage.frameRate = qv::model::FrameRate{30, 1};
        footage.footage.hasAudio = false;
        builder.addComposition(1, QStringLiteral("Main"), QSize(64, 48), 5.0);
        builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeFootage, 10, 2, QStringLiteral("Clip")));
        project = path("cut.qvfray");
        ASSERT_TRUE(qv::test::writeText(project, qv::model::toJson(builder.snapshot(), folder.path(), 20)));
    }

    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    QString breakWarning() const
    {
        // The break time is the decodable count divided by 30 fps, written with two decimals; for
        // example, 75 frames give 2.50.
        return qv::test::undecodableFootage(QStringLiteral("half.mp4"), QString::number(decodable / 30.0, 'f', 2));
    }

    QTemporaryDir folder;
    QString project;
    int decodable = 0;
};

// Every frame of a rendered file, decoded.
std::vector<qv::core::FrameBuffer> cutRenderFrames(const QString& file)
{
    qv::media::DecodeCache cache;
    qv::media::VideoReader reader(&cache);
    if (!reader.open(file)) {
        ADD_FAILURE() << reader.errorString().toStdString();
        return {};
    }
    qv::media::ReadOptions options;
    // Frames are read from the file each time rather than from the cache, so each render is
    // decoded on its own.
    options.useCache = false;
    std::vector<qv::core::FrameBuffer> frames;
    for (qint64 i = 0; i < reader.frameCount(); ++i)
        frames.push_back(reader.readFrame(i, options).frame);
    return frames;
}

bool cutSamePixels(const qv::core::FrameBuffer& a, const qv::core::FrameBuffer& b)
{
    // False when a is null, so two failed decodes never count as equal; otherwise it compares 4
    // values per pixel across the whole frame.
    return !a.isNull() && a.size() == b.size() &&
           std::equal(a.constData(), a.constData() + 4 * a.pixelCount(), b.constData());
}

} // namespace

TEST_F(CliCutFootageTest, TwoRendersGiveTheSameFramesAndEachWarnsOnceOfTheBreak)
{
    std::vector<std::vector<qv::core::FrameBuffer>> renders;
    for (const char* name : {"one.mp4", "two.mp4"}) {
        SCOPED_TRACE(name);
        const CliRun run = runCli({QStringLiteral("render"), project, QStringLiteral("-o"), path(name)});
        // A finished render with a placeholder in it is a warning, not a failure.
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The break must be reported exactly once per render, even though every frame from it on
        // is affected.
        EXPECT_EQ(lines.filter(breakWarning()).size(), 1) << run.err.toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("is missing")).size(), 0) << run.err.toStdString();
        renders.push_back(cutRenderFrames(path(name)));
        ASSERT_EQ(renders.back().size(), 150u);
    }
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(cutSamePixels(renders[0][size_t(i)], renders[1][size_t(i)]));
        // Below the break the clip's own frames; from it on the placeholder's bars, never a frozen frame.
        EXPECT_EQ(qv::test::frameIdOf(renders[0][size_t(i)]), i < decodable ? i : -1);
    }
}

TEST_F(CliCutFootageTest, FrameAndRenderFrameSayFromWhenOnlyPastTheBreak)
{
    // Times half a frame either side of the break: (decodable - 0.5) / 30 falls inside the last
    // frame that decodes, and (decodable + 0.5) / 30 inside the first that does not, so only that
    // case and 4.9 s warn.
    const struct
    {
        double time;
        bool warned;
    } cases[] = {
        {1.0, false},
        {(decodable - 0.5) / 30.0, false},
        {(decodable + 0.5) / 30.0, true},
        {4.9, true},
    };
    for (const auto& c : cases) {
        const QString time = QString::number(c.time, 'f', 4);
        SCOPED_TRACE(time.toStdString());
        const CliRun frame = runCli(
            {QStringLiteral("frame"), project, QStringLiteral("--time"), time, QStringLiteral("-o"), path("shot.png")});
        EXPECT_EQ(frame.exitCode, 0) << frame.err.toStdString();
        EXPECT_EQ(frame.err.contains(breakWarning()), c.warned) << frame.err.toStdString();

        const QString script = path("script.json");
        // The same time is then asked of render_frame inside a run script, whose result must list
        // the warning in its warnings array, or give an empty array.
        ASSERT_TRUE(qv::test::writeText(
            script, QStringLiteral(R"([{"tool": "render_frame", "arguments": {"time": %1}}])").arg(time).toUtf8()));
        const CliRun run = runCli({QStringLiteral("run"), script, QStringLiteral("--project"), project});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject answer =
            QJsonDocument::fromJson(run.out.trimmed().toUtf8()).object().value(QLatin1String("result")).toObject();
        const QJsonArray expected = c.warned ? QJsonArray{breakWarning()} : QJsonArray();
        EXPECT_EQ(answer.value(QLatin1String("warnings")).toArray(), expected) << run.out.toStdString();
    }
}
