/*
 * Tests for an expression engine that runs script text attached to a property and turns the result
 * into the property's value type. It keeps an error table per engine and per thread, keyed by
 * PropertyRef, and caches each result by project state, property path and time. A time limit stops
 * slow scripts; it is never below 10 ms. Scene builds a one-layer project and Chain builds layers
 * whose rotations read each other. Evaluations reach the engine either through evaluateAs with a
 * hand-filled ExpressionContext or through an EvalContext. Most tests give every case its own path
 * so that cached results and recorded errors of earlier cases cannot leak into later checks.
 */
#include "render/expressions/expression_engine.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/text_document.h"

#include "support/expression_threads.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QVector3D>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using qv::model::Property;
using qv::model::PropertyRef;
using qv::model::ValueType;
using qv::render::ExpressionEngine;
using Errors = QHash<PropertyRef, QString>;

namespace {

// kOpacity and kPosition address composition 1, layer 2, the same ids Scene builds and errorOf
// reads. kNested points elsewhere and is used here only as a third key in the error-table tests.
const PropertyRef kOpacity{1, 2, QStringLiteral("transform/opacity")};
const PropertyRef kPosition{1, 2, QStringLiteral("transform/position")};
const PropertyRef kNested{7, 3, QStringLiteral("transform/opacity")};

using qv::test::onOtherThread;

// Builds the exact text recorded when the limit stops a script. The caller passes the limit in
// force, so a limit of 200 gives "...(more than 200 ms)...". After setTimeLimit(0) the caller
// passes 10, because the limit is raised to its floor.
QString timeoutText(int milliseconds)
{
    return QStringLiteral("the expression took too long (more than %1 ms) and was stopped").arg(milliseconds);
}

// One composition (id 1) holding one null layer "A" (id 2), for expressions that read nothing of the project.
struct Scene
{
    // The snapshot is taken after every addition, and both pointers are then read out of that
    // snapshot. They therefore refer to this Scene's own copy of the project, not to the builder.
    Scene()
    {
        qv::test::ProjectBuilder builder;
        builder.addComposition(1, QStringLiteral("Main"));
        builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeNull, 2, 0, QStringLiteral("A")));
        snapshot = builder.snapshot();
        composition = snapshot.compositionById(1);
        layer = composition->layers.first().get();
    }

    qv::model::ProjectSnapshot snapshot;
    // Both pointers come from the snapshot member. They are only meaningful while this Scene's
    // snapshot is alive.
    const qv::model::Composition* composition = nullptr;
    const qv::model::Layer* layer = nullptr;
};

// Makes a standalone property with a fresh "probe" meta of the given type. The static value is not
// stored here: callers pass it to evaluate separately. max defaults to infinity, so results are
// only clamped when a test asks for it; with max 100, a result of 150 comes back as 100.
Property expressionProperty(ValueType type, const QString& expression, double max = qInf())
{
    auto meta = std::make_shared<qv::model::PropertyMeta>("probe", "Probe", type, QVariant());
    meta->max = max;
    Property property(meta);
    property.expression = expression;
    return property;
}

// Evaluates the property as if it were the layer's property at `path`; paths keep result cache entries apart.
QVariant evaluateAs(ExpressionEngine& engine, const Scene& scene, const Property& property, const QString& path,
                    const QVariant& staticValue, double time = 0.0)
{
    // Only the fields an expression can read are filled. The evaluator points back at the engine
    // under test, the same way EvalContext is built with &engine in Chain.
    qv::model::ExpressionContext context;
    context.snapshot = scene.snapshot.shared();
    context.composition = scene.composition;
    context.layer = scene.layer;
    context.property = &property;
    context.path = path;
    context.time = time;
    context.evaluator = &engine;
    return engine.evaluate(context, staticValue);
}

// Processor time of the calling thread, in milliseconds.
qint64 hostileThreadCpuMs()
{
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's processor time, so time spent waiting
    // behind other processes on a busy machine is left out. Seconds become milliseconds and the
    // nanoseconds are truncated: 2 s and 345678901 ns gives 2000 + 345 = 2345.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QVariant evaluateScalar(ExpressionEngine& engine, const Scene& scene, const QString& expression, const QString& path,
                        double time = 0.0)
{
    // Static value -1.0 is the marker every test uses for failure: a failed evaluation hands the
    // static value back, so a result of -1.0 means the expression did not produce a number.
    return evaluateAs(engine, scene, expressionProperty(qv::model::ValueTypeScalar, expression), path, -1.0, time);
}

QString errorOf(const ExpressionEngine& engine, const QString& path)
{
    // Reads the calling thread's table for this engine. The key is always composition 1, layer 2,
    // matching Scene, so this finds errors recorded through evaluateAs. QHash::value gives an
    // empty string when the path has no entry, which is how the tests check that there was no
    // error.
    return engine.errors().value(PropertyRef{1, 2, path});
}

// Layers named L1, L2, ... (ids 11, 12, ...) whose rotations carry the given expressions, static rotation 10 * i.
struct Chain
{
    // Layer i gets id 11 + i, name L(i + 1) and static rotation 10 * (i + 1). So L1 is 10, L2 is
    // 20 and L41 is 410. Expressions reach each other by name through thisComp.layer.
    explicit Chain(const QStringList& expressions)
    {
        qv::test::ProjectBuilder builder;
        builder.addComposition(1, QStringLiteral("Main"));
        for (int i = 0; i < expressions.size(); ++i) {
            qv::model::Layer layer =
                qv::test::makeTestLayer(qv::model::LayerTypeNull, 11 + i, 0, QStringLiteral("L%1").arg(i + 1));
            // The pointer is dereferenced at once, so makeTestLayer must provide a rotation
            // property at this path.
            Property* rotation = layer.property(QStringLiteral("transform.rotation"));
            rotation->value = 10.0 * (i + 1);
            rotation->expression = expressions.at(i);
            builder.addLayer(1, layer);
        }
        snapshot = builder.snapshot();
    }

    // Evaluates through EvalContext on composition 1 at the given time. index is the position in
    // the composition's layer list, which follows the order of addLayer, so index 0 is L1.
    QVariant rotation(ExpressionEngine& engine, int index, double time = 0.0) const
    {
        const qv::model::EvalContext context(snapshot, 1, time, &engine);
        const qv::model::Layer& layer = *snapshot.compositionById(1)->layers.at(index);
        return context.value(layer, QStringLiteral("transform.rotation"));
    }

    // The key errors for the layer at index are recorded under, for example index 40 gives layer
    // id 51 (L41).
    static PropertyRef rotationOf(int index) { return {1, 11 + index, QStringLiteral("transform.rotation")}; }

    qv::model::ProjectSnapshot snapshot;
};

} // namespace

// Both the constructor and setTimeLimit raise anything below 10 to 10, including 0 and negatives.
// Setting 500 in between makes sure the second check sees the setter's clamping, not a value left
// over from the constructor.
TEST(ExpressionEngine, TimeLimitIsAtLeastTenMilliseconds)
{
    struct Case
    {
        int given;
        int expected;
    };
    for (const Case& c : {Case{1000, 1000}, Case{200, 200}, Case{10, 10}, Case{9, 10}, Case{0, 10}, Case{-5, 10}}) {
        SCOPED_TRACE(c.given);
        ExpressionEngine engine(c.given);
        EXPECT_EQ(engine.timeLimit(), c.expected);
        engine.setTimeLimit(500);
        engine.setTimeLimit(c.given);
        EXPECT_EQ(engine.timeLimit(), c.expected);
    }
}

// The context carries no property, layer or snapshot. Whatever is passed in comes back unchanged,
// an invalid QVariant stays invalid, and nothing is recorded.
TEST(ExpressionEngine, EvaluateGivesTheStaticValueBack)
{
    ExpressionEngine engine(1000);
    qv::model::ExpressionContext context;
    context.path = kPosition.path;
    context.time = 2.5;
    context.evaluator = &engine;

    EXPECT_EQ(engine.evaluate(context, QVariant(QPointF(3, 4))), QVariant(QPointF(3, 4)));
    EXPECT_EQ(engine.evaluate(context, QVariant(0.75)), QVariant(0.75));
    EXPECT_FALSE(engine.evaluate(context, QVariant()).isValid());
    EXPECT_TRUE(engine.errors().isEmpty());
}

// addErrors merges into the table, errors() reads it, takeErrors reads and empties it, and
// clearErrors empties it. Taking from an empty table gives an empty hash.
TEST(ExpressionEngine, ErrorTableOperations)
{
    ExpressionEngine engine(1000);
    EXPECT_TRUE(engine.errors().isEmpty());
    EXPECT_TRUE(engine.takeErrors().isEmpty());

    engine.addErrors({{kOpacity, QStringLiteral("first")}, {kPosition, QStringLiteral("position")}});
    // A later text for the same property replaces the earlier one; other entries stay.
    engine.addErrors({{kOpacity, QStringLiteral("second")}, {kNested, QStringLiteral("nested")}});
    const Errors expected{{kOpacity, QStringLiteral("second")},
                          {kPosition, QStringLiteral("position")},
                          {kNested, QStringLiteral("nested")}};
    EXPECT_EQ(engine.errors(), expected);
    // errors() is a copy: reading does not empty the table.
    EXPECT_EQ(engine.errors(), expected);

    EXPECT_EQ(engine.takeErrors(), expected);
    EXPECT_TRUE(engine.errors().isEmpty());

    engine.addErrors({{kOpacity, QStringLiteral("again")}});
    engine.clearErrors();
    EXPECT_TRUE(engine.errors().isEmpty());
    EXPECT_TRUE(engine.takeErrors().isEmpty());
}

TEST(ExpressionEngine, EachThreadHasItsOwnTable)
{
    ExpressionEngine engine(1000);
    engine.addErrors({{kOpacity, QStringLiteral("main thread")}});

    // The worker starts with an empty table although the main thread has already added an entry.
    // So tables are kept per thread, not only per engine.
    const auto [seenAtStart, taken] = onOtherThread([&engine] {
        const Errors atStart = engine.errors();
        engine.addErrors({{kPosition, QStringLiteral("worker")}});
        // Clearing and taking on this thread leave the main thread's table alone.
        engine.clearErrors();
        engine.addErrors({{kNested, QStringLiteral("worker")}});
        // Only the entry added after clearErrors survives to be taken. The earlier worker entry is
        // gone and the main thread's entry was never visible here.
        return std::pair(atStart, engine.takeErrors());
    });

    EXPECT_TRUE(seenAtStart.isEmpty());
    EXPECT_EQ(taken, (Errors{{kNested, QStringLiteral("worker")}}));
    EXPECT_EQ(engine.errors(), (Errors{{kOpacity, QStringLiteral("main thread")}}));
}

TEST(ExpressionEngine, EnginesDoNotShareTables)
{
    ExpressionEngine first(1000);
    ExpressionEngine second(200);
    first.addErrors({{kOpacity, QStringLiteral("first")}});
    second.addErrors({{kPosition, QStringLiteral("second")}});

    EXPECT_EQ(first.errors(), (Errors{{kOpacity, QStringLiteral("first")}}));
    EXPECT_EQ(second.takeErrors(), (Errors{{kPosition, QStringLiteral("second")}}));
    // Taking from the second engine left the first one's single entry in place.
    EXPECT_EQ(first.errors().size(), 1);
    EXPECT_EQ(first.timeLimit(), 1000);
    EXPECT_EQ(second.timeLimit(), 200);
}

TEST(ExpressionEngine, DestroyedEngineLeavesNothingForItsSuccessor)
{
    // On this thread: a new engine, possibly at the old one's address, starts with an empty table.
    auto engine = std::make_unique<ExpressionEngine>(1000);
    engine->addErrors({{kOpacity, QStringLiteral("old")}});
    engine.reset();
    engine = std::make_unique<ExpressionEngine>(1000);
    EXPECT_TRUE(engine->errors().isEmpty());

    // On a worker that outlives the engine: its stale table is never reached again, and using a
    // new engine there (which drops the stale state) and ending the thread are safe.
    std::promise<void> added;
    std::promise<ExpressionEngine*> replaced;
    std::thread worker([&] {
        engine->addErrors({{kOpacity, QStringLiteral("worker")}});
        added.set_value();
        ExpressionEngine* successor = replaced.get_future().get();
        // The successor may occupy the old engine's address, yet the worker's leftover entry from
        // the old engine must not show through.
        EXPECT_TRUE(successor->errors().isEmpty());
        successor->addErrors({{kPosition, QStringLiteral("successor")}});
        EXPECT_EQ(successor->takeErrors(), (Errors{{kPosition, QStringLiteral("successor")}}));
    });
    added.get_future().wait();
    engine.reset();
    engine = std::make_unique<ExpressionEngine>(1000);
    replaced.set_value(engine.get());
    worker.join();

    // The worker's entries for the successor were taken on its own thread, and the main thread
    // never added any, so the main table is empty.
    EXPECT_TRUE(engine->errors().isEmpty());
}

TEST(ExpressionEngine, ResultsAreConvertedToThePropertyType)
{
    using namespace qv::model;
    TextDocument styled;
    styled.text = QStringLiteral("before");
    styled.style.fontSize = 30;
    styled.style.fill = QColor(Qt::red);

    struct Case
    {
        ValueType type;
        const char* expression;
        QVariant staticValue;
        QVariant expected; // invalid when the conversion fails
        QString error;
    };
    // An invalid expected value marks the cases where conversion fails.
    const QVariant none;
    // Worked readings of the cases. A one-element array passes as a scalar (7.5). A non-zero
    // number becomes true. The enum case rounds 1.6 to 2. Extra array elements past the needed
    // dimension are dropped. Colour channels are clamped into 0..1, so 2 becomes 1 and -1 becomes
    // 0, and alpha is 1 when only three values are given. In messages, text is quoted and cut to
    // 60 characters, arrays are joined with commas ([1, 1/0] reads 1,Infinity), and an empty array
    // shows as nothing. Path and gradient properties refuse expressions outright.
    const Case cases[] = {
        {ValueTypeScalar, "5", 1.0, 5.0, {}},
        {ValueTypeAngle, "[7.5]", 1.0, 7.5, {}},
        {ValueTypeBool, "2", false, true, {}},
        {ValueTypeEnum, "1.6", 0, 2, {}},
        {ValueTypeLayer, "7.4", qint64(0), qint64(7), {}},
        {ValueTypeVec2, "[1, 2, 3]", QPointF(), QPointF(1, 2), {}},
        {ValueTypeVec3, "[1, 2, 3, 4]", QVector3D(), QVector3D(1, 2, 3), {}},
        {ValueTypeColor, "[2, -1, 0.5]", QColor(), QColor::fromRgbF(1, 0, 0.5, 1), {}},
        {ValueTypeColor, "[0, 0, 1, 0.25]", QColor(), QColor::fromRgbF(0, 0, 1, 0.25), {}},
        {ValueTypeVec2, "5", QPointF(3, 4), none, QStringLiteral("expression result must be of dimension 2, not 1")},
        {ValueTypeVec3, "[]", QVector3D(), none, QStringLiteral("expression result must be of dimension 3, not 0")},
        {ValueTypeVec2, "'abc'", QPointF(), none,
         QStringLiteral("expression result must be an array of 2 numbers, not text (\"abc\")")},
        {ValueTypeScalar, "0/0", 1.0, none, QStringLiteral("expression result must be a number, not NaN")},
        {ValueTypeScalar, "[]", 1.0, none, QStringLiteral("expression result must be a number, not ")},
        {ValueTypeScalar, "[1, 1/0]", 1.0, none, QStringLiteral("expression result must be a number, not 1,Infinity")},
        {ValueTypeScalar, "undefined", 1.0, none, QStringLiteral("expression result must be a number, not undefined")},
        {ValueTypeScalar, "'x'.repeat(100)", 1.0, none,
         QStringLiteral("expression result must be a number, not text (\"") + QString(60, u'x') +
             QStringLiteral("\")")},
        {ValueTypeScalar, "'abc'", 1.0, none, QStringLiteral("expression result must be a number, not text (\"abc\")")},
        {ValueTypeScalar, "'5'", 1.0, none, QStringLiteral("expression result must be a number, not text (\"5\")")},
        {ValueTypeScalar, "value + 'px'", 1.0, none,
         QStringLiteral("expression result must be a number, not text (\"1px\")")},
        {ValueTypeColor, "'#ff0000'", QColor(), none,
         QStringLiteral("expression result must be a colour [r, g, b, a] (0..1), not text (\"#ff0000\")")},
        {ValueTypeScalar, "[1, 2]", 1.0, none, QStringLiteral("expression result must be of dimension 1, not 2")},
        {ValueTypeColor, "[1, 2]", QColor(), none,
         QStringLiteral("expression result must be a colour [r, g, b, a] (0..1), not 1,2")},
        {ValueTypeText, "null", QVariant::fromValue(styled), none,
         QStringLiteral("expression result must be text, not null")},
        {ValueTypePath, "1", none, none, QStringLiteral("expressions on path properties are not supported")},
        {ValueTypeGradient, "[0, 1]", none, none,
         QStringLiteral("expressions on gradient properties are not supported")},
    };

    ExpressionEngine engine(1000);
    const Scene scene;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.expression);
        // A distinct path per case keeps each case out of the others' cache entries and error
        // slots.
        const QString path = QStringLiteral("probe%1").arg(i);
        const Property property = expressionProperty(c.type, QString::fromLatin1(c.expression));
        const QVariant result = evaluateAs(engine, scene, property, path, c.staticValue);
        if (c.expected.isValid()) {
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(errorOf(engine, path), QString());
        } else {
            // A failed conversion gives the static value back and records the message.
            EXPECT_EQ(result, c.staticValue);
            EXPECT_EQ(errorOf(engine, path), c.error);
        }
    }

    // Text keeps the static document's style; numbers pass through the property's own limits.
    const QVariant text = evaluateAs(engine, scene, expressionProperty(ValueTypeText, QStringLiteral("'after'")),
                                     QStringLiteral("text"), QVariant::fromValue(styled));
    TextDocument expected = styled;
    expected.text = QStringLiteral("after");
    EXPECT_EQ(text.value<TextDocument>(), expected);
    // The meta's max of 100 clamps the result of 150.
    EXPECT_EQ(evaluateAs(engine, scene, expressionProperty(ValueTypeScalar, QStringLiteral("150"), 100.0),
                         QStringLiteral("bounded"), 1.0),
              QVariant(100.0));
}

// The result is the value of the last statement that produced one, as with a script's completion
// value. For example, the for loop's last n += i adds 2 to 1, giving 3. The semicolon inside "a;b"
// is part of the string, so s.length is 3. Trailing semicolons, blank space and leading comments
// leave the last value intact.
TEST(ExpressionEngine, StatementListsGiveTheirLastValue)
{
    struct Case
    {
        const char* expression;
        double expected;
    };
    const Case cases[] = {
        {"var x = 2; x * 3", 6},
        {"var x = 2;\nx * 4;;  \n", 8},
        {"if (true) { 1 } else { 2 }", 1},
        {"if (false) { 1 } else { 2 }", 2},
        {"var s = \"a;b\"; s.length", 3},
        {"// a comment\n4", 4},
        {"var f = function () { return 5; }; f()", 5},
        {"for (var i = 0, n = 0; i < 3; ++i) { n += i }", 3},
    };
    ExpressionEngine engine(1000);
    const Scene scene;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].expression);
        const QString path = QStringLiteral("statements%1").arg(i);
        EXPECT_EQ(evaluateScalar(engine, scene, QString::fromLatin1(cases[i].expression), path),
                  QVariant(cases[i].expected));
        EXPECT_EQ(errorOf(engine, path), QString());
    }
}

TEST(ExpressionEngine, ErrorsNameTheLineOfTheExpression)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    struct Case
    {
        const char* expression;
        const char* kind;
        int line;
    };
    // Each recorded error must start with the kind and end with " (line N)". Lines count from 1 at
    // the start of the user's text, including lines inside the block handled by the eval form.
    const Case cases[] = {
        {"1 +", "SyntaxError", 1},
        {"(1 + ]) * 2", "SyntaxError", 1},
        {"var a = 1;\nvar b = ;", "SyntaxError", 2},
        {"var a = 1;\nnull.x", "TypeError", 2},
        {"undefinedName * 2", "ReferenceError", 1},
        // The eval form counts lines from the expression's start too.
        {"if (true) {\n\n  null.x }", "TypeError", 3},
        {"throw new RangeError('mine')", "RangeError: mine", 1},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.expression);
        const QString path = QStringLiteral("error%1").arg(i);
        EXPECT_EQ(evaluateScalar(engine, scene, QString::fromLatin1(c.expression), path), QVariant(-1.0));
        const QString error = errorOf(engine, path);
        EXPECT_TRUE(error.startsWith(QLatin1StringView(c.kind))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral(" (line %1)").arg(c.line))) << error.toStdString();
    }

    // A thrown value that is not an error object fails the evaluation as well, without a line.
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("throw 5"), QStringLiteral("thrown")), QVariant(-1.0));
    EXPECT_EQ(errorOf(engine, QStringLiteral("thrown")), QStringLiteral("5"));
}

TEST(ExpressionEngine, SyntaxErrorsArePlacedInTheUsersOwnText)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    struct Case
    {
        const char* expression;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"foo(1", "SyntaxError: Unexpected end of the expression: the `(' at column 4 is not closed", 1},
        {"var a = 1;\n  Math.max(2, 3",
         "SyntaxError: Unexpected end of the expression: the `(' at column 11 is not closed", 2},
        {"x = [1, 2", "SyntaxError: Unexpected end of the expression: the `[' at column 5 is not closed", 1},
        {"if (time > 1) {\n  5", "SyntaxError: Unexpected end of the expression: the `{' at column 15 is not closed",
         1},
        {"`at ${time", "SyntaxError: Unexpected end of the expression: the `${' at column 5 is not closed", 1},
        {"1 +", "SyntaxError: Unexpected end of the expression", 1},
        {"'abc", "SyntaxError: Unterminated string starting at column 1", 1},
        {"var a = 1;\nvar s = \"abc\ndef\"", "SyntaxError: Unterminated string starting at column 9", 2},
        {"`abc", "SyntaxError: Unterminated template literal starting at column 1", 1},
        {"`a ${time} b", "SyntaxError: Unterminated template literal starting at column 1", 1},
        {"1 /* note", "SyntaxError: Unterminated comment starting at column 3", 1},
        {"1 + 2 }", "SyntaxError: Unexpected token `}' at column 7", 1},
        {"var a = 1;\n  a; } a", "SyntaxError: Unexpected token `}' at column 6", 2},
        {"(1 + ]) * 2", "SyntaxError: Unexpected token `]' at column 6", 1},
        // A bracket left open at the end does not hide the engine's earlier finding.
        {"var b = ;\nfoo(1", "SyntaxError: Unexpected token `;'", 1},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const QString source = QString::fromLatin1(c.expression);
        SCOPED_TRACE(c.expression);
        const qv::render::SyntaxCheck check = engine.checkSyntax(source);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.message, QString::fromLatin1(c.message));
        EXPECT_EQ(check.line, c.line);
        // The wrapper's closing characters are never named unless the user typed them.
        for (const char* wrapper : {"`}'", "`)'"}) {
            if (!source.contains(QChar::fromLatin1(wrapper[1]))) {
                EXPECT_FALSE(check.message.contains(QLatin1StringView(wrapper))) << check.message.toStdString();
            }
        }

        // An evaluation records the same place.
        const QString path = QStringLiteral("placed%1").arg(i);
        EXPECT_EQ(evaluateScalar(engine, scene, source, path), QVariant(-1.0));
        // An evaluation records exactly the syntax check's message with " (line N)" appended.
        EXPECT_EQ(errorOf(engine, path), QStringLiteral("%1 (line %2)").arg(check.message).arg(c.line));
    }
}

TEST(ExpressionEngine, CheckSyntaxCompilesWithoutRunning)
{
    ExpressionEngine engine(1000);
    for (const char* source : {"", "   \n", "value * 2", "var x = 1;\nx", "while (true) {}"}) {
        SCOPED_TRACE(source);
        const qv::render::SyntaxCheck check = engine.checkSyntax(QString::fromLatin1(source));
        EXPECT_TRUE(check.ok);
        EXPECT_EQ(check.message, QString());
        EXPECT_EQ(check.line, 0);
    }

    const qv::render::SyntaxCheck first = engine.checkSyntax(QStringLiteral("1 +"));
    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(first.message.startsWith(QStringLiteral("SyntaxError"))) << first.message.toStdString();
    EXPECT_EQ(first.line, 1);
    const qv::render::SyntaxCheck second = engine.checkSyntax(QStringLiteral("var a = 1;\n\nvar b = ;"));
    EXPECT_FALSE(second.ok);
    // A blank second line still counts, so the error on the third line reports 3.
    EXPECT_EQ(second.line, 3);
}

TEST(ExpressionEngine, EndlessScriptsAreStoppedAtTheTimeLimit)
{
    ExpressionEngine engine(200);
    const Scene scene;
    // The first evaluation on a thread loads the library; keep that out of the measurement.
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("1"), QStringLiteral("warm")), QVariant(1.0));

    const char* const endless[] = {
        "while (true) {}",
        "for (;;) { try { for (;;) {} } catch (e) {} }",
        "for (;;) { try { for (;;) {} } finally { continue; } }",
        "var a = []; for (;;) a.push([1, 2, 3, 4]);",
        "var s = ''; for (;;) s += 'xxxxxxxx';",
    };
    for (int i = 0; i < int(std::size(endless)); ++i) {
        SCOPED_TRACE(endless[i]);
        const QString path = QStringLiteral("endless%1").arg(i);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(evaluateScalar(engine, scene, QString::fromLatin1(endless[i]), path), QVariant(-1.0));
        // A wall-clock bound of five times the 200 ms limit. Each script must be stopped near the
        // limit, including loops that catch or finally-continue around the inner loop and loops
        // that keep allocating.
        EXPECT_LT(timer.elapsed(), 1000);
        EXPECT_EQ(errorOf(engine, path), timeoutText(200));

        // The next evaluation on this thread runs normally.
        const QString next = QStringLiteral("next%1").arg(i);
        // A fresh path at time 0, so 42 comes from running the script, not from the cache.
        EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("6 * 7"), next), QVariant(42.0));
        EXPECT_EQ(errorOf(engine, next), QString());
    }

    // The message names the limit in force when it is built.
    engine.setTimeLimit(0);
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("while (true) {}"), QStringLiteral("floor")),
              QVariant(-1.0));
    EXPECT_EQ(errorOf(engine, QStringLiteral("floor")), timeoutText(10));
}

// Each input tries to close brackets or a comment around the user's text and then loop. The
// expected result is a SyntaxError from both evaluate and checkSyntax, not the timeout message.
TEST(ExpressionEngine, SourceTextCannotRunAtCompileTime)
{
    // Had any of them run, it would have looped until the limit stopped it, and reported that instead.
    ExpressionEngine engine(1000);
    const Scene scene;
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("1"), QStringLiteral("warm")), QVariant(1.0));

    const QString escapes[] = {
        QStringLiteral("}); while(true){} (function(){"),
        QStringLiteral("}); for(;;){} (function(){"),
        QStringLiteral("\n}}}}); while(true){} (function(){{{{"),
        QStringLiteral("*/ while(true){} /*"),
    };
    for (int i = 0; i < int(std::size(escapes)); ++i) {
        SCOPED_TRACE(escapes[i].toStdString());
        const QString path = QStringLiteral("escape%1").arg(i);
        EXPECT_EQ(evaluateScalar(engine, scene, escapes[i], path), QVariant(-1.0));
        const QString error = errorOf(engine, path);
        EXPECT_TRUE(error.startsWith(QStringLiteral("SyntaxError"))) << error.toStdString();
        const qv::render::SyntaxCheck check = engine.checkSyntax(escapes[i]);
        EXPECT_FALSE(check.ok);
        EXPECT_TRUE(check.message.startsWith(QStringLiteral("SyntaxError"))) << check.message.toStdString();
    }
}

// Same path and time give the cached value even for Math.random. A different time or a different
// path runs the script again.
TEST(ExpressionEngine, OnePropertyAtOneTimeRunsOnce)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    const QString random = QStringLiteral("Math.random()");
    const QVariant first = evaluateScalar(engine, scene, random, QStringLiteral("random"), 1.0);
    EXPECT_EQ(evaluateScalar(engine, scene, random, QStringLiteral("random"), 1.0), first);
    EXPECT_NE(evaluateScalar(engine, scene, random, QStringLiteral("random"), 2.0), first);
    EXPECT_NE(evaluateScalar(engine, scene, random, QStringLiteral("other"), 1.0), first);

    // A failure is cached with its errors: after clearErrors the second call records the first call's text again.
    const QString failing = QStringLiteral("throw new Error('run ' + Math.random())");
    // The error is recorded here, then cleared. The second call is a cache hit, so it records the
    // first run's text again instead of a new random one.
    evaluateScalar(engine, scene, failing, QStringLiteral("failing"), 1.0);
    const Errors recorded = engine.errors();
    ASSERT_TRUE(errorOf(engine, QStringLiteral("failing")).startsWith(QStringLiteral("Error: run ")));
    engine.clearErrors();
    evaluateScalar(engine, scene, failing, QStringLiteral("failing"), 1.0);
    EXPECT_EQ(errorOf(engine, QStringLiteral("failing")), recorded.value(PropertyRef{1, 2, QStringLiteral("failing")}));

    // Another project state starts a new cache.
    const Scene later;
    // A second Scene is a different snapshot, so the cache lookup misses and the script runs
    // afresh.
    EXPECT_NE(evaluateScalar(engine, later, random, QStringLiteral("random"), 1.0), first);
}

TEST(ExpressionEngine, ThreadsEvaluateOnOneEngineAtOnce)
{
    // Generous, so that ordinary scripts never time out on a loaded machine; the endless one still ends.
    ExpressionEngine engine(2000);
    const Scene scene;
    // Eight threads each evaluate 40 properties on the same engine while thread 0 also hits the
    // time limit once.
    constexpr int kThreads = 8;
    constexpr int kProperties = 40;
    std::vector<std::future<std::pair<int, Errors>>> results;
    for (int t = 0; t < kThreads; ++t) {
        results.push_back(std::async(std::launch::async, [&engine, &scene, t] {
            int correct = 0;
            for (int i = 0; i < kProperties; ++i) {
                // Thread 0 also runs an endless script; the watchdog must stop that one only.
                if (t == 0 && i == kProperties / 2)
                    evaluateScalar(engine, scene, QStringLiteral("while (true) {}"), QStringLiteral("endless"));
                const QString expression =
                    QStringLiteral("var s = 0; for (var i = 0; i < 1000; ++i) s += i; s + %1").arg(t * 1000 + i);
                const QVariant value = evaluateScalar(engine, scene, expression, QStringLiteral("p%1").arg(i), t);
                correct += value == QVariant(499500.0 + t * 1000 + i);
            }
            // takeErrors runs on the worker thread, so it returns only that thread's errors.
            // Thread 0 must see exactly the one timeout and the others nothing.
            return std::pair(correct, engine.takeErrors());
        }));
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const auto [correct, errors] = results[t].get();
        EXPECT_EQ(correct, kProperties);
        if (t == 0)
            EXPECT_EQ(errors, (Errors{{PropertyRef{1, 2, QStringLiteral("endless")}, timeoutText(2000)}}));
        else
            EXPECT_TRUE(errors.isEmpty());
    }
}

TEST(ExpressionEngine, WorkersOutliveTheirEngine)
{
    const Scene scene;
    auto engine = std::make_unique<ExpressionEngine>(1000);
    constexpr int kWorkers = 4;
    // A shared_future lets all four workers wait for the same successor pointer.
    std::promise<ExpressionEngine*> successor;
    std::shared_future<ExpressionEngine*> successorReady = successor.get_future().share();
    std::atomic<int> evaluated{0};
    std::vector<std::future<bool>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::async(std::launch::async, [&, w] {
            bool ok = evaluateScalar(*engine, scene, QStringLiteral("%1 + 1").arg(w), QStringLiteral("w")) ==
                      QVariant(w + 1.0);
            ++evaluated;
            // The first engine is destroyed meanwhile; this thread's state of it goes when the next one is made.
            ExpressionEngine* next = successorReady.get();
            ok &=
                evaluateScalar(*next, scene, QStringLiteral("%1 + 2").arg(w), QStringLiteral("w")) == QVariant(w + 2.0);
            return ok;
        }));
    }
    // Busy-waits until every worker has finished with the first engine, so none is using it when
    // it is destroyed.
    while (evaluated.load() < kWorkers)
        std::this_thread::yield();
    engine.reset();
    auto next = std::make_unique<ExpressionEngine>(1000);
    successor.set_value(next.get());
    for (auto& worker : workers)
        EXPECT_TRUE(worker.get());
    // The main thread, which also never evaluated on the first engine, can use the successor as
    // well.
    EXPECT_EQ(evaluateScalar(*next, scene, QStringLiteral("3"), QStringLiteral("main")), QVariant(3.0));
}

TEST(ExpressionEngine, BuiltInsCannotBeChangedForLaterEvaluations)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    const QString tamper = QStringLiteral("Array.prototype.x = 1; Object.prototype.y = 1; Math.max = null; "
                                          "Math = null; JSON = null; eval = null; Function = null; "
                                          "String.prototype.trim = null; 0");
    // Every assignment runs without error, which is why the result is 0; the built-ins are back in
    // place for the next evaluation.
    EXPECT_EQ(evaluateScalar(engine, scene, tamper, QStringLiteral("tamper")), QVariant(0.0));
    // Defining a property on Array.prototype fails with a TypeError, so this evaluation gives -1
    // instead of 1.
    EXPECT_EQ(evaluateScalar(engine, scene,
                             QStringLiteral("Object.defineProperty(Array.prototype, 'z', { value: 1 }); 1"),
                             QStringLiteral("define")),
              QVariant(-1.0));
    EXPECT_TRUE(errorOf(engine, QStringLiteral("define")).startsWith(QStringLiteral("TypeError")));

    // Returns 1 only if every tampered name has its original behaviour and no added property is
    // visible.
    const QString check = QStringLiteral(
        "[].x === undefined && ({}).y === undefined && Math.max(1, 2) === 2 && JSON.parse('[3]')[0] === 3 && "
        "typeof eval === 'function' && ' a '.trim() === 'a' ? 1 : 0");
    EXPECT_EQ(evaluateScalar(engine, scene, check, QStringLiteral("check")), QVariant(1.0));
    // Compiling (the Function constructor) and the eval form still work.
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("if (true) { 9 }"), QStringLiteral("eval")), QVariant(9.0));
}

TEST(ExpressionEngine, LibraryGlobalsAreReadOnly)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    // Assigning to the library's globals does not fail the evaluation. The next one still calls
    // the original add and linear and records no error.
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("add = 1; linear = null; __run = null; 0"),
                             QStringLiteral("tamper")),
              QVariant(0.0));
    EXPECT_EQ(
        evaluateScalar(engine, scene, QStringLiteral("add(2, 3) + linear(0.5, 0, 1, 0, 10)"), QStringLiteral("check")),
        QVariant(10.0));
    EXPECT_EQ(errorOf(engine, QStringLiteral("check")), QString());
}

TEST(ExpressionEngine, RunawayAllocationEndsInAnError)
{
    // Generous: building the nested array must not time out on a loaded machine.
    ExpressionEngine engine(30000);
    const Scene scene;
    // Unbounded recursion, lengths of 2 ** 32 or more, repeat(Infinity) and a stringify of a
    // 100000-deep array must each fail with a RangeError. Afterwards the engine still computes 1 +
    // 1.
    const char* const sources[] = {
        "(function f() { return f() + 1; })()",
        "new Array(2 ** 32)",
        "var a = []; a.length = 2 ** 32",
        "'x'.repeat(Infinity)",
        "var o = []; for (var i = 0; i < 100000; ++i) o = [o]; JSON.stringify(o).length",
    };
    for (int i = 0; i < int(std::size(sources)); ++i) {
        SCOPED_TRACE(sources[i]);
        const QString path = QStringLiteral("alloc%1").arg(i);
        EXPECT_EQ(evaluateScalar(engine, scene, QString::fromLatin1(sources[i]), path), QVariant(-1.0));
        EXPECT_TRUE(errorOf(engine, path).startsWith(QStringLiteral("RangeError")))
            << errorOf(engine, path).toStdString();
    }
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("1 + 1"), QStringLiteral("after")), QVariant(2.0));
}

// What a project from a stranger may carry. Built-ins that would allocate or walk past their caps refuse at once; the
// rest are stopped by the limit. Either way the evaluation ends in an ordinary error well within twice the limit
// (checked very generously) and the engine goes on. Several of these took the process down or held it for minutes.
TEST(ExpressionEngine, HostileExpressionsEndInAnErrorWithinTheLimit)
{
    ExpressionEngine engine(200);
    const Scene scene;
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("1"), QStringLiteral("warm")), QVariant(1.0));

    struct Case
    {
        const char* source;
        // Refused before the work starts; otherwise any error, usually the time limit's.
        bool rangeError;
    };
    // rangeError marks the built-ins that refuse such sizes before any work. The rest must end in
    // some error, usually the time limit; a slow sort comparator and doubling strings are among
    // them.
    const Case cases[] = {
        {"new Array(1e9).fill(0)", true},
        {"new Array(1e8).fill(0).length", true},
        {"'x'.repeat(2 ** 30).length", true},
        {"'x'.repeat(2 ** 28)", true},
        {"new Array(2 ** 28)", true},
        {"Array(2 ** 28)", true},
        {"[].constructor(2 ** 28)", true},
        {"Array.from({length: 1e9})", true},
        {"var o = []; for (var i = 0; i < 1e7; ++i) o = [o]; String(o).length", false},
        {"var a = []; for (var i = 0; i < 1000; ++i) a.push(i); "
         "a.sort(function (x, y) { for (var j = 0; j < 1e5; ++j); return y - x; }).length",
         false},
        {"var a = []; a.length = 2 ** 32 - 1; a.indexOf(1)", true},
        {"var a = []; a.length = 2 ** 24; a.push(1)", true},
        {"var a = []; a.length = 2 ** 24; a.splice(0, 0, 1).length", true},
        {"[1].concat(new Array(2 ** 21)).length", true},
        {"var a = []; a.length = 2 ** 24; a.join('xx').length", true},
        {"'x'.padStart(2 ** 30).length", true},
        {"'x'.padEnd(2 ** 30).length", true},
        {"new ArrayBuffer(2 ** 31).byteLength", true},
        {"new SharedArrayBuffer(2 ** 31).byteLength", true},
        {"new Float64Array(2 ** 28).length", true},
        {"new Uint8Array({length: 2 ** 30}).length", true},
        {"JSON.stringify(new Array(2 ** 24)).length", true},
        {"JSON.parse('[' + '0,'.repeat(2 ** 20) + '0]').length", false},
        {"var s = 'x'; for (;;) s += s;", false},
        {"var s = 'x'; for (var i = 0; i < 40; ++i) s = s + s; s.length", false},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].source);
        const QString path = QStringLiteral("hostile%1").arg(i);
        // Measured per case on this thread only, so other threads' load does not count.
        const qint64 cpuBefore = hostileThreadCpuMs();
        EXPECT_EQ(evaluateScalar(engine, scene, QString::fromLatin1(cases[i].source), path), QVariant(-1.0));
        // The thread's own processor time, ten times the limit: a built-in that cannot be interrupted (a long
        // JSON.parse) finishes its step first, and on a loaded machine its wall time says more about the load than
        // about the engine. The faults this guards against held the processor for seconds to minutes.
        EXPECT_LT(hostileThreadCpuMs() - cpuBefore, 2000);
        const QString error = errorOf(engine, path);
        // A refusal starts with RangeError. For the other cases any non-empty error text is
        // accepted.
        if (cases[i].rangeError)
            EXPECT_TRUE(error.startsWith(QStringLiteral("RangeError"))) << error.toStdString();
        else
            EXPECT_FALSE(error.isEmpty());

        const QString next = QStringLiteral("next%1").arg(i);
        // The engine must still evaluate normally after each case.
        EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("6 * 7"), next), QVariant(42.0));
    }
}

// The guarded built-ins still do their ordinary work below the caps.
TEST(ExpressionEngine, GuardedBuiltInsKeepTheirBehaviour)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    // Each check uses the guarded built-ins at ordinary sizes. For example, the default sort
    // compares as strings and puts undefined last, giving '1,10,2,3,'. The Array constructor keeps
    // its identity, name and subclassing, and JSON keeps its replacer and indent forms.
    const char* const checks[] = {
        "new Array(3).fill(7).join('') === '777' && Array(2).length === 2 && new Array(1, 2).length === 2",
        "[].constructor === Array && [] instanceof Array && Array.isArray(Array.of(1, 2)) && Array.name === 'Array'",
        "Array.from('abc').join('-') === 'a-b-c' && Array.from({length: 2}, function (v, i) { return i; })[1] === 1",
        "[3, undefined, 1, 10, 2].sort().join() === '1,10,2,3,' && [3, 1, 2].sort(function (a, b) { return b - a; })"
        ".join() === '3,2,1'",
        "[1, 2].concat([3], 4).length === 4 && [1, 2, 3].splice(1).length === 2 && [1, 2, 1].lastIndexOf(1) === 2",
        "[1, 2, 3].reduce(function (a, b) { return a + b; }) === 6 && [[1], [2, [3]]].join() === '1,2,3'",
        "'ab'.repeat(2) === 'abab' && 'a'.padStart(3, '-') === '--a' && 'a'.padEnd(2) === 'a ' && "
        "'ab'.concat('c', 1) === 'abc1' && 'a,b'.split(',').length === 2",
        "new Float32Array(4).length === 4 && new Float32Array(3).constructor === Float32Array && "
        "new Uint8Array(new ArrayBuffer(8), 2).length === 6 && Uint8Array.from([1, 2])[1] === 2 && "
        "new ArrayBuffer(16).byteLength === 16",
        "(function () { class X extends Array {} var x = new X(3); return x instanceof X && x.length === 3; })()",
        "JSON.parse('{\"a\": [1, 2]}').a[1] === 2 && JSON.stringify({b: 1, a: [1, {a: 2, c: 3}], c: 2}, ['c', 'a']) "
        "=== '{\"c\":2,\"a\":[1,{\"c\":3,\"a\":2}]}'",
        "JSON.stringify({a: [1]}, null, 1) === '{\\n \"a\": [\\n  1\\n ]\\n}' && "
        "JSON.stringify({a: 1}, function (k, v) { return typeof v === 'number' ? v * 2 : v; }) === '{\"a\":2}'",
    };
    for (int i = 0; i < int(std::size(checks)); ++i) {
        SCOPED_TRACE(checks[i]);
        const QString path = QStringLiteral("check%1").arg(i);
        // Wrapped as "(check) ? 1 : 0", so a false check gives 0 and a thrown error gives -1.
        EXPECT_EQ(
            evaluateScalar(engine, scene, QStringLiteral("(%1) ? 1 : 0").arg(QString::fromLatin1(checks[i])), path),
            QVariant(1.0));
        EXPECT_EQ(errorOf(engine, path), QString());
    }

    // A refusal names the expression's line, as the engine's own errors do.
    evaluateScalar(engine, scene, QStringLiteral("var a = 1;\n'x'.repeat(2 ** 30)"), QStringLiteral("refused"));
    EXPECT_EQ(errorOf(engine, QStringLiteral("refused")), QStringLiteral("RangeError: Invalid string length (line 2)"));
}

// Whatever a script assigns to an undeclared name lives until its evaluation ends, so a value never depends on what
// ran before it on the thread.
TEST(ExpressionEngine, EvaluationsLeaveNoGlobalsBehind)
{
    ExpressionEngine engine(1000);
    const Scene scene;
    // Within one evaluation an undeclared assignment, a property set on this, and one made inside
    // a nested function all see each other: 9 + 1 = 10.
    EXPECT_EQ(evaluateScalar(engine, scene,
                             QStringLiteral("leaked = 9; this.other = 1; (function () { inner = leaked + other; })(); "
                                            "inner"),
                             QStringLiteral("set")),
              QVariant(10.0));
    const QString probe =
        QStringLiteral("typeof leaked + typeof other + typeof inner === 'undefined'.repeat(3) ? 1 : 0");
    EXPECT_EQ(evaluateScalar(engine, scene, probe, QStringLiteral("probe")), QVariant(1.0));

    const QString counter = QStringLiteral("typeof n === 'undefined' ? (n = 1) : ++n");
    // Each run uses a different time, so the script really runs, and it gives 1 every time because
    // n never carries over.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(evaluateScalar(engine, scene, counter, QStringLiteral("counter"), i), QVariant(1.0));

    // The global object itself takes nothing new and keeps its prototype, whatever a script tries.
    const char* const tampering[] = {
        "Object.defineProperty(this, 'k', {value: 1})",
        "this.k = 1",
        "Object.setPrototypeOf(this, null)",
        "Object.setPrototypeOf(Object.getPrototypeOf(this), null)",
        "Object.preventExtensions(Object.getPrototypeOf(this))",
        "Object.defineProperty(Object.getPrototypeOf(this), 'k', {value: 1})",
        "(0, eval)('var k = 1')",
        "new Function('k = 1')()",
    };
    const QString after = QStringLiteral("typeof k === 'undefined' && Object.getPrototypeOf(this) !== null && "
                                         "'toString' in this ? (later = 2, later) : 0");
    for (int i = 0; i < int(std::size(tampering)); ++i) {
        SCOPED_TRACE(tampering[i]);
        evaluateScalar(engine, scene,
                       QStringLiteral("try { %1 } catch (e) {} 1").arg(QString::fromLatin1(tampering[i])),
                       QStringLiteral("tamper%1").arg(i));
        EXPECT_EQ(evaluateScalar(engine, scene, after, QStringLiteral("after%1").arg(i)), QVariant(2.0));
    }
    // Tampering was wrapped in try, and no after-check failed, so nothing was recorded.
    EXPECT_EQ(engine.errors(), Errors());

    // Nested evaluations start clean too, and hand their caller's globals back unchanged.
    const Chain chain({QStringLiteral("shared = 5; var r = thisComp.layer('L2').rotation; r + shared"),
                       QStringLiteral("typeof shared === 'undefined' ? (shared = 1) : 100")});
    EXPECT_EQ(chain.rotation(engine, 0), QVariant(6.0));
    EXPECT_EQ(engine.errors(), Errors());
}

// The same expression at the same time gives the same value on every thread, whatever each thread ran before.
TEST(ExpressionEngine, ValuesDoNotDependOnTheThreadsHistory)
{
    ExpressionEngine engine(2000);
    const Scene scene;
    // On first use n is time + 1; a leftover n would be multiplied by 10 instead.
    const QString counter = QStringLiteral("typeof n === 'undefined' ? (n = time + 1) : (n = n * 10)");
    std::vector<std::future<QVariant>> results;
    for (int t = 0; t < 8; ++t) {
        results.push_back(std::async(std::launch::async, [&engine, &scene, &counter, t] {
            // Thread t first runs the counter t times at times 1..t on other paths, so each thread
            // ends with a different history.
            for (int i = 0; i < t; ++i)
                evaluateScalar(engine, scene, counter, QStringLiteral("before%1").arg(i), i + 1);
            // At time 0 the result is 1 only if nothing from the earlier runs remains; every
            // thread expects 1.
            return evaluateScalar(engine, scene, counter, QStringLiteral("counter"), 0.0);
        }));
    }
    for (auto& result : results)
        EXPECT_EQ(result.get(), QVariant(1.0));
}

// The engine's own conversions of nested arrays recurse without a stack check; without a guard an array nested this
// deep takes the process down. The limit is generous so that building the array never times out on a busy machine.
TEST(ExpressionEngine, DeeplyNestedArraysEndInAnError)
{
    // A limit of 60 seconds, so building the 200000-deep array ends in the conversion's
    // RangeError, not in a timeout.
    ExpressionEngine engine(60000);
    const Scene scene;
    const char* const conversions[] = {"String(o)", "o.join()", "('' + o)", "o.toLocaleString()"};
    for (int i = 0; i < int(std::size(conversions)); ++i) {
        SCOPED_TRACE(conversions[i]);
        const QString path = QStringLiteral("nested%1").arg(i);
        const QString source =
            QStringLiteral("var o = []; for (var i = 0; i < 200000; ++i) o = [o]; %1.length").arg(conversions[i]);
        EXPECT_EQ(evaluateScalar(engine, scene, source, path), QVariant(-1.0));
        EXPECT_TRUE(errorOf(engine, path).startsWith(QStringLiteral("RangeError")))
            << errorOf(engine, path).toStdString();
    }
    // Ordinary nesting still converts: the join gives "1,2", whose length is 3.
    EXPECT_EQ(evaluateScalar(engine, scene, QStringLiteral("[[1], [2]].join().length"), QStringLiteral("after")),
              QVariant(3.0));
    EXPECT_EQ(errorOf(engine, QStringLiteral("after")), QString());
}

TEST(ExpressionEngine, ExpressionsReadTheirKeyframedValue)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    qv::model::Layer layer = qv::test::makeTestLayer(qv::model::LayerTypeNull, 11, 0, QStringLiteral("L1"));
    Property* rotation = layer.property(QStringLiteral("transform.rotation"));
    qv::model::Keyframe from;
    from.t = 0.0;
    from.v = 10.0;
    qv::model::Keyframe to;
    to.t = 1.0;
    to.v = 30.0;
    // Keyframes at 0 and 1 with values 10 and 30. At time 0.5 the expected 40 is twice 20, the
    // value midway between them.
    rotation->setKeyframes({from, to});
    rotation->expression = QStringLiteral("value * 2");
    builder.addLayer(1, layer);
    const qv::model::ProjectSnapshot snapshot = builder.snapshot();

    ExpressionEngine engine(1000);
    const qv::model::EvalContext context(snapshot, 1, 0.5, &engine);
    EXPECT_EQ(context.value(*snapshot.compositionById(1)->layers.first(), QStringLiteral("transform.rotation")),
              QVariant(40.0));
    EXPECT_TRUE(engine.errors().isEmpty());
}

TEST(ExpressionEngine, ACycleGivesTheStaticValueToTheReader)
{
    const Chain chain(
        {QStringLiteral("thisComp.layer('L2').rotation + 1"), QStringLiteral("thisComp.layer('L1').rotation + 100")});
    ExpressionEngine engine(1000);
    // L1 reads L2, whose read of L1 would re-enter L1: it gets L1's static 10, so L2 = 110 and L1 = 111.
    EXPECT_EQ(chain.rotation(engine, 0), QVariant(111.0));
    // Only one error is recorded, and it is under L1, the property whose evaluation was
    // re-entered.
    EXPECT_EQ(
        engine.errors(),
        (Errors{{Chain::rotationOf(0), QStringLiteral("cyclic reference: the expression depends on its own result")}}));
}

TEST(ExpressionEngine, NestingStopsAtFortyEvaluations)
{
    QStringList expressions;
    // Layer Li reads L(i + 1). The 41st layer names an L42 that the chain does not have, but its
    // expression is never run because nesting stops first.
    for (int i = 1; i <= 41; ++i)
        expressions.append(QStringLiteral("thisComp.layer('L%1').rotation + 1").arg(i + 1));
    const Chain chain(expressions);
    ExpressionEngine engine(1000);
    // The 41st gives its static value (410) back; each of the 40 above it adds one.
    EXPECT_EQ(chain.rotation(engine, 0), QVariant(450.0));
    // The single error sits on index 40, layer id 51 (L41), the evaluation that was refused.
    EXPECT_EQ(engine.errors(), (Errors{{Chain::rotationOf(40), QStringLiteral("expressions are nested too deeply")}}));
}
