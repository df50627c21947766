#include "effects/detail/layer_sampler.h"

#include <algorithm>

namespace qv::effects::detail {

LayerSampler::LayerSampler(const core::FrameBuffer& layerFrame, const core::FrameBuffer& input,
                           const core::EffectContext&, bool)
    : frame(layerFrame.isNull() ? input : layerFrame), usesOwnInput(layerFrame.isNull())
{
    if (!frame.isNull()) {
        pixels = frame.constData();
        width = frame.width();
        height = frame.height();
    }
}

std::array<float, 4> LayerSampler::straight(const float* p)
{
    const float a = p[3];
    if (!(a > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const auto divided = [a](float c) { return std::clamp(c / a, -100000.0f, 100000.0f); };
    return {divided(p[0]), divided(p[1]), divided(p[2]), a};
}

void accumulateBilinear(const float* pixels, int width, int height, float x, float y, float* accumulator)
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
