// The expression library as expressions see it, through real evaluations of the expression engine.
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "render/expressions/expression_engine.h"
#include "support/keyframe_builders.h"
#include "support/expression_threads.h"
#include "support/layer_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/test_effects.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointF>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <type_traits>
#include <utility>

using qv::model::Id;
using qv::model::PropertyRef;
using qv::render::ExpressionEngine;
using ::testing::HasSubstr;
namespace model = qv::model;

namespace script_library_test {
namespace {

// Composition "Main" (1), 25 fps, layers from the top: the text layer "Caption" (10) through which most checks read
// their results as JSON; the solid "Box" (11) with keyframed position, an effect "Soft", a mask "Window" and two
// markers; the null "Handle" (12) at (100, 50) scaled 200 % with rotation keyed 0 -> 100 over the first second;
// the shape layer "Shapes" (15); the precomposition "Nested" (16) of "Other" (2).
constexpr Id kComp = 1;
constexpr Id kOther = 2;
constexpr Id kCaption = 10;
constexpr Id kBox = 11;
constexpr Id kHandle = 12;
constexpr Id kShapes = 15;
constexpr Id kNested = 16;

// Property paths that are used both to find a Property on a layer and to build the PropertyRef
// keys of engine.errors(), so a different spelling here would miss the recorded error.
const QString kSourceText = QStringLiteral("text.sourceText");
const QString kRotation = QStringLiteral("transform.rotation");
const QString kPosition = QStringLiteral("transform.position");
const QString kAnchor = QStringLiteral("transform.anchorPoint");

// Error texts that the cycle and depth tests compare whole with EXPECT_EQ, so any change in the
// engine's wording must be copied here.
const QString kCycle = QStringLiteral("cyclic reference: the expression depends on its own result");
const QString kTooDeep = QStringLiteral("expressions are nested too deeply");

// One expression that buildProject installs: the id of a layer in comp "Main", a property path on
// that layer, and the script text.
struct Expression
{
    Id layer;
    QString path;
    QString text;
    // Replace the property's keyframes when not empty.
    QList<model::Keyframe> keys = {};
};

using qv::test::key;

// Builds the fixed project described above, then puts each requested expression on its property.
// Every test that needs a project calls this, so each evaluation reads a new snapshot and only the
// engine carries state between them. If two entries name the same property, the later one wins.
model::ProjectSnapshot buildProject(const QList<Expression>& expressions)
{
    using namespace model;
    // The effect type has to be registered before schema::makeEffect is asked for
    // "test.library.blur" further down.
    qv::test::registerBoundedBlur(QStringLiteral("test.library.blur"), QStringLiteral("Library Blur"));
    qv::test::ProjectBuilder builder;
    // At 25 fps, thisComp.frameDuration reads 0.04 and timeToFrames(1) gives 25, as
    // ObjectModelReads and TimeConversions expect.
    Composition& comp = builder.addComposition(kComp, QStringLiteral("Main"), QSize(1920, 1080), 10.0);
    comp.frameRate = FrameRate{25, 1};
    // Two comp markers, at 1 s and 4 s. At 3 s the distances are 2 and 1, so nearestKey() picks
    // index 2, and key('drop').time is 4.
    comp.markers = {Marker{1.0, QStringLiteral("intro"), 0.5, 0}, Marker{4.0, QStringLiteral("drop"), 0.0, 0}};
    builder.addComposition(kOther, QStringLiteral("Other"), QSize(640, 360), 5.0);
    // Box's source is this 200 x 100 solid, so source.width reads 200 and source.name reads "Red
    // Solid".
    builder.addSolid(3, QStringLiteral("Red Solid"), QSize(200, 100), Qt::red);

    // Layers are added from the top, so their indices are Caption 1, Box 2, Handle 3, Shapes 4 and
    // Nested 5, and numLayers is 5.
    builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeText, kCaption, 0, QStringLiteral("Caption")));

    Layer& box = builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeSolid, kBox, 3, QStringLiteral("Box")));
    // The keys move Box 100 px a second in x. For example, x is 150 at 0.5 s, 200 at 1 s, 225 at
    // 1.25 s and 230 at 1.3 s, and the value holds at (300, 100) after 2 s, so speedAtTime(3) is
    // 0.
    box.property(kPosition)->setKeyframes({key(0.0, QPointF(100, 100)), key(2.0, QPointF(300, 100))});
    Effect soft = schema::makeEffect(QStringLiteral("test.library.blur"));
    soft.id = 13;
    soft.name = QStringLiteral("Soft");
    // Radius rises from 0 to 20 over the first second, so at 0.5 s effect(1)('Radius') and
    // effect('Soft').radius both read 10.
    findMutableProperty(soft.params, u"radius")->setKeyframes({key(0.0, 0.0), key(1.0, 20.0)});
    box.effects = {soft};
    // A 50 x 50 mask named "Window". ObjectModelReads reads its name and its maskOpacity of 100.
    Mask window = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 50, 50)), QStringLiteral("Window"));
    window.id = 14;
    box.masks = {window};
    // The layer markers sit at 0.5 s and 2 s. At 1.25 s both are 0.75 s away and nearestKey gives
    // index 1. It also gives 1 at 1.2 s and 2 at 1.3 s.
    box.markers = {Marker{0.5, QStringLiteral("a"), 0.0, 0}, Marker{2.0, QStringLiteral("b"), 1.0, 0}};

    Layer& handle =
        builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeNull, kHandle, 0, QStringLiteral("Handle")));
    // The anchor is at the origin and the position is (100, 50). Together with the 200 % scale,
    // toComp([10, 10]) gives (100 + 2*10, 50 + 2*10) = (120, 70).
    handle.transform = schema::makeTransformProperties(QPointF(0, 0), QPointF(100, 50));
    setPropertyValue(handle.transform, u"scale", QPointF(200, 200));
    // Rotation goes 0 -> 100 during the first second: 50 at 0.5 s, 25 at 0.25 s, and 0 before the
    // first key. Loops and Smooth rely on this.
    handle.property(kRotation)->setKeyframes({key(0.0, 0.0), key(1.0, 100.0)});

    Layer& shapes =
        builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeShape, kShapes, 0, QStringLiteral("Shapes")));
    // A group "Badge" that holds a rectangle "Box", so content('Badge') and
    // content(1).content('Box') both resolve. The rectangle shares its name with the solid layer,
    // but it is found only inside the group.
    ShapeNode rectangle = schema::makeShapeNode(ShapeTypeRectangle, QStringLiteral("Box"));
    rectangle.id = 21;
    ShapeNode group = schema::makeShapeGroup(QStringLiteral("Badge"), {rectangle});
    group.id = 20;
    shapes.contents = {group};

    // A footage layer whose source id is the composition "Other". Its source.name reads "Other".
    builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeFootage, kNested, kOther, QStringLiteral("Nested")));

    // Each expression is matched to its layer by id within comp "Main"; an entry whose layer is
    // not in Main is skipped without any error.
    for (const Expression& e : expressions) {
        for (const auto& layer : comp.layers) {
            if (layer->id != e.layer)
                continue;
            // The builder's layers are not shared with any snapshot yet.
            Property* property = const_cast<Layer&>(*layer).property(e.path);
            property->expression = e.text;
            // Given keys replace the fixture's keys on that property, for example Handle's three
            // keys in LoopOverTheLastKeyframes. With no keys, the keyframes built above stay.
            if (!e.keys.isEmpty())
                property->setKeyframes(e.keys);
        }
    }
    // The snapshot is taken only after every edit, since evaluations read the snapshot and not the
    // builder.
    return builder.snapshot();
}

// Evaluates one property of one layer of comp "Main" at the given time, through a new EvalContext
// bound to the engine. The layer must be in Main. Failures are recorded in the engine under
// PropertyRef{kComp, layer, path}, where error() reads them.
QVariant evaluateIn(ExpressionEngine& engine, const model::ProjectSnapshot& snapshot, Id layerId, const QString& path,
                    double time)
{
    const model::Layer* layer = snapshot.compositionById(kComp)->layerById(layerId);
    return model::EvalContext(snapshot, kComp, time, &engine).evaluate(layer, path, *layer->property(path));
}

// The numbers of a JSON value, nested arrays flattened in order.
QList<double> flattened(const QJsonValue& value)
{
    if (!value.isArray())
        return {value.toDouble()};
    QList<double> out;
    for (const QJsonValue& element : value.toArray())
        out.append(flattened(element));
    return out;
}

using qv::test::onOtherThread;

// The fixture keeps one engine for the whole test, so errors pile up in engine.errors() until
// clearErrors or takeErrors is called. Each helper call builds its own project.
class ScriptLibrary : public ::testing::Test
{
protected:
    // The expression's value on that property of a fresh project.
    QVariant run(Id layer, const QString& path, const QString& expression, double time = 0.0)
    {
        // Only this one expression is installed, so every other property keeps the fixture's plain
        // value.
        return evaluateIn(engine, buildProject({{layer, path, expression}}), layer, path, time);
    }

    // The text the caption's expression gives.
    QString text(const QString& expression, double time = 0.0)
    {
        // The caption's source text comes back as a TextDocument. When the expression fails, the
        // static text stays, which MissingMembersThrowWithTheirNames expects to be empty.
        return run(kCaption, kSourceText, expression, time).value<model::TextDocument>().text;
    }

    // The value of a script expression, carried out as JSON through the caption.
    QJsonValue json(const QString& expression, double time = 0.0)
    {
        // Wrapping the result in an array means JSON.stringify always yields an array document,
        // even for a bare number or string; at(0) unwraps it. If the script fails, the text is not
        // a JSON array, array() is empty and at(0) is an undefined value.
        const QString out = text(QStringLiteral("JSON.stringify([%1])").arg(expression), time);
        return QJsonDocument::fromJson(out.toUtf8()).array().at(0);
    }

    QString error(Id layer, const QString& path) const
    {
        // value() gives an empty string when nothing was recorded for that property, so an empty
        // result means no error.
        return engine.errors().value(PropertyRef{kComp, layer, path});
    }
    QString captionError() const { return error(kCaption, kSourceText); }

    double number(const QString& expression, double time = 0.0)
    {
        const QJsonValue value = json(expression, time);
        EXPECT_TRUE(value.isDouble()) << qPrintable(expression) << " gave " << qPrintable(captionError());
        return value.toDouble();
    }

    // Only top-level elements are read, so a nested array turns into 0 here. Tests that may get
    // nested results use flattened instead.
    QList<double> numbers(const QString& expression, double time = 0.0)
    {
        QList<double> out;
        const QJsonValue value = json(expression, time);
        EXPECT_TRUE(value.isArray()) << qPrintable(expression) << " gave " << qPrintable(captionError());
        for (const QJsonValue& element : value.toArray())
            out.append(element.toDouble());
        return out;
    }

    ExpressionEngine engine{1000};
};

// The sizes must be equal, and each pair of elements must lie within 1e-6 of each other. A shorter
// or longer result fails even when its common part matches.
MATCHER_P(NumbersNear, expected, "")
{
    if (arg.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (std::abs(arg.at(i) - expected.at(i)) > 1e-6)
            return false;
    }
    return true;
}

// Makes a QList<double> from a braced list, so the matcher's expected value has the same type as
// what numbers() returns.
QList<double> list(std::initializer_list<double> values)
{
    return QList<double>(values);
}

TEST_F(ScriptLibrary, ALayerNameReturnsItsPropertyValue)
{
    // A property object coming back stands for its value at the evaluation time.
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("position"), 1.0), QVariant(QPointF(200, 100)));
    // The full path reads the same property as the short name `position`: Box at 1 s is at (200,
    // 100).
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("transform.position"), 1.0), QVariant(QPointF(200, 100)));
    // Handle's position has no keys, so another layer reads its static (100, 50).
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("thisComp.layer(\"Handle\").position"), 1.0),
              QVariant(QPointF(100, 50)));
    // The property object itself, read as numbers.
    EXPECT_THAT(numbers(QStringLiteral("[thisComp.layer(\"Box\").position[0], thisComp.layer(\"Box\").position.length,"
                                       " thisComp.layer(\"Box\").position + 0]"),
                        1.0),
                NumbersNear(list({200, 2, 0})))
        << "an array value is no number, so + gives text that JSON reads as 0";
    // None of these reads may record an error on any property.
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

TEST_F(ScriptLibrary, AssigningAnObjectModelNameShadowsItForThatEvaluationOnly)
{
    // Box's rotation declares its own `scale` and still reads the layer's 100 through thisLayer.
    // Handle assigns `scale` without var and reads its own 200. Box's anchor point then reads a
    // plain `scale`, to show that neither change carried over.
    const model::ProjectSnapshot snapshot =
        buildProject({{kBox, kRotation, QStringLiteral("var scale = 7; scale + thisLayer.scale[0]")},
                      {kBox, kAnchor, QStringLiteral("scale")},
                      {kHandle, kAnchor, QStringLiteral("scale = [1, 2]; [thisLayer.scale[0], scale[1]]")}});
    // 7 + 100 = 107. The declared variable does not hide thisLayer.scale.
    EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kRotation, 0.0), QVariant(107.0));
    // x comes from thisLayer.scale (200) and y from the assigned array, so the result is (200, 2).
    EXPECT_EQ(evaluateIn(engine, snapshot, kHandle, kAnchor, 0.0), QVariant(QPointF(200, 2)));
    // Later evaluations on the same thread still see the property.
    EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kAnchor, 0.0), QVariant(QPointF(100, 100)));
    // The same text on a later frame gives 107 again, so the declared variable was not left set
    // from the first run.
    EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kRotation, 0.5), QVariant(107.0));
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

TEST_F(ScriptLibrary, AnExpressionCannotChangeTheLibraryForLaterEvaluations)
{
    // Each tries to change a shared prototype or constructor; whether it throws or is ignored, the next
    // evaluation must see the library as it was.
    const QStringList attempts = {
        QStringLiteral("Object.getPrototypeOf(thisLayer).position = 5"),
        QStringLiteral("Object.defineProperty(Object.getPrototypeOf(thisLayer), 'name', {value: 'x'})"),
        QStringLiteral("thisLayer.constructor.prototype = {}"),
        QStringLiteral("Object.getPrototypeOf(thisProperty).wiggle = function () { return 0; }"),
        QStringLiteral("Object.setPrototypeOf(Object.getPrototypeOf(thisComp), null)"),
        QStringLiteral("Object.getPrototypeOf(Object.getPrototypeOf(effect)).x = 1"),
        QStringLiteral("Object.getPrototypeOf(transform).name = 'x'"),
    };
    // Every attempt runs in the same engine as the check that follows, so anything it managed to
    // change would show in the next evaluation's result.
    for (const QString& attempt : attempts) {
        SCOPED_TRACE(attempt.toStdString());
        const model::ProjectSnapshot snapshot =
            buildProject({{kBox, kRotation, QStringLiteral("try { %1 } catch (e) {} 0").arg(attempt)},
                          {kBox, kAnchor,
                           QStringLiteral("[thisLayer.name === 'Box' ? position[0] : -1, "
                                          "thisComp.numLayers + transform.name.length]")}});
        // The result is ignored. The try/catch ends in 0 whether the attempt throws or not, and
        // only its side effects matter.
        evaluateIn(engine, snapshot, kBox, kRotation, 1.0);
        // Box at 1 s has x = 200. y is numLayers 5 plus the length of the group name "Transform",
        // which is 9. A changed prototype or name would move either number.
        EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kAnchor, 1.0), QVariant(QPointF(200, 5 + 9)));
    }
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

// Most expressions run inside scope objects that last as long as the thread; each must still behave as if its scopes
// were made for it alone. Handle's rotation is keyed 0 -> 100 over the first second.
TEST_F(ScriptLibrary, EvaluationsKeepTheirOwnContextInsideTheLastingScopes)
{
    struct Case
    {
        QString expression;
        double time;
        double expected;
    };
    // Handle's rotation is read at the given time. Each case expects a result that needs the right
    // `time` or `value`. For example, posterizeTime(2) at 0.8 s snaps to floor(0.8 * 2) / 2 = 0.5,
    // so value reads 50. The valueOf object is turned into a number after the script returns, and
    // time * 10 at 0.5 s gives 5.
    const Case cases[] = {
        // Assigning `time` moves what `value` reads.
        {"time = 0.5; value", 0.0, 50},
        // A declared `time` is still the context's, not a variable of the body.
        {"var time = 0.5; value", 0.0, 50},
        {"var value = 7; value + 1", 0.0, 8},
        {"posterizeTime(2); value", 0.8, 50},
        // A leading string is no directive: the body stays sloppy.
        {"'use strict'; undeclaredName = 3; undeclaredName + 1", 0.0, 4},
        // The result is read after the script returned, still in this evaluation's context.
        {"[{valueOf: function () { return time * 10; }}]", 0.5, 5},
        {"if (time > 0.2) { value } else { -1 }", 0.5, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        EXPECT_EQ(run(kHandle, kRotation, c.expression, c.time), QVariant(c.expected));
        // takeErrors empties the map, so each case is checked only for its own errors.
        EXPECT_TRUE(engine.takeErrors().isEmpty());
    }
}

TEST_F(ScriptLibrary, ANestedEvaluationOfTheSameTextHandsTheScopesBack)
{
    // Both run one text: Box reads Handle's value (a nested run at another depth), then its own `value` again.
    const QString shared = QStringLiteral("thisLayer.name == 'Box' ? thisComp.layer('Handle').rotation.value + value "
                                          ": value * 2");
    // Box gets a single key of 10, so its own value is 10. Handle keeps its 0 -> 100 keys and runs
    // the same text.
    const model::ProjectSnapshot snapshot =
        buildProject({{kBox, kRotation, shared, {key(0.0, 10.0)}}, {kHandle, kRotation, shared}});
    // At 0.5 s, Box's nested read runs Handle's branch: 50 * 2 = 100. Box's own value of 10 is
    // then added, giving 110. A wrong `value` after the nested run would change the sum.
    EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kRotation, 0.5), QVariant(110.0));
    // Handle alone at 0.25 s runs the else branch: 25 * 2 = 50.
    EXPECT_EQ(evaluateIn(engine, snapshot, kHandle, kRotation, 0.25), QVariant(50.0));
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

TEST_F(ScriptLibrary, AnExpressionCannotChangeTheContextOfLaterEvaluations)
{
    // Reaches the context behind a library object and tries to break it for whoever comes next.
    const QStringList attempts = {
        QStringLiteral("var k = Object.getOwnPropertySymbols(thisLayer)[0]; Object.freeze(thisLayer[k].cx[k]); 0"),
        QStringLiteral("var k = Object.getOwnPropertySymbols(thisLayer)[0]; var cx = thisLayer[k].cx; "
                       "cx[k] = {c: 0, l: 0, p: 'x'}; cx.time = 99; 0"),
        QStringLiteral("var k = Object.getOwnPropertySymbols(thisLayer)[0]; Object.freeze(thisLayer[k].cx); 0"),
        QStringLiteral("Object.defineProperty(valueOf(), 'value', {get: function () { return 5; }}); 0"),
    };
    // Each attempt reaches internals through a symbol-keyed member of a library object. Handle is
    // evaluated next, in the same engine, to see whether its context survived.
    for (const QString& attempt : attempts) {
        SCOPED_TRACE(attempt.toStdString());
        const model::ProjectSnapshot snapshot =
            buildProject({{kBox, kRotation, QStringLiteral("try { %1 } catch (e) { 0 }").arg(attempt)},
                          {kHandle, kRotation, QStringLiteral("value + time")}});
        // The try/catch makes Box give 0 whether or not the attempt throws, and no error may be
        // recorded.
        EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kRotation, 0.0), QVariant(0.0));
        // At 0.5 s Handle's value is 50, so 50 + 0.5 = 50.5. Both `value` and `time` must still
        // come from Handle's own context.
        EXPECT_EQ(evaluateIn(engine, snapshot, kHandle, kRotation, 0.5), QVariant(50.5));
        EXPECT_TRUE(engine.takeErrors().isEmpty());
    }
}

TEST_F(ScriptLibrary, VectorArithmetic)
{
    struct Case
    {
        const char* expression;
        QList<double> expected;
    };
    // The shorter operand is padded with zeros and a scalar acts as a one-element vector: add([1,
    // 2], 3) is {4, 2}, and div(3, [1, 2]) is {3, 0}. dot uses the shared length, so 1*4 + 2*5 =
    // 14. clamp sorts its bounds, so clamp(15, 10, 0) gives 10, and array bounds apply per
    // element. Box's position at time 0 is (100, 100).
    const Case cases[] = {
        {"add([1, 2], 3)", {4, 2}},
        {"add(1, 2)", {3}},
        {"add([1, 2, 3], [10, 20])", {11, 22, 3}},
        {"sub([5, 5], [1, 2, 3])", {4, 3, -3}},
        {"mul([1, 2], 3)", {3, 6}},
        {"mul(3, [1, 2])", {3, 6}},
        {"mul([1, 2], [3, 4])", {3, 8}},
        {"div([2, 4], 2)", {1, 2}},
        {"div(3, [1, 2])", {3, 0}},
        {"div([8, 6], [2, 3])", {4, 2}},
        {"[length([3, 4]), length([4, 6], [1, 2]), length(-2)]", {5, 5, 2}},
        {"normalize([3, 4])", {0.6, 0.8}},
        {"normalize([0, 0])", {0, 0}},
        {"[dot([1, 2, 3], [4, 5])]", {14}},
        {"cross([1, 0, 0], [0, 1, 0])", {0, 0, 1}},
        {"cross([0, 1], [0, 0, 1])", {1, 0, 0}},
        {"[clamp(5, 0, 10), clamp(-1, 0, 10), clamp(15, 10, 0), clamp(5, 10, 0)]", {5, 0, 10, 5}},
        {"clamp([-1, 5, 20], 0, 10)", {0, 5, 10}},
        {"clamp([-1, 5], [0, 6], [1, 7])", {0, 6}},
        {"clamp([-1, 5], [1, 7], [0, 6])", {0, 6}},
        {"[degreesToRadians(180), radiansToDegrees(Math.PI / 2)]", {M_PI, 90}},
        // Values are unwrapped: a property object stands for its value.
        {"add(thisComp.layer('Box').position, [1, 1])", {101, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const QString expression = QString::fromLatin1(c.expression);
        // Evaluated at time 0 through the caption.
        const QJsonValue value = json(expression);
        // Results can be scalars, flat arrays or, as with `length`, arrays of scalars, so they are
        // flattened before comparing.
        const QList<double> got = flattened(value);
        EXPECT_THAT(got, NumbersNear(c.expected)) << qPrintable(captionError());
    }
}

TEST_F(ScriptLibrary, Interpolation)
{
    struct Case
    {
        const char* expression;
        double time;
        QList<double> expected;
    };
    // linear clamps to its output range: -1 s gives 0 and 2 s gives 100. A reversed input range
    // 1..0 gives 75 at 0.25 s. The two-value form maps 0..1 onto 10..20, giving 15. ease at 0.25
    // is 100 * (3*0.0625 - 2*0.015625) = 15.625. easeIn at 0.5 is 1.5*0.25 - 0.5*0.125 = 0.3125,
    // and easeOut mirrors it to 0.6875. Over 0..2 at 0.5, the mirrored distance is 0.75, which
    // squared is 0.5625 and cubed is 0.421875.
    const Case cases[] = {
        {"linear(time, 0, 1, 0, 100)", 0.25, {25}},
        {"linear(time, 1, 0, 0, 100)", 0.25, {75}},
        {"linear(time, 0, 1, 0, 100)", -1.0, {0}},
        {"linear(time, 0, 1, 0, 100)", 2.0, {100}},
        {"linear(time, 10, 20)", 0.5, {15}},
        {"linear(time, 0, 1, [0, 10], [100, 20])", 0.5, {50, 15}},
        {"linear(time, 0, 1, [0, 10], [100, 20])", 5.0, {100, 20}},
        {"ease(time, 0, 1, 0, 100)", 0.25, {15.625}},
        {"easeIn(time, 0, 1, 0, 1)", 0.5, {0.3125}},
        {"easeOut(time, 0, 1, 0, 1)", 0.5, {0.6875}},
        {"easeOut(time, 0, 2, 0, 1)", 0.5, {1 - (1.5 * 0.5625 - 0.5 * 0.421875)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const QJsonValue value = json(QString::fromLatin1(c.expression), c.time);
        const QList<double> got = flattened(value);
        EXPECT_THAT(got, NumbersNear(c.expected)) << qPrintable(captionError());
    }
}

TEST_F(ScriptLibrary, ColoursAndLookAt)
{
    // The fourth element carries alpha through unchanged; when the input has only three, alpha is
    // 1.
    EXPECT_THAT(numbers(QStringLiteral("rgbToHsl([1, 0, 0, 0.5])")), NumbersNear(list({0, 1, 0.5, 0.5})));
    // The hue lies in 0..1, so pure blue sits at 2/3.
    EXPECT_THAT(numbers(QStringLiteral("rgbToHsl([0, 0, 1])")), NumbersNear(list({2.0 / 3.0, 1, 0.5, 1})));
    // Grey has saturation 0, and its lightness equals the channel value.
    EXPECT_THAT(numbers(QStringLiteral("rgbToHsl([0.2, 0.2, 0.2])")), NumbersNear(list({0, 0, 0.2, 1})));
    // Red wins over blue below it: the hue wraps to just under 1.
    EXPECT_THAT(numbers(QStringLiteral("rgbToHsl([1, 0, 0.5])")), NumbersNear(list({11.0 / 12.0, 1, 0.5, 1})));
    // hslToRgb keeps the given alpha of 0.3.
    EXPECT_THAT(numbers(QStringLiteral("hslToRgb([0, 1, 0.5, 0.3])")), NumbersNear(list({1, 0, 0, 0.3})));
    EXPECT_THAT(numbers(QStringLiteral("hslToRgb([0, 0, 0.3])")), NumbersNear(list({0.3, 0.3, 0.3, 1})));
    // These round trips must return the input to within 1e-6, and the 3-element input gets alpha
    // 1.
    EXPECT_THAT(numbers(QStringLiteral("hslToRgb(rgbToHsl([0.2, 0.4, 0.6, 1]))")),
                NumbersNear(list({0.2, 0.4, 0.6, 1})));
    EXPECT_THAT(numbers(QStringLiteral("hslToRgb(rgbToHsl([0.9, 0.7, 0.1]))")), NumbersNear(list({0.9, 0.7, 0.1, 1})));

    // Looking along +z gives all zeros. Along +x the second angle is 90, along +y the first is
    // -90, and along (0, -10, 10) the first is 45.
    EXPECT_THAT(numbers(QStringLiteral("lookAt([0, 0, 0], [0, 0, 10])")), NumbersNear(list({0, 0, 0})));
    EXPECT_THAT(numbers(QStringLiteral("lookAt([0, 0, 0], [10, 0, 0])")), NumbersNear(list({0, 90, 0})));
    EXPECT_THAT(numbers(QStringLiteral("lookAt([0, 0, 0], [0, 10, 0])")), NumbersNear(list({-90, 0, 0})));
    EXPECT_THAT(numbers(QStringLiteral("lookAt([5, 5, 5], [5, 5 - 10, 15])")), NumbersNear(list({45, 0, 0})));
}

TEST_F(ScriptLibrary, ObjectModelReads)
{
    struct Case
    {
        const char* expression;
        const char* expectedJson;
    };
    const Case cases[] = {
        {"[thisComp.name, thisComp.numLayers, thisComp.width, thisComp.height, thisComp.frameDuration]",
         R"(["Main",5,1920,1080,0.04])"},
        {"[index, colorDepth, thisLayer.name, name, thisLayer.index]", R"([1,32,"Caption","Caption",1])"},
        {"[thisComp.layer(2).name, thisComp.layer(thisLayer, 2).name, thisComp.layer('Shapes').index]",
         R"(["Box","Handle",4])"},
        {"[comp('Other').width, comp('Other').name, thisComp.layer('Nested').source.name]", R"([640,"Other","Other"])"},
        {"[thisComp.layer('Box').source.width, thisComp.layer('Box').source.name, thisComp.layer('Handle').source]",
         R"([200,"Red Solid",null])"},
        {"[thisComp.layer('Box').toString(), thisComp.toString(), String(thisComp.layer('Handle'))]",
         R"(["[layer Box]","[comp Main]","[layer Handle]"])"},
        {"[thisComp.layer('Box').effect('Soft').name, thisComp.layer('Box').effect(1)('Radius').value, "
         "thisComp.layer('Box').effect('Soft').radius.value]",
         R"(["Soft",10,10])"},
        {"[thisComp.layer('Box').mask('Window').name, thisComp.layer('Box').mask(1).maskOpacity.value]",
         R"(["Window",100])"},
        {"[thisComp.layer('Shapes').content('Badge').name, thisComp.layer('Shapes').content(1).content('Box').name]",
         R"(["Badge","Box"])"},
        {"[thisComp.layer('Box').position.name, thisComp.layer('Box').position.numKeys, "
         "thisComp.layer('Box').position.key(2).time, thisComp.layer('Box').position.nearestKey(1.5).index, "
         "thisComp.layer('Box').position.propertyIndex]",
         R"(["Position",2,2,2,1])"},
        {"[thisComp.layer('Box').position.propertyGroup(1).name, "
         "thisComp.layer('Box').position.propertyGroup().numProperties, "
         "thisComp.layer('Box').position.propertyGroup(2).name, "
         "thisComp.layer('Box').position.propertyGroup(3).name]",
         R"(["Transform",7,"","Box"])"},
        {"[thisComp.layer('Box').effect('Soft').propertyGroup(1).name, "
         "thisComp.layer('Box').transform.position.value, thisComp.layer('Box').transform('Position').value, "
         "thisComp.layer('Box').transform.property('anchor point').value]",
         R"(["Effects",[150,100],[150,100],[0,0]])"},
        {"[thisComp.layer('Box').inPoint, thisComp.layer('Box').outPoint, thisComp.layer('Box').hasParent, "
         "thisComp.layer('Box').parent, thisComp.layer('Box').active, thisComp.layer('Box').hasVideo]",
         R"([0,10,false,null,true,true])"},
        {"[thisComp.layer('Handle').rotation.key(2).value, thisComp.layer('Handle').rotation.valueAtTime(0.5)]",
         R"([100,50])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // The whole result is stringified and compared as text at 0.5 s, so element order, null
        // and number formatting such as 0.04 must match exactly. For example, layer(thisLayer, 2)
        // counts from Caption's index 1 to index 3, Handle. Box at 0.5 s is at (150, 100), and
        // Handle's null layer has a null source.
        const QString out = text(QStringLiteral("JSON.stringify(%1)").arg(QString::fromLatin1(c.expression)), 0.5);
        EXPECT_EQ(out, QString::fromLatin1(c.expectedJson)) << qPrintable(captionError());
    }
}

// At 0.5 s Box's x velocity is 100 px a second. After the last key, at 3 s, the position holds, so
// its speed is 0.
TEST_F(ScriptLibrary, KeyframedRates)
{
    // Box moves 100 px a second in x; Handle turns 100 degrees a second during its first second.
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Box').position.velocity"), 0.5), NumbersNear(list({100, 0})));
    EXPECT_THAT(numbers(QStringLiteral("[thisComp.layer('Box').position.speed, "
                                       "thisComp.layer('Box').position.speedAtTime(3), "
                                       "thisComp.layer('Handle').rotation.velocityAtTime(0.5)]"),
                        0.5),
                NumbersNear(list({100, 0, 100})));
}

TEST_F(ScriptLibrary, MissingMembersThrowWithTheirNames)
{
    struct Case
    {
        const char* expression;
        const char* message;
    };
    // Each case must throw with a message naming the missing member and where it was looked for.
    // layer(thisLayer, -1) lands on index 0. effect(2) is reported as "2" because Box has only one
    // effect.
    const Case cases[] = {
        {"thisComp.layer('Nope')", R"(layer "Nope" does not exist in comp "Main")"},
        {"thisComp.layer(9)", R"(layer 9 does not exist in comp "Main")"},
        {"thisComp.layer(thisLayer, -1)", R"(layer 0 does not exist in comp "Main")"},
        {"comp('Elsewhere')", R"(comp "Elsewhere" does not exist)"},
        {"comp('Other').layer(1)", R"(layer 1 does not exist in comp "Other")"},
        {"thisComp.layer('Box').effect('Nope')", R"("Nope" was not found in Effects)"},
        {"thisComp.layer('Box').effect(2)", R"("2" was not found in Effects)"},
        {"thisComp.layer('Box').mask('Nope')", R"("Nope" was not found in Masks)"},
        {"thisComp.layer('Shapes').content('Nope')", R"("Nope" was not found in Contents)"},
        {"thisComp.layer('Box').effect('Soft')('Nope')", R"("Nope" was not found in Soft)"},
        {"thisProperty.propertyGroup(2)('Nope')", R"("Nope" was not found in the layer)"},
        {"thisComp.layer('Box').marker.key(3)", "marker 3 does not exist"},
        {"thisComp.layer('Box').marker.key('c')", "marker c does not exist"},
        {"thisComp.layer('Handle').marker.nearestKey(1)", "there are no markers"},
        {"thisLayer.sampleImage([0, 0])", "sampleImage() is not supported in this version"},
        {"thisComp.layer('Handle').rotation.loopOut('bounce')",
         R"(loopOut: unknown loop type "bounce" (cycle, pingpong, offset, continue))"},
        {"thisComp.layer('Handle').rotation.loopInDuration('x')",
         R"(loopIn: unknown loop type "x" (cycle, pingpong, offset, continue))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // Errors are cleared first, so captionError holds only this case's message.
        engine.clearErrors();
        // A throwing expression leaves the caption's static text, which is empty.
        EXPECT_EQ(text(QString::fromLatin1(c.expression)), QString()) << "the static text stays";
        // HasSubstr is used because the full message also carries an "Error: " prefix and a line
        // suffix, as the next test shows.
        EXPECT_THAT(captionError().toStdString(), HasSubstr(c.message));
    }
    // A missing group member read by name is no error: it is undefined.
    engine.clearErrors();
    // A name with no matching member inside a group reads as undefined, and String() turns that
    // into the text "undefined".
    EXPECT_EQ(text(QStringLiteral("String(thisComp.layer('Box').effect('Soft').nope)")), QStringLiteral("undefined"));
    EXPECT_EQ(captionError(), QString());
}

TEST_F(ScriptLibrary, LibraryErrorsNameTheExpressionLine)
{
    // Not the library's own line: the line of the expression that made the failing call.
    struct Case
    {
        const char* expression;
        const char* message;
    };
    const Case cases[] = {
        {"thisComp.layer('Nope')", R"(Error: layer "Nope" does not exist in comp "Main" (line 1))"},
        {"var a = 1;\nthisComp.layer('Nope')", R"(Error: layer "Nope" does not exist in comp "Main" (line 2))"},
        // The last statement is a block, so the expression runs through eval.
        {"var a = 1;\nif (a) {\n  effect('x');\n} else {\n  0\n}", R"(Error: "x" was not found in Effects (line 3))"},
        {"[1].map(function (x) {\n  return thisLayer.position.key(5);\n})",
         "Error: key 5 does not exist (the property has 2 keyframes) (line 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        engine.clearErrors();
        // The failing rotation falls back to its static value, 0.
        EXPECT_EQ(run(kBox, kRotation, QString::fromLatin1(c.expression)), QVariant(0.0));
        // The full message is compared. Its line number counts lines of the expression text and
        // not of the library, even inside eval or a callback; Box's position has 2 keys, so key(5)
        // fails.
        EXPECT_EQ(error(kBox, kRotation), QString::fromLatin1(c.message));
    }
}

TEST_F(ScriptLibrary, Markers)
{
    // A marker key stringifies with its time, comment, duration and 1-based index, in that order.
    EXPECT_EQ(text(QStringLiteral("JSON.stringify(thisComp.layer('Box').marker.key(2))")),
              QStringLiteral(R"({"time":2,"comment":"b","duration":1,"index":2})"));
    EXPECT_EQ(text(QStringLiteral("JSON.stringify(thisComp.layer('Box').marker.key('a'))")),
              QStringLiteral(R"({"time":0.5,"comment":"a","duration":0,"index":1})"));
    // nearestKey at 1.25 is a tie, 0.75 s from each marker, and it resolves to the lower index, 1.
    // Handle has no markers, so its count is 0.
    EXPECT_THAT(numbers(QStringLiteral("[thisComp.layer('Box').marker.numKeys, "
                                       "thisComp.layer('Box').marker.nearestKey(1.2).index, "
                                       "thisComp.layer('Box').marker.nearestKey(1.3).index, "
                                       "thisComp.layer('Box').marker.nearestKey(1.25).index, "
                                       "thisComp.marker.key('drop').time, thisComp.marker.numKeys, "
                                       "thisComp.layer('Handle').marker.numKeys]")),
                NumbersNear(list({2, 1, 2, 1, 4, 2, 0})));
    // Without a time the nearest marker is taken at the evaluation time.
    EXPECT_EQ(number(QStringLiteral("thisComp.marker.nearestKey().index"), 3.0), 2);
}

TEST_F(ScriptLibrary, ToCompAndFromComp)
{
    // Handle: position (100, 50), anchor (0, 0), scale 200 %, rotation 0 at time 0.
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Handle').toComp([10, 10])")), NumbersNear(list({120, 70})));
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Handle').fromComp([120, 70])")), NumbersNear(list({10, 10})));
    // A missing y is taken as 0, so the result is (120, 50).
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Handle').toComp([10])")), NumbersNear(list({120, 50})));
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Handle').toWorld(thisComp.layer('Handle').anchorPoint)")),
                NumbersNear(list({100, 50})));
    // Vectors are scaled but not moved, so toCompVec doubles (10, 5) and fromCompVec halves it.
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Handle').toCompVec([10, 5])")), NumbersNear(list({20, 10})));
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Handle').fromCompVec([10, 5])")), NumbersNear(list({5, 2.5})));
    // At one second the rotation is 100 degrees; an explicit time picks the transform of that moment.
    const QList<double> turned = numbers(QStringLiteral("thisComp.layer('Handle').toComp([10, 0], 1)"));
    ASSERT_EQ(turned.size(), 2);
    EXPECT_NEAR(turned[0], 100 + 20 * std::cos(100 * M_PI / 180), 1e-6);
    EXPECT_NEAR(turned[1], 50 + 20 * std::sin(100 * M_PI / 180), 1e-6);
}

TEST_F(ScriptLibrary, WiggleIsDeterministicAndDependsOnThePath)
{
    const QString wiggle = QStringLiteral("wiggle(2, 10)");
    // The anchor point's base is (0, 0), so the wiggled result is the offset itself, used below.
    const QVariant first = run(kBox, kAnchor, wiggle, 0.5);
    ASSERT_EQ(first.typeId(), QMetaType::QPointF);
    EXPECT_EQ(run(kBox, kAnchor, wiggle, 0.5), first);
    ExpressionEngine other(1000);
    // A second engine gives the same point, so the result depends on the property and the time,
    // not on engine state.
    EXPECT_EQ(evaluateIn(other, buildProject({{kBox, kAnchor, wiggle}}), kBox, kAnchor, 0.5), first);
    // The evaluation's own seed comes with it; a property object, and an evaluation with scopes of its own (eval),
    // find the same one.
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("thisProperty.wiggle(2, 10)"), 0.5), first);
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("eval('wiggle(2, 10)')"), 0.5), first);
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("temporalWiggle(2, 0.1)"), 0.5),
              run(kBox, kAnchor, QStringLiteral("thisProperty.temporalWiggle(2, 0.1)"), 0.5));
    // On a number the two-argument form takes a short way; the long one, with its defaults spelt out, agrees bit for
    // bit, keyed or not.
    for (const Id layer : {kBox, kHandle}) {
        // Both Box's unkeyed rotation and Handle's keyed one are checked.
        const QVariant shortForm = run(layer, kRotation, QStringLiteral("wiggle(2, 10)"), 0.3);
        ASSERT_EQ(shortForm.typeId(), QMetaType::Double);
        EXPECT_NE(shortForm, run(layer, kRotation, QStringLiteral("value"), 0.3));
        EXPECT_EQ(run(layer, kRotation, QStringLiteral("wiggle(2, 10, 1)"), 0.3), shortForm);
        EXPECT_EQ(run(layer, kRotation, QStringLiteral("wiggle(2, 10, undefined, undefined, time)"), 0.3), shortForm);
        EXPECT_EQ(run(layer, kRotation, QStringLiteral("thisProperty.wiggle(2, 10)"), 0.3), shortForm);
    }

    // The bound of 1.5 times the amplitude is the allowance this test uses for the noise.
    const QPointF offset = first.toPointF();
    EXPECT_NE(offset, QPointF(0, 0));
    EXPECT_LE(std::abs(offset.x()), 10 * 1.5);
    EXPECT_LE(std::abs(offset.y()), 10 * 1.5);
    EXPECT_NE(offset.x(), offset.y()) << "each dimension has its own noise";
    // Same expression, same base value, another property: another wiggle.
    const QPointF position = run(kBox, kPosition, wiggle, 0.5).toPointF() - QPointF(150, 100);
    EXPECT_NE(position, offset);
    // It moves with time, and a zero amplitude leaves the value alone.
    EXPECT_NE(run(kBox, kAnchor, wiggle, 0.75), first);
    // With zero amplitude the result is the base value, (0, 0).
    EXPECT_EQ(run(kBox, kAnchor, QStringLiteral("wiggle(2, 0)"), 0.5), QVariant(QPointF(0, 0)));
    // Per-dimension amplitudes; a missing one is 0.
    const QPointF xOnly = run(kBox, kAnchor, QStringLiteral("wiggle(2, [10])"), 0.5).toPointF();
    // A single amplitude for x leaves y unwiggled, while x matches the full two-dimensional
    // wiggle.
    EXPECT_EQ(xOnly, QPointF(offset.x(), 0));
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

TEST_F(ScriptLibrary, SmoothAndTemporalWiggle)
{
    // Box moves 100 px a second in x: the mean of symmetric samples is the value at the centre.
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Box').position.smooth()"), 1.0), NumbersNear(list({200, 100})));
    // The third argument moves the centre to 1.5 s, where x is 250.
    EXPECT_THAT(numbers(QStringLiteral("thisComp.layer('Box').position.smooth(0.5, 1, 1.5)")),
                NumbersNear(list({250, 100})));
    // Handle's rotation is 0 before its first key: half of the samples around 0 read 0, the others their time.
    EXPECT_NEAR(number(QStringLiteral("thisComp.layer('Handle').rotation.smooth(0.2, 3)")), (0 + 0 + 10) / 3.0, 1e-9);
    const double shifted = number(QStringLiteral("thisComp.layer('Handle').rotation.temporalWiggle(2, 0.1)"), 0.5);
    EXPECT_NE(shifted, 50.0);
    // Time moves by at most 0.1 s, and at 100 degrees a second the value stays within 10 of 50.
    EXPECT_NEAR(shifted, 50.0, 10.0 + 1e-9) << "at most 0.1 s away, 100 degrees a second";
    // With zero maximum shift, temporalWiggle reads the value at 0.5 s unchanged.
    EXPECT_EQ(number(QStringLiteral("thisComp.layer('Handle').rotation.temporalWiggle(2, 0)"), 0.5), 50.0);
}

TEST_F(ScriptLibrary, Loops)
{
    // Handle's rotation: keys 0 -> 0 and 1 -> 100, linear.
    struct Case
    {
        const char* expression;
        double time;
        double expected;
    };
    // Worked from keys 0 -> 0 and 1 -> 100. cycle at 1.25 s maps to 0.25 s, giving 25. pingpong at
    // 1.25 s runs back to 0.75 s, giving 75. offset at 2.5 s adds two full rises: 200 + 50.
    // continue extends the last slope: 100 + 25. Inside the keyed range the value is returned as
    // is. A duration of 0.5 s loops only 0.5..1, so 1.25 s maps to 0.75 s, giving 75. The loopIn
    // cases mirror these before the first key.
    const Case cases[] = {
        {"loopOut()", 1.25, 25},
        {"loopOut('cycle')", 2.5, 50},
        {"loopOut('pingpong')", 1.25, 75},
        {"loopOut('pingpong')", 2.25, 25},
        {"loopOut('offset')", 1.25, 125},
        {"loopOut('offset')", 2.5, 250},
        {"loopOut('continue')", 1.25, 125},
        {"loopOut('cycle')", 0.5, 50},
        {"loopOutDuration('cycle', 0.5)", 1.25, 75},
        {"loopIn()", -0.25, 75},
        {"loopIn('pingpong')", -0.25, 25},
        {"loopIn('pingpong')", -1.25, 75},
        {"loopIn('offset')", -0.25, -25},
        {"loopIn('continue')", -0.25, -25},
        {"loopIn('cycle')", 0.5, 50},
        {"loopInDuration('cycle', 0.5)", -0.25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // The engine's error for Handle's rotation is printed with any mismatch.
        EXPECT_NEAR(run(kHandle, kRotation, QString::fromLatin1(c.expression), c.time).toDouble(), c.expected, 1e-6)
            << qPrintable(error(kHandle, kRotation));
    }
    // A single keyframe, or none, gives the value.
    const model::ProjectSnapshot single =
        buildProject({{kBox, kRotation, QStringLiteral("loopOut('pingpong')"), {key(0.5, 30.0)}}});
    // With a single key, pingpong has nothing to loop, so the key's 30 comes back at 3 s.
    EXPECT_EQ(evaluateIn(engine, single, kBox, kRotation, 3.0), QVariant(30.0));
    // Caption's rotation has no keys, so loopIn returns its static 0 and the expression gives 1.
    EXPECT_EQ(run(kCaption, kRotation, QStringLiteral("loopIn('offset') + 1"), 3.0), QVariant(1.0));
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

TEST_F(ScriptLibrary, LoopOverTheLastKeyframes)
{
    // Keys 0 -> 0, 1 -> 100, 2 -> 50: counting one keyframe back loops only the last segment, or the first.
    const QList<model::Keyframe> keys = {key(0.0, 0.0), key(1.0, 100.0), key(2.0, 50.0)};
    const model::ProjectSnapshot out =
        buildProject({{kHandle, kRotation, QStringLiteral("loopOut('cycle', 1)"), keys}});
    // Counting one keyframe back loops 1..2, from 100 to 50. At 2.5 s that maps to 1.5 s, giving
    // 75.
    EXPECT_NEAR(evaluateIn(engine, out, kHandle, kRotation, 2.5).toDouble(), 75.0, 1e-9);
    const model::ProjectSnapshot in = buildProject({{kHandle, kRotation, QStringLiteral("loopIn('cycle', 1)"), keys}});
    // loopIn with one key loops 0..1, so -0.25 s maps to 0.75 s, giving 75.
    EXPECT_NEAR(evaluateIn(engine, in, kHandle, kRotation, -0.25).toDouble(), 75.0, 1e-9);
    // Without a count the whole range loops.
    const model::ProjectSnapshot all = buildProject({{kHandle, kRotation, QStringLiteral("loopOut('cycle')"), keys}});
    // With no count, the period is 0..2 s, so 2.5 s maps to 0.5 s, giving 50.
    EXPECT_NEAR(evaluateIn(engine, all, kHandle, kRotation, 2.5).toDouble(), 50.0, 1e-9);
}

TEST_F(ScriptLibrary, TimeConversions)
{
    // 3725.5 s is 1 h 2 min 5 s, plus 0.5 s, which at 25 fps is frame 12.5, shown as frame 12.
    EXPECT_EQ(text(QStringLiteral("timeToTimecode()"), 3725.5), QStringLiteral("01:02:05:12"));
    EXPECT_EQ(text(QStringLiteral("timeToCurrentFormat()"), 3725.5), QStringLiteral("01:02:05:12"));
    // The sign goes in front, and the -1.5 s gives 1 s and frame 12 at 25 fps.
    EXPECT_EQ(text(QStringLiteral("timeToTimecode(-1.5)")), QStringLiteral("-00:00:01:12"));
    EXPECT_EQ(text(QStringLiteral("timeToTimecode(61, 30)")), QStringLiteral("00:01:01:00"));
    // At 1 s and 25 fps the frame is 25. 2 s at 30 fps is 60 frames, 50 frames is 2 s, and 3
    // frames at 30 fps is 0.1 s.
    EXPECT_THAT(
        numbers(QStringLiteral("[timeToFrames(), timeToFrames(2, 30), framesToTime(50), framesToTime(3, 30)]"), 1.0),
        NumbersNear(list({25, 60, 2, 0.1})));
    // Posterizing moves time, and value follows it.
    EXPECT_NEAR(number(QStringLiteral("posterizeTime(4)"), 1.3), 1.25, 1e-12);
    EXPECT_NEAR(number(QStringLiteral("(function () { posterizeTime(4); return time; })()"), 1.3), 1.25, 1e-12);
    // Box's x at 1.25 s is 225; with posterizeTime(0), time stays at 1.3 s and x is 230.
    EXPECT_EQ(run(kBox, kPosition, QStringLiteral("posterizeTime(4); value"), 1.3), QVariant(QPointF(225, 100)));
    EXPECT_EQ(run(kBox, kPosition, QStringLiteral("posterizeTime(0); value"), 1.3), QVariant(QPointF(230, 100)));
    EXPECT_TRUE(engine.errors().isEmpty()) << qPrintable(engine.errors().values().join(u'\n'));
}

TEST_F(ScriptLibrary, RandomNumbers)
{
    const QString pair = QStringLiteral("[random(), random()]");
    const QList<double> first = numbers(pair, 1.0);
    ASSERT_EQ(first.size(), 2);
    EXPECT_NE(first[0], first[1]);
    for (double x : first) {
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
    // The same on another render, another engine and another thread.
    EXPECT_EQ(numbers(pair, 1.0), first);
    ExpressionEngine other(1000);
    const auto onOther = [&other, pair] {
        const QVariant v = evaluateIn(other, buildProject({{kCaption, kSourceText, "JSON.stringify(" + pair + ")"}}),
                                      kCaption, kSourceText, 1.0);
        return v.value<model::TextDocument>().text;
    };
    // A separate engine on another thread must produce the same text for the same frame.
    EXPECT_EQ(onOtherThread(onOther), text("JSON.stringify(" + pair + ")", 1.0));
    // Another frame, another sequence; a timeless seed keeps it on every frame.
    EXPECT_NE(numbers(pair, 1.04), first);
    // A seed with the second argument true ignores time, so the draws repeat at 0, 1 and 7.36 s.
    const QString timeless =
        QStringLiteral("(function () { seedRandom(1, true); return [random(), random(10), random(5, 6)]; })()");
    const QList<double> steady = numbers(timeless, 0.0);
    EXPECT_EQ(numbers(timeless, 1.0), steady);
    EXPECT_EQ(numbers(timeless, 7.36), steady);
    EXPECT_NE(
        numbers(QStringLiteral("(function () { seedRandom(2, true); return [random(), random(10), random(5, 6)]; })()"),
                0.0),
        steady);
    // Ranges: a scalar bound, two bounds, arrays with a draw each.
    ASSERT_EQ(steady.size(), 3);
    EXPECT_GE(steady[1], 0.0);
    EXPECT_LT(steady[1], 10.0);
    EXPECT_GE(steady[2], 5.0);
    EXPECT_LT(steady[2], 6.0);
    const QList<double> arrays = numbers(QStringLiteral("random([10, 100], [20, 200])"));
    ASSERT_EQ(arrays.size(), 2);
    EXPECT_GE(arrays[0], 10.0);
    EXPECT_LT(arrays[0], 20.0);
    EXPECT_GE(arrays[1], 100.0);
    EXPECT_LT(arrays[1], 200.0);
    // If one draw were shared by both elements, the two relative positions would be equal.
    EXPECT_NE((arrays[0] - 10) / 10, (arrays[1] - 100) / 100) << "one draw per element";
    // A posterized time does not change the sequence: it belongs to the evaluation time.
    EXPECT_EQ(numbers(QStringLiteral("(function () { posterizeTime(1); return [random(), random()]; })()"), 1.3),
              numbers(pair, 1.3));
    EXPECT_NE(numbers(pair, 1.3), first);
    // Gaussian draws centre on the middle of the range.
    const double mean = number(QStringLiteral(
        "(function () { var s = 0; for (var i = 0; i < 2000; ++i) s += gaussRandom(); return s / 2000; })()"));
    EXPECT_NEAR(mean, 0.5, 0.05);
}

TEST_F(ScriptLibrary, GoldenNoiseAndRandomValuesAreTheSameOnEveryThread)
{
    // Worked out by hand from the hash formulas at 0.5 s (frame 12): a change of hash, seed or formula shows here.
    const QString expression = QStringLiteral("[thisComp.layer('Box').anchorPoint.wiggle(2.5, 10), random(), random(), "
                                              "noise([0.5, 1.25, 2.75]), noise(3)]");
    const QList<double> golden = {-7.496560998260975, -3.668391741812229,   0.2828841805458069,
                                  0.5687078237533569, -0.33842929819365963, -0.5926215648651123};
    // Each call builds its own project and evaluates at 0.5 s through the caption, flattening the
    // array of results.
    const auto evaluate = [expression](ExpressionEngine& e) {
        const QVariant v = evaluateIn(e, buildProject({{kCaption, kSourceText, "JSON.stringify(" + expression + ")"}}),
                                      kCaption, kSourceText, 0.5);
        return flattened(QJsonDocument::fromJson(v.value<model::TextDocument>().text.toUtf8()).array());
    };
    const QList<double> here = evaluate(engine);
    EXPECT_THAT(here, NumbersNear(golden));
    // The same engine, used from another thread, must reproduce the values.
    EXPECT_EQ(onOtherThread([&] { return evaluate(engine); }), here);
    EXPECT_EQ(onOtherThread([&] {
                  // A new engine on another thread must give the same numbers as well.
                  ExpressionEngine fresh(1000);
                  return evaluate(fresh);
              }),
              here);
}

TEST_F(ScriptLibrary, PropertiesReadingEachOtherReportTheCycle)
{
    const model::ProjectSnapshot snapshot = buildProject(
        {{kBox, kRotation, QStringLiteral("thisComp.layer('Handle').transform.xPosition + 1")},
         {kHandle, QStringLiteral("transform.xPosition"), QStringLiteral("thisComp.layer('Box').rotation * 2")}});
    // Box reads Handle, which reads Box again: that read gets Box's static 0, so Handle is 0 and Box 1.
    EXPECT_EQ(evaluateIn(engine, snapshot, kBox, kRotation, 0.0), QVariant(1.0));
    // The cycle is recorded on the property where it was found, Box's rotation, and Handle's
    // property records nothing.
    EXPECT_EQ(error(kBox, kRotation), kCycle);
    EXPECT_EQ(error(kHandle, QStringLiteral("transform.xPosition")), QString());
}

TEST_F(ScriptLibrary, AChainOfFortyOneReadsIsTooDeep)
{
    using namespace model;
    qv::test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Chain"));
    // 41 null layers with ids 101 to 141 and indices 1 to 41. Each of the first 40 adds 1 to the
    // rotation of the next, and the last would return 5.
    for (int i = 1; i <= 41; ++i) {
        Layer& layer = builder.addLayer(kComp, qv::test::makeTestLayer(LayerTypeNull, 100 + i));
        layer.property(kRotation)->expression =
            i < 41 ? QStringLiteral("thisComp.layer(index + 1).rotation + 1") : QStringLiteral("5");
    }
    const ProjectSnapshot snapshot = builder.snapshot();
    const Layer* first = snapshot.compositionById(kComp)->layerById(101);
    const QVariant value =
        EvalContext(snapshot, kComp, 0.0, &engine).evaluate(first, kRotation, *first->property(kRotation));
    // The 41st is not run: its static 0 comes back through the forty others.
    EXPECT_EQ(value, QVariant(40.0));
    // The only error is on layer 141, the one that was not run.
    EXPECT_EQ(engine.errors(), (QHash<PropertyRef, QString>{{PropertyRef{kComp, 141, kRotation}, kTooDeep}}));
}

// The script object is a QObject: reaching it would give scripts deleteLater(). Walks everything reachable from
// what an expression sees, reading every own and inherited name and the accessors' functions, and counts objects
// that look like a QObject.
TEST_F(ScriptLibrary, TheScriptObjectIsUnreachable)
{
    const QString walker = QStringLiteral(R"JS(
(function (args, root) {
    var seen = new Set();
    var queue = [];
    var offending = 0;
    function visit(o) {
        if (o === null || (typeof o !== "object" && typeof o !== "function") || seen.has(o) || seen.size > 40000)
            return;
        seen.add(o);
        queue.push(o);
    }
    function attempt(f) { try { visit(f()); } catch (e) {} }
    [thisLayer, thisProperty, thisComp, root, args, thisLayer.constructor, thisComp.layer("Box"),
     thisComp.layer("Shapes"), thisComp.layer("Nested"), __run, Function, Object, Proxy, Reflect].forEach(visit);
    [function () { return args.callee; },
     function () { return args.callee.caller; },
     function () { return args.callee.arguments; },
     function () { return __run.caller; },
     function () { return __run.arguments; },
     function () { return Object.getOwnPropertyDescriptor(Function.prototype, "caller").get.call(__run); },
     function () { return Object.getOwnPropertyDescriptor(Function.prototype, "arguments").get.call(__run); },
     function () { return thisComp.layer("Box").effect(1); },
     function () { return thisComp.layer("Box").effect("Soft")("Radius"); },
     function () { return thisComp.layer("Box").mask(1); },
     function () { return thisComp.layer("Shapes").content(1); },
     function () { return thisComp.layer("Shapes").content(1).content(1); },
     function () { return thisComp.layer("Box").position.key(1); },
     function () { return thisComp.layer("Box").marker.key(1); },
     function () { return thisComp.marker; },
     function () { return thisProperty.propertyGroup(1); },
     function () { return thisProperty.propertyGroup(2); },
     function () { return thisProperty.propertyGroup(3); },
     function () { return thisComp.layer("Box").effect(1).propertyGroup(1); },
     function () { return thisComp.layer("Box").effect(1).propertyGroup(2); },
     function () { return comp("Other"); },
     function () { return thisComp.layer("Nested").source; },
     function () { return thisComp.layer("Box").source; },
     function () { return Object.getPrototypeOf(Object.getPrototypeOf(transform)); },
     function () { var r; __run(function () { r = arguments; }, 1, 11, "transform.position", 0, 0, ""); return r; },
     function () {
         // A value whose valueOf runs inside library code: what called it must stay closed.
         var got = [];
         var f = function () {
             try { got.push(f.caller); } catch (e) {}
             try { got.push(arguments.callee.caller); } catch (e) {}
             return 0;
         };
         var probe = { valueOf: f };
         try { add(probe, 1); } catch (e) {}
         try { thisLayer.toComp([probe, probe]); } catch (e) {}
         try { thisLayer.position.valueAtTime(probe); } catch (e) {}
         try { linear(probe, 0, 1, 0, 1); } catch (e) {}
         return got;
     }
    ].forEach(attempt);
    for (var i = 0; i < queue.length; ++i) {
        var o = queue[i];
        var looksNative = false;
        try { looksNative = "deleteLater" in o || "objectName" in o; } catch (e) {}
        try {
            looksNative = looksNative || typeof o.deleteLater === "function" || o.objectName !== undefined;
        } catch (e) {}
        if (looksNative)
            ++offending;
        for (var p = o, depth = 0; p !== null && depth < 8; ++depth) {
            var keys = [];
            try { keys = Reflect.ownKeys(p); } catch (e) {}
            keys.forEach(function (k) {
                attempt(function () { return o[k]; });
                try {
                    var d = Object.getOwnPropertyDescriptor(p, k);
                    if (d) { visit(d.get); visit(d.set); visit(d.value); }
                } catch (e) {}
            });
            try { p = Object.getPrototypeOf(p); } catch (e) { p = null; }
            visit(p);
        }
        if (typeof o === "function") {
            attempt(function () { return o.caller; });
            attempt(function () { return o.arguments; });
        }
    }
    return [offending, seen.size];
})(arguments, this)
)JS");
    // The walk is long; it only needs to finish.
    engine.setTimeLimit(60000);
    // Evaluated at 0.5 s through the caption, which wraps the result in an array, so the walk's
    // own array is element 0.
    const QJsonValue result = json(walker.trimmed(), 0.5);
    ASSERT_TRUE(result.isArray()) << qPrintable(captionError());
    // Not a single reachable object may look like a QObject.
    EXPECT_EQ(result.toArray().at(0).toInt(), 0);
    // The walk went through the object model and the built-ins, not just the roots.
    EXPECT_GT(result.toArray().at(1).toInt(), 500);
}

} // namespace
} // namespace script_library_test
