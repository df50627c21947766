#pragma once

#include <vector>

namespace qv::render::detail {

// In place, separable; samples beyond the edges count as zero, so edges fade to transparent. A pass whose sigma
// is at most 0.01 is skipped.
void gaussianBlur(float* pixels, int width, int height, int channels, double sigmaX, double sigmaY);

// 2r + 1 normalised weights, r = max(1, ceil(3 sigma)).
std::vector<float> gaussianKernel(double sigma);

} // namespace qv::render::detail
