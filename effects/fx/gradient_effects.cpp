/*
 * Renders the two gradient generators, plus a hash locked to the picture that drives the ramp's
 * scatter and the 4-Color Gradient's jitter. Both generators run eachRow over the whole buffer and
 * copy fully transparent pixels unchanged. The ramp replaces each pixel with ramp colour scaled by
 * the source alpha, then mixes it toward the original by "blendWithOriginal". The 4-Color Gradient
 * weights four coloured points by inverse distance, blends the result onto the straight source
 * colour with the mode and opacity, and then premultiplies it again by the source alpha.
 */
#include "effects/fx/gradient_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/fx/generate_p.h"
#include "effects/fx/generate_template.h"
#include "effects/fx/noise.h"

#include <cmath>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using namespace generate_detail;

namespace {

// Floors into the lattice; held inside 64 bits first, then wrapped to 32 like every other hash input.
quint32 cellIndex(double position, double scale)
{
    // A non-finite cell becomes 0, and the clamp keeps the conversion to qint64 defined before it
    // wraps to 32 bits.
    const double c = std::floor(position / scale);
    return quint32(qint64(std::isfinite(c) ? std::clamp(c, -9e15, 9e15) : 0.0));
}

} // namespace

quint32 cellHash(quint32 seed, const Geom& geom, int x, int y)
{
    // The pixel centre, shifted by the frame offset and divided by the scale, names a cell of the
    // picture, so buffer position and resolution do not move the grain.
    const quint32 cx = cellIndex(x + 0.5 - geom.offsetX, geom.scale);
    const quint32 cy = cellIndex(y + 0.5 - geom.offsetY, geom.scale);
    return mix32(mix32(seed - cx * 0x72594CBDu) ^ (cy * 0xD8163841u));
}

float signedUnit(quint32 h)
{
    return unit(h) * 2 - 1;
}

FrameBuffer gradientRampFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double b = number(context, "blendWithOriginal", 0);
    // At 100% or more the original wins outright, so the input is returned unchanged.
    if (b >= 100)
        return input;
    const Geom geom = bufferGeom(input, context);
    const QPointF start = bufferPoint(context, "startOfRamp");
    const QPointF end = bufferPoint(context, "endOfRamp");
    const Rgba c0 = colour(context, "startColor", QColor(0, 0, 0, 255));
    const Rgba c1 = colour(context, "endColor", QColor(255, 255, 255, 255));
    const bool radial = whole(context, "rampShape", 0) == 1;
    // Scatter of 0..512 becomes a shift in t of at most ±0.25.
    const float scatter = float(std::clamp(number(context, "rampScatter", 0), 0.0, 512.0) / 512.0 * 0.25);
    const double dx = end.x() - start.x(), dy = end.y() - start.y();
    const double l2 = dx * dx + dy * dy;
    const double length = std::sqrt(l2);
    // When start and end coincide, f stays 0 and every pixel takes the start colour.
    const bool hasLength = l2 > 1e-12;
    const float k = float(std::clamp(b, 0.0, 100.0) / 100.0);
    // Each effect mixes its own constant into the seed, so two effects with the same seed draw
    // different grain.
    const quint32 q0 = mix32(context.seed ^ 0x05E20036u);

    const int width = input.width();
    return eachRow(input, context.cancel, [&](int y, const float* s, float* o) {
        const double py = y + 0.5 - start.y();
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            if (s[3] <= 0) {
                copyPixel(s, o);
                continue;
            }
            double f = 0;
            if (hasLength) {
                const double px = x + 0.5 - start.x();
                // Linear: the projection onto the ramp, e.g. start (0,0) and end (100,0) give
                // pixel x = 50 a value of 50.5 / 100 = 0.505. Radial: the distance from the start
                // divided by the ramp length.
                f = radial ? std::sqrt(px * px + py * py) / length : (px * dx + py * dy) / l2;
            }
            float t = float(std::clamp(f, 0.0, 1.0));
            if (scatter > 0)
                t = std::clamp(t + signedUnit(cellHash(q0, geom, x, y)) * scatter, 0.0f, 1.0f);
            // The ramp alpha times the source alpha, so the ramp fills only where the layer has
            // pixels, with premultiplied colour.
            const float u = ((c1.a - c0.a) * t + c0.a) * s[3];
            const float ramp[4] = {((c1.r - c0.r) * t + c0.r) * u, ((c1.g - c0.g) * t + c0.g) * u,
                                   ((c1.b - c0.b) * t + c0.b) * u, u};
            // k = 0 gives the pure ramp and k = 1 the untouched source.
            for (int c = 0; c < 4; ++c)
                o[c] = ramp[c] + (s[c] - ramp[c]) * k;
        }
    });
}

FrameBuffer fourColorGradientFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const float k = float(opacity(context));
    const Blend mode = blendParam(context, 0);
    if (k <= 0 && mode != Blend::none)
        return input;
    const Geom geom = bufferGeom(input, context);
    static const char* const pointKeys[4] = {"point1", "point2", "point3", "point4"};
    static const char* const colourKeys[4] = {"color1", "color2", "color3", "color4"};
    double px[4], py[4];
    float colours[4][3];
    for (int n = 0; n < 4; ++n) {
        const QPointF p = bufferPoint(context, pointKeys[n]);
        px[n] = p.x();
        py[n] = p.y();
        const Rgba c = colour(context, colourKeys[n], QColor(255, 255, 255, 255));
        colours[n][0] = c.r;
        colours[n][1] = c.g;
        colours[n][2] = c.b;
    }
    // A blend of 100 gives power 1, 50 gives 2, which makes sharper regions, and 200 gives 0.5.
    const double power = 100 / std::clamp(number(context, "blend", 100), 1.0, 10000.0);
    const float jitter = float(std::clamp(number(context, "jitter", 0), 0.0, 100.0) / 100.0 * 0.5);
    // Squared distances are taken as shares of the squared frame diagonal, floored at 1 so that an
    // empty frame cannot divide by zero.
    const double diagonal2 = std::max(geom.frameWidth * geom.frameWidth + geom.frameHeight * geom.frameHeight, 1.0);
    const quint32 q0 = mix32(context.seed ^ 0xF111727Cu);

    const int width = input.width();
    return eachRow(input, context.cancel, [&](int y, const float* s, float* o) {
        double dy2[4];
        for (int n = 0; n < 4; ++n)
            dy2[n] = (y + 0.5 - py[n]) * (y + 0.5 - py[n]);
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            if (s[3] <= 0) {
                copyPixel(s, o);
                continue;
            }
            double d[4];
            double nearest = INFINITY;
            for (int n = 0; n < 4; ++n) {
                const double ex = x + 0.5 - px[n];
                // The 1e-9 keeps a pixel lying exactly on a point from dividing by zero.
                d[n] = (ex * ex + dy2[n]) / diagonal2 + 1e-9;
                nearest = std::min(nearest, d[n]);
            }
            double g[3] = {0, 0, 0}, weights = 0;
            for (int n = 0; n < 4; ++n) {
                // Weights are taken relative to the nearest point, so the largest is 1 and pow
                // cannot overflow; a power of exactly 1 skips pow.
                const double w = power == 1 ? nearest / d[n] : std::pow(nearest / d[n], power);
                weights += w;
                for (int c = 0; c < 3; ++c)
                    g[c] += w * colours[n][c];
            }
            float rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = float(g[c] / weights);
            if (jitter > 0) {
                for (int c = 0; c < 3; ++c) {
                    // Each channel gets its own seed, so the jitter shifts hue and not only
                    // brightness.
                    const quint32 h = cellHash(q0 - quint32(c) * 0x34E54CE1u, geom, x, y);
                    rgb[c] = std::clamp(rgb[c] + signedUnit(h) * jitter, 0.0f, 1.0f);
                }
            }
            const float alpha = s[3];
            Rgba straight{0, 0, 0, 1};
            // A nearly transparent pixel is blended as black rather than divided by a tiny alpha.
            if (alpha > 1e-6f)
                straight = {s[0] / alpha, s[1] / alpha, s[2] / alpha, 1};
            Rgba r;
            blendPixel(mode, straight, rgb, k, r);
            // Premultiplied again by the source alpha, so the layer's shape is kept.
            o[0] = r.r * alpha;
            o[1] = r.g * alpha;
            o[2] = r.b * alpha;
            o[3] = r.a * alpha;
        }
    });
}

} // namespace qv::effects::fx
