/*
 * Registers the Stylize effects: Glow, Drop Shadow, Posterize, Mosaic, Find Edges, Emboss,
 * Threshold and Strobe Light. Each register function builds a fixed array of parameter descriptors
 * and turns it into an effect descriptor through descriptor, which stamps the category. It then
 * hands that to registerEffect with the render function, plus a bounds function for Glow and Drop
 * Shadow; the others pass nullptr. The ids and defaults here must match the names the render
 * functions read, as strobeFx, posterizeFx and thresholdFx show. registerStylizeEffects is the
 * single entry point and calls the four groups in turn.
 */
#include "effects/fx/stylize_effects.h"

#include "effects/detail/builders.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/drop_shadow.h"
#include "effects/fx/framework.h"
#include "effects/fx/glow.h"
#include "effects/fx/stylize_color_ops.h"
#include "effects/fx/stylize_filters.h"

#include <QCoreApplication>

#include <initializer_list>
#include <iterator>

namespace qv::effects::fx {

namespace {

// QT_TRANSLATE_NOOP only marks the string for translation extraction under the "qv::effects"
// context; here it stays the untranslated text.
constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Stylize");

// Takes the array by reference so N is deduced from each parameter list. Every descriptor made in
// this file goes through here and so gets kCategory.
template <size_t N>
core::EffectDescriptor descriptor(const char* id, const char* name, const core::ParamDescriptor (&params)[N])
{
    return makeDescriptor(id, name, kCategory, detail::paramList(params, qsizetype(N)));
}

// Shared by Find Edges, Emboss and Strobe Light. Its id is the one strobeFx reads, where 100 or
// more returns the input unchanged.
core::ParamDescriptor blendWithOriginalParam()
{
    return percentParam("blendWithOriginal", QT_TRANSLATE_NOOP("qv::effects", "Blend With Original"), 0, 0, 100, 0,
                        100);
}

void registerGlow()
{
    // Choice defaults are option indices in the order listed: Glow Based On 1 is Color Channels,
    // Composite Original 1 is Behind, and Color Looping 2 is Triangle A>B>A. Inserting or
    // reordering options changes which option each index means.
    const core::ParamDescriptor params[] = {
        choiceParam("glowBasedOn", QT_TRANSLATE_NOOP("qv::effects", "Glow Based On"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Alpha Channel"),
                                QT_TRANSLATE_NOOP("qv::effects", "Color Channels")}),
                    1),
        percentParam("glowThreshold", QT_TRANSLATE_NOOP("qv::effects", "Glow Threshold"), 60, 0, 100, 0, 100),
        pixelParam("glowRadius", QT_TRANSLATE_NOOP("qv::effects", "Glow Radius"), 10, 0, 1000, 0, 100, 1),
        floatParam("glowIntensity", QT_TRANSLATE_NOOP("qv::effects", "Glow Intensity"), 1, 0, 255, 0, 4, 1, ""),
        choiceParam("compositeOriginal", QT_TRANSLATE_NOOP("qv::effects", "Composite Original"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "On Top"), QT_TRANSLATE_NOOP("qv::effects", "Behind"),
                                QT_TRANSLATE_NOOP("qv::effects", "None")}),
                    1),
        choiceParam("glowOperation", QT_TRANSLATE_NOOP("qv::effects", "Glow Operation"), blendModeChoices(),
                    int(Blend::add)),
        choiceParam("glowColors", QT_TRANSLATE_NOOP("qv::effects", "Glow Colors"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Original Colors"),
                                QT_TRANSLATE_NOOP("qv::effects", "A & B Colors")}),
                    0),
        choiceParam("colorLooping", QT_TRANSLATE_NOOP("qv::effects", "Color Looping"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Sawtooth A>B"),
                                QT_TRANSLATE_NOOP("qv::effects", "Sawtooth B>A"),
                                QT_TRANSLATE_NOOP("qv::effects", "Triangle A>B>A"),
                                QT_TRANSLATE_NOOP("qv::effects", "Triangle B>A>B")}),
                    2),
        floatParam("colorLoops", QT_TRANSLATE_NOOP("qv::effects", "Color Loops"), 1, 1, 127, 1, 10, 1, ""),
        angleParam("colorPhase", QT_TRANSLATE_NOOP("qv::effects", "Color Phase"), 0),
        percentParam("abMidpoint", QT_TRANSLATE_NOOP("qv::effects", "A & B Midpoint"), 50, 0, 100, 0, 100),
        colorParam("colorA", QT_TRANSLATE_NOOP("qv::effects", "Color A"), QColor(255, 255, 255, 255)),
        colorParam("colorB", QT_TRANSLATE_NOOP("qv::effects", "Color B"), QColor(0, 0, 0, 255)),
        choiceParam(
            "glowDimensions", QT_TRANSLATE_NOOP("qv::effects", "Glow Dimensions"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "Horizontal and Vertical"),
                        QT_TRANSLATE_NOOP("qv::effects", "Horizontal"), QT_TRANSLATE_NOOP("qv::effects", "Vertical")}),
            0),
    };
    registerEffect(descriptor("fy.glow", QT_TRANSLATE_NOOP("qv::effects", "Glow"), params), glowFx, glowBounds);
}

void registerDropShadow()
{
    const core::ParamDescriptor params[] = {
        colorParam("shadowColor", QT_TRANSLATE_NOOP("qv::effects", "Shadow Color"), QColor(0, 0, 0, 255)),
        percentParam("opacity", QT_TRANSLATE_NOOP("qv::effects", "Opacity"), 50, 0, 100, 0, 100),
        angleParam("direction", QT_TRANSLATE_NOOP("qv::effects", "Direction"), 135),
        pixelParam("distance", QT_TRANSLATE_NOOP("qv::effects", "Distance"), 5, 0, 30000, 0, 120, 1),
        pixelParam("softness", QT_TRANSLATE_NOOP("qv::effects", "Softness"), 0, 0, 1000, 0, 250, 1),
        boolParam("shadowOnly", QT_TRANSLATE_NOOP("qv::effects", "Shadow Only"), false),
    };
    registerEffect(descriptor("fy.dropShadow", QT_TRANSLATE_NOOP("qv::effects", "Drop Shadow"), params), dropShadowFx,
                   dropShadowBounds);
}

void registerNeighbourhoodAndColourEffects()
{
    // Posterize and Threshold both use the id "level". Each effect's render function reads it with
    // the same default and range given here: 7 within 2..255 for Posterize, which posterizeFx
    // clamps again.
    const core::ParamDescriptor posterizeParams[] = {
        intParam("level", QT_TRANSLATE_NOOP("qv::effects", "Level"), 7, 2, 255, 2, 32),
    };
    registerEffect(descriptor("fy.posterize", QT_TRANSLATE_NOOP("qv::effects", "Posterize"), posterizeParams),
                   posterizeFx, nullptr);

    const core::ParamDescriptor mosaicParams[] = {
        intParam("horizontalBlocks", QT_TRANSLATE_NOOP("qv::effects", "Horizontal Blocks"), 10, 1, 4000, 1, 200),
        intParam("verticalBlocks", QT_TRANSLATE_NOOP("qv::effects", "Vertical Blocks"), 10, 1, 4000, 1, 200),
        boolParam("sharpColors", QT_TRANSLATE_NOOP("qv::effects", "Sharp Colors"), false),
    };
    registerEffect(descriptor("fy.mosaic", QT_TRANSLATE_NOOP("qv::effects", "Mosaic"), mosaicParams), mosaicFx,
                   nullptr);

    const core::ParamDescriptor findEdgesParams[] = {
        boolParam("invert", QT_TRANSLATE_NOOP("qv::effects", "Invert"), false),
        blendWithOriginalParam(),
    };
    registerEffect(descriptor("fy.findEdges", QT_TRANSLATE_NOOP("qv::effects", "Find Edges"), findEdgesParams),
                   findEdgesFx, nullptr);

    const core::ParamDescriptor embossParams[] = {
        angleParam("direction", QT_TRANSLATE_NOOP("qv::effects", "Direction"), 45),
        pixelParam("relief", QT_TRANSLATE_NOOP("qv::effects", "Relief"), 1, 0, 1000, 0, 10, 2),
        floatParam("contrast", QT_TRANSLATE_NOOP("qv::effects", "Contrast"), 100, 0, 32000, 0, 200, 0, ""),
        blendWithOriginalParam(),
    };
    registerEffect(descriptor("fy.emboss", QT_TRANSLATE_NOOP("qv::effects", "Emboss"), embossParams), embossFx,
                   nullptr);

    // thresholdFx divides this 0..255 value by 255 to compare it with luma.
    const core::ParamDescriptor thresholdParams[] = {
        intParam("level", QT_TRANSLATE_NOOP("qv::effects", "Level"), 127, 0, 255, 0, 255),
    };
    registerEffect(descriptor("fy.threshold", QT_TRANSLATE_NOOP("qv::effects", "Threshold"), thresholdParams),
                   thresholdFx, nullptr);
}

void registerStrobeLight()
{
    // The "strobeOperator" options are listed in the order strobeOp and strobeFx number them, from
    // Copy 0 to Screen 12, with Lighter 8 and Darker 9. "strobe" option 1 is the transparent mode
    // that strobeFx tests, so moving an entry changes what an index runs. "strobePeriod" allows 0
    // here, but strobeActive clamps it to 1e-6, so a period of 0 never reaches the division.
    const core::ParamDescriptor params[] = {
        colorParam("strobeColor", QT_TRANSLATE_NOOP("qv::effects", "Strobe Color"), QColor(255, 255, 255, 255)),
        blendWithOriginalParam(),
        floatParam("strobeDuration", QT_TRANSLATE_NOOP("qv::effects", "Strobe Duration (secs)"), 0.5, 0, 30000, 0, 10,
                   2, "s"),
        floatParam("strobePeriod", QT_TRANSLATE_NOOP("qv::effects", "Strobe Period (secs)"), 1.0, 0, 30000, 0, 10, 2,
                   "s"),
        percentParam("randomStrobeProbability", QT_TRANSLATE_NOOP("qv::effects", "Random Strobe Probability"), 0, 0,
                     100, 0, 100),
        choiceParam("strobe", QT_TRANSLATE_NOOP("qv::effects", "Strobe"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Operates On Color Only"),
                                QT_TRANSLATE_NOOP("qv::effects", "Makes Layer Transparent")}),
                    0),
        choiceParam(
            "strobeOperator", QT_TRANSLATE_NOOP("qv::effects", "Strobe Operator"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "Copy"), QT_TRANSLATE_NOOP("qv::effects", "Add"),
                        QT_TRANSLATE_NOOP("qv::effects", "Subtract"), QT_TRANSLATE_NOOP("qv::effects", "Multiply"),
                        QT_TRANSLATE_NOOP("qv::effects", "Difference"), QT_TRANSLATE_NOOP("qv::effects", "And"),
                        QT_TRANSLATE_NOOP("qv::effects", "Or"), QT_TRANSLATE_NOOP("qv::effects", "Xor"),
                        QT_TRANSLATE_NOOP("qv::effects", "Lighter"), QT_TRANSLATE_NOOP("qv::effects", "Darker"),
                        QT_TRANSLATE_NOOP("qv::effects", "Minimum"), QT_TRANSLATE_NOOP("qv::effects", "Maximum"),
                        QT_TRANSLATE_NOOP("qv::effects", "Screen")}),
            0),
        intParam("randomSeed", QT_TRANSLATE_NOOP("qv::effects", "Random Seed"), 0, 0, 100000, 0, 1000),
    };
    // Built as a local rather than passed straight through, so that timeDependent can be set
    // before registering.
    core::EffectDescriptor strobe =
        descriptor("fy.strobeLight", QT_TRANSLATE_NOOP("qv::effects", "Strobe Light"), params);
    // The flashes follow the clock even when no parameter is animated.
    strobe.timeDependent = true;
    registerEffect(strobe, strobeFx, nullptr);
}

} // namespace

// The only function here with external linkage; the group helpers are internal to this file.
void registerStylizeEffects()
{
    registerGlow();
    registerDropShadow();
    registerNeighbourhoodAndColourEffects();
    registerStrobeLight();
}

} // namespace qv::effects::fx
