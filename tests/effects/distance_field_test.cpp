/*
 * Checks the distance-field helpers: the one-dimensional squared-distance transform,
 * signedDistance over mattes split at 0.5, and chokeMatte with its in-place form. Signed values
 * are positive inside and negative outside, each the distance between pixel centres to the nearest
 * pixel of the other side minus one half, with kNoEdge where no such pixel exists. Small
 * hand-worked mattes pin the exact values, a brute-force search over every pixel pair checks
 * random and odd-sized mattes, and wrong sizes or a set cancel flag must give empty or failed
 * results.
 */
#include "effects/detail/distance_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace qv::effects::detail {
namespace {

// Inputs are per-cell costs, 1e20 meaning no source; each output is the smallest cost plus squared
// distance, e.g. {6e19, 2} gives 3 at index 0 because 2 + 1² beats 6e19.
TEST(DistanceField, OneDimensionalTransformIsTheLowerEnvelope)
{
    const struct
    {
        std::vector<float> f;
        std::vector<float> expected;
    } cases[] = {
        {{1e20f, 0, 1e20f, 1e20f}, {1, 0, 1, 4}},
        {{1e20f, 1e20f, 1e20f}, {1e20f, 1e20f, 1e20f}},
        {{0, 1e20f, 1e20f, 1e20f, 0}, {0, 1, 4, 1, 0}},
        // A raised parabola loses to a farther one that starts lower.
        {{9, 1e20f, 1e20f, 0}, {9, 4, 1, 0}},
        {{6e19f, 2}, {3, 2}},
    };
    for (const auto& c : cases) {
        const int n = int(c.f.size());
        // Filled with −1 so any cell left unwritten shows up as a mismatch; v and z are scratch of
        // n and n + 1 entries.
        std::vector<float> d(std::size_t(n), -1.0f);
        std::vector<int> v(static_cast<std::size_t>(n));
        std::vector<float> z(std::size_t(n) + 1);
        distanceTransform1d(c.f.data(), d.data(), n, v.data(), z.data());
        EXPECT_EQ(d, c.expected);
    }
}

// The single inside pixel is 1 from its outside neighbours (0.5), and the corner is √8 from it.
TEST(DistanceField, SignedDistanceOfSmallMattes)
{
    std::vector<float> dot(25, 0.0f);
    dot[12] = 1.0f;
    const std::vector<float> single = signedDistance(dot, 5, 5, false, nullptr);
    ASSERT_EQ(single.size(), 25u);
    EXPECT_FLOAT_EQ(single[12], 0.5f);
    for (const int i : {7, 11, 13, 17})
        EXPECT_FLOAT_EQ(single[std::size_t(i)], -0.5f) << i;
    for (const int i : {6, 8, 16, 18})
        EXPECT_FLOAT_EQ(single[std::size_t(i)], -(std::sqrt(2.0f) - 0.5f)) << i;
    EXPECT_FLOAT_EQ(single[0], -(std::sqrt(8.0f) - 0.5f));

    const std::vector<float> full(25, 1.0f);
    const std::vector<float> bordered = signedDistance(full, 5, 5, true, nullptr);
    ASSERT_EQ(bordered.size(), 25u);
    // With the border outside, the ring lies one step past each edge: the corner is 1 away (0.5),
    // the centre 3 away (2.5).
    EXPECT_FLOAT_EQ(bordered[0], 0.5f);
    EXPECT_FLOAT_EQ(bordered[6], 1.5f);
    EXPECT_FLOAT_EQ(bordered[12], 2.5f);
    // Without the border a full matte has no edge, so all values are kNoEdge; a matte all below
    // 0.5 stays −kNoEdge even with the border, which only counts for inside pixels.
    const std::vector<float> open = signedDistance(full, 5, 5, false, nullptr);
    EXPECT_EQ(open, std::vector<float>(25, kNoEdge));
    EXPECT_EQ(signedDistance(std::vector<float>(25, 0.49f), 5, 5, true, nullptr), std::vector<float>(25, -kNoEdge));
}

TEST(DistanceField, RefusesWrongSizesAndStopsWhenCancelled)
{
    // A 24-value matte for 5×5, a zero width, or an already set flag each give an empty result.
    EXPECT_TRUE(signedDistance(std::vector<float>(24, 1.0f), 5, 5, false, nullptr).empty());
    EXPECT_TRUE(signedDistance({}, 0, 5, false, nullptr).empty());
    EXPECT_TRUE(chokeMatte(std::vector<float>(24, 1.0f), 5, 5, 1.0, false, nullptr).empty());
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(signedDistance(std::vector<float>(25, 1.0f), 5, 5, true, &cancel).empty());
    EXPECT_TRUE(chokeMatte(std::vector<float>(25, 1.0f), 5, 5, 1.0, true, &cancel).empty());
}

// Every pixel against every pixel of the other kind, and against the ring around the picture when it counts as
// outside.
std::vector<float> bruteForce(const std::vector<float>& matte, int w, int h, bool borderIsOutside)
{
    std::vector<float> result(matte.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = matte[std::size_t(y * w + x)] >= 0.5f;
            double best = 1e30;
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    if ((matte[std::size_t(j * w + i)] >= 0.5f) != inside)
                        best = std::min(best, double((x - i) * (x - i) + (y - j) * (y - j)));
                }
            }
            if (inside && borderIsOutside) {
                // The nearest ring pixel lies straight past the closest edge: x = 0 is 1 from the
                // ring at x = −1.
                const int ring = std::min({x + 1, w - x, y + 1, h - y});
                best = std::min(best, double(ring * ring));
            }
            // A best still near 1e30 means no pixel of the other kind exists.
            float value = best >= 1e29 ? kNoEdge : float(std::sqrt(best) - 0.5);
            result[std::size_t(y * w + x)] = inside ? value : -value;
        }
    }
    return result;
}

void expectBruteForce(const std::vector<float>& matte, int w, int h, bool border)
{
    const std::vector<float> fast = signedDistance(matte, w, h, border, nullptr);
    const std::vector<float> slow = bruteForce(matte, w, h, border);
    ASSERT_EQ(fast.size(), slow.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
        ASSERT_NEAR(fast[i], slow[i], 1e-4f) << "pixel " << i;
}

TEST(DistanceField, MatchesBruteForceOnRandomMattes)
{
    // A fixed seed keeps the mattes the same on every run.
    std::mt19937 random(27);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const float density : {0.02f, 0.3f, 0.7f, 0.995f}) {
        for (const bool border : {false, true}) {
            SCOPED_TRACE(testing::Message() << "density " << density << ", border " << border);
            const int w = 64;
            const int h = 64;
            std::vector<float> matte(std::size_t(w * h));
            // Soft values on both sides of 0.5: only the side counts.
            for (float& m : matte)
                m = unit(random) < density ? 0.5f + 0.5f * unit(random) : 0.499f * unit(random);
            expectBruteForce(matte, w, h, border);
        }
    }
    // A wide, short picture: rows longer than columns, a source far from most pixels.
    std::vector<float> strip(200 * 3, 0.0f);
    // Row 0, column 150 is the strip's only inside pixel.
    strip[150] = 1.0f;
    expectBruteForce(strip, 200, 3, true);
}

TEST(DistanceField, MatchesBruteForceOnOddSizes)
{
    // Widths off the four-column step, and pictures large enough to be split into bands of columns and rows.
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const struct
    {
        int w;
        int h;
        float density;
    } cases[] = {{1, 9, 0.5f}, {3, 1, 0.5f}, {6, 7, 0.6f}, {13, 5, 0.4f}, {137, 43, 0.2f}, {137, 43, 0.9f}};
    for (const auto& c : cases) {
        std::vector<float> matte(std::size_t(c.w * c.h));
        for (float& m : matte)
            m = unit(random) < c.density ? 1.0f : 0.0f;
        for (const bool border : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", density " << c.density << ", border " << border);
            expectBruteForce(matte, c.w, c.h, border);
        }
    }
}

TEST(DistanceField, ChokeIsTheRampOverTheSignedDistance)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int w = 71;
    const int h = 37;
    std::vector<float> matte(std::size_t(w * h));
    for (float& m : matte)
        m = unit(random) < 0.6f ? 1.0f : 0.0f;
    for (const bool border : {false, true}) {
        const std::vector<float> field = signedDistance(matte, w, h, border, nullptr);
        for (const double choke : {-2.5, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << "choke " << choke << ", border " << border);
            const std::vector<float> choked = chokeMatte(matte, w, h, choke, border, nullptr);
            ASSERT_EQ(choked.size(), field.size());
            for (std::size_t i = 0; i < field.size(); ++i)
                ASSERT_EQ(choked[i], std::clamp(field[i] + (0.5f - float(choke)), 0.0f, 1.0f)) << "pixel " << i;
            // In place, from a matte with values to spare after the picture.
            std::vector<float> own = matte;
            // The comparison below also checks size, so the five spare values must be gone
            // afterwards.
            own.resize(own.size() + 5, 1.0f);
            ASSERT_TRUE(chokeMatteInPlace(own, w, h, choke, border, nullptr));
            EXPECT_EQ(own, choked);
        }
    }
    std::vector<float> tooSmall(std::size_t(w * h) - 1, 1.0f);
    // One value short, or a set cancel flag, makes the in-place form report false.
    EXPECT_FALSE(chokeMatteInPlace(tooSmall, w, h, 1.0, true, nullptr));
    std::atomic<bool> cancel{true};
    std::vector<float> cancelled = matte;
    EXPECT_FALSE(chokeMatteInPlace(cancelled, w, h, 1.0, true, &cancel));
}

} // namespace
} // namespace qv::effects::detail
