#include "media/png_encoder.h"

#include <QImage>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <zlib.h>

using qv::media::encodePng;

namespace {

// Noise with smooth runs, so every row filter wins somewhere.
QImage pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGBA64);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const quint16 noise = quint16(random());
            const quint16 ramp = quint16((x * 977 + y * 131) & 0xffff);
            const bool smooth = (x / 5 + y / 3) % 2 == 0;
            image.setPixelColor(x, y,
                                QColor::fromRgba64(smooth ? ramp : noise, quint16(y * 613), quint16(noise ^ ramp),
                                                   quint16(smooth ? 0xffff : (x * 4099) & 0xffff)));
        }
    }
    return image.convertToFormat(format);
}

} // namespace

// What a reader gets back is the picture that went in, for every layout the writers hand over, across sizes
// that leave one row, one column and many stripes.
TEST(PngEncoder, DecodesToTheSamePixels)
{
    struct Case
    {
        QImage::Format format;
        // What the decoded picture is compared in.
        QImage::Format compared;
        bool alpha;
    };
    const Case cases[] = {
        {QImage::Format_RGBA8888, QImage::Format_RGBA8888, true},
        {QImage::Format_RGB888, QImage::Format_RGB888, false},
        {QImage::Format_ARGB32, QImage::Format_RGBA8888, true},
        {QImage::Format_RGB32, QImage::Format_RGB888, false},
        {QImage::Format_Grayscale8, QImage::Format_Grayscale8, false},
        {QImage::Format_RGBA64, QImage::Format_RGBA64, true},
        {QImage::Format_RGBX64, QImage::Format_RGBX64, false},
        // Others are converted first: premultiplied alpha is written straight.
        {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888, true},
    };
    const QSize sizes[] = {{1, 1}, {1, 37}, {53, 1}, {301, 997}};
    for (const Case& c : cases) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << size.width() << " x " << size.height());
            const QImage image = pattern(size.width(), size.height(), c.format);
            const QByteArray bytes = encodePng(image);
            ASSERT_FALSE(bytes.isEmpty());
            const QImage decoded = QImage::fromData(bytes, "PNG");
            ASSERT_FALSE(decoded.isNull());
            EXPECT_EQ(decoded.hasAlphaChannel(), c.alpha);
            EXPECT_EQ(decoded.depth() > 32, image.depth() > 32);
            EXPECT_EQ(decoded.convertToFormat(c.compared), image.convertToFormat(c.compared));
        }
    }
}

TEST(PngEncoder, SameBytesOnAnyThreadCountAndEveryLevelReadable)
{
    const QImage image = pattern(640, 480, QImage::Format_RGBA8888);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QByteArray alone = encodePng(image);
    pool->setMaxThreadCount(std::max(4, threads));
    const QByteArray spread = encodePng(image);
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(alone, spread);

    for (int level : {0, 1, 6, 9}) {
        const QImage decoded = QImage::fromData(encodePng(image, level), "PNG");
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGBA8888), image) << "level " << level;
    }
    EXPECT_TRUE(encodePng(QImage()).isEmpty());
}

// Rows made on demand give the very bytes of the same picture handed over whole, on one thread and on several.
TEST(PngEncoder, RowsMadeOnDemandGiveTheWholePicturesBytes)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(301, 997)}) {
        const QImage image = pattern(size.width(), size.height(), QImage::Format_RGB888);
        const auto rows = [&](int y, uchar* out) {
            std::memcpy(out, image.constScanLine(y), size_t(image.width()) * 3);
        };
        for (int count : {1, std::max(4, threads)}) {
            pool->setMaxThreadCount(count);
            EXPECT_EQ(qv::media::encodePngRgb8Rows(size.width(), size.height(), rows), encodePng(image))
                << size.width() << " x " << size.height() << ", " << count << " threads";
        }
    }
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(qv::media::encodePngRgb8Rows(0, 5, [](int, uchar*) {}).isEmpty());
}

// A thread keeps its encoder and buffers from picture to picture: pictures encoded before, at other levels, and a
// row source that encodes a picture of its own on the same thread while its rows are asked for change no byte.
TEST(PngEncoder, EarlierAndNestedPicturesChangeNoByte)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QImage image = pattern(301, 997, QImage::Format_RGB888);
    const QByteArray first = encodePng(image);
    encodePng(pattern(640, 480, QImage::Format_RGBA8888), 1);
    encodePng(pattern(53, 1, QImage::Format_RGBA64), 9);
    EXPECT_EQ(encodePng(image), first);

    const QImage small = pattern(7, 3, QImage::Format_RGB888);
    const QByteArray smallBytes = encodePng(small, 1);
    const auto rows = [&](int y, uchar* out) {
        if (y % 100 == 0) {
            EXPECT_EQ(encodePng(small, 1), smallBytes) << "row " << y;
        }
        std::memcpy(out, image.constScanLine(y), size_t(image.width()) * 3);
    };
    EXPECT_EQ(qv::media::encodePngRgb8Rows(image.width(), image.height(), rows), first);
    pool->setMaxThreadCount(threads);
}

// Rows like the one above get up's zeros, and rows of zeros like the one above get none, as the sums would choose;
// the picture reads back whole.
TEST(PngEncoder, RepeatedRowsTakeTheFilterTheSumsWouldChoose)
{
    const int width = 40;
    QImage image(width, 7, QImage::Format_RGB888);
    image.fill(Qt::black);
    const auto paint = [&](int y, int shift) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = uchar(x * 7 + shift);
    };
    paint(2, 1);
    paint(3, 1); // as row 2
    paint(4, 1);
    image.scanLine(4)[width * 3 - 1] ^= 1; // as row 3 but for its last byte
    paint(6, 200);
    const QByteArray png = encodePng(image);
    EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB888), image);

    QByteArray stream;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    const qsizetype rowBytes = width * 3 + 1;
    std::vector<uchar> raw(size_t(rowBytes * image.height()));
    uLongf rawLength = uLongf(raw.size());
    ASSERT_EQ(
        uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())),
        Z_OK);
    ASSERT_EQ(rawLength, raw.size());
    const auto filterOf = [&](int y) { return int(raw[size_t(y * rowBytes)]); };
    EXPECT_EQ(filterOf(0), 0) << "zeros under the zeros before the picture";
    EXPECT_EQ(filterOf(1), 0) << "zeros as the row above";
    EXPECT_EQ(filterOf(3), 2) << "the row above again";
    EXPECT_NE(filterOf(4), 0) << "one byte apart: the sums choose";
    for (int y : {0, 1, 3})
        EXPECT_TRUE(std::all_of(raw.begin() + y * rowBytes + 1, raw.begin() + (y + 1) * rowBytes,
                                [](uchar b) { return b == 0; }))
            << "row " << y;
}
