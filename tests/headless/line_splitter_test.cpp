#include "headless/line_splitter.h"

#include <QStringList>
#include <gtest/gtest.h>

using qv::headless::LineSplitter;

namespace {

// The lines of `input` fed in chunks of `chunk` bytes, an overlong line written as "<too long>".
QList<QByteArray> split(const QByteArray& input, qsizetype chunk, qsizetype limit)
{
    QList<QByteArray> lines;
    const LineSplitter::Sink sink = [&lines](QByteArray line, bool tooLong) {
        lines << (tooLong ? QByteArray("<too long>") : line);
    };
    LineSplitter splitter(limit);
    for (qsizetype at = 0; at < input.size(); at += chunk)
        splitter.feed(input.constData() + at, qMin(chunk, input.size() - at), sink);
    splitter.finish(sink);
    return lines;
}

} // namespace

TEST(LineSplitter, SplitsTheSameWhereverTheReadsEnd)
{
    const struct
    {
        const char* input;
        QList<QByteArray> lines;
    } cases[] = {
        {"a\nb\r\n\r\n\n  \nc", {"a", "b", "  ", "c"}},
        {"", {}},
        {"\r", {}},
        {"one\r", {"one"}},
        // Only the CR right before the line feed goes.
        {"x\ry\r\r\n", {"x\ry\r"}},
        // Five bytes and a CR still fit a limit of five; six do not, up to their line feed.
        {"12345\r\n123456\r\nok", {"12345", "<too long>", "ok"}},
        {"1234567890123\nab\n", {"<too long>", "ab"}},
        {"ab\n1234567", {"ab", "<too long>"}},
    };
    for (const auto& c : cases) {
        const QByteArray input(c.input);
        for (qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(1000)})
            EXPECT_EQ(split(input, chunk, 5), c.lines) << c.input << " in chunks of " << chunk;
    }
}
