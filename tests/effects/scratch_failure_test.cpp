#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/built_in_effects.h"

#include "support/address_space_limits.h"
#include "support/effect_fixtures.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qv::effects {
namespace {

// Bytes of address space the process holds now.
rlim_t scratchFailureAddressSpace()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Renders the effect on a 2048 x 2048 layer once the address space ends 8 MB above what the process holds; 0 when
// the result is empty. Only for a child process: the limit stays.
int renderUnderTightAddressSpace(const char* id, core::EffectContext context)
{
    // One thread: a pool thread could not get its stack under the limit.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    registerBuiltInEffects();
    const core::FrameBuffer input = test::gradientCard(2048, 2048);
    context.size = input.size();
    const rlimit limit{scratchFailureAddressSpace() + (rlim_t(8) << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    return test::applyEffect(id, input, context).isNull() ? 0 : 3;
}

// In a child process whose address space ends a few megabytes above what it holds, so no plane of a 2048 x 2048
// layer fits: the effect gives an empty buffer and neither throws nor ends the process.
TEST(ScratchFailureDeathTest, ScratchThatCannotBeAllocatedGivesAnEmptyResult)
{
    QV_REQUIRE_ADDRESS_SPACE_LIMITS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* id;
        core::EffectContext context;
    };
    const Case cases[] = {
        {"fy.simpleChoker", test::effectContext({{"chokeMatte", 3.0}})},
        {"fy.matteChoker", test::effectContext({})},
        {"fy.lumaKey", test::effectContext({{"edgeFeather", 2.0}})},
        {"fy.dropShadow", test::effectContext({{"softness", 4.0}})},
        {"fy.bevelAlpha", test::effectContext({})},
        {"fy.glow", test::effectContext({})},
        {"fy.gaussianBlur", test::effectContext({{"blurriness", 12.0}})},
        {"fy.offset", test::effectContext({{"shiftCenterTo", QPointF(100, 50)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EXIT(std::_Exit(renderUnderTightAddressSpace(c.id, c.context)), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace qv::effects
