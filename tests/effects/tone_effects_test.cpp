/*
 * Checks the tone effects: brightness and contrast, exposure, levels, curves and
 * gamma/pedestal/gain. Straight colours, often outside 0..1, run through a table of
 * test::ColorCase entries that also probe clamped parameters. The later tests run levels and
 * curves on premultiplied cards, on one colour channel or on alpha. The last test checks that
 * curves values which are not maps, or which match the defaults, leave the card as it was.
 */
#include "effects/detail/curve.h"

#include "support/color_checks.h"
#include "support/effect_fixtures.h"
#include "support/effects_curves.h"
#include "support/pixel_checks.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::colorThrough;
using test::effectContext;
using test::pixelNear;
using test::points;
using test::Rgb;
using test::rgbNear;
using test::rowCard;

// Starts from the default curves map and replaces only the named channel's point list, so every
// other channel keeps its default.
QVariantMap curvesValue(const char* channel, const QVariantList& channelPoints)
{
    QVariantMap map = defaultCurves().toMap();
    map.insert(QString::fromLatin1(channel), channelPoints);
    return map;
}

TEST(ToneEffects, TransferFunctionsMapColourValues)
{
    // Legacy brightness adds brightness/255 with no upper limit: 127.5 adds 0.5, so 1.5 → 2.0, and
    // 255 is held to 150. Legacy contrast 100 is slope 200 about 0.5, so 0.001 off mid grey moves
    // by 0.2. Standard brightness 75 takes the square root, 0.25 → 0.5. Levels input white 127.5
    // divides by 0.5 (0.75 → 1.5 unless clipped). Input black 51 = 0.2 maps x to (x − 0.2)/0.8, so
    // 0 → −0.25.
    const test::ColorCase cases[] = {
        {"legacy brightness raises by half",
         "fy.brightnessContrast",
         effectContext({{"brightness", 127.5}, {"useLegacy", true}}),
         {0.2f, 1.5f, -0.5f},
         {0.7f, 2.0f, 0.0f}},
        {"legacy brightness 255 acts as 150",
         "fy.brightnessContrast",
         effectContext({{"brightness", 255.0}, {"useLegacy", true}}),
         {0.2f, 0.2f, 0.2f},
         {0.2f + 150.0f / 255, 0.2f + 150.0f / 255, 0.2f + 150.0f / 255}},
        {"legacy contrast 100 has slope 200",
         "fy.brightnessContrast",
         effectContext({{"contrast", 100.0}, {"useLegacy", true}}),
         {0.501f, 0.5f, 0.499f},
         {0.7f, 0.5f, 0.3f}},
        {"standard brightness 75 is a square root",
         "fy.brightnessContrast",
         effectContext({{"brightness", 75.0}}),
         {0.25f, 1.0f, 0.0f},
         {0.5f, 1.0f, 0.0f}},
        {"standard contrast 50 bends inside 0..1 only",
         "fy.brightnessContrast",
         effectContext({{"contrast", 50.0}}),
         {0.75f, 0.25f, 1.5f},
         {0.875f, 0.125f, 1.5f}},
        {"standard contrast -100 is mid grey",
         "fy.brightnessContrast",
         effectContext({{"contrast", -100.0}}),
         {0.1f, 0.9f, 3.0f},
         {0.5f, 0.5f, 0.5f}},
        {"exposure 1 bypassed doubles",
         "fy.exposure",
         effectContext({{"exposure", 1.0}, {"bypassLinearLight", true}}),
         {0.5f, 0.25f, 2.0f},
         {1.0f, 0.5f, 4.0f}},
        {"exposure 1 in linear light",
         "fy.exposure",
         effectContext({{"exposure", 1.0}}),
         {0.5f, 0.0f, 1.0f},
         {0.6858f, 0.0f, 1.3532f}},
        {"exposure floor is 0",
         "fy.exposure",
         effectContext({{"exposure", -20.0}, {"offset", -10.0}}),
         {0.7f, 5.0f, -1.0f},
         {0.0f, 0.0f, 0.0f}},
        {"levels input white half",
         "fy.levels",
         effectContext({{"inputWhite", 127.5}}),
         {0.5f, 0.75f, 0.0f},
         {1.0f, 1.5f, 0.0f}},
        {"levels clipped white",
         "fy.levels",
         effectContext({{"inputWhite", 127.5}, {"clipToOutputWhite", 1}}),
         {0.5f, 0.75f, 0.25f},
         {1.0f, 1.0f, 0.5f}},
        {"levels below black unclipped stays linear",
         "fy.levels",
         effectContext({{"inputBlack", 51.0}}),
         {0.0f, -0.2f, 1.0f},
         {-0.25f, -0.5f, 1.0f}},
        {"levels below black clipped",
         "fy.levels",
         effectContext({{"inputBlack", 51.0}, {"clipToOutputBlack", 1}}),
         {0.0f, -0.2f, 0.6f},
         {0.0f, 0.0f, 0.5f}},
        {"levels gamma 0.05 is used",
         "fy.levels",
         effectContext({{"gamma", 0.05}}),
         {0.99f, 0.99f, 0.99f},
         {0.8179f, 0.8179f, 0.8179f}},
        {"levels gamma 0.001 acts as 0.01",
         "fy.levels",
         effectContext({{"gamma", 0.001}}),
         {0.99f, 0.99f, 0.99f},
         {0.3660f, 0.3660f, 0.3660f}},
        {"levels empty input range is 1e-5 wide",
         "fy.levels",
         effectContext(
             {{"inputBlack", 127.5}, {"inputWhite", 127.5}, {"clipToOutputBlack", 1}, {"clipToOutputWhite", 1}}),
         {0.6f, 0.4f, 0.5f},
         {1.0f, 0.0f, 0.0f}},
        {"curves master halves and shifts beyond 1",
         "fy.curves",
         effectContext({{"curves", curvesValue("rgb", points({{0, 0}, {1, 0.5}}))}}),
         {1.0f, 2.0f, 0.5f},
         {0.5f, 1.5f, 0.25f}},
        {"curves channel then master",
         "fy.curves",
         effectContext({{"curves",
                         [] {
                             // Red becomes a constant 1 and the master halves, so (0, 1, 0) →
                             // (0.5, 0.5, 0).
                             QVariantMap map = curvesValue("rgb", points({{0, 0}, {1, 0.5}}));
                             map.insert(QStringLiteral("red"), points({{0, 1}, {1, 1}}));
                             return map;
                         }()}}),
         {0.0f, 1.0f, 0.0f},
         {0.5f, 0.5f, 0.0f}},
        {"curves alike in x only stay apart, equal ones agree",
         "fy.curves",
         effectContext({{"curves",
                         [] {
                             // Red and blue get equal constant curves; green's points share their
                             // x values but not their y values, and must not be confused with
                             // them.
                             QVariantMap map = curvesValue("red", points({{0, 1}, {1, 1}}));
                             map.insert(QStringLiteral("green"), points({{0, 0}, {1, 0.5}}));
                             map.insert(QStringLiteral("blue"), points({{0, 1}, {1, 1}}));
                             return map;
                         }()}}),
         {0.0f, 1.0f, 0.0f},
         {1.0f, 0.5f, 1.0f}},
        {"gain 2 on red only",
         "fy.gammaPedestalGain",
         effectContext({{"redGain", 2.0}}),
         {0.5f, 0.5f, 0.5f},
         {1.0f, 0.5f, 0.5f}},
        {"pedestal lifts black and passes below it",
         "fy.gammaPedestalGain",
         effectContext({{"redPedestal", 0.1}}),
         {0.0f, 0.0f, 0.0f},
         {0.1f, 0.0f, 0.0f}},
        {"pedestal on negative red",
         "fy.gammaPedestalGain",
         effectContext({{"redPedestal", 0.1}}),
         {-1.0f, -1.0f, 0.0f},
         {-0.8f, -1.0f, 0.0f}},
        {"black stretch 2",
         "fy.gammaPedestalGain",
         effectContext({{"blackStretch", 2.0}}),
         {0.5f, 0.0f, 1.0f},
         {0.75f, 0.0f, 1.0f}},
        {"gain 50 is used, 500 acts as 100",
         "fy.gammaPedestalGain",
         effectContext({{"redGain", 50.0}, {"greenGain", 500.0}}),
         {0.5f, 0.5f, 0.5f},
         {25.0f, 50.0f, 0.5f}},
        {"blue gamma 2",
         "fy.gammaPedestalGain",
         effectContext({{"blueGamma", 2.0}}),
         {0.25f, 0.25f, 0.25f},
         {0.25f, 0.25f, 0.5f}},
    };
    // Levels gamma raises to 1/gamma: 0.99^20 = 0.8179, and 0.001 is held to 0.01, giving 0.99^100
    // = 0.3660. The master curve through (1, 0.5) halves 0.5 to 0.25 and adds what lies beyond 1,
    // so 2 → 0.5 + 1 = 1.5. Gain 500 is held to 100, so 0.5 × 100 = 50. Blue gamma 2 gives
    // 0.25^(1/2) = 0.5.
    test::expectColors(cases);
}

TEST(ToneEffects, LevelsOnOneChannelOrOnAlpha)
{
    // Pixel 0 is straight 0.5 grey at alpha 0.5; pixel 1 is transparent but holds colour values.
    const core::FrameBuffer card = rowCard({{0.25f, 0.25f, 0.25f, 0.5f}, {0.3f, 0.2f, 0.1f, 0.0f}});

    // Red only, on straight colour: 0.5 becomes 1.0 and is premultiplied again.
    const core::FrameBuffer red =
        applyEffect("fy.levels", card, effectContext({{"channel", 1}, {"inputWhite", 127.5}}));
    // Green and blue keep their stored 0.25.
    EXPECT_TRUE(pixelNear(red, 0, 0, {0.5f, 0.25f, 0.25f, 0.5f}, 1e-5f));
    // The transparent pixel must stay exactly as it was.
    EXPECT_TRUE(pixelNear(red, 1, 0, {0.3f, 0.2f, 0.1f, 0.0f}, 0.0f));

    // Output black 255 on alpha: every alpha becomes 1, transparent pixels opaque black.
    const core::FrameBuffer alpha =
        applyEffect("fy.levels", card, effectContext({{"channel", 4}, {"outputBlack", 255.0}}));
    // Alpha 0.5 becomes 1, so the straight 0.5 grey is now stored as 0.5.
    EXPECT_TRUE(pixelNear(alpha, 0, 0, {0.5f, 0.5f, 0.5f, 1.0f}, 1e-5f));
    EXPECT_TRUE(pixelNear(alpha, 1, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
}

TEST(ToneEffects, CurvesAlphaCurveKeepsColourAndReachesClearPixels)
{
    // Pixel 0 is straight (0.4, 0.8, 0.2) at alpha 0.5; pixel 1 is transparent.
    const core::FrameBuffer card = rowCard({{0.2f, 0.4f, 0.1f, 0.5f}, {0.3f, 0.2f, 0.1f, 0.0f}});
    // Alpha mapped linearly from 0.2 at 0 to 1 at 1.
    const core::EffectContext alphaOnly = effectContext({{"curves", curvesValue("alpha", points({{0, 0.2}, {1, 1}}))}});
    const core::FrameBuffer out = applyEffect("fy.curves", card, alphaOnly);
    const float a = test::pixelAt(out, 0, 0)[3];
    // 0.2 + 0.8 × 0.5 = 0.6.
    EXPECT_NEAR(a, 0.6f, 1e-5f);
    // The straight colour (0.4, 0.8, 0.2) is untouched.
    EXPECT_TRUE(pixelNear(out, 0, 0, {0.4f * a, 0.8f * a, 0.2f * a, a}, 1e-5f));
    // Alpha 0 becomes 0.2, with black colour.
    EXPECT_TRUE(pixelNear(out, 1, 0, {0.0f, 0.0f, 0.0f, 0.2f}, 1e-5f));

    // With colour curves as well, visible pixels go through them and transparent ones stay black.
    QVariantMap both = curvesValue("alpha", points({{0, 0.2}, {1, 1}}));
    // The master curve halves the straight colour, (0.4, 0.8, 0.2) → (0.2, 0.4, 0.1), before it is
    // premultiplied by the new alpha.
    both.insert(QStringLiteral("rgb"), points({{0, 0}, {1, 0.5}}));
    const core::FrameBuffer mixed = applyEffect("fy.curves", card, effectContext({{"curves", both}}));
    EXPECT_TRUE(pixelNear(mixed, 0, 0, {0.2f * a, 0.4f * a, 0.1f * a, a}, 1e-4f));
    // The transparent pixel gets only the alpha curve.
    EXPECT_TRUE(pixelNear(mixed, 1, 0, {0.0f, 0.0f, 0.0f, 0.2f}, 1e-5f));
}

TEST(ToneEffects, CurvesValuesThatAreNotMapsChangeNothing)
{
    const core::FrameBuffer card = test::gradientCard(8, 4);
    // An invalid value, a string, a list, the defaults themselves, and a master identity curve
    // with a midpoint on the line.
    const QVariant values[] = {QVariant(), QVariant(QStringLiteral("rgb")), QVariant(QVariantList{1, 2}),
                               defaultCurves(),
                               QVariant(QVariantMap{{QStringLiteral("rgb"), points({{0, 0}, {0.5, 0.5}, {1, 1}})}})};
    for (const QVariant& value : values) {
        // typeName() is null for an invalid QVariant.
        SCOPED_TRACE(value.typeName() ? value.typeName() : "invalid");
        EXPECT_TRUE(test::sameBlock(applyEffect("fy.curves", card, effectContext({{"curves", value}})), card));
    }
    // No curves parameter at all.
    EXPECT_TRUE(test::sameBlock(applyEffect("fy.curves", card, effectContext({})), card));
}

} // namespace
} // namespace qv::effects::detail
