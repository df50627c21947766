// Reads the picture of a layer chosen by a layer parameter, pixel by pixel, for an effect of the detail family.
#pragma once

#include "core/frame_buffer.h"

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
void accumulateBilinear(const float* pixels, int width, int height, float x, float y, float* accumulator);

} // namespace qv::effects::detail
