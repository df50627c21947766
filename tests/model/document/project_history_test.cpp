/*
 * Exercises the undo history of Project through small layer edits. Each editLayer call made by the
 * fixture's rename and move helpers records one labelled step. The tests check what undo, redo,
 * jumpToHistory, batches, the undo limit, clean marking, footage-file updates, reset and JSON load
 * and save do to the snapshot, the history labels and the emitted signals. Each fixture starts
 * from historyFixture, so the history holds only "Open" and the document is clean. Spies and
 * lambdas are attached after any setup edits, so they count only the calls under test. A few tests
 * read or force nextId through Project::Private.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/file/project_json.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/property.h"
#include "model/shape_schema.h"

#include "support/document_fixtures.h"
#include "support/layer_fixtures.h"
#include "support/project_builder.h"
#include "support/project_compare.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <utility>

namespace qv::model {
namespace {

// Comp 1 with two nulls (10 at the origin, 11) and a solid item 2; the document starts clean with the history ["Open"].
ProjectSnapshot historyFixture()
{
    // The builder collects compositions, items and layers, and snapshot() turns them into the
    // immutable project state that reset installs.
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    builder.addSolid(2, QStringLiteral("Grey"), QSize(8, 8), Qt::gray);
    Layer a = test::makeTestLayer(LayerTypeNull, 10, 0, QStringLiteral("A"));
    // Position is set explicitly to the origin, so position() reads (0, 0) before any move and
    // undo tests can compare back against it.
    setPropertyValue(a.transform, u"position", QPointF(0, 0));
    builder.addLayer(1, a);
    builder.addLayer(1, test::makeTestLayer(LayerTypeNull, 11, 0, QStringLiteral("B")));
    return builder.snapshot();
}

using test::changeAt;

// Each test gets a fresh Project holding the fixture; the helpers below wrap editLayer so that
// each call is one labelled history step.
class ProjectHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { project.reset(historyFixture()); }

    // Returns editLayer's result. The callback returns true to accept the edit, and the step is
    // labelled "Rename Layer" whatever name is set.
    bool rename(const QString& name, Id layer = 10)
    {
        return project.editLayer(1, layer, QStringLiteral("Rename Layer"), [&](Layer& target) {
            target.name = name;
            return true;
        });
    }

    // A distinct label per call makes each move a distinguishable history entry, which the limit
    // and jump tests rely on.
    bool move(double x, const QString& label = QStringLiteral("Move"))
    {
        return project.editLayer(1, 10, label, [&](Layer& target) {
            // Only x changes and y stays 0, so position() can be compared against QPointF(x, 0).
            setPropertyValue(target.transform, u"position", QPointF(x, 0));
            return true;
        });
    }

    // Reads layer 10's position at time 0 from the current snapshot, so the value follows undo,
    // redo and jumps.
    QPointF position() const
    {
        return propertyValueAtTime(project.snapshot().layerById(1, 10)->transform, u"position", 0).toPointF();
    }

    Project project;
};

TEST_F(ProjectHistoryTest, UndoAndRedoRestoreStatesAndReportTheStepTheyCross)
{
    // Holding the snapshot keeps its shared data alive, so the comparisons of shared() below check
    // that undo hands back the very stored state, not merely an equal one.
    const ProjectSnapshot opened = project.snapshot();
    ASSERT_TRUE(rename(QStringLiteral("Renamed")));
    const ProjectSnapshot renamed = project.snapshot();

    // The spies are created after the rename, so they count only the undo and redo that follow.
    QSignalSpy changed(&project, &Project::changed);
    QSignalSpy undoState(&project, &Project::undoStateChanged);
    ASSERT_TRUE(project.undo());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changeAt(changed, 0).direction, ChangeDirectionUndo);
    EXPECT_EQ(changeAt(changed, 0).label, QStringLiteral("Rename Layer"));
    EXPECT_EQ(project.snapshot().shared(), opened.shared());
    EXPECT_EQ(project.redoText(), QStringLiteral("Rename Layer"));
    EXPECT_TRUE(project.undoText().isEmpty());
    // Undoing back to the state that reset marked clean makes the document clean again.
    EXPECT_TRUE(project.isClean());
    // At index 0 there is nothing older, so undo reports false.
    EXPECT_FALSE(project.undo());

    ASSERT_TRUE(project.redo());
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changeAt(changed, 1).direction, ChangeDirectionRedo);
    EXPECT_EQ(changeAt(changed, 1).label, QStringLiteral("Rename Layer"));
    EXPECT_EQ(project.snapshot().shared(), renamed.shared());
    EXPECT_FALSE(project.redo());
    // undoStateChanged fires once for the undo and once for the redo; the refused redo adds
    // nothing.
    EXPECT_EQ(undoState.size(), 2);

    // A new edit after an undo drops the redo step.
    ASSERT_TRUE(project.undo());
    // Editing from the undone position replaces "Rename Layer", so the history becomes Open, Move.
    ASSERT_TRUE(move(50));
    EXPECT_FALSE(project.canRedo());
    EXPECT_EQ(project.historyLabels(), (QStringList{QStringLiteral("Open"), QStringLiteral("Move")}));
}

TEST_F(ProjectHistoryTest, CleanStateFollowsTheMarkedSnapshot)
{
    ASSERT_TRUE(rename(QStringLiteral("Saved")));
    QSignalSpy clean(&project, &Project::cleanChanged);
    // The document is dirty after the rename, so markClean emits a single cleanChanged(true).
    project.markClean();
    ASSERT_EQ(clean.size(), 1);
    EXPECT_TRUE(clean.at(0).at(0).toBool());

    // Undo leaves the marked entry (cleanChanged false) and redo returns to it (cleanChanged
    // true), making three signals in all.
    ASSERT_TRUE(project.undo());
    ASSERT_TRUE(project.redo());
    ASSERT_EQ(clean.size(), 3);
    EXPECT_FALSE(clean.at(1).at(0).toBool());
    EXPECT_TRUE(clean.at(2).at(0).toBool());
    EXPECT_TRUE(project.isClean());

    // An equal state reached by other edits is not the saved one.
    ASSERT_TRUE(rename(QStringLiteral("Other")));
    // The name is "Saved" again, but the current entry is a new step and not the marked one, so
    // the document stays dirty.
    ASSERT_TRUE(rename(QStringLiteral("Saved")));
    EXPECT_FALSE(project.isClean());
    // Only one entry remains, and it is labelled "Open" even though it holds the renamed state.
    project.clearUndoHistory();
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("Open")});
    EXPECT_FALSE(project.isClean()) << "clearing the history keeps the clean state";
}

TEST_F(ProjectHistoryTest, TheUndoLimitDropsTheOldestSteps)
{
    // There are 202 moves plus "Open", 203 entries in all. The limit keeps 201, that is 200 undo
    // steps plus the current entry, so "Open" and "Move 1" are dropped.
    for (int i = 1; i <= 202; ++i)
        ASSERT_TRUE(move(i, QStringLiteral("Move %1").arg(i)));
    const QStringList labels = project.historyLabels();
    ASSERT_EQ(labels.size(), 201);
    // The current entry is the last of the 201 kept entries.
    EXPECT_EQ(project.historyIndex(), 200);
    EXPECT_EQ(labels.first(), QStringLiteral("Move 2"));
    EXPECT_EQ(labels.last(), QStringLiteral("Move 202"));
    // The oldest kept entry still restores its own state: "Move 2" puts x at 2.
    ASSERT_TRUE(project.jumpToHistory(0));
    EXPECT_EQ(position(), QPointF(2, 0));
}

TEST_F(ProjectHistoryTest, LoweringTheLimitDropsOldStepsThenRedoSteps)
{
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(move(i, QStringLiteral("Move %1").arg(i)));
    // The history is Open and Move 1 to Move 4. Index 2 is "Move 2", with x at 2.
    ASSERT_TRUE(project.jumpToHistory(2));
    QSignalSpy undoState(&project, &Project::undoStateChanged);

    // Two undo steps around the current entry: the two oldest go and the current entry becomes the first.
    project.setUndoLimit(2);
    // A limit of 2 allows 3 entries. Of the 5, the two oldest are removed; they sit before the
    // current entry, so no redo step has to go.
    EXPECT_EQ(project.historyLabels(),
              (QStringList{QStringLiteral("Move 2"), QStringLiteral("Move 3"), QStringLiteral("Move 4")}));
    EXPECT_EQ(project.historyIndex(), 0);
    // The trim emits undoStateChanged once.
    EXPECT_EQ(undoState.size(), 1);
    // Trimming leaves the current state untouched.
    EXPECT_EQ(position(), QPointF(2, 0));

    undoState.clear();
    // Raising the limit removes nothing, so no signal is sent.
    project.setUndoLimit(50);
    EXPECT_TRUE(undoState.isEmpty());

    // At index 0 nothing older can go, so the newest entries do; a limit of 0 counts as 1.
    project.reset(historyFixture());
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(move(i, QStringLiteral("Move %1").arg(i)));
    // Jumping to index 0 puts the current entry on "Open".
    ASSERT_TRUE(project.jumpToHistory(0));
    // The limit of 0 is taken as 1, so 2 entries fit. Nothing precedes index 0, so Move 2 to Move
    // 4 are cut from the redo end.
    project.setUndoLimit(0);
    EXPECT_EQ(project.historyLabels(), (QStringList{QStringLiteral("Open"), QStringLiteral("Move 1")}));
    EXPECT_EQ(project.historyIndex(), 0);
    // A new edit at index 0 drops the redo entry "Move 1", and the new "Move" takes its place
    // within the limit.
    ASSERT_TRUE(move(9));
    EXPECT_EQ(project.historyLabels(), (QStringList{QStringLiteral("Open"), QStringLiteral("Move")}));
}

TEST_F(ProjectHistoryTest, BatchesMakeOneStepAndNotifyPerMode)
{
    // Pairs a notify mode with the number of changed signals expected while the batch is still
    // open.
    struct Case
    {
        int mode;
        int changesDuringBatch;
    };
    // NotifyAtEnd holds back every changed signal until endBatch, while NotifyEachEdit emits one
    // for each of the 20 moves.
    for (const Case c : {Case{Project::NotifyAtEnd, 0}, Case{Project::NotifyEachEdit, 20}}) {
        SCOPED_TRACE(c.mode);
        // Each case restarts from the fixture, so the second case does not inherit the first
        // case's step.
        project.reset(historyFixture());
        QSignalSpy changed(&project, &Project::changed);
        QSignalSpy undoState(&project, &Project::undoStateChanged);
        project.beginBatch(QStringLiteral("Drag"), c.mode);
        EXPECT_TRUE(project.isInBatch());
        for (int i = 1; i <= 20; ++i)
            ASSERT_TRUE(move(i * 10));
        EXPECT_EQ(changed.size(), c.changesDuringBatch);
        // The snapshot follows every edit even in the mode that withholds the signals.
        EXPECT_EQ(position(), QPointF(200, 0)) << "each step is published";
        // The history still holds only "Open" and the batch is not yet recorded, so undo and a
        // jump to index 0 both refuse, and the undo state does not change.
        EXPECT_FALSE(project.canUndo());
        EXPECT_FALSE(project.undo());
        EXPECT_FALSE(project.jumpToHistory(0));
        EXPECT_TRUE(undoState.isEmpty());

        // endBatch returns true because the batch left the state different from where it began.
        EXPECT_TRUE(project.endBatch());
        EXPECT_FALSE(project.isInBatch());
        // NotifyAtEnd now emits its single change. NotifyEachEdit adds none, so its total stays at
        // 20.
        ASSERT_EQ(changed.size(), c.mode == Project::NotifyAtEnd ? 1 : 20);
        for (int i = 0; i < changed.size(); ++i) {
            // Every change, including each per-edit one, carries the batch label "Drag" rather
            // than the "Move" label passed by move().
            EXPECT_EQ(changeAt(changed, i).label, QStringLiteral("Drag"));
            EXPECT_EQ(changeAt(changed, i).direction, ChangeDirectionEdit);
        }
        // The 20 moves collapse into one step named after the batch.
        EXPECT_EQ(project.historyLabels(), (QStringList{QStringLiteral("Open"), QStringLiteral("Drag")}));
        EXPECT_EQ(undoState.size(), 1);
        EXPECT_FALSE(project.isClean());

        // A single undo takes back the whole drag, returning x to 0.
        ASSERT_TRUE(project.undo());
        EXPECT_EQ(position(), QPointF(0, 0));
    }
}

TEST_F(ProjectHistoryTest, NestedBatchesCloseWithTheOutermost)
{
    // The outer batch's NotifyAtEnd decides; the inner batch's NotifyEachEdit is not applied while
    // it is nested.
    project.beginBatch(QStringLiteral("Outer"), Project::NotifyAtEnd);
    project.beginBatch(QStringLiteral("Inner"), Project::NotifyEachEdit);
    QSignalSpy changed(&project, &Project::changed);
    ASSERT_TRUE(move(5));
    EXPECT_TRUE(changed.isEmpty()) << "the outer batch's mode holds";
    // Closing the inner level records nothing and returns false; the outer batch stays open.
    EXPECT_FALSE(project.endBatch());
    EXPECT_TRUE(project.isInBatch());
    // Closing the outermost level records one step with the outer label and emits one change.
    EXPECT_TRUE(project.endBatch());
    EXPECT_EQ(project.historyLabels().last(), QStringLiteral("Outer"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(project.endBatch()) << "outside a batch";
}

TEST_F(ProjectHistoryTest, ABatchThatEndsWhereItBeganRecordsNothing)
{
    const ProjectSnapshot start = project.snapshot();
    QSignalSpy changed(&project, &Project::changed);
    project.beginBatch(QStringLiteral("Wiggle"), Project::NotifyAtEnd);
    // A batch that had no edit at all returns false from endBatch.
    EXPECT_FALSE(project.endBatch()) << "no edit at all";

    project.beginBatch(QStringLiteral("Wiggle"), Project::NotifyAtEnd);
    // Moving to 30 and then back to 0 ends exactly where the batch began.
    ASSERT_TRUE(move(30));
    ASSERT_TRUE(move(0));
    // An end state equal to the start counts as no change: no step, no signal, and the document
    // stays clean.
    EXPECT_FALSE(project.endBatch());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("Open")});
    // The project keeps the very start data rather than the equal data built by the second move.
    EXPECT_EQ(project.snapshot().shared(), start.shared());
    EXPECT_TRUE(project.isClean());
}

TEST_F(ProjectHistoryTest, CancelBatchReturnsToTheStart)
{
    for (const int mode : {Project::NotifyEachEdit, Project::NotifyAtEnd}) {
        SCOPED_TRACE(mode);
        project.reset(historyFixture());
        const ProjectSnapshot start = project.snapshot();
        project.beginBatch(QStringLiteral("Drag"), mode);
        // Two nested levels, so the test can show that cancelBatch closes both of them.
        project.beginBatch(QStringLiteral("Step"), mode);
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(move(i));
        // The spies are made after the moves, so only the effects of cancelBatch are counted.
        QSignalSpy changed(&project, &Project::changed);
        QSignalSpy undoState(&project, &Project::undoStateChanged);
        project.cancelBatch();

        EXPECT_FALSE(project.isInBatch()) << "every level closes";
        EXPECT_EQ(project.snapshot().shared(), start.shared());
        // With NotifyEachEdit, observers have already seen the moves, so returning to the start is
        // announced as one edit under the outermost label, with a change for composition 1. With
        // NotifyAtEnd nothing was announced, so nothing is sent.
        if (mode == Project::NotifyEachEdit) {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changeAt(changed, 0).direction, ChangeDirectionEdit);
            EXPECT_EQ(changeAt(changed, 0).label, QStringLiteral("Drag"));
            EXPECT_NE(changeAt(changed, 0).compositionChange(1), nullptr);
        } else {
            EXPECT_TRUE(changed.isEmpty());
        }
        // Cancelling never touches the history, so the undo state is unchanged.
        EXPECT_TRUE(undoState.isEmpty());
        EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("Open")});
        EXPECT_TRUE(project.isClean());
        project.cancelBatch(); // harmless outside a batch
    }
}

TEST_F(ProjectHistoryTest, JumpsReportTheEntryTheyLandOn)
{
    // The history is Open and Move 1 to Move 3, and the current index is 3.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(move(i, QStringLiteral("Move %1").arg(i)));
    QSignalSpy changed(&project, &Project::changed);

    // Jumping to the current entry succeeds but changes nothing, so no signal is sent.
    EXPECT_TRUE(project.jumpToHistory(3));
    EXPECT_TRUE(changed.isEmpty()) << "the current entry";
    // Indexes past the last entry, or below 0, are refused.
    EXPECT_FALSE(project.jumpToHistory(4));
    EXPECT_FALSE(project.jumpToHistory(-1));

    // Going from 3 to 1 crosses two steps but emits a single change. Its direction is Undo and its
    // label names the entry it lands on, "Move 1", not the steps undone.
    ASSERT_TRUE(project.jumpToHistory(1));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changeAt(changed, 0).direction, ChangeDirectionUndo);
    EXPECT_EQ(changeAt(changed, 0).label, QStringLiteral("Move 1"));
    EXPECT_EQ(position(), QPointF(1, 0));
    // At index 1 the undo text names that entry, and the redo text names the next one.
    EXPECT_EQ(project.undoText(), QStringLiteral("Move 1"));
    EXPECT_EQ(project.redoText(), QStringLiteral("Move 2"));

    // A forward jump is reported as Redo and labelled with its landing entry.
    ASSERT_TRUE(project.jumpToHistory(2));
    EXPECT_EQ(changeAt(changed, 1).direction, ChangeDirectionRedo);
    EXPECT_EQ(changeAt(changed, 1).label, QStringLiteral("Move 2"));
}

TEST_F(ProjectHistoryTest, FootageFilesChangeOutsideTheHistoryInEveryStateNamingTheFile)
{
    ItemFootage record;
    record.path = QStringLiteral("/shots/a/clip.mov");
    // importFootage returns the new item's id, or 0 on refusal; the name is left empty and the
    // parent is the top level.
    const Id clip = project.importFootage(record, QString(), 0);
    ASSERT_NE(clip, 0);
    // Re-reading the stored record keeps the fields that import filled in, so the later updates
    // change only the path and the missing flag.
    record = project.snapshot().itemById(clip)->footage;
    record.path = QStringLiteral("/shots/b/clip.mov");
    ASSERT_TRUE(project.interpretFootage(clip, record)); // a relink: the steps before name another file
    ASSERT_TRUE(rename(QStringLiteral("Renamed")));
    // The clean mark sits on the "Rename Layer" step, after Import and Interpret Footage.
    project.markClean();
    const QStringList history = project.historyLabels();
    // Each call reads the current snapshot, so it reflects the latest undo, redo or file update.
    const auto footageNow = [&] { return project.snapshot().itemById(clip)->footage; };

    // Id 2 is the fixture's solid, which is not footage, and the second case gives the clip an
    // empty path; both must be refused.
    for (const auto& [id, path] : {std::pair{Id(2), QStringLiteral("/x.mov")}, std::pair{clip, QString()}}) {
        record.path = path;
        // A refused update returns false, sets lastError and leaves the stored path alone.
        EXPECT_FALSE(project.updateFootageFiles({{id, record}}));
        EXPECT_FALSE(project.lastError().isEmpty());
        EXPECT_EQ(footageNow().path, QStringLiteral("/shots/b/clip.mov"));
    }

    QSignalSpy changed(&project, &Project::changed);
    record.path = QStringLiteral("/moved/clip.mov");
    record.missing = true;
    // The update emits one change but adds no history entry and keeps the document clean.
    ASSERT_TRUE(project.updateFootageFiles({{clip, record}}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(project.historyLabels(), history);
    EXPECT_TRUE(project.isClean());
    EXPECT_EQ(footageNow().path, QStringLiteral("/moved/clip.mov"));

    // Undo and redo keep the status of the file, while the state before the relink keeps its own file.
    ASSERT_TRUE(project.undo());
    // The state before the rename already named the relinked file, so it takes the new path and
    // the missing flag as well.
    EXPECT_EQ(footageNow().path, QStringLiteral("/moved/clip.mov"));
    EXPECT_TRUE(footageNow().missing);
    // The state before the relink names another file, so it keeps its own path and is not marked
    // missing.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(footageNow().path, QStringLiteral("/shots/a/clip.mov"));
    EXPECT_FALSE(footageNow().missing);
    ASSERT_TRUE(project.redo());
    // Redoing back to the marked entry finds it still clean, with the updated file.
    ASSERT_TRUE(project.redo());
    EXPECT_EQ(footageNow().path, QStringLiteral("/moved/clip.mov"));
    EXPECT_TRUE(project.isClean());

    // Inside a batch the step holds the batch's own edits only.
    project.beginBatch(QStringLiteral("Batch"), Project::NotifyAtEnd);
    ASSERT_TRUE(rename(QStringLiteral("In Batch")));
    record.missing = false;
    // Inside the open batch the clip is marked present again.
    ASSERT_TRUE(project.updateFootageFiles({{clip, record}}));
    ASSERT_TRUE(project.endBatch());
    // Undoing the batch restores the name "Renamed" but leaves missing false: the file update
    // still reaches every state instead of becoming part of the batch's step.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(project.snapshot().layerById(1, 10)->name, QStringLiteral("Renamed"));
    EXPECT_FALSE(footageNow().missing);
}

TEST_F(ProjectHistoryTest, AFileReadAgainTakesWhatItsProbeToldInEveryStateButNotTheInterpretation)
{
    ItemFootage record;
    record.path = QStringLiteral("/shots/clip.mov");
    // These are the probe facts recorded at import; the probed copy below changes each of them.
    record.kind = FootageKindVideo;
    record.width = 640;
    record.duration = 6.0;
    record.fileSize = 1000;
    record.fileModified = 5;
    const Id clip = project.importFootage(record, QString(), 0);
    ASSERT_NE(clip, 0);
    ASSERT_TRUE(rename(QStringLiteral("Renamed")));
    const QStringList history = project.historyLabels();
    const auto footageNow = [&] { return project.snapshot().itemById(clip)->footage; };

    // Start from the stored record so that only the fields set below differ.
    ItemFootage probed = footageNow();
    probed.width = 1280;
    probed.duration = 4.0;
    probed.hasAudio = true;
    probed.fileSize = 2000;
    probed.fileModified = 9;
    probed.alphaMode = AlphaModeIgnore; // an interpretation: never the probe's to change
    // Without the probed facts only the identity follows the file; with them the record describes the new file.
    for (const bool facts : {false, true}) {
        SCOPED_TRACE(facts ? "probed facts" : "status only");
        // The second argument chooses whether the probe's facts are taken or only the file's
        // identity.
        ASSERT_TRUE(project.updateFootageFiles({{clip, probed}}, facts));
        EXPECT_EQ(project.historyLabels(), history);
        // The values are checked in the current state and again after undoing the rename, because
        // the update reaches every state naming the file.
        for (const bool undone : {false, true}) {
            if (undone) {
                ASSERT_TRUE(project.undo());
            }
            // File size and modification time follow the file in both modes.
            EXPECT_EQ(footageNow().fileSize, 2000);
            EXPECT_EQ(footageNow().fileModified, 9);
            // Width, duration and audio come from the probe only when facts is true.
            EXPECT_EQ(footageNow().width, facts ? 1280 : 640);
            EXPECT_EQ(footageNow().duration, facts ? 4.0 : 6.0);
            EXPECT_EQ(footageNow().hasAudio, facts);
            // The alpha mode keeps its stored value despite the probed AlphaModeIgnore.
            EXPECT_EQ(footageNow().alphaMode, AlphaModeStraight);
        }
        // Redo returns to the newest state, so the next iteration starts from the same entry with
        // the same history.
        ASSERT_TRUE(project.redo());
    }
}

TEST_F(ProjectHistoryTest, ResetReplacesTheProjectAndStartsAFreshHistory)
{
    ASSERT_TRUE(rename(QStringLiteral("Dirty")));
    // An expression error is set on layer 10's opacity, so the test can check that reset clears
    // it.
    project.setExpressionError({1, 10, QStringLiteral("transform.opacity")}, QStringLiteral("bad"));
    // The batch is left open, so the test can check that reset abandons it.
    project.beginBatch(QStringLiteral("Abandoned"), Project::NotifyEachEdit);
    ASSERT_TRUE(move(9));

    // The events list records the order in which the signals arrive, not just how many there are.
    QStringList events;
    QObject::connect(&project, &Project::projectReset, [&] { events.append(QStringLiteral("reset")); });
    QObject::connect(&project, &Project::changed, [&](const ChangeSet& change) {
        events.append(QStringLiteral("changed %1 '%2'").arg(change.direction).arg(change.label));
    });
    QObject::connect(&project, &Project::undoStateChanged, [&] { events.append(QStringLiteral("undo state")); });
    QObject::connect(&project, &Project::cleanChanged,
                     [&](bool clean) { events.append(QStringLiteral("clean %1").arg(clean ? 1 : 0)); });
    QObject::connect(&project, &Project::expressionErrorChanged, [&](const PropertyRef& ref, const QString& text) {
        events.append(QStringLiteral("error %1 '%2'").arg(ref.path, text));
    });

    // Reset to an empty snapshot.
    project.reset(ProjectSnapshot());
    // Order: first the stale expression error is cleared (empty text), then projectReset, then a
    // change with an empty label, then the undo state, then cleanChanged(true) because the
    // document was dirty.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("error transform.opacity ''"), QStringLiteral("reset"),
                           QStringLiteral("changed 3 ''"), QStringLiteral("undo state"), QStringLiteral("clean 1")}));
    // A reset to the empty snapshot starts the history as "New Project", whereas the fixture's
    // reset starts it as "Open".
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("New Project")});
    EXPECT_FALSE(project.isInBatch());
    EXPECT_TRUE(project.isClean());
    EXPECT_TRUE(project.expressionError({1, 10, QStringLiteral("transform.opacity")}).isEmpty());

    // Resetting to the same state still announces it, with an empty change.
    events.clear();
    // The document is already clean and has no error, so this reset sends neither cleanChanged nor
    // an error signal.
    project.reset(project.snapshot());
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("reset"), QStringLiteral("changed 3 ''"), QStringLiteral("undo state")}));

    project.reset(historyFixture());
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("Open")});
}

TEST_F(ProjectHistoryTest, ResetRaisesTheIdCounterPastEveryIdButNeverLowersIt)
{
    // The largest id sits in a shape node two groups deep.
    test::ProjectBuilder builder;
    // The ids are chosen so that the largest one, 80, sits deepest and can only be found by
    // walking into nested shape groups.
    builder.addComposition(3, QStringLiteral("Shapes"));
    Layer shape = test::makeTestLayer(LayerTypeShape, 20);
    ShapeNode deep = schema::makeShapeNode(ShapeTypeRectangle, QString());
    deep.id = 80;
    ShapeNode inner = schema::makeShapeGroup(QStringLiteral("Inner"), {deep});
    inner.id = 21;
    ShapeNode outer = schema::makeShapeGroup(QStringLiteral("Outer"), {inner});
    outer.id = 22;
    shape.contents = {outer};
    builder.addLayer(3, shape);

    Project fresh;
    fresh.reset(builder.snapshot());
    // The counter lands one past the largest id: 80 + 1 = 81.
    EXPECT_EQ(Project::Private::get(fresh)->nextId, 81);

    // With the counter forced ahead, a reset to the same content must keep 500 rather than lower
    // it to 81.
    Project::Private::get(fresh)->nextId = 500;
    fresh.reset(builder.snapshot());
    EXPECT_EQ(Project::Private::get(fresh)->nextId, 500);
}

TEST_F(ProjectHistoryTest, LoadingTakesTheLargerOfTheFileCounterAndItsLargestId)
{
    test::ProjectBuilder builder;
    builder.addComposition(3, QStringLiteral("Main"));
    Layer text = test::makeTestLayer(LayerTypeText, 20);
    Mask mask = schema::makeMask(PathShape(), QStringLiteral("Mask 1"));
    // The mask id 80 is larger than every other id in the file.
    mask.id = 80;
    text.masks = {mask};
    builder.addLayer(3, text);
    // The third argument writes 5 as the file's counter, below the mask id 80.
    const QByteArray file = toJson(builder.snapshot(), QString(), 5); // a stale "nextId"

    Project fresh;
    QSignalSpy resets(&fresh, &Project::projectReset);
    QStringList warnings;
    // Loading is expected to succeed; on failure lastError is printed.
    ASSERT_TRUE(fresh.loadFromJson(file, &warnings)) << fresh.lastError().toStdString();
    // A load is a reset: one projectReset and a fresh history.
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(fresh.historyLabels(), QStringList{QStringLiteral("Open")});
    Id handedOut = 0;
    // A mask added after loading should get the next free id.
    ASSERT_TRUE(fresh.editLayer(3, 20, QStringLiteral("Add Mask"), [&](Layer& layer) {
        layer.masks.append(schema::makeMask(PathShape(), QStringLiteral("Mask 2")));
        return true;
    }));
    handedOut = fresh.snapshot().layerById(3, 20)->masks.last().id;
    // The id is 81, one past the file's largest id, rather than the stale 5 stored in the file.
    EXPECT_EQ(handedOut, 81);

    Project ahead;
    // A counter already past the file's values stays where it is after the load.
    Project::Private::get(ahead)->nextId = 1000;
    ASSERT_TRUE(ahead.loadFromJson(file));
    EXPECT_EQ(Project::Private::get(ahead)->nextId, 1000);
}

TEST_F(ProjectHistoryTest, BytesThatAreNoProjectLeaveTheDocumentAsItWas)
{
    ASSERT_TRUE(rename(QStringLiteral("Kept")));
    const ProjectSnapshot before = project.snapshot();
    const QStringList labels = project.historyLabels();
    QSignalSpy changed(&project, &Project::changed);
    QSignalSpy resets(&project, &Project::projectReset);

    // The caller's earlier entry is kept, and the reader's message is appended after it.
    QStringList warnings{QStringLiteral("an earlier warning of the caller")};
    // Truncated JSON must fail.
    EXPECT_FALSE(project.loadFromJson("{\"format\": ", &warnings));
    // The one earlier entry plus the one added by the failed load.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(project.lastError().startsWith(QStringLiteral("The project is not valid JSON: ")))
        << project.lastError().toStdString();
    // The appended warning and lastError carry the same text.
    EXPECT_EQ(project.lastError(), warnings.last());

    // Without a warnings list the reader's message still reaches lastError.
    EXPECT_FALSE(project.loadFromJson("[1, 2]"));
    EXPECT_EQ(project.lastError(), QStringLiteral("The project is not valid JSON: expected an object."));

    // Neither failed load touched the state, the history or the signals.
    EXPECT_EQ(project.snapshot().shared(), before.shared());
    EXPECT_EQ(project.historyLabels(), labels);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(resets.isEmpty());
}

TEST_F(ProjectHistoryTest, SaveThenLoadGivesAnEqualSnapshot)
{
    test::ProjectBuilder builder;
    builder.addSolid(42, QStringLiteral("Source"), QSize(64, 48), QColor(10, 20, 30));
    Composition& comp = builder.addComposition(60, QStringLiteral("Main"), QSize(640, 360), 12.0);
    comp.markers = {Marker{1.0, QStringLiteral("beat"), 0.0, 1}};
    comp.guides = {Guide{1, 120.0}};
    // The golden layers' parent (3) and matte (5) exist.
    builder.addLayer(60, test::makeTestLayer(LayerTypeNull, 3, 0, QStringLiteral("Rig")));
    builder.addLayer(60, test::makeTestLayer(LayerTypeNull, 5, 0, QStringLiteral("Matte")));
    for (const LayerType type : {LayerTypeText, LayerTypeShape, LayerTypeSolid})
        builder.addLayer(60, test::makeGoldenLayer(type, 100 + type));

    Project first;
    // reset marks the document clean, so the later check confirms that saveToJson leaves that
    // state alone.
    first.reset(builder.snapshot());
    const QByteArray saved = first.saveToJson();
    EXPECT_TRUE(first.isClean()) << "saving does not mark clean by itself";

    Project second;
    QStringList warnings;
    ASSERT_TRUE(second.loadFromJson(saved, &warnings)) << second.lastError().toStdString();
    // The loaded snapshot is built from new data, so content is compared rather than shared
    // pointers; on failure the load warnings are printed.
    EXPECT_TRUE(test::sameProjectContent(second.snapshot().data(), first.snapshot().data()))
        << warnings.join('\n').toStdString();
    // The id counter survives the round trip.
    EXPECT_EQ(Project::Private::get(second)->nextId, Project::Private::get(first)->nextId);
    // Saving the loaded project gives back byte-identical JSON.
    EXPECT_EQ(second.saveToJson(), saved);
}

} // namespace
} // namespace qv::model
