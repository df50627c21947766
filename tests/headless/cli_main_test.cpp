/*
 * Runs the built command-line program as a child process through runCli and checks its exit codes,
 * what reaches standard output versus standard error, and the help text for the version, help and
 * unknown-command words. Two tests change the environment: an empty settings-folder variable must
 * be ignored, and a missing runtime-folder variable must still give the plain usage answer without
 * the program altering Qt's fallback folder. One test copies the executable into a folder whose
 * name holds quotes and a dollar sign, then passes the printed registration path through sh to
 * show that it comes back unchanged.
 */
#include "core/runtime_directory.h"
#include "support/cli_process.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::test::CliRun;
using qv::test::runCli;

TEST(CliMain, VersionWords)
{
    // Both spellings must give the same single version line, exit 0 and nothing on standard error.
    for (const char* word : {"--version", "version"}) {
        const CliRun run = runCli({QString::fromLatin1(word)});
        EXPECT_EQ(run.exitCode, 0) << word;
        EXPECT_EQ(run.out, QStringLiteral("frayline-cli 1.0.0\n")) << word;
        EXPECT_TRUE(run.err.isEmpty()) << word;
    }
}

TEST(CliMain, HelpGoesToStandardOutput)
{
    // With no arguments the program prints help but exits 2, the usage-error code; the help words
    // below must print identical text with exit 0.
    const CliRun none = runCli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.out.startsWith(QStringLiteral("frayline-cli 1.0.0 - Quorvane Frayline without its window\n\n")));
    // The registration line names the running executable, and printOut adds one more line feed.
    EXPECT_TRUE(
        none.out.endsWith(QStringLiteral("mcp add frayline -- '%1' mcp\n").arg(QStringLiteral(FRAYLINE_CLI_PATH))))
        << none.out.toStdString();
    // The render usage wraps onto a continuation line indented by 43 spaces, so this pins the
    // column layout of the help text.
    EXPECT_TRUE(
        none.out.contains(QStringLiteral("\n") + QString(43, QLatin1Char(' ')) + QStringLiteral("[--frames A-B]\n")));
    EXPECT_TRUE(none.out.contains(QStringLiteral("Exit codes: 0 done, 1 failed, 2 wrong usage.\n")));

    for (const char* word : {"help", "--help", "-h"}) {
        const CliRun run = runCli({QString::fromLatin1(word)});
        EXPECT_EQ(run.exitCode, 0) << word;
        EXPECT_EQ(run.out, none.out) << word;
    }
}

TEST(CliMain, UnknownCommandsAreUsageErrors)
{
    const QString help = runCli({QStringLiteral("--help")}).out;
    // "Render" shows that command words are case-sensitive, "-v" that there is no short version
    // flag, and "%1" that the word is echoed literally rather than used as a format placeholder.
    // Each error prints the message, a blank line, then the full help on standard error.
    for (const char* word : {"Render", "-v", "%1"}) {
        const CliRun run = runCli({QString::fromLatin1(word), QStringLiteral("x.qvfray")});
        EXPECT_EQ(run.exitCode, 2) << word;
        EXPECT_TRUE(run.out.isEmpty()) << word;
        EXPECT_EQ(run.err, QStringLiteral("Unknown command '%1'.\n\n").arg(QString::fromLatin1(word)) + help) << word;
    }
}

TEST(CliMain, EmptySettingsFolderVariableIsIgnored)
{
    qv::test::TempEnvironment temp;
    QProcessEnvironment env = temp.processEnvironment();
    // The variable is set to an empty value rather than removed; exit 0 shows that the empty value
    // is treated as unset and no empty folder path is used.
    env.insert(QStringLiteral("FRAYLINE_CLI_SETTINGS_DIR"), QString());
    EXPECT_EQ(runCli({QStringLiteral("--version")}, env).exitCode, 0);
}

TEST(CliMain, RegistrationLineSurvivesAnyFolderName)
{
    // A copy of the program in a folder whose name a double-quoted path would let the shell expand.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = QDir(root.path()).filePath(QStringLiteral("it's \"$x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = QDir(folder).filePath(QStringLiteral("frayline-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FRAYLINE_CLI_PATH), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const CliRun help = runCli({QStringLiteral("--help")}, {}, program);
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    const QString prefix = QStringLiteral("  claude mcp add frayline -- ");
    // section(-2, -2) takes the second-last line: help ends with a line feed, so the last section
    // is empty and the one before it is the registration line.
    const QString line = help.out.section(QLatin1Char('\n'), -2, -2);
    ASSERT_TRUE(line.startsWith(prefix) && line.endsWith(QStringLiteral(" mcp"))) << line.toStdString();
    // Strips the prefix and the 4 characters of " mcp", which leaves only the quoted program path
    // as the shell would see it.
    const QString word = line.mid(prefix.size(), line.size() - prefix.size() - 4);

    QProcess sh;
    // The word is pasted unquoted after printf '%s', so sh does the quote removal; output equal to
    // the real path means the single quote, double quote and $ all survived.
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + word});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), program);
}

TEST(CliMain, NoRuntimeFolderVariableLeavesStandardErrorToTheProgram)
{
    // Servers, cron and containers often have no XDG_RUNTIME_DIR.
    const qv::test::TempEnvironment temp;
    ASSERT_TRUE(temp.isValid());
    QProcessEnvironment env = temp.processEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Builds the path Qt would fall back to under TMPDIR from the file name of
    // fallbackRuntimeDirectory, so the test follows whatever name that function gives.
    const QString fallback =
        QDir(env.value(QStringLiteral("TMPDIR"))).filePath(QFileInfo(qv::core::fallbackRuntimeDirectory()).fileName());
    // Three words with no -o: a usage error that ends the run before any project is read.
    const QStringList usageError{QStringLiteral("render"), QStringLiteral("P.qvfray"), QStringLiteral("OUT.mp4")};
    const QString usage =
        QStringLiteral("render takes a project and an output file: frayline-cli render PROJECT.qvfray "
                       "[--comp NAME] -o OUT.mp4 [--template NAME] [--frames A-B]\n");

    const CliRun run = runCli(usageError, env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, usage);
    // The folder Qt would have fallen back to, as private as Qt makes it.
    EXPECT_EQ(QFile::permissions(fallback), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ExeUser);

    // A fallback folder that others can read is not taken over: it stays as it is, and Qt may say what is wrong.
    ASSERT_TRUE(QFile::setPermissions(fallback, QFile::permissions(fallback) | QFile::ReadOther | QFile::ExeOther));
    // The widened permissions are recorded so that the check below shows the program left the
    // folder exactly as the test set it.
    const QFile::Permissions opened = QFile::permissions(fallback);
    const CliRun refused = runCli(usageError, env);
    EXPECT_EQ(refused.exitCode, 2);
    // endsWith rather than equality, because Qt may print its own complaint about the folder
    // before the usage line.
    EXPECT_TRUE(refused.err.endsWith(usage)) << refused.err.toStdString();
    EXPECT_EQ(QFile::permissions(fallback), opened);
}
