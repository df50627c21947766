// Kernels of the Blur & Sharpen effects: the filters their parameters ask for, the smear offsets of the directional
// blur and its bilinear tap.
#pragma once

#include "effects/detail/line_filter.h"

#include <vector>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

struct SeparableFilters
{
    LineFilter horizontal;
    LineFilter vertical;

    // Pixels the filters reach beyond the picture on each side.
    int margin() const;
};

// "dimensions" 1 (horizontal only) makes the vertical filter identity, 2 (vertical only) the horizontal one.
void applyDimensions(const core::EffectContext& context, SeparableFilters& filters);
// Gaussian of sigma 0.3 x "blurriness".
SeparableFilters gaussianFilters(const core::EffectContext& context);
// Box of "radius" repeated "iterations" times.
SeparableFilters boxFilters(const core::EffectContext& context);

// The midpoints of `count` equal pieces of a segment of that length centred on 0.
std::vector<float> smearOffsets(double length, int count);

// Adds the bilinear sample at (x, y), pixel centres at whole coordinates; taps outside the image are transparent.
void accumulateBilinearTransparent(const float* pixels, int width, int height, float x, float y, float* accumulator);

} // namespace qv::effects::detail
