#include "effects/detail/color_functions.h"
#include "effects/detail/layer_sampler.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace qv::effects::detail {
namespace {

TEST(LayerSampler, ReadsTheAlignedPictureOrTheOwnInputStraight)
{
    const core::FrameBuffer input = test::solidCard(4, 3, {0.5f, 0, 0, 0.5f});
    core::FrameBuffer picture = test::solidCard(4, 3, {0, 0.25f, 0, 0.25f});
    picture.scanLine(1)[2 * 4 + 3] = 0.0f; // a clear pixel with colour left in it
    float* tiny = picture.scanLine(2) + 3 * 4;
    tiny[0] = 1e-3f;
    tiny[3] = 1e-9f;
    core::EffectContext context = test::effectContext({}, QSize(8, 8));
    // The picture lies under the input pixel for pixel, whatever the origin says.
    context.origin = QPointF(10.5, -2.5);
    for (const bool stretch : {false, true}) {
        SCOPED_TRACE(stretch);
        const LayerSampler layer(picture, input, context, stretch);
        EXPECT_FALSE(layer.usesOwnInput);
        EXPECT_EQ(layer.sample(0, 0), (std::array<float, 4>{0, 1, 0, 0.25f}));
        EXPECT_EQ(layer.sample(2, 1), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(layer.sample(3, 2)[0], 100000.0f);
        EXPECT_EQ(layer.sample(-1, 0), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(layer.sample(4, 0), (std::array<float, 4>{0, 0, 0, 0}));
    }
    const LayerSampler own(core::FrameBuffer(), input, context, false);
    EXPECT_TRUE(own.usesOwnInput);
    EXPECT_EQ(own.sample(1, 1), (std::array<float, 4>{1, 0, 0, 0.5f}));
}

TEST(ColorFunctions, ChannelsLumaAndHsl)
{
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 0.5f};
    const float blue[4] = {0, 0, 1, 1};
    const float grey[4] = {0.4f, 0.4f, 0.4f, 1};
    const float bright[4] = {2, 0.5f, -1, 1};
    EXPECT_FLOAT_EQ(channelValue(3, green), 0.5f);
    EXPECT_FLOAT_EQ(channelValue(4, green), 0.7152f);
    EXPECT_FLOAT_EQ(channelValue(5, red), 0.0f);
    EXPECT_FLOAT_EQ(channelValue(5, green), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(channelValue(5, blue), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(channelValue(5, grey), 0.0f);
    EXPECT_FLOAT_EQ(channelValue(7, grey), 0.0f);
    EXPECT_FLOAT_EQ(channelValue(6, grey), 0.4f);
    // Luma of the values as given, HSL of the values clamped to 0..1.
    EXPECT_FLOAT_EQ(channelValue(4, bright), 0.2126f * 2 + 0.7152f * 0.5f - 0.0722f);
    EXPECT_FLOAT_EQ(channelValue(6, bright), 0.5f);

    float r, g, b;
    hslToRgb(0, 1, 0.5f, r, g, b);
    EXPECT_EQ((std::array<float, 3>{r, g, b}), (std::array<float, 3>{1, 0, 0}));
    float r2, g2, b2;
    hslToRgb(1.25f, 0.6f, 0.4f, r, g, b);
    hslToRgb(0.25f, 0.6f, 0.4f, r2, g2, b2);
    EXPECT_FLOAT_EQ(r, r2);
    EXPECT_FLOAT_EQ(g, g2);
    EXPECT_FLOAT_EQ(b, b2);

    // A round trip through HSL.
    float h, s, l;
    rgbToHsl(0.2f, 0.7f, 0.4f, h, s, l);
    hslToRgb(h, s, l, r, g, b);
    EXPECT_NEAR(r, 0.2f, 1e-6f);
    EXPECT_NEAR(g, 0.7f, 1e-6f);
    EXPECT_NEAR(b, 0.4f, 1e-6f);
}

TEST(ColorFunctions, WholeFloorGivesTheLibraryFloorBitForBit)
{
    // The hue's wrap runs through it: a sign of zero or a negative fraction off by one would move a hue.
    const float values[] = {0.0f,       -0.0f,        0.5f,        -0.5f,       1.0f,       -1.0f,
                            2.9999998f, -0.99999994f, 1e-45f,      -1e-45f,     8388607.5f, -8388607.5f,
                            8388608.0f, -8388609.0f,  1e30f,       -1e30f,      INFINITY,   -INFINITY,
                            1.0000001f, -1.0000001f,  123456.789f, -123456.789f};
    for (const float v : values) {
        const float expected = std::floor(v);
        const float got = wholeFloor(v);
        EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << v << " gave " << got;
    }
    EXPECT_TRUE(std::isnan(wholeFloor(NAN)));
}

TEST(ColorFunctions, SetLuminanceShiftsThenPullsIntoRange)
{
    float r = 1, g = 1, b = 1;
    setLuminance(r, g, b, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);

    // Yellow at luminance 0.1 would need negative blue: pulled in until the lowest is 0, luminance kept.
    r = 1, g = 1, b = 0;
    setLuminance(r, g, b, 0.1f, 1.0f);
    EXPECT_NEAR(std::min({r, g, b}), 0.0f, 1e-6f);
    EXPECT_NEAR(luma709(r, g, b), 0.1f, 1e-6f);
    EXPECT_LE(std::max({r, g, b}), 1.0f + 1e-6f);

    // Red at luminance 0.9 would pass the limit: pulled toward the luminance until the highest is at it.
    r = 1, g = 0, b = 0;
    setLuminance(r, g, b, 0.9f, 1.0f);
    EXPECT_NEAR(std::max({r, g, b}), 1.0f, 1e-6f);
    EXPECT_NEAR(luma709(r, g, b), 0.9f, 1e-6f);
}

} // namespace
} // namespace qv::effects::detail
