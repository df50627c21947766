/*
 * Registers the Generate category: Fill, Gradient Ramp, 4-Color Gradient, Fractal Noise,
 * Checkerboard, Grid, Circle and Lens Flare, in that order. Each parameter list is built from the
 * framework's builders and passed with its render function to registerEffect. No bounds function
 * is passed, so none of these effects grows the layer's bounds. All text is marked with
 * QT_TRANSLATE_NOOP in the "qv::effects" context, which leaves the English literal in place for
 * makeDescriptor and optionList to translate. Rows appear in array order, and groupStart and
 * groupEnd bracket the rows of a group.
 */
#include "effects/fx/generate_effects.h"

#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/fractal_noise.h"
#include "effects/fx/framework.h"
#include "effects/fx/gradient_effects.h"
#include "effects/fx/lens_flare.h"
#include "effects/fx/shape_generators.h"

#include <QCoreApplication>

#include <iterator>

namespace qv::effects::fx {

namespace {

// QT_TRANSLATE_NOOP only marks the literal for extraction; the category name is translated when
// the descriptor is made.
constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Generate");

// N is deduced from the array, so callers never state the parameter count. The null bounds
// function leaves growsBounds unset.
template <std::size_t N>
void add(const char* id, const char* name, const core::ParamDescriptor (&params)[N], FxRender render)
{
    registerEffect(makeDescriptor(id, name, kCategory, detail::paramList(params, qsizetype(N))), std::move(render),
                   nullptr);
}

// Shared by every blended effect: a 0..100 percent with a matching slider and a fully opaque
// default.
core::ParamDescriptor opacityParam()
{
    return percentParam("opacity", QT_TRANSLATE_NOOP("qv::effects", "Opacity"), 100, 0, 100, 0, 100);
}

// The options come from blendModeChoices as given. Fractal Noise passes index 1 and the other
// effects pass 0.
core::ParamDescriptor blendingModeParam(int defaultIndex)
{
    return choiceParam("blendingMode", QT_TRANSLATE_NOOP("qv::effects", "Blending Mode"), blendModeChoices(),
                       defaultIndex);
}

// Opaque white under the key "color", shared by the cell shapes and Circle. Fill declares its own
// "color" with a red default.
core::ParamDescriptor whiteParam()
{
    return colorParam("color", QT_TRANSLATE_NOOP("qv::effects", "Color"), QColor(255, 255, 255, 255));
}

// Checkerboard and Grid share their rows; the grid adds a border and an inverting switch.
QList<core::ParamDescriptor> cellParams(bool grid)
{
    QList<core::ParamDescriptor> params{
        pointParam("anchor", QT_TRANSLATE_NOOP("qv::effects", "Anchor"), 0.5, 0.5),
        choiceParam("sizeFrom", QT_TRANSLATE_NOOP("qv::effects", "Size From"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Corner Point"),
                                QT_TRANSLATE_NOOP("qv::effects", "Width Slider"),
                                QT_TRANSLATE_NOOP("qv::effects", "Width & Height Sliders")}),
                    grid ? 0 : 1),
        pointParam("corner", QT_TRANSLATE_NOOP("qv::effects", "Corner"), 0.6, 0.6),
        pixelParam("width", QT_TRANSLATE_NOOP("qv::effects", "Width"), grid ? 32 : 8, 1, 30000, 1, 512, 1),
        pixelParam("height", QT_TRANSLATE_NOOP("qv::effects", "Height"), grid ? 24 : 8, 1, 30000, 1, 512, 1),
    };
    if (grid)
        params.append(pixelParam("border", QT_TRANSLATE_NOOP("qv::effects", "Border"), 5, 0, 400, 0, 100, 1));
    // The feather extents are pixel parameters with a 0..400 range and a 0..100 slider, defaulting
    // to no feather.
    params.append(groupStart("feather", QT_TRANSLATE_NOOP("qv::effects", "Feather")));
    params.append(pixelParam("featherWidth", QT_TRANSLATE_NOOP("qv::effects", "Width"), 0, 0, 400, 0, 100, 1));
    params.append(pixelParam("featherHeight", QT_TRANSLATE_NOOP("qv::effects", "Height"), 0, 0, 400, 0, 100, 1));
    params.append(groupEnd());
    // Inverting follows the feather group, so for Grid it sits between the feather rows and the
    // colour.
    if (grid)
        params.append(boolParam("invertGrid", QT_TRANSLATE_NOOP("qv::effects", "Invert Grid"), false));
    params.append(whiteParam());
    params.append(opacityParam());
    params.append(blendingModeParam(0));
    return params;
}

// Takes a QList because cellParams builds its rows at run time, while add needs a fixed-size
// array.
void registerShape(const char* id, const char* name, const QList<core::ParamDescriptor>& params, FxRender render)
{
    registerEffect(makeDescriptor(id, name, kCategory, params), std::move(render), nullptr);
}

} // namespace

// Every id carries the "fy." prefix. The display name and category are English literals that
// makeDescriptor translates.
void registerGenerateEffects()
{
    // Fill defaults to opaque red, not inverted and fully opaque, with no blending mode row.
    const core::ParamDescriptor fillParams[] = {
        colorParam("color", QT_TRANSLATE_NOOP("qv::effects", "Color"), QColor(255, 0, 0, 255)),
        boolParam("invert", QT_TRANSLATE_NOOP("qv::effects", "Invert"), false),
        opacityParam(),
    };
    add("fy.fill", QT_TRANSLATE_NOOP("qv::effects", "Fill"), fillParams, fillFx);

    // The ramp runs from top centre (0.5, 0) to bottom centre (0.5, 1), as fractions of the
    // layer's picture. pointParam also records these in pointDefaults. Scatter is a unitless float
    // from 0 to 512, and the ramp defaults to linear.
    const core::ParamDescriptor rampParams[] = {
        pointParam("startOfRamp", QT_TRANSLATE_NOOP("qv::effects", "Start of Ramp"), 0.5, 0.0),
        colorParam("startColor", QT_TRANSLATE_NOOP("qv::effects", "Start Color"), QColor(0, 0, 0, 255)),
        pointParam("endOfRamp", QT_TRANSLATE_NOOP("qv::effects", "End of Ramp"), 0.5, 1.0),
        colorParam("endColor", QT_TRANSLATE_NOOP("qv::effects", "End Color"), QColor(255, 255, 255, 255)),
        choiceParam("rampShape", QT_TRANSLATE_NOOP("qv::effects", "Ramp Shape"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Linear Ramp"),
                                QT_TRANSLATE_NOOP("qv::effects", "Radial Ramp")}),
                    0),
        floatParam("rampScatter", QT_TRANSLATE_NOOP("qv::effects", "Ramp Scatter"), 0, 0, 512, 0, 512, 1, ""),
        percentParam("blendWithOriginal", QT_TRANSLATE_NOOP("qv::effects", "Blend With Original"), 0, 0, 100, 0, 100),
    };
    add("fy.gradientRamp", QT_TRANSLATE_NOOP("qv::effects", "Gradient Ramp"), rampParams, gradientRampFx);

    // The four points start at 10 % and 90 % of each axis, one per corner, with yellow, green,
    // magenta and blue. Blend accepts 1..10000 but its slider stops at 500.
    const core::ParamDescriptor fourColorParams[] = {
        groupStart("positionsAndColors", QT_TRANSLATE_NOOP("qv::effects", "Positions & Colors")),
        pointParam("point1", QT_TRANSLATE_NOOP("qv::effects", "Point 1"), 0.1, 0.1),
        colorParam("color1", QT_TRANSLATE_NOOP("qv::effects", "Color 1"), QColor(255, 255, 0, 255)),
        pointParam("point2", QT_TRANSLATE_NOOP("qv::effects", "Point 2"), 0.9, 0.1),
        colorParam("color2", QT_TRANSLATE_NOOP("qv::effects", "Color 2"), QColor(0, 255, 0, 255)),
        pointParam("point3", QT_TRANSLATE_NOOP("qv::effects", "Point 3"), 0.1, 0.9),
        colorParam("color3", QT_TRANSLATE_NOOP("qv::effects", "Color 3"), QColor(255, 0, 255, 255)),
        pointParam("point4", QT_TRANSLATE_NOOP("qv::effects", "Point 4"), 0.9, 0.9),
        colorParam("color4", QT_TRANSLATE_NOOP("qv::effects", "Color 4"), QColor(0, 0, 255, 255)),
        groupEnd(),
        floatParam("blend", QT_TRANSLATE_NOOP("qv::effects", "Blend"), 100, 1, 10000, 1, 500, 1, ""),
        percentParam("jitter", QT_TRANSLATE_NOOP("qv::effects", "Jitter"), 0, 0, 100, 0, 100),
        opacityParam(),
        blendingModeParam(0),
    };
    add("fy.fourColorGradient", QT_TRANSLATE_NOOP("qv::effects", "4-Color Gradient"), fourColorParams,
        fourColorGradientFx);

    // Defaults: Basic fractal, Soft Linear noise (index 2), and Allow HDR Results overflow (index
    // 3). Scale fields accept 1..10000 with a 20..600 slider. Complexity runs from 1 to 20, the
    // sub offset starts at (0, 0), a cycle lasts 1..30 revolutions, and the seed accepts up to
    // 100000 with a 1000 slider.
    const core::ParamDescriptor fractalParams[] = {
        choiceParam(
            "fractalType", QT_TRANSLATE_NOOP("qv::effects", "Fractal Type"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "Basic"), QT_TRANSLATE_NOOP("qv::effects", "Turbulent Smooth"),
                        QT_TRANSLATE_NOOP("qv::effects", "Turbulent Basic"),
                        QT_TRANSLATE_NOOP("qv::effects", "Turbulent Sharp"),
                        QT_TRANSLATE_NOOP("qv::effects", "Dynamic"), QT_TRANSLATE_NOOP("qv::effects", "Dynamic Twist"),
                        QT_TRANSLATE_NOOP("qv::effects", "Max"), QT_TRANSLATE_NOOP("qv::effects", "Cloudy"),
                        QT_TRANSLATE_NOOP("qv::effects", "Terrain"), QT_TRANSLATE_NOOP("qv::effects", "Strings")}),
            0),
        choiceParam(
            "noiseType", QT_TRANSLATE_NOOP("qv::effects", "Noise Type"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "Block"), QT_TRANSLATE_NOOP("qv::effects", "Linear"),
                        QT_TRANSLATE_NOOP("qv::effects", "Soft Linear"), QT_TRANSLATE_NOOP("qv::effects", "Spline")}),
            2),
        boolParam("invert", QT_TRANSLATE_NOOP("qv::effects", "Invert"), false),
        floatParam("contrast", QT_TRANSLATE_NOOP("qv::effects", "Contrast"), 100, 0, 10000, 0, 400, 1, ""),
        floatParam("brightness", QT_TRANSLATE_NOOP("qv::effects", "Brightness"), 0, -10000, 10000, -200, 200, 1, ""),
        choiceParam(
            "overflow", QT_TRANSLATE_NOOP("qv::effects", "Overflow"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "Clip"), QT_TRANSLATE_NOOP("qv::effects", "Soft Clamp"),
                        QT_TRANSLATE_NOOP("qv::effects", "Wrap Back"),
                        QT_TRANSLATE_NOOP("qv::effects", "Allow HDR Results")}),
            3),
        groupStart("transform", QT_TRANSLATE_NOOP("qv::effects", "Transform")),
        angleParam("rotation", QT_TRANSLATE_NOOP("qv::effects", "Rotation"), 0),
        boolParam("uniformScaling", QT_TRANSLATE_NOOP("qv::effects", "Uniform Scaling"), true),
        floatParam("scale", QT_TRANSLATE_NOOP("qv::effects", "Scale"), 100, 1, 10000, 20, 600, 1, ""),
        floatParam("scaleWidth", QT_TRANSLATE_NOOP("qv::effects", "Scale Width"), 100, 1, 10000, 20, 600, 1, ""),
        floatParam("scaleHeight", QT_TRANSLATE_NOOP("qv::effects", "Scale Height"), 100, 1, 10000, 20, 600, 1, ""),
        pointParam("offsetTurbulence", QT_TRANSLATE_NOOP("qv::effects", "Offset Turbulence"), 0.5, 0.5),
        groupEnd(),
        floatParam("complexity", QT_TRANSLATE_NOOP("qv::effects", "Complexity"), 6, 1, 20, 1, 20, 1, ""),
        groupStart("subSettings", QT_TRANSLATE_NOOP("qv::effects", "Sub Settings")),
        floatParam("subInfluence", QT_TRANSLATE_NOOP("qv::effects", "Sub Influence (%)"), 70, 0, 10000, 0, 100, 1, ""),
        floatParam("subScaling", QT_TRANSLATE_NOOP("qv::effects", "Sub Scaling"), 56, 10, 10000, 10, 100, 1, ""),
        angleParam("subRotation", QT_TRANSLATE_NOOP("qv::effects", "Sub Rotation"), 0),
        pointParam("subOffset", QT_TRANSLATE_NOOP("qv::effects", "Sub Offset"), 0, 0),
        groupEnd(),
        angleParam("evolution", QT_TRANSLATE_NOOP("qv::effects", "Evolution"), 0),
        groupStart("evolutionOptions", QT_TRANSLATE_NOOP("qv::effects", "Evolution Options")),
        boolParam("cycleEvolution", QT_TRANSLATE_NOOP("qv::effects", "Cycle Evolution"), false),
        intParam("cycleRevolutions", QT_TRANSLATE_NOOP("qv::effects", "Cycle (in Revolutions)"), 1, 1, 30, 1, 30),
        intParam("randomSeed", QT_TRANSLATE_NOOP("qv::effects", "Random Seed"), 0, 0, 100000, 0, 1000),
        groupEnd(),
        opacityParam(),
        blendingModeParam(1),
    };
    // This is the only Generate effect that defaults to blending mode index 1.
    add("fy.fractalNoise", QT_TRANSLATE_NOOP("qv::effects", "Fractal Noise"), fractalParams, fractalNoiseFx);

    // Checkerboard and Grid go through registerShape because their rows come from cellParams'
    // run-time list.
    registerShape("fy.checkerboard", QT_TRANSLATE_NOOP("qv::effects", "Checkerboard"), cellParams(false),
                  checkerboardFx);
    registerShape("fy.grid", QT_TRANSLATE_NOOP("qv::effects", "Grid"), cellParams(true), gridFx);

    // Radius and edge radius are pixel parameters that scale with resolution. Thickness and both
    // feathers are plain unitless floats from 0 to 4000 with a 0..100 slider. The edge defaults to
    // None.
    const core::ParamDescriptor circleParams[] = {
        pointParam("center", QT_TRANSLATE_NOOP("qv::effects", "Center"), 0.5, 0.5),
        pixelParam("radius", QT_TRANSLATE_NOOP("qv::effects", "Radius"), 75, 0, 30000, 0, 600, 1),
        choiceParam(
            "edge", QT_TRANSLATE_NOOP("qv::effects", "Edge"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "None"), QT_TRANSLATE_NOOP("qv::effects", "Edge Radius"),
                        QT_TRANSLATE_NOOP("qv::effects", "Thickness"),
                        QT_TRANSLATE_NOOP("qv::effects", "Thickness * Radius"),
                        QT_TRANSLATE_NOOP("qv::effects", "Thickness & Feather * Radius")}),
            0),
        pixelParam("edgeRadius", QT_TRANSLATE_NOOP("qv::effects", "Edge Radius"), 10, 0, 30000, 0, 600, 1),
        floatParam("thickness", QT_TRANSLATE_NOOP("qv::effects", "Thickness"), 10, 0, 4000, 0, 100, 1, ""),
        groupStart("feather", QT_TRANSLATE_NOOP("qv::effects", "Feather")),
        floatParam("featherOuterEdge", QT_TRANSLATE_NOOP("qv::effects", "Feather Outer Edge"), 0, 0, 4000, 0, 100, 1,
                   ""),
        floatParam("featherInnerEdge", QT_TRANSLATE_NOOP("qv::effects", "Feather Inner Edge"), 0, 0, 4000, 0, 100, 1,
                   ""),
        groupEnd(),
        boolParam("invertCircle", QT_TRANSLATE_NOOP("qv::effects", "Invert Circle"), false),
        whiteParam(),
        opacityParam(),
        blendingModeParam(0),
    };
    add("fy.circle", QT_TRANSLATE_NOOP("qv::effects", "Circle"), circleParams, circleFx);

    // The flare centre starts at 40 % across and 35 % down. Brightness accepts 0..300 percent but
    // its slider starts at 10. The lens options are translated through optionList.
    const core::ParamDescriptor flareParams[] = {
        pointParam("flareCenter", QT_TRANSLATE_NOOP("qv::effects", "Flare Center"), 0.4, 0.35),
        percentParam("flareBrightness", QT_TRANSLATE_NOOP("qv::effects", "Flare Brightness"), 100, 0, 300, 10, 300),
        choiceParam("lensType", QT_TRANSLATE_NOOP("qv::effects", "Lens Type"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "50-300mm Zoom"),
                                QT_TRANSLATE_NOOP("qv::effects", "35mm Prime"),
                                QT_TRANSLATE_NOOP("qv::effects", "105mm Prime")}),
                    0),
        percentParam("blendWithOriginal", QT_TRANSLATE_NOOP("qv::effects", "Blend With Original"), 0, 0, 100, 0, 100),
    };
    // Lens Flare has no opacity or blending mode row; Blend With Original is its only mixing
    // control.
    add("fy.lensFlare", QT_TRANSLATE_NOOP("qv::effects", "Lens Flare"), flareParams, lensFlareFx);
}

} // namespace qv::effects::fx
