// Splits a byte stream into request lines: LF ends a line, one CR before it is dropped, overlong lines are cut off.
#pragma once

#include <QByteArray>

#include <functional>

namespace qv::headless {

class LineSplitter
{
public:
    // A complete line without its line end; tooLong is set (and the line empty) for a line over the limit.
    using Sink = std::function<void(QByteArray line, bool tooLong)>;

    // Longer lines are dropped up to their line feed and reported once, in their turn.
    static constexpr qsizetype kMaxLineLength = qsizetype(64) * 1024 * 1024;

    explicit LineSplitter(qsizetype maxLineLength = kMaxLineLength);

    // Empty lines (also a bare CR) are skipped.
    void feed(const char* data, qsizetype size, const Sink& sink);
    // The end of the stream: a last line without its line feed still counts.
    void finish(const Sink& sink);

private:
    void endLine(const Sink& sink);

    qsizetype m_maxLength;
    QByteArray m_line;
    bool m_dropping = false;
};

} // namespace qv::headless
