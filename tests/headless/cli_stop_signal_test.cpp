#include "model/file/project_json.h"
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

// A plain composition of 18000 frames at 320 x 180: quick to start, and even at a thousand frames a second far from
// done when the stop comes.
QString writeLongRenderProject(const QString& folder)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Long"), QSize(320, 180), 600.0);
    const QString path = QDir(folder).filePath(QStringLiteral("long.qvfray"));
    return qv::test::writeText(path, qv::model::toJson(builder.snapshot(), folder, 10)) ? path : QString();
}

// Reads standard error until a progress line has come and a ".partial" file of the output is in the folder.
bool waitForRenderUnderWay(QProcess& process, const QDir& folder, QByteArray* err)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        *err += process.readAllStandardError();
        const bool writing = !folder.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty();
        if (err->contains("%  frame ") && writing)
            return true;
        process.waitForReadyRead(20);
    }
    return false;
}

} // namespace

TEST(CliStopSignal, RenderStopsAndLeavesNothingBehind)
{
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
    static const QRegularExpression progressLine(QStringLiteral("^ +[0-9]+%  frame [0-9]+ of 18000 \\(.* fps\\)$"));

    for (const auto& c : cases) {
        const std::string label =
            std::string(c.output) + " signal " + std::to_string(c.signal) + " then " + std::to_string(c.repeat);
        SCOPED_TRACE(label);
        const qv::test::TempEnvironment env;
        QTemporaryDir work;
        ASSERT_TRUE(env.isValid() && work.isValid());
        const QDir folder(work.path());
        const QString project = writeLongRenderProject(folder.path());
        ASSERT_FALSE(project.isEmpty());

        QProcess process;
        process.setProcessEnvironment(env.processEnvironment());
        process.setReadChannel(QProcess::StandardError);
        qv::test::setDefaultSignalsInChild(process);
        process.start(QStringLiteral(FRAYLINE_CLI_PATH),
                      {QStringLiteral("render"), project, QStringLiteral("-o"), folder.filePath(c.output)});
        ASSERT_TRUE(process.waitForStarted());
        QByteArray err;
        const bool underWay = waitForRenderUnderWay(process, folder, &err);
        if (!underWay) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(underWay) << err.toStdString();
        EXPECT_FALSE(qv::test::lockFilesUnder(folder.path()).isEmpty()) << "the open project holds its lock";

        ASSERT_EQ(::kill(pid_t(process.processId()), c.signal), 0);
        if (c.repeat) {
            ASSERT_EQ(::kill(pid_t(process.processId()), c.repeat), 0);
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        err += process.readAllStandardError();

        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        // Progress lines, then the one line about the stop.
        QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << err.toStdString();
        EXPECT_TRUE(lines.takeLast().isEmpty());
        EXPECT_EQ(lines.takeLast(), QStringLiteral("Render stopped.")) << err.toStdString();
        for (const QString& line : std::as_const(lines))
            EXPECT_TRUE(progressLine.match(line).hasMatch()) << line.toStdString();

        // No output, no ".partial", no frame of the sequence, no lock: only the project.
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("long.qvfray")});
        EXPECT_TRUE(qv::test::lockFilesUnder(env.root()).isEmpty())
            << qv::test::lockFilesUnder(env.root()).join(u' ').toStdString();
    }
}
