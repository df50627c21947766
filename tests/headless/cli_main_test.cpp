#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args, QProcessEnvironment env = {})
{
    static const qv::test::TempEnvironment temp;
    if (env.isEmpty())
        env = temp.processEnvironment();
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FRAYLINE_CLI_PATH), args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(CliMain, VersionWords)
{
    for (const char* word : {"--version", "version"}) {
        const CliRun run = runCli({QString::fromLatin1(word)});
        EXPECT_EQ(run.exitCode, 0) << word;
        EXPECT_EQ(run.out, QStringLiteral("frayline-cli 1.0.0\n")) << word;
        EXPECT_TRUE(run.err.isEmpty()) << word;
    }
}

TEST(CliMain, HelpGoesToStandardOutput)
{
    const CliRun none = runCli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.out.startsWith(QStringLiteral("frayline-cli 1.0.0 - Quorvane Frayline without its window\n\n")));
    // The registration line names the running executable, and printOut adds one more line feed.
    EXPECT_TRUE(none.out.endsWith(QStringLiteral("mcp add frayline -- \"%1\" mcp\n").arg(QStringLiteral(FRAYLINE_CLI_PATH))))
        << none.out.toStdString();
    EXPECT_TRUE(none.out.contains(QStringLiteral("\n") + QString(43, QLatin1Char(' ')) + QStringLiteral("[--frames A-B]\n")));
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
    env.insert(QStringLiteral("FRAYLINE_CLI_SETTINGS_DIR"), QString());
    EXPECT_EQ(runCli({QStringLiteral("--version")}, env).exitCode, 0);
}
