// Steps of the tests that watch the frame buffer pool fill and empty.
#pragma once

#include "core/frame_buffer.h"
#include "core/frame_buffer_pool.h"

#include <vector>

namespace qv::test {

// For its lifetime the pool's idle trim stays out of the way (an hour), so only what a test does empties it.
struct LongFrameBufferPoolDelay
{
    LongFrameBufferPoolDelay() { qv::core::setFrameBufferPoolIdleMilliseconds(3600 * 1000); }
    ~LongFrameBufferPoolDelay() { qv::core::setFrameBufferPoolIdleMilliseconds(saved); }
    LongFrameBufferPoolDelay(const LongFrameBufferPoolDelay&) = delete;
    LongFrameBufferPoolDelay& operator=(const LongFrameBufferPoolDelay&) = delete;

    int saved = qv::core::frameBufferPoolIdleMilliseconds();
};

// Several frames written and alive at once, so each gets a mapping of its own, then all dropped into the pool.
inline void dropFramesIntoPool(int frames, int width = 1920, int height = 1080)
{
    std::vector<qv::core::FrameBuffer> alive;
    for (int i = 0; i < frames; ++i) {
        alive.emplace_back(width, height);
        alive.back().fill(1.0f, 0.5f, 0.25f, 1.0f);
    }
}

} // namespace qv::test
