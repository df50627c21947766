#include "effects/fx/gaussian_blur.h"
#include "effects/fx/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>
#include <vector>

namespace qv::effects::fx {
namespace {

// The box passes must give what a running double sum divided by 2r + 1 gives, bit for bit, for every shape they
// specialise (values taken in pairs, an odd one alone): tiny and large values, zeros of both signs.
TEST(FxBlurPlan, BoxPassesRoundAsTheDivisionDoes)
{
    // The window runs down the rows: the entering value is added, then the leaving one taken away.
    const auto reference = [](const std::vector<float>& in, int rows, int stride, int values, int radius) {
        std::vector<float> out(in.size(), 0.0f);
        const double divisor = double(float(2 * radius + 1));
        const auto at = [&](int row, int v) { return in[size_t(row) * size_t(stride) + size_t(v)]; };
        for (int v = 0; v < values; ++v) {
            double sum = 0;
            for (int k = 0; k <= std::min(radius, rows - 1); ++k)
                sum += at(k, v);
            for (int j = 0; j < rows; ++j) {
                out[size_t(j) * size_t(stride) + size_t(v)] = float(sum / divisor);
                if (j + radius + 1 < rows)
                    sum += at(j + radius + 1, v);
                if (j - radius >= 0)
                    sum -= at(j - radius, v);
            }
        }
        return out;
    };
    // Three values whose sum is three times the midpoint between 1 and the next float up.
    const float a = 1.0f + std::ldexp(1.0f, -23), c = 1.0f - std::ldexp(1.0f, -24);
    const float special[] = {a, a, c, 1e-38f, 3e-39f, -0.0f, 0.0f, 0.0f, 5e-39f, -1e-38f, 7.0f, 1e-30f};
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    };
    struct Shape
    {
        int columns;
        int channels;
    };
    for (const Shape shape : {Shape{1, 1}, Shape{1, 4}, Shape{16, 1}, Shape{16, 4}, Shape{5, 3}, Shape{3, 1}}) {
        for (const int radius : {0, 1, 2, 7, 40}) {
            const int values = shape.columns * shape.channels, stride = values + 2, rows = 61;
            std::vector<float> in(size_t(rows) * size_t(stride));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = i % 5 == 0 ? special[(i / 5) % std::size(special)] : next() * (i % 3 == 0 ? 1e-37f : 3.0f);
            std::vector<float> out(in.size(), 0.0f);
            boxPassStrip(in.data(), out.data(), rows, stride, shape.columns, shape.channels, radius);
            const std::vector<float> expected = reference(in, rows, stride, values, radius);
            for (int j = 0; j < rows; ++j) {
                for (int v = 0; v < values; ++v) {
                    const size_t i = size_t(j) * size_t(stride) + size_t(v);
                    ASSERT_EQ(std::bit_cast<quint32>(out[i]), std::bit_cast<quint32>(expected[i]))
                        << values << " values, radius " << radius << ", row " << j << ", value " << v;
                }
            }
        }
    }
}

// Four-channel rows are blurred across two at a time; every row must come out as when it is blurred alone, also
// the last row of an odd count.
TEST(FxBlurPlan, RowsBlurredInPairsMatchRowsBlurredAlone)
{
    const int width = 53, height = 37;
    const Passes passes = makePasses(6);
    ASSERT_GT(passes.count, 0);
    std::vector<float> image(size_t(width) * height * 4);
    quint32 state = 99;
    for (float& value : image) {
        state = state * 1664525u + 1013904223u;
        value = float(state >> 8) / 16777216.0f;
    }
    std::vector<float> expected = image;
    std::vector<float> one(size_t(width) * 4), two(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        float* row = expected.data() + size_t(y) * width * 4;
        boxPassLine(row, one.data(), width, 4, passes.radii[0]);
        boxPassLine(one.data(), two.data(), width, 4, passes.radii[1]);
        boxPassLine(two.data(), row, width, 4, passes.radii[2]);
    }
    ASSERT_TRUE(gaussianBlur(image.data(), width, height, 4, 6, 0, nullptr));
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(std::bit_cast<quint32>(image[i]), std::bit_cast<quint32>(expected[i])) << i;
}

TEST(FxBlurPlan, KernelsAndBoxes)
{
    EXPECT_EQ(makePasses(0.2).count, 0);
    EXPECT_EQ(makePasses(NAN).count, 0);
    const Passes kernel = makePasses(1);
    ASSERT_EQ(kernel.count, -1);
    EXPECT_EQ(kernel.radius, 3);
    ASSERT_EQ(kernel.kernel.size(), 7u);
    EXPECT_NEAR(std::accumulate(kernel.kernel.begin(), kernel.kernel.end(), 0.0), 1.0, 1e-6);
    const Passes boxes = makePasses(2);
    EXPECT_EQ(boxes.count, 3);
    EXPECT_EQ(boxes.radii[0], 1);
    EXPECT_EQ(boxes.radii[1], 1);
    EXPECT_EQ(boxes.radii[2], 2);
    EXPECT_EQ(blurRadius(2), 4);
    EXPECT_EQ(blurRadius(0.1), 0);
    const Passes huge = makePasses(25000);
    const Passes capped = makePasses(20000);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(huge.radii[k], capped.radii[k]);
}

// An opaque pixel in a transparent plane: the sum survives in the middle, spreads exactly blurRadius, and loses
// what falls past an edge.
TEST(FxGaussianBlur, SpreadsAndKeepsTheSum)
{
    for (const double sigma : {1.0, 5.0}) {
        const int size = 61, middle = 30;
        std::vector<float> plane(size_t(size) * size * 4, 0.0f);
        plane[(size_t(middle) * size + middle) * 4 + 3] = 1;
        ASSERT_TRUE(gaussianBlur(plane.data(), size, size, 4, sigma, sigma, nullptr));
        double sum = 0;
        int reach = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float a = plane[(size_t(y) * size + x) * 4 + 3];
                sum += a;
                if (a > 0)
                    reach = std::max(reach, std::abs(x - middle));
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-4) << sigma;
        EXPECT_EQ(reach, blurRadius(sigma)) << sigma;
    }
    std::vector<float> edge(40 * 40, 0.0f);
    edge[20 * 40] = 1;
    ASSERT_TRUE(gaussianBlur(edge.data(), 40, 40, 1, 5, 5, nullptr));
    const double kept = std::accumulate(edge.begin(), edge.end(), 0.0);
    EXPECT_LT(kept, 0.8);
    EXPECT_GT(kept, 0.3);
}

TEST(FxGaussianBlur, OneDirectionAndCancel)
{
    std::vector<float> plane(31 * 31, 0.0f);
    plane[15 * 31 + 15] = 1;
    ASSERT_TRUE(gaussianBlur(plane.data(), 31, 31, 1, 0, 3, nullptr));
    EXPECT_EQ(plane[15 * 31 + 14], 0.0f);
    EXPECT_GT(plane[14 * 31 + 15], 0.0f);

    std::atomic<bool> cancel{true};
    EXPECT_FALSE(gaussianBlur(plane.data(), 31, 31, 1, 3, 3, &cancel));
    EXPECT_TRUE(gaussianBlur(plane.data(), 0, 31, 1, 3, 3, &cancel));
}

// Golden values: a change of hash, wrap-around or platform shows here.
TEST(FxNoise, GoldenValues)
{
    EXPECT_EQ(mix32(0), 0u);
    EXPECT_EQ(mix32(1), 1753845952u);
    EXPECT_FLOAT_EQ(latticeValue(3, -7, 11, 42, 0, 0, false), -0.21277404f);
    EXPECT_FLOAT_EQ(latticeValue(-100000, 70000, 9, 7, 0.25f, -0.5f, true), -0.37817553f);
    EXPECT_FLOAT_EQ(noise3(1.25, 2.5, 0.75, 99, 3, 0), 0.027888214f);
    EXPECT_FLOAT_EQ(fractalSum(0.3, 0.7, 1.5, 1234, 4.5, 0.5, 2, 0), 0.10089997f);
    EXPECT_FLOAT_EQ(valueNoise1(2.5, 5), -0.39122808f);
}

TEST(FxNoise, CyclesRangesAndFarCoordinates)
{
    for (const double z : {0.3, 1.7, -2.2})
        EXPECT_EQ(noise3(5.5, 6.25, z, 7, 3, 4), noise3(5.5, 6.25, z + 4, 7, 3, 4)) << z;
    EXPECT_NE(noise3(5.5, 6.25, 0.3, 7, 3, 0), noise3(5.5, 6.25, 4.3, 7, 3, 0));
    // A loop of one revolution still evolves within it.
    for (double z : {0.0, 0.3, 0.9})
        EXPECT_EQ(noise3(5.5, 6.25, z, 7, 3, 1), noise3(5.5, 6.25, z + 1, 7, 3, 1)) << z;
    EXPECT_NE(noise3(5.5, 6.25, 0.0, 7, 3, 1), noise3(5.5, 6.25, 0.5, 7, 3, 1));
    EXPECT_NE(noise3(5.5, 6.25, 0.25, 7, 3, 1), noise3(5.5, 6.25, 0.75, 7, 3, 1));
    EXPECT_NE(latticeValue(1, 2, 3, 1, 0, 0, false), latticeValue(1, 2, 3, 2, 0, 0, false));
    EXPECT_EQ(noise3(1e9, 0, 0, 1, 3, 0), 0.0f);
    EXPECT_EQ(noise3(0, NAN, 0, 1, 3, 0), 0.0f);
    EXPECT_EQ(valueNoise1(-2e9, 1), 0.0f);
    // Block noise is constant inside a cell.
    EXPECT_EQ(noise3(2.1, 3.1, 0, 9, 0, 0), noise3(2.9, 3.8, 0, 9, 0, 0));
    // Persistence 0: only the first octave counts, whatever the octave count.
    EXPECT_EQ(fractalSum(0.4, 0.6, 0, 5, 1, 0, 3, 0), fractalSum(0.4, 0.6, 0, 5, 8, 0, 3, 0));
    // Integer x reads the hashed value of that integer; the curve is continuous across it.
    EXPECT_NEAR(valueNoise1(3 - 1e-9, 8), valueNoise1(3, 8), 1e-6);
    for (int i = 0; i < 200; ++i) {
        const float v = valueNoise1(i * 0.37, 11);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
}

} // namespace
} // namespace qv::effects::fx
