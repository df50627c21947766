/*
 * These tests check the headless Session: constructing one turns autosave off, call() rejects bad
 * tools and arguments before running anything, and get_composition resolves a composition by id or
 * name. They also check that runUndoStep folds its edits into one undo entry or none, and that
 * batch() groups steps under a single label. Failed or thrown work is rolled back to the earlier
 * snapshot data. Work queued with deferAfterCommit runs after a commit with its progress rescaled.
 * The HeadlessSessionTest fixture supplies the session, call(), load() and project().
 */
#include "headless/descriptions.h"
#include "headless/session.h"
#include "model/project_data.h"
#include "services/settings.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qv::headless::Session;
using qv::test::HeadlessSessionTest;
using qv::test::jsonObject;
using qv::test::jsonValue;

// Autosave is forced on first, so the later false reading can only come from constructing the
// Session.
TEST(HeadlessSession, TurnsAutoSaveOffBeforeTheServicesStart)
{
    qv::test::InProcessEnvironment environment;
    qv::services::settings::setAutosaveEnabled(true);
    ASSERT_TRUE(qv::services::settings::autosaveEnabled());
    Session session;
    EXPECT_FALSE(qv::services::settings::autosaveEnabled());
    EXPECT_NE(session.project(), nullptr);
    EXPECT_EQ(session.batchDepth(), 0);
    // The default render wait limit is 7,200,000 ms, which is 7,200 seconds or two hours.
    EXPECT_EQ(session.renderWaitLimitMs(), 7200000);
    EXPECT_TRUE(session.pendingPath().isEmpty());

    // Already off: the next session leaves the settings file as it is.
    const QString written = qv::test::settingsFileIdentity();
    // A non-empty identity shows the first session left a settings file behind; if it were empty,
    // the equality at the end would hold trivially.
    ASSERT_FALSE(written.isEmpty());
    Session next;
    EXPECT_FALSE(qv::services::settings::autosaveEnabled());
    EXPECT_EQ(qv::test::settingsFileIdentity(), written);
}

// Every case must fail with its exact message and an empty value. A null "begin" counts as
// missing, while an extra key is reported only once the required keys are present. render_frame,
// render_contact_sheet and batch are refused here whatever their arguments.
TEST_F(HeadlessSessionTest, CallChecksArgumentsBeforeAnyTool)
{
    const struct
    {
        const char* tool;
        const char* arguments;
        const char* error;
    } cases[] = {
        {"Render_Video", "{}", "Unknown tool: Render_Video"},
        {"project_info", R"({"x": 1})", "project_info takes no arguments."},
        {"set_work_area", R"({"begin": null})", "set_work_area needs \"begin\". Arguments: comp, begin, end."},
        {"set_work_area", R"({"begin": 1})", "set_work_area needs \"end\". Arguments: comp, begin, end."},
        {"set_work_area", R"({"begin": 1, "end": 2, "when": 3})",
         "Unknown key \"when\" in set_work_area. Accepted keys: comp, begin, end."},
        {"render_frame", R"({"time": 1})", "render_frame is answered by the MCP server, not by Session::call."},
        {"render_contact_sheet", "{}", "render_contact_sheet is answered by the MCP server, not by Session::call."},
        {"batch", R"({"operations": []})", "batch is answered by the MCP server, not by Session::call."},
    };
    for (const auto& c : cases) {
        const Session::Result result = call(c.tool, c.arguments);
        // The tool name and arguments are streamed into the failure message so a broken case can
        // be told apart from the rest.
        EXPECT_EQ(result.error, QString::fromLatin1(c.error)) << c.tool << " " << c.arguments;
        EXPECT_TRUE(result.value.isEmpty());
    }
    // An empty failure message is replaced by "Failed.", so an error result never carries empty
    // error text.
    EXPECT_EQ(Session::Result::failure(QString()).error, QStringLiteral("Failed."));
    // No undo entry exists afterwards, which shows that none of the rejected calls reached the
    // project.
    EXPECT_FALSE(project().canUndo());
}

TEST_F(HeadlessSessionTest, GetCompositionDescribesTheNamedComposition)
{
    // With no compositions at all, the lookup fails and points to create_composition.
    EXPECT_EQ(call("get_composition").error,
              QStringLiteral("The project has no composition yet; create one with create_composition."));

    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    load(builder);
    // With exactly one composition, leaving out "comp" selects it.
    const Session::Result only = call("get_composition");
    ASSERT_TRUE(only.ok()) << only.error.toStdString();
    EXPECT_EQ(only.value.value(QLatin1String("name")), QJsonValue("Main"));
    EXPECT_TRUE(only.value.contains(QLatin1String("layers")));

    // The builder still holds composition 1, so reloading gives three compositions, two of them
    // named Main and main.
    builder.addComposition(2, QStringLiteral("main"));
    builder.addComposition(3, QStringLiteral("Third"));
    load(builder);
    // "MAIN" matches neither name exactly, and matching without case finds both ids, so the call
    // refuses to choose between them.
    EXPECT_EQ(call("get_composition", R"({"comp": "MAIN"})").error,
              QStringLiteral("2 compositions are named \"MAIN\": id 1, id 2. Use the id."));
    // A number with no fraction such as 3.0 is taken as id 3, while 2.6 is rejected below.
    EXPECT_EQ(call("get_composition", R"({"comp": 3.0})").value.value(QLatin1String("name")), QJsonValue("Third"));
    EXPECT_EQ(call("get_composition", R"({"comp": 2.6})").error,
              QStringLiteral("\"comp\" holds 2.6; ids are whole numbers."));
    const auto snapshot = project().snapshot();
    // "main" matches id 2 exactly, so the exact match wins over the case-blind match on "Main".
    // The answer must equal describeComposition for that item.
    EXPECT_EQ(call("get_composition", R"({"comp": "main"})").value,
              qv::headless::describeComposition(snapshot, *snapshot.itemById(2), true));
    // get_composition only reads, so it leaves no undo entry.
    EXPECT_FALSE(project().canUndo());
}

namespace {

// Names a composition item; every rename is one visible change.
bool rename(Session& session, qv::model::Id item, const char* name)
{
    // The result of setItemName is passed back, but every call in these tests ignores it.
    return session.project()->setItemName(item, QString::fromLatin1(name));
}

// Returns a fresh project with compositions 1 "A" and 2 "B", used as the starting point for the
// undo and batch tests.
qv::test::ProjectBuilder twoCompositions()
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("A"));
    builder.addComposition(2, QStringLiteral("B"));
    return builder;
}

} // namespace

TEST_F(HeadlessSessionTest, AnUndoStepIsOneEntryOrNothing)
{
    load(twoCompositions());
    const auto start = project().snapshot();

    const Session::Result done = session.runUndoStep(QStringLiteral("Rename Both"), [&] {
        rename(session, 1, "A2");
        rename(session, 2, "B2");
        return Session::Result{jsonObject(R"({"ok": true})"), QString()};
    });
    EXPECT_EQ(done.value, jsonObject(R"({"ok": true})"));
    // Both renames sit under the single label "Rename Both", and no batch is left open afterwards.
    EXPECT_EQ(project().historyLabels().size(), 2);
    EXPECT_EQ(project().undoText(), QStringLiteral("Rename Both"));
    EXPECT_FALSE(project().isInBatch());

    const auto before = project().snapshot();
    const QStringList history = project().historyLabels();
    // The body edits the project and then fails, so its rename must be rolled back and no entry
    // made.
    const Session::Result failed = session.runUndoStep(QStringLiteral("Half"), [&] {
        rename(session, 1, "A3");
        return Session::Result::failure(QStringLiteral("layers[1]: refused"));
    });
    EXPECT_EQ(failed.error, QStringLiteral("layers[1]: refused"));
    // Comparing the shared() pointers checks that the project is back on the very same snapshot
    // data, not just an equal copy.
    EXPECT_EQ(project().snapshot().shared(), before.shared());
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_FALSE(project().isInBatch());

    // The exception passes out of runUndoStep unchanged, but only after the same rollback as a
    // failure.
    EXPECT_THROW(session.runUndoStep(QStringLiteral("Throws"),
                                     [&]() -> Session::Result {
                                         rename(session, 2, "B3");
                                         throw std::runtime_error("boom");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(project().snapshot().shared(), before.shared());
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_FALSE(project().isInBatch());

    // One undo restores both names, which proves both renames lived in one entry.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(project().snapshot().itemById(1)->name, QStringLiteral("A"));
    EXPECT_EQ(project().snapshot().itemById(2)->name, QStringLiteral("B"));
    EXPECT_NE(start.shared(), nullptr);
}

TEST_F(HeadlessSessionTest, AStepThatChangesNothingSaysSoAndMakesNoEntry)
{
    load(twoCompositions());
    // A real rename first, so that a "Rename" entry exists for the no-change checks to compare
    // against.
    ASSERT_TRUE(session
                    .runUndoStep(QStringLiteral("Rename"),
                                 [&] {
                                     rename(session, 1, "A2");
                                     return Session::Result{};
                                 })
                    .ok());
    const QStringList history = project().historyLabels();
    // When a step nets no change, its own value is kept and "changed": false plus the note are
    // added to it.
    const QJsonObject unchanged = jsonObject(R"({"comp": 1, "changed": false,
        "note": "Nothing changed, so no undo step was made."})");

    // Edits that undo each other count as no change, like a call that edits nothing at all.
    const Session::Result roundTrip = session.runUndoStep(QStringLiteral("There and Back"), [&] {
        rename(session, 2, "B2");
        rename(session, 2, "B");
        return Session::Result{jsonObject(R"({"comp": 1})"), QString()};
    });
    EXPECT_EQ(roundTrip.value, unchanged);
    // Renaming item 1 to the name it already has is also no change.
    const Session::Result same = session.runUndoStep(QStringLiteral("Same"), [&] {
        rename(session, 1, "A2");
        return Session::Result{jsonObject(R"({"comp": 1})"), QString()};
    });
    EXPECT_EQ(same.value, unchanged);
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_EQ(project().undoText(), QStringLiteral("Rename"));

    // A step inside a batch makes no entry of its own either way: the batch answers for all of them.
    const Session::Result batch = session.batch(QStringLiteral("Outer"), [&] {
        const Session::Result inner = session.runUndoStep(QStringLiteral("Same"), [&] {
            return Session::Result{jsonObject(R"({"comp": 1})"), QString()};
        });
        EXPECT_EQ(inner.value, jsonObject(R"({"comp": 1})"));
        return QString();
    });
    EXPECT_EQ(batch.value, jsonObject(R"({"changed": false, "note": "Nothing changed, so no undo step was made."})"));
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(HeadlessSessionTest, ABatchIsOneUndoStepUnderItsLabel)
{
    load(twoCompositions());
    const QStringList history = project().historyLabels();

    // Inside the batch a failing step only closes its own level: the batch decides.
    const Session::Result committed = session.batch(QStringLiteral("Three Edits"), [&] {
        // Inside the body the depth is 1, and both the session and the project report being in a
        // batch.
        EXPECT_EQ(session.batchDepth(), 1);
        EXPECT_TRUE(session.isInBatch());
        // The step results are ignored here; each step only closes its own level and makes no
        // entry.
        session.runUndoStep(QStringLiteral("Step 1"), [&] {
            rename(session, 1, "A2");
            return Session::Result{};
        });
        session.runUndoStep(QStringLiteral("Step 2"), [&] {
            rename(session, 2, "B2");
            return Session::Result{};
        });
        session.runUndoStep(QStringLiteral("Step 3"), [&] {
            rename(session, 1, "A3");
            return Session::Result{};
        });
        EXPECT_TRUE(project().isInBatch());
        return QString();
    });
    ASSERT_TRUE(committed.ok()) << committed.error.toStdString();
    // A committed batch with no deferred work answers with an empty object.
    EXPECT_TRUE(committed.value.isEmpty());
    EXPECT_EQ(session.batchDepth(), 0);
    EXPECT_FALSE(project().isInBatch());
    // Exactly one label, "Three Edits", is added for all three steps, and the final name is the
    // last rename, A3.
    EXPECT_EQ(project().historyLabels(), history + QStringList{QStringLiteral("Three Edits")});
    EXPECT_EQ(project().snapshot().itemById(1)->name, QStringLiteral("A3"));

    // One undo reverts all three renames. The redo puts them back so the following checks start
    // from the edited state.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(project().snapshot().itemById(1)->name, QStringLiteral("A"));
    EXPECT_EQ(project().snapshot().itemById(2)->name, QStringLiteral("B"));
    ASSERT_TRUE(project().redo());

    const QStringList afterFirst = project().historyLabels();
    // A batch whose body edits nothing reports no change and adds no entry.
    EXPECT_EQ(session.batch(QStringLiteral("Nothing"), [] { return QString(); }).value,
              jsonObject(R"({"changed": false, "note": "Nothing changed, so no undo step was made."})"));
    EXPECT_EQ(project().historyLabels(), afterFirst);

    // A label made only of blanks and tabs falls back to "Batch".
    ASSERT_TRUE(session
                    .batch(QStringLiteral(" \t "),
                           [&] {
                               rename(session, 2, "B9");
                               return QString();
                           })
                    .ok());
    EXPECT_EQ(project().undoText(), QStringLiteral("Batch"));
}

TEST_F(HeadlessSessionTest, AFailingOrThrowingBatchLeavesNothingBehind)
{
    load(twoCompositions());
    const auto before = project().snapshot();
    const QStringList history = project().historyLabels();
    // Counts how many deferred bodies actually ran, which must stay zero for batches that do not
    // commit.
    int deferredRuns = 0;
    const auto defer = [&] {
        session.deferAfterCommit([&] {
            ++deferredRuns;
            return Session::Result{};
        });
    };

    // Step 1 succeeds, but the body returns a non-empty string, so the whole batch fails and even
    // step 1 is rolled back.
    const Session::Result failed = session.batch(QStringLiteral("Batch"), [&] {
        session.runUndoStep(QStringLiteral("Step 1"), [&] {
            rename(session, 1, "A2");
            return Session::Result{};
        });
        defer();
        const Session::Result second = session.runUndoStep(QStringLiteral("Step 2"), [&] {
            rename(session, 2, "B2");
            return Session::Result::failure(QStringLiteral("no"));
        });
        return QStringLiteral("Step 2 (modify_layers) failed, so nothing was changed: ") + second.error;
    });
    // The body's returned text becomes the batch error unchanged.
    EXPECT_EQ(failed.error, QStringLiteral("Step 2 (modify_layers) failed, so nothing was changed: no"));
    EXPECT_EQ(project().snapshot().shared(), before.shared());
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(session.batchDepth(), 0);

    // An exception thrown inside a step inside a batch passes out of both. The snapshot, history
    // and batch depth are all restored first.
    EXPECT_THROW(session.batch(QStringLiteral("Batch"),
                               [&]() -> QString {
                                   session.runUndoStep(QStringLiteral("Step"), [&]() -> Session::Result {
                                       rename(session, 1, "A4");
                                       defer();
                                       throw std::runtime_error("boom");
                                   });
                                   return QString();
                               }),
                 std::runtime_error);
    EXPECT_EQ(project().snapshot().shared(), before.shared());
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(session.batchDepth(), 0);

    // Work deferred by the failed batches never runs, not even after the next one commits.
    EXPECT_FALSE(session.batch(QStringLiteral("Empty"), [] { return QString(); }).value.contains("after_commit"));
    EXPECT_EQ(deferredRuns, 0);

    // The inner batch is refused; returning its error makes the outer batch fail with the same
    // message.
    const auto refusedNested = session.batch(QStringLiteral("Outer"), [&] {
        return session.batch(QStringLiteral("Inner"), [] { return QString(); }).error;
    });
    EXPECT_EQ(refusedNested.error, QStringLiteral("A batch cannot be nested in another batch."));
    // A batch opened directly on the project also blocks session.batch, and session.isInBatch
    // reports it.
    project().beginBatch(QStringLiteral("Open"));
    EXPECT_EQ(session.batch(QStringLiteral("B"), [] { return QString(); }).error,
              QStringLiteral("A batch cannot be nested in another batch."));
    EXPECT_TRUE(session.isInBatch());
    // Closes the batch opened by hand so the test ends with none open.
    project().cancelBatch();
}

TEST_F(HeadlessSessionTest, DeferredWorkRunsAfterTheCommitInOrder)
{
    load(twoCompositions());
    QList<double> fractions;
    // Records every fraction that reaches the caller's handler.
    session.setProgressHandler([&](double fraction, const QString&) { fractions.append(fraction); });

    QStringList seen;
    const Session::Result result = session.batch(QStringLiteral("Edits"), [&] {
        rename(session, 1, "Edited");
        for (const char* name : {"first", "second", "third"}) {
            // The name is captured by value because the loop moves on before the deferred bodies
            // run.
            session.deferAfterCommit([&, name]() -> Session::Result {
                // The deferred work sees the committed project, outside any batch.
                EXPECT_FALSE(session.isInBatch());
                seen.append(project().snapshot().itemById(1)->name + QLatin1Char('/') + QLatin1String(name));
                session.reportProgress(0.5, QString());
                session.reportProgress(1, QString());
                // The second body fails and the third throws. Each outcome becomes an {"error":
                // ...} entry in "after_commit", and neither stops the bodies after it.
                if (qstrcmp(name, "second") == 0)
                    return Session::Result::failure(QStringLiteral("render failed"));
                if (qstrcmp(name, "third") == 0)
                    throw std::runtime_error("disk full");
                return Session::Result{jsonObject(R"({"frames": 3})"), QString()};
            });
        }
        return QString();
    });
    ASSERT_TRUE(result.ok());
    // All three bodies saw "Edited", the committed name, and ran in the order they were queued.
    EXPECT_EQ(seen, (QStringList{"Edited/first", "Edited/second", "Edited/third"}));
    EXPECT_EQ(result.value, jsonObject(R"({"after_commit": [{"frames": 3}, {"error": "render failed"},
                                                            {"error": "disk full"}]})"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Edits"));
    // Three bodies, each reporting 0.5 and 1 of its own work: one rising sequence for the caller.
    const QList<double> expected{0.5 / 3, 1.0 / 3, 1.5 / 3, 2.0 / 3, 2.5 / 3, 1.0};
    // Body k of n reporting f is mapped to (k + f) / n. For example, the second body's 0.5 becomes
    // (1 + 0.5) / 3 = 0.5, and the third body's 1 becomes 1.0.
    ASSERT_EQ(fractions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(fractions.at(i), expected.at(i));

    // The caller's handler is back in place, and an empty one clears it.
    session.reportProgress(0.25, QString());
    // Outside any batch a report reaches the handler unscaled, here as 0.25.
    EXPECT_EQ(fractions.last(), 0.25);
    // After an empty handler is set, the 0.75 report is not recorded, so the last value stays
    // 0.25.
    session.setProgressHandler({});
    session.reportProgress(0.75, QString());
    EXPECT_EQ(fractions.last(), 0.25);
}
