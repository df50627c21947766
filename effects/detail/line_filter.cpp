#include "effects/detail/line_filter.h"

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace qv::effects::detail {

namespace {

// Values per sample handled in one go: a strip of 16 RGBA columns or 64 plane columns.
constexpr int kStripValues = 64;

// N > 0 fixes the number of values per sample at compile time, so the common widths vectorise.
template <int N>
void convolve(const float* source, float* destination, int first, int last, int channels, const float* kernel,
              int radius)
{
    const int n = N > 0 ? N : channels;
    const int taps = 2 * radius + 1;
    float sum[kStripValues];
    for (int x = first; x <= last; ++x) {
        for (int c = 0; c < n; ++c)
            sum[c] = 0.0f;
        const float* s = source + std::ptrdiff_t(x - radius) * n;
        for (int i = 0; i < taps; ++i, s += n) {
            const float w = kernel[i];
            for (int c = 0; c < n; ++c)
                sum[c] += w * s[c];
        }
        float* d = destination + std::ptrdiff_t(x) * n;
        for (int c = 0; c < n; ++c)
            d[c] = sum[c];
    }
}

template <int N>
void boxPass(const float* source, float* destination, int first, int last, int channels, int radius, float alpha)
{
    const int n = N > 0 ? N : channels;
    double sum[kStripValues];
    for (int c = 0; c < n; ++c)
        sum[c] = 0.0;
    for (int i = first - radius; i <= first + radius; ++i) {
        const float* s = source + std::ptrdiff_t(i) * n;
        for (int c = 0; c < n; ++c)
            sum[c] += s[c];
    }
    const double a = alpha;
    const double norm = 1.0 / (2.0 * radius + 1.0 + 2.0 * a);
    for (int x = first; x <= last; ++x) {
        const float* outer0 = source + std::ptrdiff_t(x - radius - 1) * n;
        const float* outer1 = source + std::ptrdiff_t(x + radius + 1) * n;
        const float* inner0 = source + std::ptrdiff_t(x - radius) * n;
        float* d = destination + std::ptrdiff_t(x) * n;
        for (int c = 0; c < n; ++c) {
            d[c] = float((sum[c] + a * (double(outer0[c]) + double(outer1[c]))) * norm);
            sum[c] += double(outer1[c]) - double(inner0[c]);
        }
    }
}

// Splits `count` rows or columns over the pool; each worker gets a line and a scratch buffer of `lineFloats` floats
// once, for all of its range. A worker that cannot have them sets outOfMemory instead of throwing on a pool thread.
template <typename Fn> void linesInParallel(int count, std::size_t lineFloats, std::atomic<bool>& outOfMemory, Fn&& fn)
{
    core::parallelRows(count, [&](int begin, int end) {
        const std::unique_ptr<float[]> buffers(new (std::nothrow) float[2 * lineFloats]());
        if (!buffers) {
            outOfMemory = true;
            return;
        }
        fn(begin, end, buffers.get(), buffers.get() + lineFloats);
    });
}

// Fills the margins of a line of `samples` samples of `values` floats: edge copies or zeros.
void fillMargins(float* line, int margin, int samples, int values, bool repeatEdge)
{
    const std::size_t bytes = sizeof(float) * std::size_t(values);
    float* lastInner = line + std::ptrdiff_t(samples - margin - 1) * values;
    for (int i = 0; i < margin; ++i) {
        float* before = line + std::ptrdiff_t(i) * values;
        float* after = line + std::ptrdiff_t(samples - margin + i) * values;
        if (repeatEdge) {
            std::memcpy(before, line + std::ptrdiff_t(margin) * values, bytes);
            std::memcpy(after, lastInner, bytes);
        } else {
            std::memset(before, 0, bytes);
            std::memset(after, 0, bytes);
        }
    }
}

} // namespace

LineFilter gaussianLineFilter(double sigma)
{
    LineFilter filter;
    if (!(sigma > 0.001))
        return filter;
    sigma = std::min(sigma, 4000.0);
    if (sigma < 6.0) {
        const int r = std::max(1, int(std::ceil(3.5 * sigma)));
        std::vector<double> weights(2 * r + 1);
        double sum = 0.0;
        for (int i = -r; i <= r; ++i) {
            weights[i + r] = std::exp(-double(i) * i / (2.0 * sigma * sigma));
            sum += weights[i + r];
        }
        filter.kernel.resize(weights.size());
        for (std::size_t i = 0; i < weights.size(); ++i)
            filter.kernel[i] = float(weights[i] / sum);
        filter.radius = r;
        filter.passes = 1;
        return filter;
    }
    // Three extended boxes of a third of the variance each (Gwosdek, Grewenig, Bruhn and Weickert).
    const double v = sigma * sigma / 3.0;
    const int r = std::max(0, int(std::floor((std::sqrt(12.0 * v + 1.0) - 1.0) / 2.0)));
    const double alpha = (2.0 * r + 1.0) * (v - r * (r + 1.0) / 3.0) / (2.0 * ((r + 1.0) * (r + 1.0) - v));
    filter.radius = r;
    filter.alpha = float(std::clamp(alpha, 0.0, 1.0));
    filter.passes = 3;
    return filter;
}

LineFilter boxLineFilter(double radius, int passes)
{
    LineFilter filter;
    if (!(radius > 0.001) || passes <= 0)
        return filter;
    radius = std::min(radius, 8000.0);
    filter.passes = std::min(passes, 32);
    filter.radius = int(radius);
    filter.alpha = float(radius - filter.radius);
    return filter;
}

void convolveLine(const float* source, float* destination, int first, int last, int channels,
                  const std::vector<float>& kernel, int radius)
{
    switch (channels) {
    case 1:
        return convolve<1>(source, destination, first, last, 1, kernel.data(), radius);
    case 4:
        return convolve<4>(source, destination, first, last, 4, kernel.data(), radius);
    case kStripValues:
        return convolve<kStripValues>(source, destination, first, last, kStripValues, kernel.data(), radius);
    default:
        return convolve<0>(source, destination, first, last, channels, kernel.data(), radius);
    }
}

void extendedBoxPass(const float* source, float* destination, int first, int last, int channels, int radius,
                     float alpha)
{
    switch (channels) {
    case 1:
        return boxPass<1>(source, destination, first, last, 1, radius, alpha);
    case 4:
        return boxPass<4>(source, destination, first, last, 4, radius, alpha);
    case kStripValues:
        return boxPass<kStripValues>(source, destination, first, last, kStripValues, radius, alpha);
    default:
        return boxPass<0>(source, destination, first, last, channels, radius, alpha);
    }
}

float* filterLine(float* line, float* scratch, int length, int channels, const LineFilter& filter)
{
    if (filter.isIdentity())
        return line;
    if (!filter.kernel.empty()) {
        convolveLine(line, scratch, filter.radius, length - filter.radius - 1, channels, filter.kernel, filter.radius);
        return scratch;
    }
    float* source = line;
    float* destination = scratch;
    const int step = filter.radius + 1;
    for (int i = 1; i <= filter.passes; ++i) {
        extendedBoxPass(source, destination, i * step, length - i * step - 1, channels, filter.radius, filter.alpha);
        std::swap(source, destination);
    }
    return source;
}

bool filterInterleaved(float* data, int width, int height, int channels, const LineFilter& horizontal,
                       const LineFilter& vertical, bool repeatEdge, const std::atomic<bool>* cancel)
{
    if (!data || width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return true;
    std::atomic<bool> outOfMemory{false};

    if (!horizontal.isIdentity()) {
        const int margin = horizontal.margin();
        const int samples = width + 2 * margin;
        const std::size_t lineFloats = std::size_t(samples) * channels;
        const std::size_t rowBytes = sizeof(float) * std::size_t(width) * channels;
        linesInParallel(height, lineFloats, outOfMemory, [&](int begin, int end, float* line, float* scratch) {
            for (int y = begin; y < end; ++y) {
                if (isCancelled(cancel))
                    return;
                float* row = data + std::ptrdiff_t(y) * width * channels;
                std::memcpy(line + std::ptrdiff_t(margin) * channels, row, rowBytes);
                fillMargins(line, margin, samples, channels, repeatEdge);
                const float* out = filterLine(line, scratch, samples, channels, horizontal);
                std::memcpy(row, out + std::ptrdiff_t(margin) * channels, rowBytes);
            }
        });
        if (outOfMemory || isCancelled(cancel))
            return false;
    }

    if (!vertical.isIdentity()) {
        const int margin = vertical.margin();
        const int samples = height + 2 * margin;
        const int stripColumns = kStripValues / channels;
        const std::size_t lineFloats = std::size_t(samples) * kStripValues;
        linesInParallel(width, lineFloats, outOfMemory, [&](int begin, int end, float* line, float* scratch) {
            for (int x0 = begin; x0 < end; x0 += stripColumns) {
                if (isCancelled(cancel))
                    return;
                const int values = std::min(stripColumns, end - x0) * channels;
                const std::size_t bytes = sizeof(float) * std::size_t(values);
                const float* column = data + std::ptrdiff_t(x0) * channels;
                const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
                for (int y = 0; y < height; ++y)
                    std::memcpy(line + std::ptrdiff_t(margin + y) * values, column + y * stride, bytes);
                fillMargins(line, margin, samples, values, repeatEdge);
                const float* out = filterLine(line, scratch, samples, values, vertical);
                float* target = data + std::ptrdiff_t(x0) * channels;
                for (int y = 0; y < height; ++y)
                    std::memcpy(target + y * stride, out + std::ptrdiff_t(margin + y) * values, bytes);
            }
        });
        if (outOfMemory || isCancelled(cancel))
            return false;
    }
    return true;
}

core::FrameBuffer filterFrame(const core::FrameBuffer& input, const LineFilter& horizontal, const LineFilter& vertical,
                              bool repeatEdge, const std::atomic<bool>* cancel)
{
    if (input.isNull() || (horizontal.isIdentity() && vertical.isIdentity()))
        return input;
    core::FrameBuffer output = input;
    float* pixels = output.data();
    if (!pixels ||
        !filterInterleaved(pixels, output.width(), output.height(), 4, horizontal, vertical, repeatEdge, cancel))
        return {};
    return output;
}

} // namespace qv::effects::detail
