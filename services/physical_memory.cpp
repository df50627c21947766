#include "services/physical_memory.h"

#include <sys/sysinfo.h>

#include <limits>

namespace qv::services {

qint64 totalPhysicalMemory()
{
    struct sysinfo info = {};
    if (sysinfo(&info) != 0 || info.totalram == 0)
        return 0;
    const quint64 unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const quint64 total = quint64(info.totalram);
    if (total > quint64(std::numeric_limits<qint64>::max()) / unit)
        return std::numeric_limits<qint64>::max();
    return qint64(total * unit);
}

} // namespace qv::services
