#include "effects/fx/gaussian_blur.h"

#include "core/parallel_rows.h"
#include "effects/detail/scratch.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace qv::effects::fx {

namespace {

constexpr int kStrip = 16;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

Passes makePasses(double sigma)
{
    Passes passes;
    if (!(sigma >= 0.3))
        return passes;
    sigma = std::min(sigma, 20000.0);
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
    passes.count = 3;
    int w = int(std::floor(std::sqrt(4 * sigma * sigma + 1)));
    if (w % 2 == 0)
        --w;
    const double m = std::round((12 * sigma * sigma - 3.0 * w * w - 12.0 * w - 9) / (-4.0 * w - 4));
    for (int k = 0; k < 3; ++k)
        passes.radii[k] = ((k < m ? w : w + 2) - 1) / 2;
    return passes;
}

int blurRadius(double sigma)
{
    const Passes passes = makePasses(sigma);
    if (passes.count == -1)
        return passes.radius;
    return passes.radii[0] + passes.radii[1] + passes.radii[2];
}

void boxPassLine(const float* source, float* destination, int n, int channels, int radius)
{
    boxPassStrip(source, destination, n, channels, 1, channels, radius);
}

void convolveLine(const float* source, float* destination, int n, int channels, const float* kernel, int radius)
{
    convolveStrip(source, destination, n, channels, 1, channels, kernel, radius);
}

namespace {

// float(acc / divisor) for a pair of sums. The product with the divisor's reciprocal lies within two units in the
// last place of the quotient, so it rounds to the same float unless it sits next to a midpoint between two floats
// or in float's subnormal range; there the pair is divided.
[[gnu::always_inline]] inline __m128 quotients(__m128d acc, __m128d divisor, __m128d inverse)
{
    __m128d q = _mm_mul_pd(acc, inverse);
    const __m128i bits = _mm_castpd_si128(q);
    // Low words: the 29 bits below float precision, near 1000...0 at a midpoint.
    const __m128i offset = _mm_sub_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x1FFFFFFF)), _mm_set1_epi32(0x0FFFFFF8));
    const __m128i nearMidpoint = _mm_cmplt_epi32(_mm_xor_si128(offset, _mm_set1_epi32(INT_MIN)),
                                                 _mm_set1_epi32(INT_MIN + 16));
    // High words: magnitudes below 2^-125 (zero excepted).
    const __m128i tiny = _mm_cmplt_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF)), _mm_set1_epi32(898 << 20));
    const int zero = _mm_movemask_pd(_mm_cmpeq_pd(q, _mm_setzero_pd()));
    const int near = _mm_movemask_ps(_mm_castsi128_ps(nearMidpoint)) & 0b0101;
    const int small = _mm_movemask_ps(_mm_castsi128_ps(tiny)) & 0b1010;
    const int smallNonZero = small & ~(((zero & 1) << 1) | ((zero & 2) << 2));
    if ((near | smallNonZero) != 0)
        q = _mm_div_pd(acc, divisor);
    return _mm_cvtpd_ps(q);
}

// The running window of one strip; Fixed, when not 0, is the number of values per row known when compiling, so
// that the common shapes (one pixel of one or four channels, a strip of 16 pixels) unroll. Pairs of values run in
// two lanes, an odd last value alone. The end rows, which lack the value entering or the one leaving, run their own
// branches.
template <int Fixed> void boxPass(const float* source, float* destination, int rows, int stride, int count, int radius)
{
    const int values = Fixed > 0 ? Fixed : count;
    const int pairs = values / 2;
    const bool odd = values % 2 != 0;
    const double divisor = double(float(2 * radius + 1));
    const __m128d divisors = _mm_set1_pd(divisor);
    const __m128d inverse = _mm_set1_pd(1.0 / divisor);
    __m128d acc[kStrip * 2];
    double last = 0;
    const auto loadPair = [](const float* p) {
        return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)));
    };
    for (int v = 0; v < pairs; ++v) {
        double a0 = 0, a1 = 0;
        for (int j = 0; j <= std::min(radius, rows - 1); ++j) {
            a0 += source[qint64(j) * stride + 2 * v];
            a1 += source[qint64(j) * stride + 2 * v + 1];
        }
        acc[v] = _mm_set_pd(a1, a0);
    }
    if (odd) {
        for (int j = 0; j <= std::min(radius, rows - 1); ++j)
            last += source[qint64(j) * stride + values - 1];
    }
    for (int j = 0; j < rows; ++j) {
        float* out = destination + qint64(j) * stride;
        const bool adds = j + radius + 1 < rows;
        const bool subtracts = j - radius >= 0;
        const float* add = source + qint64(adds ? j + radius + 1 : 0) * stride;
        const float* sub = source + qint64(subtracts ? j - radius : 0) * stride;
        if (adds && subtracts) {
            for (int v = 0; v < pairs; ++v) {
                _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * v), quotients(acc[v], divisors, inverse));
                acc[v] = _mm_sub_pd(_mm_add_pd(acc[v], loadPair(add + 2 * v)), loadPair(sub + 2 * v));
            }
        } else if (adds) {
            for (int v = 0; v < pairs; ++v) {
                _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * v), quotients(acc[v], divisors, inverse));
                acc[v] = _mm_add_pd(acc[v], loadPair(add + 2 * v));
            }
        } else if (subtracts) {
            for (int v = 0; v < pairs; ++v) {
                _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * v), quotients(acc[v], divisors, inverse));
                acc[v] = _mm_sub_pd(acc[v], loadPair(sub + 2 * v));
            }
        } else {
            for (int v = 0; v < pairs; ++v)
                _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * v), quotients(acc[v], divisors, inverse));
        }
        if (odd) {
            out[values - 1] = float(last / divisor);
            if (adds)
                last += add[values - 1];
            if (subtracts)
                last -= sub[values - 1];
        }
    }
}

} // namespace

// A line is a strip of one column whose "rows" are its pixels.
void boxPassStrip(const float* source, float* destination, int rows, int stride, int columns, int channels, int radius)
{
    const int values = columns * channels;
    switch (values) {
    case 1:
        return boxPass<1>(source, destination, rows, stride, values, radius);
    case 4:
        return boxPass<4>(source, destination, rows, stride, values, radius);
    case kStrip:
        return boxPass<kStrip>(source, destination, rows, stride, values, radius);
    case kStrip * 4:
        return boxPass<kStrip * 4>(source, destination, rows, stride, values, radius);
    default:
        return boxPass<0>(source, destination, rows, stride, values, radius);
    }
}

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

bool blurPasses(float* data, int width, int height, int channels, const Passes& horizontal, const Passes& vertical,
                const std::atomic<bool>* cancel)
{
    if (width < 1 || height < 1)
        return true;
    std::atomic<bool> stop{false};
    const qint64 rowFloats = qint64(width) * channels;
    if (horizontal.count != 0) {
        core::parallelRows(height, [&](int begin, int end) {
            std::vector<float> one, two;
            if (!detail::tryAssign(one, size_t(rowFloats)) || !detail::tryAssign(two, size_t(rowFloats))) {
                stop.store(true);
                return;
            }
            for (int y = begin; y < end; ++y) {
                if (cancelled(cancel)) {
                    stop.store(true);
                    return;
                }
                float* row = data + y * rowFloats;
                if (horizontal.count == -1) {
                    convolveLine(row, one.data(), width, channels, horizontal.kernel.data(), horizontal.radius);
                    std::memcpy(row, one.data(), sizeof(float) * size_t(rowFloats));
                } else {
                    boxPassLine(row, one.data(), width, channels, horizontal.radii[0]);
                    boxPassLine(one.data(), two.data(), width, channels, horizontal.radii[1]);
                    boxPassLine(two.data(), row, width, channels, horizontal.radii[2]);
                }
            }
        });
    }
    if (stop.load())
        return false;
    if (vertical.count != 0) {
        const int strips = (width + kStrip - 1) / kStrip;
        core::parallelRows(strips, [&](int begin, int end) {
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

bool gaussianBlur(float* data, int width, int height, int channels, double sigmaX, double sigmaY,
                  const std::atomic<bool>* cancel)
{
    return blurPasses(data, width, height, channels, makePasses(sigmaX), makePasses(sigmaY), cancel);
}

} // namespace qv::effects::fx
