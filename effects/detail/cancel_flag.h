// The render's cancel flag as the detail kernels read it: once per row, and may be absent.
#pragma once

#include <atomic>

namespace qv::effects::detail {

inline bool isCancelled(const std::atomic<bool>* flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

} // namespace qv::effects::detail
