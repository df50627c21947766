// Reads the picture of a layer chosen by a layer parameter, pixel by pixel, for an effect of the detail family.
#pragma once

#include "core/frame_buffer.h"

#include <algorithm>
#include <array>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

// Layer pictures arrive aligned with the effect's input (the renderer scales and cuts them), so pixel (x, y) of the
// picture lies under pixel (x, y) of the input; without a picture the effect reads its own input. Built per render
// call and only read afterwards.
struct LayerSampler
{
    // "Stretch to fit" is kept for the effects that store it: aligned pictures leave it nothing to do.
    LayerSampler(const core::FrameBuffer& layerFrame, const core::FrameBuffer& input,
                 const core::EffectContext& context, bool stretch);

    // Straight colour, each channel within -100000..100000; (0, 0, 0, 0) outside the picture or where its alpha is
    // not above 0.
    std::array<float, 4> sample(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {0.0f, 0.0f, 0.0f, 0.0f};
        return straight(pixels + (qint64(y) * width + x) * 4);
    }

    static std::array<float, 4> straight(const float* p);

    core::FrameBuffer frame; // keeps the pixels alive
    const float* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool usesOwnInput = false;
};

// Adds the bilinear sample at (x, y), in pixel-index coordinates held to the edge pixels, to the accumulator.
// Inline: the radial blur calls it for every sample.
inline void accumulateBilinear(const float* pixels, int width, int height, float x, float y, float* accumulator)
{
    x = std::clamp(x, 0.0f, float(width - 1));
    y = std::clamp(y, 0.0f, float(height - 1));
    const int x0 = int(x);
    const int y0 = int(y);
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    const float* p00 = pixels + (qint64(y0) * width + x0) * 4;
    const float* p10 = pixels + (qint64(y0) * width + x1) * 4;
    const float* p01 = pixels + (qint64(y1) * width + x0) * 4;
    const float* p11 = pixels + (qint64(y1) * width + x1) * 4;
    for (int c = 0; c < 4; ++c) {
        const float top = p00[c] + (p10[c] - p00[c]) * fx;
        const float bottom = p01[c] + (p11[c] - p01[c]) * fx;
        accumulator[c] += top + (bottom - top) * fy;
    }
}

} // namespace qv::effects::detail
