#include "headless/line_runner.h"

#include "headless/mcp_server.h"

#include <QJsonValue>

#include <utility>

namespace qv::headless {

namespace {

bool isBlank(const QByteArray& line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

} // namespace

LineRunner::LineRunner(McpServer* server, Writer writer) : m_server(server), m_writer(std::move(writer)) {}

void LineRunner::setIdleCallback(std::function<void()> callback)
{
    m_idle = std::move(callback);
}

void LineRunner::submit(const QByteArray& line)
{
    if (!isBlank(line)) {
        enqueue({line, false});
        return;
    }
    // Not answered, but still a line the reader handed over; the empty one marks the end of input.
    if (!line.isEmpty())
        releaseLine();
    enqueue({});
}

void LineRunner::submitTooLong()
{
    enqueue({QByteArray(), true});
}

void LineRunner::close()
{
    m_closed = true;
    m_queue.clear();
    {
        const std::lock_guard lock(m_pendingMutex);
        m_refusing = true;
    }
    m_room.notify_all();
}

void LineRunner::enqueue(Entry entry)
{
    if (m_closed)
        return;
    if (m_busy && !entry.line.isEmpty() && takeOutOfTurn(entry.line))
        return;
    if (!entry.line.isEmpty() || entry.tooLong)
        m_queue.push_back(std::move(entry));
    if (m_busy)
        return;
    m_busy = true;
    // A write that failed inside an answer closes the runner: the lines after it would only change the project unseen.
    while (!m_closed && !m_queue.empty()) {
        const Entry next = std::move(m_queue.front());
        m_queue.pop_front();
        const QByteArray answer = next.tooLong
                                      ? McpServer::writeError(QJsonValue::Null, -32700, QStringLiteral("Parse error"))
                                      : m_server->handle(next.line);
        if (!answer.isEmpty())
            m_writer(answer);
        releaseLine();
    }
    m_busy = false;
    if (m_idle)
        m_idle();
}

bool LineRunner::takeOutOfTurn(const QByteArray& line)
{
    QByteArray answer;
    QJsonValue cancelled;
    switch (m_server->handleOutOfTurn(line, &answer, &cancelled)) {
    case McpServer::OutOfTurn::Wait:
        return false;
    case McpServer::OutOfTurn::Done:
        if (!answer.isEmpty())
            m_writer(answer);
        break;
    case McpServer::OutOfTurn::CancelsWaiting:
        // The client gave up on it: it never runs, and gets no answer.
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (!it->tooLong && McpServer::isRequestWithId(it->line, cancelled)) {
                it = m_queue.erase(it);
                releaseLine();
            } else {
                ++it;
            }
        }
        break;
    }
    releaseLine();
    return true;
}

bool LineRunner::reserveLine()
{
    std::unique_lock lock(m_pendingMutex);
    m_room.wait(lock, [this] { return m_refusing || m_pending < kMaxPendingLines; });
    if (m_refusing)
        return false;
    ++m_pending;
    return true;
}

void LineRunner::releaseLine()
{
    {
        const std::lock_guard lock(m_pendingMutex);
        // Lines submitted by other callers reserved nothing.
        if (m_pending > 0)
            --m_pending;
    }
    m_room.notify_one();
}

} // namespace qv::headless
