/*
 * Tests that SIGINT and SIGTERM, alone or followed at once by a second signal, stop the render,
 * run, frame and mcp subcommands, each ending with exit code 1, one stop line on standard error
 * and no output, ".partial" file or lock left behind. Each case writes a project into a temporary
 * folder and starts the program under a TempEnvironment. It then polls the child's streams and
 * folder until the work is visibly under way, sends the signal with ::kill, and checks what the
 * process printed and left on disk. Two project builders make sure the signal lands in the middle
 * of the work: a long but cheap composition for videos, GIFs and image sequences, and a single
 * slow frame for still renders.
 */
#include "effects/built_in_effects.h"
#include "model/effect_schema.h"
#include "model/file/project_json.h"
#include "model/property.h"
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace {

// A plain composition of 18000 frames at 320 x 180: quick to start, and even at a thousand frames a second far from
// done when the stop comes.
QString writeLongRenderProject(const QString& folder)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Long"), QSize(320, 180), 600.0);
    const QString path = QDir(folder).filePath(QStringLiteral("long.qvfray"));
    // An empty path means the write failed; callers assert on that.
    return qv::test::writeText(path, qv::model::toJson(builder.snapshot(), folder, 10)) ? path : QString();
}

// Reads standard error until a progress line has come and a ".partial" file of the output is in the folder.
bool waitForRenderUnderWay(QProcess& process, const QDir& folder, QByteArray* err)
{
    // The wait is capped at 60 seconds, and the loop also ends as soon as the child exits.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        *err += process.readAllStandardError();
        // A ".partial" file in the folder shows the output is being written.
        const bool writing = !folder.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty();
        // Both conditions are required, because a progress line alone can appear before the output
        // file is opened.
        if (err->contains("%  frame ") && writing)
            return true;
        // Blocks up to 20 ms for new output, so the loop polls instead of spinning.
        process.waitForReadyRead(20);
    }
    return false;
}

// One frame that takes many seconds: 2048 x 2048 with a hundred layers under a wide blur each, so a stop lands while
// it renders.
QString writeHeavyFrameProject(const QString& folder)
{
    // Registering the built-in effects first lets makeEffect find the blur by its identifier.
    qv::effects::registerBuiltInEffects();
    qv::test::ProjectBuilder builder;
    const QSize size(2048, 2048);
    builder.addComposition(1, QStringLiteral("Heavy"), size, 10.0);
    builder.addSolid(2, QStringLiteral("Grey"), size, QColor(128, 128, 128));
    for (int i = 0; i < 100; ++i) {
        qv::model::Layer layer = qv::test::makeTestLayer(qv::model::LayerTypeSolid, 10 + i, 2);
        qv::model::Effect blur = qv::model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
        // Each blur gets a distinct id, 1000 to 1099, next to its layer's id, 10 to 109.
        blur.id = 1000 + i;
        qv::model::setPropertyValue(blur.params, u"blurriness", 800.0);
        layer.effects.append(blur);
        builder.addLayer(1, layer);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("heavy.qvfray"));
    return qv::test::writeText(path, qv::model::toJson(builder.snapshot(), folder, 10)) ? path : QString();
}

// Collects both streams until the condition holds or the process ends.
bool waitForStopPoint(QProcess& process, const std::function<bool(const QByteArray& err)>& ready, QByteArray* err,
                      QByteArray* out)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        *err += process.readAllStandardError();
        *out += process.readAllStandardOutput();
        if (ready(*err))
            return true;
        process.waitForReadyRead(20);
    }
    return false;
}

} // namespace

TEST(CliStopSignal, RenderStopsAndLeavesNothingBehind)
{
    // The output name chooses the kind of render: an MP4 video, a GIF, or a PNG frame sequence.
    const struct
    {
        const char* output;
        int signal;
        // Sent right after the first, while the stop is under way; 0 for none.
        int repeat;
    } cases[] = {
        {"out.mp4", SIGINT, 0},      {"out.mp4", SIGTERM, 0},         {"out.gif", SIGINT, 0},
        {"out.gif", SIGTERM, 0},     {"frames.png", SIGINT, 0},       {"frames.png", SIGTERM, 0},
        {"out.mp4", SIGINT, SIGINT}, {"frames.png", SIGTERM, SIGINT},
    };
    // Every standard error line before the stop line must be a progress line: a percentage, "frame
    // N of 18000" and the speed in parentheses.
    static const QRegularExpression progressLine(QStringLiteral("^ +[0-9]+%  frame [0-9]+ of 18000 \\(.* fps\\)$"));

    for (const auto& c : cases) {
        const std::string label =
            std::string(c.output) + " signal " + std::to_string(c.signal) + " then " + std::to_string(c.repeat);
        SCOPED_TRACE(label);
        // The child runs in this environment, and its root is searched for lock files at the end
        // of the case.
        const qv::test::TempEnvironment env;
        QTemporaryDir work;
        ASSERT_TRUE(env.isValid() && work.isValid());
        const QDir folder(work.path());
        const QString project = writeLongRenderProject(folder.path());
        ASSERT_FALSE(project.isEmpty());

        QProcess process;
        process.setProcessEnvironment(env.processEnvironment());
        // Reading from standard error lets waitForReadyRead wake up on progress output.
        process.setReadChannel(QProcess::StandardError);
        qv::test::setDefaultSignalsInChild(process);
        process.start(QStringLiteral(FRAYLINE_CLI_PATH),
                      {QStringLiteral("render"), project, QStringLiteral("-o"), folder.filePath(c.output)});
        ASSERT_TRUE(process.waitForStarted());
        QByteArray err;
        const bool underWay = waitForRenderUnderWay(process, folder, &err);
        // The child is killed before the assertion fails, so a stalled render does not outlive the
        // test.
        if (!underWay) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(underWay) << err.toStdString();
        // A lock present during the render shows that its absence at the end is the program's own
        // cleanup.
        EXPECT_FALSE(qv::test::lockFilesUnder(folder.path()).isEmpty()) << "the open project holds its lock";

        ASSERT_EQ(::kill(pid_t(process.processId()), c.signal), 0);
        if (c.repeat) {
            // The second signal follows at once, without waiting, so it arrives while the stop is
            // still in progress.
            ASSERT_EQ(::kill(pid_t(process.processId()), c.repeat), 0);
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        err += process.readAllStandardError();

        // NormalExit with code 1 means the program handled the signal and exited by itself instead
        // of being killed by it.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        // Progress lines, then the one line about the stop.
        QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << err.toStdString();
        // The final newline leaves an empty last piece; the piece before it must be the stop line.
        EXPECT_TRUE(lines.takeLast().isEmpty());
        EXPECT_EQ(lines.takeLast(), QStringLiteral("Render stopped.")) << err.toStdString();
        for (const QString& line : std::as_const(lines))
            EXPECT_TRUE(progressLine.match(line).hasMatch()) << line.toStdString();

        // No output, no ".partial", no frame of the sequence, no lock: only the project.
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("long.qvfray")});
        // No lock may remain anywhere under the environment's root either.
        EXPECT_TRUE(qv::test::lockFilesUnder(env.root()).isEmpty())
            << qv::test::lockFilesUnder(env.root()).join(u' ').toStdString();
    }
}

TEST(CliStopSignal, RunFrameAndMcpEndLikeRender)
{
    enum class Work { RunVideo, RunPicture, Frame, McpVideo, McpIdle };
    const struct
    {
        Work work;
        int signal;
        // Sent right after the first, while the stop is under way; 0 for none.
        int repeat;
    } cases[] = {
        {Work::RunVideo, SIGINT, 0},    {Work::RunVideo, SIGTERM, 0},      {Work::RunPicture, SIGINT, 0},
        {Work::RunPicture, SIGTERM, 0}, {Work::Frame, SIGINT, 0},          {Work::Frame, SIGTERM, 0},
        {Work::McpVideo, SIGINT, 0},    {Work::McpVideo, SIGTERM, 0},      {Work::McpIdle, SIGINT, 0},
        {Work::McpIdle, SIGTERM, 0},    {Work::RunVideo, SIGTERM, SIGINT}, {Work::McpVideo, SIGINT, SIGINT},
    };
    // mcp prints this line on standard error when it starts; it serves both as a readiness signal
    // and as the expected prefix of standard error.
    const QByteArray ready = "frayline-cli 1.0.0 MCP server ready.\n";
    // The answer an interrupted render_video call must contain.
    const QByteArray cancelled = "The render was cancelled; nothing was written.";

    for (const auto& c : cases) {
        // Kept in the same order as the Work enum, which indexes it.
        static const char* const kWorkNames[] = {"run render_video", "run render_frame", "frame", "mcp render_video",
                                                 "mcp idle"};
        SCOPED_TRACE(std::string(kWorkNames[int(c.work)]) + " signal " + std::to_string(c.signal) + " then " +
                     std::to_string(c.repeat));
        const qv::test::TempEnvironment env;
        QTemporaryDir work;
        ASSERT_TRUE(env.isValid() && work.isValid());
        const QDir folder(work.path());
        // Video cases render the long project to out.mp4; the others render one heavy frame to
        // shot.png.
        const bool video = c.work == Work::RunVideo || c.work == Work::McpVideo;
        const QString project = video ? writeLongRenderProject(folder.path()) : writeHeavyFrameProject(folder.path());
        ASSERT_FALSE(project.isEmpty());
        const QString projectName = QFileInfo(project).fileName();
        const QByteArray output =
            folder.filePath(video ? QStringLiteral("out.mp4") : QStringLiteral("shot.png")).toUtf8();
        const QByteArray call = video ? R"({"tool": "render_video", "arguments": {"output_path": ")" + output + "\"}}"
                                      : R"({"tool": "render_frame", "arguments": {"output_path": ")" + output +
                                            R"(", "max_size": 4096, "resolution": "full"}})";
        const QString script = folder.filePath(QStringLiteral("script.json"));
        // The files that must remain at the end; run cases add their script.
        QStringList kept{projectName};

        QStringList args;
        QByteArray input;
        // Each kind of work ends with its own stop line; run's is the default.
        QString stoppedText = QStringLiteral("Run stopped.");
        switch (c.work) {
        case Work::RunVideo:
        case Work::RunPicture:
            ASSERT_TRUE(qv::test::writeText(script, "[" + call + "]"));
            kept << QStringLiteral("script.json");
            args = QStringList{QStringLiteral("run"), script, QStringLiteral("--project"), project};
            break;
        case Work::Frame:
            args = QStringList{QStringLiteral("frame"), project, QStringLiteral("-o"), QString::fromUtf8(output)};
            stoppedText = QStringLiteral("Render stopped.");
            break;
        case Work::McpVideo:
            // mcp's video case sends one JSON-RPC request line; the idle case sends nothing, so
            // the server just waits for input.
            input = R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "render_video", )"
                    R"("arguments": {"output_path": ")" +
                    output + "\"}}}\n";
            // Both mcp cases start the server the same way and expect the same stop line.
            [[fallthrough]];
        case Work::McpIdle:
            args = QStringList{QStringLiteral("mcp"), QStringLiteral("--project"), project};
            stoppedText = QStringLiteral("MCP server stopped.");
            break;
        }

        QProcess process;
        process.setProcessEnvironment(env.processEnvironment());
        qv::test::setDefaultSignalsInChild(process);
        process.start(QStringLiteral(FRAYLINE_CLI_PATH), args);
        ASSERT_TRUE(process.waitForStarted());
        // The input stays open: an agent that is still there.
        process.write(input);
        const bool isMcp = c.work == Work::McpVideo || c.work == Work::McpIdle;
        // The lock must exist first. Videos must also have a ".partial" file, mcp still cases must
        // have printed the ready line, and for run and frame the lock is enough because the heavy
        // frame takes many seconds.
        const auto underWay = [&](const QByteArray& err) {
            if (qv::test::lockFilesUnder(folder.path()).isEmpty())
                return false;
            if (video)
                return !folder.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty();
            return !isMcp || err.contains(ready);
        };
        QByteArray err;
        QByteArray out;
        const bool reached = waitForStopPoint(process, underWay, &err, &out);
        if (!reached) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(reached) << err.toStdString();

        ASSERT_EQ(::kill(pid_t(process.processId()), c.signal), 0);
        if (c.repeat) {
            ASSERT_EQ(::kill(pid_t(process.processId()), c.repeat), 0);
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        err += process.readAllStandardError();
        out += process.readAllStandardOutput();

        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        // The one line about the stop, after mcp's ready line.
        EXPECT_EQ(QString::fromUtf8(err), QString::fromUtf8(isMcp ? ready : QByteArray()) + stoppedText + u'\n');
        // Whatever was answered says the render was cancelled; nothing claims to be done.
        EXPECT_FALSE(out.contains(R"("ok":true)") || out.contains(R"("isError":false)")) << out.toStdString();
        if (c.work == Work::RunVideo || c.work == Work::McpVideo) {
            EXPECT_TRUE(out.contains(cancelled)) << out.toStdString();
        }

        // No output, no ".partial", no lock: only what the test wrote.
        kept.sort();
        QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, kept);
        EXPECT_TRUE(qv::test::lockFilesUnder(env.root()).isEmpty())
            << qv::test::lockFilesUnder(env.root()).join(u' ').toStdString();
    }
}
