/*
 * Implements the matte effects and the Grow Bounds utility effect, and registers all four with the
 * effect registry. Each render function reads its parameters from the effect context and returns
 * the input untouched when the settings change nothing. Otherwise it works on a float alpha plane
 * taken from the input, then writes the plane back through replaceAlpha or draws it as a grey
 * picture. Every effect except Set Matte has a bounds function that reports how many pixels it can
 * reach beyond the layer. Allocation failures and cancellation both end in an empty frame buffer.
 */
#include "effects/detail/matte_utility_effects.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/alpha_plane.h"
#include "effects/detail/builders.h"
#include "effects/detail/cancel_flag.h"
#include "effects/detail/color_functions.h"
#include "effects/detail/color_map.h"
#include "effects/detail/distance_field.h"
#include "effects/detail/layer_sampler.h"
#include "effects/detail/line_filter.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <new>

namespace qv::effects::detail {

// A stage is active when it blurs (softness of at least 0.001), moves the threshold (nonzero
// choke) or narrows the ramp (gray level softness below 1). At choke 0 and softness 1 the mapping
// is (v − 0.5) / 1 + 0.5 = v, so such a stage would change no value inside 0..1.
bool MatteChokerStage::isActive() const
{
    return !(geometricSoftness < 0.001 && std::abs(choke) < 1e-6 && grayLevelSoftness >= 1.0);
}

MatteChokerSettings matteChokerSettings(const core::EffectContext& context)
{
    // Reads one stage from its three parameter keys. The gray level softness arrives as a
    // percentage and is stored as a fraction, so 10 becomes 0.1.
    const auto stage = [&context](const char* softness, double softnessDefault, const char* choke, double chokeDefault,
                                  const char* gray, double grayDefault) {
        MatteChokerStage s;
        s.geometricSoftness = std::clamp(paramDouble(context, softness, softnessDefault), 0.0, 10000.0);
        s.choke = std::clamp(paramDouble(context, choke, chokeDefault), -127.0, 127.0);
        s.grayLevelSoftness = std::clamp(paramDouble(context, gray, grayDefault), 0.0, 100.0) / 100.0;
        return s;
    };
    MatteChokerSettings settings;
    // These defaults match the parameter defaults registered for Matte Choker, so stage 1 is
    // active out of the box and stage 2 (softness 0, choke 0, 100%) is not.
    settings.stages[0] = stage("geometricSoftness1", 4, "choke1", 75, "grayLevelSoftness1", 10);
    settings.stages[1] = stage("geometricSoftness2", 0, "choke2", 0, "grayLevelSoftness2", 100);
    settings.iterations = std::clamp(context.integer(QStringLiteral("iterations"), 1), 1, 10);
    return settings;
}

namespace {

using core::EffectContext;
using core::FrameBuffer;

constexpr const char* kMatte = QT_TRANSLATE_NOOP("qv::effects", "Matte");
constexpr const char* kUtility = QT_TRANSLATE_NOOP("qv::effects", "Utility");

// A plane or buffer that cannot be allocated makes the effect give up with an empty result.
template <typename Render> FrameBuffer outOfMemoryIsEmpty(Render&& render)
{
    try {
        return render();
    } catch (const std::bad_alloc&) {
        // Only std::bad_alloc is caught here; any other exception still leaves the render
        // function.
        return {};
    }
}

// The renderer and the bounds function both call this, so they always see the same clamped choke.
double simpleChoke(const EffectContext& context)
{
    return std::clamp(paramDouble(context, "chokeMatte", 0.0), -10000.0, 10000.0);
}

FrameBuffer simpleChoker(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double choke = simpleChoke(context);
    const int view = std::clamp(context.integer(QStringLiteral("view"), 0), 0, 1);
    // With no choke, the Final Output view changes nothing. The Matte view still renders, to show
    // the alpha as grey.
    if (std::abs(choke) <= 0.001 && view == 0)
        return input;
    return outOfMemoryIsEmpty([&]() -> FrameBuffer {
        const int width = input.width();
        const int height = input.height();
        std::vector<float> alpha = alphaPlane(input);
        // An empty plane ends the effect with an empty buffer.
        if (alpha.empty())
            return {};
        // A choke within ±0.001 is skipped, so the Matte view of such a setting shows the input's
        // own alpha.
        if (std::abs(choke) > 0.001) {
            // The buffer's border counts as outside, so an opaque layer is choked from its edges as well.
            if (!chokeMatteInPlace(alpha, width, height, choke, true, context.cancel))
                return {};
        }
        if (view == 0)
            return replaceAlpha(input, alpha, std::max(-0.5 * choke, 1.0), context.cancel);
        // In the Matte view each pixel becomes opaque grey at its clamped alpha, so alpha 0.3
        // gives (0.3, 0.3, 0.3, 1).
        FrameBuffer output(input.size());
        float* target = output.data();
        if (!target)
            return {};
        core::parallelRows(height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                // A worker that sees the flag abandons its remaining rows. The check after the
                // loop then discards the partly written output.
                if (isCancelled(context.cancel))
                    return;
                const std::size_t first = std::size_t(y) * std::size_t(width);
                float* out = target + first * 4;
                for (std::size_t i = first; i < first + std::size_t(width); ++i, out += 4) {
                    const float v = std::clamp(alpha[i], 0.0f, 1.0f);
                    out[0] = out[1] = out[2] = v;
                    out[3] = 1.0f;
                }
            }
        });
        if (isCancelled(context.cancel))
            return {};
        return output;
    });
}

int simpleChokerBounds(const EffectContext& context)
{
    const double choke = simpleChoke(context);
    // Only a negative choke lets the result reach past the layer. Choke −2.3 reports ceil(2.3) + 1
    // = 4 pixels; a zero or positive choke reports 0.
    return choke < -0.001 ? int(std::ceil(-choke)) + 1 : 0;
}

FrameBuffer matteChoker(const FrameBuffer& input, const EffectContext& context)
{
    const MatteChokerSettings settings = matteChokerSettings(context);
    if (input.isNull() || (!settings.stages[0].isActive() && !settings.stages[1].isActive()))
        return input;
    // Checked before the alpha plane is allocated, so a render that is already cancelled costs
    // nothing.
    if (isCancelled(context.cancel))
        return {};
    return outOfMemoryIsEmpty([&]() -> FrameBuffer {
        const int width = input.width();
        const int height = input.height();
        std::vector<float> alpha = alphaPlane(input);
        if (alpha.empty())
            return {};
        // Each iteration runs stage 1 and then stage 2 on the plane the previous pass left,
        // skipping inactive stages.
        for (int i = 0; i < settings.iterations; ++i) {
            for (const MatteChokerStage& stage : settings.stages) {
                if (!stage.isActive())
                    continue;
                // The blur radius is half the geometric softness. A false return ends the effect
                // with an empty result.
                if (!blurPlane(alpha, width, height, stage.geometricSoftness / 2.0, false, context.cancel))
                    return {};
                // Choke -127..127 moves the threshold from 0 to 1.
                const float threshold = float(stage.choke / 254.0 + 0.5);
                // Values map linearly around the threshold on a ramp as wide as the softness. With
                // choke 75 the threshold is 75/254 + 0.5 ≈ 0.795, and at 10% softness 0.8 becomes
                // (0.8 − 0.795)/0.1 + 0.5 ≈ 0.55, while 0.745 and below become 0. The 0.001 floor
                // keeps the division finite.
                const float softness = float(std::max(0.001, stage.grayLevelSoftness));
                float* values = alpha.data();
                core::parallelRows(height, [&](int begin, int end) {
                    // The row bounds are widened to qint64 before they are multiplied by width, so
                    // the pixel index of a large frame cannot overflow int.
                    for (qint64 p = qint64(begin) * width; p < qint64(end) * width; ++p)
                        values[p] = std::clamp((values[p] - threshold) / softness + 0.5f, 0.0f, 1.0f);
                });
            }
        }
        // This is the larger of the two stages' blur radii, and at least 1. With the defaults it
        // is max(2, 0, 1) = 2.
        const double sigma =
            std::max({settings.stages[0].geometricSoftness / 2.0, settings.stages[1].geometricSoftness / 2.0, 1.0});
        return replaceAlpha(input, alpha, sigma, context.cancel);
    });
}

int matteChokerBounds(const EffectContext& context)
{
    const MatteChokerSettings settings = matteChokerSettings(context);
    // Each active stage's blur can carry the matte as far as its Gaussian margin. Every iteration
    // blurs again, so the sum is scaled by the iteration count: margins of 6 and 0 over 3
    // iterations report 18.
    int reach = 0;
    for (const MatteChokerStage& stage : settings.stages) {
        if (stage.isActive())
            reach += gaussianLineFilter(stage.geometricSoftness / 2.0).margin();
    }
    return reach * settings.iterations;
}

FrameBuffer setMatte(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Indices follow the Use For Matte options. Indices 0..7 read a component of the matte source
    // through channelValue, 8 (Full) gives 1, 9 (Half) gives 0.5 and 10 (Off) gives 0.
    const int channel = std::clamp(context.integer(QStringLiteral("useForMatte"), 3), 0, 10);
    const bool invert = context.boolean(QStringLiteral("invertMatte"), false);
    const bool composite = context.boolean(QStringLiteral("compositeMatteWithOriginal"), true);
    const bool premultiply = context.boolean(QStringLiteral("premultiplyMatteLayer"), true);
    const bool stretch = context.boolean(QStringLiteral("stretchMatteToFit"), true);
    // The matte comes from the layer given by takeMatteFromLayer. When usesOwnInput is set, each
    // pixel's own values are used instead of a sample.
    const LayerSampler matte(context.layers.value(QStringLiteral("takeMatteFromLayer")), input, context, stretch);
    return outOfMemoryIsEmpty([&] {
        return mapPixel(input, context, [&](float r, float g, float b, float a, int x, int y) {
            float m = channel == 8 ? 1.0f : (channel == 9 ? 0.5f : 0.0f);
            if (channel < 8) {
                const std::array<float, 4> source =
                    matte.usesOwnInput ? std::array<float, 4>{r, g, b, a} : matte.sample(x, y);
                m = channelValue(channel, source.data());
                // Premultiplying scales the value by the source alpha, so red 0.8 at alpha 0.5
                // gives 0.4. The alpha channel itself is not scaled again.
                if (premultiply && channel != 3)
                    m *= source[3];
                m = std::clamp(m, 0.0f, 1.0f);
            }
            // Inversion comes after clamping and before compositing. A value of 0.4 inverts to 0.6
            // and, over an input alpha of 0.5, ends as 0.3.
            if (invert)
                m = 1.0f - m;
            if (composite)
                m *= a;
            // Colour passes through unchanged; only alpha is replaced.
            return std::array<float, 4>{r, g, b, m};
        });
    });
}

// Grow Bounds leaves every pixel as it is. Its only effect is the reach that growBoundsReach
// reports.
FrameBuffer growBounds(const FrameBuffer& input, const EffectContext&)
{
    return input;
}

int growBoundsReach(const EffectContext& context)
{
    // Fractional pixels round up, so 2.5 reports 3.
    return int(std::ceil(std::clamp(paramDouble(context, "pixels", 0.0), 0.0, 10000.0)));
}

} // namespace

void registerMatteUtilityEffects()
{
    // Each add call pairs a descriptor (id, label, category, parameters) with a render function
    // and a bounds function.
    auto& registry = EffectRegistry::instance();
    registry.add(
        makeDescriptor(
            "fy.simpleChoker", QT_TRANSLATE_NOOP("qv::effects", "Simple Choker"), kMatte,
            {choiceParam("view", QT_TRANSLATE_NOOP("qv::effects", "View"),
                         {QT_TRANSLATE_NOOP("qv::effects", "Final Output"), QT_TRANSLATE_NOOP("qv::effects", "Matte")},
                         0),
             pixelParam("chokeMatte", QT_TRANSLATE_NOOP("qv::effects", "Choke Matte"), 0, -100, 100, -10, 10, 2)},
            true),
        simpleChoker, simpleChokerBounds);
    registry.add(
        makeDescriptor(
            "fy.matteChoker", QT_TRANSLATE_NOOP("qv::effects", "Matte Choker"), kMatte,
            {pixelParam("geometricSoftness1", QT_TRANSLATE_NOOP("qv::effects", "Geometric Softness 1"), 4, 0, 100, 0,
                        10, 1),
             floatParam("choke1", QT_TRANSLATE_NOOP("qv::effects", "Choke 1"), 75, -127, 127, -127, 127, 0, "", false),
             percentParam("grayLevelSoftness1", QT_TRANSLATE_NOOP("qv::effects", "Gray Level Softness 1"), 10, 0, 100,
                          0, 100),
             pixelParam("geometricSoftness2", QT_TRANSLATE_NOOP("qv::effects", "Geometric Softness 2"), 0, 0, 100, 0,
                        10, 1),
             floatParam("choke2", QT_TRANSLATE_NOOP("qv::effects", "Choke 2"), 0, -127, 127, -127, 127, 0, "", false),
             percentParam("grayLevelSoftness2", QT_TRANSLATE_NOOP("qv::effects", "Gray Level Softness 2"), 100, 0, 100,
                          0, 100),
             intParam("iterations", QT_TRANSLATE_NOOP("qv::effects", "Iterations"), 1, 1, 10, 1, 5)},
            true),
        matteChoker, matteChokerBounds);
    // Set Matte is registered with an empty bounds function, unlike the other three.
    registry.add(
        makeDescriptor(
            "fy.setMatte", QT_TRANSLATE_NOOP("qv::effects", "Set Matte"), kMatte,
            {layerParam("takeMatteFromLayer", QT_TRANSLATE_NOOP("qv::effects", "Take Matte From Layer")),
             choiceParam(
                 "useForMatte", QT_TRANSLATE_NOOP("qv::effects", "Use For Matte"),
                 {QT_TRANSLATE_NOOP("qv::effects", "Red Channel"), QT_TRANSLATE_NOOP("qv::effects", "Green Channel"),
                  QT_TRANSLATE_NOOP("qv::effects", "Blue Channel"), QT_TRANSLATE_NOOP("qv::effects", "Alpha Channel"),
                  QT_TRANSLATE_NOOP("qv::effects", "Luminance"), QT_TRANSLATE_NOOP("qv::effects", "Hue"),
                  QT_TRANSLATE_NOOP("qv::effects", "Lightness"), QT_TRANSLATE_NOOP("qv::effects", "Saturation"),
                  QT_TRANSLATE_NOOP("qv::effects", "Full"), QT_TRANSLATE_NOOP("qv::effects", "Half"),
                  QT_TRANSLATE_NOOP("qv::effects", "Off")},
                 3),
             boolParam("invertMatte", QT_TRANSLATE_NOOP("qv::effects", "Invert Matte"), false),
             // Kept for stored projects: the renderer already fits the other layer to this one.
             boolParam("stretchMatteToFit",
                       QT_TRANSLATE_NOOP("qv::effects", "If Layer Sizes Differ: Stretch Matte to Fit"), true),
             boolParam("compositeMatteWithOriginal", QT_TRANSLATE_NOOP("qv::effects", "Composite Matte with Original"),
                       true),
             boolParam("premultiplyMatteLayer", QT_TRANSLATE_NOOP("qv::effects", "Premultiply Matte Layer"), true)},
            false),
        setMatte, {});
    registry.add(
        makeDescriptor("fy.growBounds", QT_TRANSLATE_NOOP("qv::effects", "Grow Bounds"), kUtility,
                       {pixelParam("pixels", QT_TRANSLATE_NOOP("qv::effects", "Pixels"), 0, 0, 2000, 0, 200, 0)}, true),
        growBounds, growBoundsReach);
}

} // namespace qv::effects::detail
