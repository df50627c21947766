/*
 * Tests the "run" subcommand, which executes a JSON script of tool calls and prints one compact
 * JSON line per step on standard output, with failures also reported on standard error. Each test
 * writes its script into the fixture's temporary folder, launches the program through runCli, and
 * checks the exit code, the output lines and the exact error text. In these tests exit code 2
 * marks wrong usage or a script that is not a list of calls, and 1 marks an unreadable script, an
 * unusable project or a failed step. The last test calls guardedToolCall directly on a headless
 * session, to check how a throwing tool call is turned into an error result.
 */
#include "headless/console_script.h"
#include "headless/mcp_results.h"
#include "support/cli_process.h"
#include "support/headless_session.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using qv::test::CliRun;
using qv::test::runCli;

namespace {

// Expected byte for byte on standard error for every malformed command line, trailing newline
// included.
const QString kUsage =
    QStringLiteral("run takes one script file: frayline-cli run SCRIPT.json [--project FILE.qvfray] [--keep-going]\n");

// Gives each test its own QTemporaryDir, so every file written through path or script is removed
// with the fixture.
class CliRunTest : public ::testing::Test
{
protected:
    // Only builds the path inside the test's folder; no file is created.
    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    // The script written to script.json in the test's folder.
    QString script(const char* text) const
    {
        // Every call writes to the same name, so a later call overwrites the previous script; a
        // test must run one script before it writes the next.
        const QString file = path("script.json");
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(qv::test::writeText(file, text));
        return file;
    }

    // A line that is not a JSON object gives an empty object, so lookups on it fail the
    // expectation instead of crashing.
    static QJsonObject lineObject(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

    QTemporaryDir folder;
};

} // namespace

TEST_F(CliRunTest, StopsAtTheFirstFailedCallUnlessToldToKeepGoing)
{
    // The first call has no "arguments" key, so arguments are optional; the unknown tool in step 2
    // decides whether step 3 is ever reached.
    const QString file = script(R"([{"tool": "project_info"}, {"tool": "nope", "arguments": {}},
                                    {"tool": "project_info", "arguments": {}}])");

    // Without --keep-going the run ends after the failed step 2: two lines and exit code 1.
    const CliRun stopped = runCli({QStringLiteral("run"), file});
    EXPECT_EQ(stopped.exitCode, 1);
    // SkipEmptyParts drops the empty piece left after the final newline.
    const QStringList lines = stopped.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << stopped.out.toStdString();
    // Compact, keys in ascending order, the answer itself as an object.
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("{\"ok\":true,\"result\":{\""))) << lines.at(0).toStdString();
    // Keys come out sorted as ok, result, step, tool, and steps are counted from 1.
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("},\"step\":1,\"tool\":\"project_info\"}")));
    EXPECT_TRUE(
        lineObject(lines.at(0)).value(QLatin1String("result")).toObject().contains(QLatin1String("compositions")));

    const QJsonObject failed = lineObject(lines.at(1));
    const QString error = failed.value(QLatin1String("error")).toString();
    // The message lists the known tools after the unknown name; only the first two tools are
    // checked, so adding tools later does not break the test.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unknown tool: nope. Tools: project_info, new_project, ")))
        << error.toStdString();
    EXPECT_EQ(failed.value(QLatin1String("ok")), QJsonValue(false));
    EXPECT_EQ(failed.value(QLatin1String("step")), QJsonValue(2));
    // A failed line carries "error" in place of "result".
    EXPECT_FALSE(failed.contains(QLatin1String("result")));
    // Standard error repeats the same message, prefixed with the step number and the tool name.
    EXPECT_EQ(stopped.err, QStringLiteral("Step 2 (nope) failed: %1\n").arg(error));

    // Given twice it is still one switch; the failure still sets the exit code.
    const CliRun kept =
        runCli({QStringLiteral("run"), QStringLiteral("--keep-going"), file, QStringLiteral("--keep-going")});
    // Exit code 1 even though step 3 succeeded after the failure.
    EXPECT_EQ(kept.exitCode, 1);
    const QStringList keptLines = kept.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(keptLines.size(), 3) << kept.out.toStdString();
    EXPECT_EQ(lineObject(keptLines.at(2)).value(QLatin1String("step")), QJsonValue(3));
    EXPECT_EQ(lineObject(keptLines.at(2)).value(QLatin1String("ok")), QJsonValue(true));
    // With --keep-going the failure is reported only in its output line, not on standard error.
    EXPECT_TRUE(kept.err.isEmpty()) << kept.err.toStdString();
}

TEST_F(CliRunTest, ASingleCallObjectIsAScriptOfOne)
{
    const CliRun run = runCli({QStringLiteral("run"), script(R"({"tool": "list_items"})")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lineObject(lines.at(0)).value(QLatin1String("step")), QJsonValue(1));
    EXPECT_EQ(lineObject(lines.at(0)).value(QLatin1String("tool")), QJsonValue(QStringLiteral("list_items")));
}

TEST_F(CliRunTest, RefusesWrongUsageAndScriptsThatAreNoListOfCalls)
{
    const QString run = QStringLiteral("run");
    const QString good = script(R"([{"tool": "project_info"}])");
    // Each entry pairs an argument list with the exact error text expected: no script, only the
    // switch, two scripts, a name beginning with "--" (taken as a switch), and --project with no
    // file after it.
    const struct
    {
        QStringList args;
        QString error;
    } usage[] = {
        {{run}, kUsage},
        {{run, QStringLiteral("--keep-going")}, kUsage},
        {{run, good, good}, kUsage},
        {{run, QStringLiteral("--script.json")}, kUsage},
        {{run, good, QStringLiteral("--project")}, kUsage},
    };
    for (const auto& c : usage) {
        const CliRun result = runCli(c.args);
        // Every usage error exits with 2 and prints nothing on standard output.
        EXPECT_EQ(result.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_EQ(result.err, c.error) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }

    const QString missing = path("missing.json");
    // A script path that does not exist exits with 1, not with the usage code 2.
    const CliRun unreadable = runCli({run, missing});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.err, QStringLiteral("Cannot read %1\n").arg(missing));

    // The message names good, which is the same script.json path each later script call writes, so
    // the path matches for those scripts too.
    const QString expected =
        QStringLiteral("%1: expected a JSON list of tool calls [{\"tool\": ..., \"arguments\": {...}}]").arg(good);
    // An empty list and a single object without "tool" are rejected with the same message.
    for (const char* text : {"[]", R"({"arguments": {}})"}) {
        const CliRun result = runCli({run, script(text)});
        EXPECT_EQ(result.exitCode, 2) << text;
        EXPECT_EQ(result.err, expected + QLatin1Char('\n')) << text;
        EXPECT_TRUE(result.out.isEmpty()) << text;
    }
    // The parser's own words follow in parentheses.
    const CliRun broken = runCli({run, script(R"([{"tool": "project_info"})")});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_TRUE(broken.err.startsWith(expected + QStringLiteral(" ("))) << broken.err.toStdString();
    EXPECT_TRUE(broken.err.endsWith(QStringLiteral(")\n")));
    // expected plus " (" and ")\n" is 4 characters longer than expected, so anything longer proves
    // the parser's text between the parentheses is not empty.
    EXPECT_GT(broken.err.size(), expected.size() + 4);
}

TEST_F(CliRunTest, ANewProjectPathBecomesTheSaveTarget)
{
    const QString target = path("new.qvfray");
    const CliRun run = runCli({QStringLiteral("run"), script(R"([{"tool": "create_composition"},
                                                                  {"tool": "save_project"}])"),
                               QStringLiteral("--project"), target});
    // A successful run exits with 0 and writes the file that --project named.
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    // The notice about starting a new project goes to standard error even though the run succeeds.
    EXPECT_EQ(run.err,
              QStringLiteral("%1 does not exist yet: starting a new project; save_project will write it there.\n")
                  .arg(target));
    ASSERT_TRUE(QFileInfo::exists(target));

    // The file opens again and holds the composition the script made.
    const CliRun reopened =
        runCli({QStringLiteral("run"), script(R"({"tool": "project_info"})"), QStringLiteral("--project"), target});
    EXPECT_EQ(reopened.exitCode, 0) << reopened.err.toStdString();
    EXPECT_TRUE(reopened.err.isEmpty());
    // trimmed removes the trailing newline of the single output line before it is parsed.
    const QJsonObject info = lineObject(reopened.out.trimmed()).value(QLatin1String("result")).toObject();
    EXPECT_EQ(info.value(QLatin1String("path")), QJsonValue(target));
    // Exactly one composition: the one create_composition made before the save.
    EXPECT_EQ(info.value(QLatin1String("compositions")).toArray().size(), 1) << reopened.out.toStdString();

    // An existing file that is no project stops the run before any call.
    const QString broken = path("broken.qvfray");
    // "[]" is valid JSON but not a project, so opening it fails before any step runs, with exit 1
    // and no output lines.
    ASSERT_TRUE(qv::test::writeText(broken, "[]"));
    const CliRun refused =
        runCli({QStringLiteral("run"), script(R"({"tool": "project_info"})"), QStringLiteral("--project"), broken});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_FALSE(refused.err.trimmed().isEmpty());
}

// Adds nothing to HeadlessSessionTest; it only gives these tests their own name and the fixture's
// session.
class GuardedToolCall : public qv::test::HeadlessSessionTest
{
};

TEST_F(GuardedToolCall, AnExceptionBecomesAFailedCallAndClearsTheProgressHandler)
{
    using qv::headless::guardedToolCall;
    int reports = 0;
    // The handler is installed again before each throwing call, since each guarded failure is
    // expected to clear it.
    const auto setHandler = [&] { session.setProgressHandler([&reports](double, const QString&) { ++reports; }); };

    setHandler();
    // The what() text of a std::exception becomes the text of the error result.
    const QJsonObject described = guardedToolCall(session, []() -> QJsonObject { throw std::runtime_error("boom"); });
    EXPECT_TRUE(qv::headless::resultIsError(described));
    EXPECT_EQ(qv::headless::resultText(described), QStringLiteral("boom"));
    session.reportProgress(0.5, QStringLiteral("m"));
    // The report after the call reaches no handler, so the count stays 0.
    EXPECT_EQ(reports, 0);

    setHandler();
    // Something thrown that is not a std::exception gives the fixed text "Internal error.".
    const QJsonObject anonymous = guardedToolCall(session, []() -> QJsonObject { throw 7; });
    EXPECT_EQ(qv::headless::resultText(anonymous), QStringLiteral("Internal error."));
    EXPECT_TRUE(qv::headless::resultIsError(anonymous));

    const QJsonObject fine = qv::headless::toolResult(QStringLiteral("{}"), false);
    // A call that does not throw has its result returned unchanged.
    EXPECT_EQ(guardedToolCall(session, [&] { return fine; }), fine);
}
