/*
 * Finds the installed memory through sysinfo and the soft RLIMIT_AS and RLIMIT_DATA limits through
 * getrlimit. The usable figure is the smallest of these that is known. A positive test figure,
 * held in an atomic, replaces the sysinfo reading.
 */
#include "services/physical_memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <atomic>
#include <limits>

namespace qv::services {

namespace {

// 0 means no test figure. Relaxed loads and stores are used because only this value is read, and
// no other data is ordered by it.
std::atomic<qint64> testPhysicalMemory{0};

// The soft limit of the resource, 0 when there is none.
qint64 softLimit(int resource)
{
    struct rlimit limit = {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    if (limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(limit.rlim_cur);
}

} // namespace

qint64 totalPhysicalMemory()
{
    if (const qint64 stand = testPhysicalMemory.load(std::memory_order_relaxed); stand > 0)
        return stand;
    struct sysinfo info = {};
    if (sysinfo(&info) != 0 || info.totalram == 0)
        return 0;
    // totalram counts in units of mem_unit bytes, and a unit of 0 is read as 1.
    const quint64 unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const quint64 total = quint64(info.totalram);
    // The product is compared with max/unit before it is taken, so it cannot overflow. For
    // example, with a unit of 4096 and totalram above max/4096, the result is qint64 max.
    if (total > quint64(std::numeric_limits<qint64>::max()) / unit)
        return std::numeric_limits<qint64>::max();
    return qint64(total * unit);
}

qint64 usableMemory()
{
    qint64 usable = 0;
    for (const qint64 bound : {totalPhysicalMemory(), softLimit(RLIMIT_AS), softLimit(RLIMIT_DATA)}) {
        // A zero bound is unknown and skipped. The first known bound sets the result, and later
        // ones can only lower it. For example, 16 GiB of RAM and a 4 GiB RLIMIT_AS give 4 GiB.
        if (bound > 0 && (usable == 0 || bound < usable))
            usable = bound;
    }
    return usable;
}

void setPhysicalMemoryForTesting(qint64 bytes)
{
    testPhysicalMemory.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

} // namespace qv::services
