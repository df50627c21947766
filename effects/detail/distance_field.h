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

// Per pixel the distance to the matte's edge, which lies half a pixel beyond the last inside pixel (value at least
// 0.5): positive inside, negative outside, ±kNoEdge without pixels of the other kind. Empty when cancelled, out of
// memory, or when the matte is smaller than width x height.
std::vector<float> signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                                  const std::atomic<bool>* cancel);
// The same into field, whose storage is reused when it already has the size (a caller that keeps it between
// frames saves the allocation and its first touch); false, with field's contents undefined, where the other gives
// an empty result.
bool signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                    const std::atomic<bool>* cancel, std::vector<float>& field);

// The matte moved inward by `choke` pixels (outward when negative), its edge a one-pixel ramp; soft edges of the
// incoming matte are lost. Empty when the distance field is.
std::vector<float> chokeMatte(const std::vector<float>& matte, int width, int height, double choke,
                              bool borderIsOutside, const std::atomic<bool>* cancel);
// The same over the matte's own storage, which ends with width x height values; false, with the matte's contents
// undefined, where the other gives an empty result.
bool chokeMatteInPlace(std::vector<float>& matte, int width, int height, double choke, bool borderIsOutside,
                       const std::atomic<bool>* cancel);

} // namespace qv::effects::detail
