// The per-pixel template the fx generators draw through, and the parameter readers they share.
#pragma once

#include "core/frame_buffer.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/framework.h"

#include <algorithm>
#include <functional>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// Called once per row that meets the frame rectangle, with the row's coverage (0 < ry <= 1), its source and its output.
using GenerateRow = std::function<void(int y, float rowCoverage, const float* source, float* target)>;

// Runs the rows in parallel, copies the rows outside the frame as blocks and stops at the cancel flag: the
// generated buffer, or an empty one when cancelled.
core::FrameBuffer generateRows(const core::FrameBuffer& input, const core::EffectContext& context, const Geom& geom,
                               const GenerateRow& row);

// The share of column x inside the frame rectangle, 0..1.
inline float columnCoverage(const Geom& geom, int x)
{
    const double c = std::min(geom.offsetX + geom.frameWidth, double(x) + 1) - std::max(geom.offsetX, double(x));
    return c > 0 ? float(std::min(c, 1.0)) : 0.0f;
}

// Draws onto the frame rectangle of the input. shadeRow(y) is called once per covered row and returns the row's
// shader, called as shade(x, rgb) for each covered pixel: it writes the straight colour and returns the amount (the
// effect's opacity folded in), which is blended onto the source with the mode and faded by the pixel's coverage.
template <typename ShadeRow>
core::FrameBuffer generate(const core::FrameBuffer& input, const core::EffectContext& context, const Geom& geom,
                           Blend mode, const ShadeRow& shadeRow)
{
    return generateRows(input, context, geom, [&](int y, float ry, const float* source, float* target) {
        auto shade = shadeRow(y);
        for (int x = 0; x < geom.width; ++x) {
            const float* s = source + 4 * qint64(x);
            float* o = target + 4 * qint64(x);
            const float m = columnCoverage(geom, x) * ry;
            if (m <= 0) {
                o[0] = s[0];
                o[1] = s[1];
                o[2] = s[2];
                o[3] = s[3];
                continue;
            }
            float rgb[3];
            const float amount = shade(x, rgb);
            const Rgba base{s[0], s[1], s[2], s[3]};
            Rgba r;
            blendPixel(mode, base, rgb, amount, r);
            if (m >= 1) {
                o[0] = r.r;
                o[1] = r.g;
                o[2] = r.b;
                o[3] = r.a;
            } else {
                o[0] = s[0] + (r.r - s[0]) * m;
                o[1] = s[1] + (r.g - s[1]) * m;
                o[2] = s[2] + (r.b - s[2]) * m;
                o[3] = s[3] + (r.a - s[3]) * m;
            }
        }
    });
}

// "blendingMode" held to 0..17; the fallback when absent or not a number.
Blend blendParam(const core::EffectContext& context, int fallback);

// What an effect registers for "sizeFrom", "width" and "height".
struct CellDefaults
{
    int sizeFrom = 0;
    double width = 8;
    double height = 8;
};

// The checkerboard's and the grid's cell from "sizeFrom", "width", "height" and "corner", each side 0.001..1e7.
void cellSize(const core::EffectContext& context, QPointF anchor, const CellDefaults& defaults, double& cellWidth,
              double& cellHeight);

} // namespace qv::effects::fx
