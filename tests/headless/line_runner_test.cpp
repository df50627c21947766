#include "headless/line_runner.h"
#include "headless/mcp_server.h"
#include "support/headless_mcp_ping.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using qv::headless::LineRunner;
using qv::headless::McpServer;
using qv::test::ping;
using qv::test::pingAnswer;

namespace {

// A request the server answers at once with a small error, and that error; unlike a ping it is never taken out of turn.
QByteArray runnerTestRequest(int id)
{
    return QByteArray(R"({"jsonrpc": "2.0", "id": )") + QByteArray::number(id) + R"(, "method": "resources/list"})";
}

QString runnerTestAnswer(int id)
{
    return QStringLiteral(R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":%1,)"
                          R"("jsonrpc":"2.0"})")
        .arg(id);
}

class LineRunnerTest : public qv::test::HeadlessSessionTest
{
protected:
    McpServer server{session, {}};
    QStringList written;
    int idleCalls = 0;
};

} // namespace

TEST_F(LineRunnerTest, LinesSubmittedWhileAnsweringWaitTheirTurn)
{
    LineRunner* self = nullptr;
    // The first answer stands for a call that waits in a nested event loop, where later lines arrive.
    LineRunner runner(&server, [&](const QByteArray& answer) {
        written << QString::fromUtf8(answer);
        if (written.size() == 1) {
            self->submit(runnerTestRequest(2));
            self->submit("   ");
            self->submit(runnerTestRequest(3));
            EXPECT_EQ(idleCalls, 0);
        }
    });
    self = &runner;
    runner.setIdleCallback([&] { ++idleCalls; });

    runner.submit(ping(1));
    EXPECT_EQ(written, (QStringList{QString::fromUtf8(pingAnswer(1)), runnerTestAnswer(2), runnerTestAnswer(3)}));
    EXPECT_EQ(idleCalls, 1);

    // A notification is not answered; an overlong line is a parse error in its turn; each ends a drain.
    runner.submit(R"({"jsonrpc": "2.0", "method": "notifications/initialized"})");
    runner.submitTooLong();
    runner.submit(QByteArray());
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(written.last(),
              QStringLiteral(R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"));
    EXPECT_EQ(idleCalls, 4);
}

TEST_F(LineRunnerTest, WhileAnsweringAPingOvertakesAndACancelledRequestNeverRuns)
{
    const QStringList history = project().historyLabels();
    LineRunner* self = nullptr;
    bool inside = false;
    QStringList writtenInside;
    LineRunner runner(&server, [&](const QByteArray& answer) {
        written << QString::fromUtf8(answer);
        if (inside)
            writtenInside << QString::fromUtf8(answer);
        if (written.size() == 1) {
            inside = true;
            self->submit(runnerTestRequest(2));
            self->submit(R"({"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": )"
                         R"("create_composition", "arguments": {}}})");
            self->submit(ping(4));
            self->submit(R"({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 3}})");
            self->submit(runnerTestRequest(5));
            inside = false;
        }
    });
    self = &runner;

    runner.submit(ping(1));
    // The ping is answered while the first answer is still being made; the cancelled call gets no answer at all.
    EXPECT_EQ(writtenInside, QStringList{QString::fromUtf8(pingAnswer(4))});
    EXPECT_EQ(written, (QStringList{QString::fromUtf8(pingAnswer(1)), QString::fromUtf8(pingAnswer(4)),
                                    runnerTestAnswer(2), runnerTestAnswer(5)}));
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(LineRunnerTest, TheReaderWaitsWhileTooManyLinesAreUnanswered)
{
    LineRunner runner(&server, [&](const QByteArray& answer) { written << QString::fromUtf8(answer); });
    std::atomic<int> reserved{0};
    std::thread reader([&] {
        for (int i = 0; i <= LineRunner::kMaxPendingLines; ++i) {
            runner.reserveLine();
            ++reserved;
        }
    });
    QElapsedTimer timer;
    timer.start();
    while (reserved < LineRunner::kMaxPendingLines && timer.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reserved, LineRunner::kMaxPendingLines);

    // One answered line gives one place back.
    runner.submit(ping(1));
    reader.join();
    EXPECT_EQ(reserved, LineRunner::kMaxPendingLines + 1);
    EXPECT_EQ(written, QStringList{QString::fromUtf8(pingAnswer(1))});
}

TEST_F(LineRunnerTest, ClosingDropsTheQueuedLinesAndLetsAWaitingReaderGo)
{
    LineRunner* self = nullptr;
    // The first answer stands for a write that failed while a later line was already queued.
    LineRunner runner(&server, [&](const QByteArray& answer) {
        written << QString::fromUtf8(answer);
        self->submit(runnerTestRequest(2));
        self->close();
    });
    self = &runner;
    runner.setIdleCallback([&] { ++idleCalls; });

    std::atomic<int> reserved{0};
    std::atomic<bool> refused{false};
    std::thread reader([&] {
        for (int i = 0; i <= LineRunner::kMaxPendingLines; ++i) {
            if (!runner.reserveLine()) {
                refused = true;
                return;
            }
            ++reserved;
        }
    });
    QElapsedTimer timer;
    timer.start();
    while (reserved < LineRunner::kMaxPendingLines && timer.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(reserved, LineRunner::kMaxPendingLines);

    runner.submit(ping(1));
    reader.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(written, QStringList{QString::fromUtf8(pingAnswer(1))});
    // The drain still ends, so whoever waits for it can finish.
    EXPECT_EQ(idleCalls, 1);
    runner.submit(ping(3));
    EXPECT_EQ(written.size(), 1);
    EXPECT_FALSE(runner.reserveLine());
}
