/*
 * Tests how the renderer applies per-layer effects, using test effects registered once into the
 * global effect registry and observed through the shared Seen record, which SetUp and several case
 * loops reset. Each test builds a small project with ProjectBuilder and renders through a Renderer
 * with a small cache. It renders either one layer (layerRequest sets the layer id) or a whole
 * composition, and passes no footage provider except where footage is used. It then checks the
 * picture's bounds, chosen pixels, the returned messages and what the effects recorded. Cases
 * cover growth limits, disabled, unknown and empty effects, the parameter context, layer
 * parameters and self-reference, the layer-at-time function, cancelling, adjustment layers, and
 * region-of-interest renders that must match crops of full renders.
 */
#include "render/renderer.h"

#include "core/effect_context.h"
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "render/blend.h"

#include "support/fake_footage_provider.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/render_pixels.h"
#include "support/test_effects.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace qv::render {
namespace {

using test::requestFor;
using test::smallCache;

using model::Id;
using model::Layer;
using test::kClear;
using test::kRed;
using test::pixelNear;
using test::Rgba;

// Premultiplied red (1, 0, 0, 1) after one "test.invert": each colour channel becomes alpha minus
// itself.
constexpr Rgba kCyan{0, 1, 1, 1};

// What the recording and layer-reading effects saw; effects run on the rendering thread, which is the test's.
struct Seen
{
    // Counts runs of "test.record"; a case asserts it ran exactly once.
    int runs = 0;
    // Copy of the last context "test.record" received, so a test can inspect parameters, time,
    // scale and seed after the render returns.
    core::EffectContext context;
    // Whether that context carried a layer-at-time function; "test.record" does not ask for one.
    bool hasSourceAtTime = false;
    // One entry per run of "test.addsLayer": whether its layer picture was null.
    std::vector<bool> nullPictures;
    // Runs of "test.counter", used to show a layer rendered once, or an effect never reached after
    // cancelling.
    int counterRuns = 0;
    // The flag "test.cancels" sets.
    std::atomic<bool>* cancelFlag = nullptr;
};

// A function-local static so the registered lambdas, which capture nothing, can still reach the
// record; tests read it only after render returns.
Seen& seen()
{
    static Seen s;
    return s;
}

void resetSeen()
{
    // Assigning a fresh Seen clears every field, including a cancel pointer left by an earlier
    // test.
    seen() = Seen();
}

// The label is the key itself. scalesWithResolution marks values the renderer multiplies by the
// render scale, as the context test checks for "radius" and "steps".
core::ParamDescriptor param(const char* key, core::ParamKind kind, const QVariant& defaultValue,
                            bool scalesWithResolution = false)
{
    core::ParamDescriptor p;
    p.key = QString::fromLatin1(key);
    p.label = p.key;
    p.kind = kind;
    p.defaultValue = defaultValue;
    p.scalesWithResolution = scalesWithResolution;
    return p;
}

// Every test effect goes in the "Test" category; parameters default to none.
core::EffectDescriptor descriptor(const char* id, const char* displayName, QList<core::ParamDescriptor> params = {})
{
    core::EffectDescriptor d;
    d.id = QString::fromLatin1(id);
    d.displayName = QString::fromLatin1(displayName);
    d.category = QStringLiteral("Test");
    d.params = std::move(params);
    return d;
}

// Works on premultiplied RGBA floats: each colour becomes alpha minus colour and alpha stays, so
// (1, 0, 0, 1) gives (0, 1, 1, 1) and a transparent pixel stays (0, 0, 0, 0).
core::FrameBuffer inverted(const core::FrameBuffer& input)
{
    core::FrameBuffer out = input;
    float* p = out.data();
    // Four floats per pixel; a null buffer has no data, so the loop does nothing and the empty
    // copy is returned.
    for (qint64 i = 0; p && i < out.pixelCount(); ++i, p += 4) {
        p[0] = p[3] - p[0];
        p[1] = p[3] - p[1];
        p[2] = p[3] - p[2];
    }
    return out;
}

void registerTestEffects()
{
    // The lambda runs once per process, so SetUp can call this before every test without adding
    // the effects twice to the process-wide registry.
    static const bool once = [] {
        auto& registry = effects::EffectRegistry::instance();
        // Returns its input unchanged; "test.grow" uses it because only its reach, not its pixels,
        // matters.
        const auto passThrough = [](const core::FrameBuffer& input, const core::EffectContext&) { return input; };

        registry.add(descriptor("test.invert", "Invert"),
                     [](const core::FrameBuffer& input, const core::EffectContext&) { return inverted(input); }, {});

        // Reach defaults to 50; the tests set it per case with effectWith.
        core::EffectDescriptor grow = descriptor("test.grow", "Grow", {param("reach", core::ParamKindInteger, 50)});
        grow.growsBounds = true;
        // The third function reads the "reach" parameter, 0 when absent; the growth test shows the
        // layer picture widening by that many pixels on each side.
        registry.add(grow, passThrough,
                     [](const core::EffectContext& context) { return context.integer(QStringLiteral("reach"), 0); });

        // Every pixel takes the one 10 pixels to its left: the output depends on pixels outside a region.
        registry.add(descriptor("test.shift", "Shift"),
                     [](const core::FrameBuffer& input, const core::EffectContext&) {
                         return input.copy(input.rect().translated(-10, 0));
                     },
                     {});

        // Returns a null buffer so the renderer must keep the previous picture and report it.
        registry.add(descriptor("test.null", "Nothing"),
                     [](const core::FrameBuffer&, const core::EffectContext&) { return core::FrameBuffer(); }, {});

        // "sizes" and "sizesEnd" bracket a group and carry no value, so the context sees four
        // parameters. "radius" and "steps" scale with resolution and "amount" does not.
        registry.add(
            descriptor("test.record", "Recorder",
                       {param("sizes", core::ParamKindGroupStart, QVariant()),
                        param("radius", core::ParamKindFloat, 10.0, true),
                        param("steps", core::ParamKindInteger, 7, true), param("amount", core::ParamKindPercent, 50.0),
                        param("sizesEnd", core::ParamKindGroupEnd, QVariant()),
                        param("source", core::ParamKindLayer, 0)}),
            [](const core::FrameBuffer& input, const core::EffectContext& context) {
                ++seen().runs;
                // Keeps the whole context so the test can compare fields after render returns.
                seen().context = context;
                seen().hasSourceAtTime = bool(context.sourceAtTime);
                return input;
            },
            {});

        // The input plus the layer picture, pixel for pixel.
        registry.add(descriptor("test.addsLayer", "Adds Layer", {param("layer", core::ParamKindLayer, 0)}),
                     [](const core::FrameBuffer& input, const core::EffectContext& context) {
                         // Parameters of layer kind arrive as pictures in context.layers under the
                         // parameter's key; a missing key yields a null buffer.
                         const core::FrameBuffer picture = context.layers.value(QStringLiteral("layer"));
                         seen().nullPictures.push_back(picture.isNull());
                         // A null or differently sized picture leaves the input unchanged; the
                         // entry in nullPictures is still recorded.
                         if (picture.isNull() || picture.size() != input.size())
                             return input;
                         core::FrameBuffer out = input;
                         float* p = out.data();
                         const float* q = picture.constData();
                         // Plain addition of premultiplied values, so red plus blue gives (1, 0,
                         // 1, 2); alpha above 1 is expected in these checks.
                         for (qint64 i = 0; i < out.pixelCount() * 4; ++i)
                             p[i] += q[i];
                         return out;
                     },
                     {});

        registry.add(descriptor("test.counter", "Counter"),
                     [](const core::FrameBuffer& input, const core::EffectContext&) {
                         ++seen().counterRuns;
                         return input;
                     },
                     {});

        registry.add(descriptor("test.cancels", "Cancels"),
                     [](const core::FrameBuffer& input, const core::EffectContext&) {
                         // Sets the flag the request also watches, so cancelling happens in the
                         // middle of the effect chain, after this effect and before the next.
                         if (seen().cancelFlag)
                             seen().cancelFlag->store(true);
                         return input;
                     },
                     {});

        // The layer one second earlier, as the effects before this one left it.
        core::EffectDescriptor previous = descriptor("test.previous", "Previous Second");
        // Asking for the layer at another time marks the effect as depending on time and makes the
        // renderer supply sourceAtTime.
        previous.timeDependent = true;
        previous.needsSourceAtTime = true;
        registry.add(previous,
                     [](const core::FrameBuffer& input, const core::EffectContext& context) {
                         // Without the function it passes its input through instead of failing.
                         return context.sourceAtTime ? context.sourceAtTime(context.time - 1.0) : input;
                     },
                     {});

        // Registered under an id whose render is expected to be missing, so the renderer reports
        // it like an unknown effect.
        test::registerBoundedBlur(QStringLiteral("test.effects.noRender"), QStringLiteral("No Render"));
        return true;
    }();
    (void)once;
}

model::Effect effect(Id id, const char* matchName, const QString& name = QString())
{
    // Takes the schema's parameters and defaults for the match name. An empty name makes messages
    // fall back to the match name, as the unknown-effect cases show.
    model::Effect e = model::schema::makeEffect(QString::fromLatin1(matchName));
    e.id = id;
    e.name = name;
    return e;
}

model::Effect effectWith(Id id, const char* matchName, const char16_t* key, const QVariant& value)
{
    model::Effect e = effect(id, matchName);
    // Fails the test, naming the effect, when the key is not among the effect's parameters, so a
    // misspelt key cannot pass silently.
    EXPECT_TRUE(model::setPropertyValue(e.params, QStringView(key), value)) << matchName;
    return e;
}

model::Effect disabled(model::Effect e)
{
    // Takes the effect by value and returns a changed copy, so it can wrap effect(...) inline in
    // case tables.
    e.enabled = false;
    return e;
}

Layer solidLayer(Id id, Id source, const QString& name, const QPointF& position = QPointF(0, 0))
{
    Layer layer = test::makeTestLayer(model::LayerTypeSolid, id, source, name);
    // Sets where the layer's anchor sits in the composition; (0, 0) puts the 100 x 100 square in
    // the top-left corner.
    model::setPropertyValue(layer.transform, u"position", position);
    return layer;
}

RenderRequest layerRequest(const model::ProjectSnapshot& snapshot, Id comp, Id layer, double time = 0.0,
                           double scale = 1.0)
{
    RenderRequest request = requestFor(snapshot, comp, time, scale);
    // Setting layerId asks for that layer's own picture with its effects. The result's origin is
    // then in layer pixels, and (0, 0) is the layer's top-left corner.
    request.layerId = layer;
    return request;
}

std::string joined(const QStringList& list)
{
    // Makes messages printable in failure output after an EXPECT.
    return list.join(u'|').toStdString();
}

// A red 100 x 100 solid "Square" (layer 2) with the effects given, in a composition of the size given.
model::ProjectSnapshot squareWith(const QList<model::Effect>& effects, const QSize& compSize = QSize(1920, 1080))
{
    // Ids are fixed: solid source 10, composition 1, layer 2, so tests render with layerRequest(…,
    // 1, 2).
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(100, 100), Qt::red);
    builder.addComposition(1, QStringLiteral("Comp"), compSize);
    Layer square = solidLayer(2, 10, QStringLiteral("Square"));
    square.effects = effects;
    builder.addLayer(1, square);
    return builder.snapshot();
}

class RenderEffectsTest : public ::testing::Test
{
protected:
    // Runs before each test: registration is idempotent, and the reset keeps one test's recordings
    // out of the next.
    void SetUp() override
    {
        registerTestEffects();
        resetSeen();
    }
};

TEST_F(RenderEffectsTest, GrowthFollowsTheReachWithinTheBudget)
{
    // The one message expected when the reach exceeds what the renderer allows; cases within the
    // budget expect none.
    const QString clipped =
        QStringLiteral("Effect \"Grow\" on layer \"Square\" reaches further than the renderer grows a layer: its edges "
                       "are clipped.");
    const struct
    {
        const char* name;
        QSize comp;
        int reach;
        QRect expected; // the layer picture in layer pixels
        bool message;
    } cases[] = {
        {"room on every side", QSize(1920, 1080), 50, QRect(-50, -50, 200, 200), false},
        {"no reach", QSize(1920, 1080), 0, QRect(0, 0, 100, 100), false},
        // Held to twice the larger side around the frame, then halved twice to fit four compositions of pixels.
        {"far beyond the budget", QSize(1920, 1080), 100000, QRect(-960, -960, 2020, 2020), true},
        {"small composition", QSize(200, 200), 3000, QRect(-100, -100, 300, 300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh renderer per case keeps cached pictures from one case out of the next.
        Renderer renderer(nullptr, smallCache());
        const RenderResult result =
            renderer.render(layerRequest(squareWith({effectWith(5, "test.grow", u"reach", c.reach)}, c.comp), 1, 2));
        // The picture's placement in layer pixels is its origin plus its size.
        EXPECT_EQ(QRect(result.origin, result.image.size()), c.expected);
        EXPECT_EQ(result.messages, c.message ? QStringList{clipped} : QStringList()) << joined(result.messages);
        // Negating the origin gives where layer pixel (0, 0) sits in the image; with origin (-50,
        // -50) that is (50, 50), and (49, 49) lies in the transparent margin.
        const QPoint inside = -result.origin;
        EXPECT_TRUE(pixelNear(result.image, inside.x(), inside.y(), kRed));
        EXPECT_TRUE(pixelNear(result.image, inside.x() + 99, inside.y() + 99, kRed));
        EXPECT_TRUE(pixelNear(result.image, inside.x() - 1, inside.y() - 1, kClear));
    }
}

TEST_F(RenderEffectsTest, DisabledEffectsAreSkippedSilently)
{
    const struct
    {
        const char* name;
        QList<model::Effect> effects;
        Rgba expected;
    } cases[] = {
        {"one invert", {effect(5, "test.invert")}, kCyan},
        {"two inverts", {effect(5, "test.invert"), effect(6, "test.invert")}, kRed},
        {"first disabled", {disabled(effect(5, "test.invert")), effect(6, "test.invert")}, kCyan},
        {"second disabled", {effect(5, "test.invert"), disabled(effect(6, "test.invert"))}, kCyan},
        {"disabled unknown", {disabled(effect(5, "test.absent"))}, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(layerRequest(squareWith(c.effects), 1, 2));
        EXPECT_TRUE(result.messages.isEmpty()) << joined(result.messages);
        EXPECT_TRUE(pixelNear(result.image, 50, 50, c.expected));
    }
}

TEST_F(RenderEffectsTest, UnknownAndEmptyEffectsAreSkippedWithTheirMessage)
{
    const struct
    {
        // Each case ends with an invert, so cyan at the centre proves the chain went on past the
        // skipped effect.
        const char* name;
        QList<model::Effect> effects;
        QStringList messages;
    } cases[] = {
        {"unknown with a name",
         {effect(5, "test.absent", QStringLiteral("Glow")), effect(6, "test.invert")},
         {QStringLiteral("Unknown effect \"Glow\" on layer \"Square\": skipped.")}},
        {"unknown without a name",
         {effect(5, "test.absent"), effect(6, "test.invert")},
         {QStringLiteral("Unknown effect \"test.absent\" on layer \"Square\": skipped.")}},
        {"registered without a render function",
         {effect(5, "test.effects.noRender"), effect(6, "test.invert")},
         {QStringLiteral("Unknown effect \"test.effects.noRender\" on layer \"Square\": skipped.")}},
        {"null output keeps the input",
         {effect(5, "test.null"), effect(6, "test.invert")},
         {QStringLiteral("Effect \"Nothing\" returned nothing: skipped.")}},
        {"each text once",
         {effect(5, "test.null"), effect(7, "test.null"), effect(6, "test.invert")},
         {QStringLiteral("Effect \"Nothing\" returned nothing: skipped.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(layerRequest(squareWith(c.effects), 1, 2));
        EXPECT_EQ(result.messages, c.messages);
        // Skipped effects leave the picture at the layer's own 100 x 100.
        EXPECT_EQ(result.image.size(), QSize(100, 100));
        EXPECT_TRUE(pixelNear(result.image, 50, 50, kCyan));
    }
}

// The recorder on a layer that starts at 0.5 s at half speed, in a 25 fps composition, rendered at 1 s.
TEST_F(RenderEffectsTest, ContextCarriesScaledParametersLayerTimeAndSeed)
{
    // Expected radius and steps are the unscaled values times the render scale.
    const struct
    {
        double scale;
        int steps;
        double radius;
        int scaledSteps;
        QSize size;
    } cases[] = {
        {1.0, 7, 10.0, 7, QSize(100, 100)},
        {0.5, 7, 5.0, 4, QSize(50, 50)},
        {0.5, -7, 5.0, -4, QSize(50, 50)},
        {0.25, 7, 2.5, 2, QSize(25, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", steps " << c.steps);
        resetSeen();
        model::Effect recorder = effectWith(5, "test.record", u"steps", c.steps);
        // Radius animates from 0 to 20 between times 0 and 2.
        model::Keyframe from, to;
        from.t = 0.0;
        from.v = 0.0;
        to.t = 2.0;
        to.v = 20.0;
        model::findMutableProperty(recorder.params, u"radius")->setKeyframes({from, to});

        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(100, 100), Qt::red);
        model::Composition& comp = builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
        comp.frameRate = model::FrameRate{25, 1};
        Layer square = solidLayer(2, 10, QStringLiteral("Square"));
        // Start 0.5 and stretch 200 give layer time (1 - 0.5) / 2 = 0.25 at composition time 1.
        square.startTime = 0.5;
        square.stretch = 200.0;
        square.effects = {recorder};
        builder.addLayer(1, square);
        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(layerRequest(builder.snapshot(), 1, 2, 1.0, c.scale));

        ASSERT_EQ(seen().runs, 1);
        const core::EffectContext& context = seen().context;
        // radius, steps, amount and source; the two group brackets are left out.
        EXPECT_EQ(context.params.size(), 4) << "group brackets carry no value";
        EXPECT_DOUBLE_EQ(context.params.value(QStringLiteral("radius")).toDouble(), c.radius);
        // The scaled steps stay an int rather than becoming a double.
        EXPECT_EQ(context.params.value(QStringLiteral("steps")).metaType(), QMetaType::fromType<int>());
        EXPECT_EQ(context.params.value(QStringLiteral("steps")).toInt(), c.scaledSteps);
        EXPECT_DOUBLE_EQ(context.params.value(QStringLiteral("amount")).toDouble(), 50.0);
        EXPECT_EQ(context.params.value(QStringLiteral("source")).toLongLong(), 0);
        // A layer parameter pointing at id 0 still has a key in layers, with a null picture.
        ASSERT_TRUE(context.layers.contains(QStringLiteral("source")));
        EXPECT_TRUE(context.layers.value(QStringLiteral("source")).isNull());
        EXPECT_DOUBLE_EQ(context.time, 0.25);
        // One frame at 25 frames per second is 1 / 25 = 0.04 s.
        EXPECT_DOUBLE_EQ(context.frameDuration, 0.04);
        EXPECT_DOUBLE_EQ(context.scale, c.scale);
        // The 100 x 100 layer at scale 0.5 is 50 x 50 and at 0.25 is 25 x 25.
        EXPECT_EQ(context.size, c.size);
        EXPECT_EQ(context.origin, QPointF(0, 0));
        // The seed is derived from the layer id 2 and the effect id 5, combined then mixed.
        EXPECT_EQ(context.seed, detail::fmix32(detail::hashCombine(detail::idHash(2), detail::idHash(5))));
        EXPECT_FALSE(seen().hasSourceAtTime);
        EXPECT_TRUE(result.messages.isEmpty()) << joined(result.messages);
    }
}

// A 100 x 100 red square grown by 50, then given a nested composition's picture: a green square inside it.
TEST_F(RenderEffectsTest, LayerPicturesLieUnderTheGrownInput)
{
    const struct
    {
        // Half resolution puts the mark at (10, 15) at size 5, plus the 50-pixel margin, giving
        // (60, 65).
        const char* name;
        double scale;
        QSize nested;
        QRect square;   // in the nested composition
        QRect expected; // where it shows in the layer picture, in picture pixels
    } cases[] = {
        {"same size", 1.0, QSize(100, 100), QRect(20, 30, 10, 10), QRect(70, 80, 10, 10)},
        {"half resolution", 0.5, QSize(100, 100), QRect(20, 30, 10, 10), QRect(60, 65, 5, 5)},
        {"stretched to the layer's size", 1.0, QSize(200, 200), QRect(40, 60, 20, 20), QRect(70, 80, 10, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetSeen();
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(100, 100), Qt::red);
        builder.addSolid(11, QStringLiteral("Green"), c.square.size(), Qt::green);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
        builder.addComposition(3, QStringLiteral("Nested"), c.nested);
        // A green solid placed at the square's top-left inside the nested composition: the mark to
        // look for.
        builder.addLayer(3, solidLayer(30, 11, QStringLiteral("Mark"), c.square.topLeft()));
        Layer square = solidLayer(2, 10, QStringLiteral("Square"));
        square.effects = {effectWith(5, "test.grow", u"reach", 50), effectWith(6, "test.addsLayer", u"layer", 4)};
        builder.addLayer(1, square);
        // Layer inputs do not look at the video switch.
        Layer nested = test::makeTestLayer(model::LayerTypeFootage, 4, 3, QStringLiteral("Nested"));
        nested.switches.video = false;
        builder.addLayer(1, nested);

        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(layerRequest(builder.snapshot(), 1, 2, 0.0, c.scale));
        EXPECT_TRUE(result.messages.isEmpty()) << joined(result.messages);
        // The grow reach is an integer not scaled with resolution, so the margin is 50 picture
        // pixels at both scales.
        EXPECT_EQ(result.origin, QPoint(-50, -50));
        EXPECT_EQ(seen().nullPictures, std::vector<bool>{false});
        // Red plus green where the mark lies over the square.
        const Rgba both{1, 1, 0, 2};
        const QRect e = c.expected;
        EXPECT_TRUE(pixelNear(result.image, e.left(), e.top(), both));
        EXPECT_TRUE(pixelNear(result.image, e.right(), e.bottom(), both));
        EXPECT_TRUE(pixelNear(result.image, e.left() - 1, e.top(), kRed));
        EXPECT_TRUE(pixelNear(result.image, e.right() + 1, e.bottom(), kRed));
        EXPECT_TRUE(pixelNear(result.image, e.left(), e.top() - 1, kRed));
        // Inside the grown margin but outside the square: the layer picture covers only the
        // layer's own area, so nothing is added there.
        EXPECT_TRUE(pixelNear(result.image, 49, 49, kClear));
    }
}

TEST_F(RenderEffectsTest, LayerParametersReceivePicturesOrNull)
{
    const struct
    {
        const char* name;
        // Layer id given to the "layer" parameter.
        Id referenced;
        bool null;
    } cases[] = {
        {"no layer", 0, true},
        {"unknown id", 99, true},
        {"outside its time range", 3, true},
        {"a null layer", 6, true},
        {"an audio layer", 7, true},
        {"hidden but present", 8, false},
        {"the composition's id", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetSeen();
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(100, 100), Qt::red);
        builder.addSolid(11, QStringLiteral("Blue"), QSize(100, 100), Qt::blue);
        builder.addFootage(12, QStringLiteral("Sound"), QSize(0, 0), 5.0, model::FootageKindAudio);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
        Layer square = solidLayer(2, 10, QStringLiteral("Square"));
        square.effects = {effectWith(5, "test.addsLayer", u"layer", c.referenced)};
        builder.addLayer(1, square);
        Layer late = solidLayer(3, 11, QStringLiteral("Late"));
        // Its in point at 5 s leaves it inactive at the render time of 1 s.
        late.in = 5.0;
        builder.addLayer(1, late);
        builder.addLayer(1, test::makeTestLayer(model::LayerTypeNull, 6));
        builder.addLayer(1, test::makeTestLayer(model::LayerTypeAudio, 7, 12));
        Layer hidden = solidLayer(8, 11, QStringLiteral("Hidden"));
        // Hidden from the composition but still a valid picture for layer parameters.
        hidden.switches.video = false;
        builder.addLayer(1, hidden);

        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderer.render(layerRequest(builder.snapshot(), 1, 2, 1.0));
        EXPECT_EQ(seen().nullPictures, std::vector<bool>{c.null});
        // A non-null picture adds blue to red: (1, 0, 1, 2); a null one leaves plain red.
        EXPECT_TRUE(pixelNear(result.image, 50, 50, c.null ? kRed : Rgba{1, 0, 1, 2}));
    }
}

// The input picture of a layer that names itself holds its effects, inside which it saw itself without effects.
TEST_F(RenderEffectsTest, SelfReferenceStopsAfterOneLevel)
{
    Renderer renderer(nullptr, smallCache());
    const RenderResult result =
        renderer.render(layerRequest(squareWith({effectWith(5, "test.addsLayer", u"layer", 2)}), 1, 2));
    EXPECT_TRUE(result.messages.isEmpty()) << joined(result.messages);
    // Inner run: red + red; outer run: red + (red + red).
    EXPECT_TRUE(pixelNear(result.image, 50, 50, Rgba{3, 0, 0, 3}));
    // Two runs, inner then outer, both with a picture; the inner one did not recurse further.
    EXPECT_EQ(seen().nullPictures, (std::vector<bool>{false, false}));
}

TEST_F(RenderEffectsTest, ReferencedLayerRendersOncePerTime)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(100, 100), Qt::red);
    builder.addSolid(11, QStringLiteral("Blue"), QSize(100, 100), Qt::blue);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
    Layer square = solidLayer(2, 10, QStringLiteral("Square"));
    square.effects = {effectWith(5, "test.addsLayer", u"layer", 3), effectWith(6, "test.addsLayer", u"layer", 3)};
    builder.addLayer(1, square);
    Layer counted = solidLayer(3, 11, QStringLiteral("Counted"));
    // Hidden, so it appears only as the picture the two effects read.
    counted.switches.video = false;
    counted.effects = {effect(7, "test.counter")};
    builder.addLayer(1, counted);

    Renderer renderer(nullptr, smallCache());
    const RenderResult result = renderer.render(layerRequest(builder.snapshot(), 1, 2));
    // Both parameters reference layer 3 at the same time, yet its effects ran once.
    EXPECT_EQ(seen().counterRuns, 1);
    // Red plus blue twice: (1, 0, 2, 3).
    EXPECT_TRUE(pixelNear(result.image, 50, 50, Rgba{1, 0, 2, 3}));
}

// Time-coded footage (red = the source time) inverted, then shown one second earlier through the layer-at-time
// function, which applies only the effects before it.
TEST_F(RenderEffectsTest, LayerAtTimeAppliesOnlyTheEarlierEffects)
{
    test::ProjectBuilder builder;
    builder.addFootage(10, QStringLiteral("Clip"), QSize(100, 100), 10.0);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
    Layer clip = test::makeTestLayer(model::LayerTypeFootage, 2, 10, QStringLiteral("Clip"));
    clip.startTime = 0.5;
    clip.effects = {effect(5, "test.invert"), effect(6, "test.previous")};
    builder.addLayer(1, clip);
    test::FakeFootageProvider provider;
    // Time-coded footage makes each frame's red channel equal to its source time.
    provider.setTimeCoded(true);

    Renderer renderer(&provider, smallCache());
    // Composition time 3 is layer time 2.5; one second earlier is source time 1.5, inverted.
    const RenderResult result = renderer.render(layerRequest(builder.snapshot(), 1, 2, 3.0));
    EXPECT_TRUE(result.messages.isEmpty()) << joined(result.messages);
    // Source time 1.5 inverted: red 1 - 1.5 = -0.5, green and blue 0 become 1.
    EXPECT_TRUE(pixelNear(result.image, 50, 50, Rgba{-0.5f, 1, 1, 1}));
}

TEST_F(RenderEffectsTest, CancelStopsTheRemainingEffects)
{
    std::atomic<bool> cancel{false};
    // Points the effect at this test's flag; resetSeen in the next SetUp clears the pointer.
    seen().cancelFlag = &cancel;
    Renderer renderer(nullptr, smallCache());
    RenderRequest request = layerRequest(squareWith({effect(5, "test.cancels"), effect(6, "test.counter")}), 1, 2);
    request.cancel = &cancel;
    const RenderResult result = renderer.render(request);
    // The flag goes up during the first effect, so the second never runs.
    EXPECT_EQ(seen().counterRuns, 0);
    EXPECT_TRUE(result.cancelled);
    // A cancelled render gives no image.
    EXPECT_TRUE(result.image.isNull());
}

// A 100 x 100 composition: a red 10 x 10 square on top, an adjustment layer over the left half (inverting, 50 %
// opacity), a blue field at the bottom.
struct AdjustmentCase
{
    // Case label shown by SCOPED_TRACE.
    const char* name;
    // Changes the adjustment layer from its default: 50 % opacity with one invert.
    std::function<void(Layer&)> setup;
    Rgba middle; // at (30, 50), under the adjustment layer
    Rgba bottom; // at (49, 99), under it too
};

TEST_F(RenderEffectsTest, AdjustmentLayerChangesWhatLiesBelowInsideItsFootprint)
{
    // The field's colour wherever the adjustment layer has no effect.
    const Rgba blue{0, 0, 1, 1};
    // Inverted blue (1, 1, 0) mixed half and half with blue (0, 0, 1).
    const Rgba half{0.5f, 0.5f, 0.5f, 1};
    const AdjustmentCase cases[] = {
        {"at 50 %", [](Layer&) {}, half, half},
        {"effects switch off", [](Layer& l) { l.switches.effects = false; }, blue, blue},
        {"only effect disabled", [](Layer& l) { l.effects[0].enabled = false; }, blue, blue},
        {"no opacity", [](Layer& l) { model::setPropertyValue(l.transform, u"opacity", 0.0); }, blue, blue},
        {"full opacity", [](Layer& l) { model::setPropertyValue(l.transform, u"opacity", 100.0); }, Rgba{1, 1, 0, 1},
         Rgba{1, 1, 0, 1}},
        {"unknown effect only", [](Layer& l) { l.effects = {effect(9, "test.absent", QStringLiteral("Gone"))}; }, blue,
         blue},
        {"masked to the upper part",
         [](Layer& l) {
             model::Mask mask =
                 model::schema::makeMask(model::PathShape::fromRect(QRectF(0, 0, 50, 60)), QStringLiteral("Top"));
             mask.id = 20;
             l.masks = {mask};
         },
         half, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(10, 10), Qt::red);
        builder.addSolid(11, QStringLiteral("Field"), QSize(100, 100), Qt::blue);
        // A 50 x 100 gray solid: its colour is not drawn, only its footprint on the left half
        // counts.
        builder.addSolid(12, QStringLiteral("Adjustment"), QSize(50, 100), Qt::gray);
        builder.addComposition(1, QStringLiteral("Comp"), QSize(100, 100));
        builder.addLayer(1, solidLayer(2, 10, QStringLiteral("Above")));
        Layer adjustment = solidLayer(3, 12, QStringLiteral("Adjust"));
        adjustment.switches.adjustment = true;
        model::setPropertyValue(adjustment.transform, u"opacity", 50.0);
        adjustment.effects = {effect(5, "test.invert")};
        // Applied before adding the layer, so each case's change is in the snapshot.
        c.setup(adjustment);
        builder.addLayer(1, adjustment);
        builder.addLayer(1, solidLayer(4, 11, QStringLiteral("Field")));

        Renderer renderer(nullptr, smallCache());
        // A whole-composition render, not a single layer.
        const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
        EXPECT_TRUE(pixelNear(result.image, 5, 5, kRed)) << "layers above are untouched";
        EXPECT_TRUE(pixelNear(result.image, 30, 50, c.middle));
        EXPECT_TRUE(pixelNear(result.image, 49, 99, c.bottom));
        EXPECT_TRUE(pixelNear(result.image, 50, 50, blue)) << "outside the footprint";
    }
}

// A 400 x 300 composition: a blue field, a rotated square grown and inverted by its effects, and optionally an
// adjustment layer between them whose effects move pixels sideways, so a region depends on pixels outside it.
model::ProjectSnapshot regionFixture(bool withAdjustment)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Field"), QSize(400, 300), QColor::fromRgbF(0, 0, 1));
    builder.addSolid(11, QStringLiteral("Square"), QSize(40, 40), QColor::fromRgbF(1, 0, 0));
    builder.addSolid(12, QStringLiteral("Adjustment"), QSize(200, 150), Qt::white);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
    Layer square = solidLayer(2, 11, QStringLiteral("Square"), QPointF(120, 120));
    model::setPropertyValue(square.transform, u"anchorPoint", QPointF(20, 20));
    model::setPropertyValue(square.transform, u"rotation", 30.0);
    // Growing and inverting the rotated square gives its picture a margin around the square's own
    // area.
    square.effects = {effectWith(5, "test.grow", u"reach", 20), effect(6, "test.invert")};
    builder.addLayer(1, square);
    if (withAdjustment) {
        Layer adjustment = solidLayer(3, 12, QStringLiteral("Adjust"), QPointF(60, 40));
        adjustment.switches.adjustment = true;
        model::setPropertyValue(adjustment.transform, u"opacity", 70.0);
        model::setPropertyValue(adjustment.transform, u"rotation", 10.0);
        // "test.shift" makes the adjustment's output depend on pixels 10 to the left, so a region
        // render must read pixels outside it.
        adjustment.effects = {effectWith(7, "test.grow", u"reach", 15), effect(8, "test.shift"),
                              effect(9, "test.invert")};
        builder.addLayer(1, adjustment);
    }
    builder.addLayer(1, solidLayer(4, 10, QStringLiteral("Field")));
    return builder.snapshot();
}

TEST_F(RenderEffectsTest, RegionOfInterestMatchesTheFullRender)
{
    const struct
    {
        QRect roi;
        double scale;
        QRect expected; // in the composition frame at the render scale
    } cases[] = {
        {QRect(100, 100, 50, 50), 1.0, QRect(100, 100, 50, 50)},
        {QRect(90, 30, 80, 120), 0.5, QRect(45, 15, 40, 60)},
        {QRect(350, 250, 100, 100), 1.0, QRect(350, 250, 50, 50)},
    };
    for (const bool withAdjustment : {false, true}) {
        const model::ProjectSnapshot snapshot = regionFixture(withAdjustment);
        // One renderer serves both the full and the region renders of every case for this fixture.
        Renderer renderer(nullptr, smallCache());
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (withAdjustment ? "with" : "without") << " adjustment, roi "
                                              << c.roi.x() << "," << c.roi.y() << " at " << c.scale);
            const RenderResult whole = renderer.render(requestFor(snapshot, 1, 0.0, c.scale));
            RenderRequest request = requestFor(snapshot, 1, 0.0, c.scale);
            request.regionOfInterest = c.roi;
            const RenderResult part = renderer.render(request);
            EXPECT_TRUE(part.messages.isEmpty()) << joined(part.messages);
            // The region must match the same area of the full picture pixel for pixel.
            EXPECT_TRUE(test::samePixels(part.image, whole.image.copy(c.expected)));
        }
    }
}

} // namespace
} // namespace qv::render
