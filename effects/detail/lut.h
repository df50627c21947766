// A lookup table of a float transfer function over 0..1, with the exact function outside that range.
#pragma once

#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include <emmintrin.h>

namespace qv::effects::detail {

// Built once per render call and read by every row. Values above 1 and below 0 pass through the function instead of
// being clipped, so high-dynamic-range colour survives.
struct Lut
{
    static constexpr int kIntervals = 8192;

    // Empty; only for assigning a built table later.
    Lut() = default;
    template <typename F>
    requires std::is_invocable_r_v<float, F, float> &&(!std::is_same_v<std::decay_t<F>, Lut>)explicit Lut(F f)
        : function(std::move(f))
    {
        fill();
    }
    Lut(Lut&&) noexcept = default;
    Lut& operator=(Lut&&) noexcept = default;

    float lookup(float x) const
    {
        if (x >= 0.0f && x <= 1.0f) {
            const float p = x * float(kIntervals);
            const int i = int(p);
            const float t0 = table[i];
            return t0 + (p - float(i)) * (table[i + 1] - t0);
        }
        if (std::isnan(x))
            return 0.0f;
        const float v = function(x);
        return std::isfinite(v) ? v : 0.0f;
    }

    // lookup in four lanes, the same operations lane for lane. A vector with a lane outside 0..1 (or NaN) goes lane
    // by lane through lookup.
    __m128 lookup4(__m128 x) const
    {
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), _mm_cmple_ps(x, _mm_set1_ps(1.0f)));
        if (_mm_movemask_ps(inside) != 15) {
            alignas(16) float v[4];
            _mm_store_ps(v, x);
            return _mm_set_ps(lookup(v[3]), lookup(v[2]), lookup(v[1]), lookup(v[0]));
        }
        const __m128 p = _mm_mul_ps(x, _mm_set1_ps(float(kIntervals)));
        const __m128i i = _mm_cvttps_epi32(p);
        alignas(16) int at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
        const float* t = table.data();
        const __m128 t0 = _mm_set_ps(t[at[3]], t[at[2]], t[at[1]], t[at[0]]);
        const __m128 t1 = _mm_set_ps(t[at[3] + 1], t[at[2] + 1], t[at[1] + 1], t[at[0] + 1]);
        return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(p, _mm_cvtepi32_ps(i)), _mm_sub_ps(t1, t0)));
    }

    // Must be free of side effects: rows call it at once.
    std::function<float(float)> function;
    // kIntervals + 2 entries: the last repeats the value at 1, so interpolation at 1 has a neighbour. Values that
    // are not finite are stored as 0.
    std::vector<float> table;

private:
    void fill();
};

} // namespace qv::effects::detail
