#include "headless/line_splitter.h"

#include <cstring>
#include <utility>

namespace qv::headless {

LineSplitter::LineSplitter(qsizetype maxLineLength) : m_maxLength(maxLineLength) {}

void LineSplitter::feed(const char* data, qsizetype size, const Sink& sink)
{
    const char* end = data + size;
    while (data < end) {
        const char* lineFeed = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        const char* chunkEnd = lineFeed ? lineFeed : end;
        if (!m_dropping) {
            m_line.append(data, chunkEnd - data);
            // One byte of slack for a CR that the line end will drop.
            if (m_line.size() > m_maxLength + 1) {
                m_line = QByteArray();
                m_dropping = true;
            }
        }
        if (!lineFeed)
            return;
        endLine(sink);
        data = lineFeed + 1;
    }
}

void LineSplitter::finish(const Sink& sink)
{
    endLine(sink);
}

void LineSplitter::endLine(const Sink& sink)
{
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    if (m_dropping || m_line.size() > m_maxLength) {
        m_line = QByteArray();
        m_dropping = false;
        sink(QByteArray(), true);
        return;
    }
    if (m_line.isEmpty())
        return;
    // Hands the bytes over without a copy; the next line starts a fresh buffer.
    sink(std::exchange(m_line, QByteArray()), false);
}

} // namespace qv::headless
