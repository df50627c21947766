/*
 * Tests the GIF colour helpers. `GifHistogram` gathers the opaque colours of RGBA frames, and
 * `buildPalette` reduces them to at most the requested number of entries. `mapToPalette` writes
 * one palette index per pixel through a `GifColorCache`, with a transparent index and a dither
 * mode. `orderedDitherAmplitude` sizes the dither for a palette count, while `sceneSignature` and
 * `signatureDistance` compare frames by colour mass. Frames are built directly in
 * `Format_RGBA8888` so that pixel bytes are exact.
 */
#include "media/gif_palette_p.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

using namespace qv::media;

namespace {

QImage rgbaFrame(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

void setPixel(QImage& image, int x, int y, int r, int g, int b, int a = 255)
{
    // `Format_RGBA8888` stores R, G, B, A in byte order on every platform, so `x * 4` addresses
    // the pixel's first byte.
    uchar* p = image.scanLine(y) + x * 4;
    p[0] = uchar(r);
    p[1] = uchar(g);
    p[2] = uchar(b);
    p[3] = uchar(a);
}

// A new cache per call keeps results free of earlier mappings; indices are row-major, one byte per
// pixel, and the whole palette is offered as entries.
std::vector<uchar> mapped(const QImage& frame, const QList<quint32>& palette, int dither, int transparent = 0)
{
    GifColorCache cache;
    std::vector<uchar> indices(size_t(frame.width()) * frame.height());
    mapToPalette(frame, palette, int(palette.size()), transparent, dither, cache, indices.data());
    return indices;
}

} // namespace

TEST(GifPalette, FewColoursGiveTheirBinMeansInBinOrder)
{
    // (8, 8, 8) once and (10, 10, 10) three times share a bin: mean 9.5 rounds up. Transparent pixels do not count.
    QImage frame = rgbaFrame(3, 3, QColor(200, 40, 0));
    setPixel(frame, 0, 0, 8, 8, 8);
    for (int x = 1; x < 3; ++x)
        setPixel(frame, x, 0, 10, 10, 10);
    setPixel(frame, 0, 1, 10, 10, 10);
    // Of the 3x3 frame, four pixels are grey, one is transparent and the remaining four stay (200,
    // 40, 0).
    setPixel(frame, 1, 1, 0, 0, 255, 0);
    GifHistogram histogram;
    histogram.add(frame);
    const QList<quint32> expected{qRgb(10, 10, 10), qRgb(200, 40, 0)};
    EXPECT_EQ(buildPalette(histogram, 2), expected);
    // Asking for 256 entries still gives only the two occupied bins; the palette is not padded.
    EXPECT_EQ(buildPalette(histogram, 256), expected);

    // A single colour with 256 wanted stays one entry.
    GifHistogram single;
    single.add(rgbaFrame(4, 4, QColor(1, 2, 3)));
    EXPECT_EQ(buildPalette(single, 256), QList<quint32>{qRgb(1, 2, 3)});
}

TEST(GifPalette, OnlyTransparentPixelsGiveAnEmptyPalette)
{
    GifHistogram histogram;
    histogram.add(rgbaFrame(5, 5, QColor(255, 0, 0, 0)));
    EXPECT_TRUE(buildPalette(histogram, 256).isEmpty());
    histogram.add(rgbaFrame(1, 1, QColor(255, 0, 0)));
    // `clear()` empties the histogram even after an opaque pixel was added.
    histogram.clear();
    EXPECT_TRUE(buildPalette(histogram, 256).isEmpty());
}

TEST(GifPalette, MedianCutFindsWeightedClusters)
{
    // Four clusters of many distinct colours; the heavy one must get its own entry near its centre.
    const int centres[4][3] = {{30, 30, 30}, {220, 40, 40}, {40, 200, 60}, {60, 60, 230}};
    QImage frame(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The top 40 rows (2560 pixels) belong to the first centre, and the lower 24 rows
            // cycle the other three by column. The offsets spread each channel by -4..4 around its
            // centre.
            const int* c = centres[y < 40 ? 0 : 1 + x % 3];
            setPixel(frame, x, y, c[0] + (x % 5) * 2 - 4, c[1] + (y % 5) * 2 - 4, c[2] + ((x + y) % 5) * 2 - 4);
        }
    }
    GifHistogram histogram;
    histogram.add(frame);
    const QList<quint32> palette = buildPalette(histogram, 4);
    ASSERT_EQ(palette.size(), 4);
    for (const auto& c : centres) {
        int best = 1 << 30;
        for (quint32 entry : palette) {
            const int dr = qRed(entry) - c[0], dg = qGreen(entry) - c[1], db = qBlue(entry) - c[2];
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        // 3 * 4 * 4 allows an error of 4 in each of the three channels, the width of the spread.
        EXPECT_LE(best, 3 * 4 * 4) << c[0] << "," << c[1] << "," << c[2];
    }
    for (quint32 entry : palette)
        EXPECT_EQ(qAlpha(entry), 255);

    // More colours than asked: never more entries than wanted.
    EXPECT_EQ(buildPalette(histogram, 1).size(), 1);
    EXPECT_LE(buildPalette(histogram, 16).size(), 16);
}

TEST(GifPalette, NearestEntryIsSearchedFromTheBucketCentre)
{
    // (255, 0, 0) lies in the bucket centred on (254, 2, 2): the entry equal to the centre wins over the exact one.
    QImage frame = rgbaFrame(2, 1, QColor(255, 0, 0));
    setPixel(frame, 1, 0, 9, 9, 9, 0);
    const QList<quint32> palette{qRgb(255, 0, 0), qRgb(254, 2, 2), qRgb(0, 0, 0)};
    for (int dither : {0, 1, 2, 7}) {
        GifColorCache cache;
        std::vector<uchar> indices(2);
        // With an entry count of 2, only the first two entries are searched; entry 2 is reached
        // only as the transparent index, hence `indices[1] == 2`.
        mapToPalette(frame, palette, 2, 2, dither, cache, indices.data());
        EXPECT_EQ(indices[0], 1) << "dither " << dither;
        EXPECT_EQ(indices[1], 2) << "transparent pixel, dither " << dither;
    }
}

TEST(GifPalette, OrderedDitherAmplitude)
{
    EXPECT_NEAR(orderedDitherAmplitude(256), 30.12, 0.01);
    // 8 and 2 colours give the same amplitude, larger than for 256.
    EXPECT_DOUBLE_EQ(orderedDitherAmplitude(8), 95.625);
    EXPECT_DOUBLE_EQ(orderedDitherAmplitude(2), 95.625);
}

TEST(GifPalette, DitherModesSpreadAGreyBetweenBlackAndWhite)
{
    const QList<quint32> palette{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const QImage grey = rgbaFrame(64, 64, QColor(128, 128, 128));
    const struct
    {
        int dither;
        int minWhite;
        int maxWhite;
    } cases[] = {{0, 4096, 4096}, {1, 1900, 2200}, {2, 1, 4095}};
    for (const auto& c : cases) {
        const std::vector<uchar> indices = mapped(grey, palette, c.dither);
        int white = 0;
        for (uchar i : indices)
            white += i;
        EXPECT_GE(white, c.minWhite) << "dither " << c.dither;
        EXPECT_LE(white, c.maxWhite) << "dither " << c.dither;
    }
}

TEST(GifPalette, FloydSteinbergPassesNoErrorFromExactPixels)
{
    // Every pixel equals an entry that is its own bucket's centre: diffusion has nothing to pass on.
    const QList<quint32> palette{qRgb(2, 2, 2), qRgb(130, 66, 202), qRgb(254, 254, 254), qRgb(34, 250, 98)};
    QImage frame(17, 9, QImage::Format_RGBA8888);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // Entries follow the `(x * 7 + y * 3) % 4` pattern, which the plain mapping must
            // reproduce index for index.
            const quint32 c = palette[(x * 7 + y * 3) % 4];
            setPixel(frame, x, y, qRed(c), qGreen(c), qBlue(c));
        }
    }
    const std::vector<uchar> plain = mapped(frame, palette, 0);
    EXPECT_EQ(mapped(frame, palette, 1), plain);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_EQ(plain[size_t(y * frame.width() + x)], (x * 7 + y * 3) % 4);
    }
}

TEST(GifPalette, SceneSignatures)
{
    const QList<float> red = sceneSignature(rgbaFrame(300, 200, QColor(255, 0, 0)));
    ASSERT_EQ(red.size(), 4096);
    // Bin `15 << 8` (3840) holds all of a solid red frame's mass, so weights sum to 1 whatever the
    // frame size. Red against blue then gives a distance of 1.0, as their mass shares no bin.
    EXPECT_FLOAT_EQ(red[(15 << 8)], 1.0f);
    EXPECT_DOUBLE_EQ(signatureDistance(red, red), 0.0);
    EXPECT_DOUBLE_EQ(signatureDistance(red, sceneSignature(rgbaFrame(7, 7, QColor(0, 0, 255)))), 1.0);
    // Transparent samples count in bin 0, as black does.
    const QList<float> clear = sceneSignature(rgbaFrame(5, 5, QColor(255, 255, 255, 0)));
    EXPECT_FLOAT_EQ(clear[0], 1.0f);
    EXPECT_DOUBLE_EQ(signatureDistance(clear, sceneSignature(rgbaFrame(5, 5, Qt::black))), 0.0);
    // Half the frame changed colour: half the mass moved.
    QImage half = rgbaFrame(256, 256, QColor(255, 0, 0));
    for (int y = 128; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            setPixel(half, x, y, 0, 255, 0);
    }
    // 128 of 256 rows turn green, so half the weight moves from the red bin to another.
    EXPECT_NEAR(signatureDistance(red, sceneSignature(half)), 0.5, 1e-6);
}
