/*
 * Runs the console program once per case and checks that no lock file is left in the work folder
 * or the temporary environment, whichever way the program ends. The cases cover a failing script
 * step, a bad command-line value, standard input closing, and a reader of standard output that has
 * gone away. A one-composition project is written first, and then the scripts and the MCP request
 * bytes are built around it. Each case gives its arguments, its input, how standard output is
 * handled, an optional expected exit code, and an optional file the command must have written.
 */
#include "model/file/project_json.h"
#include "support/cli_process.h"
#include "support/headless_mcp_ping.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

TEST(CliExitLocks, EveryWayOutRemovesTheLocksTaken)
{
    const qv::test::TempEnvironment env;
    QTemporaryDir work;
    ASSERT_TRUE(env.isValid() && work.isValid());
    const QDir folder(work.path());
    const auto inFolder = [&folder](const char* name) { return folder.filePath(QString::fromLatin1(name)); };

    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"), QSize(64, 36), 1.0);
    const QString project = inFolder("p.qvfray");
    // The project sits in the same folder as the scripts, so every path in the cases comes from
    // inFolder and every lock must show up under folder.
    ASSERT_TRUE(qv::test::writeText(project, qv::model::toJson(builder.snapshot(), folder.path(), 10)));

    // The project has only a composition named "Main", so asking for "Nope" fails after the
    // earlier step has already opened the project.
    const QByteArray failingStep = R"({"tool": "get_composition", "arguments": {"comp": "Nope"}})";
    const QString failing = inFolder("failing.json");
    ASSERT_TRUE(qv::test::writeText(failing, R"([{"tool": "project_info"}, )" + failingStep + "]"));
    // The save takes the lock of a new file before the step that fails.
    const QString savedThenFailing = inFolder("saved-then-failing.json");
    ASSERT_TRUE(qv::test::writeText(savedThenFailing, R"([{"tool": "save_project"}, )" + failingStep + "]"));
    const QString info = inFolder("info.json");
    ASSERT_TRUE(qv::test::writeText(info, R"([{"tool": "project_info"}])"));

    // The MCP session answers two requests, numbered 1 and 2, before it reaches the end of its
    // input.
    const QByteArray pings = qv::test::ping(1) + '\n' + qv::test::ping(2) + '\n';
    // A tools/call request with id 3 saves to a new path, so the session holds a second lock on
    // saved-by-mcp.qvfray when standard input ends.
    const QByteArray saveAs = R"({"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": )"
                              R"("save_project", "arguments": {"path": ")" +
                              inFolder("saved-by-mcp.qvfray").toUtf8() + "\"}}}\n";
    const QString run = QStringLiteral("run");
    const QString mcp = QStringLiteral("mcp");
    const QString withProject = QStringLiteral("--project");
    using qv::test::ChildStdout;
    const struct
    {
        QStringList args;
        QByteArray input;
        // Chooses whether the child's standard output is read or left with no reader.
        ChildStdout out;
        // None where only a normal exit matters.
        std::optional<int> exitCode;
        // A file the command wrote, whose lock it held.
        const char* written;
    } cases[] = {
        {{run, failing, withProject, project}, {}, ChildStdout::Collected, 1, nullptr},
        {{run, savedThenFailing, withProject, inFolder("new.qvfray")}, {}, ChildStdout::Collected, 1, "new.qvfray"},
        {{QStringLiteral("frame"), project, QStringLiteral("--time"), QStringLiteral("soon"), QStringLiteral("-o"),
          inFolder("shot.png")},
         {},
         ChildStdout::Collected,
         1,
         nullptr},
        {{QStringLiteral("render"), project, QStringLiteral("--comp"), QStringLiteral("Nope"), QStringLiteral("-o"),
          inFolder("out.mp4")},
         {},
         ChildStdout::Collected,
         1,
         nullptr},
        // Standard input ends: at once, after requests, and after a save that took a new lock.
        {{mcp, withProject, project}, {}, ChildStdout::Collected, 0, nullptr},
        {{mcp, withProject, project}, pings, ChildStdout::Collected, 0, nullptr},
        {{mcp, withProject, project}, saveAs, ChildStdout::Collected, 0, "saved-by-mcp.qvfray"},
        // Whoever read standard output has gone.
        {{run, info, withProject, project}, {}, ChildStdout::NoReader, std::nullopt, nullptr},
        {{mcp, withProject, project}, pings, ChildStdout::NoReader, std::nullopt, nullptr},
    };

    // Each case runs in a fresh process, and both lock checks run after each case, so a lock left
    // by one case fails that case and not a later one.
    for (const auto& c : cases) {
        // The suffix tells the NoReader runs apart from the Collected runs that use the same
        // arguments.
        const std::string label =
            c.args.join(QLatin1Char(' ')).toStdString() + (c.out == ChildStdout::NoReader ? " > unread pipe" : "");
        SCOPED_TRACE(label);
        const qv::test::CliRun ran = qv::test::runCliWithStdout(c.args, c.out, env.processEnvironment(), c.input);
        // A negative exit code is reported as the process ending by a signal.
        EXPECT_GE(ran.exitCode, 0) << "ended by a signal\n" << ran.err.toStdString();
        // The NoReader cases give no exit code, so for them only the non-negative check above
        // applies.
        if (c.exitCode) {
            EXPECT_EQ(ran.exitCode, *c.exitCode) << ran.err.toStdString();
        }
        // The written file shows that a lock on it was really taken, so the empty lock listing
        // below proves it was removed.
        if (c.written) {
            EXPECT_TRUE(QFileInfo::exists(inFolder(c.written)));
        }
        EXPECT_TRUE(qv::test::lockFilesUnder(folder.path()).isEmpty())
            << qv::test::lockFilesUnder(folder.path()).join(u' ').toStdString();
        // The temporary environment's root is searched as well.
        EXPECT_TRUE(qv::test::lockFilesUnder(env.root()).isEmpty())
            << qv::test::lockFilesUnder(env.root()).join(u' ').toStdString();
    }
}
