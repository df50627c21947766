/*
 * Builds the viewer's display picture from a rendered frame. The source is brought to
 * premultiplied RGBA8888 so bytes run R, G, B, A. A 256-entry exposure table is built once, and
 * transformRow maps every row through it for the chosen channel. The pixel loops, the single-pixel
 * colour probe and the exported unpremultiply all share straight, so they round alike.
 */
#include "ui/viewer/display_transform.h"

#include "core/parallel_rows.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::ui {

namespace {

using Table = std::array<uchar, 256>;

// Any exposure within 1e-6 stops of zero counts as none, both for the identity table and for
// displayImage's early return.
bool isZeroExposure(double stops)
{
    return std::abs(stops) <= 1e-6;
}

// floor(2^32 / a) + 1: multiplying by it and shifting 32 divides every numerator below 2^16 by a exactly, a good
// deal faster than a division per channel.
constexpr std::array<quint64, 256> kReciprocals = [] {
    std::array<quint64, 256> table{};
    for (quint64 a = 1; a < 256; ++a)
        table[a] = (quint64(1) << 32) / a + 1;
    return table;
}();

// Inline here so the pixel loops do not call through the exported function.
inline quint8 straight(quint8 value, quint8 alpha)
{
    if (alpha == 0)
        return 0;
    if (alpha == 255)
        return value;
    // Adding alpha / 2 rounds to nearest. For value 64 at alpha 128, 16320 + 64 = 16384, and 16384
    // / 128 = 128. The min caps the result at 255 when a value exceeds its alpha.
    const quint64 numerator = quint32(value) * 255 + alpha / 2;
    return quint8(std::min<quint64>(255, (numerator * kReciprocals[alpha]) >> 32));
}

// The exposure acts on linear light: decode sRGB, scale, encode. Zero stops gives the identity, so the loops below
// need no second path for it.
Table exposureTable(double stops)
{
    Table table;
    if (isZeroExposure(stops)) {
        for (int j = 0; j < 256; ++j)
            table[j] = uchar(j);
        return table;
    }
    // Each stop doubles linear light: at 1 stop, byte 128 decodes to about 0.216, doubles to about
    // 0.432 and re-encodes to about 176. Linear values above 1 are clipped before encoding, so
    // highlights saturate.
    const double gain = std::exp2(stops);
    for (int j = 0; j < 256; ++j) {
        const double v = j / 255.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        const double l = std::min(1.0, linear * gain);
        const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
        table[j] = uchar(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
    }
    return table;
}

void transformRow(const uchar* in, uchar* out, int width, int channel, const Table& t)
{
    switch (channel) {
    case ChannelRed:
    case ChannelGreen:
    case ChannelBlue: {
        // Red, Green and Blue sit at offsets 0, 1 and 2. The channel is read premultiplied, passed
        // through the table and shown as opaque grey.
        const int offset = channel - ChannelRed;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const uchar v = t[in[offset]];
            out[0] = v;
            out[1] = v;
            out[2] = v;
            out[3] = 255;
        }
        break;
    }
    // Alpha shows as opaque grey and bypasses the exposure table.
    case ChannelAlpha:
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[3];
            out[1] = in[3];
            out[2] = in[3];
            out[3] = 255;
        }
        break;
    case ChannelRgbStraight:
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const quint8 a = in[3];
            out[0] = t[straight(in[0], a)];
            out[1] = t[straight(in[1], a)];
            out[2] = t[straight(in[2], a)];
            out[3] = 255;
        }
        break;
    default:
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const quint8 a = in[3];
            if (a == 255) {
                // (T * 255 + 127) / 255 is T itself: opaque pixels, the usual ones, skip the divisions.
                out[0] = t[in[0]];
                out[1] = t[in[1]];
                out[2] = t[in[2]];
            } else {
                // For plain RGB, each channel is unpremultiplied, exposed, then premultiplied
                // again with rounding, so the output stays valid premultiplied data carrying the
                // source alpha.
                for (int c = 0; c < 3; ++c)
                    out[c] = uchar((t[straight(in[c], a)] * a + 127) / 255);
            }
            out[3] = a;
        }
        break;
    }
}

} // namespace

QImage displayImage(const QImage& source, int channel, double exposureStops)
{
    // Values the viewer never sets show as plain RGB.
    if (channel < ChannelRgb || channel > ChannelRgbStraight)
        channel = ChannelRgb;
    // Plain RGB at zero exposure would map every byte to itself, so the source is handed back
    // uncopied. A null source comes back unchanged for any channel.
    if (source.isNull() || (channel == ChannelRgb && isZeroExposure(exposureStops)))
        return source;
    constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
    const QImage work = source.format() == format ? source : source.convertToFormat(format);
    const Table table = exposureTable(exposureStops);
    QImage result(work.size(), format);
    // An allocation failure gives a null result, which is returned before any row is touched.
    if (result.isNull())
        return result;
    result.setDevicePixelRatio(work.devicePixelRatio());

    const uchar* from = work.constBits();
    const qsizetype fromStride = work.bytesPerLine();
    uchar* to = result.bits();
    const qsizetype toStride = result.bytesPerLine();
    const int width = work.width();
    // Rows are independent: each call writes only rows begin to end - 1 of result and reads work
    // and the shared table.
    core::parallelRows(work.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            transformRow(from + y * fromStride, to + y * toStride, width, channel, table);
    });
    return result;
}

QColor straightPixelColor(const QImage& image, int x, int y)
{
    if (image.isNull() || !image.valid(x, y))
        return {};
    // Only premultiplied RGBA8888 is unpacked by hand, with displayImage's rounding; other formats
    // are left to QImage::pixelColor.
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        return image.pixelColor(x, y);
    const uchar* pixel = image.constScanLine(y) + 4 * x;
    const quint8 a = pixel[3];
    return QColor(straight(pixel[0], a), straight(pixel[1], a), straight(pixel[2], a), a);
}

quint8 unpremultiply(quint8 value, quint8 alpha)
{
    return straight(value, alpha);
}

QString channelName(int channel)
{
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("qv::ui::ViewerWidget", "RGB"),   QT_TRANSLATE_NOOP("qv::ui::ViewerWidget", "Red"),
        QT_TRANSLATE_NOOP("qv::ui::ViewerWidget", "Green"), QT_TRANSLATE_NOOP("qv::ui::ViewerWidget", "Blue"),
        QT_TRANSLATE_NOOP("qv::ui::ViewerWidget", "Alpha"), QT_TRANSLATE_NOOP("qv::ui::ViewerWidget", "RGB Straight"),
    };
    if (channel < ChannelRgb || channel > ChannelRgbStraight)
        return {};
    // QT_TRANSLATE_NOOP only marks the names for extraction, so the run-time lookup must use the
    // same context string.
    return QCoreApplication::translate("qv::ui::ViewerWidget", names[channel]);
}

} // namespace qv::ui
