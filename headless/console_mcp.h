// The console command mcp: serves one agent over standard input and output, one JSON-RPC message a line.
#pragma once

#include <QStringList>

class QByteArray;

namespace qv::headless {

class LineRunner;
class McpServer;
class Session;

// Exit codes: 0 once the input has ended and every line is answered, 1 when the project cannot be opened, 2 for
// wrong usage.
int cmdMcp(QStringList args, Session& session, McpServer& server);

// The reader thread's body: hands every line of standard input to the runner through queued calls on the application
// object, then, at the end of input, a call that sets *endOfInput and submits an empty line.
void readStdinLines(LineRunner* runner, bool* endOfInput);

// Writes the line and one line feed to standard output in one write, then flushes. Main thread only.
void writeStdoutLine(const QByteArray& line);

} // namespace qv::headless
