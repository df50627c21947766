// PNG files from images, filtered and compressed in stripes on the parallel row loop.
#pragma once

#include <QByteArray>

#include <functional>

class QImage;

namespace qv::media {

// Levels 0..9, searched as deeply as zlib's of the same number; six is the default. Level one takes a fifth to a
// half of the time, but on rendered pictures its files are up to twice as large.
constexpr int kPngCompressionLevel = 6;

// 8-bit RGB or RGBA, or 16-bit for images deeper than 8 bits a channel; alpha is written when the image has an
// alpha channel, straight. The bytes do not depend on the thread count. Empty for a null image or out of memory.
QByteArray encodePng(const QImage& image, int level = kPngCompressionLevel);

// Writes row y of a picture as 8-bit RGB, width * 3 bytes, or straight RGBA, width * 4 bytes, into out; called from
// several threads at once.
using PngRows = std::function<void(int y, uchar* out)>;

// An 8-bit RGB PNG whose rows are made as the encoder reaches them, so that no whole 8-bit picture is held and each
// row is filtered while it is still in the cache. The bytes are encodePng's for the same picture.
QByteArray encodePngRgb8Rows(int width, int height, const PngRows& rows, int level = kPngCompressionLevel);
// The same for 8-bit straight RGBA rows.
QByteArray encodePngRgba8Rows(int width, int height, const PngRows& rows, int level = kPngCompressionLevel);

} // namespace qv::media
