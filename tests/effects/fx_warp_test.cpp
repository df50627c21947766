#include "effects/fx/sampler.h"
#include "effects/fx/warp.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace qv::effects::fx {
namespace {

struct Identity
{
    void operator()(double x, double y, double& sx, double& sy) const
    {
        sx = x;
        sy = y;
    }
};

// Shrinks the picture by a factor: every output pixel covers factor x factor input pixels.
struct Shrink
{
    double factor;
    void operator()(double x, double y, double& sx, double& sy) const
    {
        sx = x * factor;
        sy = y * factor;
    }
};

// No source left of x = 5.
struct HoleOnTheLeft
{
    void operator()(double x, double y, double& sx, double& sy) const
    {
        sx = x < 5 ? NAN : x;
        sy = y;
    }
};

TEST(FxWarp, IdentityReturnsTheInputBitForBit)
{
    const core::FrameBuffer input = test::gradientCard(97, 61);
    const core::EffectContext context;
    for (const Sampler::Edge edge : {Sampler::transparent, Sampler::clamp}) {
        const Sampler sampler(input, edge);
        EXPECT_TRUE(test::samePixels(warp(input, context, sampler, 4, 1.0f, Identity{}), input));
    }
}

TEST(FxWarp, UndefinedSourcesStayTransparent)
{
    const core::FrameBuffer input = test::solidCard(20, 20, {0.5f, 0.25f, 0.125f, 1});
    const Sampler sampler(input, Sampler::transparent);
    const core::FrameBuffer output = warp(input, core::EffectContext(), sampler, 4, 1.0f, HoleOnTheLeft{});
    EXPECT_TRUE(test::pixelNear(output, 4, 3, {0, 0, 0, 0}, 0));
    // Its only usable horizontal difference points into the hole: a single sample.
    EXPECT_TRUE(test::pixelNear(output, 5, 3, {0.5f, 0.25f, 0.125f, 1}, 0));
    EXPECT_TRUE(test::pixelNear(output, 19, 19, {0.5f, 0.25f, 0.125f, 1}, 0));
}

// A footprint of 10 pixels with 4 samples per axis reads level 2 on a 3 x 3 grid; without levels level 0 on 4 x 4.
TEST(FxWarp, LargeFootprintsReadACoarserLevel)
{
    const core::FrameBuffer input = test::gradientCard(400, 400);
    const core::EffectContext context;
    struct Case
    {
        Sampler::Edge edge;
        int level, samples;
    };
    for (const Case c : {Case{Sampler::transparent, 2, 3}, Case{Sampler::tile, 0, 4}}) {
        const Sampler sampler(input, c.edge);
        const core::FrameBuffer output = warp(input, context, sampler, 4, 1.0f, Shrink{10});
        for (const auto& [i, j] : {std::pair{3, 4}, std::pair{20, 17}}) {
            const double sx = 10 * (i + 0.5), sy = 10 * (j + 0.5);
            Rgba sum;
            for (int r = 0; r < c.samples; ++r) {
                for (int q = 0; q < c.samples; ++q) {
                    Rgba s;
                    const double px = sx + ((q + 0.5) / c.samples - 0.5) * 10;
                    const double py = sy + ((r + 0.5) / c.samples - 0.5) * 10;
                    sampler.sample(c.level, px, py, s);
                    sum.r += s.r;
                    sum.a += s.a;
                }
            }
            const float n = float(c.samples * c.samples);
            EXPECT_NEAR(test::pixelAt(output, i, j)[0], sum.r / n, 1e-6f) << c.samples;
            EXPECT_NEAR(test::pixelAt(output, i, j)[3], sum.a / n, 1e-6f) << c.samples;
        }
    }
}

// An affine map plus a swirl that grows towards the right: footprints from one pixel to beyond eight, forward and
// backward differences, level 0 and coarser levels.
struct Swirl
{
    void operator()(double x, double y, double& sx, double& sy) const
    {
        const double t = 0.002 * x * x;
        sx = 1.7 * x + 0.4 * y + 3.1 + t * std::sin(0.3 * y);
        sy = -0.3 * x + (0.6 + 0.02 * x) * y + 1.3 + t * std::cos(0.21 * x);
    }
};

// Stretched by fx along x and fy along y.
struct Stretch
{
    double fx, fy;
    void operator()(double x, double y, double& sx, double& sy) const
    {
        sx = x * fx;
        sy = y * fy;
    }
};

// The loop's rules one pixel at a time through the sampler's own calls: which difference, level and grid each
// pixel takes, summed in grid order.
template <typename Mapping>
core::FrameBuffer referenceWarp(const core::FrameBuffer& input, const Sampler& sampler, int v, const Mapping& mapping)
{
    const int w = input.width(), h = input.height();
    core::FrameBuffer output(w, h);
    std::vector<double> xs(size_t(w + 1) * (h + 1)), ys(xs.size());
    const auto at = [w](int x, int y) { return size_t(y) * (w + 1) + x; };
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x)
            mapping(x + 0.5, y + 0.5, xs[at(x, y)], ys[at(x, y)]);
    }
    const auto squared = [](double a, double b) { return a * a + b * b; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double sx = xs[at(x, y)], sy = ys[at(x, y)];
            double dxx = xs[at(x + 1, y)] - sx, dxy = ys[at(x + 1, y)] - sy;
            if (x > 0 && !(squared(dxx, dxy) <= squared(sx - xs[at(x - 1, y)], sy - ys[at(x - 1, y)]))) {
                dxx = sx - xs[at(x - 1, y)];
                dxy = sy - ys[at(x - 1, y)];
            }
            double dyx = xs[at(x, y + 1)] - sx, dyy = ys[at(x, y + 1)] - sy;
            if (y > 0 && !(squared(dyx, dyy) <= squared(sx - xs[at(x, y - 1)], sy - ys[at(x, y - 1)]))) {
                dyx = sx - xs[at(x, y - 1)];
                dyy = sy - ys[at(x, y - 1)];
            }
            const double tx = squared(dxx, dxy), ty = squared(dyx, dyy);
            Rgba sum;
            if (tx <= 1.02 && ty <= 1.02) {
                sampler.fetch(sampler.level0(), sx, sy, sum);
            } else {
                const double lx = std::sqrt(tx), ly = std::sqrt(ty), lmax = std::max(lx, ly);
                int k = 0;
                double step = 1;
                while (lmax / step > v && k < sampler.levelCount()) {
                    ++k;
                    step *= 2;
                }
                const int nx = std::clamp(int(std::ceil(lx / step - 0.01)), 1, v);
                const int ny = std::clamp(int(std::ceil(ly / step - 0.01)), 1, v);
                for (int r = 0; r < ny; ++r) {
                    for (int q = 0; q < nx; ++q) {
                        const double fq = (q + 0.5) / nx - 0.5, fr = (r + 0.5) / ny - 0.5;
                        Rgba s;
                        sampler.sample(k, sx + fq * dxx + fr * dyx, sy + fq * dxy + fr * dyy, s);
                        sum.r += s.r;
                        sum.g += s.g;
                        sum.b += s.b;
                        sum.a += s.a;
                    }
                }
                const float scale = 1.0f / float(nx * ny);
                sum = {sum.r * scale, sum.g * scale, sum.b * scale, sum.a * scale};
            }
            float* o = output.scanLine(y) + 4 * x;
            o[0] = sum.r;
            o[1] = sum.g;
            o[2] = sum.b;
            o[3] = sum.a;
        }
    }
    return output;
}

TEST(FxWarp, SupersampledPixelsAreTheMeanOfTheirGridReadsBitForBit)
{
    const core::FrameBuffer input = test::gradientCard(173, 131);
    for (const int v : {2, 4, 8}) {
        const Sampler sampler(input, Sampler::transparent);
        const core::FrameBuffer expected = referenceWarp(input, sampler, v, Swirl{});
        EXPECT_TRUE(test::samePixels(warp(input, core::EffectContext(), sampler, v, 1.0f, Swirl{}), expected)) << v;
        // Steps of 1.01 are just over the threshold yet take one sample per axis; 1.9 by 0.6 takes a row of two.
        for (const Stretch stretch : {Stretch{1.01, 1.0}, Stretch{1.9, 0.6}}) {
            EXPECT_TRUE(test::samePixels(warp(input, core::EffectContext(), sampler, v, 1.0f, stretch),
                                         referenceWarp(input, sampler, v, stretch)))
                << v << " " << stretch.fx;
        }
    }
}

// The rows are split into small chunks whose threads keep their arrays from call to call: neither the split nor
// what an earlier, wider warp with more samples left in the arrays may change a bit.
TEST(FxWarp, ChunksAndKeptArraysGiveTheOneThreadResult)
{
    const core::FrameBuffer input = test::gradientCard(173, 131);
    const Sampler sampler(input, Sampler::transparent);
    for (const int v : {1, 4}) {
        core::FrameBuffer alone;
        {
            const core::RowsOnThisThread oneThread;
            alone = warp(input, core::EffectContext(), sampler, v, 1.0f, Swirl{});
        }
        const core::FrameBuffer wide = test::gradientCard(300, 90);
        const Sampler wideSampler(wide, Sampler::transparent);
        ASSERT_FALSE(warp(wide, core::EffectContext(), wideSampler, 8, 1.0f, Shrink{3.0}).isNull());
        EXPECT_TRUE(test::samePixels(warp(input, core::EffectContext(), sampler, v, 1.0f, Swirl{}), alone)) << v;
    }
}

TEST(FxWarp, OpacityAndCancel)
{
    const core::FrameBuffer input = test::gradientCard(40, 30);
    const Sampler sampler(input, Sampler::transparent);
    const core::FrameBuffer half = warp(input, core::EffectContext(), sampler, 1, 0.5f, Identity{});
    const std::array<float, 4> p = test::pixelAt(input, 7, 9);
    EXPECT_TRUE(test::pixelNear(half, 7, 9, {p[0] / 2, p[1] / 2, p[2] / 2, p[3] / 2}, 0));

    std::atomic<bool> cancel{true};
    core::EffectContext context;
    context.cancel = &cancel;
    EXPECT_TRUE(warp(input, context, sampler, 4, 1.0f, Identity{}).isNull());
}

TEST(FxWarp, MappingsAndShapes)
{
    EXPECT_EQ(waveShape(3, 0.25, 0), -0.5);
    EXPECT_EQ(waveShape(1, 0.5, 0), -1);
    EXPECT_NEAR(waveShape(0, 0.25, 0), 1, 1e-12);
    EXPECT_NEAR(waveShape(4, 0.75, 0), -1, 1e-12);
    EXPECT_EQ(waveShape(7, 0.01, 3), waveShape(7, 0.05, 3)); // one level per sixteenth of a cycle
    EXPECT_EQ(waveShape(7, 1e300, 3), waveShape(7, 2e9 / 16 + 1, 3));

    const FrameRect frame{0, 0, 100, 100};
    BulgeMapping magnify{QPointF(0, 0), 1, 1, 1, 0, false, frame, 1};
    double sx, sy;
    magnify(0.5, 0, sx, sy);
    EXPECT_NEAR(sx, 0.5 / 1.75, 1e-9);
    BulgeMapping pinch = magnify;
    pinch.height = -1;
    pinch(0.5, 0, sx, sy);
    EXPECT_NEAR(sx, 2 / (std::sqrt(3.0) + 1), 1e-9);
    magnify(sx, 0, sx, sy);
    EXPECT_NEAR(sx, 0.5, 1e-9);

    const MirrorMapping mirror{QPointF(10, 0), 1, 0};
    mirror(13, 4, sx, sy);
    EXPECT_EQ(sx, 7);
    EXPECT_EQ(sy, 4);
    mirror(8, 4, sx, sy);
    EXPECT_EQ(sx, 8);

    EXPECT_EQ(smoothstep(2, 2, 1.9), 0);
    EXPECT_EQ(smoothstep(2, 2, 2), 1);
    EXPECT_EQ(smoothstep(0, 4, 2), 0.5);
}

// The row forms take the per-row terms out of the loop; they must give the points the per-point call gives, bit
// for bit (or within a tolerance where the row form steps along the row), including the horizon of a projection that
// passes through the row.
template <typename Mapping>
void expectRowMatchesPoints(const Mapping& mapping, const char* name, double tolerance = 0, int count = 41)
{
    for (const double y : {0.5, 7.5, 19.5, 24.5, 33.5}) {
        std::vector<double> xs(size_t(count), 0.0), ys(size_t(count), 0.0);
        mapping.row(y, count, xs.data(), ys.data());
        for (int i = 0; i < count; ++i) {
            double sx, sy;
            mapping(i + 0.5, y, sx, sy);
            if (std::isnan(sx)) {
                EXPECT_TRUE(std::isnan(xs[i]) && std::isnan(ys[i])) << name << " " << i << ", " << y;
                continue;
            }
            if (tolerance == 0) {
                EXPECT_EQ(xs[i], sx) << name << " " << i << ", " << y;
                EXPECT_EQ(ys[i], sy) << name << " " << i << ", " << y;
            } else {
                EXPECT_NEAR(xs[i], sx, tolerance) << name << " " << i << ", " << y;
                EXPECT_NEAR(ys[i], sy, tolerance) << name << " " << i << ", " << y;
            }
        }
    }
}

TEST(FxWarp, RowFormsGiveThePerPointMapping)
{
    const FrameRect frame{-3, 2, 40, 30};
    expectRowMatchesPoints(TransformMapping{QPointF(20.3, 14.9), QPointF(11.1, 8.7), 0.93, -0.31, 0.29, 1.07},
                           "transform");
    // The bottom row of the inverse matrix puts the horizon inside the row at y = 24.5.
    expectRowMatchesPoints(CornerPinMapping{{{0.9, 0.12, 1.5}, {-0.07, 1.1, 0.4}, {0.004, -0.05, 1.2}}, 1.0, frame},
                           "corner pin");
    expectRowMatchesPoints(BulgeMapping{QPointF(18, 15), 14, 10, 1.5, 0.3, true, frame, 4}, "bulge");
    // Without taper and pin the row form takes two points at a time: magnifying, and pinching through the centre,
    // where r is 0 and the point stays.
    expectRowMatchesPoints(BulgeMapping{QPointF(18, 15), 14, 10, 2.5, 0, false, frame, 4}, "bulge in pairs");
    expectRowMatchesPoints(BulgeMapping{QPointF(18.5, 19.5), 14, 10, -3, 0, false, frame, 4}, "pinch in pairs");
    expectRowMatchesPoints(TwirlMapping{QPointF(20, 16), 15, 2.0}, "twirl");
    expectRowMatchesPoints(PolarMapping{true, frame, 0.7}, "polar");
    expectRowMatchesPoints(PolarMapping{false, frame, 1}, "polar to rect");
    // The sine steps its phase along the row; the other shapes are taken per point.
    expectRowMatchesPoints(WaveMapping{frame, 0.6, 0.8, 9, 0.2, 4, 0, 7, 1}, "sine wave", 1e-9);
    expectRowMatchesPoints(WaveMapping{frame, 1, 0, 3.7, 1234.56, 25, 0, 7, 0}, "steep sine wave", 1e-9);
    // Unpinned rows long enough to take several runs side by side, and a few runs after them.
    expectRowMatchesPoints(WaveMapping{frame, 0.6, 0.8, 9, 0.2, 4, 0, 7, 0}, "long sine wave", 1e-9, 4 * 32 * 2 + 77);
    expectRowMatchesPoints(WaveMapping{frame, 0.6, 0.8, 9, 0.2, 4, 4, 7, 1}, "circle wave");
    TurbulenceSettings settings;
    settings.size = 12;
    settings.amount = 6;
    settings.frame = frame;
    expectRowMatchesPoints(TurbulenceMapping{settings}, "turbulence");
    // A partial last octave, another noise type and cycling evolution.
    settings.octaves = 2.5;
    settings.noiseType = 2;
    settings.type = 8;
    settings.evolution.turns = 0.7;
    settings.evolution.cycle = 3;
    expectRowMatchesPoints(TurbulenceMapping{settings}, "partial octaves");
    // The row form reads the map itself; a small map with varied alpha, placed with each behaviour.
    const core::FrameBuffer map = test::gradientCard(23, 17);
    for (const int behaviour : {0, 1, 2}) {
        expectRowMatchesPoints(DisplacementMapping{behaviour, frame, &map, 1.5, -2, 20, 15, 0, 6.5, 5, -4}, "map");
        expectRowMatchesPoints(DisplacementMapping{behaviour, frame, &map, 0, 0, 23, 17, 3, 3, 4, 9}, "map alpha");
    }
}

TEST(FxWarp, OffsetTaps)
{
    const std::vector<OffsetTap> whole = offsetTaps(5, 2);
    EXPECT_EQ(whole[0].i0, 3);
    EXPECT_EQ(whole[0].f, 0.0f);
    EXPECT_EQ(whole[4].i0, 2);
    const std::vector<OffsetTap> half = offsetTaps(5, -0.5);
    EXPECT_EQ(half[4].i0, 4);
    EXPECT_EQ(half[4].i1, 0);
    EXPECT_EQ(half[4].f, 0.5f);
    const std::vector<OffsetTap> near = offsetTaps(5, 0.99995);
    EXPECT_EQ(near[1].i0, 0);
    EXPECT_EQ(near[1].f, 0.0f);
}

} // namespace
} // namespace qv::effects::fx
