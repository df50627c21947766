// Size limits for pictures read from files, shared by the image probe and the still reader.
#pragma once

#include <QSize>
#include <QString>

namespace qv::media::detail {

constexpr int kMaxImageSide = 16384;
constexpr qint64 kMaxImagePixels = qint64(1) << 28;

bool imageSizeAllowed(const QSize& size);
// The second argument of "Cannot read %1: %2" for a picture that is too large.
QString imageTooLargeText(const QSize& size);
// The size scaled down, keeping its shape, until it is allowed.
QSize cappedImageSize(const QSize& size);
// "1920 x 1080, PNG 16-bit + alpha".
QString imageDescription(const QSize& size, const QString& format, int bitDepth, bool hasAlpha);

} // namespace qv::media::detail
