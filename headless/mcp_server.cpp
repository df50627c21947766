#include "headless/mcp_server.h"

#include "headless/mcp_results.h"
#include "headless/session.h"

#include <QJsonArray>

#include <utility>

namespace qv::headless {

// Placeholder bodies until the message handling and the tool layer are written.
McpServer::McpServer(Session& session, NotificationWriter notificationWriter)
    : m_session(session), m_notify(std::move(notificationWriter))
{
}

McpServer::~McpServer() = default;

QByteArray McpServer::handle(const QByteArray&)
{
    return QByteArray();
}

QJsonObject McpServer::callTool(const QString& name, const QJsonObject& arguments)
{
    const Session::Result result = m_session.call(name, arguments);
    return result.ok() ? toolResult(jsonText(result.value), false) : toolResult(result.error, true);
}

QByteArray McpServer::writeResult(const QJsonValue&, const QJsonObject&)
{
    return QByteArray();
}

QByteArray McpServer::writeError(const QJsonValue&, int, const QString&)
{
    return QByteArray();
}

QJsonObject McpServer::toolsList()
{
    return QJsonObject();
}

QJsonObject McpServer::initializeResult(const QJsonObject&)
{
    return QJsonObject();
}

void McpServer::notifyProgress(const QJsonValue&, double, const QString&) {}

QJsonObject McpServer::toolsCall(const QJsonObject&)
{
    return QJsonObject();
}

QJsonObject McpServer::batch(const QJsonObject&)
{
    return QJsonObject();
}

QString McpServer::runBatchSteps(const QJsonArray&, QJsonArray*)
{
    return QString();
}

} // namespace qv::headless
