#pragma once

#include "core/frame_buffer.h"

#include <QPoint>

namespace qv::render::detail {

// A layer image placed in the composition's pixel frame.
struct CompImage
{
    core::FrameBuffer image;
    // The image's top-left pixel in the frame shared by every image of one render.
    QPoint origin;
    // Set by the render job and handed to blendInto as an argument; the primitives never read it.
    float opacity = 1.0f;

    bool isEmpty() const { return image.isNull(); }
};

} // namespace qv::render::detail
