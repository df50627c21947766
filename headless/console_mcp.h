// The console command mcp: serves one agent over standard input and output, one JSON-RPC message a line.
#pragma once

#include <QStringList>

class QByteArray;

namespace qv::headless {

class McpServer;
class Session;

// Exit codes: 0 once the input has ended and every line is answered, 1 when the project cannot be opened, 2 for
// wrong usage. A write to standard output that fails (the client went away) ends the server without a word: 0 when
// standard input has ended too, else 1.
int cmdMcp(QStringList args, Session& session, McpServer& server);

// Writes the line and one line feed to standard output in one write, then flushes. False when that failed, and from
// then on writes nothing and gives false. Main thread only.
bool writeStdoutLine(const QByteArray& line);

} // namespace qv::headless
