#include "effects/detail/line_filter.h"

#include "core/cpu_features.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace qv::effects::detail {

namespace {

// Values per sample handled in one go: a strip of 16 RGBA columns or 64 plane columns.
constexpr int kStripValues = 64;

// Fixed-width float vectors; the wider one only inside functions built for AVX2.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));

// out[j] = the sum of kernel[t] * source[j + t * step] over t = 0 .. taps - 1, for j = 0 .. count - 1: each output
// its own float sum from zero in kernel order, so every vector width gives the same bits. Blocks of kVectors vectors
// of outputs stay in registers across all taps.
template <typename V, int kVectors>
[[gnu::always_inline]] inline void convolveRun(float* out, const float* source, std::ptrdiff_t count,
                                               const float* kernel, int taps, std::ptrdiff_t step)
{
    constexpr int kLanes = int(sizeof(V) / sizeof(float));
    constexpr int kBlock = kLanes * kVectors;
    std::ptrdiff_t j = 0;
    for (; j + kBlock <= count; j += kBlock) {
        V sum[kVectors];
        for (int v = 0; v < kVectors; ++v)
            sum[v] = V{};
        const float* s = source + j;
        for (int t = 0; t < taps; ++t, s += step) {
            // Minus zero broadcasts the weight unchanged, its sign included.
            const V w = kernel[t] - V{};
            for (int v = 0; v < kVectors; ++v) {
                V x;
                std::memcpy(&x, s + v * kLanes, sizeof(V));
                sum[v] += w * x;
            }
        }
        std::memcpy(out + j, sum, sizeof(sum));
    }
    for (; j + kLanes <= count; j += kLanes) {
        V sum = V{};
        const float* s = source + j;
        for (int t = 0; t < taps; ++t, s += step) {
            const V w = kernel[t] - V{};
            V x;
            std::memcpy(&x, s, sizeof(V));
            sum += w * x;
        }
        std::memcpy(out + j, &sum, sizeof(V));
    }
    for (; j < count; ++j) {
        float sum = 0.0f;
        const float* s = source + j;
        for (int t = 0; t < taps; ++t, s += step)
            sum += kernel[t] * *s;
        out[j] = sum;
    }
}

void convolveRunDefault(float* out, const float* source, std::ptrdiff_t count, const float* kernel, int taps,
                        std::ptrdiff_t step)
{
    convolveRun<Float4, 8>(out, source, count, kernel, taps, step);
}

using ConvolveRun = void (*)(float*, const float*, std::ptrdiff_t, const float*, int, std::ptrdiff_t);

#if defined(__x86_64__) || defined(__i386__)
// Without fused multiply-add, so both builds round alike.
__attribute__((target("avx2"))) void convolveRunAvx2(float* out, const float* source, std::ptrdiff_t count,
                                                     const float* kernel, int taps, std::ptrdiff_t step)
{
    convolveRun<Float8, 8>(out, source, count, kernel, taps, step);
}

const ConvolveRun kConvolveRun = core::cpuHasAvx2() ? convolveRunAvx2 : convolveRunDefault;
#else
constexpr ConvolveRun kConvolveRun = convolveRunDefault;
#endif

template <int N>
[[gnu::always_inline]] inline void boxPass(const float* source, float* destination, int first, int last, int channels,
                                           int radius, float alpha)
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

// The same for four values per sample, with the four running sums in one vector: the compiler keeps the loop
// above scalar for so few values.
[[gnu::always_inline]] inline void boxPass4(const float* source, float* destination, int first, int last, int radius,
                                            float alpha)
{
    typedef double Double4 __attribute__((vector_size(32)));
    Float4 f;
    Double4 sum = {};
    for (int i = first - radius; i <= first + radius; ++i) {
        std::memcpy(&f, source + std::ptrdiff_t(i) * 4, sizeof f);
        sum += __builtin_convertvector(f, Double4);
    }
    const double a = alpha;
    const double norm = 1.0 / (2.0 * radius + 1.0 + 2.0 * a);
    for (int x = first; x <= last; ++x) {
        std::memcpy(&f, source + std::ptrdiff_t(x - radius - 1) * 4, sizeof f);
        const Double4 outer0 = __builtin_convertvector(f, Double4);
        std::memcpy(&f, source + std::ptrdiff_t(x + radius + 1) * 4, sizeof f);
        const Double4 outer1 = __builtin_convertvector(f, Double4);
        std::memcpy(&f, source + std::ptrdiff_t(x - radius) * 4, sizeof f);
        const Double4 inner0 = __builtin_convertvector(f, Double4);
        f = __builtin_convertvector((sum + a * (outer0 + outer1)) * norm, Float4);
        std::memcpy(destination + std::ptrdiff_t(x) * 4, &f, sizeof f);
        sum += outer1 - inner0;
    }
}

// The common value counts get loops of their own, so they vectorise.
[[gnu::always_inline]] inline void anyBoxPass(const float* source, float* destination, int first, int last,
                                              int channels, int radius, float alpha)
{
    switch (channels) {
    case 1:
        return boxPass<1>(source, destination, first, last, 1, radius, alpha);
    case 4:
        return boxPass4(source, destination, first, last, radius, alpha);
    case kStripValues:
        return boxPass<kStripValues>(source, destination, first, last, kStripValues, radius, alpha);
    default:
        return boxPass<0>(source, destination, first, last, channels, radius, alpha);
    }
}

void boxPassDefault(const float* source, float* destination, int first, int last, int channels, int radius, float alpha)
{
    anyBoxPass(source, destination, first, last, channels, radius, alpha);
}

using BoxPass = void (*)(const float*, float*, int, int, int, int, float);

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void boxPassAvx2(const float* source, float* destination, int first, int last,
                                                 int channels, int radius, float alpha)
{
    anyBoxPass(source, destination, first, last, channels, radius, alpha);
}

const BoxPass kBoxPass = core::cpuHasAvx2() ? boxPassAvx2 : boxPassDefault;
#else
constexpr BoxPass kBoxPass = boxPassDefault;
#endif

// Per-thread working memory kept from call to call, since a blur runs on every frame; requests beyond the cap are
// lent for one call only, so one huge blur does not pin its memory to every thread.
class Scratch
{
public:
    explicit Scratch(std::size_t count)
    {
        constexpr std::size_t kKeptFloats = std::size_t(1) << 20;
        thread_local std::unique_ptr<float[]> kept;
        thread_local std::size_t keptCount = 0;
        if (count > kKeptFloats) {
            m_own.reset(new (std::nothrow) float[count]);
            m_data = m_own.get();
            return;
        }
        if (count > keptCount) {
            kept.reset(new (std::nothrow) float[count]);
            keptCount = kept ? count : 0;
        }
        m_data = kept.get();
    }
    float* data() const { return m_data; }

private:
    std::unique_ptr<float[]> m_own;
    float* m_data = nullptr;
};

// Splits `count` rows or strips over the pool; each worker gets `floats` floats of scratch once for its whole range.
// Strips count as sixteen rows each, so that even a few of them spread over the threads. A worker that cannot have its
// scratch sets outOfMemory instead of throwing on a pool thread.
template <typename Fn>
void inParallel(int count, bool strips, std::size_t floats, std::atomic<bool>& outOfMemory, Fn&& fn)
{
    const int units = strips && count <= std::numeric_limits<int>::max() / 16 ? 16 : 1;
    core::parallelRows(count * units, [&](int beginUnit, int endUnit) {
        const int begin = (beginUnit + units - 1) / units;
        const int end = (endUnit + units - 1) / units;
        if (begin >= end)
            return;
        const Scratch scratch(floats);
        if (!scratch.data()) {
            outOfMemory = true;
            return;
        }
        fn(begin, end, scratch.data());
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

// Rows of source through the filter into the same rows of target (which may be source). Each row is copied into a
// line with its margins first.
void horizontalPass(const float* source, float* target, int width, int height, int channels, const LineFilter& filter,
                    bool repeatEdge, const std::atomic<bool>* cancel, std::atomic<bool>& outOfMemory)
{
    const int margin = filter.margin();
    const int samples = width + 2 * margin;
    const std::size_t lineFloats = std::size_t(samples) * channels;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    const std::size_t rowBytes = sizeof(float) * std::size_t(stride);
    const bool kernel = !filter.kernel.empty();
    inParallel(height, false, kernel ? lineFloats : 2 * lineFloats, outOfMemory, [&](int begin, int end, float* line) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            std::memcpy(line + std::ptrdiff_t(margin) * channels, source + y * stride, rowBytes);
            fillMargins(line, margin, samples, channels, repeatEdge);
            float* row = target + y * stride;
            if (kernel) {
                kConvolveRun(row, line, stride, filter.kernel.data(), 2 * filter.radius + 1, channels);
            } else {
                const float* out = filterLine(line, line + lineFloats, samples, channels, filter);
                std::memcpy(row, out + std::ptrdiff_t(margin) * channels, rowBytes);
            }
        }
    });
}

// Columns of source through the filter into the same columns of target (which may be source), in strips of up to
// kStripValues floats read row by row; a strip's whole height fits the second-level cache.
void verticalPass(const float* source, float* target, int width, int height, int channels, const LineFilter& filter,
                  bool repeatEdge, const std::atomic<bool>* cancel, std::atomic<bool>& outOfMemory)
{
    const int margin = filter.margin();
    const int samples = height + 2 * margin;
    const std::size_t lineFloats = std::size_t(samples) * kStripValues;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    const int strips = int((stride + kStripValues - 1) / kStripValues);
    const bool kernel = !filter.kernel.empty();
    inParallel(strips, true, kernel ? lineFloats : 2 * lineFloats, outOfMemory, [&](int begin, int end, float* line) {
        for (int strip = begin; strip < end; ++strip) {
            if (isCancelled(cancel))
                return;
            const std::ptrdiff_t x0 = std::ptrdiff_t(strip) * kStripValues;
            const int values = int(std::min<std::ptrdiff_t>(kStripValues, stride - x0));
            const std::size_t bytes = sizeof(float) * std::size_t(values);
            for (int y = 0; y < height; ++y)
                std::memcpy(line + std::ptrdiff_t(margin + y) * values, source + y * stride + x0, bytes);
            fillMargins(line, margin, samples, values, repeatEdge);
            if (kernel) {
                const int taps = 2 * filter.radius + 1;
                for (int y = 0; y < height; ++y)
                    kConvolveRun(target + y * stride + x0, line + std::ptrdiff_t(y) * values, values,
                                 filter.kernel.data(), taps, values);
            } else {
                const float* out = filterLine(line, line + lineFloats, samples, values, filter);
                for (int y = 0; y < height; ++y)
                    std::memcpy(target + y * stride + x0, out + std::ptrdiff_t(margin + y) * values, bytes);
            }
        }
    });
}

// The source samples a strip's outputs across need, from flat index `from` to `to` (exclusive) of a row: the row
// itself where they lie inside it, else a copy in `segment` with edge copies or zeros outside.
const float* rowSpan(const float* row, std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t stride, int channels,
                     bool repeatEdge, float* segment)
{
    if (from >= 0 && to <= stride)
        return row + from;
    for (std::ptrdiff_t f = from; f < to; ++f) {
        float v = 0.0f;
        if (f >= 0 && f < stride) {
            v = row[f];
        } else if (repeatEdge) {
            const std::ptrdiff_t c = (f % channels + channels) % channels;
            v = f < 0 ? row[c] : row[stride - channels + c];
        }
        segment[f - from] = v;
    }
    return segment;
}

// Two sampled kernels into a separate target: each strip of columns is filtered across, row by row, into a column
// buffer and from there down into the target, so the frame is read once and written once.
bool kernelStrips(const float* source, float* target, int width, int height, int channels, const LineFilter& horizontal,
                  const LineFilter& vertical, bool repeatEdge, const std::atomic<bool>* cancel)
{
    const int margin = vertical.radius;
    const int samples = height + 2 * margin;
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    const std::ptrdiff_t pad = std::ptrdiff_t(horizontal.radius) * channels;
    const std::size_t columnFloats = std::size_t(samples) * kStripValues;
    const int strips = int((stride + kStripValues - 1) / kStripValues);
    const int acrossTaps = 2 * horizontal.radius + 1;
    const int downTaps = 2 * vertical.radius + 1;
    std::atomic<bool> outOfMemory{false};
    const std::size_t floats = columnFloats + std::size_t(kStripValues + 2 * pad);
    inParallel(strips, true, floats, outOfMemory, [&](int begin, int end, float* column) {
        float* segment = column + columnFloats;
        for (int strip = begin; strip < end; ++strip) {
            if (isCancelled(cancel))
                return;
            const std::ptrdiff_t x0 = std::ptrdiff_t(strip) * kStripValues;
            const int values = int(std::min<std::ptrdiff_t>(kStripValues, stride - x0));
            // The rows lie a frame's width apart: fetch a few ahead, so their reads overlap the work on this one.
            constexpr int kAhead = 6;
            const std::ptrdiff_t fetchFrom = std::max<std::ptrdiff_t>(0, x0 - pad);
            const std::ptrdiff_t fetchTo = std::min<std::ptrdiff_t>(stride, x0 + values + pad);
            for (int y = 0; y < height; ++y) {
                if (y + kAhead < height) {
                    const float* ahead = source + (y + kAhead) * stride;
                    for (std::ptrdiff_t f = fetchFrom; f < fetchTo; f += 16)
                        __builtin_prefetch(ahead + f);
                    __builtin_prefetch(ahead + fetchTo - 1);
                }
                const float* span =
                    rowSpan(source + y * stride, x0 - pad, x0 + values + pad, stride, channels, repeatEdge, segment);
                kConvolveRun(column + std::ptrdiff_t(margin + y) * values, span, values, horizontal.kernel.data(),
                             acrossTaps, channels);
            }
            fillMargins(column, margin, samples, values, repeatEdge);
            for (int y = 0; y < height; ++y)
                kConvolveRun(target + y * stride + x0, column + std::ptrdiff_t(y) * values, values,
                             vertical.kernel.data(), downTaps, values);
        }
    });
    return !outOfMemory && !isCancelled(cancel);
}

// Source through both filters into target, which may be source.
bool filterPlanes(const float* source, float* target, int width, int height, int channels, const LineFilter& horizontal,
                  const LineFilter& vertical, bool repeatEdge, const std::atomic<bool>* cancel)
{
    std::atomic<bool> outOfMemory{false};
    if (!horizontal.isIdentity()) {
        horizontalPass(source, target, width, height, channels, horizontal, repeatEdge, cancel, outOfMemory);
        if (outOfMemory || isCancelled(cancel))
            return false;
        source = target;
    }
    if (!vertical.isIdentity()) {
        verticalPass(source, target, width, height, channels, vertical, repeatEdge, cancel, outOfMemory);
        if (outOfMemory || isCancelled(cancel))
            return false;
    } else if (source != target) {
        std::memcpy(target, source, sizeof(float) * std::size_t(width) * std::size_t(height) * channels);
    }
    return true;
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
    if (last < first)
        return;
    kConvolveRun(destination + std::ptrdiff_t(first) * channels, source + std::ptrdiff_t(first - radius) * channels,
                 std::ptrdiff_t(last - first + 1) * channels, kernel.data(), 2 * radius + 1, channels);
}

void extendedBoxPass(const float* source, float* destination, int first, int last, int channels, int radius,
                     float alpha)
{
    kBoxPass(source, destination, first, last, channels, radius, alpha);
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
    return filterPlanes(data, data, width, height, channels, horizontal, vertical, repeatEdge, cancel);
}

core::FrameBuffer filterFrame(const core::FrameBuffer& input, const LineFilter& horizontal, const LineFilter& vertical,
                              bool repeatEdge, const std::atomic<bool>* cancel)
{
    if (input.isNull() || (horizontal.isIdentity() && vertical.isIdentity()))
        return input;
    // A render already stopped takes no frame's worth of memory first.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return {};
    // The filters read the input and write every pixel of the new frame, so it is neither copied nor cleared first;
    // a cancelled or failed run hands nothing out.
    core::FrameBuffer output = core::FrameBuffer::uninitialized(input.width(), input.height());
    float* pixels = output.data();
    if (!pixels)
        return {};
    const bool kernels = !horizontal.kernel.empty() && !vertical.kernel.empty();
    if (!(kernels ? kernelStrips : filterPlanes)(input.constData(), pixels, output.width(), output.height(), 4,
                                                 horizontal, vertical, repeatEdge, cancel))
        return {};
    return output;
}

} // namespace qv::effects::detail
