#include "effects/detail/distance_field.h"

#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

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

namespace distance_field_detail {

// The grid holds per pixel the vertical distance to the nearest pixel of the other kind in its column (kNoSource
// when there is none), with the sign bit set on outside pixels: the kind travels with the value, so only the first
// pass reads the matte. Every distance is at least 1, so the sign is never lost to a zero.
constexpr std::uint32_t kSignBit = 0x80000000u;

inline std::uint32_t signOf(float v)
{
    return std::bit_cast<std::uint32_t>(v) & kSignBit;
}

inline float magnitudeOf(float v)
{
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & ~kSignBit);
}

inline float withSign(float magnitude, std::uint32_t sign)
{
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | sign);
}

// The distance one step on from a neighbour with signed value n, for a pixel of sign s: flipping n's sign by s
// leaves it positive exactly when the kinds agree (one farther than the neighbour) and at most -1 otherwise (the
// neighbour itself is 1 away). kNoSource + 1 rounds back to kNoSource.
inline float stepFrom(float neighbour, std::uint32_t sign)
{
    return std::max(std::bit_cast<float>(std::bit_cast<std::uint32_t>(neighbour) ^ sign) + 1.0f, 1.0f);
}

inline __m128 stepFrom(__m128 neighbour, __m128 sign, __m128 one)
{
    return _mm_max_ps(_mm_add_ps(_mm_xor_ps(neighbour, sign), one), one);
}

// What lies beyond the first or last row: another row, the border as an outside pixel with no inside one beyond
// it, or nothing at all.
enum class Beyond { row, outsideBorder, nothing };

// Top to bottom over columns [x0, x1) of one row: the distance to the other kind above.
template <Beyond beyond> void downRow(const float* matte, const float* above, float* row, int x0, int x1)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(int(kSignBit)));
    const __m128 border = _mm_set1_ps(-kNoSource);
    const __m128 none = _mm_set1_ps(kNoSource);
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        const __m128 s = _mm_andnot_ps(_mm_cmpge_ps(_mm_loadu_ps(matte + x), half), sign);
        __m128 d;
        if constexpr (beyond == Beyond::row)
            d = stepFrom(_mm_loadu_ps(above + x), s, one);
        else if constexpr (beyond == Beyond::outsideBorder)
            d = stepFrom(border, s, one);
        else
            d = none;
        _mm_storeu_ps(row + x, _mm_or_ps(d, s));
    }
    for (; x < x1; ++x) {
        const std::uint32_t s = matte[x] >= 0.5f ? 0u : kSignBit;
        float d = kNoSource;
        if constexpr (beyond == Beyond::row)
            d = stepFrom(above[x], s);
        else if constexpr (beyond == Beyond::outsideBorder)
            d = stepFrom(-kNoSource, s);
        row[x] = withSign(d, s);
    }
}

// Bottom to top: the nearer of the other kind above (already in the row) and below.
template <Beyond beyond> void upRow(const float* below, float* row, int x0, int x1)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(int(kSignBit)));
    const __m128 border = _mm_set1_ps(-kNoSource);
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        const __m128 c = _mm_loadu_ps(row + x);
        const __m128 s = _mm_and_ps(c, sign);
        const __m128 n = beyond == Beyond::row ? _mm_loadu_ps(below + x) : border;
        _mm_storeu_ps(row + x, _mm_or_ps(_mm_min_ps(_mm_andnot_ps(sign, c), stepFrom(n, s, one)), s));
    }
    for (; x < x1; ++x) {
        const std::uint32_t s = signOf(row[x]);
        const float n = beyond == Beyond::row ? below[x] : -kNoSource;
        row[x] = withSign(std::min(magnitudeOf(row[x]), stepFrom(n, s)), s);
    }
}

void columnPasses(const float* matte, float* grid, int width, int height, bool borderIsOutside, int x0, int x1)
{
    const auto at = [width](auto* base, int y) { return base + qint64(y) * width; };
    if (borderIsOutside)
        downRow<Beyond::outsideBorder>(matte, nullptr, grid, x0, x1);
    else
        downRow<Beyond::nothing>(matte, nullptr, grid, x0, x1);
    for (int y = 1; y < height; ++y)
        downRow<Beyond::row>(at(matte, y), at(grid, y - 1), at(grid, y), x0, x1);
    // Without the border, nothing lies below the last row.
    if (borderIsOutside)
        upRow<Beyond::outsideBorder>(nullptr, at(grid, height - 1), x0, x1);
    for (int y = height - 2; y >= 0; --y)
        upRow<Beyond::row>(at(grid, y + 1), at(grid, y), x0, x1);
}

// Line buffers of one row worker: the lower envelope's parabolas (apex, height above the axis, apex² + height) and
// where each starts to be lowest.
struct Envelope
{
    std::vector<int> apex;
    std::vector<float> height;
    std::vector<double> key;
    std::vector<double> start;
};

// The squared distances of the run [begin, end) of one kind: the lower envelope of the parabolas over the run's
// pixels (height: their squared vertical distance) and over the pixels of the other kind just beyond the run (height
// 0), written over the run with the run's sign. No pixel farther out can be nearer than those two. `inverse` holds
// 1 / (2 d) for the apex spacings d. The boundaries are products with it rather than quotients; they stay within
// far less than the gap between distinct boundaries or a boundary and a whole x, so the same parabolas win.
void runDistances(float* row, int begin, int end, bool sourceBefore, bool sourceAfter, std::uint32_t sign,
                  const double* inverse, Envelope& e)
{
    int* v = e.apex.data();
    float* f = e.height.data();
    double* h = e.key.data();
    double* z = e.start.data();
    int k = -1;
    const int first = sourceBefore ? begin - 1 : begin;
    const int last = sourceAfter ? end : end - 1;
    for (int q = first; q <= last; ++q) {
        float fq = 0.0f;
        if (q >= begin && q < end) {
            const float g = magnitudeOf(row[q]);
            // With the other kind on both sides, a and c pixels away, the sides are nearer than this pixel's
            // parabola by at least g² - a c everywhere in the run: it never wins when that is not negative.
            if (g >= kNoSourceFrom || (sourceBefore && sourceAfter && double(g) * g >= double(q - first) * (end - q)))
                continue;
            fq = g * g;
        }
        const double hq = double(q) * q + fq;
        double s = -1e20;
        if (k >= 0) {
            // Drop parabolas that the new one undercuts from where they start.
            for (;;) {
                s = (hq - h[k]) * inverse[q - v[k]];
                if (k == 0 || s > z[k])
                    break;
                --k;
            }
        }
        ++k;
        v[k] = q;
        f[k] = fq;
        h[k] = hq;
        z[k] = s;
    }
    if (k < 0) {
        std::fill(row + begin, row + end, withSign(kNoSource, sign));
        return;
    }
    // Parabola j is lowest for x up to z[j + 1]; each gets its stretch of the run in one loop.
    int x = begin;
    for (int j = 0; j <= k && x < end; ++j) {
        int stop = end;
        if (j < k && z[j + 1] < double(end))
            stop = z[j + 1] < double(begin) ? begin : int(z[j + 1]) + 1;
        const float fj = f[j];
        for (float dx = float(x - v[j]); x < stop; ++x, dx += 1.0f)
            row[x] = withSign(dx * dx + fj, sign);
    }
}

// Squared distances to signed distances (or, with a shift, to the choked matte) over a whole row.
void finishRow(float* row, int width, const float* shift)
{
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(int(kSignBit)));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 from = _mm_set1_ps(kNoSourceFrom);
    const __m128 noEdge = _mm_set1_ps(kNoEdge);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 by = _mm_set1_ps(shift ? *shift : 0.0f);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128 c = _mm_loadu_ps(row + x);
        const __m128 d = _mm_andnot_ps(sign, c);
        const __m128 far = _mm_cmpge_ps(d, from);
        const __m128 r = _mm_or_ps(_mm_and_ps(far, noEdge), _mm_andnot_ps(far, _mm_sub_ps(_mm_sqrt_ps(d), half)));
        __m128 out = _mm_or_ps(r, _mm_and_ps(c, sign));
        if (shift)
            out = _mm_min_ps(one, _mm_max_ps(zero, _mm_add_ps(out, by)));
        _mm_storeu_ps(row + x, out);
    }
    for (; x < width; ++x) {
        const float d = magnitudeOf(row[x]);
        const float out = withSign(d >= kNoSourceFrom ? kNoEdge : std::sqrt(d) - 0.5f, signOf(row[x]));
        row[x] = shift ? std::clamp(out + *shift, 0.0f, 1.0f) : out;
    }
}

// The signed distance, or with a shift the matte choked by it, into grid, which may be the matte itself.
bool distanceInto(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                  const std::atomic<bool>* cancel, std::vector<float>& grid, const float* shift)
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
    // Bands of whole columns, handed out one at a time as the rows are below.
    std::atomic<int> nextColumn{0};
    constexpr int kColumnsPerTake = 128;
    core::parallelRows(width, [&](int, int) {
        for (int x = nextColumn.fetch_add(kColumnsPerTake); x < width; x = nextColumn.fetch_add(kColumnsPerTake))
            columnPasses(m, cells, width, height, borderIsOutside, x, std::min(x + kColumnsPerTake, width));
    });
    if (isCancelled(cancel))
        return false;
    std::vector<double> inverse;
    try {
        inverse.resize(std::size_t(width) + 2);
    } catch (...) {
        return false;
    }
    for (std::size_t d = 1; d < inverse.size(); ++d)
        inverse[d] = 1.0 / (2.0 * double(d));
    std::atomic<bool> failed{false};
    // Rows are handed out a few at a time rather than in one share per thread: on a busy machine a worker that loses
    // its processor then holds up only the rows it has taken.
    std::atomic<int> nextRow{0};
    constexpr int kRowsPerTake = 8;
    core::parallelRows(height, [&](int, int) {
        // Line buffers once per worker, for all its rows: a run has at most width pixels and two beyond it.
        Envelope envelope;
        try {
            envelope.apex.resize(std::size_t(width) + 2);
            envelope.height.resize(std::size_t(width) + 2);
            envelope.key.resize(std::size_t(width) + 2);
            envelope.start.resize(std::size_t(width) + 2);
        } catch (...) {
            failed = true;
            return;
        }
        for (int begin = nextRow.fetch_add(kRowsPerTake); begin < height; begin = nextRow.fetch_add(kRowsPerTake)) {
            for (int y = begin; y < std::min(begin + kRowsPerTake, height); ++y) {
                if (isCancelled(cancel))
                    return;
                float* row = cells + qint64(y) * width;
                for (int x = 0; x < width;) {
                    const std::uint32_t sign = signOf(row[x]);
                    int runEnd = x + 1;
                    while (runEnd < width && signOf(row[runEnd]) == sign)
                        ++runEnd;
                    // Beyond the left and right edges lies the border, a source for inside pixels when outside.
                    const bool border = sign == 0 && borderIsOutside;
                    runDistances(row, x, runEnd, x > 0 || border, runEnd < width || border, sign, inverse.data(),
                                 envelope);
                    x = runEnd;
                }
                finishRow(row, width, shift);
            }
        }
    });
    return !failed && !isCancelled(cancel);
}

} // namespace distance_field_detail

bool signedDistance(const std::vector<float>& matte, int width, int height, bool borderIsOutside,
                    const std::atomic<bool>* cancel, std::vector<float>& field)
{
    return distance_field_detail::distanceInto(matte, width, height, borderIsOutside, cancel, field, nullptr);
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
    // The ramp is applied as each row's distances are done, not in a pass of its own.
    const float shift = 0.5f - float(choke);
    std::vector<float> field;
    if (!distance_field_detail::distanceInto(matte, width, height, borderIsOutside, cancel, field, &shift))
        return {};
    return field;
}

bool chokeMatteInPlace(std::vector<float>& matte, int width, int height, double choke, bool borderIsOutside,
                       const std::atomic<bool>* cancel)
{
    // The first pass reads each matte value just before it writes the same place, and later passes read only what
    // the first wrote, so the field can take the matte's place.
    const float shift = 0.5f - float(choke);
    return distance_field_detail::distanceInto(matte, width, height, borderIsOutside, cancel, matte, &shift);
}

} // namespace qv::effects::detail
