/*
 * Tests the decode cache and the still-picture decoder. DecodeCache holds decoded FrameBuffers
 * under keys built from a file id, a frame, a size and an alpha key. It evicts the least recently
 * used entry when its byte budget is exceeded and can drop every entry of one file. decodeStill
 * reads a JPEG, PNG or SVG at a size reduced by ReadOptions::divisor, or at an explicit size,
 * turns EXIF-rotated photos upright, and reports readable errors.
 */
#include "media/decode_cache.h"
#include "media/still_decoder.h"

#include "core/frame_buffer.h"
#include "support/media_fixtures.h"
#include "support/pixel_checks.h"

#include <QColor>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::media;
using qv::core::FrameBuffer;

namespace {

DecodeCache::Key key(quint64 file, qint64 frame, int size = 4)
{
    // Only the file, the frame and the square size vary; the other fields stay fixed, so keys
    // differ by those three alone.
    return DecodeCache::Key{file, 0, frame, size, size, 1};
}

FrameBuffer picture(int size, float red)
{
    // The fill takes four float channels, so a 4 x 4 picture is the 256 bytes the budget below
    // counts.
    FrameBuffer buffer(size, size);
    buffer.fill(red, 0, 0, 1);
    return buffer;
}

} // namespace

TEST(DecodeCache, LeastRecentlyUsedGoFirst)
{
    // Room for three 4 x 4 pictures of 256 bytes.
    DecodeCache cache(3 * 256);
    cache.put(key(1, 0), picture(4, 0.1f));
    cache.put(key(1, 1), picture(4, 0.2f));
    cache.put(key(1, 2), picture(4, 0.3f));
    EXPECT_TRUE(cache.get(key(1, 0))); // now the most recent
    // The fourth picture exceeds the budget. Key 1 is now the least recently used, so it is the
    // one evicted.
    cache.put(key(1, 3), picture(4, 0.4f));
    EXPECT_FALSE(cache.get(key(1, 1)));
    FrameBuffer out;
    EXPECT_TRUE(cache.get(key(1, 0), &out));
    EXPECT_FLOAT_EQ(out.constData()[0], 0.1f);
    EXPECT_TRUE(cache.get(key(1, 2)));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.totalCost(), 3 * 256);

    // The same key keeps one entry, with the later picture, shared rather than copied.
    const FrameBuffer later = picture(4, 0.9f);
    cache.put(key(1, 3), later);
    EXPECT_EQ(cache.count(), 3);
    ASSERT_TRUE(cache.get(key(1, 3), &out));
    // The same data pointer shows that the cache keeps the buffer shared and copies no pixels.
    EXPECT_EQ(out.constData(), later.constData());

    // Null pictures and pictures above the whole budget are not kept; the old entry of that key goes.
    cache.put(key(1, 4), FrameBuffer());
    // A 14 x 14 picture is 196 * 16 = 3136 bytes, more than the 768 budget, so it is refused and
    // the older picture under key 3 is removed. Key 4 was never stored, so two entries remain.
    cache.put(key(1, 3), picture(14, 1.0f));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.get(key(1, 3)));
    EXPECT_LE(cache.totalCost(), 3 * 256);
}

TEST(DecodeCache, FilesAndMattesKeepTheirOwnEntries)
{
    DecodeCache cache(1 << 20);
    cache.put(key(7, 0, 4), picture(4, 0.1f));
    // The same file and frame at another size is a separate entry.
    cache.put(key(7, 0, 2), picture(2, 0.1f));
    cache.put(key(8, 0, 4), picture(4, 0.1f));
    DecodeCache::Key black = key(7, 0);
    black.alphaKey = alphaKey(2, Qt::black);
    DecodeCache::Key white = key(7, 0);
    white.alphaKey = alphaKey(2, Qt::white);
    cache.put(black, picture(4, 0.0f));
    cache.put(white, picture(4, 1.0f));
    EXPECT_EQ(cache.count(), 5);
    EXPECT_NE(black.alphaKey, white.alphaKey);
    // With mode 1 the colour does not enter the key, so white and black give the same value.
    EXPECT_EQ(alphaKey(1, Qt::white), alphaKey(1, Qt::black));
    // With mode 2 the red, green and blue bytes fill the top three bytes and the mode fills the
    // lowest; the alpha of 0x78 is not used.
    EXPECT_EQ(alphaKey(2, QColor(0x12, 0x34, 0x56, 0x78)), int(0x12345602));

    // Removing file 7 drops all four of its entries, whatever their size or alpha key, and leaves
    // file 8's 256 bytes.
    cache.removeFile(7);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.get(key(8, 0, 4)));
    EXPECT_EQ(cache.totalCost(), 256);
    // shared() returns the same instance on each call.
    EXPECT_EQ(DecodeCache::shared(), DecodeCache::shared());
}

TEST(DecodeStill, JpegsReduceWhileDecoding)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("big.jpg"));
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 220));
    ASSERT_TRUE(qv::test::writeImage(jpeg, image, "JPEG", 80));
    const QString png = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(qv::test::writeImage(png, image.copy(0, 0, 400, 300)));

    ReadOptions options;
    options.divisor = 2;
    // A divisor of 2 halves each side, from 4000 x 3000 to 2000 x 1500; a still reports frame
    // index 0.
    FrameResult result = decodeStill(jpeg, options);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.frame.size(), QSize(2000, 1500));
    EXPECT_EQ(result.frameIndex, 0);
    // The colour is checked in normalised floats, with a tolerance of 0.02.
    EXPECT_TRUE(qv::test::pixelNear(result.frame, 1000, 700, {40 / 255.0f, 160 / 255.0f, 220 / 255.0f, 1}, 0.02f));
    options.divisor = 1;
    EXPECT_EQ(decodeStill(jpeg, options).frame.size(), QSize(4000, 3000));
    options.divisor = 3;
    // The PNG is reduced too, rounding up: 400 / 3 gives 134, and 300 / 3 is exactly 100.
    EXPECT_EQ(decodeStill(png, options).frame.size(), QSize(134, 100));
    // An explicit size overrides the divisor.
    EXPECT_EQ(decodeStill(png, options, QSize(50, 60)).frame.size(), QSize(50, 60));
}

TEST(DecodeStill, RotatedPhotosArriveUpright)
{
    QTemporaryDir dir;
    // Left half red, right half blue; EXIF orientation 6 turns it clockwise, so red ends on top.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 20, 20, Qt::red);
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(qv::test::writeJpegWithOrientation(path, image, 6));
    for (const int divisor : {1, 2}) {
        SCOPED_TRACE(divisor);
        ReadOptions options;
        options.divisor = divisor;
        const FrameResult result = decodeStill(path, options);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        // Rotation swaps the sides, so 40 x 20 arrives as 20 x 40, then divided by the divisor.
        EXPECT_EQ(result.frame.size(), QSize(20 / divisor, 40 / divisor));
        EXPECT_TRUE(qv::test::pixelNear(result.frame, 5 / divisor, 5 / divisor, {1, 0, 0, 1}, 0.1f));
        EXPECT_TRUE(qv::test::pixelNear(result.frame, 5 / divisor, 35 / divisor, {0, 0, 1, 1}, 0.1f));
    }
}

TEST(DecodeStill, DrawingsAndFailures)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("square.svg"));
    ASSERT_TRUE(qv::test::writeSvg(svg, 200, 100));
    ReadOptions options;
    options.divisor = 4;
    FrameResult result = decodeStill(svg, options);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // The 200 x 100 drawing at divisor 4 is rendered at 50 x 25.
    EXPECT_EQ(result.frame.size(), QSize(50, 25));
    // The test expects a fully transparent corner and opaque red at the centre.
    EXPECT_TRUE(qv::test::pixelNear(result.frame, 0, 0, {0, 0, 0, 0}));
    EXPECT_TRUE(qv::test::pixelNear(result.frame, 25, 12, {1, 0, 0, 1}));
    EXPECT_EQ(decodeStill(svg, options, QSize(33, 77)).frame.size(), QSize(33, 77));
    options.alphaMode = 0;
    // With alphaMode 0 the same corner reads as opaque black.
    EXPECT_TRUE(qv::test::pixelNear(decodeStill(svg, options).frame, 0, 0, {0, 0, 0, 1}));

    // A drawing that announces an enormous size is rasterised within the limits of read pictures.
    const QString strip = dir.filePath(QStringLiteral("strip.svg"));
    ASSERT_TRUE(qv::test::writeSvg(strip, 10000000, 1));
    result = decodeStill(strip, ReadOptions());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // The 10000000 x 1 drawing is scaled to at most 16384 pixels wide and 2^28 pixels in all,
    // rather than refused.
    EXPECT_LE(result.frame.width(), 16384);
    EXPECT_LE(result.frame.pixelCount(), qint64(1) << 28);

    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    ASSERT_TRUE(qv::test::writePngAnnouncing(huge, 40000, 10));
    // A PNG announcing 40000 x 10 is refused instead: the error names that size, the frame is
    // null, and the frame index is -1.
    result = decodeStill(huge, ReadOptions());
    EXPECT_EQ(result.error, QStringLiteral("Cannot read huge.png: the picture is too large (40000 x 10 pixels)"));
    EXPECT_TRUE(result.frame.isNull());
    EXPECT_EQ(result.frameIndex, -1);

    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    ASSERT_TRUE(qv::test::writeText(empty, QByteArray()));
    // These error texts name only the file, except File not found, which gives the full path.
    EXPECT_EQ(decodeStill(empty, ReadOptions()).error, QStringLiteral("The file is empty: empty.jpg"));
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    EXPECT_EQ(decodeStill(missing, ReadOptions()).error, QStringLiteral("File not found: %1").arg(missing));
    const QString broken = dir.filePath(QStringLiteral("broken.svg"));
    ASSERT_TRUE(qv::test::writeText(broken, "<svg"));
    EXPECT_EQ(decodeStill(broken, ReadOptions()).error, QStringLiteral("broken.svg is not a valid SVG file."));
}
