/*
 * Tests the three Channel effects: their stored descriptors, handing the input back at neutral or
 * non-finite settings, and their exact results. Channel Mixer is checked bit for bit against a
 * hand-written formula on straight colour. Shift Channels is checked for each choice of source,
 * and Set Channels with and without other layers, including one smaller than the input. Every
 * effect must give an empty result once cancelled. Colours are premultiplied RGBA floats
 * throughout, so expected values are worked out on straight colour and then multiplied by alpha.
 */
#include "effects/detail/channel_effects.h"

#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

TEST(ChannelEffects, DescriptorsAsStored)
{
    registerBuiltInEffects();
    const struct
    {
        const char* id;
        const char* name;
        const char* keys;
    } expected[] = {
        {"fy.setChannels", "Set Channels",
         "sourceLayer1 setRedTo sourceLayer2 setGreenTo sourceLayer3 setBlueTo sourceLayer4 setAlphaTo "
         "stretchLayersToFit"},
        {"fy.shiftChannels", "Shift Channels", "takeAlphaFrom takeRedFrom takeGreenFrom takeBlueFrom"},
        {"fy.channelMixer", "Channel Mixer",
         "redRed redGreen redBlue redConst greenRed greenGreen greenBlue greenConst blueRed blueGreen blueBlue "
         "blueConst monochrome"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* descriptor = EffectRegistry::instance().descriptor(QString::fromLatin1(e.id));
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->displayName, QString::fromLatin1(e.name));
        EXPECT_EQ(descriptor->category, QStringLiteral("Channel"));
        EXPECT_FALSE(descriptor->growsBounds);
        EXPECT_EQ(test::paramKeys(*descriptor), QString::fromLatin1(e.keys));
    }
    // Index 7 is setAlphaTo in the key order above: it defaults to choice 3 of 11, and choice 9 is
    // "Half On".
    const auto* set = EffectRegistry::instance().descriptor(QStringLiteral("fy.setChannels"));
    EXPECT_EQ(set->params.at(0).kind, core::ParamKindLayer);
    EXPECT_EQ(set->params.at(7).defaultValue, QVariant(3));
    EXPECT_EQ(set->params.at(7).options.size(), 11);
    EXPECT_EQ(set->params.at(7).options.at(9), QStringLiteral("Half On"));
    // Index 0 of Shift Channels is takeAlphaFrom, whose last choice, "Full Off", is number 9.
    const auto* shift = EffectRegistry::instance().descriptor(QStringLiteral("fy.shiftChannels"));
    EXPECT_EQ(shift->params.at(0).options.last(), QStringLiteral("Full Off"));
    EXPECT_EQ(shift->params.at(0).max, 9);
    // Index 5 of the mixer is greenGreen at 100, and index 0 is redRed, which may go down to -200.
    const auto* mixer = EffectRegistry::instance().descriptor(QStringLiteral("fy.channelMixer"));
    EXPECT_EQ(mixer->params.at(5).defaultValue, QVariant(100.0));
    EXPECT_EQ(mixer->params.at(0).min, -200);
}

TEST(ChannelEffects, NeutralSettingsHandTheInputBack)
{
    const core::FrameBuffer card = test::gradientCard(20, 12);
    // A null picture given for a source layer still counts as nothing to do.
    core::EffectContext emptyLayer = effectContext({});
    emptyLayer.layers.insert(QStringLiteral("sourceLayer2"), core::FrameBuffer());
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.channelMixer", effectContext({})},
        {"fy.channelMixer", effectContext({{"redRed", NAN}, {"blueConst", INFINITY}})},
        {"fy.shiftChannels", effectContext({})},
        {"fy.setChannels", effectContext({})},
        {"fy.setChannels", emptyLayer},
    };
    // Non-finite gains hand the input back just as default settings do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(applyEffect(c.id, card, c.context).constData(), card.constData());
        EXPECT_TRUE(applyEffect(c.id, core::FrameBuffer(), c.context).isNull());
    }
}

TEST(ChannelEffects, ChannelMixerGainsAreUnclampedAndHeldTo1000)
{
    // Straight (0.8, 0.4, 0.2) at alpha 0.5, and a clear pixel with colour left in it.
    core::FrameBuffer card = test::solidCard(4, 2, {0.4f, 0.2f, 0.1f, 0.5f});
    float* clear = card.scanLine(1) + 3 * 4;
    clear[0] = 0.3f;
    clear[3] = 0.0f;
    const struct
    {
        const char* name;
        core::EffectContext context;
        test::Rgba straight;
    } cases[] = {
        {"red doubled", effectContext({{"redRed", 200.0}}), {1.6f, 0.4f, 0.2f, 0.5f}},
        {"5000 acts as 1000", effectContext({{"redRed", 5000.0}}), {8.0f, 0.4f, 0.2f, 0.5f}},
        {"monochrome takes the red row", effectContext({{"monochrome", true}}), {0.8f, 0.8f, 0.8f, 0.5f}},
        {"blue from green plus a constant",
         effectContext({{"blueBlue", 0.0}, {"blueGreen", 50.0}, {"blueConst", 10.0}}),
         {0.8f, 0.4f, 0.3f, 0.5f}},
    };
    // Gains are percentages applied to straight colour. redRed 200 turns 0.8 into 1.6, and 5000 is
    // held to 1000 and gives 8.0. Blue from green at 50 plus a constant of 10 gives 0.2 + 0.1 =
    // 0.3. All results are then multiplied by alpha 0.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::FrameBuffer mixed = applyEffect("fy.channelMixer", card, c.context);
        const float a = c.straight[3];
        EXPECT_TRUE(pixelNear(mixed, 1, 0, {c.straight[0] * a, c.straight[1] * a, c.straight[2] * a, a}, 1e-5f));
        // The clear pixel keeps its leftover red of 0.3 untouched.
        EXPECT_EQ(pixelAt(mixed, 3, 1), pixelAt(card, 3, 1));
    }
}

// Pixels run in groups of four with a scalar tail; a group holding a clear pixel goes one by one. Every path must
// give the bits of the plain formula: bounds only below alpha 1, NaN kept, clear pixels passed through.
TEST(ChannelEffects, ChannelMixerGivesThePlainFormulaOnEveryPath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pixels[][4] = {
        {0.1f, 0.2f, 0.3f, 1.0f},     {3e5f, -0.5f, 0.2f, 1.0f}, {0.2f, 2e5f, 0.1f, 0.5f},  {nan, 0.1f, 0.2f, 0.7f},
        {0.3f, 0.1f, 0.2f, 0.0f},     {0.1f, 0.1f, 0.1f, 0.25f}, {-4e5f, 0.2f, 0.6f, 1.0f}, {0.2f, 0.2f, 0.2f, -0.5f},
        {1e-30f, 0.0f, 0.0f, 1e-30f}, {0.5f, nan, 1.7f, 0.9f},
    };
    constexpr int width = 7, height = 3; // two full groups on the first row, then tails of three
    core::FrameBuffer card(width, height);
    // The ten test pixels repeat across all 21, so each kind lands in both grouped and tail
    // positions.
    for (int i = 0; i < width * height; ++i)
        std::copy_n(pixels[i % std::size(pixels)], 4, card.data() + 4 * i);
    // Row-major gains for red, green and blue, each the percentage over 100 with the constant
    // last: redGreen 20 is 0.2 and greenRed -150 is -1.5, matching the settings below.
    const float m[12] = {1.0f, 0.2f, 0.0f, 0.0f, -1.5f, 1.0f, -0.1f, 0.4f, 0.7f, 0.0f, 1.0f, 0.05f};
    const core::FrameBuffer mixed = applyEffect("fy.channelMixer", card,
                                                effectContext({{"redGreen", 20.0},
                                                               {"greenRed", -150.0},
                                                               {"greenBlue", -10.0},
                                                               {"greenConst", 40.0},
                                                               {"blueRed", 70.0},
                                                               {"blueConst", 5.0}}));
    ASSERT_FALSE(mixed.isNull());
    for (int i = 0; i < width * height; ++i) {
        SCOPED_TRACE(i);
        const float* in = card.constData() + 4 * i;
        float expected[4] = {in[0], in[1], in[2], in[3]};
        const float a = in[3];
        // Zero and negative alpha pass through unchanged. Otherwise colour is unpremultiplied by
        // the reciprocal and held to ±1e5 unless alpha is exactly 1. So pixel 2's green, 2e5 / 0.5
        // = 4e5, is held to 1e5, while pixel 1's red of 3e5 stays as it is.
        if (a > 0.0f) {
            float c[3];
            for (int k = 0; k < 3; ++k) {
                const float v = a == 1.0f ? in[k] : in[k] * (1.0f / a);
                c[k] = a == 1.0f ? v : (v > 1e5f ? 1e5f : (v < -1e5f ? -1e5f : v));
            }
            for (int k = 0; k < 3; ++k)
                expected[k] = (m[4 * k] * c[0] + m[4 * k + 1] * c[1] + m[4 * k + 2] * c[2] + m[4 * k + 3]) * a;
        }
        // memcmp compares bits, so a NaN must come out with the same bits and any change in the
        // order of operations shows up.
        EXPECT_EQ(std::memcmp(mixed.constData() + 4 * i, expected, sizeof expected), 0)
            << mixed.constData()[4 * i] << " " << mixed.constData()[4 * i + 1] << " " << mixed.constData()[4 * i + 2]
            << " " << mixed.constData()[4 * i + 3];
    }
}

TEST(ChannelEffects, ShiftChannelsTakesEachChannelFromTheChosenOne)
{
    const core::FrameBuffer card = test::solidCard(4, 2, {0.4f, 0.2f, 0.1f, 0.5f}); // straight (0.8, 0.4, 0.2)
    const core::FrameBuffer hot = test::solidCard(2, 2, {1.0f, 0.0f, 0.0f, 0.5f});  // straight (2, 0, 0)
    const struct
    {
        const char* name;
        const core::FrameBuffer& input;
        core::EffectContext context;
        test::Rgba expected; // premultiplied
    } cases[] = {
        {"alpha full off", card, effectContext({{"takeAlphaFrom", 9}}), {0, 0, 0, 0}},
        {"red full on", card, effectContext({{"takeRedFrom", 8}}), {0.5f, 0.2f, 0.1f, 0.5f}},
        {"alpha from red", card, effectContext({{"takeAlphaFrom", 1}}), {0.64f, 0.32f, 0.16f, 0.8f}},
        {"alpha from red, held to 1", hot, effectContext({{"takeAlphaFrom", 1}}), {2, 0, 0, 1}},
        {"red from blue, blue from red",
         card,
         effectContext({{"takeRedFrom", 3}, {"takeBlueFrom", 1}}),
         {0.1f, 0.2f, 0.4f, 0.5f}},
        // Hue and saturation read the colour clamped to 0..1: (2, 0, 0) is pure red.
        {"green from hue, blue from saturation",
         hot,
         effectContext({{"takeGreenFrom", 5}, {"takeBlueFrom", 7}}),
         {1.0f, 0.0f, 0.5f, 0.5f}},
        {"choices past the end are Full Off", card, effectContext({{"takeRedFrom", 99}}), {0, 0.2f, 0.1f, 0.5f}},
    };
    // Choices index the source: 1 red, 3 blue, 5 hue, 7 saturation, 8 Full On, 9 Full Off, and
    // anything beyond counts as Full Off. Taking alpha from red gives alpha 0.8, so straight (0.8,
    // 0.4, 0.2) becomes (0.64, 0.32, 0.16). On the hot card, red 2 is held to alpha 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(pixelNear(applyEffect("fy.shiftChannels", c.input, c.context), 1, 1, c.expected, 1e-5f));
    }
}

TEST(ChannelEffects, SetChannelsReadsOtherLayersOrItself)
{
    const core::FrameBuffer card = test::rectCard(4, 3, QRect(0, 0, 3, 3), {0.4f, 0.2f, 0.1f, 0.5f});
    // Half on without layers: alpha 0.5 everywhere, the clear column black.
    const core::FrameBuffer half = applyEffect("fy.setChannels", card, effectContext({{"setAlphaTo", 9}}));
    EXPECT_TRUE(pixelNear(half, 0, 0, {0.4f, 0.2f, 0.1f, 0.5f}, 1e-6f));
    // The clear column has no colour to keep, so it turns black at half alpha.
    EXPECT_TRUE(pixelNear(half, 3, 0, {0, 0, 0, 0.5f}, 0));

    // Red from another layer's green, alpha from a third layer's luminance; the others from this layer.
    core::EffectContext context = effectContext({{"setRedTo", 1}, {"setAlphaTo", 4}});
    context.layers.insert(QStringLiteral("sourceLayer1"), test::solidCard(4, 3, {0, 0.3f, 0, 0.5f}));
    context.layers.insert(QStringLiteral("sourceLayer4"), test::rectCard(4, 3, QRect(0, 0, 1, 3), {1, 1, 1, 1}));
    const core::FrameBuffer set = applyEffect("fy.setChannels", card, context);
    // At (0, 1) red is the first layer's straight 0.6, green and blue stay 0.4 and 0.2, and alpha
    // comes from the fourth layer's white column as 1.
    EXPECT_TRUE(pixelNear(set, 0, 1, {0.6f, 0.4f, 0.2f, 1.0f}, 1e-5f));
    EXPECT_TRUE(pixelNear(set, 1, 1, {0, 0, 0, 0}, 0)); // the third layer does not cover it
    // A layer's picture smaller than the input: transparent beyond it.
    core::EffectContext small = effectContext({{"setRedTo", 3}});
    small.layers.insert(QStringLiteral("sourceLayer1"), test::solidCard(2, 2, {0, 0, 0, 1}));
    const core::FrameBuffer partly = applyEffect("fy.setChannels", card, small);
    // Inside the 2 x 2 picture red reaches its full straight value, 1 x 0.5 = 0.5 premultiplied;
    // at (2, 2), outside it, red falls to 0.
    EXPECT_TRUE(pixelNear(partly, 1, 1, {0.5f, 0.2f, 0.1f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(partly, 2, 2, {0, 0.2f, 0.1f, 0.5f}, 1e-6f));
}

TEST(ChannelEffects, CancelledRendersAreEmpty)
{
    const core::FrameBuffer card = test::gradientCard(40, 40);
    std::atomic<bool> cancel{true};
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.channelMixer", effectContext({{"monochrome", true}})},
        {"fy.shiftChannels", effectContext({{"takeRedFrom", 2}})},
        {"fy.setChannels", effectContext({{"setAlphaTo", 9}})},
    };
    // Copied per case so that the cancel pointer, set to true beforehand, can be attached.
    for (auto c : cases) {
        SCOPED_TRACE(c.id);
        c.context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(c.id, card, c.context).isNull());
    }
}

} // namespace
} // namespace qv::effects::detail
