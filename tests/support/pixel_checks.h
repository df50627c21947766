#pragma once

// Pixel reads and comparisons for rendered frame buffers. Header-only, like the project builder.
#include "core/frame_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace qv::test {

using Rgba = std::array<float, 4>;

// Transparent outside the buffer, so tests can probe just past an edge.
inline Rgba pixelAt(const core::FrameBuffer& buffer, int x, int y)
{
    if (x < 0 || y < 0 || x >= buffer.width() || y >= buffer.height())
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float* p = buffer.constScanLine(y) + 4 * qint64(x);
    return {p[0], p[1], p[2], p[3]};
}

inline ::testing::AssertionResult pixelNear(const core::FrameBuffer& buffer, int x, int y, const Rgba& expected,
                                            float tolerance = 1e-3f)
{
    if (buffer.isNull())
        return ::testing::AssertionFailure() << "the buffer is null";
    const Rgba actual = pixelAt(buffer, x, y);
    for (int c = 0; c < 4; ++c) {
        if (!(std::abs(actual[c] - expected[c]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                   << ", " << actual[3] << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2]
                   << ", " << expected[3] << ") within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

// Same size and the same bits in every channel.
inline ::testing::AssertionResult samePixels(const core::FrameBuffer& a, const core::FrameBuffer& b)
{
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure()
               << "sizes differ: " << a.width() << "x" << a.height() << " and " << b.width() << "x" << b.height();
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), sizeof(float) * 4 * size_t(a.width())) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// The largest difference of any channel of any pixel; infinite when the sizes differ or a value is NaN in only one.
inline float maxDifference(const core::FrameBuffer& a, const core::FrameBuffer& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float worst = 0.0f;
    const float* p = a.constData();
    const float* q = b.constData();
    for (qint64 i = 0; i < a.pixelCount() * 4; ++i) {
        const float d = std::abs(p[i] - q[i]);
        if (d > worst || (d != d && (p[i] == p[i] || q[i] == q[i])))
            worst = d != d ? INFINITY : d;
    }
    return worst;
}

// Same size and every channel of every pixel within the tolerance.
inline ::testing::AssertionResult maxDifferenceWithin(const core::FrameBuffer& a, const core::FrameBuffer& b,
                                                      float tolerance)
{
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure()
               << "sizes differ: " << a.width() << "x" << a.height() << " and " << b.width() << "x" << b.height();
    }
    const float worst = maxDifference(a, b);
    if (!(worst <= tolerance))
        return ::testing::AssertionFailure() << "the largest difference is " << worst << ", above " << tolerance;
    return ::testing::AssertionSuccess();
}

// The sum of one channel over a row: the amount of a layer that reached it, wherever it was spread.
inline double rowSum(const core::FrameBuffer& buffer, int y, int channel = 3)
{
    double sum = 0.0;
    for (int x = 0; x < buffer.width(); ++x)
        sum += pixelAt(buffer, x, y)[channel];
    return sum;
}

} // namespace qv::test
