/*
 * Exercises the blur and sharpen effects through the test helpers. It covers the extra border each
 * filter asks for, identity and null handling, cancellation, and the axes each blur follows. The
 * directional smear is checked tap by tap against smearOffsets and accumulateBilinearTransparent.
 * The radial, sharpen and unsharp cases pin centre defaults, scaling by resolution, alpha limits
 * and the threshold. The last test runs a Gaussian blur through a full render to see the layer's
 * picture grow by its bound.
 */
#include "effects/detail/blur_kernels.h"

#include "core/frame_buffer.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/property.h"
#include "render/renderer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/render_fixtures.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

TEST(BlurSharpen, BoundsFollowTheFilters)
{
    const struct
    {
        const char* name;
        const char* id;
        core::EffectContext context;
        // The border in pixels that the effect reports. Box blurs pay it per pass: radius 10.5
        // costs 11 per pass, so 33 at the default three passes, and iteration counts outside 1 to
        // 10 are held to that range.
        int expected;
    } cases[] = {
        {"gaussian sigma 3", "fy.gaussianBlur", effectContext({{"blurriness", 10.0}}), 11},
        {"gaussian sigma 6 as boxes", "fy.gaussianBlur", effectContext({{"blurriness", 20.0}}), 18},
        {"gaussian horizontal only", "fy.gaussianBlur", effectContext({{"blurriness", 10.0}, {"dimensions", 1}}), 11},
        {"gaussian repeating edges", "fy.gaussianBlur",
         effectContext({{"blurriness", 20.0}, {"repeatEdgePixels", true}}), 0},
        {"gaussian not finite", "fy.gaussianBlur", effectContext({{"blurriness", NAN}}), 0},
        {"box 10.5 three times", "fy.fastBoxBlur", effectContext({{"radius", 10.5}}), 33},
        {"box iterations 0 count as 1", "fy.fastBoxBlur", effectContext({{"radius", 10.5}, {"iterations", 0}}), 11},
        {"box iterations 50 count as 10", "fy.fastBoxBlur", effectContext({{"radius", 10.5}, {"iterations", 50}}), 110},
        {"directional 0.0002", "fy.directionalBlur", effectContext({{"blurLength", 0.0002}}), 0},
        {"directional 5", "fy.directionalBlur", effectContext({{"blurLength", 5.0}}), 6},
        {"radial has none", "fy.radialBlur", effectContext({{"amount", 50.0}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effectBounds(c.id, c.context), c.expected);
    }
}

TEST(BlurSharpen, NeutralSettingsHandTheInputBack)
{
    const core::FrameBuffer card = test::gradientCard(32, 24);
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.gaussianBlur", effectContext({{"blurriness", 0.0}})},
        {"fy.gaussianBlur", effectContext({{"blurriness", INFINITY}})},
        {"fy.fastBoxBlur", effectContext({{"radius", 0.0}})},
        {"fy.directionalBlur", effectContext({{"blurLength", 0.0002}, {"direction", 30.0}})},
        {"fy.radialBlur", effectContext({{"amount", 0.0}})},
        {"fy.sharpen", effectContext({})},
        {"fy.unsharpMask", effectContext({{"amount", 0.0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Comparing data pointers demands the very input buffer back, not an equal copy; a null
        // input must stay null for every effect.
        EXPECT_EQ(applyEffect(c.id, card, c.context).constData(), card.constData());
        EXPECT_TRUE(applyEffect(c.id, core::FrameBuffer(), c.context).isNull());
    }
}

TEST(BlurSharpen, CancelledRendersAreEmpty)
{
    const core::FrameBuffer card = test::gradientCard(40, 40);
    std::atomic<bool> cancel{true};
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.gaussianBlur", effectContext({{"blurriness", 10.0}})},
        {"fy.fastBoxBlur", effectContext({{"radius", 3.0}})},
        {"fy.directionalBlur", effectContext({{"blurLength", 5.0}})},
        {"fy.directionalBlur", effectContext({{"blurLength", 30.0}})},
        {"fy.radialBlur", effectContext({{"amount", 20.0}})},
        {"fy.sharpen", effectContext({{"sharpenAmount", 20.0}})},
        {"fy.unsharpMask", effectContext({{"amount", 80.0}})},
    };
    // Each case is copied so that the shared cancel flag, already set, can be attached before the
    // call.
    for (auto c : cases) {
        SCOPED_TRACE(c.id);
        c.context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(c.id, card, c.context).isNull());
    }
}

TEST(BlurSharpen, DimensionsAndDirectionsBlurOnlyAlongTheirAxis)
{
    // A one-pixel horizontal line across a clear frame.
    const core::FrameBuffer line = test::rectCard(40, 21, QRect(0, 10, 40, 1), {1, 1, 1, 1});
    // Dimensions 1 blurs along rows only. The line spans the full width, so pixel (20, 10) stays
    // opaque and row 9 stays clear. Dimensions 2 spreads the line into row 8 and drops its peak
    // below half.
    const core::FrameBuffer horizontal =
        applyEffect("fy.gaussianBlur", line, effectContext({{"blurriness", 10.0}, {"dimensions", 1}}));
    EXPECT_TRUE(pixelNear(horizontal, 20, 9, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(horizontal, 20, 10, {1, 1, 1, 1}, 1e-5f));
    const core::FrameBuffer vertical =
        applyEffect("fy.gaussianBlur", line, effectContext({{"blurriness", 10.0}, {"dimensions", 2}}));
    EXPECT_GT(pixelAt(vertical, 20, 8)[3], 0.1f);
    EXPECT_LT(pixelAt(vertical, 20, 10)[3], 0.5f);

    // Direction 0 smears up and down only, and keeps the impulse's amount.
    const core::FrameBuffer dot = test::impulseCard(21, 21, 10, 10, {1, 0, 0, 1});
    // The dot at (10, 10) reaches row 14 but not row 16, and nothing leaves column 10; summing
    // that column's alpha gives back the dot's 1.
    const core::FrameBuffer smeared = applyEffect("fy.directionalBlur", dot, effectContext({{"blurLength", 5.0}}));
    EXPECT_TRUE(pixelNear(smeared, 9, 10, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(smeared, 11, 13, {0, 0, 0, 0}, 0));
    EXPECT_GT(pixelAt(smeared, 10, 14)[3], 0.05f);
    EXPECT_TRUE(pixelNear(smeared, 10, 16, {0, 0, 0, 0}, 0));
    double column = 0;
    for (int y = 0; y < 21; ++y)
        column += pixelAt(smeared, 10, y)[3];
    EXPECT_NEAR(column, 1.0, 1e-5);
}

TEST(BlurSharpen, ShortSmearsAreTheMeanOfBilinearTapsAlongTheDirection)
{
    // The smear works its taps out once per pass; it must agree with sampling every tap on its own, edges included.
    const core::FrameBuffer card = test::gradientCard(37, 23);
    for (const double direction : {33.0, -120.0, 90.0}) {
        SCOPED_TRACE(direction);
        const double length = 4.3;
        const core::FrameBuffer smeared =
            applyEffect("fy.directionalBlur", card, effectContext({{"blurLength", length}, {"direction", direction}}));
        // Direction turns clockwise from up: 0 gives the step (0, -1) and 90 gives (1, 0),
        // matching the up-and-down smear above.
        const double theta = direction * M_PI / 180.0;
        const float dirX = float(std::sin(theta));
        const float dirY = float(-std::cos(theta));
        // Taps cover twice the blur length: 4.3 gives a span of 8.6 and ceil(8.6) + 1 = 10 taps.
        // Each output pixel is the plain mean of its bilinear samples.
        const std::vector<float> offsets = smearOffsets(2 * length, int(std::ceil(2 * length)) + 1);
        core::FrameBuffer expected(card.size());
        for (int y = 0; y < card.height(); ++y) {
            for (int x = 0; x < card.width(); ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (const float o : offsets)
                    accumulateBilinearTransparent(card.constData(), card.width(), card.height(), x + o * dirX,
                                                  y + o * dirY, sum);
                // expected holds premultiplied RGBA floats, four per pixel, in the same layout as
                // the render.
                float* p = expected.scanLine(y) + 4 * x;
                for (int c = 0; c < 4; ++c)
                    p[c] = sum[c] / float(offsets.size());
            }
        }
        EXPECT_TRUE(test::maxDifferenceWithin(smeared, expected, 1e-5f));
    }
}

TEST(BlurSharpen, LongSmearsAreABoxAndACombOfTheFullLength)
{
    // Inside a large solid a smear of 40 px changes nothing; across its edge it ramps over the smear's length.
    const core::FrameBuffer block = test::rectCard(120, 60, QRect(30, 0, 60, 60), {0, 1, 0, 1});
    // With direction 90 the smear runs sideways over 40 px. The block spans x 30 to 89, so x 30
    // sits on its edge with half the taps inside. x 12 lies 18 px out and still picks some up,
    // while x 8 lies 22 px out, beyond the half length of 20.
    const core::FrameBuffer smeared =
        applyEffect("fy.directionalBlur", block, effectContext({{"blurLength", 20.0}, {"direction", 90.0}}));
    EXPECT_TRUE(pixelNear(smeared, 60, 30, {0, 1, 0, 1}, 1e-5f));
    EXPECT_TRUE(pixelNear(smeared, 8, 30, {0, 0, 0, 0}, 0));
    EXPECT_NEAR(pixelAt(smeared, 30, 30)[3], 0.5f, 0.05f);
    EXPECT_GT(pixelAt(smeared, 12, 30)[3], 0.0f);
    // Columns stay apart when smearing sideways.
    EXPECT_TRUE(pixelNear(smeared, 60, 0, {0, 1, 0, 1}, 1e-5f));

    // smearOffsets gives exactly the count asked for, evenly spaced and centred on zero: four taps
    // over a length of 4 fall at ±0.5 and ±1.5.
    EXPECT_EQ(smearOffsets(10.0, 11).size(), 11u);
    const std::vector<float> offsets = smearOffsets(4.0, 4);
    EXPECT_EQ(offsets, (std::vector<float>{-1.5f, -0.5f, 0.5f, 1.5f}));
}

TEST(BlurSharpen, RadialBlurKeepsItsCentreAndDefaultsToTheFramesMiddle)
{
    const core::FrameBuffer card = test::gradientCard(101, 81);
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        // A centre given in layer pixels, and none: the middle of the frame, pixel (50, 40).
        const core::FrameBuffer given = applyEffect(
            "fy.radialBlur", card,
            effectContext({{"amount", 40.0}, {"type", type}, {"center", QPointF(50.5, 40.5)}}, card.size()));
        const core::FrameBuffer middle =
            applyEffect("fy.radialBlur", card, effectContext({{"amount", 40.0}, {"type", type}}, card.size()));
        // Neither type changes the centre pixel. Naming the frame's middle gives the same pixels
        // as leaving the centre out, and pixel (90, 70), far from it, must change.
        EXPECT_TRUE(pixelNear(given, 50, 40, pixelAt(card, 50, 40), 0));
        EXPECT_TRUE(test::samePixels(given, middle));
        EXPECT_FALSE(pixelNear(given, 90, 70, pixelAt(card, 90, 70), 1e-3f));
    }
    // Far from the centre "High" takes more samples than "Low".
    const core::FrameBuffer low = applyEffect("fy.radialBlur", card, effectContext({{"amount", 90.0}}, card.size()));
    const core::FrameBuffer high =
        applyEffect("fy.radialBlur", card, effectContext({{"amount", 90.0}, {"antialiasing", 1}}, card.size()));
    EXPECT_GT(test::maxDifference(low, high), 1e-3f);
}

TEST(BlurSharpen, SharpenIsAnUnsharpMaskThatFollowsTheResolution)
{
    const core::FrameBuffer card = test::gradientCard(48, 32);
    core::EffectContext half = effectContext({{"sharpenAmount", 50.0}});
    // At scale 0.5, sharpen amount 50 must match unsharp mask amount 100 at radius 0.4 pixel for
    // pixel, so sharpen's mapping and its scaling by resolution are bound to the unsharp results.
    half.scale = 0.5;
    const core::FrameBuffer sharpened = applyEffect("fy.sharpen", card, half);
    const core::FrameBuffer masked =
        applyEffect("fy.unsharpMask", card, effectContext({{"amount", 100.0}, {"radius", 0.4}}));
    ASSERT_FALSE(sharpened.isNull());
    EXPECT_TRUE(test::samePixels(sharpened, masked));
    EXPECT_GT(test::maxDifference(sharpened, card), 1e-3f);
}

TEST(BlurSharpen, UnsharpNeverRaisesAlphaAndRespectsTheThreshold)
{
    const core::FrameBuffer card = test::gradientCard(48, 32);
    const core::FrameBuffer strong =
        applyEffect("fy.unsharpMask", card, effectContext({{"amount", 500.0}, {"radius", 3.0}}));
    ASSERT_EQ(strong.size(), card.size());
    for (int y = 0; y < card.height(); ++y) {
        for (int x = 0; x < card.width(); ++x) {
            const test::Rgba in = pixelAt(card, x, y);
            const test::Rgba out = pixelAt(strong, x, y);
            // Alpha may only fall and never exceeds 1. Fully clear pixels come back as they went
            // in, and colour never goes negative, even at amount 500.
            ASSERT_LE(out[3], std::min(in[3], 1.0f) + 1e-6f) << x << ", " << y;
            if (in[3] == 0.0f) {
                ASSERT_EQ(out, in) << x << ", " << y;
            }
            for (int c = 0; c < 3; ++c)
                ASSERT_GE(out[c], 0.0f);
        }
    }
    // Every channel differs from the blur by less than 1: threshold 255 leaves all of it.
    const core::FrameBuffer kept =
        applyEffect("fy.unsharpMask", card, effectContext({{"amount", 500.0}, {"radius", 3.0}, {"threshold", 255}}));
    EXPECT_TRUE(test::samePixels(kept, card));
}

TEST(BlurSharpen, GaussianThroughTheRendererSoftensBeyondTheLayer)
{
    // Registers the effects before one is built and rendered.
    registerBuiltInEffects();
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("White"), QSize(400, 300), Qt::white);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(1920, 1080));
    model::Layer layer = test::solidLayer(2, 10);
    model::Effect blur = model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
    blur.id = 5;
    ASSERT_TRUE(model::setPropertyValue(blur.params, u"blurriness", 20.0));
    layer.effects = {blur};
    builder.addLayer(1, layer);

    render::Renderer renderer(nullptr, test::smallCache());
    render::RenderRequest request = test::requestFor(builder.snapshot(), 1);
    request.layerId = 2;
    const render::RenderResult result = renderer.render(request);
    ASSERT_FALSE(result.image.isNull());
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join(u'|').toStdString();
    // Blurriness 20 asks for an 18 px border, so the 400 x 300 layer renders as 436 x 336 starting
    // at (-18, -18).
    EXPECT_EQ(QRect(result.origin, result.image.size()), QRect(-18, -18, 436, 336));
    // left is the layer's left edge inside the image and middle its centre row. Column 0 gets only
    // a faint trace, the edge gets about half, and the layer's centre stays opaque.
    const int left = -result.origin.x();
    const int middle = -result.origin.y() + 150;
    EXPECT_GT(pixelAt(result.image, left - 18, middle)[3], 0.0f);
    EXPECT_LT(pixelAt(result.image, left - 18, middle)[3], 0.01f);
    EXPECT_NEAR(pixelAt(result.image, left, middle)[3], 0.5f, 0.1f);
    EXPECT_NEAR(pixelAt(result.image, left + 200, middle)[3], 1.0f, 1e-5f);
}

} // namespace
} // namespace qv::effects::detail
