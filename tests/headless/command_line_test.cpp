/*
 * Unit tests for three command-line helpers. takeOption removes an option and its value from an
 * argument list. registrationPath picks which executable path to register, preferring a
 * command-line program near the application folder. shellQuoted quotes a path so a POSIX shell
 * reads it back unchanged, which is checked by running sh itself.
 */
#include "headless/command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::headless::registrationPath;
using qv::headless::shellQuoted;
using qv::headless::takeOption;

TEST(TakeOption, FindsRemovesAndReportsMissingValues)
{
    QStringList args{QStringLiteral("a.qvfray"), QStringLiteral("-o"), QStringLiteral("out.mp4"), QStringLiteral("-o"),
                     QStringLiteral("second.mp4")};
    bool missing = false;
    // Only the first "-o" and its value are taken out; both leave the list.
    EXPECT_EQ(takeOption(args, QStringLiteral("-o"), &missing), QStringLiteral("out.mp4"));
    EXPECT_FALSE(missing);
    // The second occurrence stays behind as a stray argument.
    EXPECT_EQ(args, (QStringList{QStringLiteral("a.qvfray"), QStringLiteral("-o"), QStringLiteral("second.mp4")}));

    // An absent option gives no value and does not set the missing flag.
    EXPECT_FALSE(takeOption(args, QStringLiteral("--comp"), &missing).has_value());
    EXPECT_FALSE(missing);

    QStringList trailing{QStringLiteral("x"), QStringLiteral("--project")};
    // An option given as the last argument has no value: it reports missing and leaves the list
    // untouched.
    EXPECT_FALSE(takeOption(trailing, QStringLiteral("--project"), &missing).has_value());
    EXPECT_TRUE(missing);
    EXPECT_EQ(trailing.size(), 2);

    QStringList caseSensitive{QStringLiteral("-O"), QStringLiteral("v")};
    // The missing-flag pointer may be null, and names are compared case-sensitively, so "-O" does
    // not match "-o".
    EXPECT_FALSE(takeOption(caseSensitive, QStringLiteral("-o"), nullptr).has_value());
}

TEST(RegistrationPath, PrefersAnInstalledCliThenFallsBackToSelf)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("app/bin")));
    const QString appDir = dir.filePath(QStringLiteral("app/bin"));
    const QString self = appDir + QStringLiteral("/QuorvaneFrayline");

    // With no command-line program beside the application, its own path is used.
    EXPECT_EQ(registrationPath(appDir, self), self);

    ASSERT_TRUE(dir.mkpath(QStringLiteral("cli/bin")));
    QFile nested(dir.filePath(QStringLiteral("cli/bin/frayline-cli")));
    ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
    nested.close();
    // A program in cli/bin next to the application's folder is chosen, compared in cleaned path
    // form.
    EXPECT_EQ(registrationPath(appDir, self), QDir::cleanPath(nested.fileName()));

    ASSERT_TRUE(dir.mkpath(QStringLiteral("app/cli")));
    QFile installed(dir.filePath(QStringLiteral("app/cli/frayline-cli")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    // When both exist, app/cli is preferred over cli/bin.
    EXPECT_EQ(registrationPath(appDir, self), QDir::cleanPath(installed.fileName()));
}

TEST(ShellQuoted, ShReadsBackExactlyThePath)
{
    // Quotes, $, backquotes, backslashes and blanks in folder names must not change the pasted command.
    for (const char* text :
         {"/opt/frayline/frayline-cli", "/home/x/it's \"$x/bin/frayline-cli", "/a/`id`/\\n $(b)/c", "'", ""}) {
        const QString path = QString::fromUtf8(text);
        QProcess sh;
        // printf '%s' prints its argument as is, with no newline, so the output can be compared
        // exactly with the path.
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + shellQuoted(path)});
        ASSERT_TRUE(sh.waitForFinished(10000)) << text;
        EXPECT_EQ(sh.exitCode(), 0) << text;
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), path) << text;
    }
}
