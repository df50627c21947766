// Pixel loops that stop at the render's cancel flag.
#pragma once

#include <atomic>
#include <functional>

namespace qv::effects::detail {

// Calls row(y) for every row through parallelRows, testing the cancel flag (may be null) before each row; false, with
// the remaining rows left alone, when the flag was seen set, also before the first row.
bool cancellableRows(int rows, const std::atomic<bool>* cancel, const std::function<void(int y)>& row);

} // namespace qv::effects::detail
