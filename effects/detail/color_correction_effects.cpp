/*
 * Registers thirteen Color Correction effects, in the order of the add calls below. Each one pairs
 * a descriptor with a render function declared in the included hue, tint and invert, tone and
 * curve headers. The local helpers are thin wrappers over the shared builders, each fixing a range
 * shape that several effects use: unitless numbers without resolution scaling, levels on a 0..255
 * slider, ±100 balances, hue weights, an Off/On choice and a blend percentage. In every choice
 * list, the position of an option is the index stored for it.
 */
#include "effects/detail/color_correction_effects.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/detail/curve.h"
#include "effects/detail/hue_effects.h"
#include "effects/detail/tint_invert_effects.h"
#include "effects/detail/tone_effects.h"

#include <QColor>
#include <QtGlobal>

namespace qv::effects::detail {

namespace {

// This is only marked for extraction; makeDescriptor translates it.
constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Color Correction");

// A plain number with no unit that is not a length.
core::ParamDescriptor number(const char* key, const char* label, double defaultValue, double min, double max,
                             double sliderMin, double sliderMax, int decimals)
{
    // These values have an empty unit and no resolution scaling, unlike pixelParam lengths.
    return floatParam(key, label, defaultValue, min, max, sliderMin, sliderMax, decimals, "", false);
}

core::ParamDescriptor curvesParam()
{
    // The parameter is built as a 0..1 number with three decimals, then given the curves kind and
    // the curve default from defaultCurves.
    core::ParamDescriptor param = number("curves", QT_TRANSLATE_NOOP("qv::effects", "Curves"), 0, 0, 1, 0, 1, 3);
    // The kind is set directly because retyped lives in builders.cpp's anonymous namespace and
    // cannot be called here.
    param.kind = core::ParamKindCurves;
    param.defaultValue = defaultCurves();
    return param;
}

core::ParamDescriptor offOnParam(const char* key, const char* label)
{
    // This is a two-option choice, so the stored value is index 0 for Off and 1 for On, with Off
    // as the default.
    return choiceParam(key, label, {QT_TRANSLATE_NOOP("qv::effects", "Off"), QT_TRANSLATE_NOOP("qv::effects", "On")},
                       0);
}

core::ParamDescriptor levelParam(const char* key, const char* label, double defaultValue)
{
    // Typed values may run a full 255 beyond the 0..255 slider on either side: down to -255 and up
    // to 510, with one decimal.
    return number(key, label, defaultValue, -255, 510, 0, 255, 1);
}

core::ParamDescriptor balanceParam(const char* key, const char* label)
{
    // Balances span ±100 with one decimal and default to 0, and the slider covers the whole range.
    return number(key, label, 0, -100, 100, -100, 100, 1);
}

core::ParamDescriptor hueWeightParam(const char* key, const char* label, double defaultValue)
{
    // Weights may go from -200 to 300, on the slider as in typed values.
    return number(key, label, defaultValue, -200, 300, -200, 300, 1);
}

core::ParamDescriptor blendWithOriginalParam()
{
    // Tritone and Invert share this parameter under the same key, from 0 to 100 percent and
    // defaulting to 0.
    return percentParam("blendWithOriginal", QT_TRANSLATE_NOOP("qv::effects", "Blend With Original"), 0, 0, 100, 0,
                        100);
}

// The wrapper lets the calls below pass only a descriptor and a render function. render is moved
// into the registry, and the third argument is always empty.
void add(const core::EffectDescriptor& descriptor, RenderFunction render)
{
    EffectRegistry::instance().add(descriptor, std::move(render), {});
}

} // namespace

void registerColorCorrectionEffects()
{
    // Brightness spans ±150 on both slider and range. The contrast slider starts at -50, but typed
    // values may reach -100. The legacy switch defaults to off.
    add(makeDescriptor(
            "fy.brightnessContrast", QT_TRANSLATE_NOOP("qv::effects", "Brightness & Contrast"), kCategory,
            {number("brightness", QT_TRANSLATE_NOOP("qv::effects", "Brightness"), 0, -150, 150, -150, 150, 0),
             number("contrast", QT_TRANSLATE_NOOP("qv::effects", "Contrast"), 0, -100, 100, -50, 100, 0),
             boolParam("useLegacy", QT_TRANSLATE_NOOP("qv::effects", "Use Legacy (supports HDR)"), false)},
            false),
        brightnessContrast);
    // Channel indexes run from 0 for RGB to 4 for Alpha. Input and output levels default to 0 and
    // 255. Gamma allows 0.1..10 while its slider stops at 4, and both clip choices start at Off.
    add(makeDescriptor(
            "fy.levels", QT_TRANSLATE_NOOP("qv::effects", "Levels"), kCategory,
            {choiceParam("channel", QT_TRANSLATE_NOOP("qv::effects", "Channel"),
                         {QT_TRANSLATE_NOOP("qv::effects", "RGB"), QT_TRANSLATE_NOOP("qv::effects", "Red"),
                          QT_TRANSLATE_NOOP("qv::effects", "Green"), QT_TRANSLATE_NOOP("qv::effects", "Blue"),
                          QT_TRANSLATE_NOOP("qv::effects", "Alpha")},
                         0),
             levelParam("inputBlack", QT_TRANSLATE_NOOP("qv::effects", "Input Black"), 0),
             levelParam("inputWhite", QT_TRANSLATE_NOOP("qv::effects", "Input White"), 255),
             number("gamma", QT_TRANSLATE_NOOP("qv::effects", "Gamma"), 1, 0.1, 10, 0.1, 4, 2),
             levelParam("outputBlack", QT_TRANSLATE_NOOP("qv::effects", "Output Black"), 0),
             levelParam("outputWhite", QT_TRANSLATE_NOOP("qv::effects", "Output White"), 255),
             offOnParam("clipToOutputBlack", QT_TRANSLATE_NOOP("qv::effects", "Clip To Output Black")),
             offOnParam("clipToOutputWhite", QT_TRANSLATE_NOOP("qv::effects", "Clip To Output White"))},
            false),
        levels);
    // The effect has a single curves parameter, which starts from defaultCurves().
    add(makeDescriptor("fy.curves", QT_TRANSLATE_NOOP("qv::effects", "Curves"), kCategory, {curvesParam()}, false),
        curves);
    // The two hues use angleParam's ±36000 degree range. Saturation and lightness span ±100,
    // except colorize saturation, which spans 0..100 and defaults to 25.
    add(makeDescriptor("fy.hueSaturation", QT_TRANSLATE_NOOP("qv::effects", "Hue/Saturation"), kCategory,
                       {angleParam("masterHue", QT_TRANSLATE_NOOP("qv::effects", "Master Hue"), 0),
                        number("masterSaturation", QT_TRANSLATE_NOOP("qv::effects", "Master Saturation"), 0, -100, 100,
                               -100, 100, 0),
                        number("masterLightness", QT_TRANSLATE_NOOP("qv::effects", "Master Lightness"), 0, -100, 100,
                               -100, 100, 0),
                        boolParam("colorize", QT_TRANSLATE_NOOP("qv::effects", "Colorize"), false),
                        angleParam("colorizeHue", QT_TRANSLATE_NOOP("qv::effects", "Colorize Hue"), 0),
                        number("colorizeSaturation", QT_TRANSLATE_NOOP("qv::effects", "Colorize Saturation"), 25, 0,
                               100, 0, 100, 0),
                        number("colorizeLightness", QT_TRANSLATE_NOOP("qv::effects", "Colorize Lightness"), 0, -100,
                               100, -100, 100, 0)},
                       false),
        hueSaturation);
    // Exposure allows ±20 with a ±4 slider. Offset shows four decimals on a slider that spans only
    // ±0.1 of its ±10 range. Gamma correction defaults to 1.
    add(makeDescriptor(
            "fy.exposure", QT_TRANSLATE_NOOP("qv::effects", "Exposure"), kCategory,
            {number("exposure", QT_TRANSLATE_NOOP("qv::effects", "Exposure"), 0, -20, 20, -4, 4, 2),
             number("offset", QT_TRANSLATE_NOOP("qv::effects", "Offset"), 0, -10, 10, -0.1, 0.1, 4),
             number("gammaCorrection", QT_TRANSLATE_NOOP("qv::effects", "Gamma Correction"), 1, 0.1, 10, 0.2, 2, 2),
             boolParam("bypassLinearLight", QT_TRANSLATE_NOOP("qv::effects", "Bypass Linear Light Conversion"), false)},
            false),
        exposure);
    // By default black maps to black, white maps to white, and the amount is 100 percent.
    add(makeDescriptor(
            "fy.tint", QT_TRANSLATE_NOOP("qv::effects", "Tint"), kCategory,
            {colorParam("mapBlackTo", QT_TRANSLATE_NOOP("qv::effects", "Map Black To"), Qt::black),
             colorParam("mapWhiteTo", QT_TRANSLATE_NOOP("qv::effects", "Map White To"), Qt::white),
             percentParam("amountToTint", QT_TRANSLATE_NOOP("qv::effects", "Amount to Tint"), 100, 0, 100, 0, 100)},
            false),
        tint);
    // Midtones default to the colour (127, 100, 70), highlights to white and shadows to black,
    // with no blend.
    add(makeDescriptor("fy.tritone", QT_TRANSLATE_NOOP("qv::effects", "Tritone"), kCategory,
                       {colorParam("highlights", QT_TRANSLATE_NOOP("qv::effects", "Highlights"), Qt::white),
                        colorParam("midtones", QT_TRANSLATE_NOOP("qv::effects", "Midtones"), QColor(127, 100, 70)),
                        colorParam("shadows", QT_TRANSLATE_NOOP("qv::effects", "Shadows"), Qt::black),
                        blendWithOriginalParam()},
                       false),
        tritone);
    // Six hue weights run from reds to magentas, with defaults 40, 60, 40, 60, 20 and 80. The tint
    // switch is off by default, and its colour starts at (225, 211, 179).
    add(makeDescriptor("fy.blackAndWhite", QT_TRANSLATE_NOOP("qv::effects", "Black & White"), kCategory,
                       {hueWeightParam("reds", QT_TRANSLATE_NOOP("qv::effects", "Reds"), 40),
                        hueWeightParam("yellows", QT_TRANSLATE_NOOP("qv::effects", "Yellows"), 60),
                        hueWeightParam("greens", QT_TRANSLATE_NOOP("qv::effects", "Greens"), 40),
                        hueWeightParam("cyans", QT_TRANSLATE_NOOP("qv::effects", "Cyans"), 60),
                        hueWeightParam("blues", QT_TRANSLATE_NOOP("qv::effects", "Blues"), 20),
                        hueWeightParam("magentas", QT_TRANSLATE_NOOP("qv::effects", "Magentas"), 80),
                        boolParam("tint", QT_TRANSLATE_NOOP("qv::effects", "Tint"), false),
                        colorParam("tintColor", QT_TRANSLATE_NOOP("qv::effects", "Tint Color"), QColor(225, 211, 179))},
                       false),
        blackAndWhite);
    // Nine ±100 balances come first: red, green and blue for shadows, then midtones, then
    // hilights. A luminosity switch, off by default, follows them.
    add(makeDescriptor(
            "fy.colorBalance", QT_TRANSLATE_NOOP("qv::effects", "Color Balance"), kCategory,
            {balanceParam("shadowRed", QT_TRANSLATE_NOOP("qv::effects", "Shadow Red Balance")),
             balanceParam("shadowGreen", QT_TRANSLATE_NOOP("qv::effects", "Shadow Green Balance")),
             balanceParam("shadowBlue", QT_TRANSLATE_NOOP("qv::effects", "Shadow Blue Balance")),
             balanceParam("midtoneRed", QT_TRANSLATE_NOOP("qv::effects", "Midtone Red Balance")),
             balanceParam("midtoneGreen", QT_TRANSLATE_NOOP("qv::effects", "Midtone Green Balance")),
             balanceParam("midtoneBlue", QT_TRANSLATE_NOOP("qv::effects", "Midtone Blue Balance")),
             balanceParam("hilightRed", QT_TRANSLATE_NOOP("qv::effects", "Hilight Red Balance")),
             balanceParam("hilightGreen", QT_TRANSLATE_NOOP("qv::effects", "Hilight Green Balance")),
             balanceParam("hilightBlue", QT_TRANSLATE_NOOP("qv::effects", "Hilight Blue Balance")),
             boolParam("preserveLuminosity", QT_TRANSLATE_NOOP("qv::effects", "Preserve Luminosity"), false)},
            false),
        colorBalance);
    // There are thirteen channel options, indexes 0 for RGB to 12 for Alpha, with a default of 0,
    // plus the shared blend percentage.
    add(makeDescriptor(
            "fy.invert", QT_TRANSLATE_NOOP("qv::effects", "Invert"), kCategory,
            {choiceParam("channel", QT_TRANSLATE_NOOP("qv::effects", "Channel"),
                         {QT_TRANSLATE_NOOP("qv::effects", "RGB"), QT_TRANSLATE_NOOP("qv::effects", "Red"),
                          QT_TRANSLATE_NOOP("qv::effects", "Green"), QT_TRANSLATE_NOOP("qv::effects", "Blue"),
                          QT_TRANSLATE_NOOP("qv::effects", "HLS"), QT_TRANSLATE_NOOP("qv::effects", "Hue"),
                          QT_TRANSLATE_NOOP("qv::effects", "Lightness"), QT_TRANSLATE_NOOP("qv::effects", "Saturation"),
                          QT_TRANSLATE_NOOP("qv::effects", "YIQ"), QT_TRANSLATE_NOOP("qv::effects", "Luminance"),
                          QT_TRANSLATE_NOOP("qv::effects", "In Phase Chrominance"),
                          QT_TRANSLATE_NOOP("qv::effects", "Quadrature Chrominance"),
                          QT_TRANSLATE_NOOP("qv::effects", "Alpha")},
                         0),
             blendWithOriginalParam()},
            false),
        invert);
    // There are twenty-one filter options, so Custom is index 20. The default is index 0, with the
    // colour (236, 138, 0), density 25 percent and luminosity preserved.
    add(makeDescriptor("fy.photoFilter", QT_TRANSLATE_NOOP("qv::effects", "Photo Filter"), kCategory,
                       {choiceParam("filter", QT_TRANSLATE_NOOP("qv::effects", "Filter"),
                                    {QT_TRANSLATE_NOOP("qv::effects", "Warming Filter (85)"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Warming Filter (LBA)"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Warming Filter (81)"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Cooling Filter (80)"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Cooling Filter (LBB)"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Cooling Filter (82)"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Red"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Orange"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Yellow"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Green"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Cyan"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Blue"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Violet"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Magenta"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Sepia"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Deep Red"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Deep Blue"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Deep Emerald"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Deep Yellow"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Underwater"),
                                     QT_TRANSLATE_NOOP("qv::effects", "Custom")},
                                    0),
                        colorParam("color", QT_TRANSLATE_NOOP("qv::effects", "Color"), QColor(236, 138, 0)),
                        percentParam("density", QT_TRANSLATE_NOOP("qv::effects", "Density"), 25, 0, 100, 0, 100),
                        boolParam("preserveLuminosity", QT_TRANSLATE_NOOP("qv::effects", "Preserve Luminosity"), true)},
                       false),
        photoFilter);
    // Both parameters span ±100 with one decimal and default to 0.
    add(makeDescriptor(
            "fy.vibrance", QT_TRANSLATE_NOOP("qv::effects", "Vibrance"), kCategory,
            {number("vibrance", QT_TRANSLATE_NOOP("qv::effects", "Vibrance"), 0, -100, 100, -100, 100, 1),
             number("saturation", QT_TRANSLATE_NOOP("qv::effects", "Saturation"), 0, -100, 100, -100, 100, 1)},
            false),
        vibrance);
    // Black stretch spans 1..4. Each channel then has gamma 0.1..10 with a slider up to 4,
    // pedestal ±4 with a ±1 slider, and gain ±4 with a 0..2 slider, defaulting to 1, 0 and 1.
    add(makeDescriptor("fy.gammaPedestalGain", QT_TRANSLATE_NOOP("qv::effects", "Gamma/Pedestal/Gain"), kCategory,
                       {number("blackStretch", QT_TRANSLATE_NOOP("qv::effects", "Black Stretch"), 1, 1, 4, 1, 4, 2),
                        number("redGamma", QT_TRANSLATE_NOOP("qv::effects", "Red Gamma"), 1, 0.1, 10, 0.1, 4, 2),
                        number("redPedestal", QT_TRANSLATE_NOOP("qv::effects", "Red Pedestal"), 0, -4, 4, -1, 1, 2),
                        number("redGain", QT_TRANSLATE_NOOP("qv::effects", "Red Gain"), 1, -4, 4, 0, 2, 2),
                        number("greenGamma", QT_TRANSLATE_NOOP("qv::effects", "Green Gamma"), 1, 0.1, 10, 0.1, 4, 2),
                        number("greenPedestal", QT_TRANSLATE_NOOP("qv::effects", "Green Pedestal"), 0, -4, 4, -1, 1, 2),
                        number("greenGain", QT_TRANSLATE_NOOP("qv::effects", "Green Gain"), 1, -4, 4, 0, 2, 2),
                        number("blueGamma", QT_TRANSLATE_NOOP("qv::effects", "Blue Gamma"), 1, 0.1, 10, 0.1, 4, 2),
                        number("bluePedestal", QT_TRANSLATE_NOOP("qv::effects", "Blue Pedestal"), 0, -4, 4, -1, 1, 2),
                        number("blueGain", QT_TRANSLATE_NOOP("qv::effects", "Blue Gain"), 1, -4, 4, 0, 2, 2)},
                       false),
        gammaPedestalGain);
}

} // namespace qv::effects::detail
