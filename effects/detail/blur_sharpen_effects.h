// The Blur & Sharpen effects: Gaussian Blur, Fast Box Blur, Directional Blur, Radial Blur, Sharpen, Unsharp Mask.
#pragma once

namespace qv::effects::detail {

// Registers the six effects, in that order, into the process's effect registry.
void registerBlurSharpenEffects();

} // namespace qv::effects::detail
