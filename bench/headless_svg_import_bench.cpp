// SVG import of a large generated drawing into shape nodes, against Qt's own SVG renderer loading the same bytes.
#include "headless/svg_import.h"

#include <QFile>
#include <QSvgRenderer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

// About 5 MB: 20,000 paths of cubic, line and arc commands in 200 transformed groups, half of them stroked, one in
// ten filled with a gradient.
const QByteArray& largeDrawing()
{
    // Built once on first use and kept for the process, so both benchmarks and every iteration
    // parse identical bytes, and the generation cost stays outside the timed loops.
    static const QByteArray data = [] {
        QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4000 4000" width="2000" height="2000">
<defs><linearGradient id="g" x2="0" y2="1"><stop offset="0" stop-color="#f80"/><stop offset="1" stop-color="#08f"/>
</linearGradient></defs>
)";
        // A fixed seed stepped by the code's own linear congruential update makes the drawing the
        // same on every run, so sizes and timings compare between runs.
        quint32 seed = 12345;
        const auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            // Shifting away the low 8 bits before the modulo keeps the less varied low bits of the
            // step out of the result, which always lies in [0, range); for example, next(40) - 20
            // gives offsets from -20 to 19.
            return int((seed >> 8) % quint32(range));
        };
        // 200 groups, each with a random translation in [0, 3000) and a rotation in whole degrees,
        // so every path below is parsed under a composed transform.
        for (int group = 0; group < 200; ++group) {
            svg += QByteArray("<g transform=\"translate(") + QByteArray::number(next(3000)) + ' ' +
                   QByteArray::number(next(3000)) + ") rotate(" + QByteArray::number(next(360)) + ")\">\n";
            for (int i = 0; i < 100; ++i) {
                QByteArray d = "M" + QByteArray::number(next(500)) + ' ' + QByteArray::number(next(500));
                // Seven rounds of one absolute cubic and one relative line, so each path has 15
                // segments before its closing arc.
                for (int c = 0; c < 7; ++c) {
                    d += " C" + QByteArray::number(next(500)) + ',' + QByteArray::number(next(500)) + ' ' +
                         QByteArray::number(next(500)) + ',' + QByteArray::number(next(500)) + ' ' +
                         QByteArray::number(next(500)) + ',' + QByteArray::number(next(500));
                    // The x offset gets one decimal digit after the dot (for example -7.3), so the
                    // number parsing sees both integer and fractional values.
                    d += " l" + QByteArray::number(next(40) - 20) + '.' + QByteArray::number(next(10)) + ' ' +
                         QByteArray::number(next(40) - 20);
                }
                // Each path ends with one elliptical arc of radii 20 and 10, rotated 30 degrees
                // with large-arc 0 and sweep 1, to a random relative point, and then closes.
                d += " a20 10 30 0 1 " + QByteArray::number(next(50)) + ' ' + QByteArray::number(next(50)) + " z";
                // Paths 0, 10, 20 and so on in each group use the shared gradient, which gives 10
                // per group and 2,000 in all. The rest take an rgb() colour that draws three more
                // random numbers, so changing this choice shifts every later coordinate.
                QByteArray fill = i % 10 == 0
                                      ? QByteArray("url(#g)")
                                      : "rgb(" + QByteArray::number(next(256)) + ',' + QByteArray::number(next(256)) +
                                            ',' + QByteArray::number(next(256)) + ')';
                svg += "<path d=\"" + d + "\" fill=\"" + fill + '"';
                // Even-indexed paths, half of each group, also get a dashed stroke.
                if (i % 2 == 0)
                    svg += " stroke=\"#222\" stroke-width=\"2\" stroke-dasharray=\"4 2\"";
                svg += "/>\n";
            }
            svg += "</g>\n";
        }
        svg += "</svg>\n";
        return svg;
    }();
    return data;
}

// Returns the first number on the line of /proc/self/status that starts with key; Linux reports
// these values in kB. The key must include its colon (for example "VmRSS:") because it is matched
// as a prefix. The function returns 0 when the file cannot be opened or the key is absent.
qint64 statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Peak resident memory above the resident memory before one call, in MB: the kernel's high-water mark is reset first.
double peakMegabytes(const std::function<void()>& call)
{
    // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one,
    // so the later VmHWM reading covers only this call. If the file cannot be opened, the peak can
    // include earlier allocations.
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
    const qint64 before = statusKilobytes("VmRSS:");
    call();
    // Peak minus the resident size before the call: for example, VmRSS 120,000 kB before and VmHWM
    // 171,200 kB after gives 50 MB.
    return double(statusKilobytes("VmHWM:") - before) / 1024.0;
}

void svgImportLargeDrawing(benchmark::State& state)
{
    const QByteArray& data = largeDrawing();
    // Input size in decimal megabytes, reported beside the timings so throughput can be read off.
    state.counters["MB"] = double(data.size()) / 1e6;
    // The peak comes from one untimed call before the loop. A failed import marks the case skipped
    // with the importer's own message.
    state.counters["peak_MB"] = peakMegabytes([&] {
        const qv::headless::SvgImportResult result = qv::headless::importSvg(data, false);
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    });
    for (auto _ : state) {
        qv::headless::SvgImportResult result = qv::headless::importSvg(data, false);
        // Passing the whole result to DoNotOptimize keeps the import from being discarded. The
        // result is destroyed each iteration, so its teardown is part of the timed figure.
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(svgImportLargeDrawing)->Unit(benchmark::kMillisecond);

// Qt's SVG renderer parses the same bytes and is measured the same way: the peak from one untimed
// load, then timed loads.
void svgRendererLoadLargeDrawing(benchmark::State& state)
{
    const QByteArray& data = largeDrawing();
    state.counters["MB"] = double(data.size()) / 1e6;
    state.counters["peak_MB"] = peakMegabytes([&] {
        QSvgRenderer renderer;
        if (!renderer.load(data))
            state.SkipWithError("QSvgRenderer refused the drawing");
    });
    for (auto _ : state) {
        // A fresh renderer each iteration, so every load parses from scratch rather than replacing
        // an already loaded document.
        QSvgRenderer renderer;
        benchmark::DoNotOptimize(renderer.load(data));
    }
}
BENCHMARK(svgRendererLoadLargeDrawing)->Unit(benchmark::kMillisecond);

} // namespace
