// Pictures made from frames, frame after frame, whose pixels reuse the frame buffers' released mappings.
#pragma once

#include <QImage>

class QSize;

namespace qv::core {

// An image whose pixels, when they are large, come from the pool of released frame mappings and go back to it once
// the last copy of the image is gone; so a picture made every call skips the kernel's clearing of fresh pages, as
// frames do. The pixels start unset. A null image when the memory cannot be had.
QImage pooledImage(const QSize& size, QImage::Format format);

} // namespace qv::core
