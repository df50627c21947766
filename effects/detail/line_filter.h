// The separable filter of the detail family: a one-dimensional kernel or extended box, run along every row and then
// every column of an interleaved float image, in parallel and cancellable.
#pragma once

#include <atomic>
#include <vector>

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::effects::detail {

struct LineFilter
{
    // 0: identity. With a kernel 1, otherwise the number of extended box passes.
    int passes = 0;
    // The kernel's half-width, or the box radius (the box spans 2 radius + 1 samples plus two outer taps).
    int radius = 0;
    // The weight of the box's two outer taps, 0..1; unused with a kernel.
    float alpha = 0.0f;
    // 2 radius + 1 normalised weights; empty for the box form.
    std::vector<float> kernel;

    bool isIdentity() const { return passes <= 0; }
    // Samples a line needs beyond its ends on each side.
    int margin() const { return kernel.empty() ? (radius + 1) * passes : radius; }
};

// A Gaussian of that standard deviation in pixels: a sampled kernel below 6, three extended box passes of the same
// variance from 6 on (a cost that does not grow with sigma). Identity at or below 0.001; capped at 4000.
LineFilter gaussianLineFilter(double sigma);
// The integer part of the radius is the box radius and its fraction the outer taps' weight; radius capped at 8000,
// passes at 32. Identity at or below 0.001 or without passes.
LineFilter boxLineFilter(double radius, int passes);

// Filters the image in place, rows with `horizontal`, then columns with `vertical`; beyond the edges the edge pixels
// repeat or the image is transparent. False when cancelled or when scratch memory could not be had: the data is then
// partly filtered. Images without pixels or with channels outside 1..4 are left alone (true).
bool filterInterleaved(float* data, int width, int height, int channels, const LineFilter& horizontal,
                       const LineFilter& vertical, bool repeatEdge, const std::atomic<bool>* cancel);

// Filters a line that carries the filter's margin on both sides; returns the buffer holding the result, valid from
// margin to length - margin - 1. `channels` is the number of interleaved values per sample (any count up to 64).
float* filterLine(float* line, float* scratch, int length, int channels, const LineFilter& filter);
// The kernel applied at positions first..last (float sums, in kernel order).
void convolveLine(const float* source, float* destination, int first, int last, int channels,
                  const std::vector<float>& kernel, int radius);
// One extended box at positions first..last, from a running sum in double.
void extendedBoxPass(const float* source, float* destination, int first, int last, int channels, int radius,
                     float alpha);

// The input itself when it is null or both filters are identity; else a filtered copy; empty when cancelled or out
// of memory.
core::FrameBuffer filterFrame(const core::FrameBuffer& input, const LineFilter& horizontal, const LineFilter& vertical,
                              bool repeatEdge, const std::atomic<bool>* cancel);

} // namespace qv::effects::detail
