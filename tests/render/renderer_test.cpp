/*
 * Runs Renderer::render end to end on small projects. Each test builds items and layers with
 * test::ProjectBuilder, renders a snapshot through requestFor, and checks size, messages, the
 * cancel flag and pixels. Pixels are premultiplied RGBA floats: pixelNear compares with a
 * tolerance, while samePixels requires two renders to agree exactly. Fixture functions build
 * projects shared by several cases, and a layer added to a composition first lies on top, as the
 * matte and blend fixtures show. Cache tests read cacheStats, whose counters outlive clearCache
 * while its entries do not.
 */
#include "render/renderer.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"

#include "support/fake_footage_provider.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/render_pixels.h"
#include "support/render_properties.h"
#include "support/render_warnings.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace qv::render {
namespace {

using test::missingFootage;
using test::requestFor;
using test::setTransform;
using test::smallCache;
using test::solidLayer;

using model::Id;
using model::Layer;
using test::kClear;
using test::pixelNear;
using test::Rgba;

// Messages are compared as whole strings, so any change to the renderer's wording must be mirrored
// here.
const QString kNoComposition = QStringLiteral("The composition does not exist.");
const QString kNoLayerPicture = QStringLiteral("The layer does not exist or has no picture.");
const QString kRegionOutside = QStringLiteral("The region of interest is outside the composition.");

// With full alpha, premultiplied and straight colour coincide, so an opaque solid's colour can be
// written as is.
Rgba opaque(float r, float g, float b)
{
    return {r, g, b, 1.0f};
}

// A scale of 0, below 0, NaN or above 1 gives the full size, and anything under 1/64 acts as 1/64.
// Each side is scaled and rounded up: 1920 / 64 = 30, 1080 / 64 = 16.875 gives 17, 101 × 0.5 =
// 50.5 gives 51, and 10 / 64 still gives 1.
TEST(RendererScaleTest, ClampsTheScaleAndRoundsEachSideUp)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QSize comp;
        double scale;
        QSize expected;
    } cases[] = {
        {QSize(1920, 1080), 0.0, QSize(1920, 1080)},    {QSize(1920, 1080), -0.5, QSize(1920, 1080)},
        {QSize(1920, 1080), nan, QSize(1920, 1080)},    {QSize(1920, 1080), 2.0, QSize(1920, 1080)},
        {QSize(1920, 1080), 0.5, QSize(960, 540)},      {QSize(1920, 1080), 1.0 / 3.0, QSize(640, 360)},
        {QSize(1920, 1080), 1.0 / 64.0, QSize(30, 17)}, {QSize(1920, 1080), 0.001, QSize(30, 17)},
        {QSize(10, 10), 1.0 / 64.0, QSize(1, 1)},       {QSize(101, 51), 0.5, QSize(51, 26)},
    };
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        test::ProjectBuilder builder;
        builder.addComposition(1, QStringLiteral("Comp"), c.comp);
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1, 0.0, c.scale));
        EXPECT_EQ(result.image.size(), c.expected)
            << "scale " << c.scale << " of " << c.comp.width() << "x" << c.comp.height();
        EXPECT_EQ(result.origin, QPoint(0, 0));
        EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join(u'|').toStdString();
        EXPECT_FALSE(result.cancelled);
    }
}

// A 400 x 300 composition: a blue field under a rotated red square, so cut-outs can be compared with the whole.
model::ProjectSnapshot regionFixture()
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Field"), QSize(400, 300), QColor::fromRgbF(0, 0, 1));
    builder.addSolid(11, QStringLiteral("Square"), QSize(40, 40), QColor::fromRgbF(1, 0, 0));
    builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
    // The anchor sits at the square's centre, so the 30° turn is about the point 120, 120.
    Layer square = solidLayer(2, 11, QPointF(120, 120));
    setTransform(square, u"anchorPoint", QPointF(20, 20));
    setTransform(square, u"rotation", 30.0);
    builder.addLayer(1, square);
    // Added after the square, the field lies beneath it.
    builder.addLayer(1, solidLayer(3, 10));
    return builder.snapshot();
}

// The region is given in composition pixels, scaled, widened outward to whole pixels, then
// clipped. For example, 101..104 at 0.5 is 50.5..52, which becomes 50..52, two pixels wide;
// 350..450 in a 400-wide frame keeps 50 pixels. The origin stays 0, 0 even for an offset region,
// and the pixels must equal that rectangle cut from a whole render.
TEST(RendererRegionTest, RendersTheScaledRegionClippedToTheComposition)
{
    const struct
    {
        QRect roi;
        double scale;
        QRect expected; // in the composition frame at the render scale
    } cases[] = {
        {QRect(100, 100, 50, 50), 0.5, QRect(50, 50, 25, 25)},     {QRect(101, 101, 3, 3), 0.5, QRect(50, 50, 2, 2)},
        {QRect(350, 250, 100, 100), 1.0, QRect(350, 250, 50, 50)}, {QRect(-20, -20, 30, 30), 1.0, QRect(0, 0, 10, 10)},
        {QRect(90, 90, 60, 60), 1.0, QRect(90, 90, 60, 60)},
    };
    const model::ProjectSnapshot snapshot = regionFixture();
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "roi " << c.roi.x() << "," << c.roi.y() << " " << c.roi.width() << "x"
                                          << c.roi.height() << " at " << c.scale);
        const RenderResult whole = renderer.render(requestFor(snapshot, 1, 0.0, c.scale));
        RenderRequest request = requestFor(snapshot, 1, 0.0, c.scale);
        request.regionOfInterest = c.roi;
        const RenderResult part = renderer.render(request);
        EXPECT_TRUE(part.messages.isEmpty());
        EXPECT_EQ(part.origin, QPoint(0, 0));
        ASSERT_EQ(part.image.size(), c.expected.size());
        EXPECT_TRUE(test::samePixels(part.image, whole.image.copy(c.expected)));
    }
}

TEST(RendererRegionTest, RegionOutsideTheCompositionGivesTheMessageAndNoImage)
{
    Renderer renderer(nullptr, smallCache());
    // Regions that only touch the frame count as outside: -50..0 ends at the left edge, and y 300
    // starts at the bottom edge of the 400 × 300 composition.
    for (const QRect& roi : {QRect(500, 500, 10, 10), QRect(-50, 0, 50, 10), QRect(0, 300, 400, 10)}) {
        RenderRequest request = requestFor(regionFixture(), 1);
        request.regionOfInterest = roi;
        const RenderResult result = renderer.render(request);
        EXPECT_TRUE(result.image.isNull());
        EXPECT_EQ(result.messages, QStringList{kRegionOutside});
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(RendererTest, MissingCompositionGivesOneMessageAndNothingElse)
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
    Renderer renderer(nullptr, smallCache());
    // Id 0 and an id with no item both yield only the message: no image, no expression errors and
    // a renderTime of 0.
    for (const Id compId : {Id(0), Id(99)}) {
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), compId));
        EXPECT_EQ(result.messages, QStringList{kNoComposition});
        EXPECT_TRUE(result.image.isNull());
        EXPECT_TRUE(result.expressionErrors.isEmpty());
        EXPECT_EQ(result.renderTime, 0.0);
        EXPECT_FALSE(result.cancelled);
    }
    // A solid item's id names no composition either.
    builder.addSolid(5, QStringLiteral("Solid"), QSize(10, 10));
    EXPECT_EQ(renderer.render(requestFor(builder.snapshot(), 5)).messages, QStringList{kNoComposition});
}

// A solid layer moved, turned, scaled and faded: its own picture ignores all of that.
TEST(RendererLayerTest, SolidLayerRenderShowsItsOwnRectangleAtTheOrigin)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Solid"), QSize(30, 20), QColor::fromRgbF(0.2, 0.4, 0.6));
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
    Layer layer = solidLayer(2, 10, QPointF(50, 40));
    setTransform(layer, u"rotation", 30.0);
    setTransform(layer, u"scale", QPointF(50, 50));
    setTransform(layer, u"opacity", 50.0);
    layer.blendMode = model::BlendModeMultiply;
    builder.addLayer(1, layer);
    Renderer renderer(nullptr, smallCache());
    const struct
    {
        double scale;
        QSize expected;
    } cases[] = {{1.0, QSize(30, 20)}, {0.5, QSize(15, 10)}, {1.0 / 3.0, QSize(10, 7)}};
    for (const auto& c : cases) {
        RenderRequest request = requestFor(builder.snapshot(), 1, 0.0, c.scale);
        request.layerId = 2;
        const RenderResult result = renderer.render(request);
        ASSERT_EQ(result.image.size(), c.expected) << "scale " << c.scale;
        EXPECT_EQ(result.origin, QPoint(0, 0));
        EXPECT_TRUE(result.messages.isEmpty());
        // Both corners are probed, so a shifted or turned picture would show up as a corner of
        // another colour.
        for (const QPoint& p : {QPoint(0, 0), QPoint(c.expected.width() - 1, c.expected.height() - 1)})
            EXPECT_TRUE(pixelNear(result.image, p.x(), p.y(), opaque(0.2f, 0.4f, 0.6f))) << "scale " << c.scale;
    }
}

TEST(RendererLayerTest, LayerWithoutPictureGivesTheMessage)
{
    // A null layer and an audio layer on 0 × 0 audio footage both lack a picture, and get the same
    // message as ids that name no layer.
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
    builder.addFootage(11, QStringLiteral("Sound"), QSize(0, 0), 5.0, model::FootageKindAudio);
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeNull, 2));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeAudio, 3, 11));
    Renderer renderer(nullptr, smallCache());
    // 99 is no layer; 1 is the composition's own id, not a layer of it.
    for (const Id layerId : {Id(2), Id(3), Id(99), Id(1)}) {
        RenderRequest request = requestFor(builder.snapshot(), 1);
        request.layerId = layerId;
        const RenderResult result = renderer.render(request);
        EXPECT_TRUE(result.image.isNull()) << "layer " << layerId;
        EXPECT_EQ(result.messages, QStringList{kNoLayerPicture}) << "layer " << layerId;
    }
}

// Three 10 x 10 solids side by side in a 60 x 10 composition: red at x 0, green at 20, blue at 40.
using Stack = std::array<Layer, 3>;

// Each row gives a setup that edits the three layers and the composition before they are added, a
// time and renderGuides for the request, and for each solid whether its centre must show its
// colour or kClear.
struct VisibilityCase
{
    const char* name;
    std::function<void(Stack&, model::Composition&)> setup;
    double time;
    bool renderGuides;
    std::array<bool, 3> drawn;
};

// Solo keeps only soloed layers, video off hides a layer, and a guide shows only with
// renderGuides. A layer draws for in ≤ time < out: with out 1.0 it is gone at 1.0 but shows at
// 0.999, and with in 0.5 it is hidden at 0.4 but shows at 0.5. Shy with hideShy, locked, draft,
// collapse, 3D and frame blending hide nothing here.
TEST(RendererVisibilityTest, SoloGuideVideoAndTimeDecideWhichLayersAreDrawn)
{
    using C = model::Composition;
    const VisibilityCase cases[] = {
        {"all", [](Stack&, C&) {}, 0.0, true, {true, true, true}},
        {"one solo", [](Stack& l, C&) { l[1].switches.solo = true; }, 0.0, true, {false, true, false}},
        {"two solo",
         [](Stack& l, C&) {
             l[1].switches.solo = true;
             l[2].switches.solo = true;
         },
         0.0,
         true,
         {false, true, true}},
        {"video off", [](Stack& l, C&) { l[0].switches.video = false; }, 0.0, true, {false, true, true}},
        {"guide drawn", [](Stack& l, C&) { l[0].switches.guide = true; }, 0.0, true, {true, true, true}},
        {"guide not drawn", [](Stack& l, C&) { l[0].switches.guide = true; }, 0.0, false, {false, true, true}},
        {"at the out point", [](Stack& l, C&) { l[2].out = 1.0; }, 1.0, true, {true, true, false}},
        {"just before the out point", [](Stack& l, C&) { l[2].out = 1.0; }, 0.999, true, {true, true, true}},
        {"before the in point", [](Stack& l, C&) { l[2].in = 0.5; }, 0.4, true, {true, true, false}},
        {"at the in point", [](Stack& l, C&) { l[2].in = 0.5; }, 0.5, true, {true, true, true}},
        {"switches that take no part",
         [](Stack& l, C& comp) {
             comp.hideShy = true;
             l[0].switches.shy = true;
             l[1].switches.locked = true;
             l[1].switches.quality = model::QualityDraft;
             l[2].switches.collapse = true;
             l[2].switches.threeD = true;
             l[2].switches.frameBlending = true;
         },
         0.0,
         true,
         {true, true, true}},
    };
    Renderer renderer(nullptr, smallCache());
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(10, 10), QColor::fromRgbF(1, 0, 0));
        builder.addSolid(11, QStringLiteral("Green"), QSize(10, 10), QColor::fromRgbF(0, 1, 0));
        builder.addSolid(12, QStringLiteral("Blue"), QSize(10, 10), QColor::fromRgbF(0, 0, 1));
        // addComposition returns a reference into the builder, so setup's edits to comp reach the
        // snapshot taken below.
        model::Composition& comp = builder.addComposition(1, QStringLiteral("Comp"), QSize(60, 10));
        Stack layers = {solidLayer(2, 10, QPointF(0, 0)), solidLayer(3, 11, QPointF(20, 0)),
                        solidLayer(4, 12, QPointF(40, 0))};
        c.setup(layers, comp);
        for (const Layer& layer : layers)
            builder.addLayer(1, layer);
        RenderRequest request = requestFor(builder.snapshot(), 1, c.time);
        request.renderGuides = c.renderGuides;
        const RenderResult result = renderer.render(request);
        ASSERT_EQ(result.image.size(), QSize(60, 10));
        const Rgba colours[] = {opaque(1, 0, 0), opaque(0, 1, 0), opaque(0, 0, 1)};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(pixelNear(result.image, 20 * i + 5, 5, c.drawn[i] ? colours[i] : kClear)) << "layer " << i;
    }
}

// A 40 x 10 composition: the matte, a 20 x 10 grey solid over the left half with its video off, on top of a
// 40 x 10 layer of colour kCut that it cuts.
const Rgba kCut = opaque(0.2f, 0.4f, 0.8f);

// A coverage factor scales all four premultiplied channels, as a matte or opacity does.
Rgba times(const Rgba& c, float k)
{
    return {c[0] * k, c[1] * k, c[2] * k, c[3] * k};
}

// Layer 2 is the matte and layer 3 the cut layer. matteId is what layer 3 names as its matte, so
// cases can point it elsewhere. editMatte runs after video is switched off and before the matte is
// added.
model::ProjectSnapshot matteFixture(model::TrackMatteType type, Id matteId,
                                    const std::function<void(Layer& matte)>& editMatte = {})
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Grey"), QSize(20, 10), QColor::fromRgbF(0.5, 0.5, 0.5));
    builder.addSolid(11, QStringLiteral("Cut"), QSize(40, 10), QColor::fromRgbF(kCut[0], kCut[1], kCut[2]));
    builder.addComposition(1, QStringLiteral("Comp"), QSize(40, 10));
    Layer matte = solidLayer(2, 10);
    matte.switches.video = false;
    if (editMatte)
        editMatte(matte);
    builder.addLayer(1, matte);
    Layer cut = solidLayer(3, 11);
    cut.matteType = type;
    cut.matte = matteId;
    builder.addLayer(1, cut);
    return builder.snapshot();
}

TEST(RendererMatteTest, AlphaAndLumaMattesCutTheLayer)
{
    // The matte covers only x < 20, so the right probe sees alpha 0 and luma 0; there, only the
    // inverted types keep the colour. The 0.5 grey gives luma 0.5 on the left, leaving half for
    // both luma and luma inverted. At 50 % matte opacity, alpha drops to 0.5 and luma to 0.5 × 0.5
    // = 0.25.
    const struct
    {
        const char* name;
        model::TrackMatteType type;
        double matteOpacity;
        Rgba left;
        Rgba right;
    } cases[] = {
        {"alpha", model::TrackMatteTypeAlpha, 100.0, kCut, kClear},
        {"alpha inverted", model::TrackMatteTypeAlphaInverted, 100.0, kClear, kCut},
        {"luma", model::TrackMatteTypeLuma, 100.0, times(kCut, 0.5f), kClear},
        {"luma inverted", model::TrackMatteTypeLumaInverted, 100.0, times(kCut, 0.5f), kCut},
        {"alpha of a half-opaque matte", model::TrackMatteTypeAlpha, 50.0, times(kCut, 0.5f), kClear},
        {"luma of a half-opaque matte", model::TrackMatteTypeLuma, 50.0, times(kCut, 0.25f), kClear},
        {"no matte type", model::TrackMatteTypeNone, 100.0, kCut, kCut},
    };
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const model::ProjectSnapshot snapshot =
            matteFixture(c.type, 2, [&](Layer& matte) { setTransform(matte, u"opacity", c.matteOpacity); });
        const RenderResult result = renderer.render(requestFor(snapshot, 1));
        ASSERT_EQ(result.image.size(), QSize(40, 10));
        EXPECT_TRUE(pixelNear(result.image, 5, 5, c.left));
        EXPECT_TRUE(pixelNear(result.image, 30, 5, c.right));
    }
}

// An unusable matte layer counts as an empty matte: alpha hides the layer, alpha inverted leaves it whole.
TEST(RendererMatteTest, UnusableMatteLayersGiveAnEmptyMatte)
{
    // The cut layer is layer 3, so matteId 3 makes it its own matte. Renders are at time 1.0, so
    // an out point of 0.5 is past and an in point of 2.0 lies ahead.
    const struct
    {
        const char* name;
        Id matteId;
        std::function<void(Layer&)> editMatte;
    } cases[] = {
        {"missing layer", 99, {}},
        {"the layer itself", 3, {}},
        {"adjustment layer", 2, [](Layer& m) { m.switches.adjustment = true; }},
        {"null layer", 2, [](Layer& m) { m.type = model::LayerTypeNull; }},
        {"audio layer", 2, [](Layer& m) { m.type = model::LayerTypeAudio; }},
        {"matte past its out point", 2, [](Layer& m) { m.out = 0.5; }},
        {"matte before its in point", 2, [](Layer& m) { m.in = 2.0; }},
    };
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        for (const model::TrackMatteType type : {model::TrackMatteTypeAlpha, model::TrackMatteTypeAlphaInverted}) {
            SCOPED_TRACE(::testing::Message() << c.name << (type == model::TrackMatteTypeAlpha ? "" : ", inverted"));
            const RenderResult result = renderer.render(requestFor(matteFixture(type, c.matteId, c.editMatte), 1, 1.0));
            ASSERT_EQ(result.image.size(), QSize(40, 10));
            const Rgba expected = type == model::TrackMatteTypeAlpha ? kClear : kCut;
            EXPECT_TRUE(pixelNear(result.image, 5, 5, expected));
            EXPECT_TRUE(pixelNear(result.image, 30, 5, expected));
        }
    }
}

// The matte's own switches do not matter: solo elsewhere, a guide matte and video off still cut.
TEST(RendererMatteTest, MatteIgnoresItsVideoSoloAndGuideSwitches)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Grey"), QSize(20, 10), QColor::fromRgbF(0.5, 0.5, 0.5));
    builder.addSolid(11, QStringLiteral("Cut"), QSize(40, 10), QColor::fromRgbF(kCut[0], kCut[1], kCut[2]));
    builder.addComposition(1, QStringLiteral("Comp"), QSize(40, 10));
    Layer matte = solidLayer(2, 10);
    matte.switches.video = false;
    matte.switches.guide = true;
    builder.addLayer(1, matte);
    Layer cut = solidLayer(3, 11);
    cut.matteType = model::TrackMatteTypeAlpha;
    cut.matte = 2;
    cut.switches.solo = true;
    builder.addLayer(1, cut);
    Renderer renderer(nullptr, smallCache());
    RenderRequest request = requestFor(builder.snapshot(), 1);
    request.renderGuides = false;
    const RenderResult result = renderer.render(request);
    EXPECT_TRUE(pixelNear(result.image, 5, 5, kCut));
    EXPECT_TRUE(pixelNear(result.image, 30, 5, kClear));
}

// A (0.2, 0.4, 0.6) solid over the left half of a 40 x 10 composition; the top layer covers all of it.
TEST(RendererBlendTest, BlendsLayersWithModeOpacityAndPreserveTransparency)
{
    // Over (0.2, 0.4, 0.6) on the left: white at 50 % gives 0.5 + 0.5·0.2 = 0.6, 0.7, 0.8.
    // Multiply by 0.5 gives 0.1, 0.2, 0.3, and at 50 % the mean with the under colour, 0.15, 0.3,
    // 0.45. Add gives blue 0.6 + 0.5 = 1.1, not clamped. On the empty right half the top shows
    // premultiplied by its opacity, e.g. {0.25, 0.25, 0.25, 0.5} for 0.5 grey at half.
    const struct
    {
        const char* name;
        model::BlendMode mode;
        QColor top;
        double opacity;
        bool preserve;
        Rgba left;
        Rgba right;
    } cases[] = {
        {"normal at half",
         model::BlendModeNormal,
         QColor::fromRgbF(1, 1, 1),
         50.0,
         false,
         opaque(0.6f, 0.7f, 0.8f),
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"normal preserving transparency", model::BlendModeNormal, QColor::fromRgbF(1, 1, 1), 100.0, true,
         opaque(1, 1, 1), kClear},
        {"multiply", model::BlendModeMultiply, QColor::fromRgbF(0.5, 0.5, 0.5), 100.0, false, opaque(0.1f, 0.2f, 0.3f),
         opaque(0.5f, 0.5f, 0.5f)},
        {"multiply at half",
         model::BlendModeMultiply,
         QColor::fromRgbF(0.5, 0.5, 0.5),
         50.0,
         false,
         opaque(0.15f, 0.3f, 0.45f),
         {0.25f, 0.25f, 0.25f, 0.5f}},
        {"add is not clamped", model::BlendModeAdd, QColor::fromRgbF(0.5, 0.5, 0.5), 100.0, false,
         opaque(0.7f, 0.9f, 1.1f), opaque(0.5f, 0.5f, 0.5f)},
        {"difference of equal colours", model::BlendModeDifference, QColor::fromRgbF(0.2, 0.4, 0.6), 100.0, false,
         opaque(0, 0, 0), opaque(0.2f, 0.4f, 0.6f)},
        {"stencil alpha at zero opacity clears all", model::BlendModeStencilAlpha, QColor::fromRgbF(1, 1, 1), 0.0,
         false, kClear, kClear},
        {"other modes at zero opacity change nothing", model::BlendModeScreen, QColor::fromRgbF(1, 1, 1), 0.0, false,
         opaque(0.2f, 0.4f, 0.6f), kClear},
    };
    // Preserve transparency keeps the top off the empty right half. Stencil alpha at zero opacity
    // clears the layer beneath too, while screen at zero leaves it.
    Renderer renderer(nullptr, smallCache());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Under"), QSize(20, 10), QColor::fromRgbF(0.2, 0.4, 0.6));
        builder.addSolid(11, QStringLiteral("Over"), QSize(40, 10), c.top);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(40, 10));
        // Added first, the 40-wide top layer covers the 20-wide under layer on the left and empty
        // composition on the right.
        Layer top = solidLayer(2, 11);
        top.blendMode = c.mode;
        top.preserveTransparency = c.preserve;
        setTransform(top, u"opacity", c.opacity);
        builder.addLayer(1, top);
        builder.addLayer(1, solidLayer(3, 10));
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        ASSERT_EQ(result.image.size(), QSize(40, 10));
        EXPECT_TRUE(pixelNear(result.image, 5, 5, c.left));
        EXPECT_TRUE(pixelNear(result.image, 30, 5, c.right));
    }
}

// A 64 x 64 white solid at half opacity in dissolve mode, with the given layer id.
model::ProjectSnapshot dissolveFixture(Id layerId)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("White"), QSize(64, 64), QColor::fromRgbF(1, 1, 1));
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
    Layer layer = solidLayer(layerId, 10);
    layer.blendMode = model::BlendModeDissolve;
    setTransform(layer, u"opacity", 50.0);
    builder.addLayer(1, layer);
    return builder.snapshot();
}

// Dissolve draws each pixel fully or not at all, about half of them at 50 % opacity. With integer
// division the bounds are 1433 and 2662 of 4096 pixels.
TEST(RendererBlendTest, DissolveIsFixedPerLayerAndDiffersBetweenLayers)
{
    Renderer renderer(nullptr, smallCache());
    const RenderResult first = renderer.render(requestFor(dissolveFixture(5), 1));
    ASSERT_EQ(first.image.size(), QSize(64, 64));
    int drawn = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba p = test::pixelAt(first.image, x, y);
            ASSERT_TRUE(p == opaque(1, 1, 1) || p == kClear) << "pixel " << x << ", " << y << " is partly drawn";
            drawn += p[3] > 0.5f ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 64 * 64 * 35 / 100);
    EXPECT_LT(drawn, 64 * 64 * 65 / 100);

    // Again, from the cache, and at another frame: the same pixels.
    EXPECT_TRUE(test::samePixels(renderer.render(requestFor(dissolveFixture(5), 1)).image, first.image));
    EXPECT_TRUE(test::samePixels(renderer.render(requestFor(dissolveFixture(5), 1, 2.0)).image, first.image));
    // The same content on a layer with another id draws other pixels.
    EXPECT_FALSE(test::samePixels(renderer.render(requestFor(dissolveFixture(6), 1)).image, first.image));
}

TEST(RendererCancelTest, FlagSetBeforeTheRenderGivesNoImage)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Solid"), QSize(20, 20), Qt::red);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 64));
    builder.addLayer(1, solidLayer(2, 10));
    Renderer renderer(nullptr, smallCache());
    const std::atomic<bool> cancel{true};
    // A flag set in advance cancels both the whole composition, via layer 0, and layer 2's own
    // picture, leaving no image.
    for (const Id layerId : {Id(0), Id(2)}) {
        RenderRequest request = requestFor(builder.snapshot(), 1);
        request.layerId = layerId;
        request.cancel = &cancel;
        const RenderResult result = renderer.render(request);
        EXPECT_TRUE(result.image.isNull()) << "layer " << layerId;
        EXPECT_TRUE(result.cancelled) << "layer " << layerId;
    }
    // An unset flag changes nothing.
    const std::atomic<bool> go{false};
    RenderRequest request = requestFor(builder.snapshot(), 1);
    request.cancel = &go;
    const RenderResult result = renderer.render(request);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(pixelNear(result.image, 5, 5, opaque(1, 0, 0)));
}

// The bottom layer's footage cannot be read; fetching the top layer's footage sets the flag, so the render stops
// after the first layer raised its message.
TEST(RendererCancelTest, CancelMidRenderKeepsTheMessagesSoFar)
{
    test::ProjectBuilder builder;
    builder.addFootage(20, QStringLiteral("Late"), QSize(32, 32), 10.0);
    builder.addFootage(21, QStringLiteral("Gone"), QSize(32, 32), 10.0);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(32, 32));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeFootage, 2, 20));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeFootage, 3, 21));
    std::atomic<bool> cancel{false};
    test::FakeFootageProvider provider;
    // setNullFor(21) makes item 21 unreadable, which yields the missingFootage message for "Gone".
    // The hook fires when item 20 is fetched.
    provider.setNullFor(21);
    provider.setOnFrame([&](const model::Item& item, double) {
        if (item.id == 20)
            cancel = true;
    });
    Renderer renderer(&provider, smallCache());
    RenderRequest request = requestFor(builder.snapshot(), 1);
    request.cancel = &cancel;
    const RenderResult result = renderer.render(request);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_EQ(result.messages, QStringList{missingFootage(QStringLiteral("Gone"))});

    // Nothing of the cancelled fetch was kept: the next render asks again.
    cancel = false;
    provider.setOnFrame({});
    const RenderResult again = renderer.render(request);
    EXPECT_FALSE(again.cancelled);
    EXPECT_EQ(provider.requestsFor(20).size(), 2);
    // Once the flag stays clear, the top layer covers x 5 with the provider's frame, expected as
    // opaque white.
    EXPECT_TRUE(pixelNear(again.image, 5, 5, opaque(1, 1, 1)));
}

// Resampled, faded, dissolved and footage layers together.
model::ProjectSnapshot busyFixture()
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("A"), QSize(50, 30), QColor::fromRgbF(0.9, 0.3, 0.1));
    builder.addSolid(11, QStringLiteral("B"), QSize(80, 80), QColor::fromRgbF(0.1, 0.5, 0.9));
    builder.addFootage(12, QStringLiteral("Clip"), QSize(60, 40), 10.0);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(120, 90));
    // A fractional position and anchor, a 33° turn and unequal scale make the layer sample between
    // pixel centres.
    Layer turned = solidLayer(2, 10, QPointF(60.3, 45.7));
    setTransform(turned, u"anchorPoint", QPointF(25, 15));
    setTransform(turned, u"rotation", 33.0);
    setTransform(turned, u"scale", QPointF(130, 70));
    builder.addLayer(1, turned);
    Layer dissolved = solidLayer(3, 11, QPointF(10, 5));
    dissolved.blendMode = model::BlendModeDissolve;
    setTransform(dissolved, u"opacity", 60.0);
    builder.addLayer(1, dissolved);
    Layer clip = test::makeTestLayer(model::LayerTypeFootage, 4, 12);
    setTransform(clip, u"position", QPointF(40.5, 20.25));
    clip.blendMode = model::BlendModeScreen;
    builder.addLayer(1, clip);
    return builder.snapshot();
}

TEST(RendererTest, SameRequestGivesIdenticalPixels)
{
    test::FakeFootageProvider provider;
    provider.setPixel(0.3f, 0.6f, 0.2f, 1.0f);
    const model::ProjectSnapshot snapshot = busyFixture();
    Renderer renderer(&provider, smallCache());
    // The repeat may use the cache the first render filled, while the fresh renderer starts empty;
    // all three must match bit for bit.
    const RenderResult first = renderer.render(requestFor(snapshot, 1, 1.0, 0.75));
    ASSERT_FALSE(first.image.isNull());
    EXPECT_TRUE(test::samePixels(renderer.render(requestFor(snapshot, 1, 1.0, 0.75)).image, first.image));
    Renderer fresh(&provider, smallCache());
    EXPECT_TRUE(test::samePixels(fresh.render(requestFor(snapshot, 1, 1.0, 0.75)).image, first.image));
}

TEST(RendererTest, ConcurrentRendersMatchSingleRenders)
{
    test::FakeFootageProvider provider;
    provider.setPixel(0.3f, 0.6f, 0.2f, 1.0f);
    const model::ProjectSnapshot snapshot = busyFixture();
    const double scales[] = {1.0, 0.5};
    core::FrameBuffer expected[2];
    {
        Renderer reference(&provider, smallCache());
        for (int i = 0; i < 2; ++i)
            expected[i] = reference.render(requestFor(snapshot, 1, 1.0, scales[i])).image;
    }
    Renderer renderer(&provider, smallCache());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // (t + round) % 2 alternates the scale per round and offsets it between threads,
                // so both scales render at once on one shared cache.
                const int i = (t + round) % 2;
                if (!test::samePixels(renderer.render(requestFor(snapshot, 1, 1.0, scales[i])).image, expected[i]))
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // mismatches is atomic because any of the eight threads may increment it.
    EXPECT_EQ(mismatches.load(), 0);
}

// Comp 1 shows comp 2 (twice at the same time, unless told otherwise) and a footage layer; comp 2 holds a solid.
model::ProjectSnapshot cacheFixture(bool nestedTwice = true)
{
    // Nested twice, layer 4 shows composition 2 again at x 16 and the clip moves to x 32, making
    // the main composition 48 wide. Otherwise it is 32 wide with the clip at 16.
    const int clipAt = nestedTwice ? 32 : 16;
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Solid"), QSize(16, 16), Qt::red);
    builder.addFootage(11, QStringLiteral("Clip"), QSize(16, 16), 10.0);
    builder.addComposition(1, QStringLiteral("Main"), QSize(clipAt + 16, 16));
    builder.addComposition(2, QStringLiteral("Nested"), QSize(16, 16));
    builder.addLayer(2, solidLayer(5, 10));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeFootage, 3, 2));
    if (nestedTwice) {
        Layer twice = test::makeTestLayer(model::LayerTypeFootage, 4, 2);
        model::setPropertyValue(twice.transform, u"position", QPointF(16, 0));
        builder.addLayer(1, twice);
    }
    Layer clip = test::makeTestLayer(model::LayerTypeFootage, 6, 11);
    model::setPropertyValue(clip.transform, u"position", QPointF(clipAt, 0));
    builder.addLayer(1, clip);
    return builder.snapshot();
}

TEST(RendererCacheTest, CountsNestedRendersAndFootageRequestsAndHitsTheCacheAfterwards)
{
    test::FakeFootageProvider provider;
    Renderer::Options options = smallCache();
    Renderer renderer(&provider, options);
    const model::ProjectSnapshot snapshot = cacheFixture();

    const Renderer::CacheStats before = renderer.cacheStats();
    EXPECT_EQ(before.byteBudget, options.cacheBytes);
    EXPECT_EQ(before.entryCount, 0);
    EXPECT_EQ(before.bytesUsed, 0);

    const RenderResult first = renderer.render(requestFor(snapshot, 1));
    // The probes at x 4, 20 and 36 hit layer 3, layer 4 and the clip, which the fake provider
    // fills white.
    EXPECT_TRUE(pixelNear(first.image, 4, 4, opaque(1, 0, 0)));
    EXPECT_TRUE(pixelNear(first.image, 20, 4, opaque(1, 0, 0)));
    EXPECT_TRUE(pixelNear(first.image, 36, 4, opaque(1, 1, 1)));
    const Renderer::CacheStats afterFirst = renderer.cacheStats();
    EXPECT_EQ(afterFirst.precompRenders, 1) << "two layers showing one nested composition at one time";
    EXPECT_EQ(afterFirst.footageRequests, 1);
    EXPECT_GT(afterFirst.entryCount, 0);
    EXPECT_GT(afterFirst.bytesUsed, 0);
    EXPECT_GT(afterFirst.misses, 0);

    const RenderResult second = renderer.render(requestFor(snapshot, 1));
    EXPECT_TRUE(test::samePixels(second.image, first.image));
    const Renderer::CacheStats afterSecond = renderer.cacheStats();
    EXPECT_EQ(afterSecond.precompRenders, 1);
    EXPECT_EQ(afterSecond.footageRequests, 1);
    EXPECT_EQ(provider.requests().size(), 1);
    // The two nested layers alone account for at least two hits, and nothing new is missed or
    // stored.
    EXPECT_GE(afterSecond.hits - afterFirst.hits, 2);
    EXPECT_EQ(afterSecond.misses, afterFirst.misses);
    EXPECT_EQ(afterSecond.entryCount, afterFirst.entryCount);

    // Another time or another scale is another nested picture.
    renderer.render(requestFor(snapshot, 1, 1.0));
    EXPECT_EQ(renderer.cacheStats().precompRenders, 2);
    renderer.render(requestFor(snapshot, 1, 1.0, 0.5));
    EXPECT_EQ(renderer.cacheStats().precompRenders, 3);
    // Each new time or scale costs one more clip fetch, so footageRequests goes 1, 2, 3.
    EXPECT_EQ(renderer.cacheStats().footageRequests, 3);
}

// A render to file: the nested picture and the playing clip are new every frame and never asked for again. Within
// the window they wait on probation; past it they go, however much of the budget is free. Found again, the nested
// composition's solid stays. A nested composition shown twice is found again by its own frame, which says nothing
// about later frames: its pictures go all the same.
TEST(RendererCacheTest, FramesForOutputKeepOnlyTheirWindowOfPicturesNobodyAskedForAgain)
{
    for (const bool nestedTwice : {false, true}) {
        SCOPED_TRACE(nestedTwice ? "nested twice" : "nested once");
        const model::ProjectSnapshot snapshot = cacheFixture(nestedTwice);
        const double frame = 1.0 / 30.0;
        // Each call uses a fresh provider and renderer. It renders frames at i / 30 s for output
        // with the given probation window, then returns the counters.
        const auto entriesAfter = [&](double window, int frames) {
            test::FakeFootageProvider provider;
            Renderer renderer(&provider, smallCache());
            for (int i = 0; i < frames; ++i) {
                RenderRequest request = requestFor(snapshot, 1, i * frame);
                request.framesForOutput = true;
                request.probationWindow = window;
                EXPECT_FALSE(renderer.render(request).image.isNull()) << i;
            }
            return renderer.cacheStats();
        };
        // A window of 0 keeps every picture with no evictions. A window of 2.5 frames holds as
        // many entries after 30 frames as after 4, fewer than a quarter of the unlimited count.
        const Renderer::CacheStats unlimited = entriesAfter(0.0, 30);
        const Renderer::CacheStats fourFrames = entriesAfter(2.5 * frame, 4);
        const Renderer::CacheStats windowed = entriesAfter(2.5 * frame, 30);
        EXPECT_EQ(unlimited.evictions, 0);
        EXPECT_EQ(windowed.entryCount, fourFrames.entryCount);
        EXPECT_LT(windowed.entryCount, unlimited.entryCount / 4);
        // Each frame still fetches the clip once and renders the nested composition once, 30 of
        // each, even when it is nested twice.
        EXPECT_EQ(windowed.footageRequests, 30);
        EXPECT_EQ(windowed.precompRenders, 30);
        // The solid inside the nested composition, made once and found by every later frame.
        EXPECT_GE(windowed.hits, 29);
    }
}

TEST(RendererCacheTest, ClearCacheEmptiesTheCacheAndKeepsTheCounters)
{
    test::FakeFootageProvider provider;
    Renderer renderer(&provider, smallCache());
    const model::ProjectSnapshot snapshot = cacheFixture();
    const RenderResult first = renderer.render(requestFor(snapshot, 1));
    renderer.render(requestFor(snapshot, 1));
    const Renderer::CacheStats before = renderer.cacheStats();

    renderer.clearCache();
    const Renderer::CacheStats cleared = renderer.cacheStats();
    EXPECT_EQ(cleared.entryCount, 0);
    EXPECT_EQ(cleared.bytesUsed, 0);
    EXPECT_EQ(cleared.byteBudget, before.byteBudget);
    EXPECT_EQ(cleared.hits, before.hits);
    EXPECT_EQ(cleared.misses, before.misses);
    EXPECT_EQ(cleared.evictions, before.evictions);
    EXPECT_EQ(cleared.precompRenders, before.precompRenders);
    EXPECT_EQ(cleared.footageRequests, before.footageRequests);

    // After clearing, the same frame costs exactly one more nested render and one more clip fetch,
    // then refills the cache.
    const RenderResult again = renderer.render(requestFor(snapshot, 1));
    EXPECT_TRUE(test::samePixels(again.image, first.image));
    EXPECT_EQ(renderer.cacheStats().precompRenders, before.precompRenders + 1);
    EXPECT_EQ(renderer.cacheStats().footageRequests, before.footageRequests + 1);
    EXPECT_GT(renderer.cacheStats().entryCount, 0);
}

TEST(RendererCacheTest, ZeroBudgetCachesNothingButStillRenders)
{
    test::FakeFootageProvider provider;
    // Default Options with cacheBytes 0, rather than smallCache, so nothing is ever stored.
    Renderer::Options options;
    options.cacheBytes = 0;
    Renderer renderer(&provider, options);
    const model::ProjectSnapshot snapshot = cacheFixture();
    const RenderResult first = renderer.render(requestFor(snapshot, 1));
    const RenderResult second = renderer.render(requestFor(snapshot, 1));
    EXPECT_TRUE(test::samePixels(second.image, first.image));
    EXPECT_TRUE(pixelNear(second.image, 20, 4, opaque(1, 0, 0)));
    // With nothing kept, each render fetches the clip once and renders the nested composition once
    // per layer showing it: 2 fetches and 2 × 2 = 4 nested renders over both renders.
    const Renderer::CacheStats stats = renderer.cacheStats();
    EXPECT_EQ(stats.entryCount, 0);
    EXPECT_EQ(stats.bytesUsed, 0);
    EXPECT_EQ(stats.footageRequests, 2);
    // Both layers showing the nested composition render it when nothing can be kept.
    EXPECT_EQ(stats.precompRenders, 4);
}

} // namespace
} // namespace qv::render
