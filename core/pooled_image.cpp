/*
 * Builds QImages whose pixels live in pool mappings: large images take a released mapping or map a
 * fresh one, and QImage's cleanup callback gives the mapping back to the pool once the last image
 * sharing it is gone. Small images, address-checker builds and sizes qsizetype cannot hold use
 * QImage's own allocation.
 */
#include "core/pooled_image.h"

#include "core/frame_buffer_pool_p.h"

#include <QSize>

#include <cstdint>
#include <limits>
#include <new>
#include <tuple>

namespace qv::core {

namespace {

struct Mapping
{
    void* memory;
    std::size_t bytes;
};

void giveBack(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    detail::givePooledMapping(mapping->memory, mapping->bytes);
    delete mapping;
}

} // namespace

QImage pooledImage(const QSize& size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    // Rows padded to 32 bits, as QImage pads its own.
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // For example, 100 pixels at 24 bits give (2400 + 31) / 32 * 4 = 300 bytes per line.
    const std::uint64_t bytesPerLine = (std::uint64_t(size.width()) * std::uint64_t(depth) + 31) / 32 * 4;
    const std::uint64_t bytes = bytesPerLine * std::uint64_t(size.height());
    if (!detail::kMapLargeBlocks || bytes < detail::kMapThreshold ||
        bytes > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return QImage(size, format);
    auto [memory, mapped] = detail::takePooledMapping(std::size_t(bytes));
    if (!memory)
        std::tie(memory, mapped) = detail::mapFreshMapping(std::size_t(bytes));
    if (!memory)
        return QImage();
    // The cleanup callback gets only this record, so it must carry the mapped size that munmap
    // needs.
    auto* mapping = new (std::nothrow) Mapping{memory, mapped};
    if (!mapping) {
        detail::givePooledMapping(memory, mapped);
        return QImage();
    }
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(bytesPerLine), format, giveBack,
                 mapping);
    // A null image leaves the mapping with this function, so it is given back here.
    if (image.isNull())
        giveBack(mapping);
    return image;
}

} // namespace qv::core
