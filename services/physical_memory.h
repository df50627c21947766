// The machine's installed memory.
#pragma once

#include <QtGlobal>

namespace qv::services {

// Total physical memory in bytes, 0 when the system cannot tell.
qint64 totalPhysicalMemory();

} // namespace qv::services
