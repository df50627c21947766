/*
 * Checks the separable line filters: how `gaussianLineFilter` and `boxLineFilter` pick passes,
 * radius and kernel, and how `filterInterleaved` and `filterFrame` apply them to rows and then
 * columns. Impulse tests check that the sum and the Gaussian variance are kept and that rows and
 * columns match. Edge tests cover the repeat and zero-fill modes, lines shorter than the filter,
 * identity filters that return the input, and cancellation. `referenceLine` and `referenceImage`
 * redo every sum the plain way on random values of very different sizes, and the fast paths must
 * match their bits exactly. The alpha helpers `alphaPlane`, `blurPlane` and `replaceAlpha` are
 * checked at the end.
 */
#include "effects/detail/alpha_plane.h"
#include "effects/detail/line_filter.h"

#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace qv::effects::detail {
namespace {

using test::impulseCard;
using test::pixelNear;
using test::solidCard;

TEST(LineFilter, GaussianSwitchesFromKernelToBoxesAtSixAndBoxKeepsItsFraction)
{
    const struct
    {
        double sigma;
        int passes;
        int radius;
        bool kernel;
    } cases[] = {
        {0.0, 0, 0, false}, {0.001, 0, 0, false}, {NAN, 0, 0, false},   {0.5, 1, 2, true},         {1.0, 1, 4, true},
        {5.9, 1, 21, true}, {6.0, 3, 5, false},   {40.0, 3, 39, false}, {10000.0, 3, 3999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        const LineFilter filter = gaussianLineFilter(c.sigma);
        EXPECT_EQ(filter.passes, c.passes);
        EXPECT_EQ(filter.radius, c.radius);
        EXPECT_EQ(!filter.kernel.empty(), c.kernel);
        if (c.kernel) {
            EXPECT_EQ(filter.kernel.size(), std::size_t(2 * c.radius + 1));
        }
    }
    // Beyond the cap the filter is the cap's.
    EXPECT_EQ(gaussianLineFilter(10000.0).alpha, gaussianLineFilter(4000.0).alpha);

    // A radius of 2.5 splits into an integer radius of 2 and an edge weight of 0.5.
    const LineFilter box = boxLineFilter(2.5, 3);
    EXPECT_EQ(box.radius, 2);
    EXPECT_FLOAT_EQ(box.alpha, 0.5f);
    EXPECT_EQ(box.passes, 3);
    EXPECT_TRUE(box.kernel.empty());
    // The margin is passes * (radius + 1) = 3 * 3 = 9, the same span that `referenceLine` pads on
    // each side.
    EXPECT_EQ(box.margin(), 9);
    // The pass count is capped at 32.
    EXPECT_EQ(boxLineFilter(2.5, 100).passes, 32);
    EXPECT_TRUE(boxLineFilter(0.0005, 3).isIdentity());
    EXPECT_TRUE(boxLineFilter(4, 0).isIdentity());
    // The radius is capped at 8000.
    EXPECT_EQ(boxLineFilter(1e9, 1).radius, 8000);
}

// Spread of one channel of a single row or column: its sum and its variance around the centre.
struct Spread
{
    double sum = 0;
    double variance = 0;
};

// The second moment about `centre`, divided by the total, gives the variance of a line that
// started as a unit impulse.
Spread spreadOf(const std::vector<float>& values, int centre)
{
    Spread s;
    double weighted = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.sum += values[i];
        weighted += values[i] * double(int(i) - centre) * double(int(i) - centre);
    }
    s.variance = weighted / s.sum;
    return s;
}

TEST(LineFilter, AnImpulseKeepsItsSumAndTheVarianceOfTheGaussian)
{
    for (const double sigma : {1.0, 5.9, 6.0, 40.0}) {
        SCOPED_TRACE(sigma);
        const LineFilter filter = gaussianLineFilter(sigma);
        // A plane line wide enough that nothing reaches the edges.
        const int width = 2 * filter.margin() + 41;
        const int centre = width / 2;
        std::vector<float> plane(std::size_t(width), 0.0f);
        plane[std::size_t(centre)] = 1.0f;
        // A default `LineFilter` is the vertical filter here and changes nothing, and the one row
        // of one channel gets only the horizontal filter.
        ASSERT_TRUE(filterInterleaved(plane.data(), width, 1, 1, filter, LineFilter(), false, nullptr));
        const Spread s = spreadOf(plane, centre);
        EXPECT_NEAR(s.sum, 1.0, 1e-5);
        // The tolerance is 1 % of sigma squared, so it holds at both sides of the switch at 6 and
        // for the large box case.
        EXPECT_NEAR(s.variance, sigma * sigma, 0.01 * sigma * sigma);
    }
}

TEST(LineFilter, ColumnsAreFilteredLikeRowsInEveryChannel)
{
    // An impulse in the middle of an RGBA frame spreads the same way down as across, in all four channels.
    const LineFilter filter = gaussianLineFilter(8.0);
    const int side = 2 * filter.margin() + 21;
    const int centre = side / 2;
    const core::FrameBuffer blurred =
        filterFrame(impulseCard(side, side, centre, centre, {1, 0.5f, 0.25f, 1}), filter, filter, false, nullptr);
    ASSERT_FALSE(blurred.isNull());
    for (int c = 0; c < 4; ++c) {
        double total = 0;
        for (int y = 0; y < side; ++y)
            total += test::rowSum(blurred, y, c);
        // Each channel's total must equal its impulse value: 1 for red and alpha, 0.5 for green
        // and 0.25 for blue.
        EXPECT_NEAR(total, c == 0 || c == 3 ? 1.0 : (c == 1 ? 0.5 : 0.25), 1e-4) << c;
    }
    // Alpha 5 px to the right of the centre must equal alpha 5 px below it.
    EXPECT_NEAR(test::pixelAt(blurred, centre + 5, centre)[3], test::pixelAt(blurred, centre, centre + 5)[3], 1e-6);
}

TEST(LineFilter, EdgesRepeatOrFadeAndTinyImagesStayInside)
{
    const core::FrameBuffer grey = solidCard(30, 20, {0.5f, 0.5f, 0.5f, 1});
    for (const double sigma : {2.0, 12.0}) {
        SCOPED_TRACE(sigma);
        const LineFilter filter = gaussianLineFilter(sigma);
        const core::FrameBuffer repeated = filterFrame(grey, filter, filter, true, nullptr);
        // When edges repeat, a solid card stays solid however wide the filter.
        EXPECT_TRUE(test::maxDifferenceWithin(repeated, grey, 1e-5f));
        const core::FrameBuffer faded = filterFrame(grey, filter, filter, false, nullptr);
        // When edges fade, the zero border pulls the corner alpha under 0.5 and a left-edge pixel
        // below the centre one.
        EXPECT_LT(test::pixelAt(faded, 0, 0)[3], 0.5f);
        EXPECT_LT(test::pixelAt(faded, 0, 10)[3], test::pixelAt(faded, 15, 10)[3]);
    }
    // One pixel wide and one pixel high: the whole line is margin.
    for (const QSize size : {QSize(1, 9), QSize(9, 1), QSize(1, 1)}) {
        const LineFilter filter = gaussianLineFilter(20.0);
        const core::FrameBuffer repeated =
            filterFrame(solidCard(size.width(), size.height(), {1, 0, 0, 1}), filter, filter, true, nullptr);
        EXPECT_TRUE(pixelNear(repeated, 0, 0, {1, 0, 0, 1}, 1e-5f));
    }
}

TEST(LineFilter, IdentityAndCancelling)
{
    const core::FrameBuffer card = test::gradientCard(40, 30);
    const core::FrameBuffer same = filterFrame(card, gaussianLineFilter(0.001), gaussianLineFilter(0), false, nullptr);
    // When both filters are identity, `filterFrame` returns the input buffer itself.
    EXPECT_EQ(same.constData(), card.constData());

    std::atomic<bool> cancel{true};
    // The cancel flag is already set, so the result is a null frame.
    EXPECT_TRUE(filterFrame(card, gaussianLineFilter(3), gaussianLineFilter(3), false, &cancel).isNull());
    // Only a vertical filter: the cancel is seen in that pass.
    EXPECT_TRUE(filterFrame(card, LineFilter(), gaussianLineFilter(10), false, &cancel).isNull());
    std::vector<float> plane = alphaPlane(card);
    // `blurPlane` reports a cancelled blur by returning false.
    EXPECT_FALSE(blurPlane(plane, 40, 30, 3.0, false, &cancel));
    // Sigma 0 has nothing to filter, so it succeeds even with the cancel flag set.
    EXPECT_TRUE(blurPlane(plane, 40, 30, 0.0, false, &cancel));
}

// One line of `count` samples of `channels` values filtered the plain way: the line with its margins, then for each
// output a float sum from zero in kernel order, or for the box a running sum in double, pass after pass.
std::vector<float> referenceLine(const std::vector<float>& values, int count, int channels, const LineFilter& filter,
                                 bool repeatEdge)
{
    if (filter.isIdentity())
        return values;
    const int margin = filter.margin();
    // The padded line holds the samples plus margin on both sides. Padding is zero or the clamped
    // edge sample, depending on `repeatEdge`.
    const int length = count + 2 * margin;
    std::vector<float> line(std::size_t(length) * channels);
    for (int i = 0; i < length; ++i) {
        const int x = i - margin;
        for (int c = 0; c < channels; ++c) {
            float v = 0.0f;
            if (x >= 0 && x < count)
                v = values[std::size_t(x) * channels + c];
            else if (repeatEdge)
                v = values[std::size_t(std::clamp(x, 0, count - 1)) * channels + c];
            line[std::size_t(i) * channels + c] = v;
        }
    }
    const auto at = [&](const std::vector<float>& l, int i, int c) { return l[std::size_t(i) * channels + c]; };
    const int r = filter.radius;
    if (!filter.kernel.empty()) {
        std::vector<float> out(values.size());
        for (int x = 0; x < count; ++x) {
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int t = 0; t <= 2 * r; ++t)
                    sum += filter.kernel[std::size_t(t)] * at(line, margin + x - r + t, c);
                out[std::size_t(x) * channels + c] = sum;
            }
        }
        return out;
    }
    const double a = filter.alpha;
    // Each box output is the 2r + 1 window plus alpha times the two samples just outside it. For r
    // = 2 and alpha = 0.5 that is 5 + 1 = 6, so norm = 1/6.
    const double norm = 1.0 / (2.0 * r + 1.0 + 2.0 * a);
    for (int pass = 1; pass <= filter.passes; ++pass) {
        std::vector<float> next(line.size());
        // Each pass loses r + 1 valid samples at each end, so pass p starts at p * (r + 1). After
        // all passes the valid part is exactly the `margin` samples in from each end.
        const int first = pass * (r + 1);
        for (int c = 0; c < channels; ++c) {
            double sum = 0.0;
            for (int i = first - r; i <= first + r; ++i)
                sum += at(line, i, c);
            for (int x = first; x < length - first; ++x) {
                const double outer = double(at(line, x - r - 1, c)) + double(at(line, x + r + 1, c));
                next[std::size_t(x) * channels + c] = float((sum + a * outer) * norm);
                // After each output the window slides right by one: it takes the sample at x + r +
                // 1 and drops the one at x - r.
                sum += double(at(line, x + r + 1, c)) - double(at(line, x - r, c));
            }
        }
        line = std::move(next);
    }
    // Only the `count` samples between the margins are returned.
    return std::vector<float>(line.begin() + std::ptrdiff_t(margin) * channels,
                              line.begin() + std::ptrdiff_t(margin + count) * channels);
}

// Rows with `horizontal`, then columns with `vertical`, one line at a time.
std::vector<float> referenceImage(std::vector<float> image, int width, int height, int channels,
                                  const LineFilter& horizontal, const LineFilter& vertical, bool repeatEdge)
{
    const std::size_t stride = std::size_t(width) * channels;
    for (int y = 0; y < height; ++y) {
        // `image` is a by-value copy, so overwriting its rows leaves the caller's vector
        // unchanged.
        const auto row = image.begin() + std::ptrdiff_t(y * stride);
        const std::vector<float> out = referenceLine(std::vector<float>(row, row + std::ptrdiff_t(stride)), width,
                                                     channels, horizontal, repeatEdge);
        std::copy(out.begin(), out.end(), row);
    }
    std::vector<float> column(std::size_t(height) * channels);
    // Each column is copied into a packed buffer of `height` samples, filtered as a line, and
    // written back.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            std::memcpy(&column[std::size_t(y) * channels], &image[y * stride + std::size_t(x) * channels],
                        sizeof(float) * channels);
        const std::vector<float> out = referenceLine(column, height, channels, vertical, repeatEdge);
        for (int y = 0; y < height; ++y)
            std::memcpy(&image[y * stride + std::size_t(x) * channels], &out[std::size_t(y) * channels],
                        sizeof(float) * channels);
    }
    return image;
}

// Values over forty binary orders of magnitude and of both signs, negative zeros among them, so that any other
// order of the sums or rounding shows in the bits.
std::vector<float> wideValues(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = i % 29 == 3 ? -0.0f : std::ldexp(unit(random), exponent(random));
    return values;
}

TEST(LineFilter, EveryPathGivesTheBitsOfThePlainSums)
{
    const LineFilter none;
    const struct
    {
        const char* name;
        LineFilter horizontal;
        LineFilter vertical;
    } filters[] = {
        {"gaussian 0.5", gaussianLineFilter(0.5), gaussianLineFilter(0.5)},
        {"gaussian 2", gaussianLineFilter(2.0), gaussianLineFilter(2.0)},
        {"gaussian 5.9 across, 1.3 down", gaussianLineFilter(5.9), gaussianLineFilter(1.3)},
        {"gaussian 3 across only", gaussianLineFilter(3.0), none},
        {"gaussian 3 down only", none, gaussianLineFilter(3.0)},
        {"gaussian 6", gaussianLineFilter(6.0), gaussianLineFilter(6.0)},
        {"gaussian 13.3 across, 2 down", gaussianLineFilter(13.3), gaussianLineFilter(2.0)},
        {"box 2.5 x 3", boxLineFilter(2.5, 3), boxLineFilter(2.5, 3)},
        {"box 0.4 x 2, 1 x 1", boxLineFilter(0.4, 2), boxLineFilter(1.0, 1)},
    };
    // Odd sizes, strips with a remainder, lines shorter than the kernel, and enough rows and columns to split over
    // the pool.
    const QSize sizes[] = {QSize(1, 1), QSize(3, 2), QSize(2, 29), QSize(17, 5), QSize(37, 70), QSize(101, 67)};
    // Every combination of filter, size, channel count and edge mode gets its own seed, so no two
    // cases share data.
    unsigned seed = 1;
    for (const auto& f : filters) {
        for (const QSize size : sizes) {
            for (int channels = 1; channels <= 4; ++channels) {
                for (const bool repeatEdge : {false, true}) {
                    SCOPED_TRACE(testing::Message() << f.name << ", " << size.width() << " x " << size.height() << ", "
                                                    << channels << " channels, repeat " << repeatEdge);
                    const int w = size.width();
                    const int h = size.height();
                    const std::vector<float> image = wideValues(std::size_t(w) * h * channels, seed++);
                    const std::vector<float> expected =
                        referenceImage(image, w, h, channels, f.horizontal, f.vertical, repeatEdge);
                    std::vector<float> actual = image;
                    ASSERT_TRUE(filterInterleaved(actual.data(), w, h, channels, f.horizontal, f.vertical, repeatEdge,
                                                  nullptr));
                    // Comparing the raw memory demands the same bits, sign of zero included, not
                    // just nearby values.
                    ASSERT_EQ(std::memcmp(actual.data(), expected.data(), sizeof(float) * expected.size()), 0);
                    // `FrameBuffer` holds four floats per pixel, so only the four-channel case is
                    // copied into a frame.
                    if (channels != 4)
                        continue;
                    // The frame form leaves its input alone and gives the same bits.
                    core::FrameBuffer frame(w, h);
                    std::memcpy(frame.data(), image.data(), sizeof(float) * image.size());
                    const core::FrameBuffer filtered =
                        filterFrame(frame, f.horizontal, f.vertical, repeatEdge, nullptr);
                    ASSERT_FALSE(filtered.isNull());
                    // The input frame must still hold the original values after `filterFrame`.
                    EXPECT_EQ(std::memcmp(frame.constData(), image.data(), sizeof(float) * image.size()), 0);
                    EXPECT_EQ(std::memcmp(filtered.constData(), expected.data(), sizeof(float) * expected.size()), 0);
                }
            }
        }
    }
}

TEST(AlphaPlane, ClampsAlphaAndBlursAsOnePlane)
{
    core::FrameBuffer card = solidCard(3, 1, {0, 0, 0, 1});
    card.scanLine(0)[3] = 2.0f;
    card.scanLine(0)[7] = -1.0f;
    // Alpha sits at float 3 of pixel 0 and float 7 of pixel 1. It is clamped into 0 to 1, so 2
    // becomes 1 and -1 becomes 0.
    EXPECT_EQ(alphaPlane(card), (std::vector<float>{1.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(alphaPlane(core::FrameBuffer()).empty());

    std::vector<float> plane(21 * 21, 0.0f);
    plane[10 * 21 + 10] = 1.0f;
    ASSERT_TRUE(blurPlane(plane, 21, 21, 1.5, false, nullptr));
    double sum = 0;
    for (const float v : plane)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // A blurred impulse must keep its total of 1 and be the same 3 px to the right as 3 px down.
    EXPECT_FLOAT_EQ(plane[10 * 21 + 13], plane[13 * 21 + 10]);
}

TEST(ReplaceAlpha, NewMatteKeepsTheColourAndFillsWhereTheOldWasClear)
{
    const core::FrameBuffer red = solidCard(4, 4, {1, 0, 0, 1});
    // A plane of the wrong size hands the input back.
    EXPECT_EQ(replaceAlpha(red, std::vector<float>(3, 0.5f), 2, nullptr).constData(), red.constData());

    const core::FrameBuffer half = replaceAlpha(red, std::vector<float>(16, 0.5f), 2, nullptr);
    // The colour is kept as straight colour and multiplied by the new alpha, so red at alpha 0.5
    // becomes (0.5, 0, 0, 0.5).
    EXPECT_TRUE(pixelNear(half, 2, 2, {0.5f, 0, 0, 0.5f}, 1e-6f));

    // Negative, NaN and oversized new alphas.
    std::vector<float> mixed(16, 0.5f);
    mixed[0] = -0.5f;
    mixed[1] = NAN;
    mixed[2] = 3.0f;
    const core::FrameBuffer limited = replaceAlpha(red, mixed, 2, nullptr);
    // Negative and NaN alphas both give a fully clear pixel with zero colour, and 3 is clamped to
    // 1.
    EXPECT_TRUE(pixelNear(limited, 0, 0, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(limited, 1, 0, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(limited, 2, 0, {1, 0, 0, 1}, 1e-6f));

    // A red square in a clear frame given a full matte: the clear part takes the blurred red, not black.
    const core::FrameBuffer square = test::rectCard(20, 20, QRect(5, 5, 10, 10), {1, 0, 0, 1});
    const core::FrameBuffer filled = replaceAlpha(square, std::vector<float>(400, 1.0f), 2, nullptr);
    // At (3, 10) the old alpha was zero, but the new matte shows red there instead of black.
    EXPECT_TRUE(pixelNear(filled, 3, 10, {1, 0, 0, 1}, 1e-4f));
    EXPECT_TRUE(pixelNear(filled, 10, 10, {1, 0, 0, 1}, 1e-6f));

    std::atomic<bool> cancel{true};
    // A cancelled run gives a null frame.
    EXPECT_TRUE(replaceAlpha(square, std::vector<float>(400, 1.0f), 2, &cancel).isNull());
}

} // namespace
} // namespace qv::effects::detail
