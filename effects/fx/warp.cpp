#include "effects/fx/warp.h"

#include "core/cpu_features.h"

#include "effects/detail/cancel_flag.h"
#include "effects/detail/scratch.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/noise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#include <emmintrin.h>
#include <immintrin.h>

namespace qv::effects::fx {

using detail::isCancelled;

namespace warp_detail {

namespace {

inline __m128 loadPixel(const float* p)
{
    return _mm_loadu_ps(p);
}

template <int lane> inline __m128 broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

// The sampler's fetch in four lanes at once, the same bits: the interior of the transparent mode reads its taps
// directly (one tap where both fractions snap to a pixel, two where one does), everything else goes through fetch.
// `point` holds x and y, `size` the level's width and height.
[[gnu::always_inline]] inline __m128 read(const Sampler& sampler, bool transparent, const Sampler::Level& level,
                                          __m128d size, __m128d point)
{
    if (transparent) {
        const __m128d ce = _mm_sub_pd(point, _mm_set1_pd(0.5));
        const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(ce, _mm_set1_pd(-1.0)), _mm_cmplt_pd(ce, size));
        if (_mm_movemask_pd(inside) != 3)
            return _mm_setzero_ps();
        // int(c + 1) - 1 is the floor of c above -1.
        const __m128i whole = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(ce, _mm_set1_pd(1.0))), _mm_set1_epi32(1));
        const int x0 = _mm_cvtsi128_si32(whole);
        const int y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, _MM_SHUFFLE(1, 1, 1, 1)));
        // 0 <= x0 and x0 + 1 < width in one unsigned comparison; likewise y0.
        if (unsigned(x0) < unsigned(level.width - 1) && unsigned(y0) < unsigned(level.height - 1)) {
            const __m128 f = _mm_cvtpd_ps(_mm_sub_pd(ce, _mm_cvtepi32_pd(whole))); // fx, fy, 0, 0
            const int between = _mm_movemask_ps(
                _mm_and_ps(_mm_cmpge_ps(f, _mm_set1_ps(0.0001f)), _mm_cmple_ps(f, _mm_set1_ps(0.9999f))));
            const qint64 stride = 4 * qint64(level.width);
            const float* p = level.data + 4 * (qint64(y0) * level.width + x0);
            if ((between & 3) == 3) {
                const float* q = p + stride;
                // (1 - fx, fx, 1 - fx, fx) times (1 - fy, 1 - fy, fy, fy): w00, w10, w01, w11.
                const __m128 t = _mm_unpacklo_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), f); // 1 - fx, fx, 1 - fy, fy
                const __m128 w = _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 1, 0)),
                                            _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 2)));
                __m128 sum = _mm_add_ps(_mm_mul_ps(broadcast<0>(w), loadPixel(p)),
                                        _mm_mul_ps(broadcast<1>(w), loadPixel(p + 4)));
                sum = _mm_add_ps(sum, _mm_mul_ps(broadcast<2>(w), loadPixel(q)));
                return _mm_add_ps(sum, _mm_mul_ps(broadcast<3>(w), loadPixel(q + 4)));
            }
            const float fx = _mm_cvtss_f32(f);
            const float fy = _mm_cvtss_f32(_mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
            const bool wholeX = !(between & 1);
            const bool wholeY = !(between & 2);
            // A snapped fraction above 0.9999 moves to the next pixel with weight 1.
            if (wholeX && fx > 0.9999f)
                p += 4;
            if (wholeY && fy > 0.9999f)
                p += stride;
            if (wholeX && wholeY)
                return loadPixel(p);
            // Two taps, summed from zero as the general path sums them.
            const float t = wholeX ? fy : fx;
            const float* second = wholeX ? p + stride : p + 4;
            const __m128 first = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(1 - t), loadPixel(p)));
            return _mm_add_ps(first, _mm_mul_ps(_mm_set1_ps(t), loadPixel(second)));
        }
    }
    Rgba out;
    sampler.fetch(level, _mm_cvtsd_f64(point), _mm_cvtsd_f64(_mm_unpackhi_pd(point, point)), out);
    return _mm_set_ps(out.a, out.b, out.g, out.r);
}

// What the reads of one level need in registers: its size as doubles, the largest first pixel of an interior blend
// per axis (width - 2 and height - 2, twice) and the row length in pixels as two 64-bit lanes.
struct LevelRegisters
{
    __m128d size;
    __m128i lastBlend;
    __m128i rowPixels;
};

inline LevelRegisters levelRegisters(const Sampler::Level& level)
{
    return {_mm_set_pd(level.height, level.width),
            _mm_set_epi32(level.height - 2, level.width - 2, level.height - 2, level.width - 2),
            _mm_set_epi32(0, level.width, 0, level.width)};
}

// Two reads at once, each the same bits as read(): when both are interior blends of the transparent mode (four
// taps, both fractions strictly between pixels) or both land on pixel centres, their checks, weights and addresses
// are worked out side by side without a branch per read; anything else goes through read() one at a time.
[[gnu::always_inline]] inline void readTwo(const Sampler& sampler, bool transparent, const Sampler::Level& level,
                                           const LevelRegisters& regs, __m128d a, __m128d b, __m128& outA, __m128& outB)
{
    if (transparent) {
        const __m128d half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0);
        const __m128d ca = _mm_sub_pd(a, half);
        const __m128d cb = _mm_sub_pd(b, half);
        const __m128i ones = _mm_set1_epi32(1);
        // int(c + 1) - 1 as in read(); a coordinate out of the int range converts to INT_MIN and fails below.
        const __m128i wa = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(ca, one)), ones);
        const __m128i wb = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(cb, one)), ones);
        const __m128i whole = _mm_unpacklo_epi64(wa, wb); // xa, ya, xb, yb
        // 0 <= x0 <= width - 2 (and likewise y0) holds only inside the level, so it covers read()'s first test.
        const __m128i interior = _mm_andnot_si128(_mm_cmplt_epi32(whole, _mm_setzero_si128()),
                                                  _mm_cmpgt_epi32(_mm_add_epi32(regs.lastBlend, ones), whole));
        const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(ca, _mm_cvtepi32_pd(wa))),
                                       _mm_cvtpd_ps(_mm_sub_pd(cb, _mm_cvtepi32_pd(wb)))); // fxa, fya, fxb, fyb
        const __m128 between = _mm_and_ps(_mm_cmpge_ps(f, _mm_set1_ps(0.0001f)), _mm_cmple_ps(f, _mm_set1_ps(0.9999f)));
        if (_mm_movemask_ps(_mm_castsi128_ps(interior)) == 15) {
            // Pixel offsets y0 * width + x0 of both, in 64-bit lanes.
            const __m128i rows = _mm_mul_epu32(_mm_srli_epi64(whole, 32), regs.rowPixels);
            const __m128i offsets = _mm_add_epi64(rows, _mm_and_si128(whole, _mm_set_epi32(0, -1, 0, -1)));
            const float* pa = level.data + 4 * _mm_cvtsi128_si64(offsets);
            const float* pb = level.data + 4 * _mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets));
            const int blends = _mm_movemask_ps(between);
            // Both points within 0.0001 past a pixel's centre on both axes (unmoved points): those pixels.
            if (blends == 0 && _mm_movemask_ps(_mm_cmplt_ps(f, _mm_set1_ps(0.0001f))) == 15) {
                outA = loadPixel(pa);
                outB = loadPixel(pb);
                return;
            }
            if (blends == 15) {
                const qint64 stride = 4 * qint64(level.width);
                const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), f);
                const __m128 ta = _mm_unpacklo_ps(g, f); // 1 - fxa, fxa, 1 - fya, fya
                const __m128 tb = _mm_unpackhi_ps(g, f);
                const __m128 weightsA = _mm_mul_ps(_mm_shuffle_ps(ta, ta, _MM_SHUFFLE(1, 0, 1, 0)),
                                                   _mm_shuffle_ps(ta, ta, _MM_SHUFFLE(3, 3, 2, 2)));
                const __m128 weightsB = _mm_mul_ps(_mm_shuffle_ps(tb, tb, _MM_SHUFFLE(1, 0, 1, 0)),
                                                   _mm_shuffle_ps(tb, tb, _MM_SHUFFLE(3, 3, 2, 2)));
                __m128 sumA = _mm_add_ps(_mm_mul_ps(broadcast<0>(weightsA), loadPixel(pa)),
                                         _mm_mul_ps(broadcast<1>(weightsA), loadPixel(pa + 4)));
                __m128 sumB = _mm_add_ps(_mm_mul_ps(broadcast<0>(weightsB), loadPixel(pb)),
                                         _mm_mul_ps(broadcast<1>(weightsB), loadPixel(pb + 4)));
                sumA = _mm_add_ps(sumA, _mm_mul_ps(broadcast<2>(weightsA), loadPixel(pa + stride)));
                sumB = _mm_add_ps(sumB, _mm_mul_ps(broadcast<2>(weightsB), loadPixel(pb + stride)));
                outA = _mm_add_ps(sumA, _mm_mul_ps(broadcast<3>(weightsA), loadPixel(pa + stride + 4)));
                outB = _mm_add_ps(sumB, _mm_mul_ps(broadcast<3>(weightsB), loadPixel(pb + stride + 4)));
                return;
            }
        }
    }
    outA = read(sampler, transparent, level, regs.size, a);
    outB = read(sampler, transparent, level, regs.size, b);
}

// The mip levels' steps in level-0 pixels, and their inverses (exact: powers of two).
constexpr double kSteps[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr double kInverseSteps[9] = {1, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125, 0.00390625};

// std::clamp(int(std::ceil(t)), 1, v) in both lanes (the low two ints of the result), without a library call or a
// branch; a t that is not above 0 (or NaN) gives 1.
inline __m128i samplesAlong(__m128d t, int v)
{
    // Truncation is the floor for t > 0; where t is too large for an int, t >= v takes over.
    const __m128i whole = _mm_cvttpd_epi32(t);
    const auto lanes = [](__m128d mask) { return _mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(2, 0, 2, 0)); };
    const __m128i ceiling = _mm_sub_epi32(whole, lanes(_mm_cmplt_pd(_mm_cvtepi32_pd(whole), t)));
    const __m128i positive = lanes(_mm_cmpgt_pd(t, _mm_setzero_pd()));
    const __m128i large = lanes(_mm_cmpge_pd(t, _mm_set1_pd(v)));
    const __m128i n = _mm_or_si128(_mm_and_si128(positive, ceiling), _mm_andnot_si128(positive, _mm_set1_epi32(1)));
    return _mm_or_si128(_mm_and_si128(large, _mm_set1_epi32(v)), _mm_andnot_si128(large, n));
}

// mask ? a : b per lane, the mask all ones or all zeros.
inline __m128d select(__m128d mask, __m128d a, __m128d b)
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// Squared lengths of the steps from a[i] to b[i] (both rows of points), i < n.
void squaredSteps(const double* ax, const double* ay, const double* bx, const double* by, double* out, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d dx = _mm_sub_pd(_mm_loadu_pd(bx + i), _mm_loadu_pd(ax + i));
        const __m128d dy = _mm_sub_pd(_mm_loadu_pd(by + i), _mm_loadu_pd(ay + i));
        _mm_storeu_pd(out + i, _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    }
    for (; i < n; ++i) {
        const double dx = bx[i] - ax[i], dy = by[i] - ay[i];
        out[i] = dx * dx + dy * dy;
    }
}

// Whether every squared step of [first, last) is at most 1.02 or undefined: then no pixel that reads only those
// steps supersamples (a NaN step falls back to one sample, an infinite one does not pass).
bool smallSteps(const double* steps, int first, int last)
{
    const __m128d limit = _mm_set1_pd(1.02);
    __m128d large = _mm_setzero_pd();
    int i = first;
    for (; i + 2 <= last; i += 2)
        large = _mm_or_pd(large, _mm_cmpgt_pd(_mm_loadu_pd(steps + i), limit));
    if (i < last)
        large = _mm_or_pd(large, _mm_cmpgt_sd(_mm_load_sd(steps + i), limit));
    return _mm_movemask_pd(large) == 0;
}

// A pixel's part of a run of the loop: how many of the run's listed reads it sums, or what it is instead.
struct Plan
{
    static constexpr int kTransparent = -1; // no source point
    static constexpr int kSingle = 0;       // its one read, taken as it is
    static constexpr int kDone = -2;        // read from a coarser level already, into `pixel`
    int count;
    __m128 pixel;
};

// Pixels looked at together: the steps are checked and the reads listed once per run.
constexpr int kRun = 32;

// What the loop chose for the pixels of a run: their level-0 sample counts along each axis and, as bits, whether a
// pixel has a source point, whether one read does, whether it is longer than a level-0 grid allows, and which
// differences it keeps. A group of up to four pixels is chosen at once and pixel j of it finds its flags at bit j
// of each field, so shifting the group's bits right by j gives pixel j's. A group may reach past the run.
struct Choices
{
    static constexpr int kSource = 1, kOne = 1 << 4, kCoarse = 1 << 8, kKeepX = 12, kKeepY = 16;
    alignas(16) int nx[kRun + 4];
    alignas(16) int ny[kRun + 4];
    int bits[kRun + 4];
};

// How far past a row's last point (width + 1 of them) its arrays reach: the choices of four pixels at once read
// up to three entries further.
constexpr int kRowSlack = 3;

// The low 32 bits of each 64-bit lane of an all-ones or all-zeros mask, as four ints.
__attribute__((target("avx2"), always_inline)) inline __m128i maskLanes(__m256d mask)
{
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
}

// samplesAlong in four lanes.
__attribute__((target("avx2"), always_inline)) inline __m128i samplesAlongFour(__m256d t, int v)
{
    const __m128i whole = _mm256_cvttpd_epi32(t);
    const __m128i ceiling = _mm_sub_epi32(whole, maskLanes(_mm256_cmp_pd(_mm256_cvtepi32_pd(whole), t, _CMP_LT_OS)));
    const __m128i positive = maskLanes(_mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_GT_OS));
    const __m128i large = maskLanes(_mm256_cmp_pd(t, _mm256_set1_pd(v), _CMP_GE_OS));
    const __m128i n = _mm_or_si128(_mm_and_si128(positive, ceiling), _mm_andnot_si128(positive, _mm_set1_epi32(1)));
    return _mm_or_si128(_mm_and_si128(large, _mm_set1_epi32(v)), _mm_andnot_si128(large, n));
}

__attribute__((target("avx2"), always_inline)) inline __m256d finiteFour(__m256d a)
{
    return _mm256_cmp_pd(_mm256_sub_pd(a, a), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// The choices of a run [start, stop) four pixels at a time, each lane with the operations of the two-lane loop in
// warpRows.
__attribute__((target("avx2"))) void chooseFour(const double* along, const double* up, const double* down,
                                                const double* cx, const double* cy, int start, int stop,
                                                bool hasPrevious, int v, Choices& choices)
{
    const __m256d zeros = _mm256_setzero_pd(), ones = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    const __m256d limit = _mm256_set1_pd(1.02), levelLimit = _mm256_set1_pd(v), hundredth = _mm256_set1_pd(0.01);
    const __m256d forcedDown = hasPrevious ? zeros : ones;
    for (int x = start; x < stop; x += 4) {
        const __m256d aheadX = _mm256_loadu_pd(along + x);
        // Pixel 0 keeps its own difference along the row.
        const __m256d behindX =
            x > 0 ? _mm256_loadu_pd(along + x - 1) : _mm256_setr_pd(along[0], along[0], along[1], along[2]);
        const __m256d forcedFirst = x == 0 ? _mm256_castsi256_pd(_mm256_setr_epi64x(-1, 0, 0, 0)) : zeros;
        const __m256d keepX = _mm256_or_pd(_mm256_cmp_pd(aheadX, behindX, _CMP_LE_OS), forcedFirst);
        const __m256d tx = _mm256_blendv_pd(behindX, aheadX, keepX);
        const __m256d belowY = _mm256_loadu_pd(down + x);
        const __m256d aboveY = _mm256_loadu_pd(up + x);
        const __m256d keepY = _mm256_or_pd(_mm256_cmp_pd(belowY, aboveY, _CMP_LE_OS), forcedDown);
        const __m256d ty = _mm256_blendv_pd(aboveY, belowY, keepY);
        const __m256d source = _mm256_and_pd(finiteFour(_mm256_loadu_pd(cx + x)), finiteFour(_mm256_loadu_pd(cy + x)));
        const __m256d steady = _mm256_and_pd(finiteFour(tx), finiteFour(ty));
        const __m256d one =
            _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(tx, limit, _CMP_LE_OS), _mm256_cmp_pd(ty, limit, _CMP_LE_OS)),
                         _mm256_andnot_pd(steady, ones));
        const __m256d lx = _mm256_sqrt_pd(tx), ly = _mm256_sqrt_pd(ty);
        const __m256d coarse = _mm256_cmp_pd(_mm256_max_pd(ly, lx), levelLimit, _CMP_GT_OS);
        const int i = x - start;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(choices.nx + i), samplesAlongFour(_mm256_sub_pd(lx, hundredth), v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(choices.ny + i), samplesAlongFour(_mm256_sub_pd(ly, hundredth), v));
        const int bits = _mm256_movemask_pd(source) | _mm256_movemask_pd(one) << 4 | _mm256_movemask_pd(coarse) << 8 |
                         _mm256_movemask_pd(keepX) << Choices::kKeepX | _mm256_movemask_pd(keepY) << Choices::kKeepY;
        for (int j = 0; j < 4; ++j)
            choices.bits[i + j] = bits >> j;
    }
}

} // namespace

namespace {

// A chunk's rows of points, squared steps and listed reads. Kept per thread from chunk to chunk: the row loop hands
// out many small chunks, and allocating these afresh for each made the allocator return and fault in their pages.
struct Scratch
{
    SourceRow rows[3];
    // Squared lengths of the differences: along the current row (from point x to x + 1), down from the row above
    // to the current one and down from the current one to the next. A backward difference is the forward one of
    // the point before, bit for bit, so each is taken once.
    std::vector<double> along, up, down;
    // A run's listed level-0 points (at most v * v per pixel) and their reads.
    std::vector<double> listedPoints;
    std::vector<float> listedReads;
    bool busy = false;

    // Every array at least as long as a chunk of this width and sample count needs; false when they cannot be had.
    bool fit(int width, int v)
    {
        const size_t n = size_t(width) + 1 + kRowSlack;
        const auto grow = [](auto& vector, size_t count) {
            return vector.size() >= count || detail::tryAssign(vector, count);
        };
        for (SourceRow& row : rows) {
            if (!grow(row.x, n) || !grow(row.y, n))
                return false;
        }
        if (!grow(along, n) || !grow(up, n) || !grow(down, n) || !grow(listedPoints, size_t(kRun) * v * v * 2) ||
            !grow(listedReads, size_t(kRun) * v * v * 4))
            return false;
        // The entries past the last step and point are read by the unused lanes of the last pixels' choices, and
        // up as a whole on the first row of the picture: zeros, as in fresh arrays, so nothing left from an earlier
        // chunk takes part.
        const size_t last = size_t(width);
        for (SourceRow& row : rows) {
            std::fill(row.x.begin() + std::ptrdiff_t(last) + 1, row.x.begin() + std::ptrdiff_t(n), 0.0);
            std::fill(row.y.begin() + std::ptrdiff_t(last) + 1, row.y.begin() + std::ptrdiff_t(n), 0.0);
        }
        std::fill(along.begin() + std::ptrdiff_t(last), along.begin() + std::ptrdiff_t(n), 0.0);
        std::fill(down.begin() + std::ptrdiff_t(last), down.begin() + std::ptrdiff_t(n), 0.0);
        std::fill_n(up.begin(), n, 0.0);
        return true;
    }

    // Bytes held; a thread keeps its arrays between chunks only up to a limit.
    size_t bytes() const
    {
        size_t total = (along.capacity() + up.capacity() + down.capacity() + listedPoints.capacity()) * sizeof(double) +
                       listedReads.capacity() * sizeof(float);
        for (const SourceRow& row : rows)
            total += (row.x.capacity() + row.y.capacity()) * sizeof(double);
        return total;
    }
};

[[gnu::always_inline]] inline bool warpRows(const core::EffectContext& context, const Sampler& sampler, int supersample,
                                            float opacity, const void* mapping, RowMapper mapRow, float* out, int width,
                                            int begin, int end, Scratch& scratch, bool wide)
{
    const int v = std::clamp(supersample, 1, 8);
    const int levels = sampler.levelCount();
    const Sampler::Level& base = sampler.level0();
    const bool transparent = sampler.edge() == Sampler::transparent;
    const bool scaleByOpacity = !(opacity == 1.0f);
    const __m128 opacities = _mm_set1_ps(opacity);
    if (!scratch.fit(width, v))
        return false;
    SourceRow* const rows = scratch.rows;
    std::vector<double>& along = scratch.along;
    std::vector<double>& up = scratch.up;
    std::vector<double>& down = scratch.down;
    // The grid offsets (q + 0.5) / n - 0.5 for every count n up to v, and the mip levels this chunk has read.
    double grid[9][8];
    for (int n = 1; n <= v; ++n) {
        for (int q = 0; q < n; ++q)
            grid[n][q] = (q + 0.5) / n - 0.5;
    }
    // 1 / (nx * ny) for every count of samples.
    float inverseCounts[65];
    for (int n = 1; n <= 64; ++n)
        inverseCounts[n] = 1.0f / float(n);
    double* const points = scratch.listedPoints.data();
    float* const reads = scratch.listedReads.data();
    Plan plans[kRun];
    Choices choices;
    const __m128d zeros = _mm_setzero_pd(), ones = _mm_castsi128_pd(_mm_set1_epi32(-1));
    const __m128d masks[2] = {zeros, ones};
    const __m128d limit = _mm_set1_pd(1.02), levelLimit = _mm_set1_pd(v), hundredth = _mm_set1_pd(0.01);
    const Sampler::Level* mips[9] = {&base};
    double mipScales[9] = {1.0};
    LevelRegisters mipRegisters[9];
    mipRegisters[0] = levelRegisters(base);
    SourceRow* previous = &rows[0];
    SourceRow* current = &rows[1];
    SourceRow* next = &rows[2];
    // With one sample per pixel the steps are never looked at, nor the rows beside the chunk's.
    const bool measure = v > 1;
    bool hasPrevious = begin > 0;
    if (hasPrevious && measure)
        mapRow(mapping, begin - 1, width, *previous);
    mapRow(mapping, begin, width, *current);
    if (hasPrevious && measure)
        squaredSteps(previous->x.data(), previous->y.data(), current->x.data(), current->y.data(), up.data(), width);
    for (int y = begin; y < end; ++y) {
        if (isCancelled(context.cancel))
            return false;
        if (measure || y + 1 < end)
            mapRow(mapping, y + 1, width, *next);
        const double* cx = current->x.data();
        const double* cy = current->y.data();
        const double* nextX = next->x.data();
        const double* nextY = next->y.data();
        const double* previousX = previous->x.data();
        const double* previousY = previous->y.data();
        if (measure) {
            squaredSteps(cx, cy, cx + 1, cy + 1, along.data(), width);
            squaredSteps(cx, cy, nextX, nextY, down.data(), width);
        }
        float* const rowOut = out + 4 * qint64(y) * width;
        // The forward difference is kept, whatever the backward one, for the first point of a row (along) and on
        // the first row of the picture (down).
        const __m128d forcedFirst = _mm_castsi128_pd(_mm_set_epi64x(0, -1));
        const __m128d forcedDown = hasPrevious ? zeros : ones;
        // A run whose steps are all small takes one sample per pixel without choosing differences; the choice could
        // only have picked one of those steps. Checked once per run of kRun pixels.
        for (int start = 0; start < width; start += kRun) {
            const int stop = std::min(width, start + kRun);
            float* o = rowOut + 4 * qint64(start);
            if (v <= 1 ||
                (smallSteps(along.data(), std::max(start - 1, 0), stop) && smallSteps(down.data(), start, stop) &&
                 (!hasPrevious || smallSteps(up.data(), start, stop)))) {
                const auto single = [&](int i, float* target) {
                    const double sx = cx[i];
                    const double sy = cy[i];
                    __m128 pixel = _mm_setzero_ps();
                    if (std::isfinite(sx) && std::isfinite(sy)) {
                        pixel = read(sampler, transparent, base, mipRegisters[0].size, _mm_set_pd(sy, sx));
                        if (scaleByOpacity)
                            pixel = _mm_mul_ps(pixel, opacities);
                    }
                    _mm_storeu_ps(target, pixel);
                };
                int x = start;
                // Two pixels at a time where both have a source.
                for (; x + 1 < stop; x += 2, o += 8) {
                    const __m128d xs = _mm_loadu_pd(cx + x);
                    const __m128d ys = _mm_loadu_pd(cy + x);
                    const __m128d zero = _mm_setzero_pd();
                    if (_mm_movemask_pd(_mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(xs, xs), zero),
                                                   _mm_cmpeq_pd(_mm_sub_pd(ys, ys), zero))) != 3) {
                        single(x, o);
                        single(x + 1, o + 4);
                        continue;
                    }
                    __m128 first, second;
                    readTwo(sampler, transparent, base, mipRegisters[0], _mm_unpacklo_pd(xs, ys),
                            _mm_unpackhi_pd(xs, ys), first, second);
                    if (scaleByOpacity) {
                        first = _mm_mul_ps(first, opacities);
                        second = _mm_mul_ps(second, opacities);
                    }
                    _mm_storeu_ps(o, first);
                    _mm_storeu_ps(o + 4, second);
                }
                if (x < stop)
                    single(x, o);
                continue;
            }
            // The run's pixels in three passes: first each pixel's level-0 points are chosen and listed, then the
            // list is read two points at a time, then each pixel sums its reads. Kept apart, the reads of many
            // pixels are in flight at once instead of each waiting behind its pixel's choices.
            // The choices come first for the whole run, two pixels at a time (pixel x in the low lane): which
            // difference each axis keeps (the backward one, from the point before or the row above, replaces the
            // forward one unless the forward one is defined and no longer), whether one read does, and the sample
            // counts of level 0. A group may reach past the run: the row arrays have kRowSlack entries to spare.
            if (wide) {
                chooseFour(along.data(), up.data(), down.data(), cx, cy, start, stop, hasPrevious, v, choices);
            } else {
                for (int x = start; x < stop; x += 2) {
                    const __m128d aheadX = _mm_loadu_pd(along.data() + x);
                    const __m128d behindX =
                        x > 0 ? _mm_loadu_pd(along.data() + x - 1) : _mm_set1_pd(along[0]); // pixel 0 keeps its own
                    const __m128d keepX = _mm_or_pd(_mm_cmple_pd(aheadX, behindX), x == 0 ? forcedFirst : zeros);
                    const __m128d tx = select(keepX, aheadX, behindX);
                    const __m128d belowY = _mm_loadu_pd(down.data() + x);
                    const __m128d aboveY = _mm_loadu_pd(up.data() + x);
                    const __m128d keepY = _mm_or_pd(_mm_cmple_pd(belowY, aboveY), forcedDown);
                    const __m128d ty = select(keepY, belowY, aboveY);
                    const __m128d sx = _mm_loadu_pd(cx + x), sy = _mm_loadu_pd(cy + x);
                    const __m128d source =
                        _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(sx, sx), zeros), _mm_cmpeq_pd(_mm_sub_pd(sy, sy), zeros));
                    const __m128d steady =
                        _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(tx, tx), zeros), _mm_cmpeq_pd(_mm_sub_pd(ty, ty), zeros));
                    const __m128d one = _mm_or_pd(_mm_and_pd(_mm_cmple_pd(tx, limit), _mm_cmple_pd(ty, limit)),
                                                  _mm_andnot_pd(steady, ones));
                    const __m128d lx = _mm_sqrt_pd(tx), ly = _mm_sqrt_pd(ty);
                    // std::max(lx, ly): ly where lx < ly, else lx.
                    const __m128d coarse = _mm_cmpgt_pd(_mm_max_pd(ly, lx), levelLimit);
                    // Level 0 multiplies the lengths by 1, which keeps them.
                    const __m128i nx = samplesAlong(_mm_sub_pd(lx, hundredth), v);
                    const __m128i ny = samplesAlong(_mm_sub_pd(ly, hundredth), v);
                    const int bits = _mm_movemask_pd(source) | _mm_movemask_pd(one) << 4 |
                                     _mm_movemask_pd(coarse) << 8 | _mm_movemask_pd(keepX) << Choices::kKeepX |
                                     _mm_movemask_pd(keepY) << Choices::kKeepY;
                    const int i = x - start;
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(choices.nx + i), nx);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(choices.ny + i), ny);
                    choices.bits[i] = bits;
                    choices.bits[i + 1] = bits >> 1;
                }
            }
            int listed = 0;
            for (int x = start; x < stop; ++x) {
                Plan& plan = plans[x - start];
                const int bits = choices.bits[x - start];
                if (!(bits & Choices::kSource)) {
                    plan.count = Plan::kTransparent;
                    continue;
                }
                const __m128d point = _mm_set_pd(cy[x], cx[x]);
                if (bits & Choices::kOne) {
                    plan.count = Plan::kSingle;
                    _mm_storeu_pd(points + 2 * listed++, point);
                    continue;
                }
                const size_t before = size_t(x > 0 ? x - 1 : x);
                const __m128d keepX = masks[(bits >> Choices::kKeepX) & 1],
                              keepY = masks[(bits >> Choices::kKeepY) & 1];
                const __m128d stepAlong = select(keepX, _mm_sub_pd(_mm_set_pd(cy[x + 1], cx[x + 1]), point),
                                                 _mm_sub_pd(point, _mm_set_pd(cy[before], cx[before])));
                const __m128d stepDown = select(keepY, _mm_sub_pd(_mm_set_pd(nextY[x], nextX[x]), point),
                                                _mm_sub_pd(point, _mm_set_pd(previousY[x], previousX[x])));
                int k = 0;
                int nx = choices.nx[x - start], ny = choices.ny[x - start];
                if (bits & Choices::kCoarse) {
                    // Longer than v: a coarser level where there is one. Steps are powers of two, so comparing
                    // with v times the step and multiplying by its inverse give the quotients' bits.
                    const __m128d t =
                        select(_mm_unpacklo_pd(keepX, keepY), _mm_set_pd(down[size_t(x)], along[size_t(x)]),
                               _mm_set_pd(up[size_t(x)], along[before]));
                    const __m128d lengths = _mm_sqrt_pd(t);
                    const double lx = _mm_cvtsd_f64(lengths), ly = _mm_cvtsd_f64(_mm_unpackhi_pd(lengths, lengths));
                    const double lmax = std::max(lx, ly);
                    while (k < levels) {
                        ++k;
                        if (lmax <= v * kSteps[k])
                            break;
                    }
                    const __m128i counts = samplesAlong(
                        _mm_sub_pd(_mm_mul_pd(lengths, _mm_set1_pd(kInverseSteps[k])), _mm_set1_pd(0.01)), v);
                    nx = _mm_cvtsi128_si32(counts);
                    ny = _mm_cvtsi128_si32(_mm_shuffle_epi32(counts, _MM_SHUFFLE(1, 1, 1, 1)));
                }
                // The grid point is (S + fq * stepAlong) + fr * stepDown, added in that order; the points are listed
                // in grid order (rows of the grid outer), as they are summed.
                if (k == 0 && nx <= 2 && ny <= 2) {
                    // The common small grids, without a loop: the four corners go to four slots in grid order;
                    // with one column the bottom left lands in the second slot, over the top right.
                    const __m128d left = _mm_add_pd(point, _mm_mul_pd(_mm_set1_pd(grid[nx][0]), stepAlong));
                    const __m128d right = _mm_add_pd(point, _mm_mul_pd(_mm_set1_pd(grid[nx][nx - 1]), stepAlong));
                    const __m128d top = _mm_mul_pd(_mm_set1_pd(grid[ny][0]), stepDown);
                    const __m128d bottom = _mm_mul_pd(_mm_set1_pd(grid[ny][ny - 1]), stepDown);
                    double* corners = points + 2 * listed;
                    _mm_storeu_pd(corners, _mm_add_pd(left, top));
                    _mm_storeu_pd(corners + 2, _mm_add_pd(right, top));
                    _mm_storeu_pd(corners + 2 * nx, _mm_add_pd(left, bottom));
                    _mm_storeu_pd(corners + 6, _mm_add_pd(right, bottom));
                    plan.count = nx * ny;
                    listed += plan.count;
                    continue;
                }
                __m128d columns[8];
                for (int q = 0; q < nx; ++q)
                    columns[q] = _mm_add_pd(point, _mm_mul_pd(_mm_set1_pd(grid[nx][q]), stepAlong));
                if (k == 0) {
                    // Level 0 has the factor 1, so its points are read exactly where they lie.
                    plan.count = nx * ny;
                    for (int r = 0; r < ny; ++r) {
                        const __m128d rowDown = _mm_mul_pd(_mm_set1_pd(grid[ny][r]), stepDown);
                        for (int q = 0; q < nx; ++q)
                            _mm_storeu_pd(points + 2 * listed++, _mm_add_pd(columns[q], rowDown));
                    }
                    continue;
                }
                // A coarser level: read here, one pixel at a time.
                if (!mips[k]) {
                    mips[k] = &sampler.mipLevel(k, mipScales[k]);
                    mipRegisters[k] = levelRegisters(*mips[k]);
                }
                const Sampler::Level& level = *mips[k];
                const LevelRegisters& regs = mipRegisters[k];
                const int count = nx * ny;
                __m128d mipPoints[64];
                int n = 0;
                for (int r = 0; r < ny; ++r) {
                    const __m128d rowDown = _mm_mul_pd(_mm_set1_pd(grid[ny][r]), stepDown);
                    for (int q = 0; q < nx; ++q)
                        mipPoints[n++] = _mm_add_pd(columns[q], rowDown);
                }
                const __m128d f = _mm_set1_pd(mipScales[k]);
                for (int i = 0; i < count; ++i)
                    mipPoints[i] = _mm_mul_pd(mipPoints[i], f);
                __m128 sum = _mm_setzero_ps();
                int i = 0;
                for (; i + 1 < count; i += 2) {
                    __m128 first, second;
                    readTwo(sampler, transparent, level, regs, mipPoints[i], mipPoints[i + 1], first, second);
                    sum = _mm_add_ps(_mm_add_ps(sum, first), second);
                }
                if (i < count)
                    sum = _mm_add_ps(sum, read(sampler, transparent, level, regs.size, mipPoints[i]));
                plan.count = Plan::kDone;
                plan.pixel = _mm_mul_ps(sum, _mm_set1_ps(inverseCounts[count]));
            }
            int i = 0;
            for (; i + 1 < listed; i += 2) {
                __m128 first, second;
                readTwo(sampler, transparent, base, mipRegisters[0], _mm_loadu_pd(points + 2 * i),
                        _mm_loadu_pd(points + 2 * i + 2), first, second);
                _mm_storeu_ps(reads + 4 * i, first);
                _mm_storeu_ps(reads + 4 * i + 4, second);
            }
            if (i < listed)
                _mm_storeu_ps(reads + 4 * i,
                              read(sampler, transparent, base, mipRegisters[0].size, _mm_loadu_pd(points + 2 * i)));
            const float* taken = reads;
            for (int x = start; x < stop; ++x, o += 4) {
                const Plan& plan = plans[x - start];
                __m128 pixel;
                if (plan.count == Plan::kTransparent) {
                    _mm_storeu_ps(o, _mm_setzero_ps());
                    continue;
                }
                if (plan.count == Plan::kSingle) {
                    pixel = _mm_loadu_ps(taken);
                    taken += 4;
                } else if (plan.count == Plan::kDone) {
                    pixel = plan.pixel;
                } else {
                    // Summed from zero in grid order, as a pixel's reads always were.
                    __m128 sum = _mm_setzero_ps();
                    for (int s = 0; s < plan.count; ++s, taken += 4)
                        sum = _mm_add_ps(sum, _mm_loadu_ps(taken));
                    pixel = _mm_mul_ps(sum, _mm_set1_ps(inverseCounts[plan.count]));
                }
                if (scaleByOpacity)
                    pixel = _mm_mul_ps(pixel, opacities);
                _mm_storeu_ps(o, pixel);
            }
        }
        std::swap(previous, current); // previous := current
        std::swap(current, next);     // current := next, next := the old previous
        std::swap(up, down);          // the steps down from the new current row's predecessor
        hasPrevious = true;
    }
    return true;
}

// The same loop built for processors with AVX2: the same operations (no fused multiply-add), in three-operand
// form without the register copies of the baseline build.
__attribute__((target("avx2"))) bool warpRowsAvx2(const core::EffectContext& context, const Sampler& sampler,
                                                  int supersample, float opacity, const void* mapping, RowMapper mapRow,
                                                  float* out, int width, int begin, int end, Scratch& scratch)
{
    return warpRows(context, sampler, supersample, opacity, mapping, mapRow, out, width, begin, end, scratch, true);
}

bool warpRowsBaseline(const core::EffectContext& context, const Sampler& sampler, int supersample, float opacity,
                      const void* mapping, RowMapper mapRow, float* out, int width, int begin, int end,
                      Scratch& scratch)
{
    return warpRows(context, sampler, supersample, opacity, mapping, mapRow, out, width, begin, end, scratch, false);
}

// Rows of up to about 13000 pixels keep their arrays (72 bytes a pixel, plus the listed reads).
constexpr size_t kKeptScratchBytes = size_t(1) << 20;

} // namespace

bool warpChunk(const core::EffectContext& context, const Sampler& sampler, int supersample, float opacity,
               const void* mapping, RowMapper mapRow, float* out, int width, int begin, int end)
{
    static const bool avx2 = core::cpuHasAvx2();
    thread_local Scratch kept;
    // A warp inside a mapping of another would find the thread's arrays in use; it takes its own.
    Scratch own;
    Scratch& scratch = kept.busy ? own : kept;
    scratch.busy = true;
    const bool done = (avx2 ? warpRowsAvx2 : warpRowsBaseline)(context, sampler, supersample, opacity, mapping, mapRow,
                                                               out, width, begin, end, scratch);
    scratch.busy = false;
    if (&scratch == &kept && kept.bytes() > kKeptScratchBytes)
        kept = Scratch();
    return done;
}

} // namespace warp_detail

void CornerPinMapping::row(double y, int count, double* xs, double* ys) const
{
    const double cw = n[2][1] * y, cu = n[0][1] * y, cv = n[1][1] * y;
    int i = 0;
    if (count >= 2) {
        const auto all = [](double v) { return _mm_set1_pd(v); };
        const __m128d n00 = all(n[0][0]), n02 = all(n[0][2]), n10 = all(n[1][0]), n12 = all(n[1][2]);
        const __m128d n20 = all(n[2][0]), n22 = all(n[2][2]), s = all(sigma), horizon = all(1e-12);
        const __m128d u0 = all(cu), v0 = all(cv), w0 = all(cw), left = all(frame.x0), top = all(frame.y0);
        const __m128d fw = all(frame.w), fh = all(frame.h), none = all(NAN);
        __m128d x = _mm_set_pd(1.5, 0.5);
        for (; i + 2 <= count; i += 2, x = _mm_add_pd(x, all(2.0))) {
            const __m128d w = _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(n20, x), w0), n22), s);
            const __m128d u = _mm_div_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(n00, x), u0), n02), s), w);
            const __m128d v = _mm_div_pd(_mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(n10, x), v0), n12), s), w);
            // On or beyond the horizon (w not above 1e-12, or NaN): no source.
            const __m128d ahead = _mm_cmpgt_pd(w, horizon);
            const __m128d sx = _mm_add_pd(left, _mm_mul_pd(u, fw));
            const __m128d sy = _mm_add_pd(top, _mm_mul_pd(v, fh));
            _mm_storeu_pd(xs + i, _mm_or_pd(_mm_and_pd(ahead, sx), _mm_andnot_pd(ahead, none)));
            _mm_storeu_pd(ys + i, _mm_or_pd(_mm_and_pd(ahead, sy), _mm_andnot_pd(ahead, none)));
        }
    }
    for (; i < count; ++i)
        (*this)(i + 0.5, y, xs[i], ys[i]);
}

// The row form of a mapping whose call is visible here: one call per row instead of one per point.
template <typename Mapping> void fillRow(const Mapping& map, double y, int count, double* xs, double* ys)
{
    for (int i = 0; i < count; ++i)
        map(i + 0.5, y, xs[i], ys[i]);
}

double smoothstep(double edge0, double edge1, double x)
{
    if (edge0 == edge1)
        return x < edge0 ? 0.0 : 1.0;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

namespace {

[[gnu::always_inline]] inline void bulgePoint(const BulgeMapping& m, double x, double y, double& sx, double& sy)
{
    sx = x;
    sy = y;
    const double dx = x - m.centre.x(), dy = y - m.centre.y();
    const double r = std::sqrt((dx / m.rx) * (dx / m.rx) + (dy / m.ry) * (dy / m.ry));
    if (r >= 1 || r <= 1e-12)
        return;
    const double g = std::abs(m.height);
    double r2 =
        m.height > 0 ? r / ((1 - r * r) * g + 1) : 2 * r * (g + 1) / (std::sqrt(4 * r * r * g * (g + 1) + 1) + 1);
    if (m.taper > 0)
        r2 = r + (r2 - r) * smoothstep(0, 1, (1 - r) / m.taper);
    double s = r2 / r;
    if (m.pin) {
        const double e =
            std::min({x - m.frame.x0, m.frame.x0 + m.frame.w - x, y - m.frame.y0, m.frame.y0 + m.frame.h - y});
        const double q = std::clamp(e / m.pinWidth, 0.0, 1.0);
        s = 1 + (s - 1) * q * q * (3 - 2 * q);
    }
    sx = m.centre.x() + dx * s;
    sy = m.centre.y() + dy * s;
}

} // namespace

void BulgeMapping::operator()(double x, double y, double& sx, double& sy) const
{
    bulgePoint(*this, x, y, sx, sy);
}

void BulgeMapping::row(double y, int count, double* xs, double* ys) const
{
    // A point more than a billionth beyond a radius along either axis has r above 1 whatever the rounding, so it
    // stays where it is without its divisions and root.
    const double reachX = rx * (1 + 1e-9), reachY = ry * (1 + 1e-9);
    const bool rowOutside = std::abs(y - centre.y()) > reachY;
    int i = 0;
    if (!rowOutside && !(taper > 0) && !pin) {
        // Without taper and pin, two points at a time with bulgePoint's operations in its order; a point whose r
        // is not inside (0, 1) keeps its place, as there.
        const auto all = [](double v) { return _mm_set1_pd(v); };
        const double g = std::abs(height);
        const __m128d cx = all(centre.x()), cy = all(centre.y()), g2 = all(g), g1 = all(g + 1);
        const __m128d dy = all(y - centre.y());
        const __m128d b = _mm_div_pd(dy, all(ry));
        const __m128d one = all(1.0), two = all(2.0), four = all(4.0), xr = all(rx), tiny = all(1e-12);
        const bool magnify = height > 0;
        for (; i + 2 <= count; i += 2) {
            const double x = i + 0.5;
            if (std::abs(x - centre.x()) > reachX && std::abs(x + 1 - centre.x()) > reachX) {
                xs[i] = x;
                xs[i + 1] = x + 1;
                ys[i] = ys[i + 1] = y;
                continue;
            }
            const __m128d px = _mm_set_pd(x + 1, x);
            const __m128d dx = _mm_sub_pd(px, cx);
            const __m128d a = _mm_div_pd(dx, xr);
            const __m128d r = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b)));
            const __m128d r2 =
                magnify ? _mm_div_pd(r, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, _mm_mul_pd(r, r)), g2), one))
                        : _mm_div_pd(
                              _mm_mul_pd(_mm_mul_pd(two, r), g1),
                              _mm_add_pd(_mm_sqrt_pd(_mm_add_pd(
                                             _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(four, r), r), g2), g1), one)),
                                         one));
            const __m128d scale = _mm_div_pd(r2, r);
            const __m128d stay = _mm_or_pd(_mm_cmpge_pd(r, one), _mm_cmple_pd(r, tiny));
            const __m128d sx = _mm_add_pd(cx, _mm_mul_pd(dx, scale));
            const __m128d sy = _mm_add_pd(cy, _mm_mul_pd(dy, scale));
            _mm_storeu_pd(xs + i, _mm_or_pd(_mm_and_pd(stay, px), _mm_andnot_pd(stay, sx)));
            _mm_storeu_pd(ys + i, _mm_or_pd(_mm_and_pd(stay, all(y)), _mm_andnot_pd(stay, sy)));
        }
    }
    for (; i < count; ++i) {
        const double x = i + 0.5;
        if (rowOutside || std::abs(x - centre.x()) > reachX) {
            xs[i] = x;
            ys[i] = y;
        } else {
            bulgePoint(*this, x, y, xs[i], ys[i]);
        }
    }
}

namespace {

[[gnu::always_inline]] inline void twirlPoint(const TwirlMapping& m, double x, double y, double& sx, double& sy)
{
    const double dx = x - m.centre.x(), dy = y - m.centre.y();
    const double r = std::sqrt(dx * dx + dy * dy) / m.radius;
    if (r >= 1) {
        sx = x;
        sy = y;
        return;
    }
    const double phi = -m.angle * (1 - r) * (1 - r);
    const double c = std::cos(phi), s = std::sin(phi);
    sx = m.centre.x() + c * dx - s * dy;
    sy = m.centre.y() + s * dx + c * dy;
}

} // namespace

void TwirlMapping::operator()(double x, double y, double& sx, double& sy) const
{
    twirlPoint(*this, x, y, sx, sy);
}

void TwirlMapping::row(double y, int count, double* xs, double* ys) const
{
    // A squared distance more than a billionth beyond the squared radius gives r above 1 whatever the rounding, so
    // the point stays where it is without its root and division.
    const double reach = radius * radius * (1 + 1e-9);
    const double dy = y - centre.y();
    for (int i = 0; i < count; ++i) {
        const double x = i + 0.5;
        const double dx = x - centre.x();
        if (dx * dx + dy * dy > reach) {
            xs[i] = x;
            ys[i] = y;
        } else {
            twirlPoint(*this, x, y, xs[i], ys[i]);
        }
    }
}

namespace {

[[gnu::always_inline]] inline void polarPoint(const PolarMapping& m, double x, double y, double& sx, double& sy)
{
    const double cx = m.frame.x0 + m.frame.w / 2, cy = m.frame.y0 + m.frame.h / 2;
    const double hw = m.frame.w / 2, hh = m.frame.h / 2;
    double qx, qy;
    if (m.rectToPolar) {
        const double nx = (x - cx) / hw, ny = (y - cy) / hh;
        const double angle = std::atan2(nx, -ny);
        const double r = std::sqrt(nx * nx + ny * ny);
        qx = m.frame.x0 + (angle / (2 * std::numbers::pi) + 0.5) * m.frame.w;
        qy = m.frame.y0 + r * m.frame.h;
    } else {
        const double angle = ((x - m.frame.x0) / m.frame.w - 0.5) * 2 * std::numbers::pi;
        const double f = (y - m.frame.y0) / m.frame.h;
        qx = cx + std::sin(angle) * f * hw;
        qy = cy - std::cos(angle) * f * hh;
    }
    sx = x + (qx - x) * m.t;
    sy = y + (qy - y) * m.t;
}

} // namespace

void PolarMapping::operator()(double x, double y, double& sx, double& sy) const
{
    polarPoint(*this, x, y, sx, sy);
}

void PolarMapping::row(double y, int count, double* xs, double* ys) const
{
    for (int i = 0; i < count; ++i)
        polarPoint(*this, i + 0.5, y, xs[i], ys[i]);
}

double waveShape(int type, double s, quint32 seed)
{
    const double fr = s - std::floor(s);
    const double z = 2 * fr - 1;
    switch (type) {
    case 1:
        return fr < 0.5 ? 1.0 : -1.0;
    case 2:
        return 4 * std::abs(s - 0.25 - std::floor(s - 0.25) - 0.5) - 1;
    case 3:
        return z;
    case 4: {
        const double k = std::floor(2 * s);
        const double c = 2 * (2 * s - k) - 1;
        const double v = std::sqrt(std::max(0.0, 1 - c * c));
        return std::fmod(k, 2.0) != 0.0 ? -v : v;
    }
    case 5:
        return std::sqrt(std::max(0.0, 1 - z * z));
    case 6:
        return 1 - std::sqrt(std::max(0.0, 1 - z * z));
    case 7: {
        const double cell = std::clamp(std::floor(16 * s), -2e9, 2e9);
        const quint32 c = quint32(qint32(std::isnan(cell) ? 0.0 : cell));
        quint32 h = mix32(seed - c * 0x72594CBDu);
        h = mix32(h ^ 0xE89B89C7u);
        return double(h >> 8) * (1.0 / 16777216.0) * 2 - 1;
    }
    case 8:
        return valueNoise1(4 * s, seed);
    default:
        return std::sin(2 * std::numbers::pi * s);
    }
}

// The pinning weight of the wave at (x, y); 1 without pinning.
double WaveMapping::pinWeight(double x, double y) const
{
    if (pinning == 0)
        return 1.0;
    const double u = std::clamp((x - frame.x0) / std::max(frame.w, 1.0), 0.0, 1.0);
    const double v = std::clamp((y - frame.y0) / std::max(frame.h, 1.0), 0.0, 1.0);
    double k;
    switch (pinning) {
    case 1:
        k = 4 * std::min({u, 1 - u, v, 1 - v});
        break;
    case 2:
        k = 2 * std::max(std::abs(u - 0.5), std::abs(v - 0.5));
        break;
    case 3:
        k = u;
        break;
    case 4:
        k = v;
        break;
    case 5:
        k = 1 - u;
        break;
    case 6:
        k = 1 - v;
        break;
    case 7:
        k = 4 * std::min(v, 1 - v);
        break;
    case 8:
        k = 4 * std::min(u, 1 - u);
        break;
    default:
        k = 1;
        break;
    }
    return smoothstep(0, 1, k);
}

void WaveMapping::operator()(double x, double y, double& sx, double& sy) const
{
    const double s = ((x - frame.x0) * sinD - (y - frame.y0) * cosD) / wavelength + phase;
    double e = height * waveShape(type, s, seed);
    if (pinning != 0)
        e *= pinWeight(x, y);
    sx = x - e * cosD;
    sy = y - e * sinD;
}

void WaveMapping::row(double y, int count, double* xs, double* ys) const
{
    if (type >= 1 && type <= 8) {
        fillRow(*this, y, count, xs, ys);
        return;
    }
    // The sine's phase grows by the same angle from point to point: every kRun points take the sine afresh, the
    // points between turn it on by that angle, which keeps the drift from the exact value far below a millionth of
    // a pixel.
    constexpr int kRun = 32;
    const double turn = 2 * std::numbers::pi;
    const double across = (y - frame.y0) * cosD;
    const double step = turn * sinD / wavelength;
    const double c = std::cos(step), t = std::sin(step);
    const auto first = [&](int start, double& sine, double& cosine) {
        const double s = ((start + 0.5 - frame.x0) * sinD - across) / wavelength + phase;
        sine = std::sin(turn * s);
        cosine = std::cos(turn * s);
    };
    int start = 0;
    if (pinning == 0) {
        // Four runs side by side, two to a register, each lane with the operations of the loop below: the turns of
        // one run wait on each other, those of different runs do not.
        const __m128d cs = _mm_set1_pd(c), ts = _mm_set1_pd(t), heights = _mm_set1_pd(height);
        const __m128d cosines = _mm_set1_pd(cosD), sines = _mm_set1_pd(sinD), ysOfRow = _mm_set1_pd(y);
        const __m128d ones = _mm_set1_pd(1.0);
        for (; start + 4 * kRun <= count; start += 4 * kRun) {
            double s[4], k[4];
            for (int r = 0; r < 4; ++r)
                first(start + r * kRun, s[r], k[r]);
            __m128d sineA = _mm_set_pd(s[1], s[0]), cosineA = _mm_set_pd(k[1], k[0]);
            __m128d sineB = _mm_set_pd(s[3], s[2]), cosineB = _mm_set_pd(k[3], k[2]);
            __m128d xA = _mm_set_pd(start + kRun + 0.5, start + 0.5);
            __m128d xB = _mm_set_pd(start + 3 * kRun + 0.5, start + 2 * kRun + 0.5);
            double* const px = xs + start;
            double* const py = ys + start;
            for (int i = 0; i < kRun; ++i) {
                const __m128d eA = _mm_mul_pd(heights, sineA), eB = _mm_mul_pd(heights, sineB);
                const __m128d sxA = _mm_sub_pd(xA, _mm_mul_pd(eA, cosines));
                const __m128d sxB = _mm_sub_pd(xB, _mm_mul_pd(eB, cosines));
                const __m128d syA = _mm_sub_pd(ysOfRow, _mm_mul_pd(eA, sines));
                const __m128d syB = _mm_sub_pd(ysOfRow, _mm_mul_pd(eB, sines));
                _mm_storel_pd(px + i, sxA);
                _mm_storeh_pd(px + kRun + i, sxA);
                _mm_storel_pd(px + 2 * kRun + i, sxB);
                _mm_storeh_pd(px + 3 * kRun + i, sxB);
                _mm_storel_pd(py + i, syA);
                _mm_storeh_pd(py + kRun + i, syA);
                _mm_storel_pd(py + 2 * kRun + i, syB);
                _mm_storeh_pd(py + 3 * kRun + i, syB);
                const __m128d turnedA = _mm_add_pd(_mm_mul_pd(sineA, cs), _mm_mul_pd(cosineA, ts));
                const __m128d turnedB = _mm_add_pd(_mm_mul_pd(sineB, cs), _mm_mul_pd(cosineB, ts));
                cosineA = _mm_sub_pd(_mm_mul_pd(cosineA, cs), _mm_mul_pd(sineA, ts));
                cosineB = _mm_sub_pd(_mm_mul_pd(cosineB, cs), _mm_mul_pd(sineB, ts));
                sineA = turnedA;
                sineB = turnedB;
                xA = _mm_add_pd(xA, ones);
                xB = _mm_add_pd(xB, ones);
            }
        }
    }
    for (; start < count; start += kRun) {
        double sine, cosine;
        first(start, sine, cosine);
        const int stop = std::min(count, start + kRun);
        for (int i = start; i < stop; ++i) {
            const double x = i + 0.5;
            double e = height * sine;
            if (pinning != 0)
                e *= pinWeight(x, y);
            xs[i] = x - e * cosD;
            ys[i] = y - e * sinD;
            const double turned = sine * c + cosine * t;
            cosine = cosine * c - sine * t;
            sine = turned;
        }
    }
}

float turbulentNoise(const TurbulenceSettings& settings, double u, double v, quint32 seed)
{
    return 1.7f * fractalSum(u, v, settings.evolution.turns, seed, settings.octaves, settings.persistence,
                             settings.noiseType, settings.evolution.cycle);
}

namespace {

// noise(u, v, seed) is turbulentNoise.
template <typename Noise>
void displacementWith(const TurbulenceSettings& settings, double x, double y, double u, double v, double& dx,
                      double& dy, Noise noise)
{
    const auto n = [&](double a, double b, quint32 seed) { return double(noise(a, b, seed)); };
    double fx, fy;
    switch (settings.type) {
    case 6:
        fx = 0;
        fy = n(u, v, settings.seedA);
        break;
    case 7:
        fx = n(u, v, settings.seedA);
        fy = 0;
        break;
    case 8:
        fx = n(u / 4, v, settings.seedA);
        fy = n(u, v / 4, settings.seedB);
        break;
    case 1:
    case 4:
    case 2:
    case 5: {
        const double c = n(u, v, settings.seedA);
        const double gx = (n(u + 0.05, v, settings.seedA) - c) / 0.05;
        const double gy = (n(u, v + 0.05, settings.seedA) - c) / 0.05;
        const bool bulge = settings.type == 1 || settings.type == 4;
        fx = bulge ? 0.4 * gx : -0.4 * gy;
        fy = 0.4 * (bulge ? gy : gx);
        break;
    }
    default:
        fx = n(u, v, settings.seedA);
        fy = n(u, v, settings.seedB);
        break;
    }
    dx = settings.amount * fx;
    dy = settings.amount * fy;
    const double cap = 1.5 * std::abs(settings.amount);
    // Well inside the cap the root cannot exceed it (it rounds to at most cap), so most points skip it.
    const double squared = dx * dx + dy * dy;
    if (!(squared < cap * cap * (1 - 1e-12))) {
        const double length = std::sqrt(squared);
        if (length > cap) {
            dx *= cap / length;
            dy *= cap / length;
        }
    }
    const FrameRect& f = settings.frame;
    double e;
    switch (settings.pinning) {
    case 1:
        e = std::min({x - f.x0, f.x0 + f.w - x, y - f.y0, f.y0 + f.h - y});
        break;
    case 2:
        e = std::min(x - f.x0, f.x0 + f.w - x);
        break;
    case 3:
        e = std::min(y - f.y0, f.y0 + f.h - y);
        break;
    default:
        return;
    }
    const double q = std::clamp(e / (2 * cap + 1), 0.0, 1.0);
    const double ease = q * q * (3 - 2 * q);
    dx *= ease;
    dy *= ease;
}

} // namespace

void turbulentDisplacement(const TurbulenceSettings& settings, double x, double y, double& dx, double& dy)
{
    displacementWith(settings, x, y, (x - settings.offset.x()) / settings.size,
                     (y - settings.offset.y()) / settings.size, dx, dy,
                     [&](double a, double b, quint32 seed) { return turbulentNoise(settings, a, b, seed); });
}

namespace {

// The map pixel's straight colour: divided by its alpha above 1e-6, else black.
struct StraightColour
{
    float r = 0, g = 0, b = 0;
};

inline StraightColour straightColour(const float m[4])
{
    StraightColour c;
    if (m[3] > 1e-6f) {
        // One division for the three channels; each lane rounds as its own division would.
        alignas(16) float q[4];
        _mm_store_ps(q, _mm_div_ps(_mm_loadu_ps(m), _mm_set1_ps(m[3])));
        c.r = q[0];
        c.g = q[1];
        c.b = q[2];
    }
    return c;
}

inline float channelOfStraight(int channel, const StraightColour& c, float alpha)
{
    switch (channel) {
    case 0:
        return c.r;
    case 1:
        return c.g;
    case 2:
        return c.b;
    case 3:
        return alpha;
    case 4:
        return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    case 5:
    case 6:
    case 7: {
        float h, s, l;
        rgbToHsl(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), h, s, l);
        return channel == 5 ? h : channel == 6 ? l : s;
    }
    case 8:
        return 1;
    default:
        return 0.5f;
    }
}

} // namespace

float mapChannelValue(int channel, const float m[4])
{
    return channelOfStraight(channel, straightColour(m), m[3]);
}

namespace {

// FrameBuffer::sampleBilinearClamped of a non-empty map, step for step, without a call per point.
[[gnu::always_inline]] inline void mapPixelClamped(const float* pixels, int w, int h, double x, double y, float m[4])
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        m[0] = m[1] = m[2] = m[3] = 0.0f;
        return;
    }
    const double sx = std::clamp(x - 0.5, 0.0, double(w - 1));
    const double sy = std::clamp(y - 0.5, 0.0, double(h - 1));
    const int ix = int(sx);
    const int iy = int(sy);
    const int ix1 = std::min(ix + 1, w - 1);
    const int iy1 = std::min(iy + 1, h - 1);
    const float fx = float(sx - ix);
    const float fy = float(sy - iy);
    const float* r0 = pixels + std::ptrdiff_t(iy) * w * 4;
    const float* r1 = pixels + std::ptrdiff_t(iy1) * w * 4;
    // The four channels in four lanes, each with the same operations as the frame buffer's per-channel loop.
    const __m128 p00 = _mm_loadu_ps(r0 + std::ptrdiff_t(ix) * 4);
    const __m128 p10 = _mm_loadu_ps(r0 + std::ptrdiff_t(ix1) * 4);
    const __m128 p01 = _mm_loadu_ps(r1 + std::ptrdiff_t(ix) * 4);
    const __m128 p11 = _mm_loadu_ps(r1 + std::ptrdiff_t(ix1) * 4);
    const __m128 wx = _mm_set1_ps(fx);
    const __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), wx));
    const __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), wx));
    _mm_storeu_ps(m, _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), _mm_set1_ps(fy))));
}

} // namespace

// The map position of (x, y); false where the centred map does not reach (no displacement).
[[gnu::always_inline]] inline bool DisplacementMapping::mapPosition(double x, double y, double& mx, double& my) const
{
    const double mapW = mapWidth, mapH = mapHeight;
    if (behaviour == 1) {
        mx = std::clamp((x - frame.x0) / std::max(frame.w, 1.0) * mapW, 0.5, mapW - 0.5);
        my = std::clamp((y - frame.y0) / std::max(frame.h, 1.0) * mapH, 0.5, mapH - 0.5);
    } else if (behaviour == 2) {
        mx = (x - frame.x0) - std::floor((x - frame.x0) / mapW) * mapW;
        my = (y - frame.y0) - std::floor((y - frame.y0) / mapH) * mapH;
    } else {
        mx = x - (frame.x0 + frame.w / 2) + mapW / 2;
        my = y - (frame.y0 + frame.h / 2) + mapH / 2;
        if (!(mx >= 0 && mx <= mapW && my >= 0 && my <= mapH))
            return false;
    }
    return true;
}

[[gnu::always_inline]] inline void DisplacementMapping::displace(double x, double y, const float m[4], double& sx,
                                                                 double& sy) const
{
    // Both axes read the one straight colour.
    const StraightColour c = straightColour(m);
    if (horizontalChannel <= 8 && horizontalMax != 0) {
        const double weight = horizontalChannel == 3 ? 1.0 : m[3];
        sx = x - (channelOfStraight(horizontalChannel, c, m[3]) - 0.5) * 2 * horizontalMax * weight;
    }
    if (verticalChannel <= 8 && verticalMax != 0) {
        const double weight = verticalChannel == 3 ? 1.0 : m[3];
        sy = y - (channelOfStraight(verticalChannel, c, m[3]) - 0.5) * 2 * verticalMax * weight;
    }
}

void DisplacementMapping::operator()(double x, double y, double& sx, double& sy) const
{
    sx = x;
    sy = y;
    double mx, my;
    if (!mapPosition(x, y, mx, my))
        return;
    const std::array<float, 4> m = map->sampleBilinearClamped(mapLeft + mx, mapTop + my);
    displace(x, y, m.data(), sx, sy);
}

void DisplacementMapping::row(double y, int count, double* xs, double* ys) const
{
    const int w = map->width(), h = map->height();
    const float* pixels = map->constData();
    if (w == 0 || h == 0 || !pixels) {
        fillRow(*this, y, count, xs, ys);
        return;
    }
    for (int i = 0; i < count; ++i) {
        xs[i] = i + 0.5;
        ys[i] = y;
    }
    // The map row, its clamp, rows and weight are the same for every point of the row.
    const double mapW = mapWidth, mapH = mapHeight;
    double my;
    if (behaviour == 1) {
        my = std::clamp((y - frame.y0) / std::max(frame.h, 1.0) * mapH, 0.5, mapH - 0.5);
    } else if (behaviour == 2) {
        my = (y - frame.y0) - std::floor((y - frame.y0) / mapH) * mapH;
    } else {
        my = y - (frame.y0 + frame.h / 2) + mapH / 2;
        if (!(my >= 0 && my <= mapH))
            return;
    }
    const double fullY = mapTop + my;
    const bool finiteY = std::isfinite(fullY);
    const double sy = finiteY ? std::clamp(fullY - 0.5, 0.0, double(h - 1)) : 0.0;
    const int iy = int(sy);
    const float* r0 = pixels + std::ptrdiff_t(iy) * w * 4;
    const float* r1 = pixels + std::ptrdiff_t(std::min(iy + 1, h - 1)) * w * 4;
    const __m128 wy = _mm_set1_ps(float(sy - iy));
    const double centreX = frame.x0 + frame.w / 2, halfMapW = mapW / 2;
    for (int i = 0; i < count; ++i) {
        const double x = i + 0.5;
        double mx;
        if (behaviour == 1) {
            mx = std::clamp((x - frame.x0) / std::max(frame.w, 1.0) * mapW, 0.5, mapW - 0.5);
        } else if (behaviour == 2) {
            mx = (x - frame.x0) - std::floor((x - frame.x0) / mapW) * mapW;
        } else {
            mx = x - centreX + halfMapW;
            if (!(mx >= 0 && mx <= mapW))
                continue;
        }
        alignas(16) float m[4];
        const double fullX = mapLeft + mx;
        if (!finiteY || !std::isfinite(fullX)) {
            m[0] = m[1] = m[2] = m[3] = 0.0f;
        } else {
            // mapPixelClamped with the row's terms taken once.
            const double sx = std::clamp(fullX - 0.5, 0.0, double(w - 1));
            const int ix = int(sx);
            const std::ptrdiff_t o0 = std::ptrdiff_t(ix) * 4, o1 = std::ptrdiff_t(std::min(ix + 1, w - 1)) * 4;
            const __m128 p00 = _mm_loadu_ps(r0 + o0);
            const __m128 p10 = _mm_loadu_ps(r0 + o1);
            const __m128 p01 = _mm_loadu_ps(r1 + o0);
            const __m128 p11 = _mm_loadu_ps(r1 + o1);
            const __m128 wx = _mm_set1_ps(float(sx - ix));
            const __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), wx));
            const __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), wx));
            _mm_store_ps(m, _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), wy)));
        }
        displace(x, y, m, xs[i], ys[i]);
    }
}

std::vector<OffsetTap> offsetTaps(int n, double shift)
{
    std::vector<OffsetTap> taps = detail::tryVector<OffsetTap>(size_t(std::max(n, 0)));
    if (taps.size() != size_t(std::max(n, 0)))
        return {};
    for (int i = 0; i < n; ++i) {
        double a = std::fmod(i - shift, double(n));
        if (a < 0)
            a += n;
        double b = std::floor(a);
        float f = float(a - b);
        if (f < 0.0001f) {
            f = 0;
        } else if (f > 0.9999f) {
            f = 0;
            b += 1;
        }
        OffsetTap& tap = taps[size_t(i)];
        tap.i0 = int(b) % n;
        tap.i1 = (tap.i0 + 1) % n;
        tap.f = f;
    }
    return taps;
}

bool offsetRows(const core::FrameBuffer& input, float* output, const QRect& rect, const std::vector<OffsetTap>& columns,
                const std::vector<OffsetTap>& rows, const std::atomic<bool>* cancel)
{
    const int width = input.width();
    std::atomic<bool> cancelled = false;
    core::parallelRows(rect.height(), [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            if (isCancelled(cancel)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            const OffsetTap& row = rows[size_t(j)];
            const float* r0 = input.constScanLine(rect.top() + row.i0) + 4 * qint64(rect.left());
            const float* r1 = input.constScanLine(rect.top() + row.i1) + 4 * qint64(rect.left());
            float* o = output + 4 * (qint64(rect.top() + j) * width + rect.left());
            for (int i = 0; i < rect.width(); ++i, o += 4) {
                const OffsetTap& col = columns[size_t(i)];
                const float* p00 = r0 + 4 * col.i0;
                if (row.f == 0.0f && col.f == 0.0f) {
                    for (int c = 0; c < 4; ++c)
                        o[c] = p00[c];
                    continue;
                }
                const float* p10 = r0 + 4 * col.i1;
                const float* p01 = r1 + 4 * col.i0;
                const float* p11 = r1 + 4 * col.i1;
                for (int c = 0; c < 4; ++c) {
                    const float top = p00[c] + (p10[c] - p00[c]) * col.f;
                    const float bottom = p01[c] + (p11[c] - p01[c]) * col.f;
                    o[c] = top + (bottom - top) * row.f;
                }
            }
        }
    });
    return !cancelled.load();
}

// Along a row the noise is read on a few lines of constant v (two for most types, three for the slopes beside the
// point): each line takes its v and evolution terms once and keeps its current cells. The lines are read for a run
// of points at a time, so neighbouring points overlap their work, and the displacement then takes the values in the
// order it asks for them. The octaves' seeds and offsets are taken once per row.
void TurbulenceMapping::row(double y, int count, double* xs, double* ys) const
{
    const FractalOctaves a = fractalOctaves(settings.seedA, settings.octaves, settings.persistence);
    const FractalOctaves b = fractalOctaves(settings.seedB, settings.octaves, settings.persistence);
    const double v = (y - settings.offset.y()) / settings.size;
    // The noise reads of each type, in displacementWith's order: u divided by 4, u + 0.05, or u itself; and v
    // divided by 4, v + 0.05, or v itself.
    enum Shift { none, quarter, step };
    struct Read
    {
        Shift su, sv;
        bool seedB;
    };
    Read reads[3];
    int readCount;
    switch (settings.type) {
    case 6:
    case 7:
        reads[0] = {none, none, false};
        readCount = 1;
        break;
    case 8:
        reads[0] = {quarter, none, false};
        reads[1] = {none, quarter, true};
        readCount = 2;
        break;
    case 1:
    case 4:
    case 2:
    case 5:
        reads[0] = {none, none, false};
        reads[1] = {step, none, false};
        reads[2] = {none, step, false};
        readCount = 3;
        break;
    default:
        reads[0] = {none, none, false};
        reads[1] = {none, none, true};
        readCount = 2;
        break;
    }
    const auto shifted = [](double t, Shift s) { return s == quarter ? t / 4 : s == step ? t + 0.05 : t; };
    std::optional<FractalRow> lines[3];
    for (int k = 0; k < readCount; ++k)
        lines[k].emplace(reads[k].seedB ? b : a, shifted(v, reads[k].sv), settings.evolution.turns, settings.noiseType,
                         settings.evolution.cycle);
    constexpr int kRun = 128;
    double us[kRun], args[3][kRun];
    float values[3][kRun];
    LatticeCache cache;
    for (int start = 0; start < count; start += kRun) {
        const int n = std::min(kRun, count - start);
        for (int i = 0; i < n; ++i)
            us[i] = (start + i + 0.5 - settings.offset.x()) / settings.size;
        for (int k = 0; k < readCount; ++k) {
            for (int i = 0; i < n; ++i)
                args[k][i] = shifted(us[i], reads[k].su);
            lines[k]->run(args[k], n, values[k]);
        }
        for (int i = 0; i < n; ++i) {
            const double x = start + i + 0.5;
            int next = 0;
            // The values read ahead, checked against what is asked; anything else is read afresh.
            const auto noise = [&](double u, double vv, quint32 seed) {
                const int k = next++;
                if (k < readCount && u == args[k][i] && vv == shifted(v, reads[k].sv) &&
                    seed == (reads[k].seedB ? settings.seedB : settings.seedA))
                    return 1.7f * values[k][i];
                return 1.7f * fractalSum(seed == settings.seedA ? a : b, u, vv, settings.evolution.turns,
                                         settings.noiseType, settings.evolution.cycle, cache);
            };
            double dx, dy;
            displacementWith(settings, x, y, us[i], v, dx, dy, noise);
            xs[start + i] = x - dx;
            ys[start + i] = y - dy;
        }
    }
}

} // namespace qv::effects::fx
