/*
 * Drives McpServer one raw line at a time through handle(). Each line yields either one compact
 * JSON-RPC answer or an empty byte array when nothing is to be sent. Most checks compare exact
 * answer bytes, which pins keys in ascending order and fixes the error codes: -32700 for text that
 * is not JSON, -32600 for JSON that is no request, and -32601 for an unknown method. Tool failures
 * come back as results flagged isError, never as protocol errors. The static builders
 * initializeResult, writeResult and writeError are also checked directly.
 */
#include "headless/mcp_instructions.h"
#include "headless/mcp_server.h"
#include "headless/tool_catalogue.h"
#include "support/headless_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using qv::headless::McpServer;
using qv::test::jsonObject;

namespace {

// Uses the session and project() of the headless session fixture; the server below works on that
// same session.
class McpServerTest : public qv::test::HeadlessSessionTest
{
protected:
    // An empty return means the server chose to stay silent, as it does for notifications.
    QByteArray handle(const char* line) { return server.handle(QByteArray(line)); }

    // The answer to a line that must have one, as an object.
    QJsonObject answer(const char* line)
    {
        // EXPECT rather than ASSERT, so a missing answer is reported and an empty object comes
        // back; the caller's later checks then fail instead of the helper returning early.
        const QByteArray text = handle(line);
        EXPECT_FALSE(text.isEmpty()) << line;
        return QJsonDocument::fromJson(text).object();
    }

    // The empty second argument gives the server no writer, so no progress notifications can go
    // out in these tests.
    McpServer server{session, {}};
};

} // namespace

// Six lines go in and four answers come out: the notification and the initialize without an id
// produce nothing.
TEST_F(McpServerTest, APipedSessionGetsOneAnswerPerRequest)
{
    // In order: an initialize with id 1, a notification, an id-less initialize, tools/list with
    // the text id "a", a non-request array and an unknown method with id 4.
    const char* lines[] = {
        R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion": "2024-11-05"}})",
        R"({"jsonrpc": "2.0", "method": "notifications/initialized"})",
        R"({"jsonrpc": "2.0", "method": "initialize", "params": {"protocolVersion": "2024-11-05"}})",
        R"({"jsonrpc": "2.0", "id": "a", "method": "tools/list"})",
        "[1]",
        R"({"jsonrpc": "2.0", "id": 4, "method": "resources/list"})",
    };
    QList<QByteArray> answers;
    for (const char* line : lines) {
        const QByteArray answer = handle(line);
        // Answers must fit on one line, because the piped session is read and written one line per
        // message.
        EXPECT_FALSE(answer.contains('\n')) << line;
        if (!answer.isEmpty())
            answers.append(answer);
    }
    // 6 lines minus the notification and the id-less initialize leaves 4.
    ASSERT_EQ(answers.size(), 4);

    const QJsonObject initialized = QJsonDocument::fromJson(answers.at(0)).object();
    EXPECT_EQ(initialized.value("id"), QJsonValue(1));
    EXPECT_EQ(initialized.value("result").toObject().value("protocolVersion"), QJsonValue("2024-11-05"));

    const QJsonObject listed = QJsonDocument::fromJson(answers.at(1)).object();
    EXPECT_EQ(listed.value("id"), QJsonValue("a"));
    // 29 is the catalogue size that mcp_tool_calls_test also asserts.
    EXPECT_EQ(listed.value("result").toObject().value("tools").toArray().size(), 29);

    // Compact, and the members in ascending key order; "[1]" is well-formed JSON but no request.
    EXPECT_EQ(answers.at(2),
              QByteArray(R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"));
    // An unknown method keeps the request's id and names the method it could not find.
    EXPECT_EQ(answers.at(3),
              QByteArray(R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":4,)"
                         R"("jsonrpc":"2.0"})"));
}

// Each case pairs a line with its exact answer, and "" means silence. A line without an id that is
// still no valid request gets an error with id null. Only a valid request without an id is treated
// as a notification.
TEST_F(McpServerTest, AnswersAndSilencesByShapeOfTheLine)
{
    const struct
    {
        const char* line;
        const char* answer;
    } cases[] = {
        {"not json", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
        // Well-formed JSON that is no request object, a batch among them, is an invalid request, not a parse error.
        {R"([{"jsonrpc": "2.0", "id": 1, "method": "ping"}])",
         R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        {R"("ping")", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        {R"(42)", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc": "2.0", "id": "p-1", "method": "ping"})", R"({"id":"p-1","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc": "2.0", "id": null, "method": "ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        // Without a method, with one that is no text, or with another version it is no request either.
        {R"({"jsonrpc": "2.0", "id": 7, "result": {}})",
         R"({"error":{"code":-32600,"message":"Invalid Request"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc": "2.0", "id": 8, "method": 12})",
         R"({"error":{"code":-32600,"message":"Invalid Request"},"id":8,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc": "1.0", "id": 10, "method": "ping"})",
         R"({"error":{"code":-32600,"message":"Invalid Request"},"id":10,"jsonrpc":"2.0"})"},
        {R"({"id": 11, "method": "ping"})",
         R"({"error":{"code":-32600,"message":"Invalid Request"},"id":11,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc": 2.0, "method": "ping"})",
         R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
        // Methods are matched exactly.
        {R"({"jsonrpc": "2.0", "id": 9, "method": "Ping"})",
         R"({"error":{"code":-32601,"message":"Method not found: Ping"},"id":9,"jsonrpc":"2.0"})"},
        // Notifications, known or not, and an initialize without an id get nothing.
        {R"({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 3}})", ""},
        {R"({"jsonrpc": "2.0", "method": "ping"})", ""},
        {R"({"jsonrpc": "2.0", "method": "tools/call", "params": {"name": "new_project"}})", ""},
        {R"({"jsonrpc": "2.0", "method": "initialize"})", ""},
    };
    // The history labels taken here must be unchanged at the end, so the id-less tools/call for
    // new_project has added no undo step.
    const QStringList history = project().historyLabels();
    for (const auto& c : cases)
        EXPECT_EQ(handle(c.line), QByteArray(c.answer)) << c.line;
    EXPECT_EQ(project().historyLabels(), history);
}

// Only the three listed versions are echoed back. Anything else falls back to 2025-06-18,
// including a trailing space, a number or a missing field.
TEST_F(McpServerTest, InitializeAgreesOnAVersionAndDescribesTheServer)
{
    const struct
    {
        const char* params;
        const char* version;
    } cases[] = {
        {R"({"protocolVersion": "2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion": "2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion": "2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion": "1999-01-01"})", "2025-06-18"},
        {R"({"protocolVersion": "2024-11-05 "})", "2025-06-18"},
        {R"({"protocolVersion": 20241105})", "2025-06-18"},
        {"{}", "2025-06-18"},
    };
    for (const auto& c : cases) {
        // Called statically with just the params object, without a request around it.
        const QJsonObject result = McpServer::initializeResult(jsonObject(c.params));
        EXPECT_EQ(result.value("protocolVersion"), QJsonValue(QLatin1String(c.version))) << c.params;
    }

    // Without params, and asked again later: initialize keeps no state.
    for (int round = 0; round < 2; ++round) {
        const QJsonObject reply = answer(R"({"jsonrpc": "2.0", "id": 1, "method": "initialize"})");
        EXPECT_EQ(reply.value("jsonrpc"), QJsonValue("2.0"));
        // The whole result object is compared, so any key added to or dropped from the initialize
        // result fails here.
        EXPECT_EQ(reply.value("result").toObject(),
                  QJsonObject({{"capabilities", jsonObject(R"({"tools": {"listChanged": false}})")},
                               {"instructions", qv::headless::serverInstructions()},
                               {"protocolVersion", "2025-06-18"},
                               {"serverInfo", jsonObject(R"({"name": "frayline", "title": "Quorvane Frayline", )"
                                                         R"("version": "1.0.0"})")}}));
    }
}

// A cursor is accepted but ignored: the reply has no paging key, only "tools".
TEST_F(McpServerTest, ToolsListCarriesTheCatalogue)
{
    const QJsonObject reply =
        answer(R"({"jsonrpc": "2.0", "id": 2, "method": "tools/list", "params": {"cursor": "x"}})");
    const QJsonObject result = reply.value("result").toObject();
    EXPECT_EQ(result.keys(), QStringList{"tools"}) << "no paging";
    const QJsonArray tools = result.value("tools").toArray();
    const auto& catalogue = qv::headless::toolCatalogue();
    // Count and order must match the catalogue entry by entry, and each inputSchema must equal
    // what toolInputSchema builds.
    ASSERT_EQ(tools.size(), catalogue.size());
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const QJsonObject tool = tools.at(i).toObject();
        EXPECT_EQ(tool.keys(), (QStringList{"description", "inputSchema", "name"}));
        EXPECT_EQ(tool.value("name").toString(), catalogue.at(i).name);
        EXPECT_EQ(tool.value("inputSchema").toObject(), qv::headless::toolInputSchema(catalogue.at(i)));
    }
    // The last listed tool is the batch tool. Its description names the batch step tools once,
    // after a single " Steps: ".
    const QString batch = tools.last().toObject().value("description").toString();
    EXPECT_EQ(batch.count(QLatin1String(" Steps: ")), 1);
    EXPECT_TRUE(batch.endsWith(QLatin1String(" Steps: import_footage, create_composition, modify_composition, "
                                             "add_layers, modify_layers, delete_layers, duplicate_layers, "
                                             "arrange_layers, precompose, set_properties, add_effects, "
                                             "modify_effects, add_masks, add_markers, set_work_area, render_video.")))
        << batch.toStdString();
}

// Every failure here is a result with isError true under the request's id. Examples are nothing to
// undo, or "arguments" given as an array or a number.
TEST_F(McpServerTest, ToolCallsAnswerWithToolResultsNeverWithErrors)
{
    const struct
    {
        const char* line;
        const char* answer;
    } cases[] = {
        {R"({"jsonrpc": "2.0", "id": 5, "method": "tools/call", "params": {"name": "undo"}})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"There is nothing to undo.","type":"text"}],"isError":true}})"},
        {R"({"jsonrpc": "2.0", "id": 6, "method": "tools/call", "params": {"name": "undo", "arguments": []}})",
         R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"\"arguments\" must be an object.","type":"text"}],)"
         R"("isError":true}})"},
        {R"({"jsonrpc": "2.0", "id": 7, "method": "tools/call", "params": {"name": "undo", "arguments": 3}})",
         R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"\"arguments\" must be an object.","type":"text"}],)"
         R"("isError":true}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handle(c.line), QByteArray(c.answer)) << c.line;

    // Null arguments are no arguments.
    const QJsonObject info = answer(
        R"({"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "project_info", "arguments": null}})");
    // "arguments": null counts as absent, so project_info, which refuses any arguments, still
    // succeeds and carries no isError.
    const QJsonObject result = info.value("result").toObject();
    EXPECT_FALSE(result.contains("isError"));
    const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
    // The text item holds project_info's JSON, which must equal what the session itself reports.
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), session.projectInfo().value);
}

// Each case builds a tools/call with id 4 and checks only the start of the message, because the
// rest lists every tool name.
TEST_F(McpServerTest, AToolsCallWithoutAUsableNameSaysWhichFieldIsWrong)
{
    const struct
    {
        const char* params;
        const char* start;
    } cases[] = {
        {R"("params": ["undo"])", "\"params\" must be an object: {\"name\": tool, \"arguments\": {...}}."},
        {R"("params": "undo")", "\"params\" must be an object"},
        {R"("params": {"arguments": {}})", "\"name\" is missing: it names the tool to call. Tools: project_info, "},
        {R"("params": {"name": null})", "\"name\" is missing"},
        {R"("params": {"name": 3})", "\"name\" must be text: it names the tool to call. Tools: project_info, "},
        {R"("params": {"name": ["undo"]})", "\"name\" must be text"},
        // Without params there is no name either.
        {R"("x": 1)", "\"name\" is missing"},
    };
    for (const auto& c : cases) {
        // c.params becomes the last member of the request object; the "x": 1 case leaves no params
        // at all.
        const QByteArray line = QByteArray(R"({"jsonrpc": "2.0", "id": 4, "method": "tools/call", )") + c.params + "}";
        const QJsonObject reply = QJsonDocument::fromJson(server.handle(line)).object();
        EXPECT_EQ(reply.value("id"), QJsonValue(4)) << line.constData();
        const QJsonObject result = reply.value("result").toObject();
        EXPECT_EQ(result.value("isError"), QJsonValue(true)) << line.constData();
        const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
        EXPECT_TRUE(text.startsWith(QLatin1String(c.start))) << line.constData() << " -> " << text.toStdString();
    }
}

// An Undefined id drops the "id" member entirely, whereas a null id is written as null. A
// non-integer id such as 2.5 is written back unchanged.
TEST(McpAnswers, AnUndefinedIdIsLeftOut)
{
    EXPECT_EQ(McpServer::writeResult(QJsonValue(QJsonValue::Undefined), QJsonObject{{"a", 1}}),
              QByteArray(R"({"jsonrpc":"2.0","result":{"a":1}})"));
    EXPECT_EQ(McpServer::writeError(QJsonValue(QJsonValue::Undefined), -32601, QStringLiteral("x")),
              QByteArray(R"({"error":{"code":-32601,"message":"x"},"jsonrpc":"2.0"})"));
    EXPECT_EQ(McpServer::writeResult(QJsonValue(2.5), QJsonObject()),
              QByteArray(R"({"id":2.5,"jsonrpc":"2.0","result":{}})"));
}
