/*
 * Two effects built on the layer's alpha. Bevel Alpha blurs the alpha into a plane and reads its
 * slope at each pixel. Pixels facing the light direction have their straight colour mixed towards
 * the light colour, and pixels facing away are darkened. Radial Shadow enlarges the layer about a
 * light point by the projection factor, blurs the result and puts it under the layer: the regular
 * path projects and blurs only alpha for compositeShadow, while Glass Edge projects premultiplied
 * colour pulled towards the shadow colour. radialShadowBounds gives the margin this needs when
 * Resize Layer is on, and a cancelled or failed pass gives an empty buffer.
 */
#include "effects/fx/perspective_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/builders.h"
#include "effects/detail/cancel_flag.h"
#include "effects/detail/row_loop.h"
#include "effects/fx/drop_shadow.h"
#include "effects/fx/framework.h"
#include "effects/fx/gaussian_blur.h"
#include "effects/fx/stylize_p.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using stylize::clampedNumber;
using stylize::number;

namespace {

constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Perspective");
constexpr float kTinyAlpha = 0.000001f;

template <size_t N>
core::EffectDescriptor descriptor(const char* id, const char* name, const core::ParamDescriptor (&params)[N])
{
    return makeDescriptor(id, name, kCategory, detail::paramList(params, qsizetype(N)));
}

std::vector<float> allocatePlane(const FrameBuffer& input)
{
    std::vector<float> plane;
    // A failed allocation gives an empty plane, which callers take as failure and answer with an
    // empty buffer.
    try {
        plane.resize(size_t(input.width()) * size_t(input.height()));
    } catch (const std::bad_alloc&) {
        return {};
    }
    return plane;
}

double projectionGrowth(const EffectContext& context)
{
    // Percent to growth: the default of 10 gives 0.1, and projection then gives 1.1.
    return clampedNumber(context, "projectionDistance", 10, 0, 10000) / 100.0;
}

// The projection factor: how much the shadow is enlarged about the light.
double projection(const EffectContext& context)
{
    return 1.0 + projectionGrowth(context);
}

// Glass Edge: the enlarged layer's colours pulled towards the shadow colour, blurred on all four channels.
FrameBuffer glassEdgeShadow(const FrameBuffer& input, const EffectContext& context, const Rgba& color, float opacity,
                            bool shadowOnly, float influence, const QPointF& light, double factor, double sigma)
{
    const int width = input.width();
    if (detail::isCancelled(context.cancel))
        return {};
    FrameBuffer shadow(width, input.height());
    float* out = shadow.data();
    if (!out)
        return {};
    const double lx = light.x(), ly = light.y(), inverse = 1.0 / factor;
    const bool projected = detail::cancellableRows(input.height(), context.cancel, [&](int y) {
        float* o = out + 4 * qint64(y) * width;
        // Each output pixel reads the layer at its position pulled towards the light by 1 /
        // factor, which enlarges the layer about the light: with the light at x = 100 and a factor
        // of 1.1, output centre 210.5 reads 100 + 110.5 / 1.1, about 200.45.
        const double sy = (y + 0.5 - ly) * inverse + ly;
        for (int x = 0; x < width; ++x, o += 4) {
            const auto s = input.sampleBilinear((x + 0.5 - lx) * inverse + lx, sy);
            // Alpha is held to 0..1 for the matte, while the colour is unpremultiplied by the raw
            // alpha; near-zero alpha counts as colour 0.
            const float m = std::clamp(s[3], 0.0f, 1.0f);
            const float d = s[3] > kTinyAlpha ? 1.0f / s[3] : 0.0f;
            // Influence 1 keeps the layer's colour and 0 gives the shadow colour. The mix is
            // premultiplied by the matte, so the blur weights colour by coverage.
            o[0] = ((s[0] * d - color.r) * influence + color.r) * m;
            o[1] = ((s[1] * d - color.g) * influence + color.g) * m;
            o[2] = ((s[2] * d - color.b) * influence + color.b) * m;
            o[3] = m;
        }
    });
    // All four channels are blurred together, so the colour spreads with the matte.
    if (!projected || !gaussianBlur(out, width, input.height(), 4, sigma, sigma, context.cancel))
        return {};
    const float* in = input.constData();
    const bool composited = detail::cancellableRows(input.height(), context.cancel, [&](int y) {
        for (qint64 i = 4 * qint64(y) * width, last = i + 4 * qint64(width); i < last; i += 4) {
            // Shadow Only scales the blurred shadow by opacity. Otherwise the shadow goes under
            // the layer, weighted by opacity and by how much the layer leaves uncovered (1 minus
            // its alpha held to 0..1).
            if (shadowOnly) {
                for (int c = 0; c < 4; ++c)
                    out[i + c] *= opacity;
            } else {
                const float under = (1.0f - std::clamp(in[i + 3], 0.0f, 1.0f)) * opacity;
                for (int c = 0; c < 4; ++c)
                    out[i + c] = out[i + c] * under + in[i + c];
            }
        }
    });
    if (!composited)
        return {};
    return shadow;
}

} // namespace

FrameBuffer bevelAlphaFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double thickness = clampedNumber(context, "edgeThickness", 2, 0, 2000);
    const float intensity = float(clampedNumber(context, "lightIntensity", 0.4, 0, 1));
    // No thickness or no intensity leaves the input unchanged.
    if (thickness <= 0 || intensity <= 0.0f)
        return input;
    const Rgba light = stylize::colorParam(context, "lightColor", Qt::white);
    double sine, cosine;
    sinCosDegrees(number(context, "lightAngle", -60), sine, cosine);
    // The light direction as a unit vector in image coordinates, with y pointing down: angle 0
    // points up as (0, -1), and the default -60 gives about (-0.866, -0.5), up and to the left.
    const float lx = float(sine), ly = float(-cosine);
    const float target[3] = {light.r, light.g, light.b};

    const int width = input.width(), height = input.height();
    if (detail::isCancelled(context.cancel))
        return {};
    std::vector<float> plane = allocatePlane(input);
    if (plane.empty())
        return {};
    const float* in = input.constData();
    float* blurred = plane.data();
    const bool extracted = detail::cancellableRows(height, context.cancel, [&](int y) {
        for (qint64 i = qint64(y) * width, last = i + width; i < last; ++i)
            blurred[i] = std::clamp(in[4 * i + 3], 0.0f, 1.0f);
    });
    // A blur of half the thickness, at least 0.5, turns the alpha edge into a ramp whose slope the
    // lighting reads.
    const double sigma = std::max(0.5, thickness * 0.5);
    if (!extracted || !gaussianBlur(blurred, width, height, 1, sigma, sigma, context.cancel))
        return {};
    // The gain grows with sigma, offsetting the flatter slopes of a wider blur.
    const float slope = float(sigma * 2.5066);

    FrameBuffer output(width, height);
    float* out = output.data();
    if (!out)
        return {};
    const bool lit = detail::cancellableRows(height, context.cancel, [&](int y) {
        const float* row = blurred + qint64(y) * width;
        // Neighbour rows and columns are clamped at the borders, so border pixels use a one-sided
        // difference at half weight.
        const float* up = blurred + qint64(std::max(y - 1, 0)) * width;
        const float* down = blurred + qint64(std::min(y + 1, height - 1)) * width;
        const float* s = in + 4 * qint64(y) * width;
        float* o = out + 4 * qint64(y) * width;
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            const float a = s[3];
            if (a <= 0.0f) {
                o[0] = o[1] = o[2] = o[3] = 0.0f;
                continue;
            }
            const float gx = (row[std::min(x + 1, width - 1)] - row[std::max(x - 1, 0)]) * 0.5f;
            const float gy = (down[x] - up[x]) * 0.5f;
            // The alpha slope points inwards, so the negated dot product is positive where the
            // edge's outer side faces the light. It is clamped to -1..1 and scaled by intensity:
            // intensity 0.4 and a slope facing the light fully give g = 0.4.
            const float g = std::clamp(-(gx * lx + gy * ly) * slope, -1.0f, 1.0f) * intensity;
            const float d = a > kTinyAlpha ? 1.0f / a : 0.0f;
            for (int c = 0; c < 3; ++c) {
                float v = s[c] * d;
                // A positive g mixes the straight colour towards the light colour by g; a negative
                // g darkens it by the factor 1 + g, which is 0.6 at g = -0.4.
                v = g > 0.0f ? v + (target[c] - v) * g : v * (1.0f + g);
                o[c] = v * a;
            }
            o[3] = a;
        }
    });
    if (!lit)
        return {};
    return output;
}

FrameBuffer radialShadowFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const Rgba color = stylize::colorParam(context, "shadowColor", Qt::black);
    // The shadow colour's alpha scales opacity. With Shadow Only on, zero opacity still goes
    // through the render.
    const float opacity = float(clampedNumber(context, "opacity", 50, 0, 100) / 100) * color.a;
    const bool shadowOnly = context.boolean(QStringLiteral("shadowOnly"), false);
    if (opacity <= 0.0f && !shadowOnly)
        return input;
    const QPointF light = bufferPoint(context, "lightSource");
    const double factor = projection(context);
    // Softness is halved to give the blur's sigma.
    const double sigma = clampedNumber(context, "softness", 0, 0, 20000) * 0.5;
    const int render = stylize::choice(context, "render", 0);
    const float influence = float(clampedNumber(context, "colorInfluence", 0, 0, 100) / 100);
    if (render == 1 && influence > 0.0f)
        return glassEdgeShadow(input, context, color, opacity, shadowOnly, influence, light, factor, sigma);

    const int width = input.width(), height = input.height();
    if (detail::isCancelled(context.cancel))
        return {};
    std::vector<float> plane = allocatePlane(input);
    if (plane.empty())
        return {};
    float* matte = plane.data();
    const double lx = light.x(), ly = light.y(), inverse = 1.0 / factor;
    // The layer is enlarged about the light as in glassEdgeShadow, but only its raw alpha is read
    // into the plane.
    const bool projected = detail::cancellableRows(height, context.cancel, [&](int y) {
        float* row = matte + qint64(y) * width;
        const double sy = (y + 0.5 - ly) * inverse + ly;
        for (int x = 0; x < width; ++x)
            row[x] = input.sampleBilinear((x + 0.5 - lx) * inverse + lx, sy)[3];
    });
    if (!projected || !gaussianBlur(matte, width, height, 1, sigma, sigma, context.cancel))
        return {};
    // The blurred plane serves as the shadow's matte for compositeShadow.
    return compositeShadow(input, plane, color, opacity, shadowOnly, context.cancel);
}

int radialShadowBounds(const EffectContext& context)
{
    // The descriptor stores false; true stands only for a context without the key.
    if (!context.boolean(QStringLiteral("resizeLayer"), true))
        return 0;
    // The negated comparison also treats a NaN opacity as invisible.
    if (!(number(context, "opacity", 50) > 0) && !context.boolean(QStringLiteral("shadowOnly"), false))
        return 0;
    const Geom geom = frameGeom(context);
    const QPointF light = framePoint(context, "lightSource");
    // The projected frame, written with the growth d = P - 1 so that round distances give round edges.
    const double d = projectionGrowth(context);
    const double softness = clampedNumber(context, "softness", 0, 0, 20000);
    const double lx = light.x(), ly = light.y();
    // A frame point x projects to x + (x - lx) * d, so the frame's left edge goes to -lx * d and
    // its right edge to W + (W - lx) * d: a 1000-wide frame with the light at 250 and d = 0.1
    // spans -25 to 1075.
    const int overhang = growthToCover(geom, -lx * d, -ly * d, geom.frameWidth + (geom.frameWidth - lx) * d,
                                       geom.frameHeight + (geom.frameHeight - ly) * d);
    const int reach = blurRadius(softness * 0.5);
    // The margin is the blur's reach, plus the smaller of the projected overhang and the
    // geometry's growth cap (at least 1), plus one pixel.
    return std::min(reach + std::max(1, growthCap(geom)), overhang + reach) + 1;
}

void registerPerspectiveEffects()
{
    const core::ParamDescriptor bevelParams[] = {
        pixelParam("edgeThickness", QT_TRANSLATE_NOOP("qv::effects", "Edge Thickness"), 2, 0, 200, 0, 10, 2),
        angleParam("lightAngle", QT_TRANSLATE_NOOP("qv::effects", "Light Angle"), -60),
        colorParam("lightColor", QT_TRANSLATE_NOOP("qv::effects", "Light Color"), QColor(255, 255, 255, 255)),
        floatParam("lightIntensity", QT_TRANSLATE_NOOP("qv::effects", "Light Intensity"), 0.4, 0, 1, 0, 1, 2, ""),
    };
    registerEffect(descriptor("fy.bevelAlpha", QT_TRANSLATE_NOOP("qv::effects", "Bevel Alpha"), bevelParams),
                   bevelAlphaFx, nullptr);

    const core::ParamDescriptor shadowParams[] = {
        colorParam("shadowColor", QT_TRANSLATE_NOOP("qv::effects", "Shadow Color"), QColor(0, 0, 0, 255)),
        percentParam("opacity", QT_TRANSLATE_NOOP("qv::effects", "Opacity"), 50, 0, 100, 0, 100),
        pointParam("lightSource", QT_TRANSLATE_NOOP("qv::effects", "Light Source"), 0.25, 0.25),
        floatParam("projectionDistance", QT_TRANSLATE_NOOP("qv::effects", "Projection Distance"), 10, 0, 1000, 0, 100,
                   1, ""),
        pixelParam("softness", QT_TRANSLATE_NOOP("qv::effects", "Softness"), 0, 0, 1000, 0, 100, 1),
        // The render modes are stored by index and shown untranslated.
        choiceParam("render", QT_TRANSLATE_NOOP("qv::effects", "Render"),
                    QStringList{QStringLiteral("Regular"), QStringLiteral("Glass Edge")}, 0),
        percentParam("colorInfluence", QT_TRANSLATE_NOOP("qv::effects", "Color Influence"), 0, 0, 100, 0, 100),
        boolParam("shadowOnly", QT_TRANSLATE_NOOP("qv::effects", "Shadow Only"), false),
        boolParam("resizeLayer", QT_TRANSLATE_NOOP("qv::effects", "Resize Layer"), false),
    };
    registerEffect(descriptor("fy.radialShadow", QT_TRANSLATE_NOOP("qv::effects", "Radial Shadow"), shadowParams),
                   radialShadowFx, radialShadowBounds);
}

} // namespace qv::effects::fx
