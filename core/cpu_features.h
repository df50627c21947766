#pragma once

// What the processor offers beyond the build's baseline, for kernels that pick a wider build at run time.

namespace qv::core {

// True where the processor runs AVX2 code and FRAYLINE_CPU_BASELINE is unset or empty. Safe to call from static
// initialisers.
bool cpuHasAvx2();

} // namespace qv::core
