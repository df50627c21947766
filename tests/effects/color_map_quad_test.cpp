// The four-pixel colour loops against their one-pixel tails: the same pixels rendered in a wide picture (four a
// step, then the tail) and in a picture three pixels wide (tails only) must give the same bits.
#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"

#include <QColor>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace qv::effects::detail {
namespace {

// 327 × 16: 81 steps of four and a tail of three per row. Alphas and colours from the awkward ends: clear, negative,
// tiny and above-1 alphas; colours past the straight limit, negative, subnormal-small, NaN and signed zeros.
core::FrameBuffer quadTestCard()
{
    // 327 is a multiple of 3, so the 5232 pixels fit exactly into 1744 rows three wide.
    constexpr int kWidth = 327, kHeight = 16;
    // Eight alphas serve next() % 8. 1.0 appears twice, so about a quarter of the pixels are
    // opaque.
    const float alphas[] = {0.0f, 0.5f, 1.0f, 2.0f, -0.25f, 1e-30f, 0.3f, 1.0f};
    // Fifteen colours serve next() % 15.
    const float colours[] = {1.5f,  -0.3f, 1e5f, -1e5f, 3e5f, -7e5f, 1e-38f, std::numeric_limits<float>::quiet_NaN(),
                             -0.0f, 0.0f,  1.0f, 0.5f,  0.2f, 0.75f, 0.04f};
    core::FrameBuffer card(kWidth, kHeight);
    // A fixed seed makes the card identical in every run, so a failure points at the same pixel
    // each time.
    unsigned state = 7;
    const auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^32, so this linear congruential step is well defined.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a step repeat with short periods, so they are shifted away before
        // any modulo picks from them.
        return state >> 8;
    };
    float* p = card.data();
    for (int i = 0; i < kWidth * kHeight; ++i, p += 4) {
        // Alpha is drawn first because each colour channel may be scaled by it. A channel then
        // takes either its colour as drawn or that colour times alpha, so some channels stay in
        // premultiplied range and others exceed it. At alpha 0 the product gives signed zeros, or
        // NaN from a NaN colour.
        p[3] = alphas[next() % 8];
        for (int c = 0; c < 3; ++c)
            p[c] = colours[next() % 15] * (next() % 2 ? 1.0f : p[3]);
    }
    return card;
}

core::FrameBuffer reshaped(const core::FrameBuffer& frame, int width)
{
    // The width must divide the pixel count, and the height is that quotient. Floats are copied in
    // the same order, so pixel i keeps its place in the flat buffer while the row length changes.
    core::FrameBuffer result(width, frame.width() * frame.height() / width);
    std::memcpy(result.data(), frame.constData(), sizeof(float) * 4 * std::size_t(frame.width()) * frame.height());
    return result;
}

QVariantMap quadTestCurves()
{
    // Each point is written as a two-number list.
    const auto point = [](double x, double y) { return QVariant(QVariantList{x, y}); };
    QVariantMap map;
    // A bent rgb curve plus a straight green line, so both the shared curve and a per-channel
    // curve take part.
    map.insert(QStringLiteral("rgb"), QVariantList{point(0, 0), point(0.3, 0.2), point(0.7, 0.9), point(1, 1)});
    map.insert(QStringLiteral("green"), QVariantList{point(0, 0.1), point(1, 0.8)});
    return map;
}

TEST(ColorMapQuad, FourPixelStepsGiveTheBitsOfTheOnePixelTail)
{
    // Several cases per effect reach different branches through their mode parameters and blends.
    const std::vector<std::pair<const char*, core::EffectContext>> cases = {
        {"fy.channelMixer", test::effectContext({{"redGreen", 20.0}, {"greenBlue", -10.0}, {"blueConst", 5.0}})},
        {"fy.channelMixer", test::effectContext({{"monochrome", true}, {"redRed", -40.0}, {"redConst", 10.0}})},
        {"fy.shiftChannels", test::effectContext({{"takeRedFrom", 3}, {"takeBlueFrom", 1}})},
        {"fy.shiftChannels", test::effectContext({{"takeAlphaFrom", 1}, {"takeGreenFrom", 8}, {"takeBlueFrom", 9}})},
        {"fy.setChannels", test::effectContext({{"setRedTo", 3}, {"setAlphaTo", 8}, {"setGreenTo", 9}})},
        {"fy.setChannels", test::effectContext({{"setAlphaTo", 0}, {"setBlueTo", 10}})},
        {"fy.invert", test::effectContext({{"channel", 0}})},
        {"fy.invert", test::effectContext({{"channel", 2}, {"blendWithOriginal", 30.0}})},
        {"fy.invert", test::effectContext({{"channel", 4}})},
        {"fy.invert", test::effectContext({{"channel", 5}, {"blendWithOriginal", 30.0}})},
        {"fy.invert", test::effectContext({{"channel", 6}})},
        {"fy.invert", test::effectContext({{"channel", 7}})},
        {"fy.invert", test::effectContext({{"channel", 8}})},
        {"fy.invert", test::effectContext({{"channel", 9}, {"blendWithOriginal", 30.0}})},
        {"fy.invert", test::effectContext({{"channel", 11}})},
        {"fy.photoFilter", test::effectContext({})},
        {"fy.photoFilter", test::effectContext({{"filter", 20}, {"color", QColor(10, 200, 90)}, {"density", 100.0}})},
        {"fy.exposure", test::effectContext({{"exposure", 1.0}})},
        {"fy.exposure", test::effectContext({{"exposure", -2.0}, {"bypassLinearLight", true}, {"offset", 0.1}})},
        {"fy.levels", test::effectContext({{"inputBlack", 10.0}, {"inputWhite", 240.0}, {"gamma", 1.2}})},
        {"fy.levels", test::effectContext({{"channel", 2}, {"gamma", 0.7}, {"clipToOutputBlack", 0}})},
        {"fy.curves", test::effectContext({{"curves", quadTestCurves()}})},
        {"fy.gammaPedestalGain", test::effectContext({{"blackStretch", 1.5}, {"redGamma", 1.4}, {"blueGain", 0.9}})},
        {"fy.brightnessContrast", test::effectContext({{"brightness", 20.0}, {"contrast", 30.0}})},
        {"fy.hueSaturation", test::effectContext({{"colorize", true}})},
        {"fy.hueSaturation",
         test::effectContext({{"colorize", true}, {"colorizeHue", 200.0}, {"colorizeLightness", -30.0}})},
        {"fy.hueSaturation", test::effectContext({{"colorize", true}, {"colorizeLightness", 60.0}})},
        {"fy.hueSaturation", test::effectContext({{"masterHue", 30.0}, {"masterSaturation", 20.0}})},
        {"fy.hueSaturation",
         test::effectContext({{"masterHue", -90.0}, {"masterSaturation", -50.0}, {"masterLightness", 30.0}})},
        {"fy.hueSaturation", test::effectContext({{"masterSaturation", 100.0}, {"masterLightness", -40.0}})},
        {"fy.hueSaturation", test::effectContext({{"masterLightness", 70.0}})},
        {"fy.strobeLight", test::effectContext({{"strobeOperator", 1}, {"strobeColor", QColor(255, 128, 0)}})},
        {"fy.strobeLight", test::effectContext({{"strobeOperator", 2}, {"strobeColor", QColor(25, 128, 200)}})},
        {"fy.strobeLight", test::effectContext({{"strobeOperator", 4}, {"strobeColor", QColor(25, 128, 200)}})},
        {"fy.strobeLight", test::effectContext({{"strobeOperator", 10}, {"strobeColor", QColor(90, 10, 255)}})},
        {"fy.strobeLight", test::effectContext({{"strobeOperator", 11}, {"strobeColor", QColor(90, 10, 255)}})},
        {"fy.strobeLight", test::effectContext({{"strobeOperator", 12}, {"blendWithOriginal", 40.0}})},
    };
    // At width 3 every pixel falls in a one-pixel tail, since a row of three holds no four-pixel
    // step.
    const core::FrameBuffer wide = quadTestCard();
    const core::FrameBuffer narrow = reshaped(wide, 3);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto& [id, context] = cases[n];
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << id);
        const core::FrameBuffer fromSteps = test::applyEffect(id, wide, context);
        const core::FrameBuffer fromTails = test::applyEffect(id, narrow, context);
        ASSERT_FALSE(fromSteps.isNull());
        ASSERT_FALSE(fromTails.isNull());
        // Back to width 327, so index i of both buffers comes from the same source pixel.
        const core::FrameBuffer expected = reshaped(fromTails, wide.width());
        const std::size_t floats = 4 * std::size_t(wide.width()) * wide.height();
        // first starts one past the end and shrinks only when a difference is found. The failure
        // message that reads it is built only when the expectation fails, and then first is in
        // range.
        std::size_t differing = 0, first = floats;
        for (std::size_t i = 0; i < floats; ++i) {
            const float a = fromSteps.constData()[i], b = expected.constData()[i];
            // Which NaN survives a sum of two (and so its sign) is the compiler's operand order, which differs
            // between builds; every other value must keep its bits, the sign of zero included.
            if (std::isnan(a) && std::isnan(b))
                continue;
            // memcmp compares bits, so 0 against -0 counts as a difference.
            if (std::memcmp(&a, &b, sizeof(float)) != 0) {
                ++differing;
                first = std::min(first, i);
            }
        }
        // first / 4 is the pixel index in the flat buffer and first % 4 is its channel.
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 << " channel " << first % 4 << ": "
                                 << fromSteps.constData()[first] << " against " << expected.constData()[first];
    }
}

} // namespace
} // namespace qv::effects::detail
