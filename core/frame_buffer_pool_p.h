// What the frame buffer asks of its mapping pool.
#pragma once

#include <cstddef>
#include <utility>

namespace qv::core::detail {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMapLargeBlocks = false; // keep every block visible to the address checker
#else
inline constexpr bool kMapLargeBlocks = true;
#endif

// The size a mapping for that many bytes is made with: one of the classes the pool matches requests by.
std::size_t mappedSize(std::size_t bytes) noexcept;
// A held mapping of at least that many bytes and its mapped size, or null. Every call, hit or miss, counts as use.
std::pair<void*, std::size_t> takePooledMapping(std::size_t bytes) noexcept;
// Keeps a mapping nobody references for a later take, or unmaps it when it does not fit.
void givePooledMapping(void* memory, std::size_t mappedBytes) noexcept;

// A large block that is not mapped (the address checker's builds) still counts as in use: positive when it is
// handed out, negative when it goes.
void countUnmappedBlock(std::ptrdiff_t bytes) noexcept;

// Blocks from this size on (a 128 x 128 frame) are mapped directly and go round the pool: the allocator would give
// many of them back to the kernel and fault them in again on the next frame.
inline constexpr std::size_t kMapThreshold = std::size_t(256) << 10;
// A fresh mapping for that many bytes: zero pages that cost nothing until written, huge pages where the kernel
// offers them. Its mapped size, or null when the system has no memory to map.
std::pair<void*, std::size_t> mapFreshMapping(std::size_t bytes) noexcept;

} // namespace qv::core::detail
