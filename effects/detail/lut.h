// A lookup table of a float transfer function over 0..1, with the exact function outside that range.
#pragma once

#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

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

    // Must be free of side effects: rows call it at once.
    std::function<float(float)> function;
    // kIntervals + 2 entries: the last repeats the value at 1, so interpolation at 1 has a neighbour. Values that
    // are not finite are stored as 0.
    std::vector<float> table;

private:
    void fill();
};

} // namespace qv::effects::detail
