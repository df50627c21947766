/*
 * Renders a flat fill and three procedural shapes over an input frame buffer: a checkerboard, a
 * grid and a circle. Each entry point returns the input unchanged when it is null or when the
 * paint would change nothing, and otherwise reads its parameters from the effect context. The
 * shape generators hand generate a per-row factory that returns a per-pixel function, which writes
 * the paint colour into rgb and returns the pixel's coverage times the paint amount; generate
 * combines that with the input under the chosen blend mode. The checkerboard and the grid share
 * anchor, cell size and feather through cells, and precompute one coverage value per column
 * because it does not depend on y.
 */
#include "effects/fx/shape_generators.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/fx/generate_p.h"
#include "effects/fx/generate_template.h"
#include "effects/fx/warp.h"

#include <vector>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using namespace generate_detail;

namespace {

const QColor kWhite(255, 255, 255, 255);

// Colour, opacity with the colour's alpha folded in, and blending mode, common to the shape generators.
struct Paint
{
    float rgb[3];
    // Opacity times the colour's alpha: for example, 50% opacity on a colour of alpha 0.5 gives
    // 0.25.
    float amount;
    Blend mode;

    // Nothing to draw: a zero amount under a mode other than "None" leaves every pixel as it is.
    bool changesNothing() const { return amount <= 0 && mode != Blend::none; }
};

Paint paint(const EffectContext& context)
{
    const Rgba c = colour(context, "color", kWhite);
    return {{c.r, c.g, c.b}, float(opacity(context)) * c.a, blendParam(context, 0)};
}

// What the checkerboard and the grid read alike: the anchor, the cell and the box filter of each direction.
struct Cells
{
    Geom geom;
    QPointF anchor;
    double width = 1;
    double height = 1;
    double filterX = 1;
    double filterY = 1;
};

Cells cells(const FrameBuffer& input, const EffectContext& context, const CellDefaults& defaults)
{
    Cells c;
    c.geom = bufferGeom(input, context);
    c.anchor = bufferPoint(context, "anchor");
    cellSize(context, c.anchor, defaults, c.width, c.height);
    // A pixel is one wide, so edges stay antialiased without feathering.
    c.filterX = std::max(number(context, "featherWidth", 0), 0.0) + 1;
    c.filterY = std::max(number(context, "featherHeight", 0), 0.0) + 1;
    return c;
}

} // namespace

// Paints the colour over the input's own alpha, or with "invert" over the transparent part of the
// frame, then mixes by k. Without invert, input alpha 0.5, red and k 1 give (0.5, 0, 0, 0.5), the
// colour premultiplied by the input alpha. With invert, a pixel of alpha 0.25 inside the frame
// gets l 0.75, and pixels outside the frame's rows or columns get l 0.
FrameBuffer fillFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const Rgba c = colour(context, "color", QColor(255, 0, 0, 255));
    const float k = float(opacity(context)) * c.a;
    const bool invert = flag(context, "invert", false);
    // Also catches a NaN opacity, since NaN > 0 is false.
    if (!(k > 0))
        return input;
    const Geom geom = bufferGeom(input, context);
    const int width = input.width();
    return eachRow(input, context.cancel, [&](int y, const float* s, float* o) {
        // Computed once per row and used only by invert: how much of row y lies in the span from
        // offsetY to offsetY + frameHeight.
        const float ry = rowCoverage(geom.offsetY, geom.offsetY + geom.frameHeight, y);
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            const float l = invert ? columnCoverage(geom, x) * (1 - std::clamp(s[3], 0.0f, 1.0f)) * ry : s[3];
            // Each channel moves from the source toward the painted value by k: at k 1 the pixel
            // is replaced, and at k 0.5 it moves halfway.
            o[0] = s[0] + (c.r * l - s[0]) * k;
            o[1] = s[1] + (c.g * l - s[1]) * k;
            o[2] = s[2] + (c.b * l - s[2]) * k;
            o[3] = s[3] + (l - s[3]) * k;
        }
    });
}

FrameBuffer checkerboardFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const Paint p = paint(context);
    if (p.changesNothing())
        return input;
    const Cells c = cells(input, context, CellDefaults{1, 8, 8});
    // The column terms do not depend on y, so they are computed once per call instead of once per
    // pixel.
    std::vector<float> columns(size_t(c.geom.width));
    for (int x = 0; x < c.geom.width; ++x)
        columns[size_t(x)] = float(2 * stripeCoverage(x + 0.5, 2 * c.width, c.anchor.x(), c.width, c.filterX) - 1);
    return generate(input, context, c.geom, p.mode, [&](int y) {
        const float row =
            float(2 * stripeCoverage(y + 0.5, 2 * c.height, c.anchor.y(), c.height, c.filterY) - 1) * 0.5f;
        return [&, row](int x, float* rgb) {
            rgb[0] = p.rgb[0];
            rgb[1] = p.rgb[1];
            rgb[2] = p.rgb[2];
            // The product of the signs makes the checker. Column 1 with row 0.5 gives 1, column -1
            // with row 0.5 gives 0, and column -1 with row -0.5 gives 1 again. Partly covered edge
            // pixels fall in between.
            return (columns[size_t(x)] * row + 0.5f) * p.amount;
        };
    });
}

FrameBuffer gridFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const Paint p = paint(context);
    if (p.changesNothing())
        return input;
    const Cells c = cells(input, context, CellDefaults{0, 32, 24});
    // Line width, clamped at zero. Each stripe starts half of b before the anchor, so the lines
    // are centred on it.
    const double b = std::max(number(context, "border", 5), 0.0);
    const bool invert = flag(context, "invertGrid", false);
    std::vector<float> columns(size_t(c.geom.width));
    for (int x = 0; x < c.geom.width; ++x)
        columns[size_t(x)] = float(1 - stripeCoverage(x + 0.5, c.width, c.anchor.x() - b / 2, b, c.filterX));
    return generate(input, context, c.geom, p.mode, [&](int y) {
        const float rowGap = float(1 - stripeCoverage(y + 0.5, c.height, c.anchor.y() - b / 2, b, c.filterY));
        return [&, rowGap](int x, float* rgb) {
            rgb[0] = p.rgb[0];
            rgb[1] = p.rgb[1];
            rgb[2] = p.rgb[2];
            // u is 0 only where both the column and the row are inside a cell, so it is 1 on every
            // line. With columns 1 and rowGap 1 nothing is painted; if either is 0, the pixel is
            // fully painted.
            const float u = 1 - columns[size_t(x)] * rowGap;
            return (invert ? 1 - u : u) * p.amount;
        };
    });
}

FrameBuffer circleFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const Paint p = paint(context);
    if (p.changesNothing())
        return input;
    const Geom geom = bufferGeom(input, context);
    const QPointF centre = bufferPoint(context, "center");
    double radius = std::max(number(context, "radius", 75), 0.0);
    // edge chooses the inner radius. 1 takes "edgeRadius", 2 subtracts the thickness times the
    // geometry's scale, and 3 and 4 take the thickness as a percentage of the radius. Any other
    // value leaves inner at -1, which draws a solid disc.
    const int edge = whole(context, "edge", 0);
    double t = number(context, "thickness", 10);
    double fo = std::max(number(context, "featherOuterEdge", 0), 0.0);
    double fi = std::max(number(context, "featherInnerEdge", 0), 0.0);
    double inner = -1;
    const double s = geom.scale;
    if (edge == 1) {
        inner = std::max(number(context, "edgeRadius", 10), 0.0);
        // Keeps inner no larger than radius, so the ring lies between the two whichever one is
        // given larger.
        if (inner > radius)
            std::swap(inner, radius);
        fo *= s;
        fi *= s;
    } else {
        t = std::max(t, 0.0);
        if (edge == 2)
            inner = radius - s * t;
        else if (edge == 3 || edge == 4)
            inner = (1 - t / 100) * radius;
        // Edge 4 measures the feathers, like the thickness, in hundredths of the radius: radius 75
        // and feather 10 give 7.5. Under edge 2, a thickness beyond radius / s makes inner
        // negative, so no hole is cut.
        const double featherScale = edge == 4 ? radius / 100 : s;
        fo *= featherScale;
        fi *= featherScale;
    }
    const bool invert = flag(context, "invertCircle", false);
    // Divisor widths are at least 1, so a feather under one pixel still ramps over one pixel and
    // never divides by zero.
    const double wo = std::max(fo, 1.0), wi = std::max(fi, 1.0);
    return generate(input, context, geom, p.mode, [&](int y) {
        const double dy = y + 0.5 - centre.y();
        return [&, dy](int x, float* rgb) {
            rgb[0] = p.rgb[0];
            rgb[1] = p.rgb[1];
            rgb[2] = p.rgb[2];
            const double dx = x + 0.5 - centre.x();
            const double d = std::sqrt(dx * dx + dy * dy);
            const double e = radius - d;
            // e is the signed distance inside the outer edge. Unfeathered, radius 75 and d 75 give
            // e 0 and v 0.5, with a linear one-pixel ramp around the edge.
            double v = fo > 0 ? smoothstep(0, 1, e / wo + 0.5) : std::clamp(e + 0.5, 0.0, 1.0);
            if (inner > 0) {
                const double q = d - inner;
                // Multiplies in the coverage outside the inner radius, which cuts the hole; d
                // below inner minus half a pixel gives 0.
                v *= fi > 0 ? smoothstep(0, 1, std::clamp(q / wi + 0.5, 0.0, 1.0)) : std::clamp(q + 0.5, 0.0, 1.0);
            }
            return float(invert ? 1 - v : v) * p.amount;
        };
    });
}

} // namespace qv::effects::fx
