// Feeds arbitrary text to the SVG path-data reader, as an imported vector file would carry it. A failure must leave
// the output alone and say where it stopped; a success must replace the output and leave the error alone.
#include "model/file/svg_path_data.h"
#include "model/path_shape.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s\n--- path data ---\n%s\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<qv::model::PathShape> before{qv::model::PathShape::fromPoints({QPointF(1, 2), QPointF(3, 4)}, false)};
    const QString untouched = QStringLiteral("untouched");

    QList<qv::model::PathShape> paths = before;
    QString error = untouched;
    if (qv::model::parseSvgPathData(text, &paths, &error)) {
        if (error != untouched)
            fail("a success wrote an error", text);
    } else {
        if (paths != before)
            fail("a failure changed the output", text);
        if (error == untouched || !error.contains(QStringLiteral("at character")))
            fail("a failure did not say where it stopped", text);
    }
    // Without places to write to, the reader reads the same way.
    if (qv::model::parseSvgPathData(text, nullptr, nullptr) != (error == untouched))
        fail("the outcome depends on where it is written", text);
    return 0;
}
