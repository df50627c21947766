#pragma once

// Runs the built frayline-cli (FRAYLINE_CLI_PATH, defined by the test target) in a private environment and
// collects its exit code and both streams.
#include "support/temp_environment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qv::test {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline QProcessEnvironment cliEnvironment(QProcessEnvironment env)
{
    static const TempEnvironment temp;
    return env.isEmpty() ? temp.processEnvironment() : env;
}

inline CliRun finishCli(QProcess& process)
{
    if (!process.waitForFinished(60000))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// An empty environment stands for a shared private one; renders get a minute under a busy machine.
inline CliRun runCli(const QStringList& args, QProcessEnvironment env = {},
                     const QString& program = QStringLiteral(FRAYLINE_CLI_PATH))
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(env));
    process.start(program, args);
    return finishCli(process);
}

// The same with the child's address space held to the bytes, as `ulimit -v` does: a buffer it cannot have then fails
// its allocation instead of being taken from the machine.
inline CliRun runCliWithAddressSpace(const QStringList& args, qint64 bytes, QProcessEnvironment env = {})
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(env));
    process.setChildProcessModifier([bytes] {
        // Between fork and exec: async-signal-safe calls only.
        const struct rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral(FRAYLINE_CLI_PATH), args);
    return finishCli(process);
}

// The same with the whole of `input` on standard input, which is then closed.
inline CliRun runCliWithInput(const QStringList& args, const QByteArray& input, QProcessEnvironment env = {})
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(env));
    process.start(QStringLiteral(FRAYLINE_CLI_PATH), args);
    process.write(input);
    process.closeWriteChannel();
    return finishCli(process);
}

enum class ChildStdout {
    Collected,
    // A pipe that nobody reads: the child's first write to it fails, or kills it where SIGPIPE is not ignored.
    NoReader,
    // /dev/full: every write that reaches it fails for want of space, as on a full disk.
    Full,
};

// The child starts with SIGINT, SIGTERM and SIGPIPE at their default actions and no signal blocked, as from a
// terminal, whatever this test process was started with. Call before start(). With `closedInput`, standard input is
// a pipe that already holds those bytes (a few KB at most) and whose writing end is closed: a client that wrote its
// requests and went away.
inline void setDefaultSignalsInChild(QProcess& process, ChildStdout out = ChildStdout::Collected,
                                     const QByteArray& closedInput = {})
{
    process.setChildProcessModifier([out, closedInput] {
        // Between fork and exec: async-signal-safe calls only.
        for (const int number : {SIGINT, SIGTERM, SIGPIPE})
            ::signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int fds[2];
        if (out == ChildStdout::NoReader && ::pipe(fds) == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
        }
        if (out == ChildStdout::Full) {
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (full >= 0) {
                ::dup2(full, STDOUT_FILENO);
                ::close(full);
            }
        }
        if (!closedInput.isEmpty() && ::pipe(fds) == 0) {
            // Fits the pipe's buffer, so the write cannot block.
            [[maybe_unused]] const ssize_t written =
                ::write(fds[1], closedInput.constData(), size_t(closedInput.size()));
            ::close(fds[1]);
            ::dup2(fds[0], STDIN_FILENO);
            ::close(fds[0]);
        }
    });
}

// The console program with its signals at their defaults, standard output where `out` says and `input` on standard
// input.
inline CliRun runCliWithStdout(const QStringList& args, ChildStdout out, const QProcessEnvironment& env,
                               const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    setDefaultSignalsInChild(process, out);
    process.start(QStringLiteral(FRAYLINE_CLI_PATH), args);
    process.write(input);
    process.closeWriteChannel();
    return finishCli(process);
}

// Every "*.lock" file in the folder or below it.
inline QStringList lockFilesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A running frayline-cli that the test feeds and reads a line at a time, to act while a call is still running.
class CliConversation
{
public:
    explicit CliConversation(const QStringList& args, QProcessEnvironment env = {})
    {
        m_process.setProcessEnvironment(cliEnvironment(env));
        m_process.start(QStringLiteral(FRAYLINE_CLI_PATH), args);
    }

    void write(const QByteArray& bytes) { m_process.write(bytes); }
    void closeInput() { m_process.closeWriteChannel(); }

    // The next line of standard output without its line feed; nothing when none came within the time.
    std::optional<QByteArray> readLine(int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return std::nullopt;
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        QByteArray line = m_process.readLine();
        line.chop(1);
        return line;
    }

    // Waits for the end; "out" holds what readLine has not taken.
    CliRun finish() { return finishCli(m_process); }

private:
    QProcess m_process;
};

} // namespace qv::test
