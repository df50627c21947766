/*
 * Turns one still file into a footage frame. decodeStill first checks the file, then hands SVG
 * paths to decodeSvg and every other path to decodeRaster; both fill the same FrameResult with
 * either an error or a frame at frameIndex 0. The SVG path rasterises the drawing with QPainter at
 * the target size, or at the divided default size, kept within the picture limits. The raster path
 * lets QImageReader pick the format from the content, checks the announced size before decoding,
 * and scales the decoded frame to the wanted size afterwards.
 */
#include "media/still_decoder.h"

#include "media/file_checks_p.h"
#include "media/image_limits_p.h"
#include "media/image_probe.h"
#include "media/media_kind.h"
#include "media/media_text_p.h"
#include "media/pixel_conversions.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace qv::media {

namespace {

using detail::tr;

void decodeSvg(const QString& path, const ReadOptions& options, const QSize& target, FrameResult& result)
{
    const QString name = QFileInfo(path).fileName();
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        result.error = tr("%1 is not a valid SVG file.").arg(name);
        return;
    }
    // An invalid or empty target falls back to the drawing's default size reduced by the divisor.
    QSize size = target.isValid() && !target.isEmpty() ? target : reducedSize(renderer.defaultSize(), options.divisor);
    // A drawing may announce any size: its raster keeps within the limits of read pictures.
    size = detail::cappedImageSize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        result.error = tr("%1 is too large to rasterise.").arg(name);
        return;
    }
    // A new QImage holds uninitialised pixels, so it is cleared to transparent and parts the
    // drawing leaves untouched stay clear.
    image.fill(Qt::transparent);
    {
        // The painter sits in its own scope so that it has ended before the image is read or
        // replaced below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    // Alpha mode 0 flattens the drawing onto black through an opaque RGB32 image. Any other mode
    // keeps the premultiplied alpha.
    if (options.alphaMode == 0) {
        QImage flat(size, QImage::Format_RGB32);
        if (flat.isNull()) {
            result.error = tr("%1 is too large to rasterise.").arg(name);
            return;
        }
        flat.fill(Qt::black);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    result.frame = core::FrameBuffer::fromImage(image);
    if (result.frame.isNull()) {
        result.error = tr("%1 is too large to rasterise.").arg(name);
        return;
    }
    result.frameIndex = 0;
}

void decodeRaster(const QString& path, const ReadOptions& options, const QSize& target, FrameResult& result)
{
    const QString name = QFileInfo(path).fileName();
    ensureImageAllocationLimit();
    // An empty format hint together with setDecideFormatFromContent makes the reader identify the
    // file by its bytes rather than its suffix. Auto-transform applies the orientation stored in
    // the file.
    QImageReader reader(path, QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    // size() comes from the header alone. When it is invalid the handler cannot tell the size in
    // advance, and the limit check is skipped.
    QSize source = reader.size();
    if (source.isValid() && !detail::imageSizeAllowed(source)) {
        result.error = tr("Cannot read %1: %2").arg(name, detail::imageTooLargeText(source));
        return;
    }
    // A 90-degree turn swaps the delivered width and height, so source is transposed to match what
    // read() returns. Because the scaled size applies before the turn, wanted is transposed back
    // when it is set.
    const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    if (source.isValid() && turned)
        source.transpose();

    QSize wanted;
    if (target.isValid() && !target.isEmpty())
        wanted = target;
    else if (source.isValid() && options.divisor > 1)
        wanted = reducedSize(source, options.divisor);

    const QByteArray format = reader.format().toLower();
    // JPEG decoding reduces only when it at least halves each way. For example, 1000x750 from
    // 4000x3000 qualifies, since 2000>=1000 and 1500>=750, but 2500x1900 from the same source does
    // not.
    if ((format == "jpeg" || format == "jpg") && wanted.isValid() && source.isValid() &&
        source.width() / 2 >= wanted.width() && source.height() / 2 >= wanted.height())
        reader.setScaledSize(turned ? wanted.transposed() : wanted);

    const QImage image = reader.read();
    if (image.isNull()) {
        result.error = tr("Cannot read %1: %2").arg(name, reader.errorString());
        return;
    }
    core::FrameBuffer frame =
        px::imageToFrame(image, px::AlphaSpec(options.alphaMode, options.matte, image.hasAlphaChannel()));
    // When the source size was unknown in advance, the divisor is applied to the decoded frame's
    // size instead.
    if (!wanted.isValid() && options.divisor > 1 && !frame.isNull())
        wanted = reducedSize(frame.size(), options.divisor);
    // Scales whenever the decoded frame differs from the wanted size. This covers every non-JPEG
    // read and every JPEG reduced by less than half.
    if (wanted.isValid() && !frame.isNull() && wanted != frame.size())
        frame = frame.scaled(wanted.width(), wanted.height());
    if (frame.isNull()) {
        result.error = tr("Cannot read %1.").arg(name);
        return;
    }
    result.frame = frame;
    result.frameIndex = 0;
}

} // namespace

FrameResult decodeStill(const QString& path, const ReadOptions& options, const QSize& target)
{
    FrameResult result;
    // Any error from footageFileError ends the read before either decoder runs.
    result.error = detail::footageFileError(path);
    if (!result.error.isEmpty())
        return result;
    if (isSvgPath(path))
        decodeSvg(path, options, target, result);
    else
        decodeRaster(path, options, target, result);
    return result;
}

} // namespace qv::media
