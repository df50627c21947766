/*
 * Runs a row callback over all rows through parallelRows while watching the render's cancel flag,
 * and reports whether every row ran.
 */
#include "effects/detail/row_loop.h"

#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"

namespace qv::effects::detail {

bool cancellableRows(int rows, const std::atomic<bool>* cancel, const std::function<void(int y)>& row)
{
    if (isCancelled(cancel))
        return false;
    // Set by whichever worker sees the flag, and read once after parallelRows returns.
    std::atomic<bool> cancelled = false;
    core::parallelRows(rows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            row(y);
        }
    });
    return !cancelled.load(std::memory_order_relaxed);
}

} // namespace qv::effects::detail
