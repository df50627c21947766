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

namespace {

float step(float previous)
{
    return previous >= kNoSourceFrom ? kNoSource : previous + 1.0f;
}

float squared(float vertical)
{
    return vertical >= kNoSourceFrom ? kNoSource : vertical * vertical;
}

} // namespace

// Both fields share one grid: a pixel is a source of one field and 0 in it, so the grid keeps only the other
// field's value, the vertical distance to the nearest pixel of the other kind. The column passes walk bands of
// whole columns, the row passes finish both fields of a row and write the signed distance over it.
bool signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                    const std::atomic<bool>* cancel, std::vector<float>& grid)
{
    if (width < 1 || height < 1 || matte.size() < std::size_t(width) * std::size_t(height) || isCancelled(cancel))
        return false;
    try {
        grid.resize(std::size_t(width) * std::size_t(height));
    } catch (...) {
        return false;
    }
    const float* m = matte.data();
    float* cells = grid.data();
    const float outsideBorder = borderIsOutside ? 0.0f : kNoSource;
    std::atomic<bool> failed{false};
    core::parallelRows(width, [&](int begin, int end) {
        // The two fields' values in the row just passed, per column of the band.
        std::vector<float> toInside, toOutside;
        try {
            toInside.resize(std::size_t(end - begin));
            toOutside.resize(std::size_t(end - begin));
        } catch (...) {
            failed = true;
            return;
        }
        const auto pass = [&](int y) {
            const qint64 first = qint64(y) * width;
            for (int x = begin; x < end; ++x) {
                const bool inside = m[first + x] >= 0.5f;
                float& in = toInside[std::size_t(x - begin)];
                float& out = toOutside[std::size_t(x - begin)];
                in = inside ? 0.0f : step(in);
                out = inside ? step(out) : 0.0f;
                cells[first + x] = inside ? out : in;
            }
        };
        std::fill(toInside.begin(), toInside.end(), kNoSource);
        std::fill(toOutside.begin(), toOutside.end(), outsideBorder);
        for (int y = 0; y < height; ++y)
            pass(y);
        std::fill(toInside.begin(), toInside.end(), kNoSource);
        std::fill(toOutside.begin(), toOutside.end(), outsideBorder);
        for (int y = height - 1; y >= 0; --y) {
            const qint64 first = qint64(y) * width;
            for (int x = begin; x < end; ++x) {
                const bool inside = m[first + x] >= 0.5f;
                float& in = toInside[std::size_t(x - begin)];
                float& out = toOutside[std::size_t(x - begin)];
                const float down = cells[first + x];
                in = std::min(inside ? 0.0f : down, step(in));
                out = std::min(inside ? down : 0.0f, step(out));
                cells[first + x] = inside ? out : in;
            }
        }
    });
    if (failed)
        return false;
    core::parallelRows(height, [&](int begin, int end) {
        // Line buffers once per worker, for all its rows.
        std::vector<float> fIn, fOut, dIn, dOut, z;
        std::vector<int> v;
        try {
            fIn.resize(std::size_t(width));
            fOut.resize(std::size_t(width));
            dIn.resize(std::size_t(width));
            dOut.resize(std::size_t(width));
            z.resize(std::size_t(width) + 1);
            v.resize(std::size_t(width));
        } catch (...) {
            failed = true;
            return;
        }
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            const float* mr = m + qint64(y) * width;
            float* row = cells + qint64(y) * width;
            for (int x = 0; x < width; ++x) {
                const bool inside = mr[x] >= 0.5f;
                fIn[std::size_t(x)] = inside ? 0.0f : squared(row[x]);
                fOut[std::size_t(x)] = inside ? squared(row[x]) : 0.0f;
            }
            distanceTransform1d(fIn.data(), dIn.data(), width, v.data(), z.data());
            distanceTransform1d(fOut.data(), dOut.data(), width, v.data(), z.data());
            for (int x = 0; x < width; ++x) {
                if (mr[x] >= 0.5f) {
                    float d = dOut[std::size_t(x)];
                    if (borderIsOutside) {
                        const float left = float(x + 1);
                        const float right = float(width - x);
                        d = std::min({d, left * left, right * right});
                    }
                    row[x] = d >= kNoSourceFrom ? kNoEdge : std::sqrt(d) - 0.5f;
                } else {
                    const float d = dIn[std::size_t(x)];
                    row[x] = d >= kNoSourceFrom ? -kNoEdge : -(std::sqrt(d) - 0.5f);
                }
            }
        }
    });
    return !failed && !isCancelled(cancel);
}

std::vector<float> signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                                  const std::atomic<bool>* cancel)
{
    std::vector<float> field;
    if (!signedDistance(matte, width, height, borderIsOutside, cancel, field))
        return {};
    return field;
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
