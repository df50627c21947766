/*
 * Tests how the renderer draws footage layers, whose source may be a footage item or a nested
 * composition. Each test builds a project snapshot with ProjectBuilder and renders it through
 * Renderer::render. A FakeFootageProvider records which frames are asked for and returns set
 * pixels, time-coded pixels or refusals. The tests then check pixels of result.image, the exact
 * list in result.messages, and the cacheStats counters that show what was rendered again and what
 * came from the cache. Most tests run a table of cases under SCOPED_TRACE and build a new builder,
 * provider and renderer for each case, so no cache carries over between cases.
 */
#include "render/renderer.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"

#include "support/fake_footage_provider.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/render_pixels.h"
#include "support/render_warnings.h"

#include <QColor>

#include <gtest/gtest.h>

#include <functional>

namespace qv::render {
namespace {

using test::missingFootage;
using test::requestFor;
using test::smallCache;
using test::solidLayer;

using model::Id;
using model::Layer;
using test::kClear;
using test::kRed;
using test::pixelNear;
using test::Rgba;

// The whole list of messages is compared for equality, so this text must match exactly. It is
// expected both when the depth limit cuts a chain of compositions and when a composition ends up
// showing itself.
const QString kNestedTooDeep =
    QStringLiteral("Compositions are nested too deeply (or in a cycle): a nested composition was not rendered.");

// Footage and nested compositions are both shown by footage layers.
Layer sourceLayer(Id id, Id source, const QPointF& position = QPointF(0, 0))
{
    // Only the position is set. The default origin lets tests place the layer's top-left corner at
    // a chosen composition pixel.
    Layer layer = test::makeTestLayer(model::LayerTypeFootage, id, source);
    model::setPropertyValue(layer.transform, u"position", position);
    return layer;
}

// A 10 s, 30 fps clip of 32 x 18 on a footage layer of a 20 s composition of the same size. At composition time
// 0 the layer's source time is -startTime.
struct ClipCase
{
    // Passed to SCOPED_TRACE so that a failure names its row.
    const char* name;
    // The source time the layer should reach at composition time 0. The test gets there by setting
    // startTime to its negative.
    double sourceTime;
    // The time in seconds at which the provider must be asked for a frame, compared to within
    // 1e-9.
    double expectedTime;
    // Edits the footage item's interpretation before the composition is added. An empty function
    // keeps the defaults from addFootage.
    std::function<void(model::ItemFootage&)> interpret;
};

TEST(FootageTimeTest, MapsTheSourceTimeToTheFrameAskedOfTheProvider)
{
    // Worked rows: 3.3 s at 30 fps is frame 99. The clip has 300 frames, so any time past its end
    // holds frame 299. With three loops, 12 s wraps to 2 s, and 31 s is past 3 x 10 s. At 60 fps
    // the 300 frames last 5 s, so 2.5 s is frame 150, asked at 150 / 30 = 5.0 s of native time.
    // The 4.1 row expects frame 123 even though the product falls just short, so the mapping
    // cannot plainly floor 30 x 4.1.
    const ClipCase cases[] = {
        {"inside", 3.3, 99.0 / 30.0, {}},
        {"a frame time that falls a hair short of its frame", 4.1, 123.0 / 30.0, {}}, // 30 x 4.1 < 123
        {"at the start", 0.0, 0.0, {}},
        {"before the start holds the first frame", -1.0, 0.0, {}},
        {"past the end holds the last frame", 12.0, 299.0 / 30.0, {}},
        {"looped", 12.0, 2.0, [](model::ItemFootage& f) { f.loopCount = 3; }},
        {"past every loop", 31.0, 299.0 / 30.0, [](model::ItemFootage& f) { f.loopCount = 3; }},
        {"a loop count below 1 plays once", 12.0, 299.0 / 30.0, [](model::ItemFootage& f) { f.loopCount = 0; }},
        {"interpreted at 60 fps", 2.5, 5.0,
         [](model::ItemFootage& f) {
             f.frameRateOverridden = true;
             f.frameRateOverride = {60, 1};
         }},
        {"interpreted at 60 fps past its 5 s", 6.0, 299.0 / 30.0,
         [](model::ItemFootage& f) {
             f.frameRateOverridden = true;
             f.frameRateOverride = {60, 1};
         }},
        {"an override that is not switched on", 2.5, 2.5,
         [](model::ItemFootage& f) {
             f.frameRateOverride = {60, 1};
         }},
        {"a still ignores the time", 7.0, 0.0, [](model::ItemFootage& f) { f.kind = model::FootageKindStill; }},
        {"a sequence plays like video", 3.3, 99.0 / 30.0,
         [](model::ItemFootage& f) { f.kind = model::FootageKindSequence; }},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        // Item 10 is a 10 s clip. The reference is kept so that interpret can change its footage
        // settings in place before the composition is added.
        model::Item& clip = builder.addFootage(10, QStringLiteral("Clip"), QSize(32, 18), 10.0);
        if (c.interpret)
            c.interpret(clip.footage);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(32, 18), 20.0);
        Layer layer = sourceLayer(2, 10);
        layer.startTime = -c.sourceTime;
        builder.addLayer(1, layer);

        test::FakeFootageProvider provider;
        // In this mode the fake provider's pixel carries the asked time in its red channel. That
        // is why the pixel check at the centre compares red with expectedTime.
        provider.setTimeCoded(true);
        Renderer renderer(&provider, smallCache());
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        const QList<test::FakeFootageProvider::Request> requests = provider.requests();
        // Exactly one request is expected: one layer at one time must ask for one frame, even when
        // that frame is held or looped.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].itemId, 10);
        EXPECT_NEAR(requests[0].time, c.expectedTime, 1e-9);
        // At the default full scale the asked size equals the clip size.
        EXPECT_EQ(requests[0].targetSize, QSize(32, 18));
        // The frame the provider gave is what shows.
        EXPECT_TRUE(pixelNear(result.image, 16, 9, {float(c.expectedTime), 0, 0, 1}, 1e-5f));
        // Joining the messages into the failure text shows which message appeared.
        EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join(u'|').toStdString();
    }
}

// The provider always hands back 8 x 8 frames, whatever size it is asked for.
TEST(FootageTimeTest, FramesAreAskedAtTheRenderSizeAndScaledWhenDeliveredOtherwise)
{
    test::ProjectBuilder builder;
    builder.addFootage(10, QStringLiteral("Clip"), QSize(64, 36), 10.0);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 36));
    builder.addLayer(1, sourceLayer(2, 10));
    test::FakeFootageProvider provider;
    provider.setPixel(0.25f, 0.5f, 0.75f, 1.0f);
    provider.setDeliveredSize(QSize(8, 8));
    Renderer renderer(&provider, smallCache());

    // Rendered at time 0 and scale 0.5. The 64 x 36 composition becomes 32 x 18, and that is also
    // the size asked of the provider.
    const RenderResult half = renderer.render(requestFor(builder.snapshot(), 1, 0.0, 0.5));
    ASSERT_EQ(provider.requests().size(), 1);
    EXPECT_EQ(provider.requests()[0].targetSize, QSize(32, 18));
    ASSERT_EQ(half.image.size(), QSize(32, 18));
    // Two opposite corners and the centre all hold the delivered colour, so the 8 x 8 frame was
    // stretched over the whole layer rather than drawn at its own size.
    for (const QPoint& p : {QPoint(0, 0), QPoint(31, 17), QPoint(16, 9)})
        EXPECT_TRUE(pixelNear(half.image, p.x(), p.y(), {0.25f, 0.5f, 0.75f, 1.0f})) << p.x() << ", " << p.y();

    renderer.render(requestFor(builder.snapshot(), 1, 0.0, 1.0));
    // A second request at scale 1.0 shows that the frame asked at half size was not reused for the
    // full-size render.
    ASSERT_EQ(provider.requests().size(), 2);
    EXPECT_EQ(provider.requests()[1].targetSize, QSize(64, 36));
}

// Two layers of a 70 x 10 clip that cannot be shown, in a composition of that size: colour bars 10 px each.
struct MissingCase
{
    // Sets footage.missing on the item, so the renderer should not ask the provider at all.
    const char* name;
    bool markedMissing;
    // When false, the Renderer is built with a null provider.
    bool withProvider;
    // Makes the provider return no picture for item 10.
    bool providerRefuses;
};

// Three layers show the clip, two at time 0 and one at 3 s, yet exactly one message is expected
// per render. The placeholder's bars are 10 px wide over 70 px, so pixels 5, 35 and 65 fall in the
// first, fourth and seventh bar: grey, green and blue at 0.75.
TEST(FootageMissingTest, ShowsColourBarsAndRaisesTheMessageOncePerRender)
{
    const MissingCase cases[] = {
        {"item marked missing", true, true, false},
        {"no provider", false, false, false},
        {"provider gives no picture", false, true, true},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        // The quotes inside the name check that the message produced by missingFootage is built
        // from the name as it stands.
        model::Item& clip = builder.addFootage(10, QStringLiteral("Lost \"clip\""), QSize(70, 10), 10.0);
        clip.footage.missing = c.markedMissing;
        builder.addComposition(1, QStringLiteral("Comp"), QSize(70, 10));
        builder.addLayer(1, sourceLayer(2, 10));
        builder.addLayer(1, sourceLayer(3, 10));
        Layer later = sourceLayer(4, 10);
        later.startTime = -3.0; // another frame of the same clip
        builder.addLayer(1, later);
        test::FakeFootageProvider provider;
        if (c.providerRefuses)
            provider.setNullFor(10);
        Renderer renderer(c.withProvider ? &provider : nullptr, smallCache());

        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        EXPECT_EQ(result.messages, QStringList{missingFootage(QStringLiteral("Lost \"clip\""))});
        EXPECT_TRUE(pixelNear(result.image, 5, 5, {0.75f, 0.75f, 0.75f, 1}));
        EXPECT_TRUE(pixelNear(result.image, 35, 5, {0, 0.75f, 0, 1}));
        EXPECT_TRUE(pixelNear(result.image, 65, 5, {0, 0, 0.75f, 1}));

        if (c.markedMissing) {
            EXPECT_TRUE(provider.requests().isEmpty());
            // footageRequests stays 0, so a missing item never reaches the provider, not even
            // through the cache.
            EXPECT_EQ(renderer.cacheStats().footageRequests, 0);
        }
        if (c.providerRefuses) {
            // The placeholder is not kept: the next render asks again.
            const qsizetype asked = provider.requests().size();
            // At least two requests are expected because the layers ask for two different frames,
            // time 0 and 3 s.
            EXPECT_GE(asked, 2);
            renderer.render(requestFor(builder.snapshot(), 1));
            // Twice the requests after the second render shows that no refused frame was cached
            // and each one was asked for again.
            EXPECT_EQ(provider.requests().size(), 2 * asked);
        }
    }
}

// The clip is 70 px wide in a 140 px composition. The second layer sits at x 70 and runs one
// second ahead, so at composition time t the left layer asks frame 30t and the right one frame
// 30(t + 1). Frames from 73 onward fail to decode.
TEST(FootageMissingTest, AFileThatBreaksOffShowsThePlaceholderFromThereAndSaysFromWhen)
{
    test::ProjectBuilder builder;
    model::Item& clip = builder.addFootage(10, QStringLiteral("b%1.mp4"), QSize(70, 10), 5.0);
    clip.footage.frameRate = model::FrameRate{30, 1};
    builder.addComposition(1, QStringLiteral("Comp"), QSize(140, 10), 5.0);
    builder.addLayer(1, sourceLayer(2, 10));
    Layer later = sourceLayer(3, 10, QPointF(70, 0));
    later.startTime = -1.0; // a second further into the same clip
    builder.addLayer(1, later);
    test::FakeFootageProvider provider;
    provider.setPixel(1, 1, 1, 1);
    provider.setUndecodableFrom(10, 73 / 30.0);
    Renderer renderer(&provider, smallCache());

    // 73 / 30 is about 2.433 s, shown in the message as 2.43, the time of the first frame that
    // cannot be decoded.
    const QString broken = test::undecodableFootage(QStringLiteral("b%1.mp4"), QStringLiteral("2.43"));
    const Rgba white{1, 1, 1, 1};
    // Pixels 65 and 135 are each layer's x 65, which lies in the last bar of the placeholder.
    const Rgba blueBar{0, 0, 0.75f, 1}; // the right end of the placeholder's bars
    const struct
    {
        double time;
        QStringList messages;
        Rgba left, right;
    } cases[] = {
        {1.0, {}, white, white},
        {2.0, {broken}, white, blueBar},
        {2.44, {broken}, blueBar, blueBar}, // frame 73 and 103 of the clip: one message for both
        {4.9, {broken}, blueBar, blueBar},
        {1.0, {}, white, white},
        {2.0, {broken}, white, blueBar}, // after later frames, the same answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1, c.time));
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_TRUE(pixelNear(result.image, 65, 5, c.left));
        EXPECT_TRUE(pixelNear(result.image, 135, 5, c.right));
    }
}

// Each case gives item 10 no picture. The layer must draw nothing, raise no message and never ask
// the provider. The red solid at x 8 must still be drawn, so the rest of the composition renders
// as usual.
TEST(FootageMissingTest, SourcesWithoutPictureDrawNothingQuietly)
{
    const struct
    {
        const char* name;
        std::function<void(test::ProjectBuilder&)> addSource;
    } cases[] = {
        {"audio footage",
         [](test::ProjectBuilder& b) {
             b.addFootage(10, QStringLiteral("Sound"), QSize(0, 0), 5.0, model::FootageKindAudio);
         }},
        {"video without a video stream or a width",
         [](test::ProjectBuilder& b) {
             b.addFootage(10, QStringLiteral("Odd"), QSize(0, 0), 5.0).footage.hasVideo = false;
         }},
        {"a folder", [](test::ProjectBuilder& b) { b.addFolder(10, QStringLiteral("Folder")); }},
        {"no item", [](test::ProjectBuilder&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        c.addSource(builder);
        builder.addSolid(11, QStringLiteral("Red"), QSize(8, 8), Qt::red);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(16, 8));
        builder.addLayer(1, sourceLayer(2, 10));
        builder.addLayer(1, solidLayer(3, 11, QPointF(8, 0)));
        test::FakeFootageProvider provider;
        Renderer renderer(&provider, smallCache());
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join(u'|').toStdString();
        EXPECT_TRUE(provider.requests().isEmpty());
        EXPECT_TRUE(pixelNear(result.image, 4, 4, kClear));
        EXPECT_TRUE(pixelNear(result.image, 12, 4, kRed));
    }
}

// Each row sets the item's alpha mode and matte colour, has the provider deliver one flat pixel,
// and checks the resulting pixel to within 1e-5. For a clear pixel, Ignore gives opaque black
// while Premultiplied gives clear.
TEST(FootageAlphaTest, InterpretsTheDeliveredPixelByAlphaMode)
{
    const struct
    {
        const char* name;
        model::AlphaMode mode;
        QColor matte;
        Rgba delivered;
        Rgba expected;
    } cases[] = {
        {"straight leaves it", model::AlphaModeStraight, Qt::black, {0.5f, 0, 0, 0.5f}, {0.5f, 0, 0, 0.5f}},
        {"ignore makes it opaque", model::AlphaModeIgnore, Qt::black, {0.5f, 0, 0, 0.5f}, {1, 0, 0, 1}},
        {"premultiplied over black", model::AlphaModePremultiplied, Qt::black, {0.5f, 0, 0, 0.5f}, {1, 0, 0, 0.5f}},
        {"premultiplied over white", model::AlphaModePremultiplied, Qt::white, {0.5f, 0, 0, 0.5f}, {0.5f, 0, 0, 0.5f}},
        {"ignore of a clear pixel is black", model::AlphaModeIgnore, Qt::black, {0.3f, 0.2f, 0.1f, 0}, {0, 0, 0, 1}},
        {"premultiplied of a clear pixel is clear",
         model::AlphaModePremultiplied,
         Qt::white,
         {0.3f, 0.2f, 0.1f, 0},
         kClear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        model::Item& clip = builder.addFootage(10, QStringLiteral("Clip"), QSize(8, 8), 10.0);
        clip.footage.alphaMode = c.mode;
        clip.footage.matteColor = c.matte;
        builder.addComposition(1, QStringLiteral("Comp"), QSize(8, 8));
        builder.addLayer(1, sourceLayer(2, 10));
        test::FakeFootageProvider provider;
        provider.setPixel(c.delivered[0], c.delivered[1], c.delivered[2], c.delivered[3]);
        Renderer renderer(&provider, smallCache());
        RenderRequest request = requestFor(builder.snapshot(), 1);
        // Asks for layer 2 of composition 1, the same way layerRequest in the masks tests does.
        request.layerId = 2;
        const RenderResult result = renderer.render(request);
        ASSERT_EQ(result.image.size(), QSize(8, 8));
        EXPECT_TRUE(pixelNear(result.image, 3, 3, c.expected, 1e-5f));
    }
}

// A 20 x 10 nested composition with a red 10 x 10 solid at x 10, shown at x 20 of a 40 x 10 composition.
TEST(PrecompTest, NestedCompositionIsASourceOfItsOwnSize)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(10, 10), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(40, 10));
    builder.addComposition(2, QStringLiteral("Nested"), QSize(20, 10));
    builder.addLayer(2, solidLayer(5, 10, QPointF(10, 0)));
    builder.addLayer(1, sourceLayer(3, 2, QPointF(20, 0)));
    // No provider is needed because only solids and compositions are drawn.
    Renderer renderer(nullptr, smallCache());
    // The red solid occupies nested x 10..19. At nested x 20 that becomes Main x 30..39, while x
    // 25 falls in the nested composition's empty left half. At scale 0.5 every coordinate is
    // halved, so pixel 25 becomes 12 and pixel 39 becomes 19.
    for (const double scale : {1.0, 0.5}) {
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1, 0.0, scale));
        const auto at = [scale](int x) { return int(x * scale); };
        EXPECT_TRUE(pixelNear(result.image, at(25), at(5), kClear)) << "scale " << scale;
        EXPECT_TRUE(pixelNear(result.image, at(31), at(5), kRed)) << "scale " << scale;
        EXPECT_TRUE(pixelNear(result.image, at(39), at(5), kRed)) << "scale " << scale;
        EXPECT_TRUE(result.messages.isEmpty());
    }
}

// The nested composition lasts 2 s and holds a solid shown from `innerIn` to `innerOut`; the layer showing it
// starts at `start` with the given stretch and is itself always visible.
TEST(PrecompTest, NestedTimeFollowsTheLayerAndNothingShowsOutsideTheDuration)
{
    // Worked rows, where nested time is (time - start) x 100 / stretch: a start of 1 and a time of
    // 1.7 give 0.7, which is inside 0.5..1.5. A stretch of 200 halves the time, so 1.4 becomes 0.7
    // (shown) and 0.8 becomes 0.4 (hidden). The nested layer's out point 1.5 is not shown. A start
    // of -1.5 at time 0.49 gives 1.99, which is inside the 2 s duration, while time 0.5 gives
    // exactly 2.0 and nothing shows. A start of 1 at time 0.5 gives -0.5, which is before the
    // nested composition starts, so nothing shows even though the inner layer covers -10..10.
    const struct
    {
        const char* name;
        double innerIn;
        double innerOut;
        double start;
        double stretch;
        double time;
        bool shown;
    } cases[] = {
        {"inside", 0.5, 1.5, 0.0, 100.0, 0.7, true},
        {"at the nested layer's out point", 0.5, 1.5, 0.0, 100.0, 1.5, false},
        {"shifted by the start time", 0.5, 1.5, 1.0, 100.0, 1.7, true},
        {"shifted before the nested layer's in point", 0.5, 1.5, 1.0, 100.0, 1.2, false},
        {"slowed down inside", 0.5, 1.5, 0.0, 200.0, 1.4, true},
        {"slowed down before the nested in point", 0.5, 1.5, 0.0, 200.0, 0.8, false},
        {"before the nested start", -10.0, 10.0, 1.0, 100.0, 0.5, false},
        {"just inside the nested duration", -10.0, 10.0, -1.5, 100.0, 0.49, true},
        {"at the nested duration", -10.0, 10.0, -1.5, 100.0, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
        builder.addComposition(1, QStringLiteral("Main"), QSize(8, 8));
        builder.addComposition(2, QStringLiteral("Nested"), QSize(8, 8), 2.0);
        Layer inner = solidLayer(5, 10);
        inner.in = c.innerIn;
        inner.out = c.innerOut;
        builder.addLayer(2, inner);
        Layer outer = sourceLayer(3, 2);
        outer.startTime = c.start;
        outer.stretch = c.stretch;
        // An in point of -10 keeps the outer layer's own in point from hiding it, so only the
        // nested timing decides what shows.
        outer.in = -10.0;
        builder.addLayer(1, outer);
        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1, c.time));
        EXPECT_TRUE(pixelNear(result.image, 4, 4, c.shown ? kRed : kClear));
        EXPECT_TRUE(result.messages.isEmpty());
    }
}

TEST(PrecompTest, GuideLayersOfNestedCompositionsAreNeverDrawn)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(16, 8));
    builder.addComposition(2, QStringLiteral("Nested"), QSize(8, 8));
    Layer nestedGuide = solidLayer(5, 10);
    nestedGuide.switches.guide = true;
    builder.addLayer(2, nestedGuide);
    Layer ownGuide = solidLayer(3, 10, QPointF(8, 0));
    ownGuide.switches.guide = true;
    builder.addLayer(1, ownGuide);
    builder.addLayer(1, sourceLayer(4, 2));
    Renderer renderer(nullptr, smallCache());
    const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
    // The guide layer inside Nested leaves x 0..7 clear. Main's own guide layer at x 8 is still
    // drawn, so only guides inside nested compositions are skipped.
    EXPECT_TRUE(pixelNear(result.image, 4, 4, kClear));
    EXPECT_TRUE(pixelNear(result.image, 12, 4, kRed));
}

// Compositions 1 to `count`, each showing the next; the last holds a red solid.
model::ProjectSnapshot nestingChain(int count)
{
    test::ProjectBuilder builder;
    builder.addSolid(1000, QStringLiteral("Red"), QSize(4, 4), Qt::red);
    for (int i = 1; i <= count; ++i)
        builder.addComposition(i, QStringLiteral("Level %1").arg(i), QSize(4, 4));
    for (int i = 1; i < count; ++i)
        builder.addLayer(i, sourceLayer(2000 + i, i + 1));
    builder.addLayer(count, solidLayer(3000, 1000));
    return builder.snapshot();
}

TEST(PrecompTest, NestingStopsAtTheDepthLimit)
{
    const struct
    {
        // Written into Renderer::Options::maxNestingDepth for this renderer only.
        int maxDepth;
        int compositions;
        bool rendered;
    } cases[] = {
        {32, 33, true}, // 32 levels below the rendered composition
        {32, 34, false},
        {2, 3, true},
        {2, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.compositions << " compositions, limit " << c.maxDepth);
        Renderer::Options options = smallCache();
        options.maxNestingDepth = c.maxDepth;
        Renderer renderer(nullptr, options);
        const RenderResult result = renderer.render(requestFor(nestingChain(c.compositions), 1));
        EXPECT_TRUE(pixelNear(result.image, 2, 2, c.rendered ? kRed : kClear));
        EXPECT_EQ(result.messages, c.rendered ? QStringList() : QStringList{kNestedTooDeep});
        // When the chain is shown, every nested composition renders once, count - 1 times in all.
        // When it is cut, exactly maxDepth nested renders take place before the cut.
        EXPECT_EQ(renderer.cacheStats().precompRenders, c.rendered ? c.compositions - 1 : c.maxDepth);
    }
}

// Main (1) shows Nested (2); Nested shows a red solid at x 0 under a layer that shows `loopTarget`.
TEST(PrecompTest, CycleIsCutAndTheRestStillRenders)
{
    // Id 1 makes Nested show Main, and id 2 makes Nested show itself. Either way the layer at x 8
    // leads back into a composition that is already being rendered.
    for (const Id loopTarget : {Id(1), Id(2)}) {
        SCOPED_TRACE(loopTarget == 1 ? "Nested shows Main" : "Nested shows itself");
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
        builder.addComposition(1, QStringLiteral("Main"), QSize(16, 8));
        builder.addComposition(2, QStringLiteral("Nested"), QSize(16, 8));
        builder.addLayer(2, sourceLayer(5, loopTarget, QPointF(8, 0)));
        builder.addLayer(2, solidLayer(6, 10));
        builder.addLayer(1, sourceLayer(3, 2));
        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        EXPECT_EQ(result.messages, QStringList{kNestedTooDeep});
        // The red solid at x 0 is still drawn and only the layer that loops stays clear, so
        // cutting the cycle drops one layer, not the whole nested picture.
        EXPECT_TRUE(pixelNear(result.image, 4, 4, kRed));
        EXPECT_TRUE(pixelNear(result.image, 12, 4, kClear));

        // The message comes back with the cached nested picture.
        const RenderResult cached = renderer.render(requestFor(builder.snapshot(), 1));
        EXPECT_EQ(cached.messages, QStringList{kNestedTooDeep});
        // After two renders only one nested render has been counted. The cycle is cut without a
        // further nested render, and the second render takes Nested, with its message, from the
        // cache.
        EXPECT_EQ(renderer.cacheStats().precompRenders, 1);
    }
}

TEST(PrecompTest, MessagesOfNestedRendersReachTheResultFromTheCacheToo)
{
    test::ProjectBuilder builder;
    builder.addFootage(10, QStringLiteral("Gone"), QSize(8, 8), 10.0).footage.missing = true;
    builder.addComposition(1, QStringLiteral("Main"), QSize(8, 8));
    builder.addComposition(2, QStringLiteral("Nested"), QSize(8, 8));
    builder.addLayer(2, sourceLayer(5, 10));
    builder.addLayer(1, sourceLayer(3, 2));
    Renderer renderer(nullptr, smallCache());
    // The second round is served from the cache, so the missing-footage message is kept with the
    // cached nested picture, and the grey first bar of the placeholder still shows at x 0.
    for (int round = 0; round < 2; ++round) {
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        EXPECT_EQ(result.messages, QStringList{missingFootage(QStringLiteral("Gone"))}) << "round " << round;
        EXPECT_TRUE(pixelNear(result.image, 0, 4, {0.75f, 0.75f, 0.75f, 1})) << "round " << round;
    }
    EXPECT_EQ(renderer.cacheStats().precompRenders, 1);
}

// Main (1) shows B (2); B shows C (3) and a solid; C holds a solid. The expression sits on the opacity of the solid
// layer of B or of C. After the first renders, an edit elsewhere in the project (a new folder) gives a new project
// state in which B and C are the very same objects.
struct SignatureCase
{
    const char* name;
    // Empty or not, this text is put on the opacity of the solid layer chosen by expressionComp.
    QString expression;
    // Sets expressionEnabled. The disabled row expects no new render, so text that is switched off
    // does not count as live.
    bool enabled;
    Id expressionComp; // 2 = B, 3 = C
    // Whether the edit to an unrelated part of the project must make the nested compositions
    // render again.
    bool rendersAgain;
};

// Every row with live text expects new nested renders, down to the plain text "value" and a
// reference hidden behind eval. So the cache does not read expressions to find their sources: any
// live expression ties the nested pictures to the whole project state. C is 8 x 8 and green at B's
// x 0, while B's red solid sits at x 8. The first render counts two nested renders, B and C.
TEST(PrecompSignatureTest, AnyLiveExpressionTiesNestedPicturesToTheProjectState)
{
    const SignatureCase cases[] = {
        {"no expression", QString(), true, 2, false},
        {"disabled expression", QStringLiteral("comp(\"C\").layer(1).opacity"), false, 2, false},
        {"comp(", QStringLiteral("comp(\"C\").layer(1).opacity"), true, 2, true},
        {"comp with a space", QStringLiteral("comp (\"C\").layer(1).opacity"), true, 2, true},
        {"an alias of comp", QStringLiteral("var c = comp; c(\"C\").layer(1).opacity"), true, 2, true},
        {"eval", QStringLiteral("eval(\"co\" + \"mp\")(\"C\").layer(1).opacity"), true, 2, true},
        {"any other text", QStringLiteral("value"), true, 2, true},
        {"deeper in the tree", QStringLiteral("comp (\"B\").layer(2).opacity"), true, 3, true},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
        builder.addSolid(11, QStringLiteral("Green"), QSize(8, 8), Qt::green);
        builder.addComposition(1, QStringLiteral("Main"), QSize(16, 8));
        builder.addComposition(2, QStringLiteral("B"), QSize(16, 8));
        builder.addComposition(3, QStringLiteral("C"), QSize(8, 8));
        builder.addLayer(1, sourceLayer(20, 2));
        builder.addLayer(2, sourceLayer(21, 3));
        Layer bSolid = solidLayer(22, 10, QPointF(8, 0));
        Layer cSolid = solidLayer(23, 11);
        Layer& target = c.expressionComp == 2 ? bSolid : cSolid;
        model::Property* opacity = model::findMutableProperty(target.transform, u"opacity");
        ASSERT_NE(opacity, nullptr);
        opacity->expression = c.expression;
        opacity->expressionEnabled = c.enabled;
        builder.addLayer(2, bSolid);
        builder.addLayer(3, cSolid);

        model::Project project;
        // A model::Project is used instead of the builder, because only a Project can make an edit
        // that yields a new state while sharing the objects it leaves untouched.
        project.reset(builder.snapshot());
        Renderer renderer(nullptr, smallCache());
        const RenderResult first = renderer.render(requestFor(project.snapshot(), 1));
        EXPECT_TRUE(pixelNear(first.image, 4, 4, {0, 1, 0, 1}));
        EXPECT_TRUE(pixelNear(first.image, 12, 4, kRed));
        const qint64 afterFirst = renderer.cacheStats().precompRenders;
        EXPECT_EQ(afterFirst, 2);
        // The same project state is cached whatever the expressions.
        renderer.render(requestFor(project.snapshot(), 1));
        EXPECT_EQ(renderer.cacheStats().precompRenders, afterFirst);

        const model::ProjectSnapshot before = project.snapshot();
        const model::Composition* b = before.compositionById(2);
        const model::Composition* cComp = before.compositionById(3);
        // newFolder returns the new item's id, and 0 would mean it failed. The following asserts
        // check that B, C, the C item and both solids are the same objects as before, so only the
        // expression rule can cause a new render.
        ASSERT_NE(project.newFolder(QStringLiteral("Elsewhere")), 0);
        ASSERT_EQ(project.snapshot().compositionById(2), b) << "the edit was meant to leave B alone";
        ASSERT_EQ(project.snapshot().compositionById(3), cComp) << "the edit was meant to leave C alone";
        for (const Id item : {Id(3), Id(10), Id(11)})
            ASSERT_EQ(project.snapshot().itemById(item), before.itemById(item)) << "item " << item;

        const RenderResult edited = renderer.render(requestFor(project.snapshot(), 1));
        // Whether or not it rendered again, the picture must be unchanged, since the expressions
        // give the same values as before.
        EXPECT_TRUE(test::samePixels(edited.image, first.image));
        if (c.rendersAgain)
            EXPECT_GT(renderer.cacheStats().precompRenders, afterFirst);
        else
            EXPECT_EQ(renderer.cacheStats().precompRenders, afterFirst);
    }
}

// Here no expression is involved. The edit itself changes C, and through C the state of B.
TEST(PrecompSignatureTest, AnEditInsideANestedCompositionRendersItAgain)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(8, 8));
    builder.addComposition(2, QStringLiteral("B"), QSize(8, 8));
    builder.addComposition(3, QStringLiteral("C"), QSize(8, 8));
    builder.addLayer(1, sourceLayer(20, 2));
    builder.addLayer(2, sourceLayer(21, 3));
    builder.addLayer(3, solidLayer(23, 10));
    model::Project project;
    project.reset(builder.snapshot());
    Renderer renderer(nullptr, smallCache());
    renderer.render(requestFor(project.snapshot(), 1));
    ASSERT_EQ(renderer.cacheStats().precompRenders, 2);

    // Fading the solid inside C changes C and, through it, B.
    ASSERT_TRUE(project.setValueAtTime(model::PropertyRef{3, 23, QStringLiteral("transform.opacity")}, 0.0, 50.0));
    const RenderResult faded = renderer.render(requestFor(project.snapshot(), 1));
    // Both nested compositions render again, taking the count from 2 to 4, and the solid at 50 %
    // opacity reaches Main as half-transparent red.
    EXPECT_EQ(renderer.cacheStats().precompRenders, 4);
    EXPECT_TRUE(pixelNear(faded.image, 4, 4, {0.5f, 0, 0, 0.5f}));
}

} // namespace
} // namespace qv::render
