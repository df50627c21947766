/*
 * Builds a small project and a two-call script in a temporary folder, then runs the console
 * program four ways under a temporary environment, with standard output either left unread or sent
 * to a full device. runCliWithStdout sets up the broken output. Each case expects the system's
 * text for the resulting write error at the end of standard error. After each case the test looks
 * for saved.qvfray and for lock files under both the work folder and the environment root.
 */
#include "model/file/project_json.h"
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A result line that standard output does not take is no success: the command says so on standard error, ends with
// 1 and leaves no lock; run starts no call after it.
TEST(CliClosedOutput, ResultLineThatCannotBeWrittenFailsTheCommand)
{
    const qv::test::TempEnvironment env;
    QTemporaryDir work;
    ASSERT_TRUE(env.isValid() && work.isValid());
    const QDir folder(work.path());
    const auto inFolder = [&folder](const char* name) { return folder.filePath(QString::fromLatin1(name)); };

    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"), QSize(64, 36), 1.0);
    const QString project = inFolder("p.qvfray");
    ASSERT_TRUE(qv::test::writeText(project, qv::model::toJson(builder.snapshot(), folder.path(), 10)));
    // Its second call would write a file: after the first line went nowhere, it must not run.
    const QString script = inFolder("info-then-save.json");
    ASSERT_TRUE(qv::test::writeText(script, R"([{"tool": "project_info"}, {"tool": "save_project", "arguments": )"
                                            R"({"path": ")" +
                                                inFolder("saved.qvfray").toUtf8() + "\"}}]"));

    using qv::test::ChildStdout;
    // Each case holds a command line, how its output is broken, the error text that breakage
    // produces, and, for frame and render, the file written before the result line.
    const struct
    {
        QStringList args;
        ChildStdout out;
        const char* reason;
        // The file the command wrote before its result line; it stays, complete.
        const char* written;
    } cases[] = {
        {{QStringLiteral("run"), script, QStringLiteral("--project"), project},
         ChildStdout::NoReader,
         "Broken pipe",
         nullptr},
        {{QStringLiteral("run"), script, QStringLiteral("--project"), project},
         ChildStdout::Full,
         "No space left on device",
         nullptr},
        {{QStringLiteral("frame"), project, QStringLiteral("-o"), inFolder("shot.png")},
         ChildStdout::NoReader,
         "Broken pipe",
         "shot.png"},
        {{QStringLiteral("render"), project, QStringLiteral("-o"), inFolder("out.gif")},
         ChildStdout::Full,
         "No space left on device",
         "out.gif"},
    };

    for (const auto& c : cases) {
        // Labels failures with the arguments plus how standard output was set up.
        SCOPED_TRACE(c.args.join(u' ').toStdString() + (c.out == ChildStdout::Full ? " > /dev/full" : " | unread"));
        const qv::test::CliRun ran = qv::test::runCliWithStdout(c.args, c.out, env.processEnvironment());
        EXPECT_EQ(ran.exitCode, 1) << ran.err.toStdString();
        EXPECT_TRUE(ran.err.endsWith(QStringLiteral("Cannot write to standard output: %1\n").arg(c.reason)))
            << ran.err.toStdString();
        // Checked in every case; frame and render never get the script, so for them this only
        // confirms nothing else created the file.
        EXPECT_FALSE(QFileInfo::exists(inFolder("saved.qvfray")));
        if (c.written) {
            EXPECT_TRUE(QFileInfo::exists(inFolder(c.written)));
            // The file is removed so the next case cannot find it left over.
            QFile::remove(inFolder(c.written));
        }
        EXPECT_TRUE(qv::test::lockFilesUnder(folder.path()).isEmpty())
            << qv::test::lockFilesUnder(folder.path()).join(u' ').toStdString();
        EXPECT_TRUE(qv::test::lockFilesUnder(env.root()).isEmpty())
            << qv::test::lockFilesUnder(env.root()).join(u' ').toStdString();
    }
}
