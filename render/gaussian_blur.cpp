#include "render/gaussian_blur.h"

#include "core/cpu_features.h"
#include "core/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace qv::render::detail {

namespace {

// Sigmas at or below this blur less than a rounding error; their pass is skipped.
constexpr double kMinSigma = 0.01;

// Keeps absurd sigmas from overflowing the tap count; about 350000 pixels of sigma are still exact.
constexpr double kMaxRadius = double(1 << 20);

// A run of `count` outputs, each the centre sample times weights[0] plus, for i = 1 .. reach, weights[i] times the
// two samples i * step before and after it. Symmetric taps are folded, so each costs one multiplication. The
// outputs of a block stay in registers across all taps.
[[gnu::always_inline]] inline void convolveRun(float* out, const float* centre, std::ptrdiff_t count,
                                               const float* weights, int reach, std::ptrdiff_t step)
{
    constexpr std::ptrdiff_t kBlock = 32;
    std::ptrdiff_t k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        const float* c = centre + k;
        float sum[kBlock];
        for (std::ptrdiff_t j = 0; j < kBlock; ++j)
            sum[j] = weights[0] * c[j];
        for (int i = 1; i <= reach; ++i) {
            const float w = weights[i];
            const float* before = c - i * step;
            const float* after = c + i * step;
            for (std::ptrdiff_t j = 0; j < kBlock; ++j)
                sum[j] += w * (before[j] + after[j]);
        }
        for (std::ptrdiff_t j = 0; j < kBlock; ++j)
            out[k + j] = sum[j];
    }
    for (; k < count; ++k) {
        const float* c = centre + k;
        float sum = weights[0] * c[0];
        for (int i = 1; i <= reach; ++i)
            sum += weights[i] * (c[-i * step] + c[i * step]);
        out[k] = sum;
    }
}

void convolveRunDefault(float* out, const float* centre, std::ptrdiff_t count, const float* weights, int reach,
                        std::ptrdiff_t step)
{
    convolveRun(out, centre, count, weights, reach, step);
}

using ConvolveRun = void (*)(float*, const float*, std::ptrdiff_t, const float*, int, std::ptrdiff_t);

#if defined(__x86_64__) || defined(__i386__)
// Eight lanes where the processor has them. No fused multiply-add: results match the default build exactly.
__attribute__((target("avx2"))) void convolveRunAvx2(float* out, const float* centre, std::ptrdiff_t count,
                                                     const float* weights, int reach, std::ptrdiff_t step)
{
    convolveRun(out, centre, count, weights, reach, step);
}

const ConvolveRun kConvolveRun = core::cpuHasAvx2() ? convolveRunAvx2 : convolveRunDefault;
#else
constexpr ConvolveRun kConvolveRun = convolveRunDefault;
#endif

// Per-thread working memory, kept from call to call: a blur runs on every frame, often several times.
float* threadScratch(std::ptrdiff_t count)
{
    thread_local std::unique_ptr<float[]> memory;
    thread_local std::ptrdiff_t capacity = 0;
    if (count > capacity) {
        memory.reset(new (std::nothrow) float[std::size_t(count)]);
        capacity = memory ? count : 0;
    }
    return memory.get();
}

// The half kernel from the centre out: weights[i] for offset i, i = 0 .. radius.
std::vector<float> halfKernel(double sigma)
{
    const std::vector<float> full = gaussianKernel(sigma);
    return std::vector<float>(full.begin() + std::ptrdiff_t(full.size() / 2), full.end());
}

void horizontalPass(float* pixels, int width, int height, int channels, const std::vector<float>& weights)
{
    // Taps a whole row or more away never land inside it.
    const int reach = std::min(int(weights.size()) - 1, width - 1);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    const std::ptrdiff_t pad = std::ptrdiff_t(reach) * channels;
    core::parallelRows(height, [&](int begin, int end) {
        // The row with zeros on both sides, so the taps need no edge tests.
        float* line = threadScratch(stride + 2 * pad);
        if (!line)
            return;
        std::fill(line, line + pad, 0.0f);
        std::fill(line + pad + stride, line + stride + 2 * pad, 0.0f);
        for (int y = begin; y < end; ++y) {
            float* row = pixels + y * stride;
            std::memcpy(line + pad, row, std::size_t(stride) * sizeof(float));
            kConvolveRun(row, line + pad, stride, weights.data(), reach, channels);
        }
    });
}

// Columns this many floats wide are blurred together: their whole height fits the second-level cache.
constexpr std::ptrdiff_t kColumnStrip = 64;

void verticalPass(float* pixels, int width, int height, int channels, const std::vector<float>& weights)
{
    const int reach = std::min(int(weights.size()) - 1, height - 1);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    const int strips = int((stride + kColumnStrip - 1) / kColumnStrip);
    core::parallelRows(strips, [&](int begin, int end) {
        // One strip of columns, top to bottom, with zero rows above and below.
        float* column = threadScratch((std::ptrdiff_t(height) + 2 * reach) * kColumnStrip);
        if (!column)
            return;
        const std::ptrdiff_t pad = std::ptrdiff_t(reach) * kColumnStrip;
        std::fill(column, column + pad, 0.0f);
        std::fill(column + pad + std::ptrdiff_t(height) * kColumnStrip, column + 2 * pad + height * kColumnStrip, 0.0f);
        for (int strip = begin; strip < end; ++strip) {
            const std::ptrdiff_t x0 = std::ptrdiff_t(strip) * kColumnStrip;
            const std::ptrdiff_t count = std::min(kColumnStrip, stride - x0);
            for (int y = 0; y < height; ++y)
                std::memcpy(column + pad + std::ptrdiff_t(y) * kColumnStrip, pixels + y * stride + x0,
                            std::size_t(count) * sizeof(float));
            for (int y = 0; y < height; ++y)
                kConvolveRun(pixels + y * stride + x0, column + pad + std::ptrdiff_t(y) * kColumnStrip, count,
                             weights.data(), reach, kColumnStrip);
        }
    });
}

} // namespace

void gaussianBlur(float* pixels, int width, int height, int channels, double sigmaX, double sigmaY)
{
    if (!pixels || width <= 0 || height <= 0 || channels <= 0)
        return;
    if (sigmaX > kMinSigma)
        horizontalPass(pixels, width, height, channels, halfKernel(sigmaX));
    if (sigmaY > kMinSigma)
        verticalPass(pixels, width, height, channels, halfKernel(sigmaY));
}

std::vector<float> gaussianKernel(double sigma)
{
    // No width at all: the kernel passes the pixel through.
    if (!(sigma > 0.0))
        return {0.0f, 1.0f, 0.0f};
    const int radius = int(std::clamp(std::ceil(3.0 * sigma), 1.0, kMaxRadius));
    std::vector<double> weights(std::size_t(2 * radius + 1));
    const double denominator = 2.0 * sigma * sigma;
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-double(i) * double(i) / denominator);
        weights[std::size_t(i + radius)] = w;
        total += w;
    }
    std::vector<float> kernel(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        kernel[i] = float(weights[i] / total);
    return kernel;
}

} // namespace qv::render::detail
