#include "core/frame_buffer_limits.h"

#include <climits>
#include <cstddef>
#include <limits>

namespace qv::core {

qint64 frameBufferBytes(qint64 width, qint64 height)
{
    // The same bounds FrameBuffer's allocation keeps: int sides, and a pixel count whose float offsets fit.
    constexpr qint64 kBytesPerPixel = 4 * qint64(sizeof(float));
    if (width <= 0 || height <= 0)
        return 0;
    if (width > INT_MAX || height > INT_MAX)
        return -1;
    const quint64 pixels = quint64(width) * quint64(height);
    if (pixels > quint64(std::numeric_limits<std::ptrdiff_t>::max()) / kBytesPerPixel)
        return -1;
    return qint64(pixels) * kBytesPerPixel;
}

} // namespace qv::core
