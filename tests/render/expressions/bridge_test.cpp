/*
 * Checks Bridge, the object through which expression scripts read the project, by calling its
 * methods directly with numeric composition and layer ids. The BridgeTest fixture builds one
 * project per test and gives its snapshot to a ThreadEngine that is tied to an ExpressionEngine.
 * After each call, takeError reads and clears whatever script error the call left pending. The
 * tests cover property reads, keyframe indexes, deterministic noise and random seeds, lookups of
 * compositions and layers, info objects, markers, conversions between layer and composition space,
 * navigation between groups through tagged path strings, and conversion of values to script
 * values. The last test evaluates whole expressions through the engine.
 */
#include "render/expressions/bridge.h"

#include "model/effect_schema.h"
#include "model/path_shape.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"
#include "render/expressions/expression_engine.h"
#include "render/expressions/thread_engine_p.h"
#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/test_effects.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QRectF>
#include <QVector3D>

#include <gtest/gtest.h>

#include <cmath>

using qv::render::Bridge;
using qv::render::ExpressionEngine;
using qv::render::expressions::EvaluationFrame;
using qv::render::expressions::ThreadEngine;
namespace model = qv::model;

namespace {

// Composition 1 (25 fps), its layers from the top: text 10, shape 11, solid 12 (effects, mask, keyframed rotation
// with an expression, markers), precomposition 13 parented to 12, a second solid named like 12 (14), a separated
// null 15 and footage 16.
constexpr model::Id kComp = 1;
// kInnerComp is the source of precomposition layer 13, so that layer reports the name "Inner Comp"
// and a width of 640.
constexpr model::Id kInnerComp = 2;
constexpr model::Id kText = 10;
constexpr model::Id kShapes = 11;
constexpr model::Id kSolid = 12;
constexpr model::Id kPrecomp = 13;
constexpr model::Id kSecondSolid = 14;
constexpr model::Id kNull = 15;
constexpr model::Id kClip = 16;

// This match name is registered under the display name "Bridge Blur", and effect 5 can be found by
// that name because it has no name of its own.
const QString kBlurId = QStringLiteral("test.bridge.blur");

using qv::test::key;

// The node is passed by value, so the caller's node is never changed. Shape paths such as
// "contents/9" carry these ids.
model::ShapeNode withId(model::ShapeNode node, model::Id id)
{
    node.id = id;
    return node;
}

// Layers are added from the top, which gives them indexes 1 to 7 in the order added: solid 12 is
// index 3, null 15 is index 6 and clip 16 is index 7. The blur is registered before any effect
// names its match name.
qv::test::ProjectBuilder buildProject()
{
    using namespace model;
    qv::test::registerBoundedBlur(kBlurId, QStringLiteral("Bridge Blur"));
    qv::test::ProjectBuilder builder;
    // At 25 fps, CompositionFacts and LayerSources expect a frameDuration of 1/25 = 0.04.
    Composition& comp = builder.addComposition(kComp, QStringLiteral("Main"), QSize(1920, 1080), 10.0);
    comp.frameRate = FrameRate{25, 1};
    comp.startTimecode = 2.0;
    comp.background = QColor(255, 0, 0);
    comp.shutterAngle = 90.0;
    comp.shutterPhase = -45.0;
    // compMarkers gives each marker as an array whose elements 0, 1 and 2 hold these first three
    // fields, for example 4.0, "drop" and 1.5.
    comp.markers = {Marker{0.5, QStringLiteral("start"), 0.0, 0}, Marker{4.0, QStringLiteral("drop"), 1.5, 1}};
    builder.addComposition(kInnerComp, QStringLiteral("Inner Comp"), QSize(640, 360), 5.0);
    builder.addSolid(3, QStringLiteral("Red Solid"), QSize(200, 100), Qt::red);
    Item& footage = builder.addFootage(8, QStringLiteral("clip.mov"), QSize(320, 240), 6.0);
    // The override halves the rate from 24 to 12, so the 6 s clip reports a frameDuration of 1/12
    // and a duration of 6 × 24 / 12 = 12.
    footage.footage.frameRate = FrameRate{24, 1};
    footage.footage.frameRateOverridden = true;
    footage.footage.frameRateOverride = FrameRate{12, 1};

    Layer text = qv::test::makeTestLayer(LayerTypeText, kText, 0, QStringLiteral("Title"));
    TextAnimator animator = schema::makeTextAnimator(QStringLiteral("Fade"), {QStringLiteral("opacity")});
    animator.id = 30;
    RangeSelector first = schema::makeRangeSelector(QStringLiteral("Range 1"));
    first.id = 31;
    RangeSelector second = schema::makeRangeSelector(QStringLiteral("Second"));
    second.id = 32;
    // The order in this list decides selector indexes: index 2 is "Second" (id 32).
    animator.selectors = {first, second};
    text.text.animators = {animator};
    builder.addLayer(kComp, text);

    Layer shapes = qv::test::makeTestLayer(LayerTypeShape, kShapes, 0, QStringLiteral("Shapes"));
    const ShapeNode box = withId(schema::makeShapeNode(ShapeTypeRectangle, QStringLiteral("Box")), 20);
    // The tree is Outer (4) ⊃ Inner (9) ⊃ Box (20), with Top Rect (21) beside Outer at the top.
    // Each id differs, so a path shows exactly which node matched.
    const ShapeNode inner = withId(schema::makeShapeGroup(QStringLiteral("Inner"), {box}), 9);
    shapes.contents = {withId(schema::makeShapeGroup(QStringLiteral("Outer"), {inner}), 4),
                       withId(schema::makeShapeNode(ShapeTypeRectangle, QStringLiteral("Top Rect")), 21)};
    builder.addLayer(kComp, shapes);

    Layer solid = qv::test::makeTestLayer(LayerTypeSolid, kSolid, 3, QStringLiteral("Solid"));
    // The layer is active from 0.5 up to, but not including, 8.0 (LayerActivity).
    solid.in = 0.5;
    solid.out = 8.0;
    solid.startTime = -1.0;
    solid.stretch = 50.0;
    // With no name of its own, this effect is named by its registration, "Bridge Blur".
    Effect unnamed = schema::makeEffect(kBlurId);
    unnamed.id = 5;
    Effect glow = schema::makeEffect(kBlurId);
    glow.id = 6;
    glow.name = QStringLiteral("Glow");
    solid.effects = {unnamed, glow};
    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 50, 50)), QStringLiteral("Window"));
    mask.id = 7;
    solid.masks = {mask};
    Property* rotation = findMutableProperty(solid.transform, u"rotation");
    // Rotation rises from 0 to 90 over the first second and falls to 45 over the next. Between
    // keys the tests expect linear values: 22.5 at 0.25, 45 at 0.5 and 67.5 at 1.5.
    rotation->setKeyframes({key(0.0, 0.0), key(1.0, 90.0), key(2.0, 45.0)});
    // When this expression is run as a nested evaluation at 0.5, it gives 45 + 1000 = 1045.
    rotation->expression = QStringLiteral("value + 1000");
    solid.markers = {Marker{1.5, QStringLiteral("beat"), 0.25, 0}};
    builder.addLayer(kComp, solid);

    Layer precomp = qv::test::makeTestLayer(LayerTypeFootage, kPrecomp, kInnerComp);
    // The parent is in the same composition, so layerInfo reports hasParent true and parentId 12.
    precomp.parent = kSolid;
    builder.addLayer(kComp, precomp);

    Layer secondSolid = qv::test::makeTestLayer(LayerTypeSolid, kSecondSolid, 3, QStringLiteral("Solid"));
    // With position (100, 50) and scale 200 %, toComp maps (10, 5) to (10·2 + 100, 5·2 + 50) =
    // (120, 60), and fromComp reverses it.
    setPropertyValue(secondSolid.transform, u"position", QPointF(100, 50));
    setPropertyValue(secondSolid.transform, u"scale", QPointF(200, 200));
    // With video switched off, layerActive is false at every time.
    secondSolid.switches.video = false;
    // This match name is never registered, so groupName falls back to the match name itself.
    Effect absent;
    absent.id = 8;
    absent.matchName = QStringLiteral("test.bridge.absent");
    secondSolid.effects = {absent};
    builder.addLayer(kComp, secondSolid);

    Layer null = qv::test::makeTestLayer(LayerTypeNull, kNull);
    null.separated = true;
    // layerInfo still reports parentId 99, but hasParent is false because no such layer is in the
    // composition.
    null.parent = 99; // no such layer
    null.switches.audio = false;
    // Even with separate x and y components, reading transform.position gives the single point
    // (30, 40).
    setPropertyValue(null.transform, u"xPosition", 30.0);
    setPropertyValue(null.transform, u"yPosition", 40.0);
    builder.addLayer(kComp, null);

    builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeFootage, kClip, 8, QStringLiteral("Clip")));
    return builder;
}

// Reads "length" and then each element as a number. A value without a length gives 0 and so an
// empty list.
QList<double> numbers(const QJSValue& array)
{
    QList<double> result;
    const int length = array.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i)
        result.append(array.property(quint32(i)).toNumber());
    return result;
}

// The tests compare these names as ordered lists, so the order in which properties are created is
// part of what is checked.
QStringList propertyNames(const QJSValue& object)
{
    QStringList names;
    QJSValueIterator it(object);
    while (it.hasNext()) {
        it.next();
        names.append(it.name());
    }
    return names;
}

class BridgeTest : public ::testing::Test
{
protected:
    // Every test starts from a freshly built snapshot.
    void SetUp() override { thread.snapshot = buildProject().snapshot(); }

    // The message of the script error the last call raised, and clears it; empty when there was none.
    QString takeError()
    {
        // catchError clears the pending error, so each error is reported once. A call that raised
        // none returns an empty string.
        if (!thread.scriptEngine->hasError())
            return {};
        return thread.scriptEngine->catchError().property(QStringLiteral("message")).toString();
    }

    ExpressionEngine engine{1000};
    // Members are initialised in the order they are declared, and each one takes a pointer to the
    // one before it, so engine, thread and bridge must stay in this order.
    ThreadEngine thread{nullptr, &engine};
    Bridge bridge{&thread};
};

TEST_F(BridgeTest, MissingPropertiesThrowAndGiveNeutralValues)
{
    struct Target
    {
        double comp;
        double layer;
        QString path;
    };
    // The four ways to miss are an unknown composition, an unknown layer, an unknown property name
    // and an unknown effect id. Each case expects the same message format built from its path.
    const Target targets[] = {{99, kSolid, QStringLiteral("transform.rotation")},
                              {kComp, 99, QStringLiteral("transform.rotation")},
                              {kComp, kSolid, QStringLiteral("transform.nothing")},
                              {kComp, kSolid, QStringLiteral("effects/99/radius")}};
    for (const Target& target : targets) {
        SCOPED_TRACE(target.path.toStdString() + " on layer " + std::to_string(target.layer));
        const QString message = QStringLiteral("the property \"%1\" does not exist").arg(target.path);
        const double c = target.comp, l = target.layer;

        // Every reader raises the error and still returns a neutral value: undefined, 0, an empty
        // string or an empty array.
        EXPECT_TRUE(bridge.propValue(c, l, target.path, 0).isUndefined());
        EXPECT_EQ(takeError(), message);
        EXPECT_TRUE(bridge.propVelocity(c, l, target.path, 0).isUndefined());
        EXPECT_EQ(takeError(), message);
        EXPECT_EQ(bridge.propSpeed(c, l, target.path, 0), 0.0);
        EXPECT_EQ(takeError(), message);
        EXPECT_EQ(bridge.numKeys(c, l, target.path), 0);
        EXPECT_EQ(takeError(), message);
        EXPECT_EQ(bridge.propName(c, l, target.path), QString());
        EXPECT_EQ(takeError(), message);
        EXPECT_EQ(bridge.keyTime(c, l, target.path, 1), 0.0);
        EXPECT_EQ(takeError(), message);
        EXPECT_TRUE(bridge.keyValue(c, l, target.path, 1).isUndefined());
        EXPECT_EQ(takeError(), message);
        const QJSValue times = bridge.keyTimes(c, l, target.path);
        // Reading the array's length would consume the pending error.
        EXPECT_EQ(takeError(), message);
        EXPECT_TRUE(times.isArray());
        EXPECT_TRUE(numbers(times).isEmpty());
        EXPECT_EQ(bridge.nearestKey(c, l, target.path, 0), 0);
        EXPECT_EQ(takeError(), message);
    }
}

TEST_F(BridgeTest, PropertyReadsOfAnExistingProperty)
{
    const QString rotation = QStringLiteral("transform.rotation");
    EXPECT_EQ(bridge.numKeys(kComp, kSolid, rotation), 3);
    EXPECT_EQ(bridge.propName(kComp, kSolid, rotation), QStringLiteral("Rotation"));
    EXPECT_EQ(numbers(bridge.keyTimes(kComp, kSolid, rotation)), (QList<double>{0.0, 1.0, 2.0}));
    // From 0 to 90 over one second, the velocity is 90. From 90 to 45 the velocity is -45, which
    // gives a speed of 45.
    EXPECT_NEAR(bridge.propVelocity(kComp, kSolid, rotation, 0.5).toNumber(), 90.0, 1e-6);
    EXPECT_NEAR(bridge.propSpeed(kComp, kSolid, rotation, 1.5), 45.0, 1e-6);
    // Velocity of a point is a pair; ids given as fractions truncate.
    const QList<double> still = numbers(bridge.propVelocity(kComp + 0.9, kSolid + 0.2, "transform.position", 1.0));
    EXPECT_EQ(still, (QList<double>{0.0, 0.0}));
    EXPECT_EQ(takeError(), QString());
}

TEST_F(BridgeTest, OwnPropertyReadsTheKeyframedValueOtherReadsRunTheExpression)
{
    const QString rotation = QStringLiteral("transform.rotation");
    // Another property is computing: the rotation's expression runs as a nested evaluation.
    thread.stack.append(EvaluationFrame{kComp, kSolid, QStringLiteral("transform.scale"), 0.5, {}});
    EXPECT_DOUBLE_EQ(bridge.propValue(kComp, kSolid, rotation, 0.5).toNumber(), 1045.0);

    // The rotation reads itself, at its own time or another: keyframes only, no recursion.
    thread.stack.append(EvaluationFrame{kComp, kSolid, rotation, 0.5, {}});
    // Now rotation is on top of the stack, so reads of rotation on kSolid use its keyframes only:
    // 45, not 1045.
    EXPECT_DOUBLE_EQ(bridge.propValue(kComp, kSolid, rotation, 0.5).toNumber(), 45.0);
    EXPECT_DOUBLE_EQ(bridge.propValue(kComp, kSolid, rotation, 0.25).toNumber(), 22.5);
    EXPECT_DOUBLE_EQ(bridge.propValue(kComp, kSolid, rotation, 1.5).toNumber(), 67.5);
    // Only the same layer counts as the same property.
    EXPECT_DOUBLE_EQ(bridge.propValue(kComp, kSecondSolid, rotation, 0.5).toNumber(), 0.0);
    EXPECT_EQ(takeError(), QString());
}

TEST_F(BridgeTest, SeparatedPositionReadsAsOnePoint)
{
    EXPECT_EQ(numbers(bridge.propValue(kComp, kNull, QStringLiteral("transform.position"), 0)),
              (QList<double>{30.0, 40.0}));
    EXPECT_EQ(numbers(bridge.propValue(kComp, kSecondSolid, QStringLiteral("transform.position"), 0)),
              (QList<double>{100.0, 50.0}));
}

TEST_F(BridgeTest, KeyIndexesAreOneBased)
{
    const QString rotation = QStringLiteral("transform.rotation");
    struct Case
    {
        int index;
        bool exists;
        double time;
        double value;
    };
    // Only indexes 1 to 3 exist. For 0, 4 and -1, keyTime returns 0 and raises a message that
    // gives the index and the keyframe count.
    for (const Case& c : {Case{0, false, 0, 0}, Case{1, true, 0.0, 0.0}, Case{3, true, 2.0, 45.0}, Case{4, false, 0, 0},
                          Case{-1, false, 0, 0}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(bridge.keyTime(kComp, kSolid, rotation, c.index), c.time);
        EXPECT_EQ(takeError(),
                  c.exists ? QString()
                           : QStringLiteral("key %1 does not exist (the property has 3 keyframes)").arg(c.index));
        const QJSValue value = bridge.keyValue(kComp, kSolid, rotation, c.index);
        // keyValue answers a missing key with undefined, never with an error.
        EXPECT_EQ(takeError(), QString());
        if (c.exists)
            EXPECT_EQ(value.toNumber(), c.value);
        else
            EXPECT_TRUE(value.isUndefined());
    }
}

TEST_F(BridgeTest, NearestKeyPrefersTheEarlierKeyOnTies)
{
    const QString rotation = QStringLiteral("transform.rotation");
    // Keys sit at 0, 1 and 2. At 0.5 (a tie between keys 1 and 2) the result is 1, and at 1.5 (a
    // tie between 2 and 3) it is 2. Times before the first key give 1 and times after the last
    // give 3.
    for (const auto& [time, expected] : {std::pair{-3.0, 1}, std::pair{0.5, 1}, std::pair{0.51, 2}, std::pair{1.5, 2},
                                         std::pair{1.9, 3}, std::pair{40.0, 3}}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(bridge.nearestKey(kComp, kSolid, rotation, time), expected);
    }
    EXPECT_EQ(takeError(), QString());
    // Opacity has no keyframes, so nearestKey returns 0 and raises an error.
    EXPECT_EQ(bridge.nearestKey(kComp, kSolid, QStringLiteral("transform.opacity"), 1.0), 0);
    EXPECT_EQ(takeError(), QStringLiteral("nearestKey: the property has no keyframes"));
}

// The golden numbers below were worked out from the hash formulas by hand (in a separate script): a change of hash,
// of Qt's string hash or of platform shows here.
TEST_F(BridgeTest, PropertySeedIsStable)
{
    // The path hash is Qt's string hash with seed 0, which does not vary between runs.
    EXPECT_EQ(quint32(qHash(QStringLiteral("transform.position"), size_t(0))), 0x6f662fe0u);
    EXPECT_EQ(quint32(qHash(QStringLiteral("transform.rotation"), size_t(0))), 0x9f1c036cu);
    // The seed changes with the layer id and the path, as the three lines show.
    EXPECT_EQ(bridge.propSeed(kComp, kSolid, QStringLiteral("transform.position")), 107244663.0);
    EXPECT_EQ(bridge.propSeed(kComp, kSolid, QStringLiteral("transform.rotation")), 408946258.0);
    EXPECT_EQ(bridge.propSeed(kComp, 13, QStringLiteral("transform.position")), 256847364.0);
    // The composition takes no part.
    EXPECT_EQ(bridge.propSeed(77, kSolid, QStringLiteral("transform.position")), 107244663.0);
}

TEST_F(BridgeTest, OneDimensionalNoiseMeetsTheLatticeAtIntegersAndIsContinuous)
{
    struct Lattice
    {
        double seed;
        double x;
        double value;
    };
    // At integer x the result is exactly the lattice value for that seed, and points 1e-9 to
    // either side must lie within 1e-6 of it.
    for (const Lattice& c : {Lattice{0, -2, -0.07071161270141602}, Lattice{0, 0, 0.6548651456832886},
                             Lattice{0, 1, 0.8223297595977783}, Lattice{0, 3, 0.6112813949584961},
                             Lattice{12345, -2, -0.39653992652893066}, Lattice{12345, 0, 0.9112629890441895},
                             Lattice{12345, 1, 0.9872368574142456}, Lattice{12345, 3, 0.3692619800567627}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " x " << c.x);
        EXPECT_EQ(bridge.noise1(c.seed, c.x), c.value);
        // Both sides approach the lattice value.
        EXPECT_NEAR(bridge.noise1(c.seed, c.x - 1e-9), c.value, 1e-6);
        EXPECT_NEAR(bridge.noise1(c.seed, c.x + 1e-9), c.value, 1e-6);
    }
    EXPECT_DOUBLE_EQ(bridge.noise1(12345, 0.5), 0.9492499232292175);
    EXPECT_DOUBLE_EQ(bridge.noise1(12345, -1.25), -0.05445186048746109);

    // The smooth step's slope is at most 1.5 times the gap of two lattice values, itself below 2.
    double previous = bridge.noise1(7, -4.0);
    // 8000 steps of 0.001 cover -4 to 4. A slope below 1.5 × 2 = 3 per unit allows a change of at
    // most 3e-3 per step. Every value must also stay in [-1, 1).
    for (int step = 1; step <= 8000; ++step) {
        const double value = bridge.noise1(7, -4.0 + step * 1e-3);
        ASSERT_GE(value, -1.0);
        ASSERT_LT(value, 1.0);
        ASSERT_LE(std::abs(value - previous), 3.0 * 1e-3 + 1e-12) << "at step " << step;
        previous = value;
    }
}

TEST_F(BridgeTest, ThreeDimensionalNoiseIsItsLatticeValueAtIntegerPoints)
{
    struct Lattice
    {
        double x, y, z;
        double value;
    };
    for (const Lattice& c : {Lattice{0, 0, 0, 0.7958062887191772}, Lattice{1, 2, 3, 0.9574598073959351},
                             Lattice{-1, 5, -7, 0.07343518733978271}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        EXPECT_EQ(bridge.noise3(c.x, c.y, c.z), c.value);
        EXPECT_NEAR(bridge.noise3(c.x + 1e-9, c.y - 1e-9, c.z + 1e-9), c.value, 1e-6);
    }
    // Halfway along one axis between two lattice points: their mean.
    EXPECT_DOUBLE_EQ(bridge.noise3(0.5, 0, 0), 0.5 * (bridge.noise3(0, 0, 0) + bridge.noise3(1, 0, 0)));
    EXPECT_DOUBLE_EQ(bridge.noise3(1, 2, 2.5), 0.5 * (bridge.noise3(1, 2, 2) + bridge.noise3(1, 2, 3)));
}

TEST_F(BridgeTest, RandomSeedFollowsFramesUnlessTimeless)
{
    const QString path = QStringLiteral("transform.position");
    // Timeless: one seed at every time.
    for (const double time : {0.0, 0.04, 7.3})
        EXPECT_EQ(bridge.randomSeed(kComp, kSolid, path, 7, true, time), 660893640.0) << time;
    EXPECT_EQ(bridge.randomSeed(kComp, kSolid, path, -1, true, 0), 891078329.0);

    // 25 frames per second: all of frame 0 shares one seed, frame 1 has another.
    EXPECT_EQ(bridge.randomSeed(kComp, kSolid, path, 7, false, 0.0), 913424069.0);
    EXPECT_EQ(bridge.randomSeed(kComp, kSolid, path, 7, false, 0.039), 913424069.0);
    EXPECT_EQ(bridge.randomSeed(kComp, kSolid, path, 7, false, 0.04), 657872908.0);
    // Without a composition the frame counts at 30 per second: 1 s is frame 30.
    EXPECT_EQ(bridge.randomSeed(99, kSolid, path, 7, false, 1.0), 392197702.0);
}

TEST_F(BridgeTest, RandomSequenceIsFixed)
{
    const double expected[] = {0.2554313540458679, 0.31972354650497437, 0.06232386827468872, 0.17520064115524292,
                               0.4078681468963623};
    // Given the same seed and counter, rand gives the same value on every run.
    for (int counter = 0; counter < 5; ++counter)
        EXPECT_EQ(bridge.rand(123456789, counter), expected[counter]) << counter;
}

TEST_F(BridgeTest, FindsCompositionsAndLayers)
{
    // The name must match exactly, including case, and only compositions count, so the solid item
    // "Red Solid" gives 0.
    EXPECT_EQ(bridge.findComp(QStringLiteral("Inner Comp")), double(kInnerComp));
    EXPECT_EQ(bridge.findComp(QStringLiteral("inner comp")), 0.0);
    EXPECT_EQ(bridge.findComp(QStringLiteral("Red Solid")), 0.0);

    struct Case
    {
        QString key;
        bool byIndex;
        model::Id expected;
    };
    // By index, "2.6" gives layer 3 (kSolid), so a fractional index is not truncated, while
    // indexes outside 1 to 7, and text that is not a number, give 0. By name, "Solid" gives the
    // topmost of the two layers with that name. "Inner Comp" matches the precomposition through
    // the name it takes from its source, and the match is case sensitive.
    for (const Case& c : {Case{"1", true, kText}, Case{"3", true, kSolid}, Case{"2.6", true, kSolid},
                          Case{"7", true, kClip}, Case{"0", true, 0}, Case{"8", true, 0}, Case{"-1", true, 0},
                          Case{"Title", true, 0}, Case{"Solid", false, kSolid}, Case{"Null", false, kNull},
                          Case{"Inner Comp", false, kPrecomp}, Case{"solid", false, 0}, Case{"3", false, 0}}) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(bridge.findLayer(kComp, c.key, c.byIndex), double(c.expected));
    }
    EXPECT_EQ(bridge.findLayer(99, QStringLiteral("1"), true), 0.0);
}

TEST_F(BridgeTest, CompositionFacts)
{
    const QJSValue info = bridge.compInfo(kComp);
    // The keys are compared in creation order.
    EXPECT_EQ(propertyNames(info),
              (QStringList{"numLayers", "width", "height", "duration", "frameDuration", "name", "displayStartTime",
                           "pixelAspect", "bgColor", "shutterAngle", "shutterPhase"}));
    // bgColor gives the red background as components from 0 to 1, so [1, 0, 0, 1].
    EXPECT_EQ(info.property("numLayers").toInt(), 7);
    EXPECT_EQ(info.property("width").toInt(), 1920);
    EXPECT_EQ(info.property("height").toInt(), 1080);
    EXPECT_EQ(info.property("duration").toNumber(), 10.0);
    EXPECT_EQ(info.property("frameDuration").toNumber(), 0.04);
    EXPECT_EQ(info.property("name").toString(), QStringLiteral("Main"));
    EXPECT_EQ(info.property("displayStartTime").toNumber(), 2.0);
    EXPECT_EQ(info.property("pixelAspect").toNumber(), 1.0);
    EXPECT_EQ(numbers(info.property("bgColor")), (QList<double>{1, 0, 0, 1}));
    EXPECT_EQ(info.property("shutterAngle").toNumber(), 90.0);
    EXPECT_EQ(info.property("shutterPhase").toNumber(), -45.0);

    // For an unknown composition, compInfo returns an empty object rather than null.
    EXPECT_TRUE(bridge.compInfo(99).isObject());
    EXPECT_TRUE(propertyNames(bridge.compInfo(99)).isEmpty());
}

TEST_F(BridgeTest, LayerFacts)
{
    const QStringList names{"inPoint", "outPoint", "startTime", "stretch",  "width",    "height",
                            "index",   "name",     "hasParent", "parentId", "hasVideo", "hasAudio"};
    const QJSValue solid = bridge.layerInfo(kComp, kSolid);
    EXPECT_EQ(propertyNames(solid), names);
    EXPECT_EQ(solid.property("inPoint").toNumber(), 0.5);
    EXPECT_EQ(solid.property("outPoint").toNumber(), 8.0);
    EXPECT_EQ(solid.property("startTime").toNumber(), -1.0);
    EXPECT_EQ(solid.property("stretch").toNumber(), 50.0);
    EXPECT_EQ(solid.property("width").toNumber(), 200.0);
    EXPECT_EQ(solid.property("height").toNumber(), 100.0);
    EXPECT_EQ(solid.property("index").toInt(), 3);
    EXPECT_EQ(solid.property("name").toString(), QStringLiteral("Solid"));
    EXPECT_FALSE(solid.property("hasParent").toBool());
    // A layer without a parent reports parentId 0.
    EXPECT_EQ(solid.property("parentId").toNumber(), 0.0);
    EXPECT_TRUE(solid.property("hasVideo").toBool());
    EXPECT_TRUE(solid.property("hasAudio").toBool());

    const QJSValue precomp = bridge.layerInfo(kComp, kPrecomp);
    EXPECT_TRUE(precomp.property("hasParent").toBool());
    // The layer was built without a name, so its name and width come from its source composition.
    EXPECT_EQ(precomp.property("parentId").toNumber(), double(kSolid));
    EXPECT_EQ(precomp.property("name").toString(), QStringLiteral("Inner Comp"));
    EXPECT_EQ(precomp.property("width").toNumber(), 640.0);

    // A parent that is not in the composition is no parent; a text layer without a source takes the comp's size.
    const QJSValue null = bridge.layerInfo(kComp, kNull);
    EXPECT_FALSE(null.property("hasParent").toBool());
    EXPECT_EQ(null.property("parentId").toNumber(), 99.0);
    EXPECT_FALSE(null.property("hasVideo").toBool());
    EXPECT_FALSE(null.property("hasAudio").toBool());
    // Index 6 is the null's position among the seven layers, counted from the top.
    EXPECT_EQ(null.property("index").toInt(), 6);
    EXPECT_EQ(bridge.layerInfo(kComp, kText).property("width").toNumber(), 1920.0);

    // An unknown layer or an unknown composition gives an empty object.
    EXPECT_TRUE(propertyNames(bridge.layerInfo(kComp, 99)).isEmpty());
    EXPECT_TRUE(propertyNames(bridge.layerInfo(99, kSolid)).isEmpty());
}

TEST_F(BridgeTest, LayerActivity)
{
    // Activity holds over [inPoint, outPoint): true at 0.5 and 7.99, false at 0.49 and 8.0.
    EXPECT_FALSE(bridge.layerActive(kComp, kSolid, 0.49));
    EXPECT_TRUE(bridge.layerActive(kComp, kSolid, 0.5));
    EXPECT_TRUE(bridge.layerActive(kComp, kSolid, 7.99));
    EXPECT_FALSE(bridge.layerActive(kComp, kSolid, 8.0));
    EXPECT_FALSE(bridge.layerActive(kComp, kSecondSolid, 1.0)); // video switched off
    EXPECT_FALSE(bridge.layerActive(kComp, 99, 1.0));
}

TEST_F(BridgeTest, LayerSources)
{
    // A composition source has only a name and the id of the composition.
    const QJSValue precomp = bridge.layerSource(kComp, kPrecomp);
    EXPECT_EQ(propertyNames(precomp), (QStringList{"name", "compId"}));
    EXPECT_EQ(precomp.property("name").toString(), QStringLiteral("Inner Comp"));
    EXPECT_EQ(precomp.property("compId").toNumber(), double(kInnerComp));

    const QJSValue solid = bridge.layerSource(kComp, kSolid);
    EXPECT_EQ(propertyNames(solid),
              (QStringList{"name", "width", "height", "duration", "frameDuration", "pixelAspect"}));
    EXPECT_EQ(solid.property("name").toString(), QStringLiteral("Red Solid"));
    EXPECT_EQ(solid.property("width").toNumber(), 200.0);
    EXPECT_EQ(solid.property("height").toNumber(), 100.0);
    // The solid source reports a duration of 0 and takes its frameDuration from the composition.
    EXPECT_EQ(solid.property("duration").toNumber(), 0.0);
    EXPECT_EQ(solid.property("frameDuration").toNumber(), 0.04); // the composition's
    EXPECT_EQ(solid.property("pixelAspect").toNumber(), 1.0);

    // Footage counts its frames at the interpreted rate, which also stretches its duration.
    const QJSValue clip = bridge.layerSource(kComp, kClip);
    EXPECT_EQ(clip.property("frameDuration").toNumber(), 1.0 / 12.0);
    EXPECT_EQ(clip.property("duration").toNumber(), 12.0);
    EXPECT_EQ(clip.property("width").toNumber(), 320.0);

    // A text layer has no source, and neither does an unknown layer. Both give null, unlike the
    // empty objects that the info calls return.
    EXPECT_TRUE(bridge.layerSource(kComp, kText).isNull());
    EXPECT_TRUE(bridge.layerSource(kComp, 99).isNull());
}

TEST_F(BridgeTest, MarkersAndSpaceConversions)
{
    const QJSValue markers = bridge.compMarkers(kComp);
    ASSERT_EQ(markers.property("length").toInt(), 2);
    // Element 1 is the second marker in the order given, the one at 4.0 named "drop".
    EXPECT_EQ(markers.property(1).property(0).toNumber(), 4.0);
    EXPECT_EQ(markers.property(1).property(1).toString(), QStringLiteral("drop"));
    EXPECT_EQ(markers.property(1).property(2).toNumber(), 1.5);
    const QJSValue layerMarkers = bridge.layerMarkers(kComp, kSolid);
    ASSERT_EQ(layerMarkers.property("length").toInt(), 1);
    EXPECT_EQ(layerMarkers.property(0).property(1).toString(), QStringLiteral("beat"));
    EXPECT_EQ(bridge.compMarkers(99).property("length").toInt(), 0);
    EXPECT_EQ(bridge.layerMarkers(kComp, 99).property("length").toInt(), 0);

    // Position (100, 50), scale 200 %.
    EXPECT_EQ(numbers(bridge.toComp(kComp, kSecondSolid, 10, 5, 0)), (QList<double>{120, 60}));
    EXPECT_EQ(numbers(bridge.fromComp(kComp, kSecondSolid, 120, 60, 0)), (QList<double>{10, 5}));
    // When the layer or the composition is unknown, the point comes back unchanged.
    EXPECT_EQ(numbers(bridge.toComp(kComp, 99, 10, 5, 0)), (QList<double>{10, 5}));
    EXPECT_EQ(numbers(bridge.fromComp(99, kSecondSolid, 10, 5, 0)), (QList<double>{10, 5}));
}

TEST_F(BridgeTest, ChildFindsMembersAndProperties)
{
    struct Case
    {
        model::Id layer;
        QString group;
        QString key;
        QString expected;
    };
    // child returns "G:" followed by a group path, "P:" followed by a property path, or "" when
    // nothing matches. An empty group means the layer itself. Keys are matched by 1-based index or
    // by name. Notes on the cases: transform has 7 properties, so "8" fails; "Inner" is not found
    // from "contents" because only direct members count; and "Position" on group 9 reaches that
    // group's transform property directly.
    const Case cases[] = {
        // The layer itself.
        {kSolid, "", "Effects", "G:effects"},
        {kSolid, "", "transform", "G:transform"},
        {kText, "", "Text", "G:text"},
        {kSolid, "", "Audio", ""},
        // Transform properties by normalised id or display name, or by index.
        {kSolid, "transform", "Anchor Point", "P:transform.anchorPoint"},
        {kSolid, "transform", "anchor_point", "P:transform.anchorPoint"},
        {kSolid, "transform", "anchorPoint", "P:transform.anchorPoint"},
        {kSolid, "transform", "2", "P:transform.position"},
        {kSolid, "transform", "8", ""},
        {kSolid, "transform", "Skew", ""},
        // Effects by index, own name, registered name (own name empty) or match name; then parameters.
        {kSolid, "effects", "1", "G:effects/5"},
        {kSolid, "effects", "2", "G:effects/6"},
        {kSolid, "effects", "Glow", "G:effects/6"},
        {kSolid, "effects", "Bridge Blur", "G:effects/5"},
        {kSolid, "effects", kBlurId, "G:effects/5"},
        {kSolid, "effects", "glow", ""},
        {kSolid, "effects/6", "Radius", "P:effects/6/radius"},
        {kSolid, "effects/6", "2", "P:effects/6/tint"},
        {kSolid, "effects/99", "Radius", ""},
        // Masks.
        {kSolid, "masks", "Window", "G:masks/7"},
        {kSolid, "masks", "1", "G:masks/7"},
        {kSolid, "masks/7", "Mask Feather", "P:masks/7/feather"},
        {kSolid, "masks/7", "opacity", "P:masks/7/opacity"},
        // Shape contents at any depth; node paths carry the node's own id.
        {kShapes, "contents", "Outer", "G:contents/4"},
        {kShapes, "contents", "2", "G:contents/21"},
        {kShapes, "contents", "Inner", ""},
        {kShapes, "contents/4", "Inner", "G:contents/9"},
        {kShapes, "contents/4", "Contents", "G:contents/4"},
        {kShapes, "contents/4", "Transform", "G:contents/4/transform"},
        {kShapes, "contents/9", "Box", "G:contents/20"},
        {kShapes, "contents/9", "Position", "P:contents/9/transform.position"},
        {kShapes, "contents/9", "skewAxis", "P:contents/9/transform.skewAxis"},
        {kShapes, "contents/9/transform", "Position", "P:contents/9/transform.position"},
        {kShapes, "contents/9/transform", "1", ""},
        {kShapes, "contents/20", "size", "P:contents/20/size"},
        {kShapes, "contents/77", "size", ""},
        // Text and its option groups.
        {kText, "text", "Animators", "G:text.animators"},
        {kText, "text", "Path Options", "G:text/pathOptions"},
        {kText, "text", "more_options", "G:text/moreOptions"},
        {kText, "text", "Source Text", "P:text.sourceText"},
        {kText, "text", "reverse path", "P:text.pathOptions.reversePath"},
        {kText, "text", "Grouping Alignment", "P:text.moreOptions.groupingAlignment"},
        {kText, "text/pathOptions", "First Margin", "P:text.pathOptions.firstMargin"},
        {kText, "text/pathOptions", "Grouping Alignment", ""},
        {kText, "text/moreOptions", "anchorPointGrouping", "P:text.moreOptions.anchorPointGrouping"},
        // Animators and their selectors.
        {kText, "text.animators", "Fade", "G:text.animators/30"},
        {kText, "text.animators", "1", "G:text.animators/30"},
        {kText, "text.animators/30", "Selectors", "G:text.animators/30/selectors"},
        {kText, "text.animators/30", "Opacity", "P:text.animators/30/opacity"},
        {kText, "text.animators/30", "Second", "G:text.animators/30/selectors/32"},
        {kText, "text.animators/30/selectors", "2", "G:text.animators/30/selectors/32"},
        {kText, "text.animators/30/selectors", "Range 1", "G:text.animators/30/selectors/31"},
        {kText, "text.animators/30/selectors/31", "start", "P:text.animators/30/selectors/31/start"},
        {kText, "text.animators/30/selectors/99", "start", ""},
        {kText, "text.animators/99", "Opacity", ""},
        // Anything else.
        {kSolid, "audio", "levels", ""},
        {99, "", "Effects", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.group + " / " + c.key).toStdString());
        // Any error raised in this loop stays pending and is caught once, at the end.
        EXPECT_EQ(bridge.child(kComp, c.layer, c.group, c.key), c.expected);
    }
    EXPECT_EQ(takeError(), QString());
}

TEST_F(BridgeTest, GroupNamesAndCounts)
{
    struct Name
    {
        model::Id layer;
        QString group;
        QString expected;
    };
    // Fallbacks expected here: a group without its own name takes its registered name or else its
    // match name; an unknown effect echoes its path; the layer root gives "". A selector path
    // reports the name of its animator, "Fade".
    const Name names[] = {
        {kSolid, "effects/5", "Bridge Blur"}, // no own name: the registered one
        {kSolid, "effects/6", "Glow"},
        {kSecondSolid, "effects/8", "test.bridge.absent"}, // not registered: the match name
        {kSolid, "masks/7", "Window"},
        {kShapes, "contents/9", "Inner"},
        {kShapes, "contents/9/transform", "Transform"},
        {kText, "text.animators/30/selectors/31", "Fade"},
        {kSolid, "transform", "Transform"},
        {kSolid, "effects", "Effects"},
        {kSolid, "masks", "Masks"},
        {kShapes, "contents", "Contents"},
        {kText, "text/pathOptions", "Text"},
        {kSolid, "effects/99", "effects/99"},
        {kSolid, "", ""},
        {99, "transform", ""},
    };
    for (const Name& c : names) {
        SCOPED_TRACE(c.group.toStdString());
        EXPECT_EQ(bridge.groupName(kComp, c.layer, c.group), c.expected);
    }

    struct Count
    {
        model::Id layer;
        QString group;
        int expected;
    };
    // The counts are 2 effects, 1 mask, 2 top-level shape nodes, 7 transform properties and 2
    // parameters in effect 5. Group 4 holds one node and node 20 holds none. Unknown groups,
    // unknown layers and "text" all give 0.
    const Count counts[] = {
        {kSolid, "effects", 2},   {kSolid, "masks", 1},       {kShapes, "contents", 2},    {kSolid, "transform", 7},
        {kSolid, "effects/5", 2}, {kShapes, "contents/4", 1}, {kShapes, "contents/20", 0}, {kSolid, "effects/99", 0},
        {kText, "text", 0},       {99, "effects", 0},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.group.toStdString());
        EXPECT_EQ(bridge.groupCount(kComp, c.layer, c.group), c.expected);
    }
}

TEST_F(BridgeTest, ParentGroupWalksOutToTheLayer)
{
    struct Case
    {
        QString path;
        QStringList chain; // n = 1, 2, ...; the next n gives "L"
    };
    // parentGroup(n) names the n-th group outward from the path, and one past the chain, or n = 0,
    // gives "L". A trailing slash names the group itself, so its chain starts at its parent. The
    // shape parents 9 and 4 come from kShapes' contents tree even where the path does not name
    // them, while the animator chain follows the text of the path.
    const Case cases[] = {
        {"transform.position", {"transform", ""}},
        {"effects/5/radius", {"effects/5", "effects"}},
        {"contents/9/transform.position", {"contents/9/transform", "contents/9", "contents/4", "contents"}},
        {"contents/20/size", {"contents/20", "contents/9", "contents/4", "contents"}},
        {"contents/9/", {"contents/4", "contents"}},
        {"contents/9/transform/", {"contents/9", "contents/4", "contents"}},
        {"contents/", {}},
        {"text.animators/3/selectors/8/start",
         {"text.animators/3/selectors/8", "text.animators/3/selectors", "text.animators/3", "text.animators", "text"}},
        {"effects/", {}},
        {"effects/5/", {"effects"}},
        {"timeRemap", {""}},
        {"audio.levels", {"", ""}},
        {"text.pathOptions.reversePath", {"text", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QStringList chain;
        for (int n = 1; n <= c.chain.size(); ++n)
            chain.append(bridge.parentGroup(kComp, kShapes, c.path, n));
        EXPECT_EQ(chain, c.chain);
        EXPECT_EQ(bridge.parentGroup(kComp, kShapes, c.path, int(c.chain.size()) + 1), QStringLiteral("L"));
        EXPECT_EQ(bridge.parentGroup(kComp, kShapes, c.path, 0), QStringLiteral("L"));
    }
}

TEST_F(BridgeTest, ScriptValuesOfEveryValueType)
{
    using namespace model;
    // A layer id of 2^40 survives exactly as a double. Paths, gradients, markers, custom values
    // and an unknown type all become null.
    EXPECT_EQ(bridge.toScriptValue(2.5, ValueTypeAngle).toNumber(), 2.5);
    EXPECT_EQ(numbers(bridge.toScriptValue(QPointF(1, -2), ValueTypeVec2)), (QList<double>{1, -2}));
    EXPECT_EQ(numbers(bridge.toScriptValue(QVector3D(1, 2, 3), ValueTypeVec3)), (QList<double>{1, 2, 3}));
    EXPECT_EQ(numbers(bridge.toScriptValue(QColor::fromRgbF(1, 0, 1, 0), ValueTypeColor)), (QList<double>{1, 0, 1, 0}));
    EXPECT_TRUE(bridge.toScriptValue(1, ValueTypeBool).isBool());
    EXPECT_EQ(bridge.toScriptValue(3, ValueTypeEnum).toInt(), 3);
    TextDocument document;
    document.text = QStringLiteral("Hello");
    EXPECT_EQ(bridge.toScriptValue(QVariant::fromValue(document), ValueTypeText).toString(), QStringLiteral("Hello"));
    EXPECT_EQ(bridge.toScriptValue(qint64(1) << 40, ValueTypeLayer).toNumber(), std::ldexp(1.0, 40));
    for (const ValueType type : {ValueTypePath, ValueTypeGradient, ValueTypeMarker, ValueTypeCustom, ValueType(99)})
        EXPECT_TRUE(bridge.toScriptValue(QVariant::fromValue(PathShape()), type).isNull()) << int(type);
}

// The library turns the tagged results of the script object into objects; a few paths through both, end to end.
TEST_F(BridgeTest, ExpressionsReachTheProjectThroughTheScriptObject)
{
    // The probe is a scalar property with no value of its own. Each case replaces its expression
    // and evaluates it as if it sat on the solid at time 1.0.
    auto meta = std::make_shared<model::PropertyMeta>("probe", "Probe", model::ValueTypeScalar, QVariant());
    model::Property probe(meta);
    const model::Composition* composition = thread.snapshot.compositionById(kComp);
    const model::Layer* solid = composition->layerById(kSolid);
    struct Case
    {
        QString expression;
        double expected;
    };
    // rotation.valueAtTime(0.5) runs rotation's own expression as a nested evaluation, giving 45 +
    // 1000. thisComp.layer(4) is the precomposition, whose parent is index 3 and whose source is
    // 640 wide.
    const Case cases[] = {
        {"effect(\"Bridge Blur\")(\"Radius\").value", 10.0},
        {"effect(2).name == \"Glow\" ? 1 : 0", 1.0},
        {"thisComp.layer(\"Shapes\").content(\"Outer\").content(\"Inner\").content(\"Box\").size[0]", 100.0},
        {"thisComp.layer(\"Title\").text.animator(\"Fade\").selector(2).end", 100.0},
        {"rotation.propertyGroup(1).name == \"Transform\" ? rotation.propertyGroup(1).numProperties : -1", 7.0},
        {"thisComp.layer(4).parent.index", 3.0},
        {"thisComp.layer(4).source.width", 640.0},
        {"rotation.valueAtTime(0.5)", 1045.0},
        {"rotation.key(3).value", 45.0},
        {"thisLayer.marker.key(1).time", 1.5},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        probe.expression = c.expression;
        // A path of its own per case: results are cached by path and time.
        const QString path = QStringLiteral("probe%1").arg(++index);
        model::ExpressionContext context;
        context.snapshot = thread.snapshot.shared();
        context.composition = composition;
        context.layer = solid;
        context.property = &probe;
        context.path = path;
        context.time = 1.0;
        context.evaluator = &engine;
        // Clearing the table first means each check sees only the errors from its own case.
        engine.clearErrors();
        EXPECT_DOUBLE_EQ(engine.evaluate(context, -1.0).toDouble(), c.expected);
        // On failure, the message is looked up by composition, layer and path.
        EXPECT_TRUE(engine.errors().isEmpty()) << engine.errors().value({kComp, kSolid, path}).toStdString();
    }
}

} // namespace
