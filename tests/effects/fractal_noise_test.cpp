#include "effects/fx/fractal_noise.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/fx/noise.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace qv::effects::fx::fractal_noise_test {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;

constexpr int kW = 64;
constexpr int kH = 48;
const QSize kFrame(kW, kH);

const core::FrameBuffer& blackCard()
{
    static const core::FrameBuffer card = test::solidCard(kW, kH, {0, 0, 0, 1});
    return card;
}

TEST(FractalNoise, OctavesFromComplexityAndSubSettings)
{
    const core::FrameBuffer input(kW, kH);
    FractalSettings s = fractalSettings(input, effectContext({{"complexity", 6.5}}, kFrame));
    ASSERT_EQ(s.octaves.size(), 7u);
    double sum = 0;
    for (int i = 0; i < 7; ++i) {
        const Octave& o = s.octaves[size_t(i)];
        const double weight = std::pow(0.7, i) * (i == 6 ? 0.5 : 1.0);
        EXPECT_NEAR(o.weight, weight, 1e-12) << i;
        EXPECT_NEAR(o.frequency, std::pow(100.0 / 56.0, i), 1e-9) << i;
        EXPECT_EQ(o.fade, 1.0) << i;
        sum += weight;
    }
    EXPECT_NEAR(s.n1, sum, 1e-12);

    // Sub Scaling 10: each octave ten times finer, none past a frequency of 1e12.
    s = fractalSettings(input, effectContext({{"complexity", 20.0}, {"subScaling", 10.0}}, kFrame));
    ASSERT_EQ(s.octaves.size(), 13u);
    EXPECT_DOUBLE_EQ(s.octaves.back().frequency, 1e12);
    EXPECT_EQ(s.octaves[1].fade, 1.0); // features of 10 px
    EXPECT_EQ(s.octaves[2].fade, 0.0); // of 1 px
    EXPECT_EQ(s.octaves.back().fade, 0.0);

    // Cloudy lowers each octave by a further 0.75.
    s = fractalSettings(input,
                        effectContext({{"fractalType", 7}, {"complexity", 3.0}, {"subInfluence", 100.0}}, kFrame));
    EXPECT_NEAR(s.octaves[2].weight, 0.5625, 1e-12);

    // Scale 0 acts as 0.1, a negative scale as its magnitude; 90 degrees is exact.
    s = fractalSettings(input, effectContext({{"scale", 0.0}}, kFrame));
    EXPECT_DOUBLE_EQ(s.m00, 10.0);
    s = fractalSettings(input, effectContext({{"scale", -200.0}, {"rotation", 90.0}}, kFrame));
    EXPECT_EQ(s.m00, 0.0);
    EXPECT_DOUBLE_EQ(s.m01, 1.0 / 200);
    EXPECT_DOUBLE_EQ(s.m10, -1.0 / 200);

    // Every octave's seed and offsets follow the random seed.
    const FractalSettings a = fractalSettings(input, effectContext({}, kFrame));
    const FractalSettings b = fractalSettings(input, effectContext({{"randomSeed", 1}}, kFrame));
    for (size_t i = 0; i < a.octaves.size(); ++i) {
        EXPECT_NE(a.octaves[i].seed, b.octaves[i].seed);
        EXPECT_NE(a.octaves[i].offsetX, b.octaves[i].offsetX);
        EXPECT_NE(a.octaves[i].offsetY, b.octaves[i].offsetY);
    }
}

TEST(FractalNoise, BasicSingleOctaveIsScaledNoise)
{
    const FractalSettings s =
        fractalSettings(core::FrameBuffer(kW, kH), effectContext({{"complexity", 1.0}, {"rotation", 30.0}}, kFrame));
    ASSERT_EQ(s.octaves.size(), 1u);
    const Octave& o = s.octaves[0];
    for (const QPointF p : {QPointF(0.5, 0.5), QPointF(17.5, 40.5), QPointF(-300.25, 1e4)}) {
        const double dx = p.x() - kW / 2.0, dy = p.y() - kH / 2.0;
        const double u = s.m00 * dx + s.m01 * dy, v = s.m10 * dx + s.m11 * dy;
        const float l = noise3(u + o.offsetX, v + o.offsetY, 0, o.seed, 2, 0);
        EXPECT_NEAR(fractalValue(s, p.x(), p.y()), 0.625f * l + 0.5f, 1e-6f) << p.x();
    }
}

TEST(FractalNoise, GoldenPixels)
{
    const core::FrameBuffer output = applyEffect("fy.fractalNoise", blackCard(), effectContext({}, kFrame));
    struct Case
    {
        int x, y;
        float v;
    };
    for (const Case c : {Case{0, 0, 0.6790783f}, Case{31, 17, 1.0375746f}, Case{63, 47, 0.5928794f}}) {
        const float v = pixelAt(output, c.x, c.y)[0];
        EXPECT_NEAR(v, c.v, 1e-5f) << c.x << "," << c.y;
        EXPECT_TRUE(test::pixelNear(output, c.x, c.y, {v, v, v, 1}, 0));
    }
    core::EffectContext seeded = effectContext({{"fractalType", 3}, {"noiseType", 0}}, kFrame);
    seeded.seed = 99;
    EXPECT_NEAR(pixelAt(applyEffect("fy.fractalNoise", blackCard(), seeded), 10, 20)[0], 0.9063328f, 1e-5f);
}

TEST(FractalNoise, OverflowModesHoldTheirRanges)
{
    // A hundredfold contrast pushes most values out of 0..1; the brightness lifts HDR results to their ceiling.
    struct Case
    {
        int overflow;
        double brightness;
        float highest;
        bool reachesTop;
    };
    for (const Case c : {Case{0, 0, 1, true}, Case{1, 0, 1, false}, Case{2, 0, 1, false}, Case{3, 0, 64, false},
                         Case{3, 6000, 64, true}}) {
        const core::FrameBuffer output = applyEffect(
            "fy.fractalNoise", blackCard(),
            effectContext(
                {{"overflow", c.overflow}, {"contrast", 10000.0}, {"brightness", c.brightness}, {"scale", 10.0}},
                kFrame));
        float lowest = INFINITY, highest = -INFINITY;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                lowest = std::min(lowest, pixelAt(output, x, y)[0]);
                highest = std::max(highest, pixelAt(output, x, y)[0]);
            }
        }
        EXPECT_GE(lowest, 0.0f) << c.overflow;
        EXPECT_LE(highest, c.highest) << c.overflow;
        EXPECT_GT(highest, c.overflow == 3 ? 1.0f : 0.5f) << c.overflow;
        if (c.reachesTop) {
            EXPECT_EQ(highest, c.highest) << c.overflow;
        }
    }
}

TEST(FractalNoise, EvolutionCyclesAndResolutionKeepsThePicture)
{
    const auto render = [](double degrees, bool cycle, int revolutions) {
        return applyEffect(
            "fy.fractalNoise", blackCard(),
            effectContext({{"evolution", degrees}, {"cycleEvolution", cycle}, {"cycleRevolutions", revolutions}},
                          kFrame));
    };
    EXPECT_TRUE(test::samePixels(render(360, true, 1), render(0, true, 1)));
    EXPECT_TRUE(test::samePixels(render(-720, true, 2), render(0, false, 1)));
    EXPECT_TRUE(test::samePixels(render(900, true, 2), render(180, false, 1)));
    EXPECT_GT(test::maxDifference(render(360, true, 2), render(0, true, 2)), 0.05f);
    EXPECT_GT(test::maxDifference(render(360, false, 1), render(0, false, 1)), 0.05f);

    // The same point of the picture at half resolution, from a buffer whose origin is moved.
    core::EffectContext full = effectContext({{"rotation", 20.0}, {"offsetTurbulence", QPointF(11, 7)}}, kFrame);
    core::EffectContext half = full;
    half.scale = 0.5;
    half.size = QSize(kW / 2, kH / 2);
    half.origin = QPointF(4, 2);
    const FractalSettings a = fractalSettings(core::FrameBuffer(kW, kH), full);
    const FractalSettings b = fractalSettings(core::FrameBuffer(kW / 2, kH / 2), half);
    for (const QPointF p : {QPointF(3, 5), QPointF(40, 33), QPointF(63, 1)})
        EXPECT_NEAR(fractalValue(b, (p.x() + 1) / 2 - 4, (p.y() + 1) / 2 - 2), fractalValue(a, p.x() + 1, p.y() + 1),
                    1e-4f);
}

} // namespace
} // namespace qv::effects::fx::fractal_noise_test

namespace qv::effects::fx {
namespace {

// A shared cache answers as a fresh one does: sweeping one part of the key at a time over more values than the
// cache has slots makes keys that differ only in that part meet in a slot.
TEST(FractalNoise, LatticeCacheKeepsKeysApart)
{
    LatticeCache shared;
    for (int part = 0; part < 4; ++part) {
        for (int k = 0; k < 64; ++k) {
            int key[4] = {-3, 5, 2, 9};
            key[part] += k;
            LatticeCache fresh;
            const LatticeCache::Corner* a = shared.cell(key[0], key[1], key[2], quint32(key[3]));
            const LatticeCache::Corner* b = fresh.cell(key[0], key[1], key[2], quint32(key[3]));
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(a[c].v, b[c].v) << part << " " << k << " " << c;
                EXPECT_EQ(a[c].gx, b[c].gx) << part << " " << k << " " << c;
                EXPECT_EQ(a[c].gy, b[c].gy) << part << " " << k << " " << c;
            }
        }
    }
}

// Noise read through a cache is the uncached noise, bit for bit, for every noise type, with and without a cycle.
TEST(FractalNoise, CachedNoiseGivesTheUncachedBits)
{
    LatticeCache cache;
    for (int noiseType = 0; noiseType <= 3; ++noiseType) {
        for (const int cycle : {0, 1, 3}) {
            for (int i = 0; i < 60; ++i) {
                // Small steps along a row through ten slices, with a jump to a far cell every seventh point.
                const double x = i % 7 == 6 ? -4321.37 + i : 0.013 * i - 0.4;
                const double y = 2.71 - 0.002 * i;
                const double z = 0.37 + i % 10;
                for (const quint32 seed : {7u, 8u}) {
                    EXPECT_EQ(noise3(x, y, z, seed, noiseType, cycle, cache), noise3(x, y, z, seed, noiseType, cycle))
                        << noiseType << " " << cycle << " " << seed << " " << i;
                    EXPECT_EQ(fractalSum(x, y, z, seed, 2.5, 0.6, noiseType, cycle, cache),
                              fractalSum(x, y, z, seed, 2.5, 0.6, noiseType, cycle))
                        << noiseType << " " << cycle << " " << seed << " " << i;
                }
            }
        }
    }
}

// A row of noise is fractalSum's bits at every point: each noise type, with and without a cycle, on whole and
// fractional slices, walking cells forwards and back, jumping far, and on lines whose y or x leaves the range.
TEST(FractalNoise, RowGivesTheFractalSumBits)
{
    struct Line
    {
        double y, z;
    };
    const Line lines[] = {{2.71, 0.37}, {-3.5, 4.0}, {0.0, 0.0}, {2e9, 0.5}, {1.25, 3e9}, {-0.0, -7.25}};
    for (int noiseType = 0; noiseType <= 3; ++noiseType) {
        for (const int cycle : {0, 1, 3}) {
            for (const Line& line : lines) {
                // Weights of 2.108, 1 and 2: the last two are powers of two.
                for (const auto& [count, persistence] : {std::pair{3.5, 0.6}, {1.0, 0.5}, {2.0, 1.0}}) {
                    const FractalOctaves octaves = fractalOctaves(11, count, persistence);
                    FractalRow row(octaves, line.y, line.z, noiseType, cycle);
                    for (int i = 0; i < 90; ++i) {
                        // Forwards through several cells, then back, with a far jump and an x out of range.
                        double x = i < 60 ? 0.11 * i - 2.3 : 4.4 - 0.29 * (i - 60);
                        if (i % 13 == 12)
                            x = i % 2 ? -4321.37 : 1.5e9;
                        EXPECT_EQ(row.at(x), fractalSum(x, line.y, line.z, 11, count, persistence, noiseType, cycle))
                            << noiseType << " " << cycle << " " << line.y << " " << line.z << " " << count << " " << i;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace qv::effects::fx
