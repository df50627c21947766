/*
 * Checks ExpressionEngine's time limit, its pass-through of static values and its table of errors
 * keyed by PropertyRef. The table is read with errors(), which leaves it as it is, and with
 * takeErrors(), which returns it and empties it; addErrors() merges entries in and clearErrors()
 * drops them. The tests that involve threads order each step between the main thread and a worker,
 * through onOtherThread or a pair of promises. They show that every thread and every engine sees a
 * table of its own, and that a destroyed engine's entries never reach a later engine.
 */
#include "render/expressions/expression_engine.h"

#include "support/qt_printers.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

using qv::model::PropertyRef;
using qv::render::ExpressionEngine;
using Errors = QHash<PropertyRef, QString>;

namespace {

// kNested has the same path as kOpacity but different numbers, so the error table keeps the two as
// separate keys.
const PropertyRef kOpacity{1, 2, QStringLiteral("transform/opacity")};
const PropertyRef kPosition{1, 2, QStringLiteral("transform/position")};
const PropertyRef kNested{7, 3, QStringLiteral("transform/opacity")};

// Runs fn on a fresh thread and returns what it returned.
template <typename Fn> auto onOtherThread(Fn fn)
{
    // The packaged_task stores fn's result, or its exception, in the future. Joining before get()
    // means get() never waits, and an exception thrown by fn is rethrown on the calling thread.
    std::packaged_task<std::invoke_result_t<Fn>()> task(std::move(fn));
    auto result = task.get_future();
    std::thread(std::move(task)).join();
    return result.get();
}

} // namespace

TEST(ExpressionEngine, TimeLimitIsAtLeastTenMilliseconds)
{
    struct Case
    {
        int given;
        int expected;
    };
    // Values below 10 (9, 0, -5) rise to 10, while 10 and above are kept as given.
    for (const Case& c : {Case{1000, 1000}, Case{200, 200}, Case{10, 10}, Case{9, 10}, Case{0, 10}, Case{-5, 10}}) {
        SCOPED_TRACE(c.given);
        ExpressionEngine engine(c.given);
        EXPECT_EQ(engine.timeLimit(), c.expected);
        // Moving to another value first means the second call really changes the limit, so the
        // setter's clamp is tested as well as the constructor's.
        engine.setTimeLimit(500);
        engine.setTimeLimit(c.given);
        EXPECT_EQ(engine.timeLimit(), c.expected);
    }
}

TEST(ExpressionEngine, EvaluateGivesTheStaticValueBack)
{
    ExpressionEngine engine(1000);
    // The context carries no property, so evaluate returns the value it is given. An invalid
    // QVariant stays invalid, and none of these calls records an error.
    qv::model::ExpressionContext context;
    context.path = kPosition.path;
    context.time = 2.5;
    context.evaluator = &engine;

    EXPECT_EQ(engine.evaluate(context, QVariant(QPointF(3, 4))), QVariant(QPointF(3, 4)));
    EXPECT_EQ(engine.evaluate(context, QVariant(0.75)), QVariant(0.75));
    EXPECT_FALSE(engine.evaluate(context, QVariant()).isValid());
    EXPECT_TRUE(engine.errors().isEmpty());
}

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

    // takeErrors hands back the merged table and leaves it empty, as the next line checks.
    EXPECT_EQ(engine.takeErrors(), expected);
    EXPECT_TRUE(engine.errors().isEmpty());

    engine.addErrors({{kOpacity, QStringLiteral("again")}});
    // clearErrors also drops an entry that was added after the last take.
    engine.clearErrors();
    EXPECT_TRUE(engine.errors().isEmpty());
    EXPECT_TRUE(engine.takeErrors().isEmpty());
}

TEST(ExpressionEngine, EachThreadHasItsOwnTable)
{
    ExpressionEngine engine(1000);
    engine.addErrors({{kOpacity, QStringLiteral("main thread")}});

    // The worker's first read is empty even though the main thread has an entry, so each thread
    // begins with a table of its own.
    const auto [seenAtStart, taken] = onOtherThread([&engine] {
        const Errors atStart = engine.errors();
        engine.addErrors({{kPosition, QStringLiteral("worker")}});
        // Clearing and taking on this thread leave the main thread's table alone.
        engine.clearErrors();
        engine.addErrors({{kNested, QStringLiteral("worker")}});
        return std::pair(atStart, engine.takeErrors());
    });

    EXPECT_TRUE(seenAtStart.isEmpty());
    EXPECT_EQ(taken, (Errors{{kNested, QStringLiteral("worker")}}));
    // The worker's add, clear and take left the main thread's single entry untouched.
    EXPECT_EQ(engine.errors(), (Errors{{kOpacity, QStringLiteral("main thread")}}));
}

TEST(ExpressionEngine, EnginesDoNotShareTables)
{
    ExpressionEngine first(1000);
    // The two engines also have different limits, and each keeps its own.
    ExpressionEngine second(200);
    first.addErrors({{kOpacity, QStringLiteral("first")}});
    second.addErrors({{kPosition, QStringLiteral("second")}});

    EXPECT_EQ(first.errors(), (Errors{{kOpacity, QStringLiteral("first")}}));
    EXPECT_EQ(second.takeErrors(), (Errors{{kPosition, QStringLiteral("second")}}));
    EXPECT_EQ(first.errors().size(), 1);
    EXPECT_EQ(first.timeLimit(), 1000);
    EXPECT_EQ(second.timeLimit(), 200);
}

TEST(ExpressionEngine, DestroyedEngineLeavesNothingForItsSuccessor)
{
    // On this thread: a new engine, possibly at the old one's address, starts with an empty table.
    auto engine = std::make_unique<ExpressionEngine>(1000);
    engine->addErrors({{kOpacity, QStringLiteral("old")}});
    // The engine is destroyed with an entry still pending on this thread.
    engine.reset();
    engine = std::make_unique<ExpressionEngine>(1000);
    EXPECT_TRUE(engine->errors().isEmpty());

    // On a worker that outlives the engine: its stale table is never reached again, and using a
    // new engine there (which drops the stale state) and ending the thread are safe.
    std::promise<void> added;
    // The first promise signals that the worker has written into the old engine. The second passes
    // the worker the replacement, which exists only after the old engine has been destroyed.
    std::promise<ExpressionEngine*> replaced;
    std::thread worker([&] {
        engine->addErrors({{kOpacity, QStringLiteral("worker")}});
        added.set_value();
        ExpressionEngine* successor = replaced.get_future().get();
        EXPECT_TRUE(successor->errors().isEmpty());
        successor->addErrors({{kPosition, QStringLiteral("successor")}});
        EXPECT_EQ(successor->takeErrors(), (Errors{{kPosition, QStringLiteral("successor")}}));
    });
    // Waiting here ensures the worker's entry exists before the engine it belongs to is destroyed.
    added.get_future().wait();
    engine.reset();
    engine = std::make_unique<ExpressionEngine>(1000);
    replaced.set_value(engine.get());
    worker.join();

    // The successor's entry was added and taken on the worker alone, so the main thread's table
    // for the new engine is still empty.
    EXPECT_TRUE(engine->errors().isEmpty());
}
