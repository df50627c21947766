#include "core/frame_buffer_pool.h"
#include "core/frame_buffer_pool_p.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace qv::core {

namespace {

using Clock = std::chrono::steady_clock;

// Released mappings kept for later blocks: a cold frame would otherwise fault in every page of every
// plane again, and the kernel zero them first. Only blocks nobody references enter it. A request takes
// the smallest block that holds it, unless even that one is more than half again as large as the
// request's class. Newest last; the oldest go first when the slots or the byte cap run out.
//
// At rest the pool would keep up to its cap for good, so a thread of its own empties it once no take has come for
// the idle delay. Takes only note the time under the lock they hold anyway; the thread sleeps without a timeout
// while the pool is empty and is woken by the give that fills it again, else it wakes about once per idle delay.
std::size_t physicalBytes() noexcept
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
}

std::size_t byteCapFor(std::size_t physical) noexcept
{
    return std::clamp(physical / 16, std::size_t(384) << 20, std::size_t(4) << 30);
}

struct MappingPool
{
    // Enough for a render's frames in flight at 2160p with their layer buffers beside them.
    static constexpr int kSlots = 128;
    // A sixteenth of the physical memory, at least 384 MB and at most 4 GB: a render with several 2160p frames in
    // flight cycles through far more than a fixed few hundred megabytes, and each miss faults in fresh pages.
    const std::size_t physical = physicalBytes();
    const std::size_t byteCap = byteCapFor(physical);

    std::mutex mutex;
    void* memory[kSlots] = {};
    std::size_t bytes[kSlots] = {};
    int count = 0;
    std::size_t held = 0;
    std::size_t heldFor = 0; // the sum of the live holds
    // The live limits, smallest first; while there is one, the pool keeps no more than the smallest.
    std::multiset<std::size_t> limits;
    // Bytes of the mappings handed out and not yet given back.
    std::atomic<std::size_t> inUse{0};

    Clock::time_point lastTake;
    Clock::duration idleDelay = std::chrono::milliseconds(2000);
    std::condition_variable wake;
    bool trimmerStarted = false;
    // The trimmer waits for a give; set only while it sleeps on an empty pool.
    bool trimmerWantsGive = false;

    std::pair<void*, std::size_t> take(std::size_t size) noexcept
    {
        const std::size_t sizeClass = detail::mappedSize(size);
        const std::size_t limit = sizeClass + sizeClass / 2;
        const Clock::time_point now = Clock::now();
        const std::lock_guard lock(mutex);
        lastTake = now;
        int best = -1;
        for (int i = count - 1; i >= 0; --i) {
            if (bytes[i] >= size && bytes[i] <= limit && (best < 0 || bytes[i] < bytes[best]))
                best = i;
        }
        if (best < 0)
            return {nullptr, 0};
        const std::pair<void*, std::size_t> found{memory[best], bytes[best]};
        removeAt(best);
        inUse.fetch_add(found.second, std::memory_order_relaxed);
        return found;
    }

    // With the lock held.
    std::size_t cap() const noexcept
    {
        const std::size_t wanted = std::max(byteCap, std::min(heldFor, physical / 2));
        return limits.empty() ? wanted : std::min(wanted, *limits.begin());
    }

    void give(void* pixels, std::size_t size) noexcept
    {
        void* evicted[kSlots];
        std::size_t evictedBytes[kSlots];
        int evictedCount = 0;
        bool startTrimmer = false;
        bool wakeTrimmer = false;
        inUse.fetch_sub(size, std::memory_order_relaxed);
        {
            const std::lock_guard lock(mutex);
            const std::size_t limit = cap();
            if (size > limit) {
                evicted[evictedCount] = pixels;
                evictedBytes[evictedCount++] = size;
                pixels = nullptr;
            }
            while (pixels && count > 0 && (count == kSlots || held + size > limit)) {
                evicted[evictedCount] = memory[0];
                evictedBytes[evictedCount++] = bytes[0];
                removeAt(0);
            }
            if (pixels) {
                memory[count] = pixels;
                bytes[count++] = size;
                held += size;
                startTrimmer = !trimmerStarted;
                trimmerStarted = true;
                wakeTrimmer = trimmerWantsGive;
            }
        }
        if (startTrimmer)
            startTrimmerThread();
        else if (wakeTrimmer)
            wake.notify_one();
        // Unmapping is slow; other threads need not wait for it.
        unmapAll(evicted, evictedBytes, evictedCount);
    }

    void trim() noexcept
    {
        void* doomed[kSlots];
        std::size_t doomedBytes[kSlots];
        int doomedCount = 0;
        {
            const std::lock_guard lock(mutex);
            doomedCount = takeAll(doomed, doomedBytes);
        }
        unmapAll(doomed, doomedBytes, doomedCount);
    }

    void changeLimit(std::size_t limit, bool add) noexcept
    {
        void* evicted[kSlots];
        std::size_t evictedBytes[kSlots];
        int evictedCount = 0;
        {
            const std::lock_guard lock(mutex);
            // The set's nodes are the only allocation; a limit that cannot be noted is not applied.
            try {
                if (add)
                    limits.insert(limit);
                else if (const auto found = limits.find(limit); found != limits.end())
                    limits.erase(found);
            } catch (...) {
            }
            while (count > 0 && held > cap()) {
                evicted[evictedCount] = memory[0];
                evictedBytes[evictedCount++] = bytes[0];
                removeAt(0);
            }
        }
        unmapAll(evicted, evictedBytes, evictedCount);
    }

    void changeHold(std::size_t add, std::size_t remove) noexcept
    {
        void* evicted[kSlots];
        std::size_t evictedBytes[kSlots];
        int evictedCount = 0;
        {
            const std::lock_guard lock(mutex);
            heldFor = heldFor + add - std::min(remove, heldFor + add);
            // The oldest go first, as when a give overflows.
            while (count > 0 && held > cap()) {
                evicted[evictedCount] = memory[0];
                evictedBytes[evictedCount++] = bytes[0];
                removeAt(0);
            }
        }
        unmapAll(evicted, evictedBytes, evictedCount);
    }

    std::size_t currentCap() noexcept
    {
        const std::lock_guard lock(mutex);
        return cap();
    }

    std::size_t heldBytes() noexcept
    {
        const std::lock_guard lock(mutex);
        return held;
    }

    void setIdleDelay(Clock::duration delay) noexcept
    {
        {
            const std::lock_guard lock(mutex);
            idleDelay = delay;
        }
        // A sleeping trimmer counts from the new delay.
        wake.notify_one();
    }

    Clock::duration currentIdleDelay() noexcept
    {
        const std::lock_guard lock(mutex);
        return idleDelay;
    }

private:
    void removeAt(int i) noexcept
    {
        held -= bytes[i];
        for (int k = i + 1; k < count; ++k) {
            memory[k - 1] = memory[k];
            bytes[k - 1] = bytes[k];
        }
        --count;
    }

    // With the lock held: moves every mapping out into the arrays and returns how many.
    int takeAll(void** out, std::size_t* outBytes) noexcept
    {
        const int taken = count;
        std::copy(memory, memory + count, out);
        std::copy(bytes, bytes + count, outBytes);
        count = 0;
        held = 0;
        return taken;
    }

    static void unmapAll(void* const* mappings, const std::size_t* sizes, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            ::munmap(mappings[i], sizes[i]);
    }

    void startTrimmerThread() noexcept
    {
        // Without the thread the pool still works; it is then emptied only by explicit trims.
        try {
            std::thread([this] { trimWhenIdle(); }).detach();
        } catch (...) {
        }
    }

    [[noreturn]] void trimWhenIdle() noexcept
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (count == 0) {
                trimmerWantsGive = true;
                wake.wait(lock, [this] { return count > 0; });
                trimmerWantsGive = false;
                continue;
            }
            const Clock::time_point due = lastTake + idleDelay;
            if (Clock::now() < due) {
                wake.wait_until(lock, due);
                continue;
            }
            void* doomed[kSlots];
            std::size_t doomedBytes[kSlots];
            const int doomedCount = takeAll(doomed, doomedBytes);
            lock.unlock();
            unmapAll(doomed, doomedBytes, doomedCount);
            lock.lock();
        }
    }
};

// Never destroyed: buffers held by other static objects may be released after exit starts, and the trimmer thread
// may still be asleep in it.
MappingPool& mappingPool()
{
    static MappingPool* pool = new MappingPool;
    return *pool;
}

} // namespace

namespace detail {

// Mapped sizes are rounded up to classes about an eighth of a power of two apart (whole huge pages
// from 2 MB on), so a released block can serve the next request of a similar size.
std::size_t mappedSize(std::size_t bytes) noexcept
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t step = std::max(std::bit_floor(bytes) / 8, bytes >= kHugePage ? kHugePage : std::size_t(4096));
    return (bytes + step - 1) / step * step;
}

std::pair<void*, std::size_t> takePooledMapping(std::size_t bytes) noexcept
{
    return mappingPool().take(bytes);
}

void givePooledMapping(void* memory, std::size_t mappedBytes) noexcept
{
    mappingPool().give(memory, mappedBytes);
}

std::pair<void*, std::size_t> mapFreshMapping(std::size_t bytes) noexcept
{
    const std::size_t mappedBytes = mappedSize(bytes);
    void* memory = ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return {nullptr, 0};
    // Huge pages, where the kernel offers them, cut the page faults of a new frame about 500-fold.
    ::madvise(memory, mappedBytes, MADV_HUGEPAGE);
    mappingPool().inUse.fetch_add(mappedBytes, std::memory_order_relaxed);
    return {memory, mappedBytes};
}

} // namespace detail

void trimFrameBufferPool()
{
    mappingPool().trim();
}

std::size_t frameBufferPoolBytes()
{
    return mappingPool().heldBytes();
}

int frameBufferPoolIdleMilliseconds()
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(mappingPool().currentIdleDelay()).count());
}

void setFrameBufferPoolIdleMilliseconds(int milliseconds)
{
    mappingPool().setIdleDelay(std::chrono::milliseconds(std::max(milliseconds, 1)));
}

bool frameBufferPoolInUse()
{
    return detail::kMapLargeBlocks;
}

std::size_t frameBufferPoolCapBytes()
{
    return mappingPool().currentCap();
}

void detail::countUnmappedBlock(std::ptrdiff_t bytes) noexcept
{
    mappingPool().inUse.fetch_add(std::size_t(bytes), std::memory_order_relaxed);
}

std::size_t frameBufferBytesInUse()
{
    return mappingPool().inUse.load(std::memory_order_relaxed);
}

FrameBufferPoolLimit::FrameBufferPoolLimit(std::size_t bytes) : m_bytes(bytes)
{
    mappingPool().changeLimit(m_bytes, true);
}

FrameBufferPoolLimit::~FrameBufferPoolLimit()
{
    mappingPool().changeLimit(m_bytes, false);
}

FrameBufferPoolHold::FrameBufferPoolHold(std::size_t bytes) : m_bytes(bytes)
{
    mappingPool().changeHold(m_bytes, 0);
}

FrameBufferPoolHold::~FrameBufferPoolHold()
{
    mappingPool().changeHold(0, m_bytes);
}

} // namespace qv::core
