/*
 * Tests how the timeline controller reacts to the project, the selection and the preview engine of
 * a shared timeline fixture. It wraps a drag in a project batch that ends up as a single undo
 * entry, and it cancels that batch when the drag is abandoned. It reports which layers to repaint,
 * keeps its composition tabs in step with undo and renames, and sends messages to the status line
 * or to a toast. It also scrolls the view during playback. Each test reads state through the
 * fixture's `project()`, `selection()`, `session` and `controller`, and uses signal spies to count
 * notifications.
 */
#include "model/composition.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/vocabulary.h"
#include "services/preview_engine.h"
#include "support/timeline_fixture.h"
#include "ui/kit/toast_overlay.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace timeline_controller_test {
namespace {

using namespace qv;
using model::Id;

class TimelineControllerTest : public test::TimelineTest
{
protected:
    // The default time of 1.0 is where the plain layer's position key starts, so the same
    // reference finds the key before a move.
    model::KeyRef plainPositionKey(double time = 1.0) const
    {
        return {sample.mainComp, sample.plainLayer, QStringLiteral("transform.position"), time};
    }

    // Only the name is set, so the rest of the settings come from the composition defaults. Adding
    // the composition is an undoable project step, which the undo test below relies on.
    Id addComp(const QString& name)
    {
        model::CompSettings settings;
        settings.name = name;
        return project().newComposition(settings);
    }

    // The preview engine's interaction count, read by raising and lowering it once.
    int interactionCount()
    {
        // `setInteracting(true)` returns the count after raising it, so subtracting one gives the
        // count before this call. Lowering it again leaves the engine as it was.
        services::PreviewEngine* engine = session.previewEngine();
        const int raised = engine->setInteracting(true);
        engine->setInteracting(false);
        return raised - 1;
    }
};

TEST_F(TimelineControllerTest, ADragOfThreeMovesCommitsAsOneUndoEntry)
{
    // The history length is taken first so that the test can require exactly one new entry,
    // whatever the fixture already recorded.
    const int entries = project().historyLabels().size();
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    EXPECT_EQ(interactionCount(), 1);
    // Each restart returns to the state the drag began from, so the offsets 0.2, 0.4 and 0.6 do
    // not add up. The key ends at 1.0 + 0.6 = 1.6, not at 1.0 + 0.2 + 0.4 + 0.6 = 2.2.
    for (int round = 1; round <= 3; ++round) {
        controller->restartInteraction();
        ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.2 * round)) << project().lastError().toStdString();
    }
    controller->commitInteraction();
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().historyLabels().size(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
    EXPECT_EQ(interactionCount(), 0);
    const model::Property* position = project().snapshot().property(plainPositionKey().propertyRef());
    ASSERT_NE(position, nullptr);
    EXPECT_NE(position->keyIndexAt(1.6), -1);
    EXPECT_EQ(position->keyIndexAt(1.0), -1);
}

TEST_F(TimelineControllerTest, ACancelledDragLeavesTheVeryStateItStartedFrom)
{
    // The snapshot's shared pointer is compared by identity, so a cancel must restore the very
    // same object, not an equal copy.
    const auto* before = project().snapshot().shared().get();
    const int entries = project().historyLabels().size();
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.5));
    controller->cancelInteraction();
    EXPECT_EQ(project().snapshot().shared().get(), before);
    EXPECT_EQ(project().historyLabels().size(), entries);
    EXPECT_EQ(interactionCount(), 0);
    // Nothing is left to commit or cancel.
    controller->commitInteraction();
    controller->cancelInteraction();
    // With no interaction open, the extra commit and cancel change neither the snapshot nor the
    // history.
    EXPECT_EQ(project().snapshot().shared().get(), before);
}

TEST_F(TimelineControllerTest, NestedInteractionsCloseWithTheOuterLabel)
{
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    // The inner label is never shown: only the outermost begin names the undo entry.
    controller->beginInteraction(QStringLiteral("Inner"));
    ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.5));
    // Committing the inner level leaves the batch open at depth 1, so the move is still part of
    // the outer drag.
    controller->commitInteraction();
    EXPECT_TRUE(project().isInBatch());
    EXPECT_EQ(controller->interactionDepth(), 1);
    controller->commitInteraction();
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
}

TEST_F(TimelineControllerTest, SwitchingCompositionsOrClosingTheTimelineCancelsAnOpenDrag)
{
    const auto* before = project().snapshot().shared().get();
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.5));
    // Opening another composition in the middle of a drag ends the batch by cancelling it, which
    // restores the snapshot from before the drag.
    controller->openComp(sample.precompItem);
    EXPECT_EQ(controller->compId(), sample.precompItem);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().snapshot().shared().get(), before);
    EXPECT_EQ(interactionCount(), 0);

    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.5));
    // Destroying the controller while a drag is open likewise cancels it and lowers the preview
    // engine's interaction count.
    controller.reset();
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().snapshot().shared().get(), before);
    EXPECT_EQ(interactionCount(), 0);
}

TEST_F(TimelineControllerTest, ChangesReportWhichLayersAndHowMuchToRepaint)
{
    // The spy counts one signal per project edit, so after the four edits below it holds exactly
    // four.
    QSignalSpy changed(controller.get(), &ui::TimelineController::projectChanged);

    // A key of a layer nothing depends on: only its rows.
    ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.5));
    ASSERT_EQ(changed.size(), 1);
    // A scope of 1 means only the rows of the listed layers are repainted. A scope of 2, used for
    // the mask below, means the layout of the rows changed.
    EXPECT_EQ(controller->repaintScope(), 1);
    EXPECT_EQ(controller->changedLayers(), QList<Id>{sample.plainLayer});

    // A value another layer's expression reads: that layer's rows too.
    const model::PropertyRef source{sample.mainComp, sample.expressionSourceLayer, sample.expressionSourcePath};
    ASSERT_TRUE(project().setValueAtTime(source, 0.0, QPointF(100, 100))) << project().lastError().toStdString();
    EXPECT_EQ(controller->repaintScope(), 1);
    EXPECT_TRUE(controller->changedLayers().contains(sample.expressionSourceLayer));
    EXPECT_TRUE(controller->changedLayers().contains(sample.expressionLayer));

    // A new mask changes the layout of the layer's rows.
    ASSERT_NE(project().addMaskFromPath(sample.mainComp, sample.plainLayer,
                                        model::PathShape::fromRect(QRectF(0, 0, 100, 100)), QString(),
                                        model::MaskMode(1)),
              0);
    EXPECT_EQ(controller->repaintScope(), 2);
    EXPECT_EQ(controller->changedLayers(), QList<Id>{sample.plainLayer});

    // A rename inside the precomposition changes no row here.
    ASSERT_TRUE(project().setLayerName(sample.precompItem, sample.precompInnerLayer, QStringLiteral("Renamed inside")));
    // A change inside another composition may report a scope of 0 or 1, but it must name no layer
    // of the shown composition.
    EXPECT_LE(controller->repaintScope(), 1);
    EXPECT_TRUE(controller->changedLayers().isEmpty());
    EXPECT_EQ(changed.size(), 4);
}

TEST_F(TimelineControllerTest, UndoingTheShownCompositionEmptiesTheTimelineWithoutAProjectChange)
{
    // Creating the composition is the latest history step, so the single undo below removes
    // exactly that composition.
    const Id extra = addComp(QStringLiteral("Extra"));
    controller->openComp(extra);
    ASSERT_EQ(controller->compId(), extra);
    QSignalSpy tabs(controller.get(), &ui::TimelineController::tabsChanged);
    QSignalSpy comp(controller.get(), &ui::TimelineController::compChanged);
    QSignalSpy changed(controller.get(), &ui::TimelineController::projectChanged);
    // The undo removes the shown composition. The controller must drop its tab and show no
    // composition (id 0), and it announces this through the tab and composition signals only.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(controller->compId(), 0);
    EXPECT_FALSE(controller->tabs().contains(extra));
    EXPECT_GE(tabs.size(), 1);
    EXPECT_GE(comp.size(), 1);
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(TimelineControllerTest, RenamingAnyItemRetitlesTheTabs)
{
    QSignalSpy tabs(controller.get(), &ui::TimelineController::tabsChanged);
    // Renaming an item that is not a composition still emits `tabsChanged`, while the keyframe
    // move after it emits no further tab signal.
    ASSERT_TRUE(project().setItemName(sample.footageItem, QStringLiteral("renamed.mp4")));
    EXPECT_EQ(tabs.size(), 1);
    ASSERT_TRUE(project().moveKeyframes({plainPositionKey()}, 0.5));
    EXPECT_EQ(tabs.size(), 1);
}

TEST_F(TimelineControllerTest, ClosingATabActivatesTheOneThatTakesItsPlace)
{
    const Id third = addComp(QStringLiteral("Third"));
    // Each composition opened is appended as a new tab, after the main composition the fixture
    // opens.
    controller->openComp(sample.precompItem);
    controller->openComp(third);
    ASSERT_EQ(controller->tabs(), (QList<Id>{sample.mainComp, sample.precompItem, third}));

    // A tab that is not shown only goes away.
    controller->closeTab(sample.mainComp);
    EXPECT_EQ(controller->compId(), third);
    // Reopening a closed composition puts its tab at the end, giving the order precomposition,
    // Third, main.
    controller->openComp(sample.mainComp);
    ASSERT_EQ(controller->tabs(), (QList<Id>{sample.precompItem, third, sample.mainComp}));

    // Starting from the tabs [precomposition, Third, main], closing the shown middle tab activates
    // main, which moves into its place. That leaves [precomposition, main]; closing the shown last
    // tab activates precomposition, and closing the only tab leaves id 0. The selection's active
    // composition follows each step.
    const struct
    {
        Id shown;
        Id closed;
        Id next;
    } steps[] = {
        {third, third, sample.mainComp},                        // the middle: the one that moved in
        {sample.mainComp, sample.mainComp, sample.precompItem}, // the last: the new last
        {sample.precompItem, sample.precompItem, 0},            // the only one: none
    };
    for (const auto& step : steps) {
        controller->openComp(step.shown);
        controller->closeTab(step.closed);
        EXPECT_EQ(controller->compId(), step.next) << step.closed;
        EXPECT_EQ(selection().activeComp(), step.next) << step.closed;
    }
    EXPECT_TRUE(controller->tabs().isEmpty());
    // Closing an id that is no tab, with no tabs left, carries no expectation: the call only has
    // to return.
    controller->closeTab(12345);
}

TEST_F(TimelineControllerTest, OpeningAProjectForgetsTabsAndViewStates)
{
    // The tab, viewport and zoom are changed first, so that the reset has something to forget.
    controller->openComp(sample.precompItem);
    controller->setViewportSize(1000, 300);
    controller->setZoom(500.0, 0.0);
    QSignalSpy reset(controller.get(), &ui::TimelineController::aboutToReset);
    // Emitting the session signal directly stands in for opening a project; the controller must
    // warn once with `aboutToReset`.
    emit session.projectOpened();
    EXPECT_EQ(reset.size(), 1);
    // After the reset, at most the selection's active composition is open as a tab, and the zoom
    // returns to 0 pixels per second.
    EXPECT_EQ(controller->tabs().size(), selection().activeComp() ? 1 : 0);
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 0.0);
}

TEST_F(TimelineControllerTest, MessagesGoToTheStatusLineElseToAToastOverTheTimeline)
{
    // An empty message is dropped rather than sent to the status callback.
    controller->showMessage(QString());
    EXPECT_TRUE(recorded.statuses.isEmpty());
    controller->showMessage(QStringLiteral("The layer is locked."));
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("The layer is locked.")});

    // The copied context without a status callback makes the second controller fall back to
    // toasts.
    ui::PanelContext quiet = context;
    quiet.showStatus = nullptr;
    ui::TimelineController silent;
    silent.setContext(quiet);
    silent.showMessage(QStringLiteral("On the host"));
    // With no dialog parent set, the toast appears as a child of the fixture's host widget.
    auto* toast = host.findChild<ui::ToastOverlay*>();
    ASSERT_NE(toast, nullptr);
    QWidget timeline(&host);
    // Once a dialog parent is set, later toasts attach to that widget instead of the host.
    silent.setDialogParent(&timeline);
    EXPECT_EQ(silent.dialogParent(), &timeline);
    silent.showMessage(QStringLiteral("On the timeline"));
    EXPECT_NE(timeline.findChild<ui::ToastOverlay*>(), nullptr);
}

TEST_F(TimelineControllerTest, PlaybackPagesTheViewToKeepThePlayheadInSight)
{
    // At 1000 px wide and 500 px per second, the view spans 2 s of time.
    controller->setViewportSize(1000, 300);
    controller->setZoom(500.0, 0.0);
    services::PreviewEngine* engine = session.previewEngine();
    // Playing to 5.0 s in the shown composition also sets its current time. The view pages forward
    // so that the playhead sits 5 % into the 2 s span: 5.0 − 0.1 = 4.9.
    emit engine->playbackTimeChanged(sample.mainComp, 5.0);
    EXPECT_DOUBLE_EQ(selection().currentTime(sample.mainComp), 5.0);
    EXPECT_NEAR(controller->viewState().scrollTime, 5.0 - 0.05 * 2.0, 1e-9);
    // At 5.5 s the playhead is still inside the span [4.9, 6.9], so the view does not scroll.
    emit engine->playbackTimeChanged(sample.mainComp, 5.5);
    EXPECT_NEAR(controller->viewState().scrollTime, 4.9, 1e-9);
    // Moving back before the view's start pages back with a 10 % margin instead: 1.0 − 0.2 = 0.8.
    emit engine->playbackTimeChanged(sample.mainComp, 1.0);
    EXPECT_NEAR(controller->viewState().scrollTime, 1.0 - 0.1 * 2.0, 1e-9);
    // Another composition's clock moves its own time only.
    emit engine->playbackTimeChanged(sample.precompItem, 3.0);
    EXPECT_DOUBLE_EQ(selection().currentTime(sample.precompItem), 3.0);
    // The scroll stays at 0.8 because the precomposition is not the shown composition.
    EXPECT_NEAR(controller->viewState().scrollTime, 0.8, 1e-9);
}

TEST_F(TimelineControllerTest, SelectionAndTimeSignalsFollowTheSession)
{
    QSignalSpy time(controller.get(), &ui::TimelineController::timeChanged);
    QSignalSpy selected(controller.get(), &ui::TimelineController::selectionChanged);
    selection().setCurrentTime(sample.mainComp, 2.0);
    selection().setCurrentTime(sample.precompItem, 1.0);
    // Only the time change of the shown composition is forwarded as `timeChanged`; the
    // precomposition's change is not.
    EXPECT_EQ(time.size(), 1);
    selection().setLayers({sample.plainLayer});
    EXPECT_GE(selected.size(), 1);
}

} // namespace
} // namespace timeline_controller_test
