#include "core/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The baseline test entries rely on this switch: with it set, no AVX2 kernel may be chosen.
TEST(CpuFeatures, TheBaselineSwitchTurnsAvx2Off)
{
    const char* before = std::getenv("FRAYLINE_CPU_BASELINE");
    const bool wasSet = before != nullptr;
    const std::string saved = wasSet ? before : "";

    ::setenv("FRAYLINE_CPU_BASELINE", "1", 1);
    EXPECT_FALSE(qv::core::cpuHasAvx2());
    ::setenv("FRAYLINE_CPU_BASELINE", "", 1);
    const bool withEmpty = qv::core::cpuHasAvx2();
    ::unsetenv("FRAYLINE_CPU_BASELINE");
    EXPECT_EQ(withEmpty, qv::core::cpuHasAvx2());

    if (wasSet)
        ::setenv("FRAYLINE_CPU_BASELINE", saved.c_str(), 1);
}
