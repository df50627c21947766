/*
 * Tests the Stylize category's registration and the colour operations behind posterize, threshold
 * and strobe light, calling strobeActive and strobeChannel directly as well as through the effect.
 * Inputs are one-row premultiplied buffers built by row, and strobe contexts come from strobeAt,
 * which fixes a 4 x 1 frame and sets the time. The expected values are worked by hand: divide by
 * alpha, apply the operation to the straight colour, then multiply back by alpha. Where an effect
 * should leave the picture as it is, the test checks that the output shares the input's data
 * pointer rather than only its values.
 */
#include "effects/fx/stylize_color_ops.h"

#include "effects/fx/stylize_effects.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"
#include "support/qt_printers.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qv::effects::fx {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// One row of premultiplied pixels.
core::FrameBuffer row(const std::vector<test::Rgba>& pixels)
{
    // The buffer is width × 1 with four floats per pixel, so each Rgba copies straight in and the
    // pointer steps by 4.
    core::FrameBuffer buffer(int(pixels.size()), 1);
    float* p = buffer.data();
    for (const test::Rgba& pixel : pixels) {
        std::copy(pixel.begin(), pixel.end(), p);
        p += 4;
    }
    return buffer;
}

// Time is the only field set beyond the params, so strobeActive's result depends on time, the
// params and the context's seed.
core::EffectContext strobeAt(double time, std::initializer_list<std::pair<const char*, QVariant>> params)
{
    core::EffectContext context = effectContext(params, QSize(4, 1));
    context.time = time;
    return context;
}

// Within Stylize, only strobeLight may be time-dependent, and only glow and dropShadow may grow
// bounds. After sorting, the id list must hold exactly these eight ids.
TEST(StylizeColorOps, StylizeHoldsItsEightEffectsWithTheirFlags)
{
    registerBuiltInEffects();
    QStringList ids;
    for (const core::EffectDescriptor& descriptor : EffectRegistry::instance().descriptors()) {
        if (descriptor.category != QStringLiteral("Stylize"))
            continue;
        ids.append(descriptor.id);
        EXPECT_EQ(descriptor.timeDependent, descriptor.id == QStringLiteral("fy.strobeLight"))
            << descriptor.id.toStdString();
        EXPECT_EQ(descriptor.growsBounds,
                  descriptor.id == QStringLiteral("fy.glow") || descriptor.id == QStringLiteral("fy.dropShadow"))
            << descriptor.id.toStdString();
    }
    ids.sort();
    EXPECT_EQ(ids.join(u' '), QStringLiteral("fy.dropShadow fy.emboss fy.findEdges fy.glow fy.mosaic fy.posterize "
                                             "fy.strobeLight fy.threshold"));
    const core::EffectDescriptor* strobe = EffectRegistry::instance().descriptor(QStringLiteral("fy.strobeLight"));
    ASSERT_NE(strobe, nullptr);
    EXPECT_EQ(test::paramKeys(*strobe), QStringLiteral("strobeColor blendWithOriginal strobeDuration strobePeriod "
                                                       "randomStrobeProbability strobe strobeOperator randomSeed"));
    // The operator choice has 13 options. StrobeOperators exercises indices 0 to 12 and one
    // out-of-range index, 99.
    EXPECT_EQ(strobe->params.at(6).options.size(), 13);
    const core::EffectDescriptor* glow = EffectRegistry::instance().descriptor(QStringLiteral("fy.glow"));
    ASSERT_NE(glow, nullptr);
    // Glow's choice at index 5 defaults to index 2, which is its "Add" option.
    EXPECT_EQ(glow->params.at(5).options.at(2), QStringLiteral("Add"));
    EXPECT_EQ(glow->params.at(5).defaultValue.toInt(), 2);
    EXPECT_TRUE(glow->params.at(2).scalesWithResolution);
}

// In pixel 0 the straight colour is (0.49, 0.5, 1). With 2 levels, 0.49 goes to 0 and 0.5 to 1,
// which re-premultiplied gives (0, 0.5, 0.5, 0.5). With 3 levels the steps are 0, 0.5 and 1, so
// 0.49 and 0.5 both land on 0.5, giving 0.25 after premultiplying.
TEST(StylizeColorOps, PosterizeAndThresholdLevels)
{
    // Straight values behind half alpha, so the division and re-premultiplication show.
    const core::FrameBuffer input = row({{0.245f, 0.25f, 0.5f, 0.5f},
                                         {0.0f, 0.2f, 0.245f, 0.5f},
                                         {1.0f, 1.0f, 1.0f, 1.0f},
                                         {0.99f, 0.99f, 0.99f, 1.0f}});
    const core::FrameBuffer two = applyEffect("fy.posterize", input, effectContext({{"level", 2}}));
    EXPECT_TRUE(pixelNear(two, 0, 0, {0.0f, 0.5f, 0.5f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(two, 1, 0, {0.0f, 0.0f, 0.0f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(two, 2, 0, {1.0f, 1.0f, 1.0f, 1.0f}, 1e-6f));
    const core::FrameBuffer three = applyEffect("fy.posterize", input, effectContext({{"level", 3}}));
    EXPECT_TRUE(pixelNear(three, 0, 0, {0.25f, 0.25f, 0.5f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(three, 3, 0, {1.0f, 1.0f, 1.0f, 1.0f}, 1e-6f));

    // Level 0 turns every pixel white and then premultiplies it, so each output channel equals the
    // input alpha.
    const core::FrameBuffer zero = applyEffect("fy.threshold", input, effectContext({{"level", 0}}));
    for (int x = 0; x < 4; ++x) {
        const float a = pixelAt(input, x, 0)[3];
        EXPECT_TRUE(pixelNear(zero, x, 0, {a, a, a, a}, 0)) << x;
    }
    // At level 255 only a full 1.0 stays white. Pixel 3 has straight 0.99, about 252 of 255, and
    // falls to black.
    const core::FrameBuffer top = applyEffect("fy.threshold", input, effectContext({{"level", 255}}));
    EXPECT_TRUE(pixelNear(top, 2, 0, {1, 1, 1, 1}, 0));
    EXPECT_TRUE(pixelNear(top, 3, 0, {0, 0, 0, 1}, 0));
}

// One pixel has zero alpha and one negative alpha, and each keeps some colour. Operators 1 and 8
// would otherwise add to it or lighten it, but every output channel, alpha included, must come out
// 0.
TEST(StylizeColorOps, TransparentPixelsStayTransparent)
{
    // Colour left behind zero or negative alpha must not leak out.
    const core::FrameBuffer input = row({{0.3f, 0.2f, 0.1f, 0.0f}, {0.5f, 0.5f, 0.5f, -0.2f}});
    const std::pair<const char*, core::EffectContext> cases[] = {
        {"fy.posterize", effectContext({})},
        {"fy.threshold", effectContext({{"level", 0}})},
        {"fy.strobeLight", strobeAt(0, {{"strobeOperator", 1}})},
        {"fy.strobeLight", strobeAt(0, {{"strobeOperator", 8}})},
    };
    for (const auto& [id, context] : cases) {
        const core::FrameBuffer output = applyEffect(id, input, context);
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(pixelNear(output, x, 0, {0, 0, 0, 0}, 0)) << id << " " << x;
    }
}

// The strobe is on while the time's place within its period is below the duration. Times 0.49 and
// 2.25 (place 0.25) are on, 0.5 is off, and -0.3 is off. A duration of 2 against a period of 1 is
// always on, and a duration of 0 never is.
TEST(StylizeColorOps, StrobeTiming)
{
    struct Case
    {
        double time;
        double period;
        double duration;
        bool on;
    };
    const Case cases[] = {{0.0, 1, 0.5, true},   {0.49, 1, 0.5, true}, {0.5, 1, 0.5, false},  {0.99, 1, 0.5, false},
                          {1.0, 1, 0.5, true},   {2.25, 1, 0.5, true}, {-0.3, 1, 0.5, false}, {0.7, 1, 2.0, true},
                          {123.9, 1, 2.0, true}, {0.0, 1, 0.0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(strobeActive(strobeAt(c.time, {{"strobePeriod", c.period}, {"strobeDuration", c.duration}})), c.on)
            << c.time << " " << c.period << " " << c.duration;
    }
    const core::FrameBuffer input = row({{0.2f, 0.1f, 0.0f, 0.5f}});
    // At time 0.2 with default params, the flash turns the straight colour to 1, which
    // premultiplied by alpha 0.5 gives 0.5.
    const core::FrameBuffer on = applyEffect("fy.strobeLight", input, strobeAt(0.2, {}));
    EXPECT_TRUE(pixelNear(on, 0, 0, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f));
    const core::FrameBuffer off = applyEffect("fy.strobeLight", input, strobeAt(0.7, {}));
    // While the strobe is off, the effect hands back the input buffer itself.
    EXPECT_EQ(off.constData(), input.constData());
}

// Each call samples 24 consecutive frames and writes '1' for each flash, so a pattern string pins
// the per-frame random choice for one probability and seed.
TEST(StylizeColorOps, RandomStrobeIsFixedPerFrame)
{
    // Duration 0: only the random flashes remain. Frames at 30 per second.
    const auto flashes = [](double probability, quint32 seed, qint64 firstFrame) {
        QString pattern;
        for (qint64 frame = firstFrame; frame < firstFrame + 24; ++frame) {
            core::EffectContext context =
                strobeAt(double(frame) / 30, {{"strobeDuration", 0.0}, {"randomStrobeProbability", probability}});
            context.seed = seed;
            pattern.append(strobeActive(context) ? u'1' : u'0');
        }
        return pattern;
    };
    // Probability 100 flashes on every frame and 0 on none, whatever the seed.
    EXPECT_EQ(flashes(100, 7, 0), QString(24, u'1'));
    EXPECT_EQ(flashes(0, 7, 0), QString(24, u'0'));
    // Golden patterns: a change of the hash shows here.
    EXPECT_EQ(flashes(50, 0, 0), QStringLiteral("001001010110000000111100"));
    EXPECT_EQ(flashes(50, 12345, 0), QStringLiteral("100000110000110001011001"));
    // Frames past 2^32 feed the high half of the frame number into the hash.
    EXPECT_EQ(flashes(50, 0, qint64(1) << 32), QStringLiteral("011010111011001000111111"));
    EXPECT_EQ(flashes(50, 12345, 0), flashes(50, 12345, 0));

    // This is frame 106 at 30 per second. Rendering it twice must give identical pixels, so the
    // random choice depends only on frame and seed.
    core::EffectContext context =
        strobeAt(3.0 + 16.0 / 30, {{"strobeDuration", 0.0}, {"randomStrobeProbability", 50.0}});
    const core::FrameBuffer input = test::gradientCard(8, 8);
    EXPECT_TRUE(
        test::samePixels(applyEffect("fy.strobeLight", input, context), applyEffect("fy.strobeLight", input, context)));
}

// The cases trace a pixel of 0.6 against a strobe of 0.3. Operator 1 gives 0.9, 3 gives 0.18 and
// 12 gives 1 − 0.4 × 0.7 = 0.72. The bitwise ones use bytes: 153 AND 77 = 9, OR = 221, XOR = 212.
// Index 99 gives the same 0.3 as operator 0.
TEST(StylizeColorOps, StrobeOperators)
{
    struct Case
    {
        int op;
        float expected;
    };
    // Pixel 0.6, strobe 0.3; the bitwise ones work on 153 and 77.
    const Case cases[] = {{0, 0.3f},         {1, 0.9f},         {2, 0.3f},  {3, 0.18f}, {4, 0.3f},   {5, 9 / 255.0f},
                          {6, 221 / 255.0f}, {7, 212 / 255.0f}, {10, 0.3f}, {11, 0.6f}, {12, 0.72f}, {99, 0.3f}};
    for (const Case& c : cases)
        EXPECT_NEAR(strobeChannel(c.op, 0.6f, 0.3f), c.expected, 1e-6f) << c.op;
    // The add operator clamps at 1 (0.8 + 0.7), and subtract clamps at 0 (0.2 − 0.7).
    EXPECT_EQ(strobeChannel(1, 0.8f, 0.7f), 1.0f);
    EXPECT_EQ(strobeChannel(2, 0.2f, 0.7f), 0.0f);

    // The effect picks each operator once for the whole frame: every one gives strobeChannel's value per channel.
    const QColor strobe = QColor::fromRgbF(0.3f, 0.9f, 0.05f);
    const core::FrameBuffer straightCard = row({{0.3f, 0.1f, 0.35f, 0.5f}}); // straight (0.6, 0.2, 0.7)
    // Each operator must match strobeChannel on the straight channels, scaled back by alpha 0.5,
    // which shows that the effect un-premultiplies before it blends.
    for (const int op : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 99}) {
        SCOPED_TRACE(op);
        const core::FrameBuffer out =
            applyEffect("fy.strobeLight", straightCard, strobeAt(0, {{"strobeOperator", op}, {"strobeColor", strobe}}));
        const float s[3] = {float(strobe.redF()), float(strobe.greenF()), float(strobe.blueF())};
        EXPECT_TRUE(pixelNear(out, 0, 0,
                              {strobeChannel(op, 0.6f, s[0]) * 0.5f, strobeChannel(op, 0.2f, s[1]) * 0.5f,
                               strobeChannel(op, 0.7f, s[2]) * 0.5f, 0.5f},
                              1e-6f));
    }

    // Operators 8 and 9 keep whichever of pixel and strobe is lighter or darker. Opaque 0.2
    // becomes grey 0.5 under lighter and stays under darker. Straight 0.9 at half alpha stays
    // under lighter and becomes 0.25 under darker.
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    const core::FrameBuffer input = row({{0.2f, 0.2f, 0.2f, 1.0f}, {0.45f, 0.45f, 0.45f, 0.5f}});
    const core::FrameBuffer lighter =
        applyEffect("fy.strobeLight", input, strobeAt(0, {{"strobeOperator", 8}, {"strobeColor", grey}}));
    EXPECT_TRUE(pixelNear(lighter, 0, 0, {0.5f, 0.5f, 0.5f, 1.0f}, 1e-3f));
    EXPECT_TRUE(pixelNear(lighter, 1, 0, {0.45f, 0.45f, 0.45f, 0.5f}, 1e-6f));
    const core::FrameBuffer darker =
        applyEffect("fy.strobeLight", input, strobeAt(0, {{"strobeOperator", 9}, {"strobeColor", grey}}));
    EXPECT_TRUE(pixelNear(darker, 0, 0, {0.2f, 0.2f, 0.2f, 1.0f}, 1e-6f));
    EXPECT_TRUE(pixelNear(darker, 1, 0, {0.25f, 0.25f, 0.25f, 0.5f}, 1e-3f));

    // With strobe set to 1 the flashed pixel becomes fully transparent, so a 50% blend halves
    // every premultiplied channel: 0.2 becomes 0.1 and alpha 1 becomes 0.5.
    const core::FrameBuffer faded =
        applyEffect("fy.strobeLight", input, strobeAt(0, {{"strobe", 1}, {"blendWithOriginal", 50.0}}));
    EXPECT_TRUE(pixelNear(faded, 0, 0, {0.1f, 0.1f, 0.1f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(faded, 1, 0, {0.225f, 0.225f, 0.225f, 0.25f}, 1e-6f));
    // A 100% blend keeps only the original, and the effect returns the input buffer unchanged.
    const core::FrameBuffer kept = applyEffect("fy.strobeLight", input, strobeAt(0, {{"blendWithOriginal", 100.0}}));
    EXPECT_EQ(kept.constData(), input.constData());
}

} // namespace
} // namespace qv::effects::fx
