// The console command run: a JSON file of tool calls, one output line per call.
#pragma once

#include <QStringList>

#include <functional>

class QJsonObject;

namespace qv::headless {

class McpServer;
class Session;

// Exit codes: 0 when every call succeeded, 1 when one failed or the script or project cannot be read, 2 for wrong
// usage or a script that is not a list of calls. A line standard output does not take ends the run with 1, and so
// does SIGINT or SIGTERM: a render under way stops and leaves nothing written, then "Run stopped." and 1.
int cmdRun(QStringList args, Session& session, McpServer& server);

// Runs one call so that nothing escapes it: an exception becomes a failed tool result with its text ("Internal
// error." without one), and the session is left without a progress handler.
QJsonObject guardedToolCall(Session& session, const std::function<QJsonObject()>& call);

} // namespace qv::headless
