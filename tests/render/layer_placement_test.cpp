/*
 * Tests how a render places a layer through its transform and how motion blur spreads it over the
 * shutter interval. The placement tests put a red solid in a small composition, render it and
 * check chosen pixels against red or clear, demanding exact whole pixels when nothing needs
 * resampling. The motion blur tests share blurFixture and renderBlur: a 10 x 10 solid on separated
 * x and y positions crosses a 200 x 20 composition at 6000 px a second, and BlurSetup decides
 * which blur switches and shutter settings apply. litSpan and row sums then measure where the
 * smear lands and how much alpha it holds.
 */
#include "render/renderer.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/property.h"

#include "support/fake_footage_provider.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/render_pixels.h"
#include "support/keyframe_builders.h"
#include "support/render_properties.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace qv::render {
namespace {

using test::key;
using test::requestFor;
using test::setTransform;
using test::smallCache;
using test::solidLayer;

using model::Id;
using model::Layer;
using test::kClear;
using test::kRed;
using test::pixelNear;
using test::Rgba;

// A red solid of `size` with the transform given, alone in a 64 x 64 composition.
struct PlacementCase
{
    // Shown in the test's failure trace.
    const char* name;
    // Size of the red solid item in source pixels.
    QSize size;
    QPointF anchor;
    QPointF position;
    QPointF scale;
    double rotation;
    // Scale of the rendered image against the composition; 0.5 halves every output coordinate.
    double renderScale;
    // Output pixels that must be red, with tolerance 0 for exact cases and 1e-3 otherwise.
    std::vector<QPoint> inside;
    // Output pixels that must be clear, with the same tolerance as inside.
    std::vector<QPoint> outside;
    bool exact; // whole-pixel placement: no resampling anywhere
};

TEST(LayerPlacementTest, PlacesTheSourceThroughTheLayerTransform)
{
    // Worked cases: anchor (5, 5) at (20, 30) covers 15..24 by 25..34. At 200 % the solid covers
    // 20..39 by 30..49, and mirrored on x it covers 10..19. At half resolution it lands at 10..14
    // by 15..19. The 20 x 10 solid turned 90° about its centre at (32, 32) becomes 10 wide and 20
    // tall, and turned 180° about (40, 40) it covers 20..40 by 30..40.
    const PlacementCase cases[] = {
        {"integer position",
         QSize(10, 10),
         {0, 0},
         {20, 30},
         {100, 100},
         0.0,
         1.0,
         {{20, 30}, {29, 39}},
         {{19, 30}, {30, 30}, {20, 29}, {20, 40}},
         true},
        {"anchor point",
         QSize(10, 10),
         {5, 5},
         {20, 30},
         {100, 100},
         0.0,
         1.0,
         {{15, 25}, {24, 34}},
         {{14, 25}, {25, 25}, {15, 35}},
         true},
        {"scaled up",
         QSize(10, 10),
         {0, 0},
         {20, 30},
         {200, 200},
         0.0,
         1.0,
         {{20, 30}, {39, 49}},
         {{19, 30}, {40, 30}, {20, 50}},
         false},
        {"mirrored",
         QSize(10, 10),
         {0, 0},
         {20, 30},
         {-100, 100},
         0.0,
         1.0,
         {{10, 30}, {19, 39}},
         {{9, 30}, {20, 30}},
         false},
        {"at half resolution",
         QSize(10, 10),
         {0, 0},
         {20, 30},
         {100, 100},
         0.0,
         0.5,
         {{10, 15}, {14, 19}},
         {{9, 15}, {15, 15}, {10, 20}},
         true},
        {"turned a quarter about its centre",
         QSize(20, 10),
         {10, 5},
         {32, 32},
         {100, 100},
         90.0,
         1.0,
         {{28, 23}, {35, 40}, {32, 32}},
         {{25, 32}, {38, 32}, {32, 20}, {32, 43}},
         false},
        {"turned half-way",
         QSize(20, 10),
         {0, 0},
         {40, 40},
         {100, 100},
         180.0,
         1.0,
         {{21, 31}, {38, 38}},
         {{41, 35}, {30, 41}, {18, 35}},
         false},
    };
    // One renderer serves every case; each case renders its own snapshot.
    Renderer renderer(nullptr, smallCache());
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), c.size, Qt::red);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
        // The third argument sets the layer's position.
        Layer layer = solidLayer(2, 10, c.position);
        setTransform(layer, u"anchorPoint", c.anchor);
        setTransform(layer, u"scale", c.scale);
        setTransform(layer, u"rotation", c.rotation);
        builder.addLayer(1, layer);
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1, 0.0, c.renderScale));
        ASSERT_FALSE(result.image.isNull());
        const float tolerance = c.exact ? 0.0f : 1e-3f;
        for (const QPoint& p : c.inside)
            EXPECT_TRUE(pixelNear(result.image, p.x(), p.y(), kRed, tolerance));
        for (const QPoint& p : c.outside)
            EXPECT_TRUE(pixelNear(result.image, p.x(), p.y(), kClear, tolerance));
        // Only exact cases are scanned in full: with no resampling every pixel is either the solid
        // or nothing.
        if (c.exact) {
            // Nothing but whole pixels of the solid: every pixel is exactly red or exactly clear.
            for (int y = 0; y < result.image.height(); ++y) {
                for (int x = 0; x < result.image.width(); ++x) {
                    const Rgba p = test::pixelAt(result.image, x, y);
                    ASSERT_TRUE(p == kRed || p == kClear) << "pixel " << x << ", " << y;
                }
            }
        }
    }
}

// Opacity multiplies all four premultiplied channels: (0.2, 0.6, 1.0, 1) at 25 % gives (0.05,
// 0.15, 0.25, 0.25); (12, 5) lies outside the 10 x 10 solid.
TEST(LayerPlacementTest, OpacityScalesThePremultipliedPixel)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Colour"), QSize(10, 10), QColor::fromRgbF(0.2, 0.6, 1.0));
    builder.addComposition(1, QStringLiteral("Comp"), QSize(16, 16));
    Layer layer = solidLayer(2, 10);
    setTransform(layer, u"opacity", 25.0);
    builder.addLayer(1, layer);
    Renderer renderer(nullptr, smallCache());
    const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
    EXPECT_TRUE(pixelNear(result.image, 5, 5, {0.05f, 0.15f, 0.25f, 0.25f}));
    EXPECT_TRUE(pixelNear(result.image, 12, 5, kClear));
}

// A null parent scaled 200 % carries a 5 x 5 child placed at (5, 5) in the parent's space: the child covers
// (10..20, 10..20) of the parent before the parent turns and moves.
TEST(LayerPlacementTest, ParentTransformCarriesTheChild)
{
    // In the first case the child covers 10..20 in parent units, moved by (10, 10), so composition
    // pixels 20..29 are red while (19, 25), (30, 25) and (12, 12) stay clear.
    const struct
    {
        const char* name;
        QPointF parentPosition;
        double parentRotation;
        std::vector<QPoint> inside;
        std::vector<QPoint> outside;
        float tolerance;
    } cases[] = {
        {"moved and scaled", {10, 10}, 0.0, {{20, 20}, {29, 29}}, {{19, 25}, {30, 25}, {25, 19}, {12, 12}}, 0.0f},
        // A quarter turn maps (x, y) to (-y, x): x 10..20, y 20..30 after the move by (30, 10).
        {"turned a quarter",
         {30, 10},
         90.0,
         {{11, 21}, {15, 25}, {18, 28}},
         {{8, 25}, {22, 25}, {15, 18}, {15, 32}},
         1e-3f},
    };
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(5, 5), Qt::red);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
        Layer parent = test::makeTestLayer(model::LayerTypeNull, 2);
        setTransform(parent, u"position", c.parentPosition);
        setTransform(parent, u"scale", QPointF(200, 200));
        setTransform(parent, u"rotation", c.parentRotation);
        builder.addLayer(1, parent);
        Layer child = solidLayer(3, 10, QPointF(5, 5));
        // The child names its parent by the parent's layer id, 2.
        child.parent = 2;
        builder.addLayer(1, child);
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        for (const QPoint& p : c.inside)
            EXPECT_TRUE(pixelNear(result.image, p.x(), p.y(), kRed, c.tolerance));
        for (const QPoint& p : c.outside)
            EXPECT_TRUE(pixelNear(result.image, p.x(), p.y(), kClear, c.tolerance));
    }
}

// Motion blur: a red 10 x 10 solid in a 200 x 20 composition at 30 fps, blur on everywhere, shutter 180 and phase
// -90 unless a case changes them. Its x position runs linearly from -2950 at 0 s to 3050 at 1 s, 6000 px a second:
// at 0.5 s it sits at x 50 and moves 100 px across the shutter interval [0.5 - 1/120, 0.5 + 1/120].
constexpr double kBlurTime = 0.5;
// Row 10 runs through the middle of the solid, which covers rows 5..14 once yPosition is 5.
constexpr int kRow = 10;

// Defaults give a blurred, moving layer; each field turns one blur input off or changes it for a
// single case.
struct BlurSetup
{
    bool moving = true;
    double shutterAngle = 180.0;
    double shutterPhase = -90.0;
    // Cap on the number of time samples the blur may take; 16 is used to make the samples visible
    // as stripes.
    int adaptiveSampleLimit = 128;
    bool compositionBlur = true;
    bool layerBlur = true;
    // Runs after the fixture's own settings, so it can override position, rotation or opacity.
    std::function<void(Layer&)> editLayer = {};
};

model::ProjectSnapshot blurFixture(const BlurSetup& setup)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(10, 10), Qt::red);
    model::Composition& comp = builder.addComposition(1, QStringLiteral("Comp"), QSize(200, 20));
    comp.enableMotionBlur = setup.compositionBlur;
    comp.shutterAngle = setup.shutterAngle;
    comp.shutterPhase = setup.shutterPhase;
    comp.adaptiveSampleLimit = setup.adaptiveSampleLimit;
    Layer layer = solidLayer(2, 10);
    layer.switches.motionBlur = setup.layerBlur;
    // Separated, so the xPosition and yPosition properties, not the combined position, drive the
    // layer.
    layer.separated = true;
    setTransform(layer, u"yPosition", 5.0);
    // The keyframes give x = -2950 + 6000 × 0.5 = 50 at the render time of 0.5 s.
    if (setup.moving)
        model::findMutableProperty(layer.transform, u"xPosition")->setKeyframes({key(0, -2950.0), key(1, 3050.0)});
    else
        setTransform(layer, u"xPosition", 50.0);
    if (setup.editLayer)
        setup.editLayer(layer);
    builder.addLayer(1, layer);
    return builder.snapshot();
}

// skip sets skipMotionBlur on the request, and requestBlur sets the request's own motion blur
// switch.
RenderResult renderBlur(Renderer& renderer, const BlurSetup& setup, bool skip = false, bool requestBlur = true)
{
    RenderRequest request = requestFor(blurFixture(setup), 1, kBlurTime);
    request.skipMotionBlur = skip;
    request.motionBlur = requestBlur;
    return renderer.render(request);
}

// First and last column with any alpha on the row.
std::pair<int, int> litSpan(const core::FrameBuffer& image, int y)
{
    // Both stay -1 when no pixel on the row has alpha above 1e-4.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (test::pixelAt(image, x, y)[3] > 1e-4f) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// Sharp means the solid sits exactly on columns 50..59, with columns 49 and 60 exactly clear.
TEST(MotionBlurTest, EverySwitchOffGivesTheSharpLayer)
{
    const struct
    {
        const char* name;
        BlurSetup setup;
        bool skip;
        bool requestBlur;
    } cases[] = {
        {"skipMotionBlur wins", BlurSetup{}, true, true},
        {"request without motion blur", BlurSetup{}, false, false},
        {"shutter angle 0", BlurSetup{.shutterAngle = 0.0}, false, true},
        {"composition switch off", BlurSetup{.compositionBlur = false}, false, true},
        {"layer switch off", BlurSetup{.layerBlur = false}, false, true},
    };
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = renderBlur(renderer, c.setup, c.skip, c.requestBlur);
        ASSERT_EQ(result.image.size(), QSize(200, 20));
        EXPECT_TRUE(pixelNear(result.image, 50, kRow, kRed, 0.0f));
        EXPECT_TRUE(pixelNear(result.image, 59, kRow, kRed, 0.0f));
        EXPECT_TRUE(pixelNear(result.image, 49, kRow, kClear, 0.0f));
        EXPECT_TRUE(pixelNear(result.image, 60, kRow, kClear, 0.0f));
    }
}

// Blur samples a still layer at the same place every time, so averaging must give back exactly the
// sharp pixels, bit for bit.
TEST(MotionBlurTest, StillLayerRendersExactlyAsWithoutBlur)
{
    // Turned and off the pixel grid, so the comparison covers resampled pixels too.
    const BlurSetup still{.moving = false, .editLayer = [](Layer& layer) {
                              setTransform(layer, u"rotation", 20.0);
                              setTransform(layer, u"xPosition", 50.3);
                          }};
    Renderer renderer(nullptr, smallCache());
    const RenderResult blurred = renderBlur(renderer, still);
    const RenderResult sharp = renderBlur(renderer, still, true);
    ASSERT_FALSE(sharp.image.isNull());
    EXPECT_TRUE(test::samePixels(blurred.image, sharp.image));
}

// The layer sweeps 100 px: samples one pixel apart give an even smear of a tenth, 16 samples a striped one.
TEST(MotionBlurTest, MovingLayerIsSmearedAlongItsPath)
{
    Renderer renderer(nullptr, smallCache());
    // Default limit of 128 samples: across a 100 px sweep the samples are about one pixel apart.
    const RenderResult fine = renderBlur(renderer, BlurSetup{});
    ASSERT_EQ(fine.image.size(), QSize(200, 20));
    // However it is spread, the layer's 10 px of alpha on a row are all there.
    EXPECT_NEAR(test::rowSum(fine.image, kRow), 10.0, 0.05);
    EXPECT_NEAR(test::rowSum(fine.image, 2), 0.0, 1e-6) << "rows above the layer stay clear";
    const std::pair<int, int> span = litSpan(fine.image, kRow);
    // Starting at x 0 and ending at x 100, the 10 px solid lights columns 0 to 109.
    EXPECT_NEAR(span.first, 0, 1);
    EXPECT_NEAR(span.second, 109, 1);
    float low = 1.0f;
    float high = 0.0f;
    // In the middle of the path each pixel lies under the solid for about 10 of the 100 px sweep,
    // so its alpha is about 0.1, and red equals alpha there.
    for (int x = 15; x <= 95; ++x) {
        const Rgba p = test::pixelAt(fine.image, x, kRow);
        EXPECT_NEAR(p[0], p[3], 1e-6) << "still red at " << x;
        low = std::min(low, p[3]);
        high = std::max(high, p[3]);
    }
    EXPECT_NEAR(low, 0.1f, 0.012f);
    EXPECT_NEAR(high, 0.1f, 0.012f);

    // With 16 samples about 6.7 px apart, each pixel lies under one or two copies of the 10 px
    // solid, giving alpha near 1/16 or 2/16.
    const RenderResult coarse = renderBlur(renderer, BlurSetup{.adaptiveSampleLimit = 16});
    EXPECT_NEAR(test::rowSum(coarse.image, kRow), 10.0, 0.05);
    low = 1.0f;
    high = 0.0f;
    for (int x = 15; x <= 95; ++x) {
        low = std::min(low, test::pixelAt(coarse.image, x, kRow)[3]);
        high = std::max(high, test::pixelAt(coarse.image, x, kRow)[3]);
    }
    EXPECT_GT(high, 0.11f) << "pixels under two of the 16 samples";
    EXPECT_LT(low, 0.08f) << "pixels under one of the 16 samples";
}

// The phase shifts where the 180° shutter (1/60 s at 30 fps) opens relative to the render time,
// which moves the lit span along the row.
TEST(MotionBlurTest, ShutterPhaseShiftsTheSampledInterval)
{
    const struct
    {
        double phase;
        int first;
        int last;
    } cases[] = {
        {-90.0, 0, 109}, // [t - 1/120, t + 1/120]: x from 0 to 100
        {0.0, 50, 159},  // [t, t + 1/60]: x from 50 to 150
        {-180.0, 0, 59}, // [t - 1/60, t]: x from -50 to 50
    };
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "phase " << c.phase);
        const RenderResult result = renderBlur(renderer, BlurSetup{.shutterPhase = c.phase});
        const std::pair<int, int> span = litSpan(result.image, kRow);
        EXPECT_NEAR(span.first, c.first, 1);
        EXPECT_NEAR(span.second, c.last, 1);
    }
}

// Opacity runs from 0 % to 100 % across the shutter interval: the smear fades in along the path and holds half
// of the layer in all.
TEST(MotionBlurTest, OpacityIsAveragedOverTheSamples)
{
    // Opacity climbs linearly from 0 to 100 % over the shutter interval, so the samples average 50
    // % and the row holds 5 of the solid's 10 alpha units; early samples sit at lower x.
    const BlurSetup fading{.editLayer = [](Layer& layer) {
        model::findMutableProperty(layer.transform, u"opacity")
            ->setKeyframes({key(kBlurTime - 1.0 / 120.0, 0.0), key(kBlurTime + 1.0 / 120.0, 100.0)});
    }};
    Renderer renderer(nullptr, smallCache());
    const RenderResult result = renderBlur(renderer, fading);
    EXPECT_NEAR(test::rowSum(result.image, kRow), 5.0, 0.05);
    const float early = test::pixelAt(result.image, 20, kRow)[3];
    const float late = test::pixelAt(result.image, 80, kRow)[3];
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.5f * late);
}

// A moving footage layer blurred: every sample shows the frame of the render time, fetched once.
TEST(MotionBlurTest, FootageShowsTheFrameOfTheRenderTimeInEverySample)
{
    // Footage version of the blur fixture, with the default shutter, to check how footage time is
    // chosen for blur samples.
    test::ProjectBuilder builder;
    builder.addFootage(10, QStringLiteral("Clip"), QSize(10, 10), 10.0);
    model::Composition& comp = builder.addComposition(1, QStringLiteral("Comp"), QSize(200, 20));
    comp.enableMotionBlur = true;
    Layer layer = test::makeTestLayer(model::LayerTypeFootage, 2, 10);
    layer.switches.motionBlur = true;
    layer.separated = true;
    setTransform(layer, u"yPosition", 5.0);
    model::findMutableProperty(layer.transform, u"xPosition")->setKeyframes({key(0, -2950.0), key(1, 3050.0)});
    builder.addLayer(1, layer);
    test::FakeFootageProvider provider;
    // The provider's frames depend on the requested time, so a sample fetched at any other time
    // would show a different colour.
    provider.setTimeCoded(true);
    Renderer renderer(&provider, smallCache());
    const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1, kBlurTime));
    const QList<test::FakeFootageProvider::Request> requests = provider.requests();
    ASSERT_FALSE(requests.isEmpty());
    // Every recorded request asks for 0.5 s, the render time, whatever sample time the blur
    // evaluates.
    for (const auto& request : requests)
        EXPECT_NEAR(request.time, 0.5, 1e-9);
    // Alpha is spread over the path, and the colour everywhere is that one frame's.
    EXPECT_NEAR(test::rowSum(result.image, kRow), 10.0, 0.05);
    // The red channel sums to half the alpha sum, the same ratio across the whole row, as one
    // shared frame would give.
    EXPECT_NEAR(test::rowSum(result.image, kRow, 0), 0.5 * 10.0, 0.05);
}

} // namespace
} // namespace qv::render
