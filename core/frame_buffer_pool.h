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

} // namespace qv::core
