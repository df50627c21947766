#include "headless/console_io.h"

#include "headless/headless_text_p.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::headless {

namespace {

// errno of the first failed write to standard output; 0 while none has failed.
int g_stdoutError = 0;
bool g_stdoutFailed = false;

// fwrite and fflush of one whole line; false with errno set when any of it did not get through.
bool writeBytes(FILE* stream, const QByteArray& bytes)
{
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    const bool flushed = std::fflush(stream) == 0;
    return flushed && written == size_t(bytes.size());
}

} // namespace

bool writeStdoutLine(const QByteArray& line)
{
    if (g_stdoutFailed)
        return false;
    QByteArray bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).append('\n');
    if (!writeBytes(stdout, bytes)) {
        g_stdoutFailed = true;
        g_stdoutError = errno;
    }
    return !g_stdoutFailed;
}

bool printOut(const QString& text)
{
    return writeStdoutLine(text.toUtf8());
}

bool printError(const QString& text)
{
    return writeBytes(stderr, (text + QLatin1Char('\n')).toUtf8());
}

bool stdoutFailed()
{
    return g_stdoutFailed;
}

QString stdoutFailureText()
{
    const QString reason =
        g_stdoutError != 0 ? QString::fromLocal8Bit(std::strerror(g_stdoutError)) : headlessText("the output ended");
    return headlessText("Cannot write to standard output: %1").arg(reason);
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QByteArray bytes = (message + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace qv::headless
