/*
 * Blurs a float plane in place with a Gaussian, one direction at a time. makePasses plans each
 * direction from its sigma: no blur, a normalised sampled kernel for small sigmas, or three box
 * passes whose widths approximate the Gaussian. blurPasses runs the horizontal plan row by row
 * over parallel row ranges. It then runs the vertical plan over 16-column strips, copying each
 * strip into packed scratch and back. The box passes keep running sums in pairs of double lanes
 * with SSE2. A cancel request or a failed scratch allocation raises a shared stop flag, and the
 * blur then reports false.
 */
#include "effects/fx/gaussian_blur.h"

#include "core/parallel_rows.h"
#include "effects/detail/scratch.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace qv::effects::fx {

namespace {

// Width in pixels of the column strips of the vertical pass. It also sets the fixed shapes
// boxPassStrip unrolls: 16 one-channel values or 64 four-channel values.
constexpr int kStrip = 16;

// A null pointer means the blur cannot be cancelled. A relaxed load is enough because the flag is
// only polled between rows or strips and orders no other data.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

// Returns the default Passes (count 0, no blur) for sigma below 0.3. The negated comparison also
// sends NaN there.
Passes makePasses(double sigma)
{
    Passes passes;
    if (!(sigma >= 0.3))
        return passes;
    // The cap keeps the box width and the kernel radius well inside int. At the cap, sqrt(4 *
    // 20000^2 + 1) is about 40000.
    sigma = std::min(sigma, 20000.0);
    // Direct kernel, normalised so its weights sum to 1. For example, sigma 1 gives r = 3 and
    // seven weights exp(-k^2 / 2) divided by their sum.
    if (sigma < 2) {
        passes.count = -1;
        const int r = int(std::ceil(3 * sigma));
        passes.radius = r;
        std::vector<double> weights(size_t(2 * r + 1));
        double sum = 0;
        for (int k = -r; k <= r; ++k) {
            weights[size_t(k + r)] = std::exp(-0.5 * k * k / (sigma * sigma));
            sum += weights[size_t(k + r)];
        }
        passes.kernel.resize(weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            passes.kernel[i] = float(weights[i] / sum);
        return passes;
    }
    // Example for sigma 2: w = floor(sqrt(17)) = 4, made odd as 3. Then m = round((48 - 27 - 36 -
    // 9) / -16) = round(1.5) = 2. The first two passes use width 3 (radius 1) and the third uses
    // width 5 (radius 2), giving radii {1, 1, 2}.
    passes.count = 3;
    int w = int(std::floor(std::sqrt(4 * sigma * sigma + 1)));
    // An odd width has a whole radius (w - 1) / 2, so each box stays centred on its pixel.
    if (w % 2 == 0)
        --w;
    const double m = std::round((12 * sigma * sigma - 3.0 * w * w - 12.0 * w - 9) / (-4.0 * w - 4));
    for (int k = 0; k < 3; ++k)
        passes.radii[k] = ((k < m ? w : w + 2) - 1) / 2;
    return passes;
}

// Three box passes in a row spread a pixel by the sum of their radii. Sigma 2 gives 1 + 1 + 2 = 4,
// sigma 1 gives the kernel radius 3, and a sigma below 0.3 gives 0.
int blurRadius(double sigma)
{
    const Passes passes = makePasses(sigma);
    if (passes.count == -1)
        return passes.radius;
    return passes.radii[0] + passes.radii[1] + passes.radii[2];
}

// A line of n pixels is run as a strip of one column: n rows, each `channels` floats apart.
void boxPassLine(const float* source, float* destination, int n, int channels, int radius)
{
    boxPassStrip(source, destination, n, channels, 1, channels, radius);
}

void convolveLine(const float* source, float* destination, int n, int channels, const float* kernel, int radius)
{
    convolveStrip(source, destination, n, channels, 1, channels, kernel, radius);
}

namespace {

// float(acc / divisor) for a pair of sums.
[[gnu::always_inline]] inline __m128 quotients(__m128d acc, __m128d divisor)
{
    return _mm_cvtpd_ps(_mm_div_pd(acc, divisor));
}

// The running window of one strip, or of Lines strips of the same shape at once (their sums are independent, so
// interleaving them hides the latency of each sum's add and subtract). Fixed, when not 0, is the number of values
// per row known when compiling, so that the common shapes (one pixel of one or four channels, a strip of 16 pixels)
// unroll. Pairs of values run in two lanes, an odd last value alone. The end rows, which lack the value entering or
// the one leaving, run their own branches.
template <int Fixed, int Lines = 1>
void boxPass(const float* const* sources, float* const* destinations, int rows, int stride, int count, int radius)
{
    const int values = Fixed > 0 ? Fixed : count;
    const int pairs = values / 2;
    const bool odd = values % 2 != 0;
    // The divisor is rounded through float first, so the quotient matches a float computation of
    // 2r + 1.
    const double divisor = double(float(2 * radius + 1));
    const __m128d divisors = _mm_set1_pd(divisor);
    // Room for 32 pairs per line, which covers the 64 values of a 16-pixel four-channel strip.
    __m128d acc[Lines][kStrip * 2];
    double last[Lines] = {};
    // Reads two adjacent floats into the low half of a register and widens them to two doubles.
    const auto loadPair = [](const float* p) {
        return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)));
    };
    for (int l = 0; l < Lines; ++l) {
        const float* source = sources[l];
        for (int v = 0; v < pairs; ++v) {
            double a0 = 0, a1 = 0;
            // Bounding by rows - 1 keeps a radius longer than the line from reading past its last
            // row.
            for (int j = 0; j <= std::min(radius, rows - 1); ++j) {
                a0 += source[qint64(j) * stride + 2 * v];
                a1 += source[qint64(j) * stride + 2 * v + 1];
            }
            acc[l][v] = _mm_set_pd(a1, a0);
        }
        if (odd) {
            for (int j = 0; j <= std::min(radius, rows - 1); ++j)
                last[l] += source[qint64(j) * stride + values - 1];
        }
    }
    for (int j = 0; j < rows; ++j) {
        const bool adds = j + radius + 1 < rows;
        const bool subtracts = j - radius >= 0;
        // Row offsets fall back to 0 when no value enters or leaves, which keeps the pointer
        // arithmetic in range. The value read there is never used.
        const qint64 addRow = qint64(adds ? j + radius + 1 : 0) * stride;
        const qint64 subRow = qint64(subtracts ? j - radius : 0) * stride;
        const qint64 outRow = qint64(j) * stride;
        // Interior rows, where one row enters and one leaves, take the branch-free path.
        if (adds && subtracts) {
            for (int v = 0; v < pairs; ++v) {
                for (int l = 0; l < Lines; ++l) {
                    // The output is written before the update, because the sum currently holds the
                    // window centred on row j.
                    _mm_storel_pi(reinterpret_cast<__m64*>(destinations[l] + outRow + 2 * v),
                                  quotients(acc[l][v], divisors));
                    acc[l][v] = _mm_sub_pd(_mm_add_pd(acc[l][v], loadPair(sources[l] + addRow + 2 * v)),
                                           loadPair(sources[l] + subRow + 2 * v));
                }
            }
        } else {
            for (int v = 0; v < pairs; ++v) {
                for (int l = 0; l < Lines; ++l) {
                    _mm_storel_pi(reinterpret_cast<__m64*>(destinations[l] + outRow + 2 * v),
                                  quotients(acc[l][v], divisors));
                    if (adds)
                        acc[l][v] = _mm_add_pd(acc[l][v], loadPair(sources[l] + addRow + 2 * v));
                    if (subtracts)
                        acc[l][v] = _mm_sub_pd(acc[l][v], loadPair(sources[l] + subRow + 2 * v));
                }
            }
        }
        // The odd last value runs through the same window in a scalar double.
        if (odd) {
            for (int l = 0; l < Lines; ++l) {
                destinations[l][outRow + values - 1] = float(last[l] / divisor);
                if (adds)
                    last[l] += sources[l][addRow + values - 1];
                if (subtracts)
                    last[l] -= sources[l][subRow + values - 1];
            }
        }
    }
}

// Three box passes over two lines of four channels at once, through the scratch lines of each.
void boxPassesTwoLines(float* first, float* second, float* scratch[4], int n, const int radii[3])
{
    const float* from0[2] = {first, second};
    float* to0[2] = {scratch[0], scratch[1]};
    boxPass<4, 2>(from0, to0, n, 4, 4, radii[0]);
    const float* from1[2] = {scratch[0], scratch[1]};
    float* to1[2] = {scratch[2], scratch[3]};
    boxPass<4, 2>(from1, to1, n, 4, 4, radii[1]);
    const float* from2[2] = {scratch[2], scratch[3]};
    float* to2[2] = {first, second};
    boxPass<4, 2>(from2, to2, n, 4, 4, radii[2]);
}

} // namespace

// A line is a strip of one column whose "rows" are its pixels.
void boxPassStrip(const float* source, float* destination, int rows, int stride, int columns, int channels, int radius)
{
    const int values = columns * channels;
    const float* sources[1] = {source};
    float* destinations[1] = {destination};
    switch (values) {
    case 1:
        return boxPass<1>(sources, destinations, rows, stride, values, radius);
    case 4:
        return boxPass<4>(sources, destinations, rows, stride, values, radius);
    case kStrip:
        return boxPass<kStrip>(sources, destinations, rows, stride, values, radius);
    case kStrip * 4:
        return boxPass<kStrip * 4>(sources, destinations, rows, stride, values, radius);
    default:
        return boxPass<0>(sources, destinations, rows, stride, values, radius);
    }
}

// Each row is zeroed and then accumulates only the kernel taps whose source row exists, without
// renormalising. For radius 3 at row 1, k runs from -1 to 3, so edges darken like the box passes.
void convolveStrip(const float* source, float* destination, int rows, int stride, int columns, int channels,
                   const float* kernel, int radius)
{
    const int values = columns * channels;
    for (int i = 0; i < rows; ++i) {
        float* out = destination + qint64(i) * stride;
        for (int v = 0; v < values; ++v)
            out[v] = 0;
        const int first = -std::min(i, radius), last = std::min(rows - 1 - i, radius);
        for (int k = first; k <= last; ++k) {
            const float w = kernel[k + radius];
            const float* in = source + qint64(i + k) * stride;
            for (int v = 0; v < values; ++v)
                out[v] += w * in[v];
        }
    }
}

// Runs horizontal then vertical. An empty plane returns true untouched, and a direction with count
// 0 is skipped.
bool blurPasses(float* data, int width, int height, int channels, const Passes& horizontal, const Passes& vertical,
                const std::atomic<bool>* cancel)
{
    if (width < 1 || height < 1)
        return true;
    // Shared by all workers. A worker that sets it returns at once, while the others stop at their
    // next cancel check or finish their range.
    std::atomic<bool> stop{false};
    // Kept as qint64 so row offsets of large planes do not overflow int.
    const qint64 rowFloats = qint64(width) * channels;
    if (horizontal.count != 0) {
        core::parallelRows(height, [&](int begin, int end) {
            std::vector<float> one, two;
            // Scratch is allocated once per row range, not per row. A failed allocation stops the
            // blur instead of throwing.
            if (!detail::tryAssign(one, size_t(rowFloats)) || !detail::tryAssign(two, size_t(rowFloats))) {
                stop.store(true);
                return;
            }
            // Four-channel rows run two at a time.
            std::vector<float> three, four;
            // Pairing needs the box plan, four channels and at least two rows in the range. Kernel
            // rows always run singly.
            const bool pairs = channels == 4 && horizontal.count != -1 && end - begin >= 2;
            if (pairs && (!detail::tryAssign(three, size_t(rowFloats)) || !detail::tryAssign(four, size_t(rowFloats)))) {
                stop.store(true);
                return;
            }
            for (int y = begin; y < end; ++y) {
                if (cancelled(cancel)) {
                    stop.store(true);
                    return;
                }
                float* row = data + y * rowFloats;
                // Consumes rows y and y + 1. An odd last row of the range falls through to the
                // single-row path.
                if (pairs && y + 1 < end) {
                    float* scratch[4] = {one.data(), three.data(), two.data(), four.data()};
                    boxPassesTwoLines(row, row + rowFloats, scratch, width, horizontal.radii);
                    ++y;
                    continue;
                }
                if (horizontal.count == -1) {
                    convolveLine(row, one.data(), width, channels, horizontal.kernel.data(), horizontal.radius);
                    // The kernel reads neighbours of each output, so it cannot write in place. The
                    // result goes through scratch and is copied back.
                    std::memcpy(row, one.data(), sizeof(float) * size_t(rowFloats));
                } else {
                    // The row ping-pongs row to one, one to two, and two back to row, so the third
                    // pass lands in place.
                    boxPassLine(row, one.data(), width, channels, horizontal.radii[0]);
                    boxPassLine(one.data(), two.data(), width, channels, horizontal.radii[1]);
                    boxPassLine(two.data(), row, width, channels, horizontal.radii[2]);
                }
            }
        });
    }
    // After a stop the vertical direction is skipped, and the plane keeps only the partial
    // horizontal blur.
    if (stop.load())
        return false;
    if (vertical.count != 0) {
        // Rounds up so a partial last strip is covered. For example, width 40 gives 3 strips, the
        // last of 8 columns.
        const int strips = (width + kStrip - 1) / kStrip;
        core::parallelRows(strips, [&](int begin, int end) {
            // The packed stride is always a full strip, even when the last strip is narrower. Only
            // `columns * channels` floats of each row are copied.
            const int stripFloats = kStrip * channels;
            std::vector<float> one, two;
            if (!detail::tryAssign(one, size_t(height) * stripFloats) ||
                !detail::tryAssign(two, size_t(height) * stripFloats)) {
                stop.store(true);
                return;
            }
            for (int s = begin; s < end; ++s) {
                if (cancelled(cancel)) {
                    stop.store(true);
                    return;
                }
                const int columns = std::min(kStrip, width - s * kStrip);
                const size_t bytes = sizeof(float) * size_t(columns * channels);
                float* strip = data + qint64(s) * kStrip * channels;
                // The strip is packed into scratch so every pass reads contiguous rows.
                for (int y = 0; y < height; ++y)
                    std::memcpy(one.data() + qint64(y) * stripFloats, strip + y * rowFloats, bytes);
                if (vertical.count == -1) {
                    convolveStrip(one.data(), two.data(), height, stripFloats, columns, channels,
                                  vertical.kernel.data(), vertical.radius);
                } else {
                    // One to two, two to one, and one to two, so the result ends in two, as it
                    // does on the kernel path, and one copy-back serves both.
                    boxPassStrip(one.data(), two.data(), height, stripFloats, columns, channels, vertical.radii[0]);
                    boxPassStrip(two.data(), one.data(), height, stripFloats, columns, channels, vertical.radii[1]);
                    boxPassStrip(one.data(), two.data(), height, stripFloats, columns, channels, vertical.radii[2]);
                }
                for (int y = 0; y < height; ++y)
                    std::memcpy(strip + y * rowFloats, two.data() + qint64(y) * stripFloats, bytes);
            }
        });
    }
    return !stop.load();
}

// Each direction is planned on its own, so a sigma below 0.3 in one direction blurs along the
// other only.
bool gaussianBlur(float* data, int width, int height, int channels, double sigmaX, double sigmaY,
                  const std::atomic<bool>* cancel)
{
    return blurPasses(data, width, height, channels, makePasses(sigmaX), makePasses(sigmaY), cancel);
}

} // namespace qv::effects::fx
