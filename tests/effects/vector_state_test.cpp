// The colour loops start their rows with the upper halves of the AVX registers cleared. Library code can leave them
// in use (Qt's hashing of short strings does), and the SSE loops then ran up to three times slower.
#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/color_map.h"
#include "effects/fx/stylize_color_ops.h"
#include "support/vector_state_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace qv::effects::detail {
namespace {

using test::fillUpperState;
using test::upperStateInUse;
using test::upperStateReadable;

// The loops are checked while they run, not only on entry: every callback they call, whether per
// pixel or per four-pixel step, asks whether the upper halves are in use and ORs the answer into
// one flag per loop. A single report of use fails that loop, and the loop is named in the failure.
TEST(VectorState, ColourLoopsRunWithTheUpperHalvesCleared)
{
    // Without AVX there are no upper halves to leave in use, and without a way to read the state
    // the check could only pass, so the test is skipped.
    if (!upperStateReadable())
        GTEST_SKIP() << "no AVX, or no way to read the register state";
    // The register state belongs to one thread, so the callbacks have to run on the thread that
    // called fillUpperState; this object stays alive across all six loops.
    const core::RowsOnThisThread onThisThread;
    // Nine pixels a row: two four-pixel steps and a tail; alphas 0.5 and 1, so every path of the loops runs.
    core::FrameBuffer card(9, 2);
    // Pixels are four floats each, and 9 x 2 gives 18 of them, which the loop below walks four
    // floats at a time.
    float* p = card.data();
    for (int i = 0; i < 18; ++i, p += 4) {
        // i % 3 == 0 gives alpha 1 at pixels 0, 3, 6 and so on, and 0.5 elsewhere, so every
        // four-pixel step holds both alphas.
        p[3] = i % 3 == 0 ? 1.0f : 0.5f;
        // Each colour channel is a quarter of its alpha, for example 0.125 at alpha 0.5, so no
        // colour is ever above its alpha.
        p[0] = p[1] = p[2] = 0.25f * p[3];
    }
    const core::EffectContext context;
    using Rgb = std::array<float, 3>;
    // Each entry captures card and context by reference, so all six loops work on the same buffer,
    // one after another.
    struct Loop
    {
        const char* name;
        std::function<void(bool& inUse)> run;
    };
    const Loop loops[] = {
        {"mapColor",
         [&](bool& inUse) {
             mapColor(card, context, [&](float r, float g, float b) {
                 inUse |= upperStateInUse();
                 return Rgb{r, g, b};
             });
         }},
        {"mapColorQuad",
         [&](bool& inUse) {
             // The quad forms take two callbacks: one for four pixels at a time on __m128
             // channels, and one per pixel for the tail (here the ninth pixel of each row). Both
             // callbacks do the check.
             mapColorQuad(
                 card, context, [&](__m128&, __m128&, __m128&) { inUse |= upperStateInUse(); },
                 [&](float r, float g, float b) {
                     inUse |= upperStateInUse();
                     return Rgb{r, g, b};
                 });
         }},
        {"mapPixel",
         [&](bool& inUse) {
             mapPixel(card, context, [&](float r, float g, float b, float a, int, int) {
                 inUse |= upperStateInUse();
                 return std::array<float, 4>{r, g, b, a};
             });
         }},
        {"mapPixelQuad",
         [&](bool& inUse) {
             mapPixelQuad(
                 card, context, [&](__m128&, __m128&, __m128&, __m128&) { inUse |= upperStateInUse(); },
                 [&](float r, float g, float b, float a, int, int) {
                     inUse |= upperStateInUse();
                     return std::array<float, 4>{r, g, b, a};
                 });
         }},
        {"colorOp",
         [&](bool& inUse) {
             // colorOp and colorOpQuad take nullptr where the map functions take the effect
             // context.
             fx::colorOp(card, nullptr, [&](float r, float g, float b) {
                 inUse |= upperStateInUse();
                 return Rgb{r, g, b};
             });
         }},
        {"colorOpQuad",
         [&](bool& inUse) {
             fx::colorOpQuad(
                 card, nullptr, [&](__m128&, __m128&, __m128&) { inUse |= upperStateInUse(); },
                 [&](float r, float g, float b) {
                     inUse |= upperStateInUse();
                     return Rgb{r, g, b};
                 });
         }},
    };
    for (const Loop& loop : loops) {
        bool inUse = false;
        // The state is filled again before each loop, because the loop before it, or gtest's own
        // code, may have cleared it.
        fillUpperState();
        // Without this assert, a fixture that failed to fill the upper halves would let every loop
        // pass without testing anything.
        ASSERT_TRUE(upperStateInUse()) << "the fixture left the upper halves clear";
        loop.run(inUse);
        // inUse is a fresh false for each loop, so a failure is tied to the loop that caused it.
        EXPECT_FALSE(inUse) << loop.name;
    }
}

} // namespace
} // namespace qv::effects::detail
