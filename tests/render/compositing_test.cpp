/*
 * Tests the compositing helpers: the Gaussian kernel and the separable blur, track matte
 * application, per-pixel coverage scaling, conversion of Qt ARGB32 images into float frame
 * buffers, and the colour-bar test picture. The blur is checked sample by sample against a plain
 * nested-loop sum written in this file, over sizes and sigmas chosen to hit edge cases. The matte
 * tests position layers and mattes in frame coordinates through CompImage origins, so they also
 * cover cropping and the empty matte. Pixels are compared as four floats with per-test tolerances.
 */
#include "render/compositing.h"

#include "core/frame_buffer.h"
#include "render/comp_image.h"
#include "render/gaussian_blur.h"
#include "support/pixel_checks.h"
#include "support/qt_printers.h"
#include "support/render_pixels.h"

#include <QImage>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <vector>

namespace compositing_test {

using namespace qv::render::detail;
using qv::core::FrameBuffer;
using qv::model::TrackMatteType;
using qv::test::filled;
using qv::test::pixelAt;
using qv::test::pixelNear;
using qv::test::Rgba;
using qv::test::samePixels;

namespace {

// Wraps a frame buffer with its top-left position in frame coordinates, which is how applyMatte
// lines up a layer and its matte.
CompImage placed(const FrameBuffer& image, QPoint origin)
{
    CompImage result;
    result.image = image;
    result.origin = origin;
    return result;
}

// Values that differ everywhere, in any number of channels.
std::vector<float> pattern(int width, int height, int channels)
{
    std::vector<float> values(std::size_t(width) * height * channels);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float((i * 7919) % 101) / 100.0f;
    return values;
}

// The blur written out plainly: every output sample sums the kernel over the taps that land inside.
std::vector<float> referenceBlur(std::vector<float> v, int width, int height, int channels, double sx, double sy)
{
    // Sigmas at or below 0.01 skip the pass entirely. Taps that fall outside the row are dropped
    // rather than clamped, so weight is lost near the edges.
    if (sx > 0.01) {
        const std::vector<float> k = gaussianKernel(sx);
        // The kernel has 2r + 1 taps with its centre at index r.
        const int r = int(k.size() / 2);
        std::vector<float> out(v.size(), 0.0f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    for (int i = -r; i <= r; ++i)
                        if (x + i >= 0 && x + i < width)
                            out[(std::size_t(y) * width + x) * channels + c] +=
                                k[i + r] * v[(std::size_t(y) * width + x + i) * channels + c];
        // The horizontal result feeds the vertical pass, so a two-axis blur is the two one-axis
        // blurs in sequence.
        v = out;
    }
    if (sy > 0.01) {
        const std::vector<float> k = gaussianKernel(sy);
        const int r = int(k.size() / 2);
        std::vector<float> out(v.size(), 0.0f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    for (int j = -r; j <= r; ++j)
                        if (y + j >= 0 && y + j < height)
                            out[(std::size_t(y) * width + x) * channels + c] +=
                                k[j + r] * v[(std::size_t(y + j) * width + x) * channels + c];
        v = out;
    }
    return v;
}

} // namespace

TEST(GaussianKernelTest, RadiusAndWeights)
{
    const std::vector<float> one = gaussianKernel(1.0);
    ASSERT_EQ(one.size(), 7u);
    double total = 0.0;
    for (int i = -3; i <= 3; ++i)
        total += std::exp(-0.5 * i * i);
    EXPECT_NEAR(one[3], 1.0 / total, 1e-7);
    // Index 0 is the tap at i = -3, whose weight is exp(-9/2).
    EXPECT_NEAR(one[0], std::exp(-4.5) / total, 1e-7);
    EXPECT_FLOAT_EQ(one[1], one[5]);
    EXPECT_NEAR(std::accumulate(one.begin(), one.end(), 0.0), 1.0, 1e-6);

    EXPECT_EQ(gaussianKernel(0.1).size(), 3u); // never narrower than radius 1
    EXPECT_EQ(gaussianKernel(2.5).size(), 17u);
}

// Sigma 40 makes kernels far longer than 5 or 70 pixels, so most taps of every sample fall outside
// the picture.
TEST(GaussianBlurTest, MatchesThePlainSum)
{
    struct Case
    {
        int width;
        int height;
        int channels;
        double sigmaX;
        double sigmaY;
    };
    // Includes kernels far wider than the picture, one-pass blurs and a single row, and rows that end partway
    // through a vector block or a strip of columns.
    const Case cases[] = {{37, 41, 4, 1.0, 2.0}, {5, 3, 1, 40.0, 0.0},   {9, 50, 3, 0.0, 3.3},  {64, 1, 4, 2.0, 2.0},
                          {70, 3, 4, 0.0, 40.0}, {300, 40, 1, 1.5, 1.5}, {19, 33, 2, 12.0, 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << " sigma " << c.sigmaX
                                        << ", " << c.sigmaY);
        std::vector<float> pixels = pattern(c.width, c.height, c.channels);
        const std::vector<float> expected = referenceBlur(pixels, c.width, c.height, c.channels, c.sigmaX, c.sigmaY);
        // The blur works in place on interleaved samples laid out row by row, channels innermost,
        // the same layout the reference indexes.
        gaussianBlur(pixels.data(), c.width, c.height, c.channels, c.sigmaX, c.sigmaY);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_NEAR(pixels[i], expected[i], 1e-5f) << "sample " << i;
    }
}

TEST(GaussianBlurTest, EdgesFadeAndTinySigmasDoNothing)
{
    std::vector<float> ones(21, 1.0f);
    gaussianBlur(ones.data(), 21, 1, 1, 1.0, 0.0);
    const std::vector<float> k = gaussianKernel(1.0);
    // At x = 10 all seven taps of radius 3 land inside the 21-pixel row, so a constant row stays
    // at 1.
    EXPECT_NEAR(ones[10], 1.0f, 1e-6f);
    // At x = 0 the taps for i = -3..-1 fall outside, leaving only k[3] to k[6].
    EXPECT_NEAR(ones[0], k[3] + k[4] + k[5] + k[6], 1e-6f); // the taps past the edge are lost

    std::vector<float> pixels = pattern(16, 16, 4);
    const std::vector<float> before = pixels;
    gaussianBlur(pixels.data(), 16, 16, 4, 0.005, 0.005);
    // Exact equality shows a blur with both sigmas this small leaves every sample untouched.
    EXPECT_EQ(pixels, before);
}

// With no matte, Alpha and Luma mattes leave nothing visible, so the layer becomes empty with its
// origin reset; the inverted types and None leave the layer unchanged.
TEST(ApplyMatteTest, EmptyMatte)
{
    const FrameBuffer picture = filled(4, 4, {0.2f, 0.4f, 0.6f, 1.0f});
    for (const TrackMatteType type : {qv::model::TrackMatteTypeAlpha, qv::model::TrackMatteTypeLuma}) {
        CompImage layer = placed(picture, QPoint(3, 5));
        applyMatte(layer, CompImage(), type);
        EXPECT_TRUE(layer.isEmpty());
        EXPECT_EQ(layer.origin, QPoint(0, 0));
    }
    for (const TrackMatteType type : {qv::model::TrackMatteTypeAlphaInverted, qv::model::TrackMatteTypeLumaInverted,
                                      qv::model::TrackMatteTypeNone}) {
        CompImage layer = placed(picture, QPoint(3, 5));
        applyMatte(layer, CompImage(), type);
        EXPECT_EQ(layer.origin, QPoint(3, 5));
        EXPECT_TRUE(samePixels(layer.image, picture));
    }
}

TEST(ApplyMatteTest, MatteValues)
{
    using namespace qv::model;
    struct Case
    {
        const char* name;
        TrackMatteType type;
        Rgba matte;
        float factor;
    };
    // Luma is read from the premultiplied colour as stored: grey 0.25 at alpha 0.5 gives 0.25, not
    // 0.5. Luma above 1 is held to 1, so its inversion gives 0.
    const Case cases[] = {
        {"luma of white", TrackMatteTypeLuma, {1, 1, 1, 1}, 1.0f},
        {"luma of half-alpha grey, premultiplied", TrackMatteTypeLuma, {0.25f, 0.25f, 0.25f, 0.5f}, 0.25f},
        {"inverted luma", TrackMatteTypeLumaInverted, {0.25f, 0.25f, 0.25f, 0.5f}, 0.75f},
        {"luma beyond white is held to 1", TrackMatteTypeLuma, {2, 2, 2, 1}, 1.0f},
        {"inverted luma beyond white", TrackMatteTypeLumaInverted, {2, 2, 2, 1}, 0.0f},
        {"alpha", TrackMatteTypeAlpha, {0, 0, 0, 0.3f}, 0.3f},
        {"inverted alpha", TrackMatteTypeAlphaInverted, {0, 0, 0, 0.3f}, 0.7f},
    };
    const Rgba colour{0.2f, 0.4f, 0.6f, 0.8f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompImage layer = placed(filled(3, 2, colour), QPoint(1, 1));
        applyMatte(layer, placed(filled(3, 2, c.matte), QPoint(1, 1)), c.type);
        EXPECT_EQ(layer.origin, QPoint(1, 1));
        const float k = c.factor;
        // All four channels, alpha included, are scaled by the same factor, which keeps the colour
        // premultiplied.
        EXPECT_TRUE(pixelNear(layer.image, 2, 1, {colour[0] * k, colour[1] * k, colour[2] * k, colour[3] * k}, 1e-6f));
    }
}

// A non-inverted matte crops the layer to the overlap: columns 1 to 3 of row 2, a 3x1 image at (1,
// 2), each pixel scaled by 0.75. An inverted matte keeps the whole layer and scales only the
// covered pixels, by 1 - 0.75 = 0.25.
TEST(ApplyMatteTest, PartialOverlap)
{
    const Rgba colour{0.2f, 0.4f, 0.6f, 1.0f};
    // The layer covers (0, 0)-(3, 3) of the frame, the matte (1, 2)-(6, 2) at alpha 0.75.
    const CompImage matte = placed(filled(6, 1, {0, 0, 0, 0.75f}), QPoint(1, 2));

    CompImage cut = placed(filled(4, 4, colour), QPoint(0, 0));
    applyMatte(cut, matte, qv::model::TrackMatteTypeAlpha);
    EXPECT_EQ(cut.origin, QPoint(1, 2));
    ASSERT_EQ(cut.image.size(), QSize(3, 1));
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(pixelNear(cut.image, x, 0, {0.15f, 0.3f, 0.45f, 0.75f}, 1e-6f));

    CompImage inverted = placed(filled(4, 4, colour), QPoint(0, 0));
    applyMatte(inverted, matte, qv::model::TrackMatteTypeAlphaInverted);
    EXPECT_EQ(inverted.origin, QPoint(0, 0));
    ASSERT_EQ(inverted.image.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const float k = y == 2 && x >= 1 ? 0.25f : 1.0f;
            EXPECT_TRUE(pixelNear(inverted.image, x, y, {0.2f * k, 0.4f * k, 0.6f * k, k}, 1e-6f));
        }
    }
}

// A coverage list shorter than the pixel count leaves the buffer as it was.
TEST(MultiplyByCoverageTest, OneValuePerPixelInRowOrder)
{
    const FrameBuffer picture = filled(3, 2, {0.5f, 0.5f, 0.5f, 1.0f});
    FrameBuffer buffer = picture;
    multiplyByCoverage(buffer, std::vector<float>(5, 0.5f)); // one value short
    EXPECT_TRUE(samePixels(buffer, picture));

    // Values are taken in row order: index 2 is (2, 0), giving 0.5 × 0.5 = 0.25; index 3 is (0,
    // 1), giving 0.375; index 5 is (2, 1), where 2.0 doubles the pixel with no clamping.
    multiplyByCoverage(buffer, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f});
    // The buffer started as a copy of picture, so writing to it must not change picture's pixels.
    EXPECT_TRUE(samePixels(picture, filled(3, 2, {0.5f, 0.5f, 0.5f, 1.0f}))); // the shared copy kept its pixels
    EXPECT_TRUE(pixelNear(buffer, 2, 0, {0.25f, 0.25f, 0.25f, 0.5f}, 0.0f));
    EXPECT_TRUE(pixelNear(buffer, 0, 1, {0.375f, 0.375f, 0.375f, 0.75f}, 0.0f));
    EXPECT_TRUE(pixelNear(buffer, 2, 1, {1.0f, 1.0f, 1.0f, 2.0f}, 0.0f));
}

TEST(FromArgb32PremultipliedTest, BytesBecomeFloats)
{
    // A null QImage converts to a null buffer.
    EXPECT_TRUE(fromArgb32Premultiplied(QImage()).isNull());

    QImage premultiplied(2, 1, QImage::Format_ARGB32_Premultiplied);
    premultiplied.setPixel(0, 0, qRgba(51, 102, 0, 255));
    premultiplied.setPixel(1, 0, 0);
    const FrameBuffer converted = fromArgb32Premultiplied(premultiplied);
    ASSERT_EQ(converted.size(), QSize(2, 1));
    // Bytes are divided by 255: 51 becomes 0.2 and 102 becomes 0.4.
    EXPECT_TRUE(pixelNear(converted, 0, 0, {0.2f, 0.4f, 0.0f, 1.0f}, 1e-6f));
    EXPECT_TRUE(pixelNear(converted, 1, 0, {0, 0, 0, 0}, 0.0f));

    // A straight-alpha picture is premultiplied on the way.
    QImage straight(1, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 0, 0, 51));
    // Straight red 255 at alpha 51 is premultiplied to 1 × 0.2 = 0.2.
    EXPECT_TRUE(pixelNear(fromArgb32Premultiplied(straight), 0, 0, {0.2f, 0.0f, 0.0f, 0.2f}, 1e-6f));

    // Empty pixels come out transparent also where the memory comes back from an earlier, written frame.
    constexpr int kSide = 512;
    // The temporary buffer is filled with non-zero values and freed at once, so the next
    // allocation of the same size may reuse that memory; transparent input must still come out as
    // zeros.
    FrameBuffer(kSide, kSide).fill(0.5f, -3.0f, 7.0f, 1.0f);
    QImage mostlyEmpty(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    mostlyEmpty.fill(Qt::transparent);
    mostlyEmpty.setPixel(kSide - 1, kSide - 1, qRgba(51, 102, 0, 255));
    const FrameBuffer large = fromArgb32Premultiplied(mostlyEmpty);
    const float* p = large.constData();
    EXPECT_TRUE(
        std::all_of(p, p + (large.pixelCount() - 1) * 4, [](float v) { return std::bit_cast<quint32>(v) == 0; }));
    EXPECT_TRUE(pixelNear(large, kSide - 1, kSide - 1, {0.2f, 0.4f, 0.0f, 1.0f}, 1e-6f));
}

TEST(ColorBarsTest, SevenEqualBars)
{
    // An empty size, or one with zero width, gives a null buffer.
    EXPECT_TRUE(colorBars(QSize()).isNull());
    EXPECT_TRUE(colorBars(QSize(0, 5)).isNull());

    const Rgba bars[7] = {{0.75f, 0.75f, 0.75f, 1}, {0.75f, 0.75f, 0, 1}, {0, 0.75f, 0.75f, 1}, {0, 0.75f, 0, 1},
                          {0.75f, 0, 0.75f, 1},     {0.75f, 0, 0, 1},     {0, 0, 0.75f, 1}};
    const FrameBuffer wide = colorBars(QSize(14, 3));
    ASSERT_EQ(wide.size(), QSize(14, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 14; ++x)
            EXPECT_TRUE(pixelNear(wide, x, y, bars[x / 2], 0.0f));

    // Narrower than seven: column x takes bar 7x / width.
    const FrameBuffer narrow = colorBars(QSize(3, 1));
    EXPECT_TRUE(pixelNear(narrow, 0, 0, bars[0], 0.0f));
    // 7 × 1 / 3 = 2 in integer division, and for column 2, 14 / 3 = 4, so bars 1, 3, 5 and 6 are
    // skipped.
    EXPECT_TRUE(pixelNear(narrow, 1, 0, bars[2], 0.0f));
    EXPECT_TRUE(pixelNear(narrow, 2, 0, bars[4], 0.0f));
}

} // namespace compositing_test
