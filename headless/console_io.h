// The console printers for standard output and standard error, and the Qt message handler.
#pragma once

#include <QtGlobal>

class QByteArray;
class QString;
class QMessageLogContext;

namespace qv::headless {

// Results go to standard output, messages and progress to standard error; each call
// writes one whole line and flushes, so lines of the two streams never interleave.
// False when the line did not get through whole. Once a write to standard output has failed, nothing more is
// written there (a half-sent line is never followed by more) and printOut gives false.
bool printOut(const QString& text);
bool printError(const QString& text);

// Writes the line and one line feed to standard output in one write, then flushes; the same rules as printOut.
// Main thread only.
bool writeStdoutLine(const QByteArray& line);

// A write to standard output has failed: the reader went away, or the file behind it is full or gone.
bool stdoutFailed();
// "Cannot write to standard output: %1" with the system's reason, for a command that ends on it.
QString stdoutFailureText();

// Drops debug and info messages; warnings and worse go to standard error.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace qv::headless
