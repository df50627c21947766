// Reading and dirtying the upper halves of the AVX registers, for tests of the loops that clear them first.
// XGETBV with ECX = 1 reports whether the halves are in use.
#pragma once

#include <cpuid.h>

namespace qv::test {

inline bool upperStateReadable()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx"))
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) && (eax & (1u << 2));
}

inline bool upperStateInUse()
{
    unsigned eax = 0, edx = 0;
    asm volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(1));
    return (eax >> 2) & 1;
}

// What Qt's hashing of a short string leaves behind: a 256-bit register with something in its upper half, and no
// VZEROUPPER.
inline void fillUpperState()
{
    asm volatile("vpcmpeqd %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
}

} // namespace qv::test
