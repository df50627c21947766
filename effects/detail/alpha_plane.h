// Alpha planes: extracting and blurring one float per pixel, and giving a picture a new matte.
#pragma once

#include <atomic>
#include <vector>

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::effects::detail {

// One float per pixel, the alpha clamped to 0..1; empty for an empty buffer or when it cannot be allocated.
std::vector<float> alphaPlane(const core::FrameBuffer& buffer);

// A Gaussian of that sigma in both directions, in place; true without work for an identity filter, false when
// cancelled or out of memory.
bool blurPlane(std::vector<float>& plane, int width, int height, double sigma, bool repeatEdge,
               const std::atomic<bool>* cancel);

// The input with its alpha replaced by the plane. Where the old picture was (nearly) transparent, its colour comes
// from a blur of sigma at least 1, so new matte there is not black. The input itself when the plane is too small;
// empty when cancelled or out of memory.
core::FrameBuffer replaceAlpha(const core::FrameBuffer& input, const std::vector<float>& alpha, double sigma,
                               const std::atomic<bool>* cancel);

} // namespace qv::effects::detail
