#include "core/cpu_features.h"

namespace qv::core {

bool cpuHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // Static initialisers may run before the compiler's own processor probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace qv::core
