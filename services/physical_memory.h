// The machine's installed memory, and how much of it this process may have.
#pragma once

#include <QtGlobal>

namespace qv::services {

// Total physical memory in bytes, 0 when the system cannot tell.
qint64 totalPhysicalMemory();
// The most this process can hold: the physical memory, lowered by the address-space and data-size limits it runs
// under; 0 when none of them is known.
qint64 usableMemory();
// Tests stand a figure in for the machine's physical memory; 0 gives the real one back.
void setPhysicalMemoryForTesting(qint64 bytes);

} // namespace qv::services
