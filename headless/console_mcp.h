// The console command mcp: serves one agent over standard input and output, one JSON-RPC message a line.
#pragma once

#include <QStringList>

namespace qv::headless {

class McpServer;
class Session;

// Exit codes: 0 once the input has ended and every line is answered, 1 when the project cannot be opened, 2 for
// wrong usage. A write to standard output that fails (the client went away) ends the server without a word: 0 when
// standard input has ended too, else 1. SIGINT or SIGTERM ends it once the running call has returned (a render under
// way stops and leaves nothing written): "MCP server stopped." and 1.
int cmdMcp(QStringList args, Session& session, McpServer& server);

} // namespace qv::headless
