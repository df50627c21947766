/*
 * Checks the thirteen colour-correction effects as a group, through the effect registry and
 * test::applyEffect. The registry tests call registerBuiltInEffects first. They then compare the
 * "Color Correction" category, the descriptor flags, the parameter keys in order and chosen
 * parameter details against fixed expectations. The render tests use neutral contexts, which must
 * hand the input card back. They also use colorSettings, one colour-changing context per effect,
 * which the alpha, null-input and cancellation checks share. kIds and colorSettings list the same
 * ids, so a new effect in the category must be added to both before every test covers it.
 */
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "effects/built_in_effects.h"
#include "effects/detail/curve.h"

#include "support/color_checks.h"
#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QColor>
#include <QSet>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::effectContext;

// Compared as a set against the registered category, so order here does not matter. A missing,
// extra or renamed id fails the registration test.
const char* const kIds[] = {"fy.brightnessContrast", "fy.levels", "fy.curves",      "fy.hueSaturation",
                            "fy.exposure",           "fy.tint",   "fy.tritone",     "fy.blackAndWhite",
                            "fy.colorBalance",       "fy.invert", "fy.photoFilter", "fy.vibrance",
                            "fy.gammaPedestalGain"};

// A setting of each effect that changes colour but not alpha.
struct ColorSetting
{
    // Registry id handed to test::applyEffect.
    const char* id;
    // Parameters for that id. The cancellation test copies each setting and sets cancel on its own
    // copy only.
    core::EffectContext context;
};

// Builds the list afresh on each call, so a test may change its entries freely. Each context must
// move an opaque mid-tone pixel by more than 1e-4, as the alpha test demands. Tritone meets this
// with its defaults alone.
std::vector<ColorSetting> colorSettings()
{
    // An rgb curve from (0, 0.2) to (1, 0.8) raises black and lowers white. With two points it is
    // a straight line, 0.2 + 0.6c, so 0.6 becomes 0.56 and 0.3 becomes 0.38.
    QVariantMap curves;
    curves.insert(QStringLiteral("rgb"), QVariantList{QVariantList{0.0, 0.2}, QVariantList{1.0, 0.8}});
    return {
        {"fy.brightnessContrast", effectContext({{"brightness", 30.0}, {"contrast", 20.0}})},
        {"fy.levels", effectContext({{"inputBlack", 20.0}, {"gamma", 1.4}})},
        {"fy.curves", effectContext({{"curves", curves}})},
        {"fy.hueSaturation", effectContext({{"masterHue", 40.0}, {"masterSaturation", 20.0}})},
        {"fy.exposure", effectContext({{"exposure", 1.5}})},
        {"fy.tint", effectContext({{"amountToTint", 70.0}})},
        {"fy.tritone", effectContext({})},
        {"fy.blackAndWhite", effectContext({{"tint", true}})},
        {"fy.colorBalance", effectContext({{"midtoneGreen", 40.0}, {"preserveLuminosity", true}})},
        {"fy.invert", effectContext({{"channel", 4}})},
        {"fy.photoFilter", effectContext({{"filter", 11}})},
        {"fy.vibrance", effectContext({{"vibrance", 60.0}})},
        {"fy.gammaPedestalGain", effectContext({{"greenGamma", 2.0}, {"bluePedestal", 0.1}})},
    };
}

// Filters the registry by category and compares sets. Then, per id, it checks that the effect does
// not grow its bounds and depends neither on time nor on source frames at other times. It also
// checks that every parameter is animatable and not scaled with resolution.
TEST(ColorCorrection, RegistersThirteenEffectsThatNeverGrow)
{
    // The singleton registry is read only after the built-in effects have been registered.
    registerBuiltInEffects();
    const EffectRegistry& registry = EffectRegistry::instance();
    QSet<QString> registered;
    for (const core::EffectDescriptor& d : registry.descriptors()) {
        if (d.category == QStringLiteral("Color Correction"))
            registered.insert(d.id);
    }
    QSet<QString> expected;
    for (const char* id : kIds)
        expected.insert(QString::fromLatin1(id));
    EXPECT_EQ(registered, expected);
    // QSet drops duplicates, so a repeated id in kIds could still let the sets match. This count
    // catches it.
    EXPECT_EQ(registered.size(), 13);
    for (const char* id : kIds) {
        SCOPED_TRACE(id);
        const core::EffectDescriptor* d = registry.descriptor(QString::fromLatin1(id));
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->growsBounds);
        EXPECT_FALSE(d->timeDependent);
        EXPECT_FALSE(d->needsSourceAtTime);
        // An empty context means every parameter at its default. The bounds margin must be zero
        // even then.
        EXPECT_EQ(test::effectBounds(id, effectContext({})), 0);
        for (const core::ParamDescriptor& p : d->params) {
            EXPECT_FALSE(p.scalesWithResolution) << p.key.toStdString();
            EXPECT_TRUE(p.animatable) << p.key.toStdString();
        }
    }
}

// Joins each descriptor's parameter keys with single spaces and compares them with a fixed string.
// Renaming, reordering, adding or dropping a parameter therefore fails here. The spot checks that
// follow address parameters by index, and those indices follow the same key order.
TEST(ColorCorrection, DescriptorsAsStored)
{
    registerBuiltInEffects();
    const EffectRegistry& registry = EffectRegistry::instance();
    const struct
    {
        const char* id;
        const char* displayName;
        const char* keys;
    } expected[] = {
        {"fy.brightnessContrast", "Brightness & Contrast", "brightness contrast useLegacy"},
        {"fy.levels", "Levels",
         "channel inputBlack inputWhite gamma outputBlack outputWhite clipToOutputBlack clipToOutputWhite"},
        {"fy.curves", "Curves", "curves"},
        {"fy.hueSaturation", "Hue/Saturation",
         "masterHue masterSaturation masterLightness colorize colorizeHue colorizeSaturation colorizeLightness"},
        {"fy.exposure", "Exposure", "exposure offset gammaCorrection bypassLinearLight"},
        {"fy.tint", "Tint", "mapBlackTo mapWhiteTo amountToTint"},
        {"fy.tritone", "Tritone", "highlights midtones shadows blendWithOriginal"},
        {"fy.blackAndWhite", "Black & White", "reds yellows greens cyans blues magentas tint tintColor"},
        {"fy.colorBalance", "Color Balance",
         "shadowRed shadowGreen shadowBlue midtoneRed midtoneGreen midtoneBlue hilightRed hilightGreen hilightBlue "
         "preserveLuminosity"},
        {"fy.invert", "Invert", "channel blendWithOriginal"},
        {"fy.photoFilter", "Photo Filter", "filter color density preserveLuminosity"},
        {"fy.vibrance", "Vibrance", "vibrance saturation"},
        {"fy.gammaPedestalGain", "Gamma/Pedestal/Gain",
         "blackStretch redGamma redPedestal redGain greenGamma greenPedestal greenGain blueGamma bluePedestal "
         "blueGain"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const core::EffectDescriptor* d = registry.descriptor(QString::fromLatin1(e.id));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->displayName, QString::fromUtf8(e.displayName));
        QStringList keys;
        for (const core::ParamDescriptor& p : d->params)
            keys.append(p.key);
        EXPECT_EQ(keys.join(u' '), QString::fromLatin1(e.keys));
    }

    // fy.curves has a single parameter, the curves map, so index 0 is it.
    const core::ParamDescriptor curves = registry.descriptor(QStringLiteral("fy.curves"))->params.at(0);
    EXPECT_EQ(curves.kind, core::ParamKindCurves);
    EXPECT_EQ(curves.decimals, 3);
    // QVariantMap keeps its keys sorted, so keys() returns this alphabetical list whatever the
    // insertion order.
    EXPECT_EQ(curves.defaultValue.toMap().keys(),
              QStringList({QStringLiteral("alpha"), QStringLiteral("blue"), QStringLiteral("green"),
                           QStringLiteral("red"), QStringLiteral("rgb")}));

    const core::EffectDescriptor* levels = registry.descriptor(QStringLiteral("fy.levels"));
    // Index 0 of levels is channel, whose last option is Alpha. Index 3 is gamma, with a minimum
    // of 0.1 and a slider up to 4. Index 6 is clipToOutputBlack, with two named options.
    EXPECT_EQ(levels->params.at(0).options.last(), QStringLiteral("Alpha"));
    EXPECT_EQ(levels->params.at(3).min, 0.1);
    EXPECT_EQ(levels->params.at(3).sliderMax, 4);
    EXPECT_EQ(levels->params.at(6).options, QStringList({QStringLiteral("Off"), QStringLiteral("On")}));

    const core::EffectDescriptor* photo = registry.descriptor(QStringLiteral("fy.photoFilter"));
    // Index 0 is filter: 21 options give indices 0 to 20, matching its max of 20, with Custom
    // last. Index 2 is density and index 3 is preserveLuminosity.
    EXPECT_EQ(photo->params.at(0).options.size(), 21);
    EXPECT_EQ(photo->params.at(0).options.first(), QStringLiteral("Warming Filter (85)"));
    EXPECT_EQ(photo->params.at(0).options.last(), QStringLiteral("Custom"));
    EXPECT_EQ(photo->params.at(0).max, 20);
    EXPECT_EQ(photo->params.at(2).kind, core::ParamKindPercent);
    EXPECT_EQ(photo->params.at(3).defaultValue, QVariant(true));

    const core::EffectDescriptor* invert = registry.descriptor(QStringLiteral("fy.invert"));
    // Index 0 of invert is channel, which has 13 options.
    EXPECT_EQ(invert->params.at(0).options.size(), 13);
    EXPECT_EQ(invert->params.at(0).options.at(10), QStringLiteral("In Phase Chrominance"));

    const core::EffectDescriptor* hue = registry.descriptor(QStringLiteral("fy.hueSaturation"));
    // Index 0 is masterHue, an angle. Index 5 is colorizeSaturation, which defaults to 25.
    EXPECT_EQ(hue->params.at(0).kind, core::ParamKindAngle);
    EXPECT_EQ(hue->params.at(5).defaultValue.toDouble(), 25.0);

    const core::EffectDescriptor* tritone = registry.descriptor(QStringLiteral("fy.tritone"));
    // Index 1 of tritone is midtones, index 7 of black-and-white is tintColor and index 1 of
    // exposure is offset.
    EXPECT_EQ(tritone->params.at(1).defaultValue.value<QColor>(), QColor(127, 100, 70));
    const core::EffectDescriptor* bw = registry.descriptor(QStringLiteral("fy.blackAndWhite"));
    EXPECT_EQ(bw->params.at(7).defaultValue.value<QColor>(), QColor(225, 211, 179));
    const core::EffectDescriptor* exposure = registry.descriptor(QStringLiteral("fy.exposure"));
    EXPECT_EQ(exposure->params.at(1).decimals, 4);
    EXPECT_EQ(exposure->params.at(1).sliderMin, -0.1);
}

// Each case must give back the card itself, as judged by test::sameBlock. Besides all-default
// settings, the cases cover non-finite parameters that must act as their neutral value (a NaN
// brightness as 0, an infinite gamma as 1). They also cover hue shifts of a full turn either way
// and blends of 100 percent with the original.
TEST(ColorCorrection, NeutralSettingsHandTheInputBack)
{
    const core::FrameBuffer card = test::gradientCard(16, 8);
    const struct
    {
        const char* name;
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"brightness and contrast 0", "fy.brightnessContrast", effectContext({})},
        {"brightness and contrast 0, legacy", "fy.brightnessContrast", effectContext({{"useLegacy", true}})},
        {"brightness not a number counts as 0", "fy.brightnessContrast", effectContext({{"brightness", NAN}})},
        {"levels defaults", "fy.levels", effectContext({})},
        {"levels defaults on alpha with clipping", "fy.levels",
         effectContext({{"channel", 4}, {"clipToOutputBlack", 1}, {"clipToOutputWhite", 1}})},
        {"levels infinite gamma counts as 1", "fy.levels", effectContext({{"gamma", INFINITY}})},
        {"curves defaults", "fy.curves", effectContext({{"curves", defaultCurves()}})},
        {"hue/saturation master 0", "fy.hueSaturation", effectContext({})},
        {"hue/saturation master hue 360", "fy.hueSaturation", effectContext({{"masterHue", 360.0}})},
        {"hue/saturation master hue -360", "fy.hueSaturation", effectContext({{"masterHue", -360.0}})},
        {"exposure defaults", "fy.exposure", effectContext({{"bypassLinearLight", true}})},
        {"tint amount 0", "fy.tint", effectContext({{"amountToTint", 0.0}})},
        {"tritone fully blended", "fy.tritone", effectContext({{"blendWithOriginal", 100.0}})},
        {"colour balance all 0", "fy.colorBalance", effectContext({{"preserveLuminosity", true}})},
        {"invert fully blended", "fy.invert", effectContext({{"blendWithOriginal", 100.0}})},
        {"invert alpha fully blended", "fy.invert", effectContext({{"channel", 12}, {"blendWithOriginal", 100.0}})},
        {"photo filter density 0", "fy.photoFilter", effectContext({{"density", 0.0}})},
        {"vibrance and saturation 0", "fy.vibrance", effectContext({})},
        {"gamma/pedestal/gain defaults", "fy.gammaPedestalGain", effectContext({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(test::sameBlock(applyEffect(c.id, card, c.context), card));
    }
    // Every effect hands a null input straight back.
    for (const ColorSetting& s : colorSettings())
        EXPECT_TRUE(applyEffect(s.id, core::FrameBuffer(), s.context).isNull()) << s.id;
}

// For each colour setting, the transparent pixel must come back bit for bit and the alphas must
// stay exactly 0.25 and 1. The opaque pixel must also move by more than 1e-4, so a setting that
// changes nothing cannot pass.
TEST(ColorCorrection, ColourEffectsLeaveTransparentPixelsAndAlphaAlone)
{
    // A transparent pixel with stray colour floats, and visible pixels of several alphas.
    const core::FrameBuffer card =
        test::rowCard({{0.3f, 0.2f, 0.1f, 0.0f}, {0.1f, 0.2f, 0.05f, 0.25f}, {0.6f, 0.3f, 0.9f, 1.0f}});
    for (const ColorSetting& s : colorSettings()) {
        SCOPED_TRACE(s.id);
        const core::FrameBuffer out = applyEffect(s.id, card, s.context);
        ASSERT_EQ(out.size(), card.size());
        EXPECT_FALSE(test::sameBlock(out, card));
        const test::Rgba clear = test::pixelAt(out, 0, 0);
        const test::Rgba original = test::pixelAt(card, 0, 0);
        // memcmp compares bits, so the stray colour floats under zero alpha must be untouched, not
        // merely close.
        EXPECT_EQ(std::memcmp(clear.data(), original.data(), sizeof(clear)), 0);
        EXPECT_EQ(test::pixelAt(out, 1, 0)[3], 0.25f);
        EXPECT_EQ(test::pixelAt(out, 2, 0)[3], 1.0f);
        EXPECT_FALSE(test::pixelNear(out, 2, 0, test::pixelAt(card, 2, 0), 1e-4f)) << "the setting changes colour";
    }
}

// The flag is already set when each render starts, and every effect must then return a null buffer
// rather than a partial one.
TEST(ColorCorrection, CancelledRendersReturnNothing)
{
    std::atomic<bool> cancel{true};
    const core::FrameBuffer card = test::gradientCard(16, 8);
    // Taken by value, so setting cancel touches only this copy and not the list.
    for (ColorSetting s : colorSettings()) {
        SCOPED_TRACE(s.id);
        // The context holds only a pointer to the atomic, which outlives the loop.
        s.context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(s.id, card, s.context).isNull());
    }
}

} // namespace
} // namespace qv::effects::detail
