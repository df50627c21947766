#include "headless/console_mcp.h"

#include "core/handed_over_work.h"
#include "core/stop_signal_watcher.h"
#include "headless/command_line.h"
#include "headless/console_io.h"
#include "headless/console_project.h"
#include "headless/headless_text_p.h"
#include "headless/line_runner.h"
#include "headless/line_splitter.h"
#include "headless/session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qv::headless {

namespace {

// Reads standard input on a thread of its own and hands the lines to the runner on the main thread. The main thread
// can let it go at any time, also while the input stays open.
class StdinReader
{
public:
    StdinReader(LineRunner* runner, bool* endOfInput) : m_runner(runner), m_endOfInput(endOfInput) {}
    ~StdinReader()
    {
        stop();
        for (const int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

    bool start()
    {
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            return false;
        try {
            m_thread = std::thread(&StdinReader::run, this);
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Main thread, once the event loop has ended: lets the reader go, waits for it and tells whether standard input
    // had ended (or could no longer be read) by then.
    bool stop()
    {
        if (m_thread.joinable()) {
            m_runner->close();
            const char wake = 1;
            while (::write(m_wake[1], &wake, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        return m_inputEnded.load();
    }

private:
    void run()
    {
        // Nothing here touches a Qt object but through queued calls on m_receiver; the runner lives on the main
        // thread. Calls still queued when the reader goes are dropped with m_receiver.
        LineRunner* runner = m_runner;
        const LineSplitter::Sink post = [this, runner](QByteArray line, bool tooLong) {
            if (!runner->reserveLine())
                return;
            core::invokeQueued(&m_receiver, [runner, line = std::move(line), tooLong] {
                if (tooLong)
                    runner->submitTooLong();
                else
                    runner->submit(line);
            });
        };

        LineSplitter splitter;
        std::vector<char> buffer(size_t(64) * 1024);
        for (;;) {
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents != 0) {
                // Let go: no more lines are wanted, only whether the input has ended.
                if (readsToEnd(buffer))
                    m_inputEnded.store(true);
                return;
            }
            if (fds[0].revents == 0)
                continue;
            // Unbuffered reads: stdio would add nothing, and line ends pass unchanged.
            const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (count <= 0)
                break;
            splitter.feed(buffer.data(), qsizetype(count), post);
        }
        m_inputEnded.store(true);
        splitter.finish(post);

        bool* endOfInput = m_endOfInput;
        core::invokeQueued(&m_receiver, [runner, endOfInput] {
            *endOfInput = true;
            runner->submit(QByteArray());
        });
    }

    // Reads and drops what is already there without waiting: true when that reaches the end of the input. A client
    // that closed both ends may have left lines behind.
    static bool readsToEnd(std::vector<char>& buffer)
    {
        // Bounded, for an input that never runs dry.
        constexpr int kMaxReads = 1024;
        for (int i = 0; i < kMaxReads; ++i) {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&fd, 1, 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno == EAGAIN)
                return false;
            if (count <= 0)
                return true;
        }
        return false;
    }

    LineRunner* m_runner;
    bool* m_endOfInput;
    QObject m_receiver;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_inputEnded{false};
};

} // namespace

int cmdMcp(QStringList args, Session& session, McpServer& server)
{
    bool missingValue = false;
    const std::optional<QString> project = takeOption(args, QStringLiteral("--project"), &missingValue);
    if (missingValue || !args.isEmpty()) {
        printError(headlessText("mcp takes only --project FILE.qvfray"));
        return 2;
    }
    // SIGINT and SIGTERM: a render under way stops as the queue's own stop does, which takes its files away, a picture
    // rendering on this thread reads the raised flag, no further line is answered, and once the running call has
    // returned the server ends the normal way, so the session goes and its locks with it.
    LineRunner* answering = nullptr;
    const core::StopSignalWatcher stopSignals([&session, &answering] {
        session.requestCancel();
        if (!answering)
            return;
        answering->close();
        if (!answering->isBusy())
            QCoreApplication::exit(1);
    });
    session.setStopFlag(stopSignals.flag());
    const QString stoppedText = headlessText("MCP server stopped.");

    // Standard input and output are binary streams here already: nothing translates line ends.
    const bool opened = openOrStartProject(session, project.value_or(QString()));
    if (stopSignals.received()) {
        printError(stoppedText);
        return 1;
    }
    if (!opened)
        return 1;
    printError(headlessText("frayline-cli %1 MCP server ready.").arg(QCoreApplication::applicationVersion()));

    bool endOfInput = false;
    // A client that stopped reading ends the server, quietly: nobody is left to tell.
    bool outputGone = false;
    LineRunner runner(&server, [&outputGone, &answering, &stopSignals](const QByteArray& line) {
        if (!writeStdoutLine(line)) {
            outputGone = true;
            answering->close();
        }
        // A call that returned early because of the raised flag: the lines after it must not start.
        if (stopSignals.received())
            answering->close();
    });
    answering = &runner;
    runner.setIdleCallback([&endOfInput, &outputGone, &stopSignals] {
        if (stopSignals.received())
            QCoreApplication::exit(1);
        else if (endOfInput || outputGone)
            QCoreApplication::exit(0);
    });

    StdinReader reader(&runner, &endOfInput);
    if (!reader.start()) {
        printError(headlessText("The input reader could not be started."));
        return 1;
    }
    const int exitCode = QCoreApplication::exec();
    const bool inputEnded = reader.stop() || endOfInput;
    answering = nullptr;
    if (stopSignals.received()) {
        printError(stoppedText);
        return 1;
    }
    if (outputGone || stdoutFailed())
        return inputEnded ? 0 : 1;
    return exitCode;
}

} // namespace qv::headless
