/*
 * Builds a sampler over the layer's picture, or over the effect's input when there is none, and
 * turns its premultiplied pixels into straight colour.
 */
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
    // A tiny alpha makes huge quotients; for example, 1 / 0.000001 gives 1000000, which is clamped
    // to 100000.
    const auto divided = [a](float c) { return std::clamp(c / a, -100000.0f, 100000.0f); };
    return {divided(p[0]), divided(p[1]), divided(p[2]), a};
}

} // namespace qv::effects::detail
