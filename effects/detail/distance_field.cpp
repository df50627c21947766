#include "effects/detail/distance_field.h"

#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"

#include <algorithm>
#include <cmath>

namespace qv::effects::detail {

void distanceTransform1d(const float* f, float* d, int n, int* v, float* z)
{
    int k = -1;
    for (int q = 0; q < n; ++q) {
        const float fq = f[q];
        if (fq >= kNoSourceFrom)
            continue;
        // Boundaries in double: q² + f(q) passes float's exact integers on large pictures.
        const double hq = double(q) * q + fq;
        double s = -1e20;
        if (k >= 0) {
            for (;;) {
                const int p = v[k];
                s = (hq - (double(p) * p + f[p])) / (2.0 * q - 2.0 * p);
                if (!(double(z[k]) >= s) || k < 1)
                    break;
                --k;
            }
        }
        ++k;
        v[k] = q;
        z[k] = float(s);
        z[k + 1] = kNoSource;
    }
    if (k < 0) {
        std::fill(d, d + n, kNoSource);
        return;
    }
    int j = 0;
    for (int x = 0; x < n; ++x) {
        while (z[j + 1] < float(x))
            ++j;
        const float dx = float(x - v[j]);
        d[x] = dx * dx + f[v[j]];
    }
}

bool squaredDistanceRows(std::vector<float>& grid, int width, int height, bool borderIsSource,
                         const std::atomic<bool>* cancel)
{
    if (isCancelled(cancel))
        return false;
    std::atomic<bool> failed{false};
    core::parallelRows(height, [&](int begin, int end) {
        // Line buffers once per worker, for all its rows.
        std::vector<float> f, d, z;
        std::vector<int> v;
        try {
            f.resize(std::size_t(width));
            d.resize(std::size_t(width));
            z.resize(std::size_t(width) + 1);
            v.resize(std::size_t(width));
        } catch (...) {
            failed = true;
            return;
        }
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            float* row = grid.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                f[std::size_t(x)] = row[x] >= kNoSourceFrom ? kNoSource : row[x] * row[x];
            distanceTransform1d(f.data(), d.data(), width, v.data(), z.data());
            if (borderIsSource) {
                for (int x = 0; x < width; ++x) {
                    const float left = float(x + 1);
                    const float right = float(width - x);
                    d[std::size_t(x)] = std::min({d[std::size_t(x)], left * left, right * right});
                }
            }
            std::copy(d.begin(), d.end(), row);
        }
    });
    return !failed && !isCancelled(cancel);
}

std::vector<float> signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                                  const std::atomic<bool>* cancel)
{
    if (width < 1 || height < 1 || matte.size() < std::size_t(width) * std::size_t(height))
        return {};
    const float* m = matte.data();
    const std::vector<float> toInside =
        squaredDistance(width, height, false, cancel, [m](qint64 i) { return m[i] >= 0.5f; });
    if (toInside.empty())
        return {};
    std::vector<float> toOutside =
        squaredDistance(width, height, borderIsOutside, cancel, [m](qint64 i) { return !(m[i] >= 0.5f); });
    if (toOutside.empty())
        return {};
    // The result reuses the second field's storage.
    float* out = toOutside.data();
    const float* in = toInside.data();
    core::parallelRows(height, [&](int begin, int end) {
        for (qint64 i = qint64(begin) * width; i < qint64(end) * width; ++i) {
            if (m[i] >= 0.5f)
                out[i] = out[i] >= kNoSourceFrom ? kNoEdge : std::sqrt(out[i]) - 0.5f;
            else
                out[i] = in[i] >= kNoSourceFrom ? -kNoEdge : -(std::sqrt(in[i]) - 0.5f);
        }
    });
    return toOutside;
}

std::vector<float> chokeMatte(const std::vector<float>& matte, int width, int height, double choke,
                              bool borderIsOutside, const std::atomic<bool>* cancel)
{
    std::vector<float> field = signedDistance(matte, width, height, borderIsOutside, cancel);
    if (field.empty())
        return field;
    const float shift = 0.5f - float(choke);
    float* values = field.data();
    core::parallelRows(height, [&](int begin, int end) {
        for (qint64 i = qint64(begin) * width; i < qint64(end) * width; ++i)
            values[i] = std::clamp(values[i] + shift, 0.0f, 1.0f);
    });
    return field;
}

} // namespace qv::effects::detail
