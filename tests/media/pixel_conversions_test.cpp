/*
 * Exercises the px conversions between the float RGBA FrameBuffer and other layouts: 8-bit 4:2:0
 * planar and NV12, 10-bit little-endian 4:2:2 and 4:4:4-with-alpha planes, ARGB and RGB bytes, and
 * QImage in both directions, including rotated RGBA8 input. Some tests pin exact output levels for
 * known colours and edge cases. Others compare the conversions byte for byte against the per-pixel
 * reference functions defined further down, fed with seeded pseudo-random frames. The last two
 * tests check that a frame whose fill is still pending converts exactly like a twin with every row
 * written, on one thread and on several.
 */
#include "media/pixel_conversions.h"

#include "core/frame_buffer.h"
#include "support/pixel_checks.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using qv::core::FrameBuffer;
using namespace qv::media::px;

namespace {

// Builds a w x h frame with every pixel set to the same four floats, given in the premultiplied
// form the frame stores.
FrameBuffer filled(int w, int h, float r, float g, float b, float a)
{
    FrameBuffer buffer(w, h);
    buffer.fill(r, g, b, a);
    return buffer;
}

void setPixel(FrameBuffer& buffer, int x, int y, float r, float g, float b, float a)
{
    // Pixels are four consecutive floats in R, G, B, A order, so pixel x starts 4 * x floats into
    // its row.
    float* p = buffer.scanLine(y) + 4 * x;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

int le16(const std::vector<uchar>& plane, int index)
{
    // Reads the 16-bit little-endian sample at index from a byte plane; bytes 0xAC, 0x03 give 940,
    // the 10-bit level of white.
    return plane[size_t(2 * index)] | (plane[size_t(2 * index + 1)] << 8);
}

} // namespace

TEST(PixelConversions, YuvLevelsOfPrimaries)
{
    struct Case
    {
        const char* name;
        float r, g, b;
        int y8, cb8, cr8;
        int y10, cb10, cr10;
    };
    // Expected levels follow BT.709 limited range: luma = 0.2126R + 0.7152G + 0.0722B. Red gives
    // 0.2126 * 219 + 16 = 62.56, so Y 63. Cb is -0.2126 * 0.5389 * 224 + 128 = 102.3, so 102. Cr
    // is 0.7874 * 0.635 * 224 + 128 = 240. The 10-bit levels are the same values times 4, rounded:
    // 250, 409, 960.
    const Case cases[] = {
        {"white", 1, 1, 1, 235, 128, 128, 940, 512, 512},
        {"black", 0, 0, 0, 16, 128, 128, 64, 512, 512},
        {"red", 1, 0, 0, 63, 102, 240, 250, 409, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameBuffer frame = filled(2, 2, c.r, c.g, c.b, 1.0f);
        // A 2x2 frame gives 4 luma bytes and one chroma sample per plane; uv holds that one Cb, Cr
        // pair interleaved.
        std::vector<uchar> y(4), u(1), v(1), uv(2);
        toYuv420p(frame, ColorSpec(), 2, 2, y.data(), 2, u.data(), 1, v.data(), 1);
        EXPECT_EQ(y[0], c.y8);
        EXPECT_EQ(y[3], c.y8);
        EXPECT_EQ(u[0], c.cb8);
        EXPECT_EQ(v[0], c.cr8);
        std::vector<uchar> ny(4);
        // NV12 must give the same luma as the planar call and the same chroma, interleaved Cb then
        // Cr.
        toNv12(frame, ColorSpec(), 2, 2, ny.data(), 2, uv.data(), 2);
        EXPECT_EQ(ny, y);
        EXPECT_EQ(uv[0], c.cb8);
        EXPECT_EQ(uv[1], c.cr8);

        std::vector<uchar> y10(8), u10(2), v10(2);
        // A 2x1 output has four luma bytes (two samples) and a single 4:2:2 chroma sample per
        // plane, so strides are in bytes: 4 and 2.
        toYuv422p10(frame, ColorSpec(), 2, 1, y10.data(), 4, u10.data(), 2, v10.data(), 2);
        EXPECT_EQ(le16(y10, 0), c.y10);
        EXPECT_EQ(le16(u10, 0), c.cb10);
        EXPECT_EQ(le16(v10, 0), c.cr10);

        std::vector<uchar> y4(4), u4(4), v4(4), a4(4);
        // At 4:4:4 every pixel has its own chroma; index 1 checks the second pixel, and an opaque
        // frame must give the top 10-bit alpha, 1023.
        toYuva444p10(frame, ColorSpec(), 2, 1, y4.data(), 4, u4.data(), 4, v4.data(), 4, a4.data(), 4);
        EXPECT_EQ(le16(y4, 1), c.y10);
        EXPECT_EQ(le16(u4, 1), c.cb10);
        EXPECT_EQ(le16(v4, 1), c.cr10);
        EXPECT_EQ(le16(a4, 1), 1023);
    }
}

TEST(PixelConversions, OddSized420PlanesAverageTheirEdges)
{
    // White everywhere except a red pixel in the last column of the last row: its chroma sample covers that
    // pixel alone (the missing row counts the last one twice, the missing column is not counted).
    FrameBuffer frame = filled(5, 3, 1, 1, 1, 1);
    // With 5 columns the chroma grid is 3 wide and with 3 rows it is 2 tall, so chroma sample (2,
    // 1), index 5, covers column 4 of row 2 only.
    setPixel(frame, 4, 2, 1, 0, 0, 1);
    const uchar sentinel = 0xAB;
    // Each buffer gets one extra sentinel byte past its exact size, to catch a write beyond the
    // last sample of an odd-sized plane.
    std::vector<uchar> y(5 * 3 + 1, sentinel), u(3 * 2 + 1, sentinel), v(3 * 2 + 1, sentinel);
    toYuv420p(frame, ColorSpec(), 5, 3, y.data(), 5, u.data(), 3, v.data(), 3);
    EXPECT_EQ(y[5 * 3], sentinel);
    EXPECT_EQ(u[6], sentinel);
    EXPECT_EQ(v[6], sentinel);
    EXPECT_EQ(y[14], 63);
    // Both rows of the lone-pixel block are red, so the mean is pure red, the same 102 and 240 as
    // a whole red frame.
    EXPECT_EQ(u[5], 102);
    EXPECT_EQ(v[5], 240);
    EXPECT_EQ(u[2], 128); // column 4 of rows 0 and 1: white
    EXPECT_EQ(v[4], 128); // columns 2 and 3 of row 2: white

    // The interleaved chroma row is 3 samples times 2 bytes = 6 bytes, and the 12 bytes are
    // followed by a sentinel.
    std::vector<uchar> ny(15), uv(3 * 2 * 2 + 1, sentinel);
    toNv12(frame, ColorSpec(), 5, 3, ny.data(), 5, uv.data(), 6);
    EXPECT_EQ(uv[12], sentinel);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(uv[size_t(2 * i)], u[size_t(i)]);
        EXPECT_EQ(uv[size_t(2 * i + 1)], v[size_t(i)]);
    }
}

TEST(PixelConversions, AlphaIsUnpremultipliedOrFlattened)
{
    FrameBuffer frame(5, 1);
    // Negative alpha, colour above alpha and alpha above 1 are all clamped rather than passed
    // through.
    setPixel(frame, 0, 0, 0, 0, 0, 0);           // transparent
    setPixel(frame, 1, 0, 0.5f, 0, 0, 0.5f);     // half-transparent red
    setPixel(frame, 2, 0, 0.3f, 0.3f, 0.3f, -1); // negative alpha
    setPixel(frame, 3, 0, 0.8f, 0.2f, 0, 0.4f);  // colour above alpha
    setPixel(frame, 4, 0, 2, 2, 2, 2);           // alpha above 1

    std::vector<uchar> argb(20);
    toArgb8(frame, ColorSpec(), 5, 1, argb.data(), 20);
    // Bytes run A, R, G, B per pixel. Pixel 1: 0.5 / 0.5 gives straight red 255, and alpha 0.5
    // rounds to 128. Pixel 2's negative alpha zeroes everything. Pixel 3: 0.8 / 0.4 = 2 clamps to
    // 255, 0.2 / 0.4 gives 128, and alpha is 0.4 * 255 = 102. Pixel 4's alpha is clamped to 1 and
    // its colour to 255.
    const std::vector<uchar> expected = {0, 0, 0, 0, 128, 255, 0, 0, 0, 0, 0, 0, 102, 255, 128, 0, 255, 255, 255, 255};
    EXPECT_EQ(argb, expected);

    std::vector<uchar> rgb(15);
    // A ColorSpec built from a colour flattens: colour plus (1 - alpha) times that background,
    // with no alpha in the output.
    toRgb24(frame, ColorSpec(QColor(0, 0, 255)), 5, 1, rgb.data(), 15);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[2], 255); // the background shows through
    // Pixel 1 is premultiplied red 0.5 with alpha 0.5, so red stays 0.5 and blue gains 0.5 * 1 =
    // 0.5; both round to 128.
    EXPECT_EQ(rgb[3], 128); // half red over the other half of blue
    EXPECT_EQ(rgb[5], 128);
}

TEST(PixelConversions, LargerOutputRepeatsTheLastColumnAndRow)
{
    FrameBuffer frame(2, 2);
    setPixel(frame, 0, 0, 1, 0, 0, 1);
    setPixel(frame, 1, 0, 0, 1, 0, 1);
    setPixel(frame, 0, 1, 0, 0, 1, 1);
    setPixel(frame, 1, 1, 1, 1, 1, 1);
    std::vector<uchar> rgb(9 * 3, 0);
    // The output is 3x3 with a 9-byte stride from a 2x2 frame, so column 2 and row 2 must copy
    // column 1 and row 1.
    toRgb24(frame, ColorSpec(), 3, 3, rgb.data(), 9);
    const auto at = [&](int x, int y) {
        return std::vector<uchar>(rgb.begin() + y * 9 + x * 3, rgb.begin() + y * 9 + x * 3 + 3);
    };
    EXPECT_EQ(at(2, 0), (std::vector<uchar>{0, 255, 0}));
    EXPECT_EQ(at(0, 2), (std::vector<uchar>{0, 0, 255}));
    EXPECT_EQ(at(2, 2), (std::vector<uchar>{255, 255, 255}));
}

TEST(PixelConversions, ImagesKeepStraightAlphaOrFlatten)
{
    const FrameBuffer frame = filled(3, 2, 0.25f, 0.5f, 0, 0.5f);
    // With alpha kept the image is straight RGBA8888: 0.25 / 0.5 and 0.5 / 0.5 give 128 and 255,
    // and alpha 0.5 gives 128.
    const QImage rgba8 = toImage8(frame, ColorSpec());
    ASSERT_EQ(rgba8.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(rgba8.pixelColor(2, 1), QColor(128, 255, 0, 128));
    const QImage flat8 = toImage8(frame, ColorSpec(QColor(Qt::white)));
    ASSERT_EQ(flat8.format(), QImage::Format_RGB888);
    // Flattened over white: red 0.25 + 0.5 = 0.75 gives 191, green 0.5 + 0.5 gives 255, blue 0 +
    // 0.5 gives 128.
    EXPECT_EQ(flat8.pixelColor(0, 0), QColor(191, 255, 128));

    const QImage rgba16 = toImage16(frame, ColorSpec());
    ASSERT_EQ(rgba16.format(), QImage::Format_RGBA64);
    // Row 1 of the 16-bit image is read as raw words in R, G, B, A order; 0.5 * 65535 rounds to
    // 32768.
    const auto* words = reinterpret_cast<const quint16*>(rgba16.constScanLine(1));
    EXPECT_EQ(words[0], 32768);
    EXPECT_EQ(words[1], 65535);
    EXPECT_EQ(words[3], 32768);
    const QImage flat16 = toImage16(frame, ColorSpec(QColor(Qt::black)));
    ASSERT_EQ(flat16.format(), QImage::Format_RGBX64);
    // The flattened 16-bit format is RGBX64, whose fourth word must be the full 65535.
    EXPECT_EQ(reinterpret_cast<const quint16*>(flat16.constScanLine(0))[3], 65535);

    // An empty FrameBuffer yields a null QImage from both depths.
    EXPECT_TRUE(toImage8(FrameBuffer(), ColorSpec()).isNull());
    EXPECT_TRUE(toImage16(FrameBuffer(), ColorSpec()).isNull());
}

TEST(PixelConversions, DecodedPicturesTurnClockwise)
{
    // A 2 x 3 picture whose pixels are numbered 0..5 in the red channel.
    std::vector<uchar> rgba(2 * 3 * 4);
    for (int i = 0; i < 6; ++i) {
        // The red byte is the pixel number times 10; the other colour bytes stay 0 and alpha is
        // 255.
        rgba[size_t(4 * i)] = uchar(i * 10);
        rgba[size_t(4 * i + 3)] = 255;
    }
    const AlphaSpec opaque(1, Qt::black, false);
    struct Case
    {
        int rotation;
        int width, height;
        int topLeft, topRight;
    };
    // Row-major source is 0 1 / 2 3 / 4 5. Turned 90 degrees clockwise, the top row is the left
    // column read upward: 4 2 0. At 270 it is the right column read downward: 1 3 5. -90 and 45
    // expect the unturned layout and size.
    const Case cases[] = {{0, 2, 3, 0, 1},   {90, 3, 2, 4, 0},  {180, 2, 3, 5, 4},
                          {270, 3, 2, 1, 5}, {-90, 2, 3, 0, 1}, {45, 2, 3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // The row stride is 8 bytes: two pixels of four bytes each.
        const FrameBuffer frame = rgba8ToFrame(rgba.data(), 8, 2, 3, opaque, c.rotation);
        ASSERT_EQ(frame.size(), QSize(c.width, c.height));
        // Each red byte is divided by 255 on the way in, so it is multiplied back before
        // comparing.
        EXPECT_NEAR(qv::test::pixelAt(frame, 0, 0)[0] * 255.0f, c.topLeft * 10, 1e-3);
        EXPECT_NEAR(qv::test::pixelAt(frame, c.width - 1, 0)[0] * 255.0f, c.topRight * 10, 1e-3);
        EXPECT_EQ(qv::test::pixelAt(frame, 0, 0)[3], 1.0f);
    }
    // A null pointer, a zero width or a null QImage each give a null frame.
    EXPECT_TRUE(rgba8ToFrame(nullptr, 8, 2, 3, opaque, 0).isNull());
    EXPECT_TRUE(rgba8ToFrame(rgba.data(), 8, 0, 3, opaque, 0).isNull());
    EXPECT_TRUE(imageToFrame(QImage(), opaque).isNull());
}

// Every width's four-pixel blocks and its tail, for both readings of alpha the fast rows serve: the bits are those of
// the arithmetic spelled out one component at a time.
TEST(PixelConversions, Rgba8RowsMatchTheComponentArithmeticBitForBit)
{
    constexpr int kHeight = 3;
    for (const int width : {1, 3, 4, 5, 37}) {
        // Eight bytes of padding per row check that rows are addressed through the stride and not
        // by packing them.
        const qint64 stride = 4 * width + 8;
        std::vector<uchar> rgba(size_t(stride * kHeight));
        // Multiplying by the odd 97 spreads the bytes over every value 0..255, alpha included, so
        // pixels of every kind of coverage occur.
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uchar((i * 97 + 13) % 256);
        for (const bool keepAlpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << width << (keepAlpha ? " alpha" : " opaque"));
            const FrameBuffer frame =
                rgba8ToFrame(rgba.data(), stride, width, kHeight, AlphaSpec(keepAlpha ? 1 : 0, Qt::black, true), 0);
            ASSERT_EQ(frame.size(), QSize(width, kHeight));
            const float s = 1.0f / 255.0f;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < width; ++x) {
                    const uchar* p = rgba.data() + y * stride + 4 * x;
                    const float a = keepAlpha ? float(p[3]) * s : 1.0f;
                    // The expected floats are formed exactly as byte * (1/255), then times alpha,
                    // because memcmp demands identical bits and not just close values.
                    const float expected[4] = {keepAlpha ? float(p[0]) * s * a : float(p[0]) * s,
                                               keepAlpha ? float(p[1]) * s * a : float(p[1]) * s,
                                               keepAlpha ? float(p[2]) * s * a : float(p[2]) * s, a};
                    ASSERT_EQ(std::memcmp(qv::test::pixelAt(frame, x, y).data(), expected, sizeof(expected)), 0)
                        << x << ", " << y;
                }
        }
    }
}

TEST(PixelConversions, AlphaInterpretations)
{
    // White matte; a pixel stored as the matte where alpha is 0 and one half-covered red.
    const uchar rgba[8] = {255, 255, 255, 0, 255, 128, 128, 128};
    const float half = 128.0f / 255.0f;
    // Mode 2 treats colours as already blended onto the matte and subtracts (1 - alpha) times the
    // white matte. Pixel 0 becomes 1 - 1 = 0 everywhere; pixel 1 keeps premultiplied values
    // against alpha half.
    const FrameBuffer matted = rgba8ToFrame(rgba, 8, 2, 1, AlphaSpec(2, Qt::white, true), 0);
    EXPECT_TRUE(qv::test::pixelNear(matted, 0, 0, {0, 0, 0, 0}));
    EXPECT_TRUE(qv::test::pixelNear(matted, 1, 0, {1.0f - (1 - half), half - (1 - half), half - (1 - half), half}));
    const FrameBuffer straight = rgba8ToFrame(rgba, 8, 2, 1, AlphaSpec(1, Qt::white, true), 0);
    // Mode 1 multiplies the straight colour by alpha, so red is 1 * half and the other channels
    // half * half.
    EXPECT_TRUE(qv::test::pixelNear(straight, 1, 0, {half, half * half, half * half, half}));
    const FrameBuffer ignored = rgba8ToFrame(rgba, 8, 2, 1, AlphaSpec(0, Qt::white, true), 0);
    // Mode 0 keeps the stored white and sets alpha to 1 even though the byte says 0.
    EXPECT_TRUE(qv::test::pixelNear(ignored, 0, 0, {1, 1, 1, 1}));

    // 16-bit components, and a 16-bit image through imageToFrame.
    QImage deep(1, 1, QImage::Format_RGBA64);
    // Full red at half 16-bit alpha must arrive premultiplied as 32768 / 65535 in both red and
    // alpha.
    deep.setPixelColor(0, 0, QColor::fromRgba64(65535, 0, 0, 32768));
    EXPECT_TRUE(qv::test::pixelNear(imageToFrame(deep, AlphaSpec(1, Qt::black, false)), 0, 0,
                                    {32768.0f / 65535.0f, 0, 0, 32768.0f / 65535.0f}));
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Qt stores this fill premultiplied; dropping alpha must still give full red, so the
    // premultiplied storage is read back as straight colour first.
    premultiplied.fill(QColor(255, 0, 0, 128));
    EXPECT_TRUE(
        qv::test::pixelNear(imageToFrame(premultiplied, AlphaSpec(0, Qt::black, false)), 0, 0, {1, 0, 0, 1}, 0.01f));
}

namespace {

// The 4:2:0 conversion written out one pixel at a time: straight or flattened colour, BT.709 limited levels, each
// chroma sample the mean of its 2x2 block (a missing row repeats the last, a missing column is left out).
struct Reference420
{
    // One luma byte per pixel, row-major; cb and cr hold one byte per chroma sample, row-major
    // over the (w+1)/2 by (h+1)/2 grid.
    std::vector<uchar> y, cb, cr;
};

float clampRef(float v, float lo, float hi)
{
    // Written with two comparisons so out-of-range values clamp to lo or hi and values in range
    // pass unchanged.
    return v < lo ? lo : (v > hi ? hi : v);
}

// Straight or flattened colour of one pixel, as the encoders receive it.
void straightColour(const FrameBuffer& frame, const ColorSpec& spec, int x, int y, float out[3])
{
    const float* p = frame.constScanLine(y) + 4 * x;
    if (spec.keepAlpha) {
        // Keeping alpha un-premultiplies: alpha above 1 divides by 1, and alpha of 0 or below
        // multiplies by 0, so a transparent pixel gives black.
        const float a = p[3] < 1.0f ? p[3] : 1.0f;
        const float inv = p[3] > 0.0f ? 1.0f / a : 0.0f;
        for (int i = 0; i < 3; ++i)
            out[i] = clampRef(p[i] * inv, 0.0f, 1.0f);
    } else {
        // Flattening adds the uncovered share of the background: at alpha 0.25, k is 0.75, so
        // three quarters of each background channel is added.
        const float k = 1.0f - clampRef(p[3], 0.0f, 1.0f);
        const float background[3] = {spec.backgroundRed, spec.backgroundGreen, spec.backgroundBlue};
        for (int i = 0; i < 3; ++i)
            out[i] = clampRef(p[i] + k * background[i], 0.0f, 1.0f);
    }
}

float lumaRef(const float c[3])
{
    // BT.709 luma weights.
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

struct Reference422
{
    // Held as ints because the 10-bit levels exceed a byte; compared against samples read with
    // le16.
    std::vector<int> y, cb, cr;
};

Reference422 reference422(const FrameBuffer& frame, const ColorSpec& spec)
{
    const int w = frame.width(), h = frame.height();
    // 10-bit levels are the 8-bit formula scaled by 4, clamped to 0..1023 and rounded half up:
    // 62.56 becomes 250.24, so 250.
    auto level = [](float v) { return int(clampRef(v * 4.0f, 0.0f, 1023.0f) + 0.5f) & 0xffff; };
    Reference422 r;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            float c0[3], c1[3];
            straightColour(frame, spec, x, y, c0);
            const float l0 = lumaRef(c0);
            // 0.53890926 and 0.63500124 are 1 / 1.8556 and 1 / 1.5748, scaling B - Y and R - Y to
            // the BT.709 range of -0.5..0.5.
            float cb = (c0[2] - l0) * 0.53890926f, cr = (c0[0] - l0) * 0.63500124f;
            r.y.push_back(level(l0 * 219.0f + 16.0f));
            // An odd last column has no partner, so its chroma comes from that pixel alone rather
            // than a pair mean.
            if (x + 1 < w) {
                straightColour(frame, spec, x + 1, y, c1);
                const float l1 = lumaRef(c1);
                r.y.push_back(level(l1 * 219.0f + 16.0f));
                cb = (cb + (c1[2] - l1) * 0.53890926f) * 0.5f;
                cr = (cr + (c1[0] - l1) * 0.63500124f) * 0.5f;
            }
            r.cb.push_back(level(cb * 224.0f + 128.0f));
            r.cr.push_back(level(cr * 224.0f + 128.0f));
        }
    return r;
}

Reference420 reference420(const FrameBuffer& frame, const ColorSpec& spec)
{
    const int w = frame.width(), h = frame.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
    auto clamp = clampRef;
    auto colour = [&](int x, int y, float out[3]) { straightColour(frame, spec, x, y, out); };
    auto luma = lumaRef;
    Reference420 r;
    r.y.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float c[3];
            colour(x, y, c);
            // Limited range puts luma 0..1 at 16..235; adding 0.5 before truncation rounds half
            // up, so 62.56 gives 63.
            r.y[size_t(y) * w + x] = uchar(int(clamp(luma(c) * 219.0f + 16.0f, 0.0f, 255.0f) + 0.5f));
        }
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
            float sumCb = 0.0f, sumCr = 0.0f;
            for (int x = 2 * i; x < std::min(2 * i + 2, w); ++x) {
                float c0[3], c1[3];
                colour(x, 2 * j, c0);
                // On an odd height the last chroma row pairs the final row with itself, counting
                // it twice.
                colour(x, std::min(2 * j + 1, h - 1), c1);
                const float l0 = luma(c0), l1 = luma(c1);
                sumCb += (c0[2] - l0) * 0.53890926f + (c1[2] - l1) * 0.53890926f;
                sumCr += (c0[0] - l0) * 0.63500124f + (c1[0] - l1) * 0.63500124f;
            }
            // A full block sums four pixels. A block on the last odd column sums only two (one
            // column, two rows), so it divides by 2.
            const float inv = 2 * i + 1 < w ? 0.25f : 0.5f;
            r.cb.push_back(uchar(int(clamp(sumCb * inv * 224.0f + 128.0f, 0.0f, 255.0f) + 0.5f)));
            r.cr.push_back(uchar(int(clamp(sumCr * inv * 224.0f + 128.0f, 0.0f, 255.0f) + 0.5f)));
        }
    return r;
}

// Colour and alpha spread over low..low + span from a fixed seed.
FrameBuffer pseudoRandomFrame(int w, int h, quint32 state, float span, float low)
{
    FrameBuffer frame(w, h);
    auto next = [&state, span, low] {
        // Linear congruential step on a 32-bit state, so the same seed always gives the same
        // frame.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state divided by 2^24 give 0..1. With span 1.4 and low -0.2,
        // values fall in -0.2..1.2, so colour and alpha both leave 0..1.
        return float(state >> 8) / float(1 << 24) * span + low;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel(frame, x, y, next(), next(), next(), next());
    return frame;
}

void expectInterleavedChroma(const std::vector<uchar>& uv, const Reference420& expected)
{
    for (size_t i = 0; i < expected.cb.size(); ++i) {
        // NV12 stores each chroma sample as a Cb, Cr pair, so sample i lands at bytes 2i and 2i +
        // 1.
        EXPECT_EQ(uv[2 * i], expected.cb[i]) << i;
        EXPECT_EQ(uv[2 * i + 1], expected.cr[i]) << i;
    }
}

} // namespace

// Wide enough for the blocked paths (sixteen and eight pixels) and the scalar tail, with colour above alpha, alpha
// outside 0..1 and NaN.
TEST(PixelConversions, Wide420FramesMatchThePerPixelDefinition)
{
    // The two specs cover kept alpha (default) and flattening onto a solid colour, as the trace
    // text shows.
    for (const int w : {13, 37, 45})
        for (const ColorSpec& spec : {ColorSpec(), ColorSpec(QColor(40, 200, 90))}) {
            SCOPED_TRACE(testing::Message() << w << (spec.keepAlpha ? " alpha kept" : " flattened"));
            const int h = 5;
            FrameBuffer frame = pseudoRandomFrame(w, h, 12345, 1.4f, -0.2f);
            // The special pixels put NaN in colour and alpha, infinite colour at alpha 0 and NaN
            // green at alpha 0 at fixed places. Both conversion and reference see the same values
            // and must agree byte for byte.
            setPixel(frame, 3, 1, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 1.0f);
            setPixel(frame, 9, 2, 0.5f, 0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN());
            setPixel(frame, 12, 0, std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f);
            setPixel(frame, w - 6, 3, 0.2f, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.0f);
            const Reference420 expected = reference420(frame, spec);
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            // 4:2:0 chroma planes are (w+1)/2 by (h+1)/2; for w 13 and h 5 that is 7 by 3.
            std::vector<uchar> y(size_t(w) * h), u(size_t(cw) * ch), v(size_t(cw) * ch);
            toYuv420p(frame, spec, w, h, y.data(), w, u.data(), cw, v.data(), cw);
            EXPECT_EQ(y, expected.y);
            EXPECT_EQ(u, expected.cb);
            EXPECT_EQ(v, expected.cr);

            // 10-bit 4:2:2: each chroma sample the mean of its horizontal pair, from the same straight colour.
            std::vector<uchar> y10(size_t(w) * h * 2), u10(size_t(cw) * h * 2), v10(size_t(cw) * h * 2);
            toYuv422p10(frame, spec, w, h, y10.data(), 2 * w, u10.data(), 2 * cw, v10.data(), 2 * cw);
            const Reference422 expected422 = reference422(frame, spec);
            for (size_t i = 0; i < expected422.y.size(); ++i)
                EXPECT_EQ(le16(y10, int(i)), expected422.y[i]) << i;
            for (size_t i = 0; i < expected422.cb.size(); ++i) {
                EXPECT_EQ(le16(u10, int(i)), expected422.cb[i]) << i;
                EXPECT_EQ(le16(v10, int(i)), expected422.cr[i]) << i;
            }

            std::vector<uchar> ny(size_t(w) * h), uv(size_t(cw) * 2 * ch);
            toNv12(frame, spec, w, h, ny.data(), w, uv.data(), 2 * cw);
            EXPECT_EQ(ny, expected.y);
            expectInterleavedChroma(uv, expected);
        }
}

// An output wider and taller than the frame repeats its last column and row; with the frame's width a whole number
// of blocks, the blocked path covers every column the frame has and the repeat comes after it.
TEST(PixelConversions, LargerYuvOutputMatchesTheFrameWithItsEdgesRepeated)
{
    // Also far wider than the frame, past the few columns the blocks normally leave.
    const int fw = 16, fh = 3;
    for (const int w : {21, 150})
        for (const ColorSpec& spec : {ColorSpec(), ColorSpec(QColor(200, 30, 90))}) {
            SCOPED_TRACE(testing::Message() << w << (spec.keepAlpha ? " alpha kept" : " flattened"));
            const int h = 6;
            // A frame 16 wide is one whole sixteen-pixel block, and outputs of 21 and 150 columns
            // go well past it.
            const FrameBuffer frame = pseudoRandomFrame(fw, fh, 777, 1.2f, -0.1f);
            FrameBuffer extended(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The reference frame clamps each coordinate to the last column and row, which
                    // is the repeat the conversions must match.
                    const float* p = frame.constScanLine(std::min(y, fh - 1)) + 4 * std::min(x, fw - 1);
                    setPixel(extended, x, y, p[0], p[1], p[2], p[3]);
                }
            const Reference420 expected = reference420(extended, spec);
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            std::vector<uchar> y(size_t(w) * h), uv(size_t(cw) * 2 * ch);
            // Conversions take the small frame and the larger output size directly; only the
            // reference uses the padded copy.
            toNv12(frame, spec, w, h, y.data(), w, uv.data(), 2 * cw);
            EXPECT_EQ(y, expected.y);
            expectInterleavedChroma(uv, expected);

            const Reference422 expected422 = reference422(extended, spec);
            std::vector<uchar> y10(size_t(w) * h * 2), u10(size_t(cw) * h * 2), v10(size_t(cw) * h * 2);
            toYuv422p10(frame, spec, w, h, y10.data(), 2 * w, u10.data(), 2 * cw, v10.data(), 2 * cw);
            for (size_t i = 0; i < expected422.y.size(); ++i)
                EXPECT_EQ(le16(y10, int(i)), expected422.y[i]) << i;
            for (size_t i = 0; i < expected422.cb.size(); ++i) {
                EXPECT_EQ(le16(u10, int(i)), expected422.cb[i]) << i;
                EXPECT_EQ(le16(v10, int(i)), expected422.cr[i]) << i;
            }
        }
}

// A canvas whose fill is still pending outside a band of written rows converts to the bytes of the same canvas with
// every row stored: bands that split a chroma row pair, touch either edge or cover nothing, odd sizes, outputs
// larger than the frame (which repeat its last pending or written row) or smaller, 4:2:0 planar and interleaved, 4:2:2
// and 8-bit RGBA.
TEST(PixelConversions, PendingFillRowsConvertAsStoredOnes)
{
    struct Case
    {
        int fw, fh, top, bottom, w, h;
    };
    // Fields are the frame size, the written band of rows [top, bottom) and the output size. Top
    // equal to bottom writes no row; 4..5 is a single row that splits the pair 4, 5; bands touch
    // row 0 or the last row; and outputs run both larger and smaller than the frame.
    const Case cases[] = {
        {40, 12, 0, 0, 40, 12},  {40, 12, 3, 8, 40, 12}, {37, 11, 4, 5, 37, 11}, {37, 11, 0, 3, 37, 11},
        {37, 11, 9, 11, 37, 11}, {21, 9, 5, 9, 30, 12},  {21, 9, 2, 4, 30, 12},  {70, 7, 1, 6, 70, 7},
        {3, 5, 1, 2, 3, 5},      {40, 12, 8, 12, 20, 6}, {41, 13, 3, 8, 21, 7},
    };
    const float nan = std::nanf("");
    // The fill values cover partial alpha, colour outside 0..1 with negative zero and NaN, and
    // full transparency.
    const float values[][4] = {{0.3f, 0.6f, 0.1f, 0.5f}, {2.0f, -0.0f, nan, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
        for (const auto& v : values)
            for (const ColorSpec& spec : {ColorSpec(), ColorSpec(QColor(200, 30, 90))}) {
                SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " rows " << c.top << ".." << c.bottom
                                                << " into " << c.w << "x" << c.h << " value " << v[0]);
                // An uninitialized buffer then fill leaves the fill pending; pendingFill().value
                // stays non-null until the rows are stored.
                FrameBuffer pending = FrameBuffer::uninitialized(c.fw, c.fh);
                pending.fill(v[0], v[1], v[2], v[3]);
                const FrameBuffer band = pseudoRandomFrame(c.fw, c.fh, 99, 1.3f, -0.1f);
                if (c.top < c.bottom) {
                    // rowsForWriting returns the start of the whole pixel array, so the band is
                    // copied at offset top rows. Sixteen bytes per pixel are four floats.
                    float* pixels = pending.rowsForWriting(c.top, c.bottom);
                    std::memcpy(pixels + std::size_t(c.top) * c.fw * 4, band.constScanLine(c.top),
                                std::size_t(c.bottom - c.top) * c.fw * 16);
                }
                // Writing a band must not store the rest of the fill, or the pending path would go
                // untested.
                ASSERT_NE(pending.pendingFill().value, nullptr);
                FrameBuffer stored(c.fw, c.fh);
                for (int row = 0; row < c.fh; ++row)
                    for (int x = 0; x < c.fw; ++x) {
                        // The stored twin takes band pixels inside [top, bottom) and the fill
                        // value elsewhere, written pixel by pixel so nothing is pending.
                        const float* p = row >= c.top && row < c.bottom ? band.constScanLine(row) + 4 * x : v;
                        setPixel(stored, x, row, p[0], p[1], p[2], p[3]);
                    }

                const int cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
                std::vector<uchar> y(size_t(c.w) * c.h), uv(size_t(cw) * 2 * ch);
                std::vector<uchar> yStored(y.size()), uvStored(uv.size());
                toNv12(pending, spec, c.w, c.h, y.data(), c.w, uv.data(), 2 * cw);
                toNv12(stored, spec, c.w, c.h, yStored.data(), c.w, uvStored.data(), 2 * cw);
                EXPECT_EQ(y, yStored);
                EXPECT_EQ(uv, uvStored);
                std::vector<uchar> u(size_t(cw) * ch), vp(u.size()), uStored(u.size()), vStored(u.size());
                // The y buffers are reused; each conversion overwrites them completely before
                // comparing.
                toYuv420p(pending, spec, c.w, c.h, y.data(), c.w, u.data(), cw, vp.data(), cw);
                toYuv420p(stored, spec, c.w, c.h, yStored.data(), c.w, uStored.data(), cw, vStored.data(), cw);
                EXPECT_EQ(y, yStored);
                EXPECT_EQ(u, uStored);
                EXPECT_EQ(vp, vStored);
                std::vector<uchar> y10(size_t(c.w) * c.h * 2), u10(size_t(cw) * c.h * 2), v10(u10.size());
                std::vector<uchar> y10Stored(y10.size()), u10Stored(u10.size()), v10Stored(u10.size());
                toYuv422p10(pending, spec, c.w, c.h, y10.data(), 2 * c.w, u10.data(), 2 * cw, v10.data(), 2 * cw);
                toYuv422p10(stored, spec, c.w, c.h, y10Stored.data(), 2 * c.w, u10Stored.data(), 2 * cw,
                            v10Stored.data(), 2 * cw);
                EXPECT_EQ(y10, y10Stored);
                EXPECT_EQ(u10, u10Stored);
                EXPECT_EQ(v10, v10Stored);
                std::vector<uchar> argb(size_t(c.w) * c.h * 4), argbStored(argb.size());
                toArgb8(pending, spec, c.w, c.h, argb.data(), 4 * c.w);
                toArgb8(stored, spec, c.w, c.h, argbStored.data(), 4 * c.w);
                EXPECT_EQ(argb, argbStored);
                // Converting must read the pending rows without turning the fill into stored rows.
                EXPECT_NE(pending.pendingFill().value, nullptr) << "converted without storing the fill";
            }
}

// Conversions on several threads at once, some of one shared frame whose fill another thread stores meanwhile, others
// of frames of their own with other widths and values: each converts to the bytes of its frame with every row stored.
TEST(PixelConversions, PendingFillsConvertRightOnManyThreadsAtOnce)
{
    struct Source
    {
        FrameBuffer pending;
        float value[4];
        // Expected NV12 luma and chroma bytes, computed once from a fully written copy of the same
        // frame.
        std::vector<uchar> y, uv; // of the stored twin
    };
    const int h = 90;
    const auto make = [h](int k) {
        // Each source has its own width, 40, 46, 52 or 58, and a band that starts lower for each
        // k.
        const int w = 40 + 6 * k;
        Source source{FrameBuffer(), {0.1f * float(k + 1), 0.7f, 0.3f / float(k + 1), 0.9f}, {}, {}};
        const float* v = source.value;
        source.pending = FrameBuffer::uninitialized(w, h);
        source.pending.fill(v[0], v[1], v[2], v[3]);
        const FrameBuffer band = pseudoRandomFrame(w, h, 7u + quint32(k), 1.2f, -0.1f);
        // Every band starts at row 10 or later, so row 0 of each frame still holds the fill value.
        const int top = 10 + 13 * k, bottom = top + 9;
        float* pixels = source.pending.rowsForWriting(top, bottom);
        std::memcpy(pixels + std::size_t(top) * w * 4, band.constScanLine(top), std::size_t(bottom - top) * w * 16);
        FrameBuffer stored(w, h);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const float* p = row >= top && row < bottom ? band.constScanLine(row) + 4 * x : v;
                setPixel(stored, x, row, p[0], p[1], p[2], p[3]);
            }
        const int cw = (w + 1) / 2;
        source.y.resize(std::size_t(w) * h);
        // With an even height of 90 there are 45 chroma rows of 2 * cw bytes, which is cw * h
        // bytes.
        source.uv.resize(std::size_t(cw) * h);
        toNv12(stored, ColorSpec(), w, h, source.y.data(), w, source.uv.data(), 2 * cw);
        return source;
    };
    for (int round = 0; round < 10; ++round) {
        const Source sources[] = {make(0), make(1), make(2), make(3)};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Threads 0 .. 5 convert frames 0 and 1 in turn; 6 stores frame 0's fill; 7 converts frames 2 and 3.
                if (t == 6) {
                    // The copy shares frame 0 with the converting threads; its first float lies in
                    // row 0, outside the band, so it must equal the fill's red.
                    const FrameBuffer shared = sources[0].pending;
                    if (shared.constData()[0] != sources[0].value[0])
                        ++wrong;
                    return;
                }
                for (int rep = 0; rep < 4; ++rep) {
                    // (t + rep) % 2 alternates between the two frames of a pair: threads 0..5 use
                    // frames 0 and 1, thread 7 uses frames 2 and 3.
                    const Source& source = sources[(t == 7 ? 2 : 0) + (t + rep) % 2];
                    const int w = source.pending.width(), cw = (w + 1) / 2;
                    std::vector<uchar> y(source.y.size()), uv(source.uv.size());
                    toNv12(source.pending, ColorSpec(), w, h, y.data(), w, uv.data(), 2 * cw);
                    // Mismatches go to an atomic counter and not to gtest assertions, so every
                    // thread can report without sharing other state.
                    if (y != source.y || uv != source.uv)
                        ++wrong;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        // Ten rounds, each with freshly made sources, give the threads new chances to interleave
        // with the store on frame 0.
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
}
