// HistogramData: level counts of a picture's sampled pixels; computeHistogram counts them.
#pragma once

#include <QtGlobal>

#include <array>

class QImage;

namespace qv::ui {

// Levels are those of straight (not premultiplied) 8-bit RGBA.
struct HistogramData
{
    using Bins = std::array<quint32, 256>;

    // Colour and luma bins count only non-transparent samples; alpha counts them all.
    Bins red{};
    Bins green{};
    Bins blue{};
    // (54 R + 183 G + 19 B) >> 8
    Bins luma{};
    Bins alpha{};
    quint64 opaqueCount = 0;
    quint64 sampleCount = 0;

    friend bool operator==(const HistogramData&, const HistogramData&) = default;
};

// Every step-th pixel of every step-th row from (0, 0); a step below 1 counts as 1. A null image gives zeros.
HistogramData computeHistogram(const QImage& image, int step);

} // namespace qv::ui
