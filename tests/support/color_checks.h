#pragma once

// One-row cards of chosen pixels and the straight colour a colour effect gives them. Header-only; the suites that
// include it link the effects library.
#include "core/frame_buffer.h"
#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>

namespace qv::test {

using Rgb = std::array<float, 3>;

// One row holding these premultiplied pixels, left to right.
inline core::FrameBuffer rowCard(std::initializer_list<Rgba> values)
{
    core::FrameBuffer buffer(int(values.size()), 1);
    float* p = buffer.data();
    for (const Rgba& v : values) {
        std::copy(v.begin(), v.end(), p);
        p += 4;
    }
    return buffer;
}

// The effect applied to one opaque pixel of that colour; the colour it returns, or NaNs when it returned no picture.
inline Rgb colorThrough(const char* id, const core::EffectContext& context, const Rgb& in)
{
    const core::FrameBuffer out = applyEffect(id, rowCard({{in[0], in[1], in[2], 1.0f}}), context);
    if (out.isNull())
        return {NAN, NAN, NAN};
    const Rgba p = pixelAt(out, 0, 0);
    return {p[0], p[1], p[2]};
}

inline ::testing::AssertionResult rgbNear(const Rgb& actual, const Rgb& expected, float tolerance = 1e-4f)
{
    for (int c = 0; c < 3; ++c) {
        if (!(std::abs(actual[c] - expected[c]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "colour (" << actual[0] << ", " << actual[1] << ", " << actual[2] << "), expected ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ") within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

// A colour an effect setting should give one opaque pixel.
struct ColorCase
{
    const char* name;
    const char* id;
    core::EffectContext context;
    Rgb in;
    Rgb expected;
};

inline void expectColors(std::span<const ColorCase> cases, float tolerance = 2e-4f)
{
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(rgbNear(colorThrough(c.id, c.context, c.in), c.expected, tolerance));
    }
}

// The same pixel block: the effect handed its input back without a pass.
inline bool sameBlock(const core::FrameBuffer& a, const core::FrameBuffer& b)
{
    return !a.isNull() && a.constData() == b.constData();
}

} // namespace qv::test
