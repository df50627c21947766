// Exact Euclidean distance fields of two-valued mattes, and the matte choke built on them.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <vector>

namespace qv::effects::detail {

// Squared distances at least this large mean that no source is reachable.
constexpr float kNoSource = 1e20f;
constexpr float kNoSourceFrom = 5e19f;
// The signed distance of a pixel when the matte holds no pixel of the other kind.
constexpr float kNoEdge = 1000000.0f;

// The lower envelope of the parabolas (x - q)² + f(q) over n samples; samples of f at or above kNoSourceFrom take no
// part. `v` holds n indices and `z` n + 1 boundaries of work space.
void distanceTransform1d(const float* f, float* d, int n, int* v, float* z);

// Finishes a grid of vertical distances (kNoSource where a column holds no source): squares them and runs the
// one-dimensional transform along every row, in parallel. With the border as source the columns beyond the left and
// right edges are sources too. False when cancelled or out of memory.
bool squaredDistanceRows(std::vector<float>& grid, int width, int height, bool borderIsSource,
                         const std::atomic<bool>* cancel);

// Per pixel the squared distance to the nearest pixel for which isSource(index) holds, or to the virtual ring of
// pixels around the image when borderIsSource; empty when cancelled or out of memory. Linear in the pixel count.
template <typename IsSource>
std::vector<float> squaredDistance(int width, int height, bool borderIsSource, const std::atomic<bool>* cancel,
                                   IsSource&& isSource)
{
    std::vector<float> grid;
    if (width < 1 || height < 1)
        return grid;
    try {
        grid.resize(std::size_t(width) * std::size_t(height));
    } catch (...) {
        return {};
    }
    // Column passes: the vertical distance to the nearest source in the same column, down then up.
    const float border = borderIsSource ? 0.0f : kNoSource;
    const auto step = [](float previous) { return previous >= kNoSourceFrom ? kNoSource : previous + 1.0f; };
    for (int x = 0; x < width; ++x)
        grid[std::size_t(x)] = isSource(qint64(x)) ? 0.0f : step(border);
    for (int y = 1; y < height; ++y) {
        float* row = grid.data() + std::size_t(y) * std::size_t(width);
        const float* above = row - width;
        const qint64 first = qint64(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = isSource(first + x) ? 0.0f : step(above[x]);
    }
    float* last = grid.data() + std::size_t(height - 1) * std::size_t(width);
    for (int x = 0; x < width; ++x)
        last[x] = std::min(last[x], step(border));
    for (int y = height - 2; y >= 0; --y) {
        float* row = grid.data() + std::size_t(y) * std::size_t(width);
        const float* below = row + width;
        for (int x = 0; x < width; ++x)
            row[x] = std::min(row[x], step(below[x]));
    }
    if (!squaredDistanceRows(grid, width, height, borderIsSource, cancel))
        return {};
    return grid;
}

// Per pixel the distance to the matte's edge, which lies half a pixel beyond the last inside pixel (value at least
// 0.5): positive inside, negative outside, ±kNoEdge without pixels of the other kind. Empty when cancelled, out of
// memory, or when the matte is smaller than width x height.
std::vector<float> signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                                  const std::atomic<bool>* cancel);

// The matte moved inward by `choke` pixels (outward when negative), its edge a one-pixel ramp; soft edges of the
// incoming matte are lost. Empty when the distance field is.
std::vector<float> chokeMatte(const std::vector<float>& matte, int width, int height, double choke,
                              bool borderIsOutside, const std::atomic<bool>* cancel);

} // namespace qv::effects::detail
