#include "render/gaussian_blur.h"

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

std::unique_ptr<float[]> scratch(std::ptrdiff_t count)
{
    return std::unique_ptr<float[]>(new (std::nothrow) float[std::size_t(count)]);
}

// Floats of one output strip summed at once: the sums stay in the first-level cache across all taps.
constexpr std::ptrdiff_t kStrip = 512;

void horizontalPass(float* pixels, int width, int height, int channels, const std::vector<float>& kernel)
{
    const int radius = int(kernel.size() / 2);
    // Taps a whole row or more away never land inside it.
    const int reach = std::min(radius, width - 1);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    core::parallelRows(height, [&](int begin, int end) {
        const std::unique_ptr<float[]> line = scratch(stride);
        if (!line)
            return;
        float* blurred = line.get();
        for (int y = begin; y < end; ++y) {
            float* row = pixels + y * stride;
            for (std::ptrdiff_t s0 = 0; s0 < stride; s0 += kStrip) {
                const std::ptrdiff_t s1 = std::min(stride, s0 + kStrip);
                float sum[kStrip] = {};
                for (int i = -reach; i <= reach; ++i) {
                    const float weight = kernel[std::size_t(i + radius)];
                    // Output samples whose tap i lies inside the row, cut to the strip.
                    const std::ptrdiff_t first = std::max(s0, std::ptrdiff_t(std::max(0, -i)) * channels);
                    const std::ptrdiff_t last = std::min(s1, std::ptrdiff_t(std::min(width, width - i)) * channels);
                    const float* in = row + std::ptrdiff_t(i) * channels;
                    for (std::ptrdiff_t k = first; k < last; ++k)
                        sum[k - s0] += weight * in[k];
                }
                std::memcpy(blurred + s0, sum, std::size_t(s1 - s0) * sizeof(float));
            }
            std::memcpy(row, blurred, std::size_t(stride) * sizeof(float));
        }
    });
}

void verticalPass(float* pixels, int width, int height, int channels, const std::vector<float>& kernel)
{
    const int radius = int(kernel.size() / 2);
    const int reach = std::min(radius, height - 1);
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * channels;
    const std::unique_ptr<float[]> target = scratch(stride * height);
    if (!target)
        return;
    float* out = target.get();
    core::parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int low = std::max(-reach, -y);
            const int high = std::min(reach, height - 1 - y);
            for (std::ptrdiff_t s0 = 0; s0 < stride; s0 += kStrip) {
                const std::ptrdiff_t count = std::min(kStrip, stride - s0);
                float sum[kStrip] = {};
                for (int j = low; j <= high; ++j) {
                    const float weight = kernel[std::size_t(j + radius)];
                    const float* in = pixels + (y + j) * stride + s0;
                    for (std::ptrdiff_t k = 0; k < count; ++k)
                        sum[k] += weight * in[k];
                }
                std::memcpy(out + y * stride + s0, sum, std::size_t(count) * sizeof(float));
            }
        }
    });
    core::parallelRows(height, [&](int begin, int end) {
        std::memcpy(pixels + begin * stride, out + begin * stride, std::size_t((end - begin) * stride) * sizeof(float));
    });
}

} // namespace

void gaussianBlur(float* pixels, int width, int height, int channels, double sigmaX, double sigmaY)
{
    if (!pixels || width <= 0 || height <= 0 || channels <= 0)
        return;
    if (sigmaX > kMinSigma)
        horizontalPass(pixels, width, height, channels, gaussianKernel(sigmaX));
    if (sigmaY > kMinSigma)
        verticalPass(pixels, width, height, channels, gaussianKernel(sigmaY));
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
