// The MCP server: one JSON-RPC line in, at most one answer line out; and the tool layer that script runs share.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

class QJsonArray;

namespace qv::headless {

class Session;

// Keeps no protocol state: every request is answered on its own. Main thread only.
class McpServer
{
public:
    // Writes one complete notification line; the caller adds the line end.
    using NotificationWriter = std::function<void(const QByteArray&)>;

    // An empty writer disables progress notifications.
    McpServer(Session& session, NotificationWriter notificationWriter);
    ~McpServer();
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    // The answer line without its line end, or empty when nothing is to be sent.
    QByteArray handle(const QByteArray& line);

    // What becomes of a line that arrives while another is being answered (a tool waiting in a nested event loop).
    enum class OutOfTurn {
        // Answered in its turn, after the running call: no second tool runs inside the first.
        Wait,
        // Dealt with now; *answer is the line to write, if any. A ping is answered, a cancellation of the running
        // tools/call stops it.
        Done,
        // A cancellation of a request still waiting: *cancelled is its id, for the caller to drop it unanswered.
        CancelsWaiting,
    };
    OutOfTurn handleOutOfTurn(const QByteArray& line, QByteArray* answer, QJsonValue* cancelled);
    // Whether the line is a request (not a notification) with that id.
    static bool isRequestWithId(const QByteArray& line, const QJsonValue& id);
    // The MCP tool result of one call; never throws.
    QJsonObject callTool(const QString& name, const QJsonObject& arguments);

    // Compact JSON answers. An undefined id leaves the "id" member out.
    static QByteArray writeResult(const QJsonValue& id, const QJsonObject& result);
    static QByteArray writeError(const QJsonValue& id, int code, const QString& message);
    // The tools/list result: every catalogue tool with its description and input schema.
    static QJsonObject toolsList();
    // The initialize result for the protocol version the client asked for.
    static QJsonObject initializeResult(const QJsonObject& params);

    // One notifications/progress line through the writer; only values above the last one sent for the token go out.
    void notifyProgress(const QJsonValue& token, double fraction, const QString& message);

private:
    // The tools/call answer for the request's "params" as given.
    QJsonObject toolsCall(const QJsonValue& paramsValue);
    // callTool without the exception guard.
    QJsonObject runTool(const QString& name, const QJsonObject& arguments);
    QJsonObject batch(const QJsonObject& arguments);
    // Empty on success, else the failure text; run by the session inside the open batch.
    QString runBatchSteps(const QJsonArray& operations, QJsonArray* results);

    Session& m_session;
    NotificationWriter m_notify;
    // The last progress sent per token (its compact JSON text), so a token never goes backwards.
    QHash<QString, double> m_lastProgress;
    // The id of the tools/call being answered; a cancellation naming it reaches the session.
    QJsonValue m_runningCallId;
    bool m_callRunning = false;
};

} // namespace qv::headless
