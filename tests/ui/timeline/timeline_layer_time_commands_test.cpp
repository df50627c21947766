/*
 * Checks that the timeline controller's layer time commands change layers, the work area and the
 * composition as expected, and that each one leaves exactly one undo entry. Every test drives the
 * controller inherited from test::TimelineTest, and status messages land in recorded.statuses. The
 * project's history index is read before and after each command to count undo entries. Dialogs are
 * answered ahead of time through test::ScriptedDialogs, so each command runs without waiting on a
 * user. Table-driven cases either undo their entry or reset the state, so the next case starts
 * from the same layers.
 */
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "support/timeline_fixture.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

namespace timeline_layer_time_commands_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineController;
using ui::TlRow;

// Adds lookup helpers and a scripted answer for the time stretch dialog to the shared timeline
// fixture.
class TimelineTimeCommandsTest : public test::TimelineTest
{
protected:
    // Uses EXPECT rather than ASSERT because the method returns a reference. On a missing id, the
    // test is marked failed and a default layer comes back, so the caller reads harmless fields
    // instead of dereferencing null.
    const model::Layer& layer(Id id) const
    {
        const model::Layer* found = controller->layerById(id);
        EXPECT_NE(found, nullptr);
        // Static, so the returned reference stays valid after the call returns.
        static const model::Layer missing;
        return found ? *found : missing;
    }

    // Dereferences without a check, so a composition must already be open in the controller.
    const model::Composition& comp() const { return *controller->comp(); }

    void selectLayers(const QList<Id>& layers) { selection().setLayers(layers); }

    // Answers the time stretch dialog with a factor and a hold choice ("Layer In-point", "Current Frame",
    // "Layer Out-point"), and records what the dialog was opened with.
    void answerStretch(double factor, const QString& hold, double* shownFactor = nullptr)
    {
        // Captures by value, so the pointer in shownFactor must still be valid when the command
        // later opens the dialog. If there is no spin box, the answer is Rejected and the command
        // sees a cancel.
        dialogs.answer([=](QDialog* dialog) {
            auto* spin = dialog->findChild<QDoubleSpinBox*>();
            if (!spin)
                return int(QDialog::Rejected);
            if (shownFactor)
                *shownFactor = spin->value();
            spin->setValue(factor);
            // Matches the radio label exactly. If no label matches, nothing is checked here and
            // the dialog's own default hold applies.
            for (QRadioButton* button : dialog->findChildren<QRadioButton*>()) {
                if (button->text() == hold)
                    button->setChecked(true);
            }
            return int(QDialog::Accepted);
        });
    }

    // Lives as long as the fixture, so an answer set by answerStretch is there when the next
    // dialog opens.
    test::ScriptedDialogs dialogs;
};

// The out point is exclusive, so "to the current time" for an out point means one frame on: at 30 fps and 2 s the
// layer's last frame is the one at 2 s. Locked layers stay where they are, without a word.
TEST_F(TimelineTimeCommandsTest, MovesAndTrimsPutTheEdgeOnTheCurrentFrameAndSkipLockedLayers)
{
    // Uses a 30 fps, 10 s composition of its own, so one frame is 1/30 s and the frame-end
    // arithmetic below has exact expected values.
    model::CompSettings settings;
    settings.name = QStringLiteral("Thirty");
    settings.frameRate = model::FrameRate{30, 1};
    settings.duration = 10.0;
    const Id thirty = project().newComposition(settings);
    ASSERT_NE(thirty, 0u);
    controller->openComp(thirty);
    ASSERT_EQ(controller->compId(), thirty);

    // All three solids get the same placement. The asserts below confirm that a new solid spans
    // the whole 10 s.
    const model::LayerPlacement top{0.0, 0};
    const Id whole = project().addSolidLayer(thirty, QStringLiteral("Whole"), QSize(100, 100), Qt::red, top);
    const Id part = project().addSolidLayer(thirty, QStringLiteral("Part"), QSize(100, 100), Qt::green, top);
    const Id locked = project().addSolidLayer(thirty, QStringLiteral("Locked"), QSize(100, 100), Qt::blue, top);
    ASSERT_TRUE(project().setLayerInPoint(thirty, part, 1.0));
    ASSERT_TRUE(project().setLayerOutPoint(thirty, part, 5.0));
    ASSERT_TRUE(project().setLayerSwitch(thirty, locked, model::LayerSwitchLocked, true));
    ASSERT_DOUBLE_EQ(layer(whole).in, 0.0);
    ASSERT_DOUBLE_EQ(layer(whole).out, 10.0);
    selectLayers({whole, part, locked});
    controller->setCurrentTime(2.0);

    // About 2.0333 s: the exclusive out point of a layer whose last shown frame starts at 2 s.
    const double frameEnd = 2.0 + 1.0 / 30.0;
    struct Case
    {
        void (TimelineController::*command)();
        QString label;
        // {in, out} of Whole (0 to 10 s) and Part (1 to 5 s) afterwards.
        double wholeIn, wholeOut, partIn, partOut;
    };
    // Moves keep the length and trims keep the other edge. Move In to 2 s: Whole 0–10 becomes 2–12
    // and Part 1–5 becomes 2–6. Move Out: Whole's in becomes frameEnd − 10 ≈ −7.967 and Part's
    // becomes frameEnd − 4. Trim Out keeps both in points at 0 and 1.
    const QList<Case> cases = {
        {&TimelineController::moveInPointToCurrentTime, QStringLiteral("Move Layer In Point"), 2.0, 12.0, 2.0, 6.0},
        {&TimelineController::moveOutPointToCurrentTime, QStringLiteral("Move Layer Out Point"), frameEnd - 10.0,
         frameEnd, frameEnd - 4.0, frameEnd},
        {&TimelineController::trimInToCurrentTime, QStringLiteral("Trim Layer In Point"), 2.0, 10.0, 2.0, 5.0},
        {&TimelineController::trimOutToCurrentTime, QStringLiteral("Trim Layer Out Point"), 0.0, frameEnd, 1.0,
         frameEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Read inside the loop because each pass undoes its entry, which puts the index back to
        // the same place.
        const int entries = project().historyIndex();
        (controller.get()->*c.command)();
        EXPECT_NEAR(layer(whole).in, c.wholeIn, 1e-9);
        EXPECT_NEAR(layer(whole).out, c.wholeOut, 1e-9);
        EXPECT_NEAR(layer(part).in, c.partIn, 1e-9);
        EXPECT_NEAR(layer(part).out, c.partOut, 1e-9);
        EXPECT_DOUBLE_EQ(layer(locked).in, 0.0);
        EXPECT_DOUBLE_EQ(layer(locked).out, 10.0);
        // All three layers are selected, including the locked one, so this also proves the locked
        // layer adds no entry and no status.
        EXPECT_EQ(project().historyIndex(), entries + 1);
        EXPECT_EQ(project().undoText(), c.label);
        EXPECT_TRUE(recorded.statuses.isEmpty());
        // Undo restores Whole to 0–10 and Part to 1–5 before the next case.
        ASSERT_TRUE(project().undo());
    }
}

// A factor of 0 is refused up front with one status and no entry. 200 % with the out point held
// doubles each length. A factor below the project's range gets one refusal per layer.
TEST_F(TimelineTimeCommandsTest, TimeStretchRefusesZeroAndHoldsTheChosenPoint)
{
    selectLayers({sample.plainLayer, sample.footageLayer});
    const model::Layer plainBefore = layer(sample.plainLayer);
    const model::Layer footageBefore = layer(sample.footageLayer);
    const int entries = project().historyIndex();

    answerStretch(0.0, QStringLiteral("Layer Out-point"));
    controller->timeStretchDialog();
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("The stretch factor cannot be 0.")});
    EXPECT_EQ(project().historyIndex(), entries);
    // Stretch is a percentage, so 100 means the layer was left unchanged.
    EXPECT_DOUBLE_EQ(layer(sample.plainLayer).stretch, 100.0);

    // Each layer is held at its own out point, so every out point stays and the lengths double.
    double shown = 0;
    answerStretch(200.0, QStringLiteral("Layer Out-point"), &shown);
    controller->timeStretchDialog();
    // The dialog opened showing 100, the stretch both selected layers had before.
    EXPECT_DOUBLE_EQ(shown, 100.0);
    EXPECT_EQ(project().undoText(), QStringLiteral("Time Stretch"));
    EXPECT_EQ(project().historyIndex(), entries + 1);
    for (const model::Layer* before : {&plainBefore, &footageBefore}) {
        const model::Layer& after = layer(before->id);
        EXPECT_DOUBLE_EQ(after.stretch, 200.0);
        EXPECT_NEAR(after.out, before->out, 1e-9);
        // For example, a layer from 1 to 5 held at its out point becomes −3 to 5: in = 5 − 2 × (5
        // − 1).
        EXPECT_NEAR(after.in, before->out - 2 * (before->out - before->in), 1e-9);
    }

    // A factor the project refuses is reported once for each layer.
    recorded.statuses.clear();
    // 0.001 % is below the 0.01 % lower limit named in the refusal.
    answerStretch(0.001, QStringLiteral("Layer In-point"));
    controller->timeStretchDialog();
    const QString refusal =
        QStringLiteral("The stretch factor must be between 0.01 % and 1000000 % (negative plays backwards).");
    // Both layers are refused and neither changes, so the stretch stays at the previous 200.
    EXPECT_EQ(recorded.statuses, QStringList({refusal, refusal}));
    EXPECT_DOUBLE_EQ(layer(sample.plainLayer).stretch, 200.0);
}

TEST_F(TimelineTimeCommandsTest, TimeRemapRevealsWhatItTurnedOnAndReportsTheRefusalAfterTheBatch)
{
    // The message must come once the batch is closed, not from inside it.
    QList<bool> inBatch;
    // Replaces the fixture's status callback so each message also records whether the project was
    // inside a batch when it was shown.
    context.showStatus = [&](const QString& message) {
        recorded.statuses.append(message);
        inBatch.append(project().isInBatch());
    };
    // The controller keeps its own copy of the context, so the changed callback takes effect only
    // after setContext.
    controller->setContext(context);

    ASSERT_FALSE(layer(sample.footageLayer).timeRemapEnabled);
    selectLayers({sample.solidLayer, sample.footageLayer});
    // The solid has no duration and is refused with one status. The footage layer is still
    // switched on in the same command.
    controller->toggleTimeRemap();
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Time remapping needs a layer with a duration (video, "
                                                            "sequence, audio or a composition).")});
    EXPECT_EQ(inBatch, QList<bool>{false});
    EXPECT_TRUE(layer(sample.footageLayer).timeRemapEnabled);
    EXPECT_FALSE(layer(sample.solidLayer).timeRemapEnabled);
    EXPECT_EQ(project().undoText(), QStringLiteral("Enable Time Remapping"));
    // A row index of 0 or more means the timeRemap property row is shown. A negative index means
    // there is no such row.
    EXPECT_GE(controller->rowIndex(sample.footageLayer, QStringLiteral("timeRemap"), TlRow::PropertyRow), 0);
    EXPECT_LT(controller->rowIndex(sample.solidLayer, QStringLiteral("timeRemap"), TlRow::PropertyRow), 0);
    EXPECT_FALSE(controller->viewState().revealed.contains(sample.solidLayer));

    // Turning it off again keeps the command's one label and reveals nothing.
    recorded.statuses.clear();
    selectLayers({sample.footageLayer});
    // Only the footage layer is selected and it is now on, so the toggle turns it off.
    controller->toggleTimeRemap();
    EXPECT_TRUE(recorded.statuses.isEmpty());
    EXPECT_FALSE(layer(sample.footageLayer).timeRemapEnabled);
    EXPECT_EQ(project().undoText(), QStringLiteral("Enable Time Remapping"));
    EXPECT_LT(controller->rowIndex(sample.footageLayer, QStringLiteral("timeRemap"), TlRow::PropertyRow), 0);
}

// "Main" runs 10 s at 25 fps; each case starts from the work area 2 s to 5 s.
TEST_F(TimelineTimeCommandsTest, WorkAreaEdgesFollowTheCurrentFrameAndNeverCross)
{
    // At 25 fps a frame is 0.04 s, and the end edge is exclusive. Setting the end at 9.96 gives
    // 10.0, and at 4.0 gives 4.04. When one edge would cross the other, the other edge is moved to
    // one frame away.
    struct Case
    {
        const char* name;
        void (TimelineController::*command)();
        double time;
        double begin, end;
    };
    const QList<Case> cases = {
        {"end on the last frame reaches the duration", &TimelineController::setWorkAreaEnd, 9.96, 2.0, 10.0},
        {"end inside", &TimelineController::setWorkAreaEnd, 4.0, 2.0, 4.04},
        {"end before the start pulls the start along", &TimelineController::setWorkAreaEnd, 1.0, 1.0, 1.04},
        {"end on the first frame", &TimelineController::setWorkAreaEnd, 0.0, 0.0, 0.04},
        {"start inside", &TimelineController::setWorkAreaStart, 3.0, 3.0, 5.0},
        {"start after the end pushes the end one frame on", &TimelineController::setWorkAreaStart, 7.0, 7.0, 7.04},
        {"start on the end", &TimelineController::setWorkAreaStart, 5.0, 5.0, 5.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset every pass because these cases do not undo their change.
        ASSERT_TRUE(project().setWorkArea(sample.mainComp, 2.0, 5.0));
        controller->setCurrentTime(c.time);
        (controller.get()->*c.command)();
        EXPECT_NEAR(comp().workArea.first, c.begin, 1e-9);
        EXPECT_NEAR(comp().workArea.second, c.end, 1e-9);
    }
}

// The fixture's work area of 2 s to 5 s gives a duration of 3 s. Every time in the composition
// shifts by −2 s: layers, keys, markers and the current time.
TEST_F(TimelineTimeCommandsTest, TrimCompToWorkAreaCutsTheCompositionAndShiftsEverythingInIt)
{
    // A copy, because the reference returned by comp() shows the trimmed state once the command
    // has run.
    const model::Composition before = comp();
    QHash<Id, double> inPoints;
    for (const auto& each : before.layers)
        inPoints.insert(each->id, each->in);
    // Set to 4 s so the check below can show the current time moving to 2 s with the cut.
    controller->setCurrentTime(4.0);
    const int entries = project().historyIndex();

    controller->trimCompToWorkArea();

    const model::Composition& after = comp();
    EXPECT_DOUBLE_EQ(after.duration, 3.0);
    EXPECT_EQ(controller->itemName(sample.mainComp), QStringLiteral("Main"));
    EXPECT_EQ(after.frameRate, before.frameRate);
    EXPECT_EQ(after.size, before.size);
    EXPECT_NEAR(after.workArea.first, 0.0, 1e-9);
    EXPECT_NEAR(after.workArea.second, 3.0, 1e-9);
    ASSERT_EQ(after.markers.size(), 1);
    // The "Cut" marker at 3 s moves to 1 s.
    EXPECT_NEAR(after.markers[0].time, 1.0, 1e-9);
    EXPECT_EQ(after.markers[0].comment, QStringLiteral("Cut"));
    // Every layer, the locked one too, and the keys with them.
    ASSERT_EQ(after.layers.size(), before.layers.size());
    for (const auto& each : after.layers)
        EXPECT_NEAR(each->in, inPoints.value(each->id) - 2.0, 1e-9) << each->name.toStdString();
    const model::Property* position = layer(sample.plainLayer).property(QStringLiteral("transform.position"));
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(position->keyframes.size(), 2);
    // Keys at 1 s and 4 s become −1 s and 2 s. A key before the new start is shifted and kept, not
    // dropped.
    EXPECT_NEAR(position->keyframes[0].t, -1.0, 1e-9);
    EXPECT_NEAR(position->keyframes[1].t, 2.0, 1e-9);
    EXPECT_NEAR(controller->currentTime(), 2.0, 1e-9);
    EXPECT_EQ(project().historyIndex(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Trim Comp to Work Area"));

    // A work area spanning the whole composition leaves nothing to trim.
    ASSERT_TRUE(project().setWorkArea(sample.mainComp, 0.0, 3.0));
    const int afterEntries = project().historyIndex();
    controller->trimCompToWorkArea();
    // No new entry: the command sees nothing to cut and does nothing.
    EXPECT_EQ(project().historyIndex(), afterEntries);
    EXPECT_DOUBLE_EQ(comp().duration, 3.0);
}

} // namespace
} // namespace timeline_layer_time_commands_test
