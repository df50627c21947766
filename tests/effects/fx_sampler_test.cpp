/*
 * Checks the sampler that effects read source pixels through: how many reduced levels it plans for
 * a buffer size and edge mode, and what a read returns inside the picture, at its borders and far
 * outside under each edge mode. Plain reads go through fetch on level 0. Level reads go through
 * sample with a level index but keep source-pixel coordinates. The coordinate card makes every
 * interpolated value show which pixels it came from.
 */
#include "effects/fx/sampler.h"

#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::effects::fx {
namespace {

// Pixel (x, y) holds (x, y, x + y, 1): every read names where it came from.
core::FrameBuffer coordinateCard(int width, int height)
{
    core::FrameBuffer card(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = card.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = float(x);
            p[1] = float(y);
            p[2] = float(x + y);
            p[3] = 1;
        }
    }
    return card;
}

// Pixel centres sit at half-integers, so reading (x + 0.5, y + 0.5) returns pixel (x, y) unmixed,
// as the edge tests rely on.
Rgba read(const Sampler& sampler, double x, double y)
{
    Rgba out;
    sampler.fetch(sampler.level0(), x, y, out);
    return out;
}

// Exact comparison with no tolerance, so callers pass only values that the interpolation gives
// exactly.
void expectRgba(const Rgba& actual, float r, float g, float b, float a)
{
    EXPECT_EQ(actual.r, r);
    EXPECT_EQ(actual.g, g);
    EXPECT_EQ(actual.b, b);
    EXPECT_EQ(actual.a, a);
}

TEST(FxSampler, PlansLevels)
{
    struct Case
    {
        int width, height;
        Sampler::Edge edge;
        int levels;
    };
    // Only transparent edges plan levels here, and a one-pixel side leaves none; 1000 x 600 gets 8
    // and 300 x 2 only 1.
    const Case cases[] = {{1, 1, Sampler::transparent, 0},
                          {1, 40, Sampler::clamp, 0},
                          {1000, 600, Sampler::transparent, 8},
                          {300, 2, Sampler::transparent, 1},
                          {1000, 600, Sampler::tile, 0}};
    for (const Case& c : cases) {
        const Sampler sampler(core::FrameBuffer(c.width, c.height), c.edge);
        EXPECT_EQ(sampler.levelCount(), c.levels) << c.width << "x" << c.height;
    }
    // A default-constructed buffer plans no levels, and a read from it yields all zeros, not an
    // error.
    const Sampler null(core::FrameBuffer(), Sampler::clamp);
    EXPECT_EQ(null.levelCount(), 0);
    expectRgba(read(null, 0.5, 0.5), 0, 0, 0, 0);
}

TEST(FxSampler, EdgeModes)
{
    const core::FrameBuffer card = coordinateCard(40, 40);
    const Sampler transparent(card, Sampler::transparent);
    expectRgba(read(transparent, 0.5, 0.5), 0, 0, 0, 1);
    // x = 0 lies half a pixel outside pixel 0's centre, so half of the weight falls on the
    // transparent outside and alpha is 0.5.
    expectRgba(read(transparent, 0.0, 0.5), 0, 0, 0, 0.5f);
    expectRgba(read(transparent, -0.6, 0.5), 0, 0, 0, 0);
    expectRgba(read(transparent, 3.50005, 7.5), 3, 7, 10, 1); // within 1e-4 of a centre: that pixel exactly
    const Rgba middle = read(transparent, 3.75, 7.25);
    EXPECT_FLOAT_EQ(middle.r, 3.25f);
    EXPECT_FLOAT_EQ(middle.g, 6.75f);
    expectRgba(read(transparent, 1e9, 0.5), 0, 0, 0, 0);
    expectRgba(read(transparent, NAN, 0.5), 0, 0, 0, 0);

    const Sampler clamp(card, Sampler::clamp);
    expectRgba(read(clamp, -100, -100), 0, 0, 0, 1);
    // Clamp holds x at column 39, so the read is (39, 0, 39, 1) on row 0.
    expectRgba(read(clamp, 140, 0.5), 39, 0, 39, 1);

    // Tiling wraps within the rectangle, columns and rows 10 to 29. So 30.5 reads column 10 and
    // 9.5 reads column 29.
    const Sampler tile(card, Sampler::tile, QRect(10, 10, 20, 20));
    expectRgba(read(tile, 30.5, 10.5), 10, 10, 20, 1);
    expectRgba(read(tile, 9.5, 10.5), 29, 10, 39, 1);
    const Rgba across = read(tile, 30.0, 10.5); // halfway between pixel 29 and its wrapped neighbour 10
    EXPECT_FLOAT_EQ(across.r, 19.5f);
}

TEST(FxSampler, MipLevels)
{
    core::FrameBuffer card(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            card.scanLine(y)[4 * x + 3] = float(3 * y + x);
    const Sampler sampler(card, Sampler::transparent);
    // A 3 x 3 source plans two levels here, so the odd size keeps its last row and column instead
    // of dropping them.
    ASSERT_EQ(sampler.levelCount(), 2);
    Rgba out;
    // Level 1 is 2 x 2; its pixel (1, 1) repeats source pixel (2, 2) four times.
    sampler.sample(1, 3.0, 3.0, out);
    EXPECT_EQ(out.a, 8);
    sampler.sample(1, 1.0, 1.0, out);
    EXPECT_EQ(out.a, 2); // (0 + 1 + 3 + 4) / 4
    // Level 3 reads the last planned level, 1 x 1, at a quarter of the coordinates.
    sampler.sample(3, 2.0, 2.0, out);
    EXPECT_EQ(out.a, 5); // level 2: the mean of level 1's 2, 3.5, 6.5 and 8

    // Level 3 is passed to a tiling sampler, which plans no levels here. The expected 5 is both
    // source pixel (2, 1), that is 3 * 1 + 2, and the mean of all nine.
    const Sampler tiling(card, Sampler::tile);
    tiling.sample(3, 2.5, 1.5, out);
    EXPECT_EQ(out.a, 5);
}

} // namespace
} // namespace qv::effects::fx
