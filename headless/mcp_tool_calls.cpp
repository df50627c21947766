/*
 * Answers MCP tools/call requests for McpServer. toolsCall checks the request's shape and, when
 * the client gave a progress token, routes the session's progress reports into notifications for
 * the length of the call. callTool wraps runTool so that any exception becomes an error result.
 * runTool checks the tool name and arguments, then sends the two render tools to picture results,
 * "batch" to batch, and every other tool to Session::call. batch checks every operation up front,
 * then runs them through runBatchSteps inside Session::batch, so the steps of one batch go through
 * callTool one after another.
 */
#include "headless/headless_text_p.h"
#include "headless/mcp_results.h"
#include "headless/mcp_server.h"
#include "headless/picture_result.h"
#include "headless/session.h"
#include "headless/tool_catalogue.h"
#include "headless/tool_messages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <exception>

namespace qv::headless {

namespace {

// Clears the session's progress handler however the call ends, so no later tool reports to a finished request.
class ProgressHandlerReset
{
public:
    // active is false when no handler was installed for this call, and then the destructor leaves
    // the session's handler alone.
    ProgressHandlerReset(Session& session, bool active) : m_session(session), m_active(active) {}
    ~ProgressHandlerReset()
    {
        // An empty function clears the handler.
        if (m_active)
            m_session.setProgressHandler({});
    }
    ProgressHandlerReset(const ProgressHandlerReset&) = delete;
    ProgressHandlerReset& operator=(const ProgressHandlerReset&) = delete;

private:
    Session& m_session;
    bool m_active;
};

// In catalogue order, for the tool lists in error messages.
QStringList catalogueToolNames()
{
    QStringList names;
    for (const ToolSpec& tool : toolCatalogue())
        names.append(tool.name);
    return names;
}

QJsonObject errorResult(const QString& text)
{
    return toolResult(text, true);
}

// Null stands for "not given", as agents often write it.
bool givenButNot(const QJsonValue& value, bool (QJsonValue::*is)() const)
{
    // For example, an absent or null value answers false and is treated as not given, while a
    // string checked with isObject answers true.
    return !value.isUndefined() && !value.isNull() && !(value.*is)();
}

QJsonObject pictureToolResult(const PictureResult& picture)
{
    // A failed picture with no error text still gets a message.
    if (!picture.ok())
        return errorResult(picture.error.isEmpty() ? headlessText("Nothing to render.") : picture.error);
    // Base64 is plain ASCII, so fromLatin1 holds it unchanged. The image item comes first,
    // followed by a text item with the picture's JSON answer.
    const QJsonObject image{{QStringLiteral("type"), QStringLiteral("image")},
                            {QStringLiteral("data"), QString::fromLatin1(picture.bytes.toBase64())},
                            {QStringLiteral("mimeType"), picture.mimeType}};
    return QJsonObject{{QStringLiteral("content"), QJsonArray{image, textContent(jsonText(picture.answer))}}};
}

// Empty when the operation may run; checked for every step before any of them runs.
QString checkBatchOperation(const QJsonValue& value, int step)
{
    // Built once, on the first check.
    static const QStringList acceptedKeys = buildAcceptedKeys().value(QStringLiteral("batch.operation"));
    const QString number = QString::number(step);
    if (!value.isObject())
        return headlessText("Step %1: expected {\"tool\": name, \"arguments\": {...}}.").arg(number);
    const QJsonObject operation = value.toObject();
    const QString unknown = unknownKeyError(operation, acceptedKeys, headlessText("step %1").arg(number));
    if (!unknown.isEmpty())
        return unknown;
    const QString tool = operation.value(QLatin1String("tool")).toString();
    const QStringList steps = batchStepTools();
    if (!steps.contains(tool))
        return headlessText("Step %1: \"%2\" can't be part of a batch. Batch steps: %3.")
            .arg(number, tool, joinWithCommas(steps));
    const QJsonValue arguments = operation.value(QLatin1String("arguments"));
    // An absent or null "arguments" is allowed; toObject then gives an empty object.
    if (givenButNot(arguments, &QJsonValue::isObject))
        return headlessText("Step %1: \"arguments\" must be an object.").arg(number);
    // Each step's arguments are checked here as well, so a bad step 3 is reported before step 1
    // runs.
    const QString problem = checkToolArguments(tool, arguments.toObject());
    if (!problem.isEmpty())
        return headlessText("Step %1 (%2): %3").arg(number, tool, problem);
    return QString();
}

} // namespace

// what() gives the message of a standard exception, and an empty what() or any other thrown value
// gives a generic text, so no exception leaves the server.
QJsonObject McpServer::callTool(const QString& name, const QJsonObject& arguments)
{
    try {
        return runTool(name, arguments);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        return errorResult(text.isEmpty() ? headlessText("Internal error.") : text);
    } catch (...) {
        return errorResult(headlessText("Internal error."));
    }
}

QJsonObject McpServer::runTool(const QString& name, const QJsonObject& arguments)
{
    // An unknown name answers with the list of every tool.
    if (!findTool(name))
        return errorResult(
            headlessText("Unknown tool: %1. Tools: %2.").arg(name, joinWithCommas(catalogueToolNames())));
    // The same argument check that batch steps get, done before any dispatch.
    const QString problem = checkToolArguments(name, arguments);
    if (!problem.isEmpty())
        return errorResult(problem);
    // The render tools answer with picture content rather than JSON text.
    if (name == QLatin1String("render_frame"))
        return pictureToolResult(m_session.renderFrame(arguments));
    if (name == QLatin1String("render_contact_sheet"))
        return pictureToolResult(m_session.renderContactSheet(arguments));
    if (name == QLatin1String("batch"))
        return batch(arguments);
    const Session::Result result = m_session.call(name, arguments);
    // A success value is sent as indented JSON text.
    return result.ok() ? toolResult(jsonText(result.value), false) : errorResult(result.error);
}

QJsonObject McpServer::toolsCall(const QJsonValue& paramsValue)
{
    // When params is absent or null, the empty object that follows leads to the "name is missing"
    // message.
    if (givenButNot(paramsValue, &QJsonValue::isObject))
        return errorResult(headlessText("\"params\" must be an object: {\"name\": tool, \"arguments\": {...}}."));
    const QJsonObject params = paramsValue.toObject();
    const QJsonValue nameValue = params.value(QLatin1String("name"));
    // Said as such, not as an unknown tool with an empty name.
    if (!nameValue.isString()) {
        // A null name is treated as a missing one.
        const QString problem = nameValue.isUndefined() || nameValue.isNull()
                                    ? headlessText("\"name\" is missing: it names the tool to call. Tools: %1.")
                                    : headlessText("\"name\" must be text: it names the tool to call. Tools: %1.");
        return errorResult(problem.arg(joinWithCommas(catalogueToolNames())));
    }
    const QString name = nameValue.toString();
    const QJsonValue arguments = params.value(QLatin1String("arguments"));
    if (givenButNot(arguments, &QJsonValue::isObject))
        return errorResult(headlessText("\"arguments\" must be an object."));

    // Tokens are fresh per request, so a client that reuses one starts from zero again.
    m_lastProgress.clear();
    const QJsonValue token = params.value(QLatin1String("_meta")).toObject().value(QLatin1String("progressToken"));
    // Notifications go out only when a writer exists and the token is a number or a string; any
    // other token type gets none.
    const bool reports = m_notify && (token.isDouble() || token.isString());
    if (reports) {
        m_session.setProgressHandler(
            [this, token](double fraction, const QString& message) { notifyProgress(token, fraction, message); });
    }
    // Its destructor runs as toolsCall returns, so the handler ends with this request.
    const ProgressHandlerReset reset(m_session, reports);
    return callTool(name, arguments.toObject());
}

QJsonObject McpServer::batch(const QJsonObject& arguments)
{
    const QJsonValue operationsValue = arguments.value(QLatin1String("operations"));
    const QJsonArray operations = operationsValue.toArray();
    // The operations must be given as a non-empty array.
    if (!operationsValue.isArray() || operations.isEmpty())
        return errorResult(headlessText("\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}."));
    const QJsonValue name = arguments.value(QLatin1String("name"));
    // The batch name is optional; toString gives an empty name when it is absent.
    if (givenButNot(name, &QJsonValue::isString))
        return errorResult(headlessText("\"name\" must be text."));
    // Steps are numbered from 1 in the messages.
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QString problem = checkBatchOperation(operations.at(i), int(i + 1));
        if (!problem.isEmpty())
            return errorResult(problem);
    }

    QJsonArray steps;
    const Session::Result outcome =
        m_session.batch(name.toString(), [this, &operations, &steps] { return runBatchSteps(operations, &steps); });
    if (!outcome.ok())
        return errorResult(outcome.error);

    // "batch" stays for clients that read it; a batch that changed nothing makes no step, and its text says so too.
    const bool unchanged = outcome.value.value(QLatin1String("changed")) == QJsonValue(false);
    QJsonObject output{{QStringLiteral("batch"), unchanged ? QStringLiteral("done; nothing changed, so no undo step")
                                                           : QStringLiteral("done as one undo step")},
                       {QStringLiteral("steps"), steps}};
    // The deferred answers, and "changed": false with its note when the batch changed nothing.
    for (auto it = outcome.value.constBegin(); it != outcome.value.constEnd(); ++it)
        output.insert(it.key(), it.value());
    QStringList renderErrors;
    // Each "after_commit" entry that has an "error" member adds its text. Two failed renders give
    // "first | second".
    for (const QJsonValue& entry : outcome.value.value(QLatin1String("after_commit")).toArray()) {
        const QJsonObject answer = entry.toObject();
        if (answer.contains(QLatin1String("error")))
            renderErrors.append(answer.value(QLatin1String("error")).toString());
    }
    // The edits stay committed: the answer says so, so the caller does not repeat them.
    if (!renderErrors.isEmpty())
        return errorResult((unchanged
                                ? headlessText("The batch's steps were done (nothing changed, so no undo step), "
                                               "but rendering failed: %1\n%2")
                                : headlessText("The batch's edits were made (one undo step), but rendering failed: "
                                               "%1\n%2"))
                               .arg(renderErrors.join(QStringLiteral(" | ")), jsonText(output)));
    return toolResult(jsonText(output), false);
}

QString McpServer::runBatchSteps(const QJsonArray& operations, QJsonArray* results)
{
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QJsonObject operation = operations.at(i).toObject();
        const QString tool = operation.value(QLatin1String("tool")).toString();
        // Each step goes through callTool, so its exceptions become error results and its
        // arguments are checked again.
        const QJsonObject result = callTool(tool, operation.value(QLatin1String("arguments")).toObject());
        const QString text = resultText(result);
        // The first failing step ends the loop with its step number, tool and error text.
        if (resultIsError(result))
            return headlessText("Step %1 (%2) failed, so nothing was changed: %3")
                .arg(QString::number(i + 1), tool, text);
        // resultValue keeps a JSON object answer as an object rather than as quoted text.
        results->append(QJsonObject{{QStringLiteral("result"), resultValue(text)},
                                    {QStringLiteral("step"), int(i + 1)},
                                    {QStringLiteral("tool"), tool}});
    }
    return QString();
}

void McpServer::notifyProgress(const QJsonValue& token, double fraction, const QString& message)
{
    // A non-finite value has no JSON form and would break the line.
    if (!m_notify || !std::isfinite(fraction))
        return;
    // The token is wrapped in an array and serialised, so the number 1 and the string "1" give the
    // distinct keys [1] and ["1"].
    const QString key = QString::fromUtf8(QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact));
    const auto last = m_lastProgress.constFind(key);
    // Equal values are dropped as well as smaller ones; the first value for a token always goes
    // out.
    if (last != m_lastProgress.constEnd() && !(fraction > *last))
        return;
    m_lastProgress.insert(key, fraction);
    const QJsonObject params{{QStringLiteral("message"), message},
                             {QStringLiteral("progress"), fraction},
                             {QStringLiteral("progressToken"), token},
                             {QStringLiteral("total"), 1}};
    const QJsonObject notification{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                   {QStringLiteral("method"), QStringLiteral("notifications/progress")},
                                   {QStringLiteral("params"), params}};
    // Compact JSON on one line; the writer adds the line end.
    m_notify(QJsonDocument(notification).toJson(QJsonDocument::Compact));
}

} // namespace qv::headless
