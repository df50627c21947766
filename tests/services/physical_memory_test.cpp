/*
 * Checks that usableMemory() is positive and never above totalPhysicalMemory(), and that
 * setPhysicalMemoryForTesting() overrides the total for both until zero resets it.
 */
#include "services/physical_memory.h"

#include <gtest/gtest.h>

using namespace qv::services;

TEST(PhysicalMemory, UsableMemoryNeverExceedsThePhysicalAndFollowsAStandIn)
{
    const qint64 real = totalPhysicalMemory();
    ASSERT_GT(real, 0);
    EXPECT_GT(usableMemory(), 0);
    EXPECT_LE(usableMemory(), real);

    constexpr qint64 kStandIn = qint64(300) << 20;
    setPhysicalMemoryForTesting(kStandIn);
    EXPECT_EQ(totalPhysicalMemory(), kStandIn);
    EXPECT_EQ(usableMemory(), kStandIn);
    setPhysicalMemoryForTesting(0);
    EXPECT_EQ(totalPhysicalMemory(), real);
}
