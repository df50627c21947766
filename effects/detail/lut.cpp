/*
 * Samples the function at i / 8192 for i = 0..8192, so that lookup interpolates between exact
 * values.
 */
#include "effects/detail/lut.h"

namespace qv::effects::detail {

void Lut::fill()
{
    table.assign(kIntervals + 2, 0.0f);
    const float step = 1.0f / float(kIntervals);
    for (int i = 0; i <= kIntervals; ++i) {
        const float v = function(float(i) * step);
        table[i] = std::isfinite(v) ? v : 0.0f;
    }
    table[kIntervals + 1] = table[kIntervals];
}

} // namespace qv::effects::detail
