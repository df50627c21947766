#include "core/cpu_features.h"

#include <cstdlib>

namespace qv::core {

bool cpuHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // Lets the tests run the baseline kernels on a machine that has AVX2; they are otherwise never taken there.
    if (const char* baseline = std::getenv("FRAYLINE_CPU_BASELINE"); baseline && *baseline)
        return false;
    // Static initialisers may run before the compiler's own processor probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace qv::core
