/*
 * Checks the echo and posterize-time effects, which fetch further frames of the layer through the
 * context's sourceAtTime callback. CountingSource plays that callback, and echoContext fixes the
 * current time at 1.0 with an echo step of −0.1, so echo k is asked for at 1.0 − 0.1·k. Each test
 * runs an effect by id through test::applyEffect and reads the centre pixel with expectPixel. It
 * then checks how many frames were fetched, or whether the input's own data came back unchanged.
 */
#include "core/effect_context.h"
#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace qv::effects {
namespace {

// A layer whose picture at time t is a flat colour carrying t in red, recording the times asked for.
struct CountingSource
{
    // Size of every card returned; tests change it to hand the effect frames that do not match the
    // input.
    QSize size{8, 6};
    // Every requested time, in call order; tests check both the count and the values.
    std::vector<double> calls;
    // Alpha of every returned card; 0.6 leaves echoes partly transparent unless a test sets 1.
    double alpha = 0.6;

    core::FrameBuffer operator()(double t)
    {
        calls.push_back(t);
        // At t = 0.9 red is 0.09, the figure the expected values below are built from.
        return test::solidCard(size.width(), size.height(), {float(0.1 * t), 0.2f, 0.3f, float(alpha)});
    }
};

// The returned context captures source by reference, so source must outlive every use of it.
core::EffectContext echoContext(CountingSource& source, int echoes, double start, double decay, int op)
{
    core::EffectContext context = test::effectContext({{"echoTime", -0.1},
                                                       {"numberOfEchoes", echoes},
                                                       {"startingIntensity", start},
                                                       {"decay", decay},
                                                       {"echoOperator", op}},
                                                      source.size);
    context.time = 1.0;
    context.sourceAtTime = [&source](double t) { return source(t); };
    return context;
}

// Compares the pixel at the buffer's centre (column 4, row 3 on an 8 × 6 card) with rgba within
// 1e-5; a null buffer fails and ends only this helper.
void expectPixel(const core::FrameBuffer& buffer, const std::array<float, 4>& rgba)
{
    ASSERT_FALSE(buffer.isNull());
    const float* p = buffer.constScanLine(buffer.height() / 2) + 4 * (buffer.width() / 2);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(p[c], rgba[c], 1e-5) << "channel " << c;
}

TEST(Echo, WeightsEchoesByDecayAndFinishesByOperator)
{
    const core::FrameBuffer input = test::solidCard(8, 6, {0.4f, 0.1f, 0.2f, 0.6f});
    // f(0.9) and f(0.8) in red, weighted 0.5 and 0.25.
    const float echoRed = 0.5f * 0.09f + 0.25f * 0.08f;
    // Per case: echo count, starting intensity, decay, operator, frames the effect must fetch, and
    // the expected centre pixel. With no echo the input is only scaled: 0.5 × (0.4, 0.1, 0.2, 0.6)
    // = (0.2, 0.05, 0.1, 0.3). Decay 0 scales by 0.8 and fetches nothing, even with five echoes.
    const struct
    {
        const char* name;
        int echoes;
        double start;
        double decay;
        int op;
        std::size_t calls;
        // For add with decay 0.5 the two echoes weigh 0.5 and 0.25, so green is 0.1 + 0.5·0.2 +
        // 0.25·0.2 = 0.25. Alpha is 0.6 + 0.3 + 0.15 = 1.05, clamped to 1 while colour is not
        // clamped. Blend divides the same sums by the three frames, and operator 9 keeps alpha at
        // 1.05.
        std::array<float, 4> expected;
    } cases[] = {
        {"start 0.5, no echo", 0, 0.5, 1, 0, 0, {0.2f, 0.05f, 0.1f, 0.3f}},
        {"decay 0 asks for nothing", 5, 0.8, 0, 0, 0, {0.32f, 0.08f, 0.16f, 0.48f}},
        {"add clamps alpha only", 2, 1, 0.5, 0, 2, {0.4f + echoRed, 0.1f + 0.15f, 0.2f + 0.225f, 1.0f}},
        {"blend takes the mean", 2, 1, 0.5, 6, 2, {(0.4f + echoRed) / 3, 0.25f / 3, 0.425f / 3, (0.6f + 0.45f) / 3}},
        {"maximum", 1, 1, 1, 1, 1, {0.4f, 0.2f, 0.3f, 0.6f}},
        {"minimum", 1, 1, 1, 2, 1, {0.09f, 0.1f, 0.2f, 0.6f}},
        {"unknown operator sums without clamping", 2, 1, 0.5, 9, 2, {0.4f + echoRed, 0.25f, 0.425f, 1.05f}},
    };
    // A fresh source per case keeps each call count separate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSource source;
        const core::FrameBuffer out =
            test::applyEffect("fy.echo", input, echoContext(source, c.echoes, c.start, c.decay, c.op));
        EXPECT_EQ(source.calls.size(), c.calls);
        expectPixel(out, c.expected);
    }
    // Echoes are fetched nearest first: 1.0 − 0.1 = 0.9, then 0.8.
    CountingSource source;
    test::applyEffect("fy.echo", input, echoContext(source, 2, 1, 0.5, 0));
    ASSERT_EQ(source.calls.size(), 2u);
    EXPECT_NEAR(source.calls[0], 0.9, 1e-12);
    EXPECT_NEAR(source.calls[1], 0.8, 1e-12);
}

// Zero echoes or a missing callback must hand back the input's own data block, and a null input a
// null result, all without fetching a frame.
TEST(Echo, ReturnsItsInputWhenNothingIsToDo)
{
    const core::FrameBuffer input = test::gradientCard(8, 6);
    CountingSource source;
    core::EffectContext context = echoContext(source, 0, 1, 1, 0);
    EXPECT_EQ(test::applyEffect("fy.echo", input, context).constData(), input.constData());
    context = echoContext(source, 3, 1, 1, 0);
    // With the callback cleared the effect has nothing to fetch, even with three echoes.
    context.sourceAtTime = nullptr;
    EXPECT_EQ(test::applyEffect("fy.echo", input, context).constData(), input.constData());
    EXPECT_TRUE(test::applyEffect("fy.echo", core::FrameBuffer(), echoContext(source, 3, 1, 1, 0)).isNull());
    EXPECT_TRUE(source.calls.empty());
}

TEST(Echo, CompositesAndSkipsFramesOfAnotherSize)
{
    const core::FrameBuffer opaque = test::solidCard(8, 6, {0.4f, 0.1f, 0.2f, 1.0f});
    CountingSource source;
    // An opaque echo makes operators 5 (in front) and 4 (behind) easy to tell apart.
    source.alpha = 1.0;
    // An opaque echo in front replaces what is there; behind an opaque picture it shows nothing.
    expectPixel(
        test::applyEffect("fy.echo", test::solidCard(8, 6, {0.4f, 0.1f, 0.2f, 0.5f}), echoContext(source, 1, 1, 1, 5)),
        {0.09f, 0.2f, 0.3f, 1.0f});
    expectPixel(test::applyEffect("fy.echo", opaque, echoContext(source, 1, 1, 1, 4)), {0.4f, 0.1f, 0.2f, 1.0f});

    // Blend divides by the frames that were used.
    CountingSource mixed;
    // The first fetch returns 8 × 6 and the second 4 × 3, so the mismatched echo is skipped and
    // blend averages two frames. That gives red (0.4 + 0.09)/2, green (0.1 + 0.2)/2 = 0.15, blue
    // 0.25 and alpha (1 + 0.6)/2 = 0.8, though both frames are still fetched.
    core::EffectContext context = echoContext(mixed, 2, 1, 1, 6);
    context.sourceAtTime = [&mixed](double t) {
        // calls is empty only during the first fetch, because the size is set before mixed records
        // the time.
        mixed.size = mixed.calls.empty() ? QSize(8, 6) : QSize(4, 3);
        return mixed(t);
    };
    expectPixel(test::applyEffect("fy.echo", opaque, context), {(0.4f + 0.09f) / 2, 0.15f, 0.25f, 0.8f});
    EXPECT_EQ(mixed.calls.size(), 2u);
}

TEST(Echo, CancelInTheLoopGivesAnEmptyBuffer)
{
    // The context keeps a pointer to this flag, so it must outlive the run.
    std::atomic<bool> cancel = false;
    CountingSource source;
    core::EffectContext context = echoContext(source, 10, 1, 1, 0);
    context.cancel = &cancel;
    // The callback raises the flag during the first of ten fetches; the effect must stop there and
    // return a null buffer.
    context.sourceAtTime = [&](double t) {
        cancel = true;
        return source(t);
    };
    EXPECT_TRUE(test::applyEffect("fy.echo", test::gradientCard(8, 6), context).isNull());
    EXPECT_EQ(source.calls.size(), 1u);
}

// At 24 fps a rate of 12 holds frames in pairs: the first frame of a held period returns the
// input, the next renders the held frame. At 8 fps frame 5 (t ≈ 0.208, ×8 = 1.67) falls in the
// period starting at 1/8 s, which is frame 3. Rates of 24 and 48 never hold a frame.
TEST(PosterizeTime, HoldsFramesAndRendersOnlyInsideAHeldPeriod)
{
    const double fps = 24;
    const struct
    {
        double rate;
        int frame;
        int shown; // -1: the input itself, no other frame rendered
    } cases[] = {
        {12, 0, -1}, {12, 1, 0}, {12, 2, -1}, {12, 3, 2}, {24, 5, -1}, {48, 7, -1}, {8, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " fps, frame " << c.frame);
        CountingSource source;
        core::EffectContext context = test::effectContext({{"frameRate", c.rate}}, source.size);
        // Frame number over 24 gives the time; frameDuration gives one frame's length.
        context.time = c.frame / fps;
        context.frameDuration = 1 / fps;
        context.sourceAtTime = [&source](double t) { return source(t); };
        const core::FrameBuffer input = test::solidCard(8, 6, {1, 1, 1, 1});
        const core::FrameBuffer out = test::applyEffect("fy.posterizeTime", input, context);
        if (c.shown < 0) {
            EXPECT_TRUE(source.calls.empty());
            EXPECT_EQ(out.constData(), input.constData());
        } else {
            ASSERT_EQ(source.calls.size(), 1u);
            // The fetched time times 24 gives the frame number shown.
            EXPECT_NEAR(source.calls[0] * fps, c.shown, 1e-9);
            expectPixel(out, {float(0.1 * c.shown / fps), 0.2f, 0.3f, 0.6f});
        }
    }

    // A frame of another size, or no source at all, leaves the input.
    CountingSource small;
    small.size = QSize(2, 2);
    // At t = 1/24 and 12 fps the effect would fetch frame 0, but the 2 × 2 frame does not match 8
    // × 6, so the input comes back.
    core::EffectContext context = test::effectContext({{"frameRate", 12.0}}, QSize(8, 6));
    context.time = 1 / fps;
    context.sourceAtTime = [&small](double t) { return small(t); };
    const core::FrameBuffer input = test::gradientCard(8, 6);
    EXPECT_EQ(test::applyEffect("fy.posterizeTime", input, context).constData(), input.constData());
    context.sourceAtTime = nullptr;
    EXPECT_EQ(test::applyEffect("fy.posterizeTime", input, context).constData(), input.constData());
}

} // namespace
} // namespace qv::effects
