/*
 * Tests EvalContext, which binds a project snapshot, a composition id, a time and an optional
 * expression evaluator, and answers what layer properties are worth at that time. Values flow
 * through evaluate, which calls the evaluator only when a property has enabled, non-empty
 * expression text and an evaluator is present. Transform helpers build layer transforms, opacity,
 * position, auto-orient angles, source time and parent chains from those values. Later tests cover
 * composition visibility and the repeater and shape-group transforms built from value hashes.
 * Layers are copied into the snapshot, so tests that check pointers or call counts use the stored
 * copy.
 */
#include "model/eval_context.h"

#include "model/composition.h"
#include "model/expression_evaluator.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_transforms.h"
#include "model/transform_math.h"

#include "support/keyframe_builders.h"
#include "support/qt_printers.h"
#include "support/recording_evaluator.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace qv::model {
namespace {

using test::key;

// Used as both the item id and the composition id, so compositionById and EvalContext find the one
// composition.
constexpr Id kCompId = 100;

// A project with one composition holding the layers, top first.
ProjectSnapshot projectWith(const QList<Layer>& layers, FrameRate rate = FrameRate())
{
    // Each layer is copied into a shared const pointer, so later edits to the caller's Layer do
    // not reach the snapshot.
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->frameRate = rate;
    for (const Layer& layer : layers)
        composition->layers.append(std::make_shared<const Layer>(layer));
    auto item = std::make_shared<Item>();
    item->id = kCompId;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Comp");
    item->composition = composition;
    auto data = std::make_shared<ProjectData>();
    data->items.append(item);
    return ProjectSnapshot(data);
}

Layer solidLayer(Id id, const QPointF& position = QPointF(0, 0))
{
    // A solid visible from 0 to 10, with its anchor at the origin and the given position.
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.id = id;
    layer.in = 0;
    layer.out = 10;
    layer.transform = schema::makeTransformProperties(QPointF(0, 0), position);
    return layer;
}

void setTransform(Layer& layer, const char16_t* id, const QVariant& value)
{
    // ASSERT inside a void helper returns only from the helper, so a failed set does not stop the
    // calling test.
    ASSERT_TRUE(setPropertyValue(layer.transform, QStringView(id), value)) << QString::fromUtf16(id).toStdString();
}

void expectSameTransform(const QTransform& actual, const QTransform& expected)
{
    // Compares the six affine elements with a tolerance, since rotations leave rounding from sine
    // and cosine; the projective elements are not checked.
    const double a[] = {actual.m11(), actual.m12(), actual.m21(), actual.m22(), actual.dx(), actual.dy()};
    const double e[] = {expected.m11(), expected.m12(), expected.m21(), expected.m22(), expected.dx(), expected.dy()};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-9) << "element " << i;
}

TEST(LayerTimeTest, ConvertsThroughStartTimeAndStretch)
{
    struct Case
    {
        double startTime;
        double stretch;
        double compTime;
        double layerTime;
    };
    // Layer time is (comp time - start) * 100 / stretch: start 2 and stretch 200 turn comp time 5
    // into 3 * 0.5 = 1.5, stretch 50 gives 6, and toCompTime must invert each row.
    const Case cases[] = {
        {2, 100, 5, 3},   {2, 0, 5, 3},                    // a stretch of 0 counts as 100
        {2, 200, 5, 1.5}, {2, 50, 5, 6}, {2, -100, 5, -3}, // negative stretches play backwards
        {-1, 100, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.startTime << " stretch " << c.stretch);
        Layer layer;
        layer.startTime = c.startTime;
        layer.stretch = c.stretch;
        EXPECT_DOUBLE_EQ(layer.toLayerTime(c.compTime), c.layerTime);
        EXPECT_DOUBLE_EQ(layer.toCompTime(c.layerTime), c.compTime);
    }
}

TEST(EvalContextTest, LooksUpTheCompositionAndSharesTheSnapshot)
{
    const ProjectSnapshot snapshot = projectWith({solidLayer(1)});
    // The context keeps the snapshot's shared data and resolves the composition at construction.
    const EvalContext context(snapshot, kCompId, 2.5);
    EXPECT_EQ(context.snapshot, snapshot.shared());
    ASSERT_NE(context.composition, nullptr);
    EXPECT_EQ(context.composition->id, kCompId);
    EXPECT_EQ(context.time, 2.5);
    EXPECT_EQ(context.evaluator, nullptr);

    // An unknown id or an empty snapshot gives a null composition rather than a failure.
    EXPECT_EQ(EvalContext(snapshot, 999, 0).composition, nullptr);
    EXPECT_EQ(EvalContext(ProjectSnapshot(), kCompId, 0).composition, nullptr);
}

TEST(EvalContextTest, ExpressionRunsOnlyWithEvaluatorEnabledAndText)
{
    struct Case
    {
        const char* name;
        bool withEvaluator;
        bool enabled;
        QString expression;
        bool runs;
    };
    const Case cases[] = {
        {"runs", true, true, QStringLiteral("value * 2"), true},
        {"disabled", true, false, QStringLiteral("value * 2"), false},
        {"empty text", true, true, QString(), false},
        {"no evaluator", false, true, QStringLiteral("value * 2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = solidLayer(7);
        layer.startTime = 3; // key times are composition times whatever the start time
        layer.stretch = 50;
        Property& rotation = *findMutableProperty(layer.transform, u"rotation");
        // Keys of 0 at time 0 and 40 at time 4 give 10 at comp time 1, the value expected whenever
        // the expression does not run.
        rotation.setKeyframes({key(0, 0.0), key(4, 40.0)});
        rotation.expression = c.expression;
        rotation.expressionEnabled = c.enabled;
        const ProjectSnapshot snapshot = projectWith({layer});
        const Layer& stored = *snapshot.compositionById(kCompId)->layers.at(0);

        // The evaluator always answers -1, so any call shows up in the result.
        test::RecordingEvaluator evaluator([](const ExpressionContext&, const QVariant&) { return QVariant(-1.0); });
        const EvalContext context(snapshot, kCompId, 1.0, c.withEvaluator ? &evaluator : nullptr);
        const QVariant result = context.transformValue(stored, QStringLiteral("rotation"));
        EXPECT_DOUBLE_EQ(result.toDouble(), c.runs ? -1.0 : 10.0);
        // The "transform." path and the bare id reach the same property, and each query evaluates
        // once, which is why two calls are expected when the expression runs.
        EXPECT_DOUBLE_EQ(context.value(stored, QStringLiteral("transform.rotation")).toDouble(), c.runs ? -1.0 : 10.0);

        const QList<test::RecordingEvaluator::Call> calls = evaluator.calls();
        ASSERT_EQ(calls.size(), c.runs ? 2 : 0);
        if (c.runs) {
            for (const test::RecordingEvaluator::Call& call : calls) {
                // The evaluator receives the full "transform.rotation" path even from
                // transformValue, and call.value is the keyframe value before the expression.
                EXPECT_EQ(call.path, QStringLiteral("transform.rotation"));
                EXPECT_EQ(call.time, 1.0);
                EXPECT_EQ(call.compositionId, kCompId);
                EXPECT_EQ(call.layerId, 7);
                EXPECT_DOUBLE_EQ(call.value.toDouble(), 10.0);
                EXPECT_EQ(call.expression, c.expression);
            }
        }
    }
}

TEST(EvalContextTest, ExpressionContextCarriesTheContextAndTheProperty)
{
    Layer layer = solidLayer(7);
    Property& opacity = *findMutableProperty(layer.transform, u"opacity");
    opacity.expression = QStringLiteral("50");
    const ProjectSnapshot snapshot = projectWith({layer});
    const Layer& stored = *snapshot.compositionById(kCompId)->layers.at(0);

    // The lambda copies the ExpressionContext it is handed into this local, so its fields can be
    // checked after evaluate returns.
    ExpressionContext seen;
    test::RecordingEvaluator evaluator([&seen](const ExpressionContext& context, const QVariant&) {
        seen = context;
        return QVariant(QStringLiteral("not a number"));
    });
    const EvalContext context(snapshot, kCompId, 0.5, &evaluator);
    const Property& storedOpacity = *findProperty(stored.transform, u"opacity");
    // The result comes back as the evaluator gave it; converting it is the evaluator's business.
    EXPECT_EQ(context.evaluate(&stored, QStringLiteral("given/path"), storedOpacity),
              QVariant(QStringLiteral("not a number")));
    EXPECT_EQ(seen.snapshot, snapshot.shared());
    EXPECT_EQ(seen.composition, context.composition);
    EXPECT_EQ(seen.layer, &stored);
    EXPECT_EQ(seen.property, &storedOpacity);
    EXPECT_EQ(seen.path, QStringLiteral("given/path"));
    EXPECT_EQ(seen.time, 0.5);
    EXPECT_EQ(seen.evaluator, &evaluator);
}

TEST(EvalContextTest, ValuesByPathAndEvaluatedLists)
{
    Layer layer = solidLayer(3, QPointF(12, 34));
    const ProjectSnapshot snapshot = projectWith({layer});
    const Layer& stored = *snapshot.compositionById(kCompId)->layers.at(0);
    test::RecordingEvaluator evaluator;
    const EvalContext context(snapshot, kCompId, 0, &evaluator);

    EXPECT_EQ(context.pointValue(stored, QStringLiteral("transform.position")), QPointF(12, 34));
    // An unknown transform path gives an invalid QVariant, and an unresolvable mask path read as a
    // point falls back to (0, 0).
    EXPECT_FALSE(context.value(stored, QStringLiteral("transform.nothing")).isValid());
    EXPECT_EQ(context.pointValue(stored, QStringLiteral("masks/1/path")), QPointF(0, 0));
    EXPECT_FALSE(context.transformValue(stored, QStringLiteral("nothing")).isValid());

    // Every transform property gets an expression, so evaluateProperties must call the evaluator
    // once for each, in list order.
    for (Property& property : layer.transform)
        property.expression = QStringLiteral("value");
    const ProjectSnapshot withExpressions = projectWith({layer});
    const Layer& expressive = *withExpressions.compositionById(kCompId)->layers.at(0);
    const EvalContext second(withExpressions, kCompId, 0, &evaluator);
    // Clearing the log makes the recorded paths below come only from evaluateProperties.
    evaluator.clear();
    const QHash<QString, QVariant> values =
        second.evaluateProperties(&expressive, QStringLiteral("transform."), expressive.transform);
    // The result is keyed by bare property id; the prefix appears only in the paths sent to the
    // evaluator, and the default RecordingEvaluator leaves position and scale at their stored
    // values.
    EXPECT_EQ(values.size(), expressive.transform.size());
    EXPECT_EQ(values.value(QStringLiteral("position")).toPointF(), QPointF(12, 34));
    EXPECT_EQ(values.value(QStringLiteral("scale")).toPointF(), QPointF(100, 100));
    QStringList paths;
    for (const test::RecordingEvaluator::Call& call : evaluator.calls())
        paths.append(call.path);
    EXPECT_EQ(paths,
              QStringList({"transform.anchorPoint", "transform.position", "transform.xPosition", "transform.yPosition",
                           "transform.scale", "transform.rotation", "transform.opacity"}));
}

TEST(EvalContextTest, MissingTransformPropertiesTakeTheirDefaults)
{
    Layer bare;
    bare.id = 1;
    const ProjectSnapshot snapshot = projectWith({bare});
    const EvalContext context(snapshot, kCompId, 0);
    // A layer with no transform properties gives an identity transform, opacity 1 and position at
    // the origin.
    EXPECT_TRUE(context.layerTransform(bare).isIdentity());
    EXPECT_EQ(context.layerOpacity(bare), 1.0);
    EXPECT_EQ(context.layerPosition(bare), QPointF(0, 0));

    // Only anchor and position: scale (100, 100) and rotation 0.
    Layer partial = solidLayer(2, QPointF(50, 60));
    partial.transform.removeIf([](const Property& p) { return p.id() == "scale" || p.id() == "rotation"; });
    setTransform(partial, u"anchorPoint", QPointF(5, 5));
    // Position (50, 60) minus anchor (5, 5) gives the translation (45, 55) when scale and rotation
    // fall back to their defaults.
    expectSameTransform(context.layerTransform(partial), QTransform::fromTranslate(45, 55));
}

TEST(EvalContextTest, OpacityIsAFractionClampedToOne)
{
    const ProjectSnapshot snapshot = projectWith({});
    const EvalContext context(snapshot, kCompId, 0);
    // Opacity percent is divided by 100 and clamped to [0, 1]: 150 gives 1, -20 gives 0.
    const std::pair<double, double> cases[] = {{100, 1}, {50, 0.5}, {150, 1}, {-20, 0}, {0, 0}};
    for (const auto& [percent, expected] : cases) {
        Layer layer = solidLayer(1);
        setTransform(layer, u"opacity", percent);
        EXPECT_DOUBLE_EQ(context.layerOpacity(layer), expected) << percent;
    }
}

TEST(EvalContextTest, LayerTransformComposesAnchorPositionScaleAndRotation)
{
    Layer layer = solidLayer(1, QPointF(100, 50));
    setTransform(layer, u"anchorPoint", QPointF(10, 10));
    setTransform(layer, u"scale", QPointF(200, 50));
    setTransform(layer, u"rotation", 90.0);
    const ProjectSnapshot snapshot = projectWith({layer});
    // With scale 200 and a quarter turn, one unit along x becomes two units down; scale 50 and the
    // turn make two units along y become one unit to the left, hence x 99.
    const QTransform t = EvalContext(snapshot, kCompId, 0).layerTransform(layer);
    // The anchor lands on the position; x grows twice as fast and turns downwards.
    EXPECT_NEAR(t.map(QPointF(10, 10)).x(), 100, 1e-9);
    EXPECT_NEAR(t.map(QPointF(10, 10)).y(), 50, 1e-9);
    EXPECT_NEAR(t.map(QPointF(11, 10)).x(), 100, 1e-9);
    EXPECT_NEAR(t.map(QPointF(11, 10)).y(), 52, 1e-9);
    EXPECT_NEAR(t.map(QPointF(10, 12)).x(), 99, 1e-9);
}

TEST(EvalContextTest, SeparatedPositionReadsTheTwoCoordinates)
{
    Layer layer = solidLayer(1, QPointF(5, 5));
    setTransform(layer, u"xPosition", 10.0);
    setTransform(layer, u"yPosition", 20.0);
    const ProjectSnapshot snapshot = projectWith({});
    const EvalContext context(snapshot, kCompId, 0);
    // Until separated is set, the xPosition and yPosition values are ignored.
    EXPECT_EQ(context.layerPosition(layer), QPointF(5, 5));
    layer.separated = true;
    EXPECT_EQ(context.layerPosition(layer), QPointF(10, 20));
    // Once separated, the transform uses the two coordinates as well.
    expectSameTransform(context.layerTransform(layer), QTransform::fromTranslate(10, 20));
}

TEST(EvalContextTest, AutoOrientFollowsTheMotion)
{
    struct Case
    {
        const char* name;
        QPointF from;
        QPointF to;
        double angle;
    };
    // The angle follows the direction of travel at time 1 between keys at 0 and 2, measured with y
    // pointing down, so moving up gives -90; with no motion it is 0.
    const Case cases[] = {
        {"right", QPointF(0, 0), QPointF(100, 0), 0},  {"left", QPointF(100, 0), QPointF(0, 0), 180},
        {"down", QPointF(0, 0), QPointF(0, 100), 90},  {"up", QPointF(0, 100), QPointF(0, 0), -90},
        {"rest", QPointF(30, 30), QPointF(30, 30), 0},
    };
    const ProjectSnapshot snapshot = projectWith({});
    const EvalContext context(snapshot, kCompId, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = solidLayer(1);
        findMutableProperty(layer.transform, u"position")->setKeyframes({key(0, c.from), key(2, c.to)});
        EXPECT_EQ(context.autoOrientAngle(layer), 0.0); // off by default
        layer.autoOrient = AutoOrientAlongPath;
        EXPECT_NEAR(context.autoOrientAngle(layer), c.angle, 1e-6);
        setTransform(layer, u"rotation", 10.0);
        // With auto-orient on, layerTransform adds the angle to the layer's own 10 degrees of
        // rotation.
        const QTransform expected =
            composeTransform(QPointF(0, 0), context.layerPosition(layer), QPointF(100, 100), 10.0 + c.angle, 0, 0);
        expectSameTransform(context.layerTransform(layer), expected);
    }

    Layer separated = solidLayer(1);
    separated.separated = true;
    separated.autoOrient = AutoOrientAlongPath;
    // A separated layer takes its motion from yPosition, so moving down gives 90.
    findMutableProperty(separated.transform, u"yPosition")->setKeyframes({key(0, 0.0), key(2, 100.0)});
    EXPECT_NEAR(context.autoOrientAngle(separated), 90, 1e-6);
}

TEST(EvalContextTest, AutoOrientStepsATenthOfAFrameThroughExpressions)
{
    Layer layer = solidLayer(1);
    layer.autoOrient = AutoOrientAlongPath;
    findMutableProperty(layer.transform, u"position")->expression = QStringLiteral("wiggle()");
    test::RecordingEvaluator evaluator([](const ExpressionContext& context, const QVariant&) {
        // Position moves only through the expression, so the angle must come from evaluated
        // samples, not from keyframes.
        return QVariant(QPointF(0, context.time * 10)); // moves downwards through the expression only
    });

    const ProjectSnapshot snapshot = projectWith({layer}, FrameRate{25, 1});
    const EvalContext context(snapshot, kCompId, 2.0, &evaluator);
    EXPECT_NEAR(context.autoOrientAngle(layer), 90, 1e-6);
    QList<test::RecordingEvaluator::Call> calls = evaluator.calls();
    ASSERT_EQ(calls.size(), 2);
    // At 25 frames per second a tenth of a frame is 0.004 seconds, so the evaluator sees 1.996 and
    // 2.004 around the context time.
    EXPECT_NEAR(calls.at(0).time, 2.0 - 0.004, 1e-12);
    EXPECT_NEAR(calls.at(1).time, 2.0 + 0.004, 1e-12);
    EXPECT_EQ(context.time, 2.0); // the copies leave the context alone

    evaluator.clear();
    // With no composition there is no frame rate, and the step falls back to 0.001 seconds either
    // side.
    const EvalContext noComposition(snapshot, 999, 2.0, &evaluator);
    EXPECT_NEAR(noComposition.autoOrientAngle(layer), 90, 1e-6);
    calls = evaluator.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_NEAR(calls.at(0).time, 2.0 - 0.001, 1e-12);
    EXPECT_NEAR(calls.at(1).time, 2.0 + 0.001, 1e-12);
}

TEST(EvalContextTest, SourceTimeFollowsTimeRemapOnlyWhenItExists)
{
    Layer layer = solidLayer(1);
    layer.startTime = 2;
    layer.stretch = 200;
    layer.timeRemap.setKeyframes({key(0, 0.0), key(10, 5.0)});
    const ProjectSnapshot snapshot = projectWith({});
    const EvalContext context(snapshot, kCompId, 4.0);

    // With remap off, the layer time is (4 - 2) * 100 / 200 = 1.
    EXPECT_DOUBLE_EQ(context.sourceTime(layer), 1.0); // off: the layer time
    layer.timeRemapEnabled = true;
    // The remap keys give 2 at comp time 4, halfway between 0 at time 0 and 5 at time 10.
    EXPECT_DOUBLE_EQ(context.sourceTime(layer), 2.0); // the remap value, no start time or stretch

    // The evaluator adds 1 to the value it is given, so the remap value of 2 becomes 3 through one
    // call on the path "timeRemap".
    test::RecordingEvaluator evaluator([](const ExpressionContext&, const QVariant& v) { return v.toDouble() + 1; });
    layer.timeRemap.expression = QStringLiteral("value + 1");
    const EvalContext withExpressions(snapshot, kCompId, 4.0, &evaluator);
    EXPECT_DOUBLE_EQ(withExpressions.sourceTime(layer), 3.0);
    ASSERT_EQ(evaluator.callCount(), 1);
    EXPECT_EQ(evaluator.calls().at(0).path, QStringLiteral("timeRemap"));

    Layer uncreated = solidLayer(1);
    uncreated.startTime = 2;
    uncreated.stretch = 200;
    // A default-constructed Property counts as no remap at all, so even with the flag on the
    // source time is the layer time of 1.
    uncreated.timeRemap = Property();
    uncreated.timeRemapEnabled = true;
    EXPECT_DOUBLE_EQ(context.sourceTime(uncreated), 1.0);
}

TEST(EvalContextTest, ParentChainComposesNearestParentFirst)
{
    Layer child = solidLayer(1, QPointF(10, 0));
    child.parent = 2;
    Layer parent = solidLayer(2, QPointF(100, 100));
    setTransform(parent, u"scale", QPointF(200, 200));
    parent.parent = 3;
    Layer grandparent = solidLayer(3, QPointF(0, 0));
    setTransform(grandparent, u"rotation", 90.0);
    const ProjectSnapshot snapshot = projectWith({child, parent, grandparent});
    const Composition& comp = *snapshot.compositionById(kCompId);
    const EvalContext context(snapshot, kCompId, 0);

    const Layer& c = *comp.layerById(1);
    const QTransform ownParent = context.layerTransform(*comp.layerById(2));
    const QTransform ownGrandparent = context.layerTransform(*comp.layerById(3));
    // QTransform composes left to right, so the child's transform is applied first, then the
    // parent's, then the grandparent's.
    expectSameTransform(context.parentTransform(c), ownParent * ownGrandparent);
    expectSameTransform(context.layerToCompTransform(c), context.layerTransform(c) * ownParent * ownGrandparent);
    // The child's origin: (10, 0) in the parent, scaled to (120, 100), then turned a quarter.
    const QPointF origin = context.layerToCompTransform(c).map(QPointF(0, 0));
    // The grandparent's quarter turn sends (120, 100) to (-100, 120).
    EXPECT_NEAR(origin.x(), -100, 1e-9);
    EXPECT_NEAR(origin.y(), 120, 1e-9);

    // Without a composition there is nothing to walk.
    expectSameTransform(EvalContext(snapshot, 999, 0).parentTransform(c), QTransform());
}

TEST(EvalContextTest, ParentCycleAndMissingParentEndTheChain)
{
    Layer p = solidLayer(1, QPointF(1, 0));
    p.parent = 2;
    Layer q = solidLayer(2, QPointF(0, 10));
    setTransform(q, u"scale", QPointF(300, 300));
    q.parent = 3;
    Layer r = solidLayer(3, QPointF(100, 0));
    setTransform(r, u"rotation", 30.0);
    // Layers 1, 2 and 3 form a cycle; layer 4's parent does not exist, and layer 5 is its own
    // parent.
    r.parent = 1;
    Layer orphan = solidLayer(4, QPointF(5, 5));
    orphan.parent = 42;
    Layer self = solidLayer(5, QPointF(5, 5));
    self.parent = 5;
    const ProjectSnapshot snapshot = projectWith({p, q, r, orphan, self});
    const Composition& comp = *snapshot.compositionById(kCompId);
    const EvalContext context(snapshot, kCompId, 0);

    const QTransform ownQ = context.layerTransform(*comp.layerById(2));
    const QTransform ownR = context.layerTransform(*comp.layerById(3));
    // Walking from layer 1 stops when the chain comes back to layer 1, leaving only q and r.
    expectSameTransform(context.parentTransform(*comp.layerById(1)), ownQ * ownR);
    // A missing parent and a self-parent both end the chain at once, giving identity.
    expectSameTransform(context.parentTransform(*comp.layerById(4)), QTransform());
    expectSameTransform(context.parentTransform(*comp.layerById(5)), QTransform());
}

TEST(EvalContextTest, ContextsOnSeveralThreadsShareOneEvaluator)
{
    Layer layer = solidLayer(1);
    findMutableProperty(layer.transform, u"rotation")->expression = QStringLiteral("time");
    const ProjectSnapshot snapshot = projectWith({layer});
    const Layer& stored = *snapshot.compositionById(kCompId)->layers.at(0);
    // The evaluator answers with the time of the context it is given, so a result that differs
    // from the caller's own time means the contexts mixed state across threads.
    test::RecordingEvaluator evaluator([](const ExpressionContext& context, const QVariant&) { return context.time; });

    constexpr int kThreads = 4;
    constexpr int kFrames = 50;
    std::vector<std::thread> threads;
    // Each thread counts its mismatches in its own slot, so the counters need no lock.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < kFrames; ++frame) {
                // Times of t * 100 + frame keep each thread's times distinct from every other
                // thread's.
                const EvalContext context(snapshot, kCompId, t * 100 + frame, &evaluator);
                if (context.transformValue(stored, QStringLiteral("rotation")).toDouble() != context.time)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    // Four threads at 50 frames each must give 200 evaluator calls in total.
    EXPECT_EQ(evaluator.callCount(), kThreads * kFrames);
}

TEST(CompositionVisibilityTest, SoloAudioSwitchAndInOut)
{
    Layer plain = solidLayer(1);
    plain.in = 1;
    plain.out = 3;
    Layer audio = schema::makeLayer(LayerTypeAudio);
    audio.id = 2;
    audio.out = 10;
    audio.switches.video = true; // still never shown
    Layer hidden = solidLayer(3);
    hidden.switches.video = false;

    Composition comp;
    comp.layers = {std::make_shared<const Layer>(plain), std::make_shared<const Layer>(audio),
                   std::make_shared<const Layer>(hidden)};
    // The in point is inclusive and the out point exclusive: visible from 1.0 up to but not
    // including 3.0.
    EXPECT_FALSE(comp.isLayerVisible(plain, 0.999));
    EXPECT_TRUE(comp.isLayerVisible(plain, 1.0));
    EXPECT_TRUE(comp.isLayerVisible(plain, 2.999));
    EXPECT_FALSE(comp.isLayerVisible(plain, 3.0));
    // An audio layer is never visible, and a solid with its video switch off is hidden.
    EXPECT_FALSE(comp.isLayerVisible(audio, 1.0));
    EXPECT_FALSE(comp.isLayerVisible(hidden, 1.0));

    // A soloed layer, even an invisible one, hides every layer without solo.
    Layer soloed = solidLayer(4);
    soloed.switches.solo = true;
    Layer soloedAudio = schema::makeLayer(LayerTypeAudio);
    soloedAudio.id = 5;
    soloedAudio.switches.solo = true;
    // Copying the composition copies its list of shared layer pointers.
    Composition withSolo = comp;
    withSolo.layers.append(std::make_shared<const Layer>(soloed));
    EXPECT_FALSE(withSolo.isLayerVisible(plain, 1.0));
    EXPECT_TRUE(withSolo.isLayerVisible(soloed, 1.0));

    Composition onlyAudioSolo = comp;
    onlyAudioSolo.layers.append(std::make_shared<const Layer>(soloedAudio));
    // A solo that comes only from an audio layer still hides every layer that is not soloed.
    EXPECT_FALSE(onlyAudioSolo.isLayerVisible(plain, 1.0));
}

TEST(ShapeTransformsTest, RepeaterCopiesRepeatOffsetRotationAndScale)
{
    const QHash<QString, QVariant> values = {
        {QStringLiteral("transform.anchorPoint"), QPointF(5, 7)},
        {QStringLiteral("transform.position"), QPointF(10, 0)},
        {QStringLiteral("transform.rotation"), 15.0},
        {QStringLiteral("transform.scale"), QPointF(-50, 50)},
    };
    struct Case
    {
        double copy;
        QPointF position;
        QPointF scale;
        double rotation;
    };
    // Copy n offsets by n times the position offset from the anchor, turns by n * 15 degrees, and
    // scales by the factor to the power n, so (-0.5, 0.5) squared gives (0.25, 0.25).
    const Case cases[] = {
        {0, QPointF(5, 7), QPointF(100, 100), 0},
        {1, QPointF(15, 7), QPointF(-50, 50), 15},
        {2, QPointF(25, 7), QPointF(25, 25), 30}, // the negative factor squared is positive
        {3, QPointF(35, 7), QPointF(-12.5, 12.5), 45},
        {2.5, QPointF(30, 7), QPointF(-100 * std::pow(0.5, 2.5), 100 * std::pow(0.5, 2.5)), 37.5}, // 2.5 rounds to 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "copy " << c.copy);
        expectSameTransform(repeaterTransform(values, c.copy),
                            composeTransform(QPointF(5, 7), c.position, c.scale, c.rotation, 0, 0));
    }
    // Copy 0 has no offset, no turn and scale 100, so it gives the identity.
    expectSameTransform(repeaterTransform(values, 0), QTransform());

    // Missing values: no offset, no rotation, scale (100, 100).
    expectSameTransform(repeaterTransform({}, 4), QTransform());
}

TEST(ShapeTransformsTest, RepeaterOpacityBlendsFromStartToEnd)
{
    const QHash<QString, QVariant> fade = {{QStringLiteral("transform.startOpacity"), 100.0},
                                           {QStringLiteral("transform.endOpacity"), 0.0}};
    // Opacity runs linearly from start at copy 0 to end at the last copy: copy 2 of 5 is 2/4 of
    // the way, giving 0.5.
    EXPECT_DOUBLE_EQ(repeaterOpacity(fade, 0, 5), 1.0);
    EXPECT_DOUBLE_EQ(repeaterOpacity(fade, 2, 5), 0.5);
    EXPECT_DOUBLE_EQ(repeaterOpacity(fade, 4, 5), 0.0);
    // Copies past either end take the end value on that side.
    EXPECT_DOUBLE_EQ(repeaterOpacity(fade, 9, 5), 0.0); // past the last copy
    EXPECT_DOUBLE_EQ(repeaterOpacity(fade, -1, 5), 1.0);

    const QHash<QString, QVariant> one = {{QStringLiteral("transform.startOpacity"), 40.0},
                                          {QStringLiteral("transform.endOpacity"), 80.0}};
    EXPECT_DOUBLE_EQ(repeaterOpacity(one, 0, 1), 0.4);
    // With one copy or none, the start opacity is used.
    EXPECT_DOUBLE_EQ(repeaterOpacity(one, 3, 0), 0.4);
    // Missing values give full opacity, and a start of 250 is clamped to 1.
    EXPECT_DOUBLE_EQ(repeaterOpacity({}, 2, 5), 1.0);
    const QHash<QString, QVariant> over = {{QStringLiteral("transform.startOpacity"), 250.0}};
    EXPECT_DOUBLE_EQ(repeaterOpacity(over, 0, 3), 1.0);
}

TEST(ShapeTransformsTest, ShapeGroupTransformUsesSkew)
{
    const QHash<QString, QVariant> values = {
        {QStringLiteral("transform.anchorPoint"), QPointF(1, 2)},
        {QStringLiteral("transform.position"), QPointF(30, 40)},
        {QStringLiteral("transform.scale"), QPointF(150, 80)},
        {QStringLiteral("transform.rotation"), 20.0},
        {QStringLiteral("transform.skew"), 10.0},
        {QStringLiteral("transform.skewAxis"), 45.0},
        {QStringLiteral("transform.opacity"), 50.0},
    };
    // A shape group's transform adds skew and skew axis to the layer terms and ignores opacity;
    // with no values it is the identity.
    expectSameTransform(shapeTransform(values),
                        composeTransform(QPointF(1, 2), QPointF(30, 40), QPointF(150, 80), 20, 10, 45));
    expectSameTransform(shapeTransform({}), QTransform());
}

} // namespace
} // namespace qv::model
