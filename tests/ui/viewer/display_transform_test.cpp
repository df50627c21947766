/*
 * Tests the viewer's display transforms on premultiplied RGBA8888 bytes. displayImage picks one
 * channel or the straight colour and applies exposure in stops; unpremultiply rounds a
 * premultiplied byte back to straight; straightPixelColor reads one pixel as a straight colour;
 * and channelName labels the six channel modes. filled and bytesAt write and read raw bytes, so
 * the expected values are exact byte values rather than colours that have been through conversion.
 */
#include "ui/viewer/display_transform.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>

namespace display_transform_test {
namespace {

using namespace qv::ui;

using Bytes = std::array<int, 4>;

// Larger than one parallel chunk of rows, so every worker's rows are checked.
constexpr int kSide = 40;

QImage filled(const Bytes& pixel)
{
    // The premultiplied bytes are written directly, so callers supply byte values that are already
    // premultiplied.
    QImage image(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < kSide; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 4; ++c)
                line[4 * x + c] = uchar(pixel[c]);
    }
    return image;
}

Bytes bytesAt(const QImage& image, int x, int y)
{
    // Reads the four bytes in memory order: R, G, B, A for RGBA8888.
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(DisplayTransformTest, ChannelsAndExposureGiveTheShownBytes)
{
    const struct
    {
        const char* what;
        Bytes pixel;
        int channel;
        double exposure;
        Bytes expected;
    } cases[] = {
        {"+1 stop doubles linear mid grey", {128, 128, 128, 255}, ChannelRgb, 1, {176, 176, 176, 255}},
        {"+1 stop keeps white", {255, 255, 255, 255}, ChannelRgb, 1, {255, 255, 255, 255}},
        {"-10 stops darken white", {255, 255, 255, 255}, ChannelRed, -10, {3, 3, 3, 255}},
        {"-10 stops take 1 to black", {1, 1, 1, 255}, ChannelRgb, -10, {0, 0, 0, 255}},
        {"opaque red under Red", {255, 0, 0, 255}, ChannelRed, 0, {255, 255, 255, 255}},
        {"opaque red under Green", {255, 0, 0, 255}, ChannelGreen, 0, {0, 0, 0, 255}},
        {"Blue reads the third byte", {0, 0, 90, 255}, ChannelBlue, 0, {90, 90, 90, 255}},
        {"half red under RGB Straight", {64, 0, 0, 128}, ChannelRgbStraight, 0, {128, 0, 0, 255}},
        {"half red under Red: the premultiplied byte", {64, 0, 0, 128}, ChannelRed, 0, {64, 64, 64, 255}},
        {"Alpha ignores the exposure", {64, 0, 0, 128}, ChannelAlpha, 3, {128, 128, 128, 255}},
        {"transparent under RGB Straight is opaque black", {0, 0, 0, 0}, ChannelRgbStraight, 2, {0, 0, 0, 255}},
        // 128 straight becomes 176, then premultiplied again by 128: (176 * 128 + 127) / 255.
        {"exposure acts on the straight colour", {64, 0, 0, 128}, ChannelRgb, 1, {88, 0, 0, 128}},
        {"exposure under RGB Straight", {64, 0, 0, 128}, ChannelRgbStraight, 1, {176, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage shown = displayImage(filled(c.pixel), c.channel, c.exposure);
        ASSERT_EQ(shown.size(), QSize(kSide, kSide));
        EXPECT_EQ(shown.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(bytesAt(shown, 0, 0), c.expected);
        EXPECT_EQ(bytesAt(shown, kSide - 1, kSide - 1), c.expected);
        // Two corners and a pixel in a different row band check that every part of the image was
        // processed.
        EXPECT_EQ(bytesAt(shown, kSide / 2, kSide - 7), c.expected);
    }
}

TEST(DisplayTransformTest, RgbWithoutExposureSharesTheSource)
{
    const QImage source = filled({64, 0, 0, 128});
    // Exposures this close to zero count as none, so RGB returns the source's own pixel buffer.
    for (double exposure : {0.0, 0.0000005, -0.000001}) {
        const QImage shown = displayImage(source, ChannelRgb, exposure);
        EXPECT_EQ(shown.constBits(), source.constBits()) << exposure;
    }
    // 0.00001 is far enough from zero to produce a new buffer.
    EXPECT_NE(displayImage(source, ChannelRgb, 0.00001).constBits(), source.constBits());
    // A null image gives a null result for any channel.
    EXPECT_TRUE(displayImage(QImage(), ChannelRed, 2).isNull());
}

TEST(DisplayTransformTest, OtherFormatsAreConvertedFirst)
{
    QImage source(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgba(64, 0, 0, 128));
    source.setDevicePixelRatio(2);
    const QImage shown = displayImage(source, ChannelRed, 0);
    EXPECT_EQ(shown.format(), QImage::Format_RGBA8888_Premultiplied);
    // The conversion to RGBA8888 keeps the device pixel ratio.
    EXPECT_EQ(shown.devicePixelRatio(), 2);
    // qRgba(64, 0, 0, 128) in a premultiplied format keeps the bytes as given, so Red shows the
    // premultiplied 64.
    EXPECT_EQ(bytesAt(shown, 3, 30), (Bytes{64, 64, 64, 255}));
}

TEST(DisplayTransformTest, Unpremultiply)
{
    const struct
    {
        int value, alpha, expected;
    } cases[] = {{64, 128, 128}, {200, 100, 255}, {10, 0, 0}, {77, 255, 77}, {1, 3, 85}, {0, 17, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(unpremultiply(quint8(c.value), quint8(c.alpha)), c.expected) << c.value << " / " << c.alpha;
    // Every pair against the plain integer division.
    int wrong = 0;
    // Alpha 0 is left out of the exhaustive check, since it has its own rule and the formula would
    // divide by zero.
    for (int alpha = 1; alpha < 256; ++alpha)
        for (int value = 0; value < 256; ++value)
            wrong += unpremultiply(quint8(value), quint8(alpha)) != std::min(255, (value * 255 + alpha / 2) / alpha);
    EXPECT_EQ(wrong, 0);
}

TEST(DisplayTransformTest, StraightPixelColor)
{
    QImage image = filled({0, 0, 0, 0});
    image.scanLine(5)[4 * 7 + 0] = 64;
    image.scanLine(5)[4 * 7 + 1] = 32;
    image.scanLine(5)[4 * 7 + 3] = 128;
    // 64 and 32 at alpha 128 unpremultiply to 128 and 64, while alpha stays 128.
    EXPECT_EQ(straightPixelColor(image, 7, 5), QColor(128, 64, 0, 128));
    for (const QPoint outside : {QPoint(-1, 0), QPoint(0, -1), QPoint(kSide, 0), QPoint(0, kSide)})
        EXPECT_FALSE(straightPixelColor(image, outside.x(), outside.y()).isValid())
            << outside.x() << "," << outside.y();
    EXPECT_FALSE(straightPixelColor(QImage(), 0, 0).isValid());

    QImage other(4, 4, QImage::Format_ARGB32_Premultiplied);
    other.fill(qPremultiply(qRgba(200, 100, 0, 128)));
    // For formats other than RGBA8888 the result matches QImage::pixelColor.
    EXPECT_EQ(straightPixelColor(other, 1, 1), other.pixelColor(1, 1));
}

TEST(DisplayTransformTest, ChannelNames)
{
    const char* names[] = {"RGB", "Red", "Green", "Blue", "Alpha", "RGB Straight"};
    for (int channel = 0; channel < 6; ++channel)
        EXPECT_EQ(channelName(channel), QString::fromLatin1(names[channel]));
    EXPECT_TRUE(channelName(-1).isEmpty());
    // Indices outside 0 to 5 give an empty name.
    EXPECT_TRUE(channelName(6).isEmpty());
}

} // namespace
} // namespace display_transform_test
