/*
 * Drives the program's mcp mode, a JSON-RPC server that reads one request per line from standard
 * input, writes one answer per line to standard output and writes its ready notice to standard
 * error. runCliWithInput sends a whole input at once and collects everything after the process
 * exits; CliConversation keeps the process open so a test can write, read answers line by line,
 * close input and then finish. The tests cover the order of answers, notifications that get none,
 * line ends and overlong lines, the --project option, requests queued during a render, a ping and
 * a cancellation during a render, and the ending when the client stops reading.
 */
#include "support/cli_process.h"
#include "support/headless_mcp_ping.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::test::CliConversation;
using qv::test::CliRun;
using qv::test::ping;
using qv::test::pingAnswer;
using qv::test::runCliWithInput;
using qv::test::toolsCall;

namespace {

// The ready notice that each successful start writes to standard error before it serves.
const QString kReady = QStringLiteral("frayline-cli 1.0.0 MCP server ready.\n");
const QStringList kMcp{QStringLiteral("mcp")};

// Gives an empty object when the line is not a JSON object, so value lookups on a bad line simply
// miss.
QJsonObject parsed(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

// Splitting on '\n' leaves a final empty element when output ends with a line feed, so four
// answers give five elements.
QList<QByteArray> outputLines(const CliRun& run)
{
    return run.out.toUtf8().split('\n');
}

} // namespace

TEST(CliMcp, AnswersRequestsInOrderAndNothingElse)
{
    // Six lines: an initialize with an id, a notification, an initialize without an id, tools/list
    // with a string id, a bare array that is no request object, and an unknown method with id 4.
    const QByteArray input =
        R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion": "2024-11-05"}}
{"jsonrpc": "2.0", "method": "notifications/initialized"}
{"jsonrpc": "2.0", "method": "initialize"}
{"jsonrpc": "2.0", "id": "a", "method": "tools/list"}
[1]
{"jsonrpc": "2.0", "id": 4, "method": "resources/list"}
)";
    const CliRun run = runCliWithInput(kMcp, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, kReady);
    // Four answers, each ended by a lone line feed; notifications, the initialize without an id among them, get none.
    const QList<QByteArray> lines = outputLines(run);
    // The four answers are initialize, tools/list, Invalid Request for the array, and the
    // method-not-found error.
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
    EXPECT_TRUE(lines.last().isEmpty());
    // No carriage return anywhere: every answer ends in a lone line feed.
    EXPECT_FALSE(run.out.contains(QLatin1Char('\r')));

    const QJsonObject initialized = parsed(lines.at(0));
    EXPECT_EQ(initialized.value("id"), QJsonValue(1));
    EXPECT_EQ(initialized.value("result").toObject().value("protocolVersion"), QJsonValue("2024-11-05"));
    const QJsonObject listed = parsed(lines.at(1));
    EXPECT_EQ(listed.value("id"), QJsonValue("a"));
    // The tools/list answer is pinned at 29 tools, so adding or removing a tool changes this
    // number.
    EXPECT_EQ(listed.value("result").toObject().value("tools").toArray().size(), 29);
    // Compared as exact text, so the member order and the compact spacing are checked too; a
    // request whose id cannot be read is answered with a null id.
    EXPECT_EQ(QString::fromUtf8(lines.at(2)),
              QString::fromUtf8(R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"));
    EXPECT_EQ(QString::fromUtf8(lines.at(3)),
              QString::fromUtf8(R"({"error":{"code":-32601,"message":"Method not found: resources/list"},)"
                                R"("id":4,"jsonrpc":"2.0"})"));
}

TEST(CliMcp, EmptyInputEndsAtOnce)
{
    const CliRun run = runCliWithInput(kMcp, QByteArray());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, kReady);
    EXPECT_TRUE(run.out.isEmpty());
}

TEST(CliMcp, LineEndsBlankLinesAndALastLineWithoutItsEnd)
{
    // The input mixes CRLF ends, a blank CRLF line, a line of spaces and a tab, an empty line, and
    // a last ping with no line end at all; only the three pings get answers.
    const CliRun run = runCliWithInput(kMcp, ping(1) + "\r\n\r\n  \t \n\n" + ping(2) + "\r\n" + ping(3));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QString::fromUtf8(pingAnswer(1) + '\n' + pingAnswer(2) + '\n' + pingAnswer(3) + '\n'));
}

TEST(CliMcp, AnOverlongLineIsAParseErrorInItsTurn)
{
    QByteArray input = ping(1) + '\n';
    // A single line of 65 MiB; its answer must be one Parse error with a null id, in its place
    // between the two pings, and the server goes on to answer the second ping.
    input += QByteArray(65 * 1024 * 1024, 'x');
    input += '\n' + ping(2) + '\n';
    const CliRun run = runCliWithInput(kMcp, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              QString::fromUtf8(pingAnswer(1) + '\n' +
                                R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" +
                                '\n' + pingAnswer(2) + '\n'));
}

TEST(CliMcp, UsageErrorsAndProjects)
{
    // A stray word and --project without its file are both usage errors: exit 2, nothing on
    // standard output, and the ping is never answered.
    for (const QStringList& args : {QStringList{QStringLiteral("mcp"), QStringLiteral("extra")},
                                    QStringList{QStringLiteral("mcp"), QStringLiteral("--project")}}) {
        const CliRun run = runCliWithInput(args, ping(1) + '\n');
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_EQ(run.err, QStringLiteral("mcp takes only --project FILE.qvfray\n"));
        EXPECT_TRUE(run.out.isEmpty());
    }

    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.qvfray"));
    // "[]" is valid JSON but no project, so opening fails with exit 1 before the ready notice.
    ASSERT_TRUE(qv::test::writeText(broken, "[]"));
    const CliRun refused = runCliWithInput({QStringLiteral("mcp"), QStringLiteral("--project"), broken}, ping(1));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(refused.err.contains(kReady));
    EXPECT_TRUE(refused.out.isEmpty());

    // A project that does not exist yet is where save_project writes.
    const QString target = folder.filePath(QStringLiteral("new.qvfray"));
    // The target does not exist; save_project without arguments must still write it, which shows
    // the path became the save target.
    const CliRun saved = runCliWithInput({QStringLiteral("mcp"), QStringLiteral("--project"), target},
                                         toolsCall(1, "save_project", "{}") + '\n');
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_EQ(saved.err,
              QStringLiteral("%1 does not exist yet: starting a new project; save_project will write it there.\n")
                      .arg(target) +
                  kReady);
    EXPECT_FALSE(parsed(saved.out.toUtf8()).value("result").toObject().contains("isError")) << saved.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST(CliMcp, LinesThatArriveDuringARenderWaitTheirTurn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CliConversation mcp(kMcp);
    // Both setup calls are sent together, and their answers are read before the render starts, so
    // a failure here lies in the setup rather than the render.
    mcp.write(toolsCall(1, "create_composition", R"({"width": 320, "height": 180, "frameRate": 30, "duration": 3})") +
              '\n' + toolsCall(2, "add_layers", R"({"layers": [{"type": "solid"}]})") + '\n');
    for (int i = 0; i < 2; ++i) {
        const std::optional<QByteArray> answer = mcp.readLine();
        ASSERT_TRUE(answer);
        ASSERT_FALSE(parsed(*answer).value("result").toObject().contains("isError")) << answer->toStdString();
    }

    const QString output = folder.filePath(QStringLiteral("frame.png"));
    // The render is sent alone so that its first progress notification marks it as running.
    mcp.write(toolsCall(3, "render_video",
                        QJsonDocument(QJsonObject{{"output_path", output}}).toJson(QJsonDocument::Compact), "r") +
              '\n');
    // Once the render reports, it is running: everything sent now arrives while it waits in its event loop. More
    // lines than the reader hands over at once, and then the end of input. Pings would be answered at once, so these
    // are requests that wait.
    std::optional<QByteArray> line = mcp.readLine();
    ASSERT_TRUE(line);
    ASSERT_EQ(parsed(*line).value("method"), QJsonValue("notifications/progress")) << line->toStdString();
    // Each request names an unknown method, so its answer is a fixed error text that can be
    // compared exactly; the ids run from 100 to 1599.
    constexpr int kRequests = 1500;
    QByteArray requests;
    for (int i = 0; i < kRequests; ++i)
        requests +=
            R"({"jsonrpc": "2.0", "id": )" + QByteArray::number(100 + i) + R"(, "method": "resources/list"})" + '\n';
    mcp.write(requests);
    // Input closes while the render still runs, so end of input must neither drop the queued
    // requests nor cut the render short.
    mcp.closeInput();

    // Progress first, rising, then the render's answer, then every request's answer in order.
    double last = parsed(*line).value("params").toObject().value("progress").toDouble();
    for (line = mcp.readLine(); line && parsed(*line).value("method") == QJsonValue("notifications/progress");
         line = mcp.readLine()) {
        const double progress = parsed(*line).value("params").toObject().value("progress").toDouble();
        // Strictly greater: each progress notification must report more than the one before.
        EXPECT_GT(progress, last);
        last = progress;
    }
    ASSERT_TRUE(line);
    const QJsonObject rendered = parsed(*line);
    EXPECT_EQ(rendered.value("id"), QJsonValue(3));
    EXPECT_FALSE(rendered.value("result").toObject().contains("isError")) << line->toStdString();
    // Answers must come in the order sent: request i is answered with id 100 + i.
    for (int i = 0; i < kRequests; ++i) {
        line = mcp.readLine();
        ASSERT_TRUE(line) << i;
        ASSERT_EQ(QString::fromUtf8(*line),
                  QStringLiteral(R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":%1,)"
                                 R"("jsonrpc":"2.0"})")
                      .arg(100 + i));
    }
    const CliRun end = mcp.finish();
    EXPECT_EQ(end.exitCode, 0);
    // After every answer has been read nothing may follow; finish returns only what was left
    // unread.
    EXPECT_TRUE(end.out.isEmpty()) << end.out.toStdString();
    EXPECT_EQ(end.err, kReady);
}

TEST(CliMcp, DuringARenderAPingIsAnsweredAndACancellationStopsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir outputs(folder.path());
    CliConversation mcp(kMcp);
    // 18000 frames: far from done when the cancellation comes, however fast the machine.
    mcp.write(toolsCall(1, "create_composition", R"({"width": 320, "height": 180, "frameRate": 30, "duration": 600})") +
              '\n');
    std::optional<QByteArray> line = mcp.readLine();
    ASSERT_TRUE(line);
    ASSERT_FALSE(parsed(*line).value("result").toObject().contains("isError")) << line->toStdString();

    const QString output = outputs.filePath(QStringLiteral("long.mp4"));
    mcp.write(toolsCall(3, "render_video",
                        QJsonDocument(QJsonObject{{"output_path", output}}).toJson(QJsonDocument::Compact), "r") +
              '\n');
    line = mcp.readLine();
    ASSERT_TRUE(line);
    ASSERT_EQ(parsed(*line).value("method"), QJsonValue("notifications/progress")) << line->toStdString();
    // Progress comes several times a second, so reading it is the wait for the partial file.
    while (outputs.entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty()) {
        line = mcp.readLine();
        ASSERT_TRUE(line);
        ASSERT_EQ(parsed(*line).value("method"), QJsonValue("notifications/progress")) << line->toStdString();
    }

    // The next line that is not progress: the answer the client is waiting for.
    const auto nextAnswer = [&mcp]() -> std::optional<QByteArray> {
        std::optional<QByteArray> next = mcp.readLine();
        while (next && parsed(*next).value("method") == QJsonValue("notifications/progress"))
            next = mcp.readLine();
        return next;
    };
    // A ping sent mid-render must be answered while the render is still going.
    mcp.write(ping(10) + '\n');
    line = nextAnswer();
    ASSERT_TRUE(line);
    EXPECT_EQ(QString::fromUtf8(*line), QString::fromUtf8(pingAnswer(10)));

    // A notification without an id that names request 3; the answer comes to request 3 itself, as
    // an error result.
    mcp.write(R"({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 3, "reason": "x"}})"
              "\n");
    line = nextAnswer();
    ASSERT_TRUE(line);
    const QJsonObject cancelled = parsed(*line);
    EXPECT_EQ(cancelled.value("id"), QJsonValue(3));
    EXPECT_EQ(
        cancelled.value("result").toObject(),
        QJsonObject({{"content", QJsonArray{QJsonObject{{"text", "The render was cancelled; nothing was written."},
                                                        {"type", "text"}}}},
                     {"isError", true}}))
        << line->toStdString();
    // Neither the output nor its partial file is left.
    EXPECT_EQ(outputs.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());

    // The server goes on serving.
    mcp.write(ping(11) + '\n');
    // Input closes after the last ping, and that ping must still be answered before the server
    // exits with 0.
    mcp.closeInput();
    line = mcp.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(QString::fromUtf8(*line), QString::fromUtf8(pingAnswer(11)));
    const CliRun end = mcp.finish();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(end.out.isEmpty()) << end.out.toStdString();
}

TEST(CliMcp, AClientThatStopsReadingEndsTheServerQuietly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("saved.qvfray"));
    // The save after the ping must not run: its answer could never be read.
    const QByteArray requests =
        ping(1) + '\n' + toolsCall(2, "save_project", R"({"path": ")" + saved.toUtf8() + "\"}") + '\n';

    // Each case gives whether input is closed by the time the server reads it, and the exit code
    // expected.
    struct
    {
        const char* label;
        bool inputClosed;
        int exitCode;
    } cases[] = {
        {"standard output unread, standard input still open", false, 1},
        {"both ends closed by the client", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QProcess process;
        process.setProcessEnvironment(qv::test::cliEnvironment({}));
        // With NoReader nothing reads standard output, so the first answer cannot be delivered; in
        // the closed case the requests are passed here, otherwise they are written after start and
        // input stays open.
        qv::test::setDefaultSignalsInChild(process, qv::test::ChildStdout::NoReader,
                                           c.inputClosed ? requests : QByteArray());
        process.start(QStringLiteral(FRAYLINE_CLI_PATH), kMcp);
        if (!c.inputClosed)
            process.write(requests);
        const CliRun run = qv::test::finishCli(process);
        // With input still open the server ends with 1, with both ends closed it ends with 0;
        // either way only the ready notice appears on standard error.
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.err, kReady);
        // The save_project request after the ping must never run once the ping's answer could not
        // be written.
        EXPECT_FALSE(QFileInfo::exists(saved));
    }
}
