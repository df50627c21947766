/*
 * Tests transformImage, which resamples a FrameBuffer through a QTransform into a CompImage (an
 * integer origin plus an image) limited to a clip rectangle, and transformedBounds, which snaps
 * the transformed extent to whole pixels. The tests check that whole-pixel shifts share the source
 * pixels, sub-pixel shifts and rotations sample with partly covered edges, strong reductions
 * average first, moderate ones take sub-samples, clipped results match the whole bit for bit, and
 * a set cancel flag leaves the rows transparent.
 */
#include "render/image_transform.h"

#include "core/frame_buffer.h"
#include "render/comp_image.h"
#include "support/pixel_checks.h"
#include "support/qt_printers.h"

#include <QRect>
#include <QSize>
#include <QTransform>

#include <gtest/gtest.h>

#include <atomic>

namespace image_transform_test {

using namespace qv::render::detail;
using qv::core::FrameBuffer;
using qv::test::pixelAt;
using qv::test::pixelNear;
using qv::test::Rgba;
using qv::test::samePixels;

namespace {

// Large enough to hold every result here, so only the transform decides the bounds.
const QRect kWide(-1000, -1000, 2000, 2000);

FrameBuffer varied(int width, int height)
{
    FrameBuffer buffer(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = buffer.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // As (3x + y) % 4 runs 0..3, alpha cycles through 0.5, 0.667, 0.833 and 1; the colours
            // are multiplied by alpha, so neighbouring pixels differ and any resampling slip
            // shows.
            const float a = 0.5f + 0.5f * float((3 * x + y) % 4) / 3.0f;
            p[0] = a * float(x % 5) / 4.0f;
            p[1] = a * float(y % 7) / 6.0f;
            p[2] = a * 0.25f;
            p[3] = a;
        }
    }
    return buffer;
}

} // namespace

TEST(TransformImageTest, WholePixelShiftsAreNotResampled)
{
    const FrameBuffer source = varied(20, 10);
    // An offset of 10.0000001 still counts as a whole pixel, giving origin (10, 3).
    const CompImage moved = transformImage(source, QTransform::fromTranslate(10.0000001, 3), kWide, nullptr);
    EXPECT_EQ(moved.origin, QPoint(10, 3));
    EXPECT_EQ(moved.image.constData(), source.constData()); // the very same pixels

    // Cut by the clip: a copy of the covered part.
    const CompImage cut = transformImage(source, QTransform::fromTranslate(10, 3), QRect(12, 0, 100, 100), nullptr);
    EXPECT_EQ(cut.origin, QPoint(12, 3));
    ASSERT_EQ(cut.image.size(), QSize(18, 10));
    EXPECT_TRUE(samePixels(cut.image, source.copy(QRect(2, 0, 18, 10))));

    // The shifted image covers x 10..29, so a clip at 40..49 meets nothing.
    EXPECT_TRUE(transformImage(source, QTransform::fromTranslate(10, 3), QRect(40, 0, 10, 10), nullptr).isEmpty());
}

TEST(TransformImageTest, HalfPixelShiftUsesHalfWeights)
{
    FrameBuffer source(4, 1);
    for (int x = 0; x < 4; ++x) {
        const float v = 0.1f * float(x + 1);
        source.scanLine(0)[x * 4 + 0] = v;
        source.scanLine(0)[x * 4 + 3] = v;
    }
    // The image spans x 10.5 to 14.5, which touches pixels 10..14: origin 10, width 5.
    const CompImage moved = transformImage(source, QTransform::fromTranslate(10.5, 3), kWide, nullptr);
    EXPECT_EQ(moved.origin, QPoint(10, 3));
    ASSERT_EQ(moved.image.size(), QSize(5, 1));
    // The outer pixels are half covered by the picture's edge.
    const float expected[5] = {0.05f, 0.15f, 0.25f, 0.35f, 0.2f};
    for (int x = 0; x < 5; ++x)
        EXPECT_TRUE(pixelNear(moved.image, x, 0, {expected[x], 0, 0, expected[x]}, 1e-6f)) << x;
}

TEST(TransformImageTest, NothingToDrawGivesAnEmptyResult)
{
    const FrameBuffer source = varied(8, 8);
    // A zero x scale, an empty clip, a clip away from the picture, and an empty source each draw
    // nothing.
    EXPECT_TRUE(transformImage(source, QTransform::fromScale(0, 1), kWide, nullptr).isEmpty());
    EXPECT_TRUE(transformImage(source, QTransform::fromScale(2, 2), QRect(), nullptr).isEmpty());
    EXPECT_TRUE(transformImage(source, QTransform::fromScale(2, 2), QRect(100, 100, 5, 5), nullptr).isEmpty());
    EXPECT_TRUE(transformImage(FrameBuffer(), QTransform::fromScale(2, 2), kWide, nullptr).isEmpty());
}

TEST(TransformImageTest, RotationRampsTheEdgeOverOneAndAHalfSourcePixels)
{
    FrameBuffer white(16, 16);
    white.fill(1, 1, 1, 1);
    // Destination pixel (15, 7) has its centre exactly on the picture's left edge.
    QTransform rotation;
    // The centre of pixel (15, 7), at (15.5, 7.5), maps back to source (0, 7.07); the centres of
    // pixels 14 and 16 map to x −0.707 and +0.707.
    rotation.translate(20.5, 2.5).rotate(45);
    const CompImage turned = transformImage(white, rotation, kWide, nullptr);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_EQ(QRect(turned.origin, turned.image.size()), transformedBounds(QSize(16, 16), rotation));

    auto alphaAt = [&](int x, int y) { return pixelAt(turned.image, x - turned.origin.x(), y - turned.origin.y())[3]; };
    // Neighbouring centres lie 0.707 source pixels apart across the edge: one sample each, no sub-samples.
    EXPECT_NEAR(alphaAt(14, 7), 0.0f, 1e-5f);
    EXPECT_NEAR(alphaAt(15, 7), 0.5f, 1e-5f);
    EXPECT_NEAR(alphaAt(16, 7), 1.0f, 1e-5f);
    EXPECT_NEAR(alphaAt(20, 12), 1.0f, 1e-5f);
}

TEST(TransformImageTest, StrongReductionAveragesFirst)
{
    const FrameBuffer source = varied(64, 64);
    // An eighth scale with offset (3, 5) takes 64 × 64 pixels down to 8 × 8.
    const QTransform eighth(0.125, 0, 0, 0.125, 3, 5);
    const CompImage reduced = transformImage(source, eighth, kWide, nullptr);
    EXPECT_EQ(reduced.origin, QPoint(3, 5));
    // The source is averaged down to 8 x 8, then met at its pixel centres one sample each.
    EXPECT_TRUE(samePixels(reduced.image, source.scaled(8, 8)));
}

TEST(TransformImageTest, ModerateShrinkingTakesSubSamples)
{
    // Three pixels into two: 1.5 source pixels per destination pixel, so two sub-samples across each.
    FrameBuffer source(3, 1);
    const float values[3] = {1.0f, 0.0f, 0.5f};
    for (int x = 0; x < 3; ++x)
        source.scanLine(0)[x * 4 + 3] = values[x];
    // The two sub-samples at 0.375 and 1.125 read 1 and 0.375, which average to 0.6875. The two at
    // 1.875 and 2.625 read 0.1875 and 0.5, which average to 0.34375.
    const CompImage shrunk = transformImage(source, QTransform::fromScale(1 / 1.5, 1), kWide, nullptr);
    EXPECT_EQ(shrunk.origin, QPoint(0, 0));
    ASSERT_EQ(shrunk.image.size(), QSize(2, 1));
    // Sub-samples at source x 0.375 and 1.125, then 1.875 and 2.625, each read bilinearly.
    EXPECT_NEAR(pixelAt(shrunk.image, 0, 0)[3], 0.6875f, 1e-6f);
    EXPECT_NEAR(pixelAt(shrunk.image, 1, 0)[3], 0.34375f, 1e-6f);
}

// Which pixels are cleared, sampled near an edge or sampled deep inside is worked out per row from the clip's
// columns; a clipped render must still give the very bits of the same window of the whole one.
TEST(TransformImageTest, ClippedRendersMatchTheWholeBitForBit)
{
    const FrameBuffer source = varied(37, 23);
    struct Case
    {
        const char* name;
        QTransform transform;
    };
    const Case cases[] = {
        {"turned", QTransform().translate(40.3, 30.6).rotate(33).translate(-18.5, -11.5)},
        {"quarter turn", QTransform().translate(50, 10).rotate(90)},
        {"sheared", QTransform(1.0, 0.4, -0.7, 1.1, 35.2, 12.9)},
        {"mirrored", QTransform(-1.3, 0, 0, 0.8, 70.25, 5.5)},
        {"shrunk with sub-samples", QTransform().translate(30, 30).rotate(-20).scale(0.6, 0.45)},
    };
    for (const Case& c : cases) {
        const CompImage whole = transformImage(source, c.transform, kWide, nullptr);
        ASSERT_FALSE(whole.isEmpty()) << c.name;
        const QRect wholeRect(whole.origin, whole.image.size());
        // A narrow column strip overhanging top and bottom, a narrow row strip overhanging left
        // and right, and the whole inset by one pixel on each side.
        const QRect clips[] = {
            QRect(wholeRect.left() + 7, wholeRect.top() - 5, 9, 400),
            QRect(wholeRect.left() - 3, wholeRect.top() + 4, 2000, 9),
            wholeRect.adjusted(1, 1, -1, -1),
        };
        for (const QRect& clip : clips) {
            const CompImage part = transformImage(source, c.transform, clip, nullptr);
            // The part must cover exactly the clip's overlap with the whole result, neither more
            // nor less.
            ASSERT_EQ(QRect(part.origin, part.image.size()), clip.intersected(wholeRect)) << c.name;
            EXPECT_TRUE(samePixels(part.image, whole.image.copy(QRect(part.origin - whole.origin, part.image.size()))))
                << c.name << " clipped to " << clip.x() << ", " << clip.y();
        }
    }
}

TEST(TransformImageTest, CancelledRowsStayTransparent)
{
    const FrameBuffer source = varied(64, 64);
    // The flag is already set before the call: the result keeps its full size, yet every pixel
    // equals a new buffer's.
    const std::atomic<bool> cancel{true};
    const CompImage result = transformImage(source, QTransform().rotate(10), kWide, &cancel);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_TRUE(samePixels(result.image, FrameBuffer(result.image.size())));
}

TEST(TransformedBoundsTest, SnapsOutwards)
{
    struct Case
    {
        const char* name;
        QTransform transform;
        QRect expected;
    };
    // For a 10 × 10 source: −3.0000004 snaps to −3; a half-pixel shift spans 0.5..10.5 and needs
    // 11 columns; 1e-7 past an edge adds nothing; the quarter turn lands exactly on 0..10 but
    // still grows by one pixel on each side.
    const Case cases[] = {
        {"whole-pixel shift", QTransform::fromTranslate(-3.0000004, 4), QRect(-3, 4, 10, 10)},
        {"half-pixel shift", QTransform::fromTranslate(0.5, 0), QRect(0, 0, 11, 10)},
        {"a hair past a pixel edge is ignored", QTransform(2, 0, 0, 2, 1e-7, -1e-7), QRect(0, 0, 20, 20)},
        {"rotation grows by one pixel", QTransform(0, 1, -1, 0, 10, 0), QRect(-1, -1, 12, 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transformedBounds(QSize(10, 10), c.transform), c.expected) << c.name;
}

} // namespace image_transform_test
