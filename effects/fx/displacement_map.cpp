/*
 * Moves each pixel of a layer by amounts read from a channel of a second layer's picture, which
 * the renderer supplies in context.layers under kMapKey. axes reads which channel drives each
 * direction and how far. displacementMapFx returns the input untouched when nothing could move.
 * Otherwise it packs the settings into a DisplacementMapping and lets warp resample the input
 * through it. displacementMapBounds reports how far the output may grow beyond the frame when
 * Expand Output is on. registerDisplacementMap declares the parameters, whose option indices are
 * the integers the other two functions read.
 */
#include "effects/fx/displacement_map.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/fx/distort_p.h"
#include "effects/fx/framework.h"
#include "effects/fx/sampler.h"
#include "effects/fx/warp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qv::effects::fx {

namespace {

using core::EffectContext;
using core::FrameBuffer;

const QString kMapKey = QStringLiteral("displacementMapLayer");

// The defaults match the registered parameter defaults: Red for horizontal, Green for vertical,
// and 5 for each maximum.
struct Axes
{
    int horizontalChannel = 0;
    double horizontalMax = 5;
    int verticalChannel = 1;
    double verticalMax = 5;

    // Channel indices above 8 (9 and 10, "Half" and "Off" in the registered list) and a zero
    // maximum both mean this axis never moves.
    bool horizontalMoves() const { return horizontalChannel <= 8 && horizontalMax != 0; }
    bool verticalMoves() const { return verticalChannel <= 8 && verticalMax != 0; }
};

// Maxima as stored, so a value that is not finite can be refused rather than read as the default.
Axes axes(const EffectContext& context)
{
    Axes a;
    a.horizontalChannel = context.integer(QStringLiteral("useForHorizontalDisplacement"), 0);
    a.horizontalMax = context.number(QStringLiteral("maxHorizontalDisplacement"), 5);
    a.verticalChannel = context.integer(QStringLiteral("useForVerticalDisplacement"), 1);
    a.verticalMax = context.number(QStringLiteral("maxVerticalDisplacement"), 5);
    return a;
}

FrameBuffer displacementMapFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // The renderer hands the map over already scaled to this layer and cut to the input buffer, so the map's
    // picture starts at the frame's corner of that buffer; placing it on the frame again would shift it once an
    // earlier effect grew the buffer.
    const FrameBuffer map = context.layers.value(kMapKey);
    const Axes a = axes(context);
    // The input is returned as it is when the map is null or empty, when a maximum is not finite,
    // or when neither axis would move.
    if (map.isNull() || map.width() == 0 || map.height() == 0 || !std::isfinite(a.horizontalMax) ||
        !std::isfinite(a.verticalMax) || (!a.horizontalMoves() && !a.verticalMoves()))
        return input;
    const FrameRect frame = frameRect(input, context);
    // Negated comparisons also refuse NaN sizes.
    if (!(frame.w > 0) || !(frame.h > 0))
        return input;
    // The behaviour integer is the index in the registered list: 0 Center Map, 1 Stretch Map to
    // Fit, 2 Tile Map. The mapping holds a pointer to the local map, which stays valid only until
    // warp below returns.
    const DisplacementMapping mapping{context.integer(QStringLiteral("displacementMapBehavior"), 0),
                                      frame,
                                      &map,
                                      frame.x0,
                                      frame.y0,
                                      frame.w,
                                      frame.h,
                                      a.horizontalChannel,
                                      a.horizontalMax,
                                      a.verticalChannel,
                                      a.verticalMax};
    // Wrapping tiles within the frame, so what leaves one side comes in on the other; a tiling sampler has no levels.
    const bool wrap = context.boolean(QStringLiteral("wrapPixelsAround"), false);
    // Without wrapping, samples taken outside the input read as transparent.
    const Sampler sampler(input, wrap ? Sampler::tile : Sampler::transparent, wrap ? roundedFrame(frame) : QRect());
    // warp gets 4 as its sampling argument, as transformFx does for non-trivial mappings, and full
    // opacity.
    return warp(input, context, sampler, 4, 1.0f, mapping);
}

int displacementMapBounds(const EffectContext& context)
{
    // Wrapped pixels stay inside the frame, so only an expanding, non-wrapping setup can need
    // growth.
    if (!context.boolean(QStringLiteral("expandOutput"), true) ||
        context.boolean(QStringLiteral("wrapPixelsAround"), false))
        return 0;
    const FrameBuffer map = context.layers.value(kMapKey);
    if (map.isNull() || map.width() == 0 || map.height() == 0)
        return 0;
    const Axes a = axes(context);
    // Growth follows the larger absolute maximum among the axes that can move. For example,
    // horizontal −30 and vertical 5 give a reach of 30, and an axis with channel index 9 or 10
    // adds nothing.
    const double reach = std::max(a.horizontalChannel <= 8 ? std::abs(a.horizontalMax) : 0.0,
                                  a.verticalChannel <= 8 ? std::abs(a.verticalMax) : 0.0);
    if (!(reach > 0))
        return 0;
    return growthBeyond(context, reach);
}

} // namespace

void registerDisplacementMap()
{
    // Both direction choices share this list, so their stored indices agree with the channel
    // numbers the mapping receives.
    const QStringList channels =
        optionList({QT_TRANSLATE_NOOP("qv::effects", "Red"), QT_TRANSLATE_NOOP("qv::effects", "Green"),
                    QT_TRANSLATE_NOOP("qv::effects", "Blue"), QT_TRANSLATE_NOOP("qv::effects", "Alpha"),
                    QT_TRANSLATE_NOOP("qv::effects", "Luminance"), QT_TRANSLATE_NOOP("qv::effects", "Hue"),
                    QT_TRANSLATE_NOOP("qv::effects", "Lightness"), QT_TRANSLATE_NOOP("qv::effects", "Saturation"),
                    QT_TRANSLATE_NOOP("qv::effects", "Full"), QT_TRANSLATE_NOOP("qv::effects", "Half"),
                    QT_TRANSLATE_NOOP("qv::effects", "Off")});
    const core::ParamDescriptor params[] = {
        layerParam("displacementMapLayer", QT_TRANSLATE_NOOP("qv::effects", "Displacement Map Layer")),
        choiceParam("useForHorizontalDisplacement", QT_TRANSLATE_NOOP("qv::effects", "Use For Horizontal Displacement"),
                    channels, 0),
        pixelParam("maxHorizontalDisplacement", QT_TRANSLATE_NOOP("qv::effects", "Max Horizontal Displacement"), 5,
                   -32000, 32000, -100, 100, 1),
        choiceParam("useForVerticalDisplacement", QT_TRANSLATE_NOOP("qv::effects", "Use For Vertical Displacement"),
                    channels, 1),
        pixelParam("maxVerticalDisplacement", QT_TRANSLATE_NOOP("qv::effects", "Max Vertical Displacement"), 5, -32000,
                   32000, -100, 100, 1),
        choiceParam("displacementMapBehavior", QT_TRANSLATE_NOOP("qv::effects", "Displacement Map Behavior"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Center Map"),
                                QT_TRANSLATE_NOOP("qv::effects", "Stretch Map to Fit"),
                                QT_TRANSLATE_NOOP("qv::effects", "Tile Map")}),
                    0),
        boolParam("wrapPixelsAround", QT_TRANSLATE_NOOP("qv::effects", "Wrap Pixels Around"), false),
        boolParam("expandOutput", QT_TRANSLATE_NOOP("qv::effects", "Expand Output"), true),
    };
    // The bounds function is registered alongside, so the renderer can ask how far the output
    // grows before it renders.
    registerEffect(makeDescriptor("fy.displacementMap", QT_TRANSLATE_NOOP("qv::effects", "Displacement Map"),
                                  kDistortCategory, detail::paramList(params, qsizetype(std::size(params)))),
                   displacementMapFx, displacementMapBounds);
}

} // namespace qv::effects::fx
