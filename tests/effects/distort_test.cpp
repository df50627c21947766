/*
 * Checks the four distort effects, transform, corner pin, offset and mirror, through the registry
 * and the test helpers. It covers their registration and flags, that their defaults return the
 * input buffer itself, transform opacity, matrix and scaling, the margins transform and corner pin
 * ask for, corner pin shapes, offset wrapping and blending, and mirroring. The transform's picture
 * is also compared bit for bit with a reference built from transformMatrix, a Sampler and warp. A
 * final test moves the buffer's origin to show points are read in the buffer's own pixels.
 */
#include "effects/fx/distort_effects.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/fx/framework.h"
#include "effects/fx/sampler.h"
#include "effects/fx/warp.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qv::effects::fx::distort_test {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

constexpr int kW = 64;
constexpr int kH = 48;
const QSize kFrame(kW, kH);

TEST(DistortEffects, RegisteredInOrderWithTheirFlags)
{
    registerBuiltInEffects();
    const EffectRegistry& registry = EffectRegistry::instance();
    struct Case
    {
        const char* id;
        const char* name;
        bool grows;
        int params;
    };
    // Only transform and corner pin ask for extra bounds.
    for (const Case c : {Case{"fy.transform", "Transform", true, 9}, Case{"fy.cornerPin", "Corner Pin", true, 4},
                         Case{"fy.offset", "Offset", false, 2}, Case{"fy.mirror", "Mirror", false, 2}}) {
        const core::EffectDescriptor* descriptor = registry.descriptor(QString::fromLatin1(c.id));
        ASSERT_NE(descriptor, nullptr) << c.id;
        EXPECT_EQ(descriptor->displayName, QString::fromLatin1(c.name));
        EXPECT_EQ(descriptor->category, QStringLiteral("Distort"));
        EXPECT_EQ(descriptor->growsBounds, c.grows) << c.id;
        EXPECT_FALSE(descriptor->timeDependent);
        EXPECT_EQ(descriptor->params.size(), c.params) << c.id;
    }
    const core::EffectDescriptor* transform = registry.descriptor(QStringLiteral("fy.transform"));
    EXPECT_EQ(transform->params.at(3).key, QStringLiteral("scaleHeight"));
    EXPECT_EQ(transform->params.at(3).unit, QStringLiteral("%"));
    // A slider reaching −200 allows the negative scale used below to turn the picture.
    EXPECT_EQ(transform->params.at(3).sliderMin, -200);
    EXPECT_EQ(transform->params.at(8).kind, core::ParamKindPercent);
    const core::EffectDescriptor* mirror = registry.descriptor(QStringLiteral("fy.mirror"));
    EXPECT_EQ(mirror->params.at(0).defaultValue.toPointF(), QPointF(1920, 540));
}

TEST(DistortEffects, DefaultsReturnTheInputItself)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    for (const char* id : {"fy.transform", "fy.cornerPin", "fy.offset", "fy.mirror"}) {
        const core::FrameBuffer output = applyEffect(id, input, effectContext({}, kFrame));
        // The same pointer shows each effect returns the input buffer itself at its defaults.
        EXPECT_EQ(output.constData(), input.constData()) << id;
    }
    // A null input gives a null output.
    for (const char* id : {"fy.transform", "fy.cornerPin", "fy.offset", "fy.mirror"})
        EXPECT_TRUE(applyEffect(id, core::FrameBuffer(), effectContext({}, kFrame)).isNull()) << id;
}

TEST(DistortEffects, TransformOpacityAndDegenerateScale)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const core::FrameBuffer half = applyEffect("fy.transform", input, effectContext({{"opacity", 50.0}}, kFrame));
    ASSERT_EQ(half.size(), input.size());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{13, 29}, std::pair{kW - 1, kH - 1}}) {
        const auto p = pixelAt(input, x, y);
        // Tolerance 0: 50 % opacity halves all four channels exactly.
        EXPECT_TRUE(pixelNear(half, x, y, {p[0] / 2, p[1] / 2, p[2] / 2, p[3] / 2}, 0));
    }
    // Each of these keeps the buffer size but leaves the middle row empty.
    for (const auto& params : {effectContext({{"opacity", 0.0}}, kFrame), effectContext({{"scaleHeight", 0.0}}, kFrame),
                               effectContext({{"scaleHeight", NAN}, {"opacity", 0.0}}, kFrame)}) {
        const core::FrameBuffer output = applyEffect("fy.transform", input, params);
        ASSERT_EQ(output.size(), input.size());
        EXPECT_EQ(test::rowSum(output, kH / 2), 0.0);
    }
}

TEST(DistortEffects, TransformMatrixAndPictureTurns)
{
    EXPECT_TRUE(transformMatrix(effectContext({{"scaleWidth", 50.0}})).isIdentity()); // uniform ignores the width
    const TransformMatrix skew90 = transformMatrix(effectContext({{"skew", 90.0}}));
    const TransformMatrix skew85 = transformMatrix(effectContext({{"skew", 85.0}}));
    // A skew of 90 yields the same shear term as 85.
    EXPECT_EQ(skew90.m01, skew85.m01);
    const TransformMatrix turned = transformMatrix(effectContext({{"rotation", 90.0}}));
    EXPECT_EQ(turned.m00, 0); // clockwise on screen: x maps to +y
    EXPECT_EQ(turned.m10, 1);

    // Scale Height -100 turns the picture by 180 degrees about the anchor at the frame centre.
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const core::FrameBuffer output =
        applyEffect("fy.transform", input, effectContext({{"scaleHeight", -100.0}}, kFrame));
    // Output (x, y) reads input (kW − 1 − x, kH − 1 − y), a half-turn about the centre.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{10, 7}, std::pair{kW - 1, 20}})
        EXPECT_TRUE(pixelNear(output, x, y, pixelAt(input, kW - 1 - x, kH - 1 - y), 1e-6f)) << x << "," << y;
}

// Transform skips measuring its steps where none can reach the supersampling threshold; its picture must stay the
// one the loop gives with supersampling on, bit for bit, on both sides of the threshold.
TEST(DistortEffects, TransformSingleSamplesOnlyWhereSupersamplingWouldNot)
{
    // Fine detail, so that supersampling and one sample differ (on a linear ramp they agree).
    core::FrameBuffer input(kW, kH);
    // The value (x² + 3y) mod 7, over 6, changes from pixel to pixel, so sampling differences are
    // not averaged away.
    for (int y = 0; y < kH; ++y) {
        float* p = input.scanLine(y);
        for (int x = 0; x < kW; ++x, p += 4)
            p[0] = p[1] = p[2] = p[3] = float((x * x + 3 * y) % 7) / 6.0f;
    }
    struct Case
    {
        double rotation, scaleWidth, scaleHeight;
    };
    // Pure rotation, scales just under 100 %, strong shrinking and enlargement; uniformScale is
    // off so both scales apply.
    for (const Case c : {Case{10, 100, 100}, Case{3, 99.6, 100}, Case{0, 100, 99.2}, Case{0, 98, 100}, Case{30, 50, 60},
                         Case{45, 250, 250}}) {
        const core::EffectContext context = effectContext({{"rotation", c.rotation},
                                                           {"uniformScale", false},
                                                           {"scaleWidth", c.scaleWidth},
                                                           {"scaleHeight", c.scaleHeight}},
                                                          kFrame);
        const TransformMatrix m = transformMatrix(context);
        const double det = m.m00 * m.m11 - m.m01 * m.m10;
        // The four terms are the inverse of the 2×2 matrix, (m11, −m01, −m10, m00) divided by its
        // determinant.
        const TransformMapping mapping{bufferPoint(context, "position"),
                                       bufferPoint(context, "anchorPoint"),
                                       m.m11 / det,
                                       -m.m01 / det,
                                       -m.m10 / det,
                                       m.m00 / det};
        const Sampler sampler(input, Sampler::transparent);
        const core::FrameBuffer expected = warp(input, context, sampler, 4, 1.0f, mapping);
        const core::FrameBuffer out = applyEffect("fy.transform", input, context);
        ASSERT_EQ(out.size(), expected.size()) << c.rotation << " " << c.scaleWidth;
        // memcmp demands the effect's floats equal the reference bit for bit, not merely nearly.
        EXPECT_EQ(std::memcmp(out.constData(), expected.constData(), sizeof(float) * 4 * kW * kH), 0)
            << c.rotation << " " << c.scaleWidth << " " << c.scaleHeight;
    }
}

TEST(DistortEffects, TransformAndCornerPinBounds)
{
    // The defaults and a 50 % scale stay inside the frame, so no margin.
    EXPECT_EQ(effectBounds("fy.transform", effectContext({}, kFrame)), 0);
    EXPECT_EQ(effectBounds("fy.transform", effectContext({{"scaleHeight", 50.0}}, kFrame)), 0);
    // Moved 10.5 px right: reaches 11 past the edge, one more for the filter.
    EXPECT_EQ(effectBounds("fy.transform", effectContext({{"position", QPointF(1920 * 0.5 + 0, 540)},
                                                          {"anchorPoint", QPointF(21.5, 24)}},
                                                         kFrame)),
              kW);
    EXPECT_EQ(effectBounds("fy.transform",
                           effectContext({{"position", QPointF(42.5, 24)}, {"anchorPoint", QPointF(32, 24)}}, kFrame)),
              12);
    EXPECT_EQ(effectBounds("fy.cornerPin", effectContext({{"upperLeft", QPointF(10, 10)}}, kFrame)), 0);
    // 5.5 px past the edge rounds up to 6, plus one for the filter gives 7.
    EXPECT_EQ(effectBounds("fy.cornerPin", effectContext({{"lowerRight", QPointF(kW + 5.5, kH)}}, kFrame)), 7);
    EXPECT_EQ(effectBounds("fy.cornerPin", effectContext({{"lowerRight", QPointF(1e7, kH)}}, kFrame)), kW);
}

TEST(DistortEffects, CornerPinShapes)
{
    const core::FrameBuffer input = test::solidCard(kW, kH, {0.5f, 0.5f, 0.5f, 1});
    // Upper-right, lower-right and lower-left on one line: nothing to solve.
    const core::FrameBuffer collinear = applyEffect("fy.cornerPin", input,
                                                    effectContext({{"upperRight", QPointF(kW, 0)},
                                                                   {"lowerRight", QPointF(kW / 2.0, kH / 2.0)},
                                                                   {"lowerLeft", QPointF(0, kH)}},
                                                                  kFrame));
    ASSERT_EQ(collinear.size(), input.size());
    EXPECT_EQ(test::rowSum(collinear, 10), 0.0);

    // Upper corners moved inward: a trapezoid, transparent outside it, the picture inside.
    const core::FrameBuffer trapezoid =
        applyEffect("fy.cornerPin", input,
                    effectContext({{"upperLeft", QPointF(16, 0)}, {"upperRight", QPointF(kW - 16, 0)}}, kFrame));
    ASSERT_EQ(trapezoid.size(), input.size());
    // Row 1 near each side lies outside the slanted edges; the middle and lower-left lie inside
    // and keep the grey.
    EXPECT_TRUE(pixelNear(trapezoid, 2, 1, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(trapezoid, kW - 3, 1, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(trapezoid, kW / 2, 2, {0.5f, 0.5f, 0.5f, 1}, 1e-5f));
    EXPECT_TRUE(pixelNear(trapezoid, 1, kH - 2, {0.5f, 0.5f, 0.5f, 1}, 1e-5f));
}

TEST(DistortEffects, OffsetWrapsAround)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const auto shifted = [&](double dx, double dy, double blend = 0) {
        return applyEffect(
            "fy.offset", input,
            effectContext({{"shiftCenterTo", QPointF(kW / 2.0 + dx, kH / 2.0 + dy)}, {"blendWithOriginal", blend}},
                          kFrame));
    };
    // A shift by the full width wraps back to the start, and a 100 % blend gives the original, so
    // both return the input buffer.
    EXPECT_EQ(shifted(kW, 0).constData(), input.constData());
    EXPECT_EQ(shifted(5, 0, 100).constData(), input.constData());

    const core::FrameBuffer whole = shifted(3, -2);
    // Output (1, kH − 1) reads input (1 − 3, kH − 1 + 2), wrapped to (kW − 2, 1).
    EXPECT_TRUE(pixelNear(whole, 3, 0, pixelAt(input, 0, 2), 0));
    EXPECT_TRUE(pixelNear(whole, 1, kH - 1, pixelAt(input, kW - 2, 1), 0));

    const core::FrameBuffer half = shifted(10.5, 0);
    for (const int x : {0, 11, 40}) {
        // A 10.5 px shift reads halfway between columns x − 11 and x − 10, wrapped: x = 0 averages
        // columns 53 and 54.
        const int from = ((x - 11) % kW + kW) % kW;
        const auto a = pixelAt(input, from, 5), b = pixelAt(input, (from + 1) % kW, 5);
        EXPECT_TRUE(
            pixelNear(half, x, 5, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2}, 1e-6f))
            << x;
    }

    const core::FrameBuffer blended = shifted(3, 0, 25);
    // A blend of 25 lies a quarter of the way from the shifted pixel, input column 17, to the
    // original.
    const auto o = pixelAt(input, 20, 7), s = pixelAt(input, 17, 7);
    EXPECT_TRUE(pixelNear(blended, 20, 7,
                          {s[0] + (o[0] - s[0]) * 0.25f, s[1] + (o[1] - s[1]) * 0.25f, s[2] + (o[2] - s[2]) * 0.25f,
                           s[3] + (o[3] - s[3]) * 0.25f},
                          1e-6f));
}

TEST(DistortEffects, MirrorHalves)
{
    const core::FrameBuffer input = test::gradientCard(kW, kH);
    const core::FrameBuffer sideways =
        applyEffect("fy.mirror", input, effectContext({{"reflectionCenter", QPointF(kW / 2.0, kH / 2.0)}}, kFrame));
    // Angle 0 keeps the left half and reflects it onto the right: column 58 shows column 5.
    EXPECT_TRUE(pixelNear(sideways, 5, 9, pixelAt(input, 5, 9), 0));
    EXPECT_TRUE(pixelNear(sideways, kW - 1 - 5, 9, pixelAt(input, 5, 9), 0));

    const core::FrameBuffer downwards = applyEffect(
        "fy.mirror", input,
        effectContext({{"reflectionCenter", QPointF(kW / 2.0, kH / 2.0)}, {"reflectionAngle", 90.0}}, kFrame));
    // At 90 degrees the top half is kept and reflected downwards.
    EXPECT_TRUE(pixelNear(downwards, 7, 3, pixelAt(input, 7, 3), 0));
    EXPECT_TRUE(pixelNear(downwards, 7, kH - 1 - 3, pixelAt(input, 7, 3), 0));
}

TEST(DistortEffects, MovedBufferReadsPointsInItsOwnPixels)
{
    // The buffer starts 8 px left of and 4 px above the picture; the picture's centre lies at (40, 28) in it.
    const core::FrameBuffer input = test::gradientCard(kW + 16, kH + 8);
    core::EffectContext context = effectContext({{"reflectionCenter", QPointF(kW / 2.0, kH / 2.0)}}, kFrame);
    context.origin = QPointF(-8, -4);
    const core::FrameBuffer output = applyEffect("fy.mirror", input, context);
    // The centre (32, 24) in frame pixels is (40, 28) in the buffer, so column 50 shows 2 × 40 − 1
    // − 50 = 29.
    EXPECT_TRUE(pixelNear(output, 50, 10, pixelAt(input, 29, 10), 0));

    context = effectContext({}, kFrame);
    context.origin = QPointF(-8, -4);
    // With a moved buffer, transform and corner pin at their defaults still return the input
    // buffer itself.
    EXPECT_EQ(applyEffect("fy.transform", input, context).constData(), input.constData());
    EXPECT_EQ(applyEffect("fy.cornerPin", input, context).constData(), input.constData());
}

} // namespace
} // namespace qv::effects::fx::distort_test
