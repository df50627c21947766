// Answers MCP request lines on the main thread, in arrival order and one at a time. While a call runs (a render waiting
// in a nested event loop), a ping is answered and a cancellation is honoured at once; every other line waits.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qv::headless {

class McpServer;

class LineRunner
{
public:
    using Writer = std::function<void(const QByteArray&)>;

    // How many lines the reader may hand over before it waits for answers.
    static constexpr int kMaxPendingLines = 1024;

    LineRunner(McpServer* server, Writer writer);
    LineRunner(const LineRunner&) = delete;
    LineRunner& operator=(const LineRunner&) = delete;

    // Called each time the queue has been drained.
    void setIdleCallback(std::function<void()> callback);

    // Main thread. Queues the line (blank ones are dropped) and answers what is queued, unless an answer is already
    // being made further up the stack: a tool waiting in a nested event loop must not let a later line overtake it.
    // Only the lines the server takes out of turn do (a ping, a cancellation).
    void submit(const QByteArray& line);
    // Main thread. A line too long to keep: answered with a parse error in its turn.
    void submitTooLong();
    // Main thread. Answers nothing more, for a client that can no longer read them: the queued lines are dropped, later
    // ones ignored, and a reader waiting for a place goes on.
    void close();
    // Main thread. Lines are being answered further up the stack.
    bool isBusy() const { return m_busy; }

    // Reader thread, the one member safe to call from there: takes a place for one more line, waiting while
    // kMaxPendingLines handed-over lines are unanswered. Each non-empty submitted line gives its place back once done.
    // False once the runner is closed: the line is not wanted.
    bool reserveLine();

private:
    struct Entry
    {
        QByteArray line;
        bool tooLong = false;
    };

    void enqueue(Entry entry);
    // True when the server dealt with the line at once, while a call is being answered.
    bool takeOutOfTurn(const QByteArray& line);
    void releaseLine();

    McpServer* m_server;
    Writer m_writer;
    std::function<void()> m_idle;
    std::deque<Entry> m_queue;
    bool m_busy = false;
    bool m_closed = false;

    std::mutex m_pendingMutex;
    std::condition_variable m_room;
    int m_pending = 0;
    // The reader's copy of m_closed, under the mutex.
    bool m_refusing = false;
};

} // namespace qv::headless
