/*
 * Checks still-image and SVG files and describes them without keeping the pixels. probeImage first
 * runs the shared footage file check. It then reads an SVG's default size through QSvgRenderer, or
 * asks QImageReader for the header and decodes the whole picture only when the header does not
 * give both size and pixel format. The size limits are applied before any full decode, so an
 * oversized picture is refused while it is still cheap to do so.
 */
#include "media/image_probe.h"

#include "media/file_checks_p.h"
#include "media/image_limits_p.h"
#include "media/media_kind.h"
#include "media/media_text_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qv::media {

namespace detail {

bool imageSizeAllowed(const QSize& size)
{
    // All tests must hold: each side must be 1..16384 and the area at most 2^28. So 16384 x 16384,
    // which is exactly 2^28, passes, but 16384 x 16385 fails on its side.
    return size.width() >= 1 && size.height() >= 1 && size.width() <= kMaxImageSide && size.height() <= kMaxImageSide &&
           qint64(size.width()) * size.height() <= kMaxImagePixels;
}

QString imageTooLargeText(const QSize& size)
{
    return QCoreApplication::translate("qv::media", "the picture is too large (%1 x %2 pixels)")
        .arg(size.width())
        .arg(size.height());
}

QSize cappedImageSize(const QSize& size)
{
    if (size.isEmpty() || imageSizeAllowed(size))
        return size;
    const double w = size.width(), h = size.height();
    // One factor scales both sides, so the shape is kept, and the smaller of the side and area
    // factors wins. For 20000 x 10000 the side factor is 0.8192 and the area factor about 1.16,
    // giving 16384 x 8192. An empty size is returned unchanged above.
    double k = std::min(kMaxImageSide / w, kMaxImageSide / h);
    k = std::min(k, std::sqrt(double(kMaxImagePixels) / (w * h)));
    QSize capped(std::clamp(int(std::floor(w * k)), 1, kMaxImageSide),
                 std::clamp(int(std::floor(h * k)), 1, kMaxImageSide));
    return capped;
}

QString imageDescription(const QSize& size, const QString& format, int bitDepth, bool hasAlpha)
{
    // The depth text appears only above 8 bits and the alpha text only when set, so an 8-bit JPEG
    // reads "4000 x 3000, JPEG".
    return QStringLiteral("%1 x %2, %3%4%5")
        .arg(size.width())
        .arg(size.height())
        .arg(format.toUpper(), bitDepth > 8 ? QStringLiteral(" %1-bit").arg(bitDepth) : QString(),
             hasAlpha ? QStringLiteral(" + alpha") : QString());
}

} // namespace detail

namespace {

using detail::tr;

// Reports 16 for 16-bit grey, for formats whose red channel has more than 8 bits, and for any
// format deeper than 32 bits per pixel. Everything else counts as 8.
int bitDepthOf(QImage::Format format)
{
    if (format == QImage::Format_Grayscale16)
        return 16;
    if (QImage::toPixelFormat(format).redSize() > 8)
        return 16;
    return QImage(1, 1, format).depth() > 32 ? 16 : 8;
}

} // namespace

QSize reducedSize(const QSize& size, int divisor)
{
    if (!size.isValid())
        return size;
    const int d = divisor >= 2 ? divisor : 1;
    // Adding d - 1 before dividing rounds up: 1921 at divisor 4 gives 481, and 1920 x 1080 gives
    // 480 x 270.
    return QSize(std::max(1, int((qint64(size.width()) + d - 1) / d)),
                 std::max(1, int((qint64(size.height()) + d - 1) / d)));
}

void ensureImageAllocationLimit()
{
    // Sizes are checked before reading, so the limit only needs room for the largest picture allowed
    // (2^28 pixels of 8-bit RGBA); Qt refuses anything beyond it.
    static std::once_flag once;
    // The limit is given in megabytes: 1024 covers 2^28 pixels at 4 bytes each.
    std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

ImageInfo probeImage(const QString& path)
{
    ImageInfo info;
    info.error = detail::footageFileError(path);
    if (!info.error.isEmpty())
        return info;
    const QFileInfo file(path);

    if (isSvgPath(path)) {
        const QSvgRenderer renderer(path);
        if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
            info.error = tr("%1 is not a valid SVG file.").arg(file.fileName());
            return info;
        }
        info.size = renderer.defaultSize();
        // SVG always reports alpha and keeps the default bit depth of 8.
        info.hasAlpha = true;
        info.isVector = true;
        info.format = QStringLiteral("svg");
        info.description = detail::imageDescription(info.size, info.format, info.bitDepth, info.hasAlpha);
        return info;
    }

    ensureImageAllocationLimit();
    QImageReader reader(path, QByteArray());
    // With no format given, the reader picks the decoder from the file's content.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        info.error = tr("Cannot read %1: %2").arg(file.fileName(), reader.errorString());
        return info;
    }
    info.format = QString::fromLatin1(reader.format());
    QSize size = reader.size();
    QImage::Format format = reader.imageFormat();
    if (size.isValid() && format != QImage::Format_Invalid) {
        if (!detail::imageSizeAllowed(size)) {
            info.error = tr("Cannot read %1: %2").arg(file.fileName(), detail::imageTooLargeText(size));
            return info;
        }
        // With auto-transform on, a header size comes before rotation, so a 90-degree orientation
        // swaps it here. An image decoded below already has the orientation applied.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
    } else {
        // When only the size is known, it is still checked before the decode, so a huge picture is
        // never allocated.
        if (size.isValid() && !detail::imageSizeAllowed(size)) {
            info.error = tr("Cannot read %1: %2").arg(file.fileName(), detail::imageTooLargeText(size));
            return info;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            info.error = tr("Cannot read %1: %2").arg(file.fileName(), reader.errorString());
            return info;
        }
        size = image.size();
        format = image.format();
    }
    info.size = size;
    info.bitDepth = bitDepthOf(format);
    info.hasAlpha = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    info.description = detail::imageDescription(info.size, info.format, info.bitDepth, info.hasAlpha);
    return info;
}

} // namespace qv::media
