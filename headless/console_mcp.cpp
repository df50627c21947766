#include "headless/console_mcp.h"

#include "headless/command_line.h"
#include "headless/console_io.h"
#include "headless/console_project.h"
#include "headless/headless_text_p.h"
#include "headless/line_runner.h"
#include "headless/line_splitter.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace qv::headless {

void writeStdoutLine(const QByteArray& line)
{
    QByteArray bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void readStdinLines(LineRunner* runner, bool* endOfInput)
{
    // Nothing here touches a Qt object but through queued calls: the runner lives on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    const LineSplitter::Sink post = [runner, app](QByteArray line, bool tooLong) {
        runner->reserveLine();
        QMetaObject::invokeMethod(
            app,
            [runner, line = std::move(line), tooLong] {
                if (tooLong)
                    runner->submitTooLong();
                else
                    runner->submit(line);
            },
            Qt::QueuedConnection);
    };

    LineSplitter splitter;
    std::vector<char> buffer(size_t(64) * 1024);
    for (;;) {
        // Unbuffered reads: stdio would add nothing, and line ends pass unchanged.
        const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        splitter.feed(buffer.data(), qsizetype(count), post);
    }
    splitter.finish(post);

    QMetaObject::invokeMethod(
        app,
        [runner, endOfInput] {
            *endOfInput = true;
            runner->submit(QByteArray());
        },
        Qt::QueuedConnection);
}

int cmdMcp(QStringList args, Session& session, McpServer& server)
{
    bool missingValue = false;
    const std::optional<QString> project = takeOption(args, QStringLiteral("--project"), &missingValue);
    if (missingValue || !args.isEmpty()) {
        printError(headlessText("mcp takes only --project FILE.qvfray"));
        return 2;
    }
    // Standard input and output are binary streams here already: nothing translates line ends.
    if (!openOrStartProject(session, project.value_or(QString())))
        return 1;
    printError(headlessText("frayline-cli %1 MCP server ready.").arg(QCoreApplication::applicationVersion()));

    bool endOfInput = false;
    LineRunner runner(&server, writeStdoutLine);
    runner.setIdleCallback([&endOfInput] {
        if (endOfInput)
            QCoreApplication::exit(0);
    });

    std::thread reader;
    try {
        reader = std::thread(readStdinLines, &runner, &endOfInput);
    } catch (const std::system_error&) {
        printError(headlessText("The input reader could not be started."));
        return 1;
    }
    const int exitCode = QCoreApplication::exec();
    reader.join();
    return exitCode;
}

} // namespace qv::headless
