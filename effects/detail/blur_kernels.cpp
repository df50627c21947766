/*
 * Turns Blur & Sharpen parameters into line filters and supplies two helpers of the directional
 * blur: evenly spaced smear offsets and one bilinear sample whose out-of-image taps add nothing.
 */
#include "effects/detail/blur_kernels.h"

#include "core/effect_context.h"
#include "effects/detail/builders.h"

#include <algorithm>
#include <cmath>

namespace qv::effects::detail {

int SeparableFilters::margin() const
{
    return std::max(horizontal.margin(), vertical.margin());
}

void applyDimensions(const core::EffectContext& context, SeparableFilters& filters)
{
    // Out-of-range choices clamp into 0..2; 0 keeps both filters.
    const int dimensions = std::clamp(context.integer(QStringLiteral("dimensions"), 0), 0, 2);
    if (dimensions == 1)
        filters.vertical = LineFilter();
    else if (dimensions == 2)
        filters.horizontal = LineFilter();
}

SeparableFilters gaussianFilters(const core::EffectContext& context)
{
    const double blurriness = std::clamp(paramDouble(context, "blurriness", 0.0), 0.0, 100000.0);
    SeparableFilters filters;
    // Blurriness 10 gives sigma 3; both directions start with the same filter.
    filters.horizontal = gaussianLineFilter(0.3 * blurriness);
    filters.vertical = filters.horizontal;
    applyDimensions(context, filters);
    return filters;
}

SeparableFilters boxFilters(const core::EffectContext& context)
{
    const int iterations = std::clamp(context.integer(QStringLiteral("iterations"), 3), 1, 10);
    const double radius = std::clamp(paramDouble(context, "radius", 0.0), 0.0, 100000.0);
    SeparableFilters filters;
    filters.horizontal = boxLineFilter(radius, iterations);
    filters.vertical = filters.horizontal;
    applyDimensions(context, filters);
    return filters;
}

std::vector<float> smearOffsets(double length, int count)
{
    // A count of at least 1 keeps the division below defined.
    count = std::max(count, 1);
    std::vector<float> offsets(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        offsets[std::size_t(i)] = float((i + 0.5) * length / count - length / 2.0);
    return offsets;
}

void accumulateBilinearTransparent(const float* pixels, int width, int height, float x, float y, float* accumulator)
{
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    // The negated tests also reject NaN, and the bound keeps the int conversions below from
    // overflowing.
    if (!(std::abs(fx0) < 1e9f) || !(std::abs(fy0) < 1e9f))
        return;
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    // The four weights sum to 1: x 2.25 and y 3 give 0.75 to column 2 and 0.25 to column 3, both
    // in row 3.
    const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1};
    const int ys[4] = {y0, y0, y0 + 1, y0 + 1};
    for (int t = 0; t < 4; ++t) {
        // A tap off the image adds nothing, so its share of the weight counts as transparent.
        if (xs[t] < 0 || ys[t] < 0 || xs[t] >= width || ys[t] >= height)
            continue;
        const float* p = pixels + (qint64(ys[t]) * width + xs[t]) * 4;
        for (int c = 0; c < 4; ++c)
            accumulator[c] += weights[t] * p[c];
    }
}

} // namespace qv::effects::detail
