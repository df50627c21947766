#pragma once

// Resampling a picture through a 2D transform into the composition frame.

#include <atomic>

class QRect;
class QSize;
class QTransform;

namespace qv::core {
class FrameBuffer;
}

namespace qv::render::detail {

struct CompImage;

// The source mapped through transform, cut to clip (destination pixels); fills image and origin only. An exact
// integer translation shares or copies pixels without resampling. The cancel flag is read once per row.
CompImage transformImage(const core::FrameBuffer& source, const QTransform& transform, const QRect& clip,
                         const std::atomic<bool>* cancel);

// The destination pixels a source of that size can touch through the transform.
QRect transformedBounds(const QSize& size, const QTransform& transform);

} // namespace qv::render::detail
