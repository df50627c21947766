/*
 * Covers the render and frame commands: usage errors caught before any project is read, projects
 * that cannot be opened, full and ranged renders checked with ffprobe, an audio-only WAV render, a
 * render from a run script, tool errors, the choice of composition, and single pictures written
 * with no display variables set. CliRenderTest gives each test a temporary folder and
 * expectUsageErrors, which checks for exit 2, the message alone on standard error and no file
 * written. ProgressPrinter is tested directly, and ExampleProjectTest opens the example in a
 * session and renders frames to show it gives no warnings.
 */
#include "headless/console_renders.h"
#include "headless/picture_result.h"
#include "model/file/project_json.h"
#include "model/project_data.h"
#include "support/cli_process.h"
#include "support/headless_session.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::test::CliRun;
using qv::test::runCli;

namespace {

// The example, copied for this test program alone: another program rendering it at the same time would hold its lock.
QString renderTestExample()
{
    return qv::test::processCopyOf(QStringLiteral(FRAYLINE_EXAMPLES_DIR "/title.qvfray"));
}

// Frames as ffprobe counts them by decoding the file.
int countedFrames(const QString& path, QString* codec = nullptr)
{
    // -count_frames makes ffprobe decode every frame, so nb_read_frames counts the frames actually
    // present rather than what the header claims.
    const QJsonObject video =
        qv::test::ffprobeStream(qv::test::ffprobe(path, {QStringLiteral("-count_frames")}), QStringLiteral("video"));
    if (codec)
        *codec = video.value(QStringLiteral("codec_name")).toString();
    // nb_read_frames arrives as a JSON string; toInt gives 0 when it is missing, so a file without
    // video counts as 0 frames.
    return video.value(QStringLiteral("nb_read_frames")).toString().toInt();
}

class CliRenderTest : public ::testing::Test
{
protected:
    struct Case
    {
        QStringList args;
        QString message;
    };

    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }
    // Only files are listed, so subfolders do not count as written output.
    QStringList writtenFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    // Exit 2 with the message alone on standard error, and nothing written.
    void expectUsageErrors(const QList<Case>& cases) const
    {
        for (const Case& c : cases) {
            const CliRun run = runCli(c.args);
            const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(run.exitCode, 2) << label;
            // Exact equality: the message, a single line feed, and nothing else.
            EXPECT_EQ(run.err, c.message + QLatin1Char('\n')) << label;
            EXPECT_TRUE(run.out.isEmpty()) << label;
        }
        // Checked once after all the cases, since they all share one folder.
        EXPECT_TRUE(writtenFiles().isEmpty()) << writtenFiles().join(u' ').toStdString();
    }

    QTemporaryDir folder;
};

} // namespace

TEST(ProgressPrinter, PrintsOnceForEachStepOfFive)
{
    qv::headless::ProgressPrinter printer;
    QStringList lines;
    // Each step of five percent prints once, showing the actual fraction: 0.02 prints in step 0
    // and 0.04 stays silent there, 0.05 and 0.10 open steps 1 and 2, 0.07 stays silent, 0.99 opens
    // step 19 as "99%", and 1.0 opens step 20. The percentage is right-aligned in five characters,
    // then two spaces and the message.
    for (double fraction : {0.02, 0.04, 0.05, 0.07, 0.10, 0.99, 1.0}) {
        const QString line = printer.lineFor(fraction, QStringLiteral("m"));
        if (!line.isEmpty())
            lines << line;
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("    2%  m"), QStringLiteral("    5%  m"), QStringLiteral("   10%  m"),
                                  QStringLiteral("   99%  m"), QStringLiteral("  100%  m")}));
}

TEST_F(CliRenderTest, RenderUsageErrorsComeBeforeTheProjectOpens)
{
    // The project does not exist: were it opened first, the answer would be "There is no project at".
    const QString project = path("p.qvfray");
    const QString out = path("out.mp4");
    const QString usage =
        QStringLiteral("render takes a project and an output file: frayline-cli render PROJECT.qvfray [--comp NAME] "
                       "-o OUT.mp4 [--template NAME] [--frames A-B]");
    const QString frames = QStringLiteral("--frames takes the first and the last frame number, e.g. --frames 0-149");
    const QStringList withOutput{QStringLiteral("render"), project, QStringLiteral("-o"), out,
                                 QStringLiteral("--frames")};
    // In order: no -o, -o without a value, no project, --project where the project belongs, an
    // empty output, and --frames without a value; the last five are malformed ranges.
    const QList<Case> cases{
        {{QStringLiteral("render"), project, out}, usage},
        {{QStringLiteral("render"), project, QStringLiteral("-o")}, usage},
        {{QStringLiteral("render"), QStringLiteral("-o"), out}, usage},
        {{QStringLiteral("render"), QStringLiteral("--project"), QStringLiteral("-o"), out}, usage},
        {{QStringLiteral("render"), project, QStringLiteral("-o"), QString()}, usage},
        {withOutput, usage},
        {withOutput + QStringList{QStringLiteral("10-5")}, frames},
        {withOutput + QStringList{QStringLiteral("10")}, frames},
        {withOutput + QStringList{QStringLiteral("0-99999999999999999999")}, frames},
        // The end, one past the last frame, would not fit a frame number.
        {withOutput + QStringList{QStringLiteral("0-2147483647")}, frames},
        {withOutput + QStringList{QString::fromUtf8("\u0661-\u0662")}, frames},
    };
    expectUsageErrors(cases);
}

TEST_F(CliRenderTest, FrameUsageErrorsComeBeforeTheProjectOpens)
{
    const QString project = path("p.qvfray");
    const QString shot = path("shot.png");
    const QString usage = QStringLiteral("frame takes a project and an output file: frayline-cli frame "
                                         "PROJECT.qvfray [--comp NAME] [--time T] -o FRAME.png [--size N]");
    const QString size = QStringLiteral("--size takes the long edge in pixels, 64..4096.");
    const QString extension = QStringLiteral("The output must be a .png or .jpg file.");
    const QStringList withSize{QStringLiteral("frame"), project, QStringLiteral("-o"), shot, QStringLiteral("--size")};
    // .webp and a missing extension both give the extension message; 63 and 4097 lie just outside
    // 64..4096, and "+100" shows that a leading sign is refused.
    const QList<Case> cases{
        {{QStringLiteral("frame"), project, shot}, usage},
        {{QStringLiteral("frame"), project, QStringLiteral("--output")}, usage},
        {{QStringLiteral("frame"), project, QStringLiteral("-o"), path("shot.webp")}, extension},
        {{QStringLiteral("frame"), project, QStringLiteral("-o"), path("shot")}, extension},
        {withSize + QStringList{QStringLiteral("63")}, size},
        {withSize + QStringList{QStringLiteral("4097")}, size},
        {withSize + QStringList{QStringLiteral("big")}, size},
        {withSize + QStringList{QStringLiteral("+100")}, size},
    };
    expectUsageErrors(cases);
}

TEST_F(CliRenderTest, ProjectsThatCannotBeOpenedFail)
{
    const QString missing = path("missing.qvfray");
    const QString broken = path("broken.qvfray");
    ASSERT_TRUE(qv::test::writeText(broken, "{ not a project"));
    for (const char* command : {"render", "frame"}) {
        // Each command gets an output of its own kind, so the project is the only thing at fault.
        const QString output = path(qstrcmp(command, "render") == 0 ? "x.mp4" : "x.png");
        const CliRun absent = runCli({QString::fromLatin1(command), missing, QStringLiteral("-o"), output});
        EXPECT_EQ(absent.exitCode, 1) << command;
        EXPECT_EQ(absent.err, QStringLiteral("There is no project at %1\n").arg(missing)) << command;
        EXPECT_TRUE(absent.out.isEmpty()) << command;

        const CliRun unreadable = runCli({QString::fromLatin1(command), broken, QStringLiteral("-o"), output});
        EXPECT_EQ(unreadable.exitCode, 1) << command;
        EXPECT_FALSE(unreadable.err.trimmed().isEmpty()) << command;
        EXPECT_TRUE(unreadable.out.isEmpty()) << command;
        // An unreadable project leaves no output behind.
        EXPECT_FALSE(QFileInfo::exists(output)) << command;
    }
}

TEST_F(CliRenderTest, RendersTheExampleToH264WithProgress)
{
    // demo/ does not exist yet, so success shows that the render creates the missing parent
    // folder.
    const QString out = path("demo/title.mp4");
    const CliRun run = runCli({QStringLiteral("render"), renderTestExample(), QStringLiteral("-o"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // 90 frames over 3 s at 1280 x 720; the second capture holds the codec text, which must
    // mention 264.
    const QRegularExpression result(QStringLiteral("^Rendered to (.+) \\(1280 x 720, 90 frames, 3 s, (.+)\\)\n$"));
    const QRegularExpressionMatch match = result.match(run.out);
    ASSERT_TRUE(match.hasMatch()) << run.out.toStdString();
    EXPECT_EQ(match.captured(1), out);
    EXPECT_TRUE(match.captured(2).contains(QStringLiteral("264"))) << match.captured(2).toStdString();

    // Progress goes to standard error, in steps of 5 %, ending at 100 %.
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << run.err.toStdString();
    // Each progress line is the percentage right-aligned in a five-character field, then "frame N
    // of 90" and a rate with one decimal.
    const QRegularExpression progress(QStringLiteral("^ {2}[ \\d]{2}\\d%  frame \\d+ of 90 \\(\\d+\\.\\d fps\\)$"));
    for (const QString& line : lines)
        EXPECT_TRUE(progress.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("  100%  frame 90 of 90"))) << lines.last().toStdString();
    // Steps of five from 0 to 100 allow at most 21 lines.
    EXPECT_LE(lines.size(), 21);

    QString codec;
    EXPECT_EQ(countedFrames(out, &codec), 90);
    EXPECT_EQ(codec, QStringLiteral("h264"));
    const QJsonObject video = qv::test::ffprobeStream(qv::test::ffprobe(out), QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 1280);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 720);
}

TEST_F(CliRenderTest, FrameRangesAndOutputOption)
{
    struct Range
    {
        const char* name;
        const char* option;
        const char* frames;
        int count;
        const char* codec;
    };
    // Ranges include both ends, so 0-9 gives 10 frames and 7-7 gives one; 88-89 are the last two
    // frames of 90. The extension picks the codec: .mp4 gives H.264 and .mov gives ProRes.
    const Range cases[] = {
        {"ten.mp4", "-o", "0-9", 10, "h264"},
        {"one.mp4", "-o", "7-7", 1, "h264"},
        {"two.mov", "--output", "88-89", 2, "prores"},
    };
    for (const Range& c : cases) {
        const QString out = path(c.name);
        const CliRun run = runCli({QStringLiteral("render"), renderTestExample(), QString::fromLatin1(c.option), out,
                                   QStringLiteral("--frames"), QString::fromLatin1(c.frames)});
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Rendered to %1 (1280 x 720, %2 frames, ").arg(out).arg(c.count)))
            << run.out.toStdString();
        QString codec;
        EXPECT_EQ(countedFrames(out, &codec), c.count) << c.name;
        EXPECT_EQ(codec, QString::fromLatin1(c.codec)) << c.name;
    }
}

TEST_F(CliRenderTest, AWavRenderNamesItsLengthAndSampleRateRatherThanAPicture)
{
    const QString out = path("sound.wav");
    const CliRun run = runCli({QStringLiteral("render"), renderTestExample(), QStringLiteral("-o"), out,
                               QStringLiteral("--frames"), QStringLiteral("0-29")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Rendered to (.+) \\(audio, 1 s, (\\d+) Hz, (.+)\\)\n$")).match(run.out);
    ASSERT_TRUE(match.hasMatch()) << run.out.toStdString();
    EXPECT_EQ(match.captured(1), out);
    const QJsonObject audio = qv::test::ffprobeStream(qv::test::ffprobe(out), QStringLiteral("audio"));
    // The sample rate in the summary must match the file as written rather than a fixed number.
    EXPECT_EQ(match.captured(2), audio.value(QStringLiteral("sample_rate")).toString());
    EXPECT_TRUE(qv::test::ffprobeStream(qv::test::ffprobe(out), QStringLiteral("video")).isEmpty());
}

TEST_F(CliRenderTest, ARunScriptsRenderAnswersWithWhatTheFileHolds)
{
    // The example has no sound: its MP4 has no audio stream, and H.264 keeps no alpha although it was asked for.
    const QString script = path("script.json");
    const QString out = path("flat.mp4");
    // The script asks for alpha and ends at 0.2 s; the answer must report what was actually
    // written.
    ASSERT_TRUE(qv::test::writeText(
        script, QStringLiteral(R"([{"tool": "render_video", "arguments": {"output_path": "%1", "end": 0.2,
                                   "output": {"alpha": true}}}])")
                    .arg(out)
                    .toUtf8()));
    // run executes the script's tool calls against the project given with --project and prints the
    // result as JSON on standard output.
    const CliRun run = runCli({QStringLiteral("run"), script, QStringLiteral("--project"), renderTestExample()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject answer =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("result")).toObject();
    EXPECT_EQ(answer.value(QStringLiteral("output")).toString(), QStringLiteral("MP4, H.264"));
    EXPECT_EQ(answer.value(QStringLiteral("streams")).toArray(), QJsonArray{QStringLiteral("video")});
    const QString warning = answer.value(QStringLiteral("warnings")).toArray().at(0).toString();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Warning: \"alpha\" was not kept: MP4 with H.264 has no alpha")))
        << run.out.toStdString();

    const QJsonObject probe = qv::test::ffprobe(out);
    EXPECT_TRUE(qv::test::ffprobeStream(probe, QStringLiteral("audio")).isEmpty());
    // yuv420p has no alpha plane, which bears out the warning.
    EXPECT_EQ(qv::test::ffprobeStream(probe, QStringLiteral("video")).value(QStringLiteral("pix_fmt")).toString(),
              QStringLiteral("yuv420p"));
}

TEST_F(CliRenderTest, ToolFailuresEndTheRender)
{
    // Past the end of the composition, and an unknown composition.
    const CliRun late = runCli({QStringLiteral("render"), renderTestExample(), QStringLiteral("-o"), path("late.mp4"),
                                QStringLiteral("--frames"), QStringLiteral("90-95")});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_TRUE(late.err.startsWith(QStringLiteral("The range must lie inside the composition")))
        << late.err.toStdString();
    const CliRun unknown = runCli({QStringLiteral("render"), renderTestExample(), QStringLiteral("--comp"),
                                   QStringLiteral("Nope"), QStringLiteral("-o"), path("nope.mp4")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("There is no composition named \"Nope\"")))
        << unknown.err.toStdString();
    EXPECT_TRUE(late.out.isEmpty() && unknown.out.isEmpty());
    // Neither failure leaves an output file.
    EXPECT_FALSE(QFileInfo::exists(path("late.mp4")) || QFileInfo::exists(path("nope.mp4")));
}

TEST_F(CliRenderTest, WithSeveralCompositionsTheCommandsAskForTheirOwnOption)
{
    const QString project = path("two.qvfray");
    const QString script = path("two.json");
    ASSERT_TRUE(qv::test::writeText(script, R"([
        {"tool": "create_composition", "arguments": {"name": "Explainer", "width": 64, "height": 36, "duration": 1}},
        {"tool": "create_composition", "arguments": {"name": "Other", "width": 64, "height": 36, "duration": 1}},
        {"tool": "save_project"}])"));
    // The project does not exist yet; the script creates two compositions and saves the project at
    // that path.
    ASSERT_EQ(runCli({QStringLiteral("run"), script, QStringLiteral("--project"), project}).exitCode, 0);

    // Both commands give the same message, listing each composition with its id in order.
    const QString expected = QStringLiteral("Say which composition with --comp (an id or name). Compositions: "
                                            "\"Explainer\" (id 1), \"Other\" (id 2).\n");
    for (const QStringList& args :
         {QStringList{QStringLiteral("frame"), project, QStringLiteral("-o"), path("x.png")},
          QStringList{QStringLiteral("render"), project, QStringLiteral("-o"), path("x.mp4")}}) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 1) << args.first().toStdString();
        EXPECT_EQ(run.err, expected);
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(path("x.png")) || QFileInfo::exists(path("x.mp4")));

    // Naming one composition with --comp settles the choice, and the frame is written.
    const CliRun chosen = runCli({QStringLiteral("frame"), project, QStringLiteral("--comp"), QStringLiteral("Other"),
                                  QStringLiteral("-o"), path("x.png")});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("x.png")));
}

TEST_F(CliRenderTest, FrameWritesOnePictureWithoutADisplay)
{
    qv::test::TempEnvironment temp;
    QProcessEnvironment env = temp.processEnvironment();
    // With these variables removed no display is reachable, so the picture must be made without a
    // window system.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));

    struct Shot
    {
        const char* name;
        QStringList options;
        QString expected;
        QByteArray format;
        QSize size;
    };
    // "0:00:01:15" at 30 fps is 1 s plus 15 frames, frame 45 at 1.5 s, and ".JPG" in capitals
    // still gives JPEG; --size 64 scales the 16:9 long edge to 64, giving 64 x 36, while --size
    // 4096 keeps 1280 x 720.
    const QList<Shot> cases{
        {"shot.JPG",
         {QStringLiteral("--time"), QStringLiteral("0:00:01:15")},
         QStringLiteral("Wrote frame 45 (1.5 s) to %1 (1280 x 720)\n"),
         "jpeg",
         QSize(1280, 720)},
        {"small.png",
         {QStringLiteral("--size"), QStringLiteral("64")},
         QStringLiteral("Wrote frame 0 (0 s) to %1 (64 x 36)\n"),
         "png",
         QSize(64, 36)},
        // Never enlarged past the composition.
        {"large.jpeg",
         {QStringLiteral("--size"), QStringLiteral("4096"), QStringLiteral("--comp"), QStringLiteral("title"),
          QStringLiteral("--time"), QStringLiteral("2")},
         QStringLiteral("Wrote frame 60 (2 s) to %1 (1280 x 720)\n"),
         "jpeg",
         QSize(1280, 720)},
    };
    for (const Shot& c : cases) {
        const QString out = path(c.name);
        const CliRun run = runCli(
            QStringList{QStringLiteral("frame"), renderTestExample(), QStringLiteral("-o"), out} + c.options, env);
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err.toStdString();
        EXPECT_EQ(run.out, c.expected.arg(out)) << c.name;
        EXPECT_TRUE(run.err.isEmpty()) << c.name << run.err.toStdString();
        QImageReader reader(out);
        // QImageReader reads the format from the file content, so a matching extension alone would
        // not pass.
        EXPECT_EQ(reader.format(), c.format) << c.name;
        EXPECT_EQ(reader.size(), c.size) << c.name;
    }

    const CliRun late = runCli({QStringLiteral("frame"), renderTestExample(), QStringLiteral("-o"), path("late.png"),
                                QStringLiteral("--time"), QStringLiteral("4")},
                               env);
    EXPECT_EQ(late.exitCode, 1);
    // The composition spans 0 to 3 s, so 4 s is refused with exit 1 rather than clamped.
    EXPECT_EQ(late.err, QStringLiteral("\"time\" 4 s is outside the composition (0 to 3 s).\n"));
}

// The example opens without a warning and renders without expression errors or font warnings.
class ExampleProjectTest : public qv::test::HeadlessSessionTest
{
};

TEST_F(ExampleProjectTest, OpensAndRendersCleanly)
{
    QFile file(renderTestExample());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    qv::model::ProjectSnapshot snapshot;
    QStringList messages;
    // Strict parsing of the raw file, given the file's folder, must report no messages at all.
    EXPECT_TRUE(qv::model::fromJsonBytes(file.readAll(), &snapshot, &messages, qv::model::Strictness::Strict,
                                         QFileInfo(renderTestExample()).absolutePath(), nullptr));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    const auto opened =
        session.call(QStringLiteral("open_project"), QJsonObject{{QStringLiteral("path"), renderTestExample()}});
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_FALSE(opened.value.contains(QStringLiteral("warnings")))
        << qv::test::compactJson(opened.value).toStdString();

    const auto comp = call("get_composition", R"({"comp": "Title"})");
    ASSERT_TRUE(comp.ok()) << comp.error.toStdString();
    // Three times spread over the 3 s composition, each rendered at max_size 320 to keep it small.
    for (const char* time : {"0", "1.25", "2.9"}) {
        const auto frame = session.renderFrame(
            QJsonObject{{QStringLiteral("time"), QString::fromLatin1(time)}, {QStringLiteral("max_size"), 320}});
        ASSERT_TRUE(frame.ok()) << frame.error.toStdString();
        EXPECT_FALSE(frame.answer.contains(QStringLiteral("warnings")))
            << qv::test::compactJson(frame.answer).toStdString();
        EXPECT_FALSE(frame.answer.contains(QStringLiteral("expression_errors")))
            << qv::test::compactJson(frame.answer).toStdString();
    }
}
