/*
 * Checks the conversions from interleaved float samples to each encoder format: signed 16-bit,
 * signed 32-bit, float, and planar float split into left and right buffers. One input holding
 * NaNs, infinities, an overrange 2.0 and ordinary values goes through each conversion, and every
 * output is pre-filled with 7 so that an unwritten slot would show.
 */
#include "media/audio_samples_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qv::media {
namespace {

// Every encoder format turns samples that are not finite into silence and keeps ordinary ones.
TEST(AudioSamples, SamplesThatAreNotFiniteAreSilenceInEveryFormat)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in = {std::nanf(""), 0.5f, inf, -0.25f, -inf, 2.0f, -std::nanf(""), -1.0f};
    const qint64 count = qint64(in.size());

    std::vector<std::int16_t> s16(in.size(), 7);
    audioToS16(in.data(), count, s16.data());
    // 0.5 maps to 16384 and -0.25 to -8192; 2.0 clamps to 32767 and -1.0 to -32767, not -32768.
    EXPECT_EQ(s16, (std::vector<std::int16_t>{0, 16384, 0, -8192, 0, 32767, 0, -32767}));

    std::vector<std::int32_t> s32(in.size(), 7);
    audioToS32(in.data(), count, s32.data());
    // The 32-bit values are 24-bit numbers times 256: full scale is 8388607, 0.5 becomes 4194304,
    // and values clamp as in 16-bit.
    EXPECT_EQ(s32,
              (std::vector<std::int32_t>{0, 4194304 * 256, 0, -2097152 * 256, 0, 8388607 * 256, 0, -8388607 * 256}));

    std::vector<float> flt(in.size(), 7.0f);
    audioToFloat(in.data(), count, flt.data());
    // Float output clamps nothing, so 2.0 passes through; only non-finite values become 0.
    EXPECT_EQ(flt, (std::vector<float>{0.0f, 0.5f, 0.0f, -0.25f, 0.0f, 2.0f, 0.0f, -1.0f}));

    std::vector<float> left(in.size() / 2, 7.0f), right(in.size() / 2, 7.0f);
    // count / 2 is a number of frames. Even-indexed input goes left and odd-indexed right, so left
    // receives the four non-finite values, all as zeros.
    audioToPlanarFloat(in.data(), count / 2, left.data(), right.data());
    EXPECT_EQ(left, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.5f, -0.25f, 2.0f, -1.0f}));
}

} // namespace
} // namespace qv::media
