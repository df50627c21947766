// Still-image and SVG headers, and the picture size at a resolution divisor.
#pragma once

#include <QSize>
#include <QString>

namespace qv::media {

struct ImageInfo
{
    QSize size;            // after the file's orientation; the default size for SVG
    int bitDepth = 8;      // 8 or 16
    bool hasAlpha = false; // always true for SVG
    bool isVector = false;
    QString format;      // "svg", "png", "jpeg", …
    QString description; // "1920 x 1080, PNG 16-bit + alpha"
    QString error;       // empty on success
};

// Reads the header only when the reader can tell the size and format from it.
ImageInfo probeImage(const QString& path);
// Each side divided by the divisor, rounded up, at least 1; a divisor below 2 keeps the size.
QSize reducedSize(const QSize& size, int divisor);
// Once per process, before any QImageReader reads footage.
void ensureImageAllocationLimit();

} // namespace qv::media
