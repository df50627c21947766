// PNG files from images, filtered and compressed in stripes on the parallel row loop.
#pragma once

#include <QByteArray>

class QImage;

namespace qv::media {

// Levels 0..9, searched as deeply as zlib's of the same number; six is the default. The lower ones take up to half
// the time, but on rendered pictures their files are up to twice as large.
constexpr int kPngCompressionLevel = 6;

// 8-bit RGB or RGBA, or 16-bit for images deeper than 8 bits a channel; alpha is written when the image has an
// alpha channel, straight. The bytes do not depend on the thread count. Empty for a null image or out of memory.
QByteArray encodePng(const QImage& image, int level = kPngCompressionLevel);

} // namespace qv::media
