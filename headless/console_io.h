// The console printers for standard output and standard error, and the Qt message handler.
#pragma once

#include <QtGlobal>

class QString;
class QMessageLogContext;

namespace qv::headless {

// Results go to standard output, messages and progress to standard error; each call
// writes one whole line and flushes, so lines of the two streams never interleave.
void printOut(const QString& text);
void printError(const QString& text);

// Drops debug and info messages; warnings and worse go to standard error.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace qv::headless
