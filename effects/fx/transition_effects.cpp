/*
 * Implements the Transition effects (Linear Wipe, Radial Wipe, Block Dissolve and Venetian Blinds)
 * and registers them. Each render first calls transitionEnds, which handles 0 % and 100 %
 * completion on its own. Otherwise the render passes wipe a per-pixel function that returns a
 * value clamped to 0..1 for each pixel centre. In Linear Wipe, Radial Wipe and Block Dissolve that
 * value falls as completion rises. wipeRows hands row-wise work to generate_detail::eachRow
 * together with the context's cancel flag.
 */
#include "effects/fx/transition_effects.h"

#include "core/effect_context.h"
#include "effects/detail/builders.h"
#include "effects/fx/framework.h"
#include "effects/fx/generate_p.h"
#include "effects/fx/noise.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::effects::fx {

namespace {

constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Transition");
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double number(const core::EffectContext& context, const char* key, double defaultValue)
{
    return detail::paramDouble(context, key, defaultValue);
}

core::FrameBuffer linearWipeFx(const core::FrameBuffer& input, const core::EffectContext& context)
{
    double completion = 0;
    core::FrameBuffer result;
    if (transitionEnds(input, context, completion, result))
        return result;
    double s = 0, c = 0;
    // A wipeAngle of 90 gives s = 1 and c ≈ 0, so d is measured along +x. dy = -c turns the angle
    // into y-down buffer space.
    sinCosDegrees(number(context, "wipeAngle", 90), s, c);
    const double dy = c == 0.0 ? 0.0 : -c;
    const double f = std::max(number(context, "feather", 0), 0.0);
    const Geom geom = bufferGeom(input, context);
    const double W = geom.frameWidth, H = geom.frameHeight;
    // Projecting the frame's four corners onto the direction gives the range the edge must cross.
    const double corners[] = {0.0, W * s, H * dy, W * s + H * dy};
    const double lo = *std::min_element(std::begin(corners), std::end(corners));
    const double hi = *std::max_element(std::begin(corners), std::end(corners));
    // From one feather width before the first corner at 0 % to the last corner at 100 %.
    const double edge = (lo - f) + (hi - (lo - f)) * completion;
    // Below one pixel of feather, the ramp stays one pixel wide and the bias centres it on the
    // edge. Example: feather 0, angle 90, width 100 and no offset at 50 %: the edge is 50, so
    // pixel x = 49 gives 0 and x = 50 gives 1.
    const double invF = 1.0 / std::max(f, 1.0);
    const double bias = f < 1.0 ? (1.0 - f) / 2.0 : 0.0;
    // Adds the half-pixel to reach the pixel centre and moves from buffer to layer-picture
    // coordinates.
    const double ox = 0.5 - geom.offsetX, oy = 0.5 - geom.offsetY;
    return wipe(input, context, [&](int x, int y) {
        const double d = (x + ox) * s + (y + oy) * dy - edge;
        return std::clamp(d * invF + bias, 0.0, 1.0);
    });
}

core::FrameBuffer radialWipeFx(const core::FrameBuffer& input, const core::EffectContext& context)
{
    double completion = 0;
    core::FrameBuffer result;
    if (transitionEnds(input, context, completion, result))
        return result;
    // The centre is compared directly with buffer pixel centres.
    const QPointF centre = bufferPoint(context, "wipeCenter");
    const double cx = centre.x(), cy = centre.y();
    // fmod keeps the start angle within ±360° before it is converted to radians.
    const double a0 = std::fmod(number(context, "startAngle", 0), 360.0) * std::numbers::pi / 180.0;
    const int mode = int(std::clamp(number(context, "wipe", 0), 0.0, 2.0));
    // The feather is at least 1 pixel, so covered / F never divides by zero.
    const double F = std::max(number(context, "feather", 0), 1.0);
    const bool both = mode == 2;
    // In Both mode each side sweeps half as far, so together they cover the full turn at 100 %.
    const double sweep = both ? completion * std::numbers::pi : completion * kTwoPi;
    const double v = both ? 0.0 : sweep / 2.0;
    return wipe(input, context, [&](int x, int y) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double r = std::sqrt(dx * dx + dy * dy);
        // The angle is measured from straight up, growing toward +x, and is then wrapped into
        // 0..2π. Counterclockwise mirrors it.
        double theta = std::atan2(dx, -dy) - a0;
        theta -= kTwoPi * std::floor(theta / kTwoPi);
        if (mode == 1)
            theta = kTwoPi - theta;
        // Everything is measured as arc length at radius r, so the feather is F pixels wide along
        // the circle at any distance from the centre.
        const double hi = sweep * r;
        const double lo = both ? -hi : 0.0;
        const double circle = kTwoPi * r;
        double a = theta * r;
        // The far half counts as negative so that the interval can reach back past the start.
        if (theta > std::numbers::pi + v)
            a -= circle;
        // The F-wide window around the pixel is overlapped with the swept interval, including
        // copies one turn away, and the covered share is what gets wiped. Example: Clockwise at 25
        // %, feather 1, start 0: a pixel 100 to the right of the centre has theta π/2 and a = hi ≈
        // 157.08, so half its window is covered and it returns 0.5.
        double covered = 0.0;
        for (const double p : {a - circle, a, a + circle})
            covered += std::max(0.0, std::min(hi, p + F / 2) - std::max(lo, p - F / 2));
        return 1.0 - std::min(covered / F, 1.0);
    });
}

core::FrameBuffer blockDissolveFx(const core::FrameBuffer& input, const core::EffectContext& context)
{
    double completion = 0;
    core::FrameBuffer result;
    if (transitionEnds(input, context, completion, result))
        return result;
    const Geom geom = bufferGeom(input, context);
    // Block sizes are in layer pixels and are scaled to the buffer.
    const double bw = std::max(number(context, "blockWidth", 1), 1.0) * geom.scale;
    const double bh = std::max(number(context, "blockHeight", 1), 1.0) * geom.scale;
    const double f = std::clamp(number(context, "feather", 0), 0.0, 100.0) / 100.0;
    // Soft edges apply only when a block is wider or taller than one buffer pixel.
    const bool soft = context.boolean(QStringLiteral("softEdges"), true) && (bw > 1 || bh > 1);
    const quint32 seed = mix32(context.seed ^ 0x4ba8dfb7u);
    // The threshold runs from -f at 0 % to 1 at 100 %, so with feather a block fades over a value
    // span of f. Example: f = 0.2 at 50 % gives a threshold of 0.4, and a block valued 0.5 returns
    // 0.5.
    const double threshold = (f + 1) * completion - f;
    int n = 1;
    // The supersampling count is about 1/scale on reduced buffers, raised to put two samples
    // across the smallest block, and capped at 4. Example: scale 0.5 with block size 1 gives bw
    // 0.5, so n is 4 and each pixel averages 16 samples.
    if (geom.scale < 1)
        n = std::clamp(int(std::lround(1 / geom.scale)), 1, 4);
    const double smallest = std::min(bw, bh);
    // Blocks narrower than two pixels are antialiased.
    if (smallest < 2)
        n = std::max(n, std::clamp(int(std::ceil(2 / smallest)), 1, 4));
    const double invN = 1.0 / n;
    const float share = float(invN * invN);
    // Each block's value comes from the seeded lattice, shifted up by 1 and halved.
    const auto value = [seed](double i, double j) {
        return (latticeValue(int(i), int(j), 0, seed, 0, 0, false) + 1.0f) * 0.5f;
    };
    return wipe(input, context, [&](int x, int y) {
        float sum = 0.0f;
        for (int b = 0; b < n; ++b) {
            const double uy = ((b + 0.5) * invN + y - geom.offsetY) / bh;
            for (int a = 0; a < n; ++a) {
                const double ux = ((a + 0.5) * invN + x - geom.offsetX) / bw;
                float v;
                if (soft) {
                    // Soft mode interpolates between the values of neighbouring blocks at their
                    // centres, stretches the result by 1.6 around 0.5 and holds it just below 1.
                    const double i = std::floor(ux - 0.5), j = std::floor(uy - 0.5);
                    const float tx = float(ux - 0.5 - i), ty = float(uy - 0.5 - j);
                    const float v00 = value(i, j), v10 = value(i + 1, j);
                    const float v01 = value(i, j + 1), v11 = value(i + 1, j + 1);
                    const float top = v00 + (v10 - v00) * tx;
                    const float bottom = v01 + (v11 - v01) * tx;
                    v = std::clamp((top + (bottom - top) * ty - 0.5f) * 1.6f + 0.5f, 0.0f, 0.999999f);
                } else {
                    // Hard mode uses the block's own value. Without feather, a sample stays while
                    // its value is at least the completion.
                    v = value(std::floor(ux), std::floor(uy));
                }
                if (f > 0)
                    sum += float(std::clamp((v - threshold) / f, 0.0, 1.0));
                else
                    sum += v >= completion ? 1.0f : 0.0f;
            }
        }
        // share is 1/n², so the n × n samples are averaged.
        return sum * share;
    });
}

core::FrameBuffer venetianBlindsFx(const core::FrameBuffer& input, const core::EffectContext& context)
{
    double completion = 0;
    core::FrameBuffer result;
    if (transitionEnds(input, context, completion, result))
        return result;
    const Geom geom = bufferGeom(input, context);
    double s = 0, c = 0;
    sinCosDegrees(number(context, "direction", 0), s, c);
    const double w = std::max(number(context, "width", 20), 1.0);
    // filter is the feather plus one pixel.
    const double filter = std::max(number(context, "feather", 0), 0.0) + 1;
    const double ox = 0.5 - geom.offsetX, oy = 0.5 - geom.offsetY;
    return wipe(input, context, [&](int x, int y) {
        // Position along (s, c) from the layer picture's corner. Example: at 50 % with width 20,
        // the third and fourth arguments are 0 and 10.
        return 1.0 - stripeCoverage((x + ox) * s + (y + oy) * c, w, 0, w * completion, filter);
    });
}

// The first parameter of every transition: a 0..100 percentage that defaults to 0.
core::ParamDescriptor completionParam()
{
    return percentParam("transitionCompletion", QT_TRANSLATE_NOOP("qv::effects", "Transition Completion"), 0, 0, 100, 0,
                        100);
}

void registerTransition(const char* id, const char* name, const QList<core::ParamDescriptor>& params, FxRender render)
{
    registerEffect(makeDescriptor(id, name, kCategory, params), std::move(render), nullptr);
}

} // namespace

// Completion is a percentage held to 0..100 and returned as 0..1. A null input or 0 % returns the
// input, and 100 % returns a new buffer of the input's size. Otherwise it returns false, with
// completion strictly between 0 and 1.
bool transitionEnds(const core::FrameBuffer& input, const core::EffectContext& context, double& completion,
                    core::FrameBuffer& result)
{
    completion = std::clamp(number(context, "transitionCompletion", 0), 0.0, 100.0) / 100.0;
    if (input.isNull() || completion <= 0) {
        result = input;
        return true;
    }
    if (completion >= 1) {
        result = core::FrameBuffer(input.width(), input.height());
        return true;
    }
    return false;
}

// Rows are processed through generate_detail::eachRow with the context's cancel flag.
core::FrameBuffer wipeRows(const core::FrameBuffer& input, const core::EffectContext& context, const WipeRow& row)
{
    return generate_detail::eachRow(input, context.cancel, row);
}

void registerTransitionEffects()
{
    registerTransition("fy.linearWipe", QT_TRANSLATE_NOOP("qv::effects", "Linear Wipe"),
                       {
                           completionParam(),
                           angleParam("wipeAngle", QT_TRANSLATE_NOOP("qv::effects", "Wipe Angle"), 90),
                           pixelParam("feather", QT_TRANSLATE_NOOP("qv::effects", "Feather"), 0, 0, 32000, 0, 500, 1),
                       },
                       linearWipeFx);
    registerTransition(
        "fy.radialWipe", QT_TRANSLATE_NOOP("qv::effects", "Radial Wipe"),
        {
            completionParam(),
            angleParam("startAngle", QT_TRANSLATE_NOOP("qv::effects", "Start Angle"), 0),
            pointParam("wipeCenter", QT_TRANSLATE_NOOP("qv::effects", "Wipe Center"), 0.5, 0.5),
            // Option names stay in English, as in stored projects and scripts.
            choiceParam("wipe", QT_TRANSLATE_NOOP("qv::effects", "Wipe"),
                        {QStringLiteral("Clockwise"), QStringLiteral("Counterclockwise"), QStringLiteral("Both")}, 0),
            pixelParam("feather", QT_TRANSLATE_NOOP("qv::effects", "Feather"), 0, 0, 500, 0, 100, 1),
        },
        radialWipeFx);
    registerTransition(
        "fy.blockDissolve", QT_TRANSLATE_NOOP("qv::effects", "Block Dissolve"),
        {
            completionParam(),
            floatParam("blockWidth", QT_TRANSLATE_NOOP("qv::effects", "Block Width"), 1, 1, 4000, 1, 100, 1, ""),
            floatParam("blockHeight", QT_TRANSLATE_NOOP("qv::effects", "Block Height"), 1, 1, 4000, 1, 100, 1, ""),
            floatParam("feather", QT_TRANSLATE_NOOP("qv::effects", "Feather"), 0, 0, 100, 0, 100, 1, ""),
            boolParam("softEdges", QT_TRANSLATE_NOOP("qv::effects", "Soft Edges (Best Quality)"), true),
        },
        blockDissolveFx);
    registerTransition("fy.venetianBlinds", QT_TRANSLATE_NOOP("qv::effects", "Venetian Blinds"),
                       {
                           completionParam(),
                           angleParam("direction", QT_TRANSLATE_NOOP("qv::effects", "Direction"), 0),
                           pixelParam("width", QT_TRANSLATE_NOOP("qv::effects", "Width"), 20, 1, 32000, 1, 200, 1),
                           pixelParam("feather", QT_TRANSLATE_NOOP("qv::effects", "Feather"), 0, 0, 32000, 0, 100, 1),
                       },
                       venetianBlindsFx);
}

} // namespace qv::effects::fx
