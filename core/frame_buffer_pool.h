// The pool of released pixel mappings that large frame buffers reuse, and how it gives its memory back.
#pragma once

#include <cstddef>

namespace qv::core {

// Large frame buffers keep their pixel mappings in a pool when released, so the next frame of a similar size skips
// the page faults of a fresh one. The pool gives everything back to the system once no buffer has been asked of it
// for the idle delay, and whenever it is trimmed. Every function is safe from any thread.

// Unmaps every mapping the pool holds; buffers in use are untouched.
void trimFrameBufferPool();
// The bytes of the mappings the pool holds now.
std::size_t frameBufferPoolBytes();
// 2000 unless set; a value below 1 counts as 1.
int frameBufferPoolIdleMilliseconds();
void setFrameBufferPoolIdleMilliseconds(int milliseconds);
// False in builds where large buffers bypass the pool (under the address checker, which must see every block).
bool frameBufferPoolInUse();

// The most bytes of released mappings the pool keeps: its own cap (a sixteenth of the memory), or more while holds
// ask for more.
std::size_t frameBufferPoolCapBytes();

// The bytes of the large buffers' mappings handed out and not yet released: what frames and caches hold now.
std::size_t frameBufferBytesInUse();

// While it lives, the pool keeps at most that many bytes of released mappings, whatever its cap and the holds ask:
// a render to file bounds what sits idle beside its frames. The smallest live limit applies.
class FrameBufferPoolLimit
{
public:
    explicit FrameBufferPoolLimit(std::size_t bytes);
    ~FrameBufferPoolLimit();
    FrameBufferPoolLimit(const FrameBufferPoolLimit&) = delete;
    FrameBufferPoolLimit& operator=(const FrameBufferPoolLimit&) = delete;

private:
    std::size_t m_bytes;
};

// While it lives, the pool keeps at least that many bytes of released mappings (up to half the physical memory):
// a render sizes it to its frames in flight, whose buffers would otherwise be unmapped between frames and faulted
// in afresh. Holds add up; once the last ends, the pool gives back what lies above its own cap.
class FrameBufferPoolHold
{
public:
    explicit FrameBufferPoolHold(std::size_t bytes);
    ~FrameBufferPoolHold();
    FrameBufferPoolHold(const FrameBufferPoolHold&) = delete;
    FrameBufferPoolHold& operator=(const FrameBufferPoolHold&) = delete;

private:
    std::size_t m_bytes;
};

} // namespace qv::core
