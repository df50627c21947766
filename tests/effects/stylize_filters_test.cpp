/*
 * Tests mosaic, find edges and emboss on cards whose values are known. rampCard gives a horizontal
 * red gradient, and naiveMosaic is a slow reference that sums pixels block by block in a map. Each
 * context sets frame size, origin, scale, cancel flag or parameters, and the cases check that
 * blocks and kernels are placed in frame or full-resolution coordinates rather than in buffer
 * pixels.
 */
#include "effects/fx/stylize_filters.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <utility>

namespace qv::effects::fx {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// Opaque, red rising by the slope per pixel to the right, green and blue 0.
core::FrameBuffer rampCard(int width, int height, float slope)
{
    // Only red and alpha are written; green and blue keep whatever the new buffer holds.
    core::FrameBuffer card(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = card.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = slope * x;
            p[3] = 1.0f;
        }
    }
    return card;
}

// Every pixel set to the mean of the pixels that share its block, block by block.
core::FrameBuffer naiveMosaic(const core::FrameBuffer& input, const QPointF& origin, const QSize& frame, int nh, int nv)
{
    // Block sizes are in frame pixels and may be fractional: 90 / 7 is about 12.86.
    const double bw = double(frame.width()) / nh, bh = double(frame.height()) / nv;
    const auto blockOf = [&](int x, int y) {
        // A pixel goes to the block holding its centre in frame coordinates, which is buffer x +
        // 0.5 + origin. With origin −6 and blocks 26 wide, pixel 0's centre sits at −5.5 and falls
        // in block −1.
        return std::pair{std::floor((x + 0.5 + origin.x()) / bw), std::floor((y + 0.5 + origin.y()) / bh)};
    };
    // The key is the pair of block indices. The value holds the four channel sums and then the
    // pixel count.
    std::map<std::pair<double, double>, std::array<double, 5>> sums;
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            std::array<double, 5>& s = sums[blockOf(x, y)];
            const test::Rgba p = pixelAt(input, x, y);
            for (int c = 0; c < 4; ++c)
                s[c] += p[c];
            s[4] += 1;
        }
    }
    // The second pass writes each pixel as its block's sums divided by its count, so every pixel
    // in a block gets the same mean.
    core::FrameBuffer output(input.width(), input.height());
    for (int y = 0; y < input.height(); ++y) {
        float* p = output.scanLine(y);
        for (int x = 0; x < input.width(); ++x, p += 4) {
            const std::array<double, 5>& s = sums[blockOf(x, y)];
            for (int c = 0; c < 4; ++c)
                p[c] = float(s[c] / s[4]);
        }
    }
    return output;
}

// The cases cover one block, fractional blocks, a grown buffer, an offset buffer and blocks
// smaller than a pixel. The effect must match the reference within 1e-6 for each one.
TEST(StylizeFilters, MosaicAveragesEachBlockOfTheLayerPicture)
{
    const core::FrameBuffer input = test::gradientCard(90, 70);
    struct Case
    {
        int nh;
        int nv;
        QPointF origin;
        QSize frame;
    };
    const Case cases[] = {
        {1, 1, {0, 0}, {90, 70}},     // one colour: the mean of the frame
        {7, 5, {0, 0}, {90, 70}},     // blocks of fractional size
        {3, 2, {-6, -4}, {78, 62}},   // a grown buffer: blocks cut by its edges average only its pixels
        {2, 2, {5, 3}, {90, 70}},     // a buffer starting inside the picture
        {400, 300, {0, 0}, {90, 70}}, // blocks smaller than a pixel
    };
    for (const Case& c : cases) {
        core::EffectContext context = effectContext({{"horizontalBlocks", c.nh}, {"verticalBlocks", c.nv}}, c.frame);
        context.origin = c.origin;
        EXPECT_TRUE(test::maxDifferenceWithin(applyEffect("fy.mosaic", input, context),
                                              naiveMosaic(input, c.origin, c.frame, c.nh, c.nv), 1e-6f))
            << c.nh << "x" << c.nv;
    }
}

TEST(StylizeFilters, MosaicSharpColoursAndCancel)
{
    const core::FrameBuffer input = rampCard(8, 8, 0.1f);
    const core::FrameBuffer sharp = applyEffect(
        "fy.mosaic", input,
        effectContext({{"horizontalBlocks", 2}, {"verticalBlocks", 1}, {"sharpColors", true}}, QSize(8, 8)));
    // Block centres at x = 2 and 6: halfway between the pixels either side.
    EXPECT_TRUE(pixelNear(sharp, 0, 7, {0.15f, 0, 0, 1}, 1e-6f));
    EXPECT_TRUE(pixelNear(sharp, 7, 0, {0.55f, 0, 0, 1}, 1e-6f));

    // The flag is already set when the effect starts, so the result must be an empty buffer.
    std::atomic<bool> cancel{true};
    core::EffectContext context = effectContext({}, QSize(8, 8));
    context.cancel = &cancel;
    EXPECT_TRUE(applyEffect("fy.mosaic", input, context).isNull());
}

// Flat areas, black or white, come out white, and transparent areas stay transparent. The
// black-white boundary at x = 5 and 6 comes out black. invert swaps those results.
TEST(StylizeFilters, FindEdgesOnFlatAreasAndEdges)
{
    // Left half opaque black, top right opaque white, bottom right transparent.
    core::FrameBuffer input = test::rectCard(12, 8, QRect(6, 0, 6, 4), {1, 1, 1, 1});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 6; ++x)
            input.scanLine(y)[4 * x + 3] = 1.0f;
    }
    const core::FrameBuffer edges = applyEffect("fy.findEdges", input, effectContext({}));
    EXPECT_TRUE(pixelNear(edges, 1, 6, {1, 1, 1, 1}, 0));
    EXPECT_TRUE(pixelNear(edges, 10, 1, {1, 1, 1, 1}, 0));
    EXPECT_TRUE(pixelNear(edges, 10, 6, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(edges, 5, 1, {0, 0, 0, 1}, 0));
    EXPECT_TRUE(pixelNear(edges, 6, 1, {0, 0, 0, 1}, 0));
    const core::FrameBuffer inverted = applyEffect("fy.findEdges", input, effectContext({{"invert", true}}));
    EXPECT_TRUE(pixelNear(inverted, 1, 6, {0, 0, 0, 1}, 0));
    EXPECT_TRUE(pixelNear(inverted, 6, 1, {1, 1, 1, 1}, 0));

    EXPECT_EQ(applyEffect("fy.findEdges", input, effectContext({{"blendWithOriginal", 100.0}})).constData(),
              input.constData());
    // At a 50% blend, a flat black pixel is mixed with its white edge result, giving 0.5.
    const core::FrameBuffer half = applyEffect("fy.findEdges", input, effectContext({{"blendWithOriginal", 50.0}}));
    EXPECT_TRUE(pixelNear(half, 1, 6, {0.5f, 0.5f, 0.5f, 1}, 1e-6f));
}

TEST(StylizeFilters, FindEdgesKeepsItsKernelInFullResolutionPixels)
{
    // Red rises 0.05 a pixel: the full-resolution gradient is 8 x 0.05 = 0.4.
    const core::FrameBuffer input = rampCard(16, 9, 0.05f);
    for (const auto& [scale, edge] : {std::pair{1.0, 0.4f}, std::pair{0.5, 0.2f}, std::pair{0.25, 0.1f},
                                      std::pair{0.1, 0.1f}, std::pair{2.0, 0.4f}}) {
        core::EffectContext context = effectContext({});
        context.scale = scale;
        const core::FrameBuffer output = applyEffect("fy.findEdges", input, context);
        EXPECT_TRUE(pixelNear(output, 8, 4, {1 - edge, 1, 1, 1}, 1e-5f)) << scale;
    }
}

// With zero relief or zero contrast there is no relief, and every pixel becomes mid-grey 0.5 times
// its alpha.
TEST(StylizeFilters, EmbossReliefFromTwoOffsetSamples)
{
    const core::FrameBuffer card = test::gradientCard(10, 8);
    for (const auto& params : {effectContext({{"relief", 0.0}}), effectContext({{"contrast", 0.0}})}) {
        const core::FrameBuffer flat = applyEffect("fy.emboss", card, params);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{3, 5}, std::pair{4, 2}, std::pair{9, 7}}) {
            const float a = pixelAt(card, x, y)[3];
            EXPECT_TRUE(pixelNear(flat, x, y, {0.5f * a, 0.5f * a, 0.5f * a, a}, 1e-6f)) << x << "," << y;
        }
    }
    const core::FrameBuffer ramp = rampCard(16, 9, 0.05f);
    struct Case
    {
        double direction;
        double relief;
        float red;
    };
    // On the ramp, red moves away from 0.5 by 0.1 per unit of relief: 2 gives 0.7 and 1.5 gives
    // 0.65. Direction −90 flips the sign, and direction 0 leaves 0.5 because the ramp does not
    // change vertically.
    for (const Case c : {Case{90, 2, 0.7f}, Case{-90, 2, 0.3f}, Case{0, 2, 0.5f}, Case{90, 1.5, 0.65f}}) {
        const core::FrameBuffer output =
            applyEffect("fy.emboss", ramp, effectContext({{"direction", c.direction}, {"relief", c.relief}}));
        EXPECT_TRUE(pixelNear(output, 8, 4, {c.red, 0.5f, 0.5f, 1}, 1e-5f)) << c.direction << " " << c.relief;
    }
    // A 100% blend returns the input buffer itself.
    EXPECT_EQ(applyEffect("fy.emboss", ramp, effectContext({{"blendWithOriginal", 100.0}})).constData(),
              ramp.constData());
}

} // namespace
} // namespace qv::effects::fx
