#include "ui/kit/histogram_data.h"

#include "core/parallel_rows.h"

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qv::ui {

namespace {

// Pixels read or converted below which one thread is faster than several.
constexpr qint64 kParallelPixels = 1 << 20;

inline void count(HistogramData& data, QRgb pixel)
{
    const uint a = qAlpha(pixel);
    ++data.alpha[a];
    ++data.sampleCount;
    if (a == 0)
        return;
    const uint r = qRed(pixel);
    const uint g = qGreen(pixel);
    const uint b = qBlue(pixel);
    ++data.red[r];
    ++data.green[g];
    ++data.blue[b];
    ++data.luma[(54 * r + 183 * g + 19 * b) >> 8];
    ++data.opaqueCount;
}

// One sampled row of a straight 32-bit format read in place.
template <QImage::Format format> void countRow(HistogramData& data, const uchar* line, int width, int step)
{
    for (int x = 0; x < width; x += step) {
        const uchar* p = line + qsizetype(x) * 4;
        QRgb pixel;
        if constexpr (format == QImage::Format_ARGB32) {
            std::memcpy(&pixel, p, 4);
        } else if constexpr (format == QImage::Format_RGB32) {
            std::memcpy(&pixel, p, 4);
            pixel |= 0xff000000u;
        } else if constexpr (format == QImage::Format_RGBA8888) {
            pixel = qRgba(p[0], p[1], p[2], p[3]);
        } else {
            pixel = qRgba(p[0], p[1], p[2], 255);
        }
        count(data, pixel);
    }
}

using RowCounter = void (*)(HistogramData&, const uchar*, int, int);

// Premultiplied formats are not read in place: Qt's own unpremultiplying rounds differently on its SIMD paths, and
// the levels must be those of its conversion.
RowCounter directCounter(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
        return countRow<QImage::Format_ARGB32>;
    case QImage::Format_RGB32:
        return countRow<QImage::Format_RGB32>;
    case QImage::Format_RGBA8888:
        return countRow<QImage::Format_RGBA8888>;
    case QImage::Format_RGBX8888:
        return countRow<QImage::Format_RGBX8888>;
    default:
        return nullptr;
    }
}

void addInto(HistogramData& total, const HistogramData& part)
{
    for (int i = 0; i < 256; ++i) {
        total.red[i] += part.red[i];
        total.green[i] += part.green[i];
        total.blue[i] += part.blue[i];
        total.luma[i] += part.luma[i];
        total.alpha[i] += part.alpha[i];
    }
    total.opaqueCount += part.opaqueCount;
    total.sampleCount += part.sampleCount;
}

} // namespace

HistogramData computeHistogram(const QImage& image, int step)
{
    HistogramData total;
    if (image.isNull())
        return total;
    const int s = std::max(step, 1);
    const int width = image.width();
    const int sampledRows = (image.height() + s - 1) / s;
    const RowCounter direct = directCounter(image.format());
    const bool indexed = image.colorCount() > 0;
    std::mutex merge;

    auto countRows = [&](int begin, int end) {
        HistogramData part;
        for (int row = begin; row < end; ++row) {
            const int y = row * s;
            if (direct) {
                direct(part, image.constScanLine(y), width, s);
                continue;
            }
            // Other formats: only the sampled rows are converted, each whole, as converting the picture would.
            QImage line(image.constScanLine(y), width, 1, image.bytesPerLine(), image.format());
            if (indexed)
                line.setColorTable(image.colorTable());
            const QImage rgba = line.convertToFormat(QImage::Format_RGBA8888);
            countRow<QImage::Format_RGBA8888>(part, rgba.constScanLine(0), width, s);
        }
        const std::lock_guard lock(merge);
        addInto(total, part);
    };
    // The usual sampled frame is counted sooner than the pool's threads start; only big jobs are shared out.
    const qint64 touched = qint64(sampledRows) * (direct ? (width + s - 1) / s : width);
    if (touched < kParallelPixels)
        countRows(0, sampledRows);
    else
        qv::core::parallelRows(sampledRows, countRows);
    return total;
}

} // namespace qv::ui
