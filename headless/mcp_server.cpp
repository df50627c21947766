#include "headless/mcp_server.h"

#include "headless/mcp_instructions.h"
#include "headless/tool_catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <utility>

namespace qv::headless {

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;

// True when the line is one well-formed JSON string, number, true, false or null.
bool isBareJsonValue(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + line + ']', &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1 && !wrapped.array().at(0).isArray() &&
           !wrapped.array().at(0).isObject();
}
constexpr int kMethodNotFound = -32601;

// The first is the default, answered to clients that ask for none of these.
const QStringList& supportedProtocolVersions()
{
    static const QStringList versions{QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
                                      QStringLiteral("2024-11-05")};
    return versions;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// {"jsonrpc": "2.0"} plus the id, which an undefined value leaves out.
QJsonObject envelope(const QJsonValue& id)
{
    QJsonObject answer{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}};
    if (!id.isUndefined())
        answer.insert(QStringLiteral("id"), id);
    return answer;
}

// Request ids are numbers or texts; 3 and 3.0 name the same request.
bool sameRequestId(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    return a == b;
}

} // namespace

McpServer::McpServer(Session& session, NotificationWriter notificationWriter)
    : m_session(session), m_notify(std::move(notificationWriter))
{
}

McpServer::~McpServer() = default;

QByteArray McpServer::handle(const QByteArray& line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt's reader takes only an object or an array at the top; a bare value is well-formed all the same.
        if (!isBareJsonValue(line))
            return writeError(QJsonValue(QJsonValue::Null), kParseError, QStringLiteral("Parse error"));
        return writeError(QJsonValue(QJsonValue::Null), kInvalidRequest, QStringLiteral("Invalid Request"));
    }
    // Well-formed JSON that is no request object (a batch array among them) did parse: it is an invalid request.
    if (!document.isObject())
        return writeError(QJsonValue(QJsonValue::Null), kInvalidRequest, QStringLiteral("Invalid Request"));

    const QJsonObject request = document.object();
    const bool hasId = request.contains(QLatin1String("id"));
    const QJsonValue id = request.value(QLatin1String("id"));
    const QJsonValue methodValue = request.value(QLatin1String("method"));
    if (request.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || !methodValue.isString())
        return writeError(hasId ? id : QJsonValue(QJsonValue::Null), kInvalidRequest,
                          QStringLiteral("Invalid Request"));
    const QString method = methodValue.toString();
    const QJsonValue paramsValue = request.value(QLatin1String("params"));
    const QJsonObject params = paramsValue.toObject();

    // A request without an id is a notification, initialize included: JSON-RPC never answers those.
    if (!hasId)
        return QByteArray();
    if (method == QLatin1String("initialize"))
        return writeResult(id, initializeResult(params));
    if (method == QLatin1String("ping"))
        return writeResult(id, QJsonObject());
    if (method == QLatin1String("tools/list"))
        return writeResult(id, toolsList());
    if (method == QLatin1String("tools/call")) {
        // A cancellation from an earlier call must not reach this one.
        m_session.clearCancel();
        m_runningCallId = id;
        m_callRunning = true;
        const QJsonObject result = toolsCall(paramsValue);
        m_callRunning = false;
        m_session.clearCancel();
        return writeResult(id, result);
    }
    return writeError(id, kMethodNotFound, QStringLiteral("Method not found: %1").arg(method));
}

McpServer::OutOfTurn McpServer::handleOutOfTurn(const QByteArray& line, QByteArray* answer, QJsonValue* cancelled)
{
    // Only these two are taken out of turn; the check spares a second parse of every other line.
    if (!line.contains("ping") && !line.contains("notifications/cancelled"))
        return OutOfTurn::Wait;
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const QString method = request.value(QLatin1String("method")).toString();
    if (method == QLatin1String("ping") && request.contains(QLatin1String("id"))) {
        *answer = writeResult(request.value(QLatin1String("id")), QJsonObject());
        return OutOfTurn::Done;
    }
    if (method != QLatin1String("notifications/cancelled") || request.contains(QLatin1String("id")))
        return OutOfTurn::Wait;
    const QJsonValue target = request.value(QLatin1String("params")).toObject().value(QLatin1String("requestId"));
    if (m_callRunning && sameRequestId(target, m_runningCallId)) {
        m_session.requestCancel();
        return OutOfTurn::Done;
    }
    *cancelled = target;
    return OutOfTurn::CancelsWaiting;
}

bool McpServer::isRequestWithId(const QByteArray& line, const QJsonValue& id)
{
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    return request.contains(QLatin1String("id")) && sameRequestId(request.value(QLatin1String("id")), id);
}

QByteArray McpServer::writeResult(const QJsonValue& id, const QJsonObject& result)
{
    QJsonObject answer = envelope(id);
    answer.insert(QStringLiteral("result"), result);
    return compact(answer);
}

QByteArray McpServer::writeError(const QJsonValue& id, int code, const QString& message)
{
    QJsonObject answer = envelope(id);
    answer.insert(QStringLiteral("error"),
                  QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    return compact(answer);
}

QJsonObject McpServer::toolsList()
{
    // The catalogue never changes, so the list is built once.
    static const QJsonObject list = [] {
        QJsonArray tools;
        for (const ToolSpec& tool : toolCatalogue())
            tools.append(QJsonObject{{QStringLiteral("name"), tool.name},
                                     {QStringLiteral("description"), tool.description},
                                     {QStringLiteral("inputSchema"), toolInputSchema(tool)}});
        return QJsonObject{{QStringLiteral("tools"), tools}};
    }();
    return list;
}

QJsonObject McpServer::initializeResult(const QJsonObject& params)
{
    const QString asked = params.value(QLatin1String("protocolVersion")).toString();
    const QStringList& versions = supportedProtocolVersions();
    const QString version = versions.contains(asked) ? asked : versions.first();
    return QJsonObject{
        {QStringLiteral("capabilities"),
         QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("instructions"), serverInstructions()},
        {QStringLiteral("protocolVersion"), version},
        {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("frayline")},
                                                   {QStringLiteral("title"), QStringLiteral("Quorvane Frayline")},
                                                   {QStringLiteral("version"), QStringLiteral("1.0.0")}}},
    };
}

} // namespace qv::headless
