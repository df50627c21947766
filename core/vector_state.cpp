/*
 * Chooses once, by probing the processor, between clearing the upper vector halves and doing
 * nothing, and calls that choice on every request.
 */
#include "core/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv::core {

#if defined(__x86_64__) || defined(__i386__)

namespace vector_state_detail {

using Clear = void (*)();

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

void nothing() {}

Clear chooseClear()
{
    // May run before the compiler's own processor probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? zeroUpper : nothing;
}

} // namespace vector_state_detail

void clearUpperVectorState()
{
    // The static is initialised once, thread-safely, on the first call; later calls skip the
    // probe.
    static const vector_state_detail::Clear clear = vector_state_detail::chooseClear();
    clear();
}

#else

void clearUpperVectorState() {}

#endif

} // namespace qv::core
