/*
 * Tests tool calls on a small project: composition "Main" (id 1) at 64 x 36, with one solid layer
 * (id 10) on a 32 x 36 red solid. Calls go either straight to callTool or through handle() as
 * tools/call requests, so "_meta" progress tokens reach the server. The server's writer callback
 * records every line it writes, both raw and parsed, and the progress checks read those records.
 * The tests cover refusal texts, text and image result shapes, and batches: validated whole before
 * any step, rolled back on a failing step, committed as one undo step, with renders run after the
 * commit.
 */
#include "headless/mcp_results.h"
#include "headless/mcp_server.h"
#include "headless/tool_catalogue.h"
#include "model/project_data.h"
#include "support/headless_session.h"
#include "support/render_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mcp_tool_calls_test {

using qv::headless::McpServer;
using qv::test::compactJson;
using qv::test::jsonObject;

namespace {

// Item ids given to the builder: kComp is the composition "Main", kSolid the solid its layer 10
// shows.
constexpr qv::model::Id kComp = 1;
constexpr qv::model::Id kSolid = 2;

// Shared reply whenever "operations" is empty or is not a list.
const char* const kOperationsMessage = "\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}.";

class McpToolCalls : public qv::test::HeadlessSessionTest
{
protected:
    // The temporary folder holds every render output, so SetUp stops here if it could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // "Main": 64 x 36, one second at 30 fps, its left half red.
        qv::test::ProjectBuilder builder;
        builder.addSolid(kSolid, QStringLiteral("Red"), QSize(32, 36), Qt::red);
        builder.addComposition(kComp, QStringLiteral("Main"), QSize(64, 36), 1.0);
        builder.addLayer(kComp, qv::test::solidLayer(10, kSolid));
        load(builder);
    }

    // Calls the tool directly, skipping JSON-RPC parsing and the progress set-up that tools/call
    // does. Arguments default to an empty object.
    QJsonObject tool(const char* name, const QJsonObject& arguments = {})
    {
        return server.callTool(QString::fromLatin1(name), arguments);
    }
    // Parses the arguments from JSON text; see the jsonObject helper for what bad text yields.
    QJsonObject tool(const char* name, const char* arguments) { return tool(name, jsonObject(arguments)); }

    // A tools/call request through the message handler; its result.
    QJsonObject toolsCall(const QJsonObject& params)
    {
        // Always id 1. params is passed through whole, so "_meta" and its progressToken reach the
        // server.
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", params}};
        const QByteArray answer = server.handle(QJsonDocument(request).toJson(QJsonDocument::Compact));
        // If there is no answer or no result, this yields an empty object, which the callers'
        // isError and content checks then catch.
        return QJsonDocument::fromJson(answer).object().value("result").toObject();
    }

    // Absolute path inside the test's temporary folder.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // An operation that renders "Main" to a GIF in the test's folder.
    QJsonObject renderOperation(const char* file, const char* comp = "Main") const
    {
        // The composition is named rather than given by id. This lets batch tests point a render
        // at a name that an earlier step creates or removes.
        return QJsonObject{{"tool", "render_video"},
                           {"arguments", QJsonObject{{"comp", comp}, {"output_path", path(file)}}}};
    }

    // Collects progress values from recorded notifications whose token equals the given one.
    // QJsonValue equality keeps the number 7 apart from the text "7".
    QList<double> progressOf(const QJsonValue& token) const
    {
        QList<double> values;
        for (const QJsonObject& note : notifications) {
            const QJsonObject params = note.value("params").toObject();
            if (params.value("progressToken") == token)
                values.append(params.value("progress").toDouble());
        }
        return values;
    }

    // The values must rise strictly, start at 0 or above and end at exactly 1.0. The ASSERT on
    // empty returns from this helper only, after marking the test failed.
    static void expectRising(const QList<double>& values)
    {
        ASSERT_FALSE(values.isEmpty());
        for (qsizetype i = 1; i < values.size(); ++i)
            EXPECT_GT(values.at(i), values.at(i - 1)) << i;
        EXPECT_GE(values.first(), 0.0);
        EXPECT_DOUBLE_EQ(values.last(), 1.0);
    }

    static QJsonArray content(const QJsonObject& result) { return result.value("content").toArray(); }

    // Declared before server, so the folder, lines and notifications exist when the writer lambda
    // is built, and are destroyed only after the server.
    QTemporaryDir dir;
    QList<QByteArray> lines;
    QList<QJsonObject> notifications;
    // Each line the server writes is stored raw, for the single-line checks, and parsed, for the
    // progress checks.
    McpServer server{session, [this](const QByteArray& line) {
                         lines.append(line);
                         notifications.append(QJsonDocument::fromJson(line).object());
                     }};
};

} // namespace

// Every refusal must equal toolResult(message, true) exactly: one text item with isError set.
TEST_F(McpToolCalls, RefusedCallsAreOneErrorTextItem)
{
    QStringList names;
    for (const auto& spec : qv::headless::toolCatalogue())
        names.append(spec.name);
    // The unknown-tool message lists all 29 names in catalogue order.
    ASSERT_EQ(names.size(), 29);

    const struct
    {
        const char* name;
        const char* arguments;
        QString message;
    } cases[] = {
        {"nope", "{}", QStringLiteral("Unknown tool: nope. Tools: %1.").arg(names.join(", "))},
        {"Project_Info", "{}", QStringLiteral("Unknown tool: Project_Info. Tools: %1.").arg(names.join(", "))},
        {"project_info", R"({"verbose": true})", QStringLiteral("project_info takes no arguments.")},
        {"render_frame", R"({"size": 3})",
         qv::headless::checkToolArguments("render_frame", jsonObject(R"({"size": 3})"))},
        {"batch", "{}", qv::headless::checkToolArguments("batch", {})},
        {"render_frame", R"({"comp": "Nope"})",
         QStringLiteral("There is no composition named \"Nope\". Compositions: "
                        "\"Main\" (id 1).")},
    };
    for (const auto& c : cases) {
        const QJsonObject result = tool(c.name, c.arguments);
        EXPECT_EQ(result, qv::headless::toolResult(c.message, true)) << c.name << " " << c.arguments;
    }
}

// A plain answer is one text item holding JSON indented by four spaces. Parsed, it equals the
// value that call() gives for the same tool.
TEST_F(McpToolCalls, AnAnswerIsOneIndentedTextItem)
{
    const QJsonObject result = tool("list_items");
    EXPECT_FALSE(result.contains("isError"));
    ASSERT_EQ(content(result).size(), 1);
    const QJsonObject item = content(result).at(0).toObject();
    EXPECT_EQ(item.value("type"), QJsonValue("text"));
    const QString text = item.value("text").toString();
    EXPECT_TRUE(text.startsWith(QLatin1String("{\n    \""))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('}')));
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), call("list_items").value);
}

// Picture tools answer with two items: the image first, then a text item of JSON information.
TEST_F(McpToolCalls, PicturesComeAsAnImageItemThenTheirNumbers)
{
    const struct
    {
        const char* name;
        const char* arguments;
        const char* mimeType;
        const char* format;
        QSize size;
    } cases[] = {
        {"render_frame", R"({"format": "png"})", "image/png", "PNG", QSize(64, 36)},
        {"render_frame", R"({"max_size": 64})", "image/jpeg", "JPEG", QSize(64, 36)},
        {"render_contact_sheet", R"({"count": 2, "tile_size": 64, "format": "png"})", "image/png", "PNG", QSize()},
    };
    for (const auto& c : cases) {
        const QJsonObject result = tool(c.name, c.arguments);
        ASSERT_FALSE(result.contains("isError")) << qv::headless::resultText(result).toStdString();
        ASSERT_EQ(content(result).size(), 2);
        const QJsonObject image = content(result).at(0).toObject();
        EXPECT_EQ(image.keys(), (QStringList{"data", "mimeType", "type"}));
        EXPECT_EQ(image.value("type"), QJsonValue("image"));
        EXPECT_EQ(image.value("mimeType"), QJsonValue(QLatin1String(c.mimeType)));
        const QByteArray data = image.value("data").toString().toLatin1();
        EXPECT_FALSE(data.contains('\n'));
        // AbortOnBase64DecodingErrors makes malformed base64 give no bytes, so the load below
        // fails instead of decoding a partial image.
        const QByteArray bytes = QByteArray::fromBase64(data, QByteArray::AbortOnBase64DecodingErrors);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(bytes, c.format)) << c.name;
        if (c.size.isValid()) {
            EXPECT_EQ(decoded.size(), c.size);
        }

        const QJsonObject text = content(result).at(1).toObject();
        EXPECT_EQ(text.value("type"), QJsonValue("text"));
        EXPECT_TRUE(QJsonDocument::fromJson(text.value("text").toString().toUtf8()).isObject());
        // Only the information text counts as the result's text.
        EXPECT_EQ(qv::headless::resultText(result), text.value("text").toString());
    }
}

// Each malformed batch must be refused with the exact message while the project and its history
// stay as they were. Only the first bad step is reported: with undo at step 2 and save_project at
// step 3, only step 2 is named.
TEST_F(McpToolCalls, ABatchIsRefusedWholeBeforeAnyStepRuns)
{
    const QString steps = qv::headless::batchStepTools().join(", ");
    const char* const create = R"({"tool": "create_composition", "arguments": {"name": "New"}})";
    // Prepends a valid create_composition step, so the first bad operation in `more` is step 2.
    const auto operations = [create](const char* more) {
        return QStringLiteral(R"({"operations": [%1, %2]})").arg(QLatin1String(create), QLatin1String(more));
    };
    const struct
    {
        QString arguments;
        QString message;
    } cases[] = {
        {R"({"operations": []})", kOperationsMessage},
        {R"({"operations": {"tool": "create_composition"}})", kOperationsMessage},
        {R"({"operations": "create_composition"})", kOperationsMessage},
        {QStringLiteral(R"({"operations": [%1], "name": 3})").arg(QLatin1String(create)), "\"name\" must be text."},
        {operations("5"), R"(Step 2: expected {"tool": name, "arguments": {...}}.)"},
        {operations(R"({"tool": "add_layers", "args": {}})"),
         R"(Unknown key "args" in step 2. Accepted keys: tool, arguments.)"},
        {operations(R"({"tool": "undo"}, {"tool": "save_project"})"),
         QStringLiteral(R"(Step 2: "undo" can't be part of a batch. Batch steps: %1.)").arg(steps)},
        {operations(R"({"tool": "create_composition"}, {"tool": "save_project"})"),
         QStringLiteral(R"(Step 3: "save_project" can't be part of a batch. Batch steps: %1.)").arg(steps)},
        {operations(R"({"tool": "batch", "arguments": {"operations": []}})"),
         QStringLiteral(R"(Step 2: "batch" can't be part of a batch. Batch steps: %1.)").arg(steps)},
        {operations(R"({"arguments": {}})"),
         QStringLiteral(R"(Step 2: "" can't be part of a batch. Batch steps: %1.)").arg(steps)},
        {operations(R"({"tool": "add_layers", "arguments": [1]})"), R"(Step 2: "arguments" must be an object.)"},
        {operations(R"({"tool": "add_layers", "arguments": {"comp": "New", "layer": {}}})"),
         "Step 2 (add_layers): " + qv::headless::checkToolArguments("add_layers", jsonObject(R"({"layer": {}})"))},
        {operations(R"({"tool": "delete_layers", "arguments": {"comp": "Main"}})"),
         "Step 2 (delete_layers): " + qv::headless::checkToolArguments("delete_layers", {})},
    };
    // Taken once before all cases; the project must still match it after every refusal.
    const auto before = project().snapshot();
    const QStringList history = project().historyLabels();
    for (const auto& c : cases) {
        const QJsonObject arguments = QJsonDocument::fromJson(c.arguments.toUtf8()).object();
        EXPECT_EQ(tool("batch", arguments), qv::headless::toolResult(c.message, true)) << c.arguments.toStdString();
    }
    // Compares shared() of the snapshots from before and after, to show the refused batches left
    // the project data as it was.
    EXPECT_EQ(project().snapshot().shared(), before.shared());
    EXPECT_EQ(project().historyLabels(), history);
}

// Step 2 refers to a parent that does not exist. Step 1's new composition must be rolled back,
// step 3 must not run, no undo step may remain and the session must leave batch mode.
TEST_F(McpToolCalls, AFailingStepUndoesTheStepsBeforeIt)
{
    const auto before = project().snapshot();
    const QStringList history = project().historyLabels();
    const QJsonObject result = tool("batch", R"({"operations": [
        {"tool": "create_composition", "arguments": {"name": "New", "width": 64, "height": 36}},
        {"tool": "add_layers", "arguments": {"comp": "New", "layers": [{"type": "null", "parent": "Ghost"}]}},
        {"tool": "modify_composition", "arguments": {"comp": "Main", "name": "Renamed"}}]})");
    ASSERT_TRUE(qv::headless::resultIsError(result));
    // The failure names the step number and tool, states that nothing changed, then gives the
    // tool's own error.
    EXPECT_EQ(qv::headless::resultText(result),
              QStringLiteral("Step 2 (add_layers) failed, so nothing was changed: "
                             "layers[0].parent: no such layer (use a layer id or name)."));
    EXPECT_EQ(project().snapshot().shared(), before.shared());
    EXPECT_EQ(project().historyLabels(), history);
    // Even after a failure the session must not stay inside a batch, or later calls would join it.
    EXPECT_FALSE(session.isInBatch());
}

// The batch name is trimmed ("  Build  " becomes the history label "Build"). A single layer object
// instead of a list is accepted, and one undo reverts all three steps.
TEST_F(McpToolCalls, ABatchIsOneUndoStepWithEveryStepsAnswer)
{
    const QStringList history = project().historyLabels();
    const QJsonObject result = tool("batch", R"({"name": "  Build  ", "operations": [
        {"tool": "create_composition", "arguments": {"name": "New", "width": 64, "height": 36}},
        {"tool": "add_layers", "arguments": {"comp": "New", "layers": {"type": "null"}}},
        {"tool": "modify_composition", "arguments": {"comp": "Main", "name": "Renamed"}}]})");
    ASSERT_FALSE(result.contains("isError")) << qv::headless::resultText(result).toStdString();
    ASSERT_EQ(content(result).size(), 1);
    const QJsonObject output = QJsonDocument::fromJson(qv::headless::resultText(result).toUtf8()).object();
    // A batch that changed something answers with just these two keys; compare the no-change case
    // below.
    EXPECT_EQ(output.keys(), (QStringList{"batch", "steps"}));
    EXPECT_EQ(output.value("batch"), QJsonValue("done as one undo step"));
    const QJsonArray steps = output.value("steps").toArray();
    ASSERT_EQ(steps.size(), 3);
    const char* const tools[] = {"create_composition", "add_layers", "modify_composition"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject step = steps.at(i).toObject();
        // Steps are numbered from 1 and each carries its tool's own result object.
        EXPECT_EQ(step.keys(), (QStringList{"result", "step", "tool"}));
        EXPECT_EQ(step.value("step"), QJsonValue(i + 1));
        EXPECT_EQ(step.value("tool"), QJsonValue(QLatin1String(tools[i])));
        EXPECT_TRUE(step.value("result").isObject()) << compactJson(step).toStdString();
    }
    EXPECT_EQ(steps.at(1).toObject().value("result").toObject().value("added"), QJsonValue(1));

    // Exactly one history entry is added for the three steps.
    EXPECT_EQ(project().historyLabels(), history + QStringList{"Build"});
    EXPECT_EQ(project().snapshot().itemById(kComp)->name, QStringLiteral("Renamed"));
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(project().snapshot().itemById(kComp)->name, QStringLiteral("Main"));
    EXPECT_EQ(project().snapshot().compositionByName(QStringLiteral("New")), nullptr);
}

// Both steps set values the project already holds: the rename was done just before, and opacity
// 100. So no undo step is made, and the earlier "Composition Settings" stays the undo text.
TEST_F(McpToolCalls, ABatchThatChangesNothingSaysSoBesideItsSteps)
{
    ASSERT_FALSE(tool("modify_composition", R"({"comp": "Main", "name": "Renamed"})").contains("isError"));
    const QStringList history = project().historyLabels();
    const QJsonObject result = tool("batch", R"({"operations": [
        {"tool": "modify_composition", "arguments": {"comp": 1, "name": "Renamed"}},
        {"tool": "set_properties", "arguments": {"properties": {"layer": 10, "path": "transform.opacity",
                                                                "value": 100}}}]})");
    ASSERT_FALSE(result.contains("isError")) << qv::headless::resultText(result).toStdString();
    const QJsonObject output = QJsonDocument::fromJson(qv::headless::resultText(result).toUtf8()).object();
    EXPECT_EQ(output.value("changed"), QJsonValue(false));
    EXPECT_EQ(output.value("note"), QJsonValue("Nothing changed, so no undo step was made."));
    // Kept for clients that read it, without contradicting the note.
    EXPECT_EQ(output.value("batch"), QJsonValue("done; nothing changed, so no undo step"));
    EXPECT_EQ(output.value("steps").toArray().size(), 2);
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_EQ(project().undoText(), QStringLiteral("Composition Settings"));
}

// Both renders name "Final", which exists only once step 1 has run. They are marked deferred in
// their step results and run after the commit, writing their paths into "after_commit".
TEST_F(McpToolCalls, RendersOfABatchRunAfterTheCommitInOneRisingProgress)
{
    QJsonArray operations{
        QJsonObject{{"tool", "modify_composition"}, {"arguments", QJsonObject{{"comp", "Main"}, {"name", "Final"}}}},
        renderOperation("first.gif", "Final"), renderOperation("second.gif", "Final")};
    const QJsonObject result = toolsCall(QJsonObject{{"name", "batch"},
                                                     {"arguments", QJsonObject{{"operations", operations}}},
                                                     {"_meta", QJsonObject{{"progressToken", 7}}}});
    ASSERT_FALSE(result.contains("isError")) << qv::headless::resultText(result).toStdString();
    const QJsonObject output = QJsonDocument::fromJson(qv::headless::resultText(result).toUtf8()).object();
    const QJsonArray steps = output.value("steps").toArray();
    ASSERT_EQ(steps.size(), 3);
    for (int i : {1, 2})
        EXPECT_EQ(steps.at(i).toObject().value("result").toObject().value("deferred"), QJsonValue(true));
    const QJsonArray after = output.value("after_commit").toArray();
    ASSERT_EQ(after.size(), 2);
    // Paths are reported with the platform's native separators.
    EXPECT_EQ(after.at(0).toObject().value("path"), QJsonValue(QDir::toNativeSeparators(path("first.gif"))));
    EXPECT_EQ(after.at(1).toObject().value("path"), QJsonValue(QDir::toNativeSeparators(path("second.gif"))));
    EXPECT_TRUE(QFileInfo(path("first.gif")).size() > 0);
    EXPECT_TRUE(QFileInfo(path("second.gif")).size() > 0);
    // Without a name the batch's undo step is labelled "Batch".
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Batch"));

    // Both renders report into one sequence for the request's token.
    expectRising(progressOf(QJsonValue(7)));
    // Every notification carries token 7, so none was sent for another token.
    ASSERT_EQ(progressOf(QJsonValue(7)).size(), notifications.size());
    for (const QByteArray& line : lines)
        EXPECT_FALSE(line.contains('\n'));
    const QJsonObject params = notifications.first().value("params").toObject();
    EXPECT_EQ(notifications.first().value("method"), QJsonValue("notifications/progress"));
    EXPECT_EQ(params.keys(), (QStringList{"message", "progress", "progressToken", "total"}));
    // total is 1, so progress is a fraction of the whole batch's rendering. The message starts
    // "frame ".
    EXPECT_EQ(params.value("total"), QJsonValue(1));
    EXPECT_TRUE(params.value("message").toString().startsWith(QLatin1String("frame "))) << lines.first().toStdString();
}

// The render is checked against "Main" at step 1. Step 2 renames "Main" to "Other" before the
// commit, so the render fails afterwards, yet the edits and their undo step stay.
TEST_F(McpToolCalls, ARenderThatFailsAfterTheCommitKeepsTheEditsAndSaysSo)
{
    // Checked against "Main" at once; by the time it runs the batch has renamed the composition.
    QJsonArray operations{
        renderOperation("late.gif"),
        QJsonObject{{"tool", "modify_composition"}, {"arguments", QJsonObject{{"comp", "Main"}, {"name", "Other"}}}}};
    const QStringList history = project().historyLabels();
    const QJsonObject result = tool("batch", QJsonObject{{"operations", operations}});
    ASSERT_TRUE(qv::headless::resultIsError(result));
    const QString text = qv::headless::resultText(result);
    const QString lead = QStringLiteral("The batch's edits were made (one undo step), but rendering failed: ");
    ASSERT_TRUE(text.startsWith(lead)) << text.toStdString();
    // The reply is the lead sentence and error on the first line, then the batch's JSON after the
    // first newline.
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    ASSERT_GT(split, 0);
    const QJsonObject output = QJsonDocument::fromJson(text.mid(split + 1).toUtf8()).object();
    const QJsonArray after = output.value("after_commit").toArray();
    ASSERT_EQ(after.size(), 1);
    const QString error = after.at(0).toObject().value("error").toString();
    EXPECT_FALSE(error.isEmpty());
    // The text between the lead and the newline must equal the after_commit entry's error.
    EXPECT_EQ(text.mid(lead.size(), split - lead.size()), error);
    EXPECT_EQ(output.value("steps").toArray().size(), 2);

    EXPECT_EQ(project().historyLabels(), history + QStringList{"Batch"});
    EXPECT_EQ(project().snapshot().itemById(kComp)->name, QStringLiteral("Other"));
    EXPECT_FALSE(QFileInfo::exists(path("late.gif")));
}

// Only number and text tokens bring notifications; objects, arrays, null or no token bring none.
// Each round renders to its own clipN.gif, so outputs from earlier rounds do not get in the way.
TEST_F(McpToolCalls, ProgressGoesOutOnlyForNumberAndTextTokens)
{
    const struct
    {
        const char* meta;
        bool reports;
    } cases[] = {
        {R"({"progressToken": "job-1"})", true},    {R"({"progressToken": 3})", true},
        {R"({"progressToken": {"id": 3}})", false}, {R"({"progressToken": [3]})", false},
        {R"({"progressToken": null})", false},      {R"({})", false},
    };
    int round = 0;
    for (const auto& c : cases) {
        notifications.clear();
        const QString file = QStringLiteral("clip%1.gif").arg(++round);
        const QJsonObject params{{"name", "render_video"},
                                 {"arguments", QJsonObject{{"comp", "Main"}, {"output_path", path(file)}}},
                                 {"_meta", jsonObject(c.meta)}};
        const QJsonObject result = toolsCall(params);
        ASSERT_FALSE(result.contains("isError")) << qv::headless::resultText(result).toStdString();
        if (c.reports)
            expectRising(progressOf(jsonObject(c.meta).value("progressToken")));
        else
            EXPECT_TRUE(notifications.isEmpty()) << c.meta;
        // The handler does not outlive its request.
        const qsizetype sent = notifications.size();
        // Progress reported after the request has ended must send nothing: the handler is removed
        // when the request ends.
        session.reportProgress(0.5, QStringLiteral("late"));
        EXPECT_EQ(notifications.size(), sent) << c.meta;
    }

    // Without a writer nothing is set up at all.
    McpServer silent(session, {});
    const QJsonObject request{
        {"jsonrpc", "2.0"},
        {"id", 2},
        {"method", "tools/call"},
        {"params", QJsonObject{{"name", "render_video"},
                               {"arguments", QJsonObject{{"comp", "Main"}, {"output_path", path("quiet.gif")}}},
                               {"_meta", jsonObject(R"({"progressToken": 1})")}}}};
    EXPECT_FALSE(silent.handle(QJsonDocument(request).toJson(QJsonDocument::Compact)).contains("isError"));
    EXPECT_TRUE(QFileInfo::exists(path("quiet.gif")));
}

// For each token only a strictly higher fraction is sent. The number 1 goes 0.0, 0.5, 0.75, 1.0,
// while the repeats and the drop to 0.25 are held back. The text "1" is tracked on its own, so its
// first 0.1 is sent and its repeat is not.
TEST_F(McpToolCalls, EachTokenOnlyEverRises)
{
    const struct
    {
        const char* token;
        double fraction;
        bool sent;
    } reports[] = {
        {"1", 0.0, true},     {"1", 0.0, false},     {"1", 0.5, true}, {"1", 0.25, false},
        {"\"1\"", 0.1, true}, // a text token is another token than the number
        {"1", 0.75, true},    {"\"1\"", 0.1, false}, {"1", 1.0, true}, {"1", 1.0, false},
    };
    for (const auto& r : reports) {
        const qsizetype count = lines.size();
        // jsonValue parses the token text, so "1" gives the number 1 and "\"1\"" gives the text
        // "1".
        server.notifyProgress(qv::test::jsonValue(r.token), r.fraction, QStringLiteral("m"));
        EXPECT_EQ(lines.size() - count, r.sent ? 1 : 0) << r.token << " " << r.fraction;
    }
    // The second line sent is the number token at 0.5: compact, single-line and with keys in
    // ascending order.
    EXPECT_EQ(lines.at(1), QByteArray(R"({"jsonrpc":"2.0","method":"notifications/progress","params":)"
                                      R"({"message":"m","progress":0.5,"progressToken":1,"total":1}})"));
}

} // namespace mcp_tool_calls_test
