#pragma once

// Premultiplied colours and one-colour buffers that the renderer's tests share. Header-only, like the pixel checks.
#include "core/frame_buffer.h"
#include "support/pixel_checks.h"

namespace qv::test {

inline constexpr Rgba kClear{0, 0, 0, 0};
inline constexpr Rgba kRed{1, 0, 0, 1};
inline constexpr Rgba kBlue{0, 0, 1, 1};

// Every pixel the same premultiplied value.
inline core::FrameBuffer filled(int width, int height, const Rgba& p)
{
    core::FrameBuffer buffer(width, height);
    buffer.fill(p[0], p[1], p[2], p[3]);
    return buffer;
}

} // namespace qv::test
