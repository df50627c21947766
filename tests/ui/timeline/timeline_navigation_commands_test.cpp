/*
 * Exercises the timeline controller's navigation and selection commands through the shared
 * timeline fixture. Covered are which times key navigation stops at, frame steps and jumps kept
 * inside the composition, the go-to-time dialog, select-all, walking the layer stack, label
 * groups, playback toggling and composition switches. A small fixture subclass adds helpers that
 * expand rows, set hide-shy through the project, and read back the layer stack and the selected
 * keys. Each test drives the controller and then checks controller, selection or project state.
 * Several tests run a table of cases in one loop and reset the current time, scroll or selection
 * before each command, because the controller keeps that state from one case to the next.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/marker.h"
#include "services/preview_engine.h"
#include "services/preview_playback.h"
#include "support/timeline_fixture.h"
#include "support/wait_conditions.h"

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace timeline_navigation_commands_test {
namespace {

using namespace qv;
using model::Id;
using ui::TlRow;

// These paths are used both to add keys and to find rows, so both calls refer to the same property
// rows.
const QString kPosition = QStringLiteral("transform.position");
const QString kOpacity = QStringLiteral("transform.opacity");

class TimelineNavigationCommandsTest : public test::TimelineTest
{
protected:
    model::PropertyRef ref(Id layer, const QString& path) const { return {sample.mainComp, layer, path}; }

    // The layer row is expanded first and then, if one is named, one of its groups. An empty group
    // string opens only the layer.
    void open(Id layer, const QString& group = QString())
    {
        controller->setExpanded(layer, QString(), true, false);
        if (!group.isEmpty())
            controller->setExpanded(layer, group, true, false);
    }

    // Only hide-shy changes: the composition's current motion-blur and draft flags are passed back
    // as they are. An ASSERT in this void helper returns from the helper only, not from the test.
    void setHideShy(bool on)
    {
        const model::Composition* comp = controller->comp();
        ASSERT_NE(comp, nullptr);
        ASSERT_TRUE(project().setCompositionSwitches(sample.mainComp, on, comp->enableMotionBlur, comp->draft));
    }

    // Gives the layer ids in the composition's layer order. Select-all results and the
    // adjacent-layer walks are compared against this order.
    QList<Id> stack() const
    {
        QList<Id> ids;
        for (const auto& layer : controller->comp()->layers)
            ids.append(layer->id);
        return ids;
    }

    // Keys of the selection as (layer, path, time), in selection order.
    QList<std::tuple<Id, QString, double>> selectedKeyList() const
    {
        QList<std::tuple<Id, QString, double>> keys;
        for (const model::KeyRef& key : session.selection()->keyframes())
            keys.append({key.layerId, key.path, key.time});
        return keys;
    }

    // True when the playhead's x lies within the viewport's pixel columns 0 to width minus 1. Time
    // commands use this to show that they scrolled the time into view.
    bool currentTimeInView() const
    {
        const double x = controller->timeToX(controller->currentTime());
        return x >= 0.0 && x <= controller->viewportWidth() - 1;
    }
};

TEST_F(TimelineNavigationCommandsTest, NavigationTimesAreMarkersAndTheKeysOfVisibleRows)
{
    // A closed layer still shows its own markers on its layer row, but none of its keys.
    ASSERT_TRUE(project().addLayerMarker(sample.mainComp, sample.solidLayer, model::Marker{7.0, QStringLiteral("m")}));
    // This key sits on a property of the solid layer, which is still closed, so 8 must not show up
    // yet.
    ASSERT_TRUE(project().addKeyframe(ref(sample.solidLayer, kOpacity), 8.0));
    // Besides the new marker at 7, the expected list holds the times 1, 3 and 6 that the sample
    // already has.
    EXPECT_EQ(controller->navigationTimes(), (QList<double>{1.0, 3.0, 6.0, 7.0}));

    // The layer open but its transform group closed: still no keys.
    open(sample.solidLayer);
    EXPECT_EQ(controller->navigationTimes(), (QList<double>{1.0, 3.0, 6.0, 7.0}));

    // Open groups add their keyed rows; equal times stay as often as they occur.
    open(sample.solidLayer, QStringLiteral("transform"));
    open(sample.plainLayer, QStringLiteral("transform"));
    // The new entries are the solid layer's key at 8 and the plain layer's position and opacity
    // keys at 1 and 4. So 1 appears three times and 4 twice.
    EXPECT_EQ(controller->navigationTimes(), (QList<double>{1.0, 1.0, 1.0, 3.0, 4.0, 4.0, 6.0, 7.0, 8.0}));
}

TEST_F(TimelineNavigationCommandsTest, NextAndPreviousKeyTimeSkipTimesWithinAMicrosecondOfTheCurrentTime)
{
    open(sample.plainLayer, QStringLiteral("transform"));
    // A key on the current time, and one on another property half a microsecond before it.
    ASSERT_TRUE(project().addKeyframe(ref(sample.plainLayer, kPosition), 2.0));
    // This key lies half a microsecond before 2 s, inside the one-microsecond window, so going
    // back from 2 s skips it along with the key at 2.
    ASSERT_TRUE(project().addKeyframe(ref(sample.plainLayer, kOpacity), 2.0 - 0.0000005));

    struct Case
    {
        const char* name;
        double from;
        bool next;
        double expected;
    };
    // With the plain layer's transform group open, the stops are 1, 2 minus half a microsecond, 2,
    // 3, 4 and 6. When no stop lies beyond the current time in the chosen direction, the time
    // stays put, as from 0.6 going back or from 6 going on.
    const Case cases[] = {
        {"previous over both keys at 2 s", 2.0, false, 1.0},
        {"next over the key at 2 s to the marker", 2.0, true, 3.0},
        {"next from the marker to the keys", 3.0, true, 4.0},
        {"previous from the first time", 1.0, false, 1.0},
        {"previous from before every time", 0.6, false, 0.6},
        {"next after the last time", 6.0, true, 6.0},
        {"previous from the last time", 6.0, false, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time is set again for each case, because every command moves it.
        controller->setCurrentTime(c.from);
        if (c.next)
            controller->goToNextKeyTime();
        else
            controller->goToPreviousKeyTime();
        EXPECT_DOUBLE_EQ(controller->currentTime(), c.expected);
    }
}

TEST_F(TimelineNavigationCommandsTest, TimeCommandsStayInsideTheCompositionAndScrollTheTimeIntoView)
{
    // 25 fps, 10 s: the last frame starts at 9.96 s.
    const model::Layer* clip = controller->layerById(sample.footageLayer);
    ASSERT_NE(clip, nullptr);
    ASSERT_LT(clip->out, 9.0);
    const double clipIn = clip->in;
    // The layer's last frame is one 25 fps frame, 0.04 s, before its out point. goToLayerOut is
    // expected to land there.
    const double clipLastFrame = clip->out - 0.04;

    struct Case
    {
        const char* name;
        double from;
        std::function<void()> command;
        double expected;
    };
    // A frame is 0.04 s, so three steps from 1.0 give 1.12. Steps past 0 or past 9.96 stop at
    // those ends.
    const Case cases[] = {
        {"one frame back at 0", 0.0, [&] { controller->stepFrames(-1); }, 0.0},
        {"one frame on at the last frame", 9.96, [&] { controller->stepFrames(1); }, 9.96},
        {"three frames on", 1.0, [&] { controller->stepFrames(3); }, 1.12},
        {"far back clamps to 0", 1.0, [&] { controller->stepFrames(-1000); }, 0.0},
        {"start", 5.0, [&] { controller->goToStart(); }, 0.0},
        {"end", 0.0, [&] { controller->goToEnd(); }, 9.96},
        {"layer in", 8.0, [&] { controller->goToLayerIn(); }, clipIn},
        {"layer's last frame", 8.0, [&] { controller->goToLayerOut(); }, clipLastFrame},
    };
    // The first selected layer in stack order: clip.mp4 (2 s) lies above tone.wav (1 s).
    selection().setLayers({sample.audioLayer, sample.footageLayer});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zoomed in so far that the time graph shows about a second, scrolled away from the start time.
        controller->setZoom(800.0, 0.0);
        controller->setCurrentTime(c.from);
        // The view is scrolled to 8 s for early start times and to 0 for late ones. This leaves
        // most targets, such as 9.96 seen from 8 s, off screen before the command runs.
        controller->setScrollTime(c.from < 5.0 ? 8.0 : 0.0);
        c.command();
        // A tolerance is used because sums such as 1.0 plus 3 × 0.04 are not exact in doubles.
        EXPECT_NEAR(controller->currentTime(), c.expected, 1e-9);
        EXPECT_TRUE(currentTimeInView());
    }
}

TEST_F(TimelineNavigationCommandsTest, GoToTimeTakesTheTypedTimeInTheShownUnitsOnlyWhenAccepted)
{
    // Timecode is off, so the field shows and reads frame numbers.
    uiState.setShowTimecode(false);
    controller->setCurrentTime(1.0);
    test::ScriptedDialogs dialogs;
    QString shown;
    // The scripted answer records what the field showed and replaces it with 50, which at 25 fps
    // is 2 s. If no line edit is found, it rejects, and the expectations below then fail.
    dialogs.answer([&](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        if (!edit)
            return int(QDialog::Rejected);
        shown = edit->text();
        edit->setText(QStringLiteral("50"));
        return int(QDialog::Accepted);
    });
    controller->goToTimeDialog();
    // Frame numbers, as the timeline shows them.
    EXPECT_EQ(shown, QStringLiteral("00025"));
    EXPECT_DOUBLE_EQ(controller->currentTime(), 2.0);

    // Typing 100 and then rejecting must leave the time at 2 s, since only an accepted dialog
    // applies the typed value.
    dialogs.answer([](QDialog* dialog) {
        if (auto* edit = dialog->findChild<QLineEdit*>())
            edit->setText(QStringLiteral("100"));
        return int(QDialog::Rejected);
    });
    controller->goToTimeDialog();
    EXPECT_DOUBLE_EQ(controller->currentTime(), 2.0);
}

TEST_F(TimelineNavigationCommandsTest, SelectAllTakesTheKeysOfSelectedPropertiesElseTheSelectableLayers)
{
    using Keys = QList<std::tuple<Id, QString, double>>;

    // A clicked property row: its keys, whatever keys were selected before.
    open(sample.plainLayer, QStringLiteral("transform"));
    // Selecting the position row makes it a selected property. Select-all then takes that
    // property's keys, not the single key selected just after.
    controller->selectRow(controller->rowIndex(sample.plainLayer, kPosition, TlRow::PropertyRow), {});
    selection().setKeyframes({model::KeyRef{sample.mainComp, sample.plainLayer, kPosition, 4.0}});
    controller->selectAll();
    // Every position key, 1 and 4, in time order.
    EXPECT_EQ(selectedKeyList(), (Keys{{sample.plainLayer, kPosition, 1.0}, {sample.plainLayer, kPosition, 4.0}}));

    // No property, one key: every key of that key's property.
    selection().setProperties({});
    // With no properties selected, the one opacity key at 1 decides whose keys are taken.
    selection().setKeyframes({model::KeyRef{sample.mainComp, sample.plainLayer, kOpacity, 1.0}});
    controller->selectAll();
    EXPECT_EQ(selectedKeyList(), (Keys{{sample.plainLayer, kOpacity, 1.0}, {sample.plainLayer, kOpacity, 4.0}}));

    // Only layers: every layer but the locked one, and the shy one only while it is shown.
    for (const bool hideShy : {false, true}) {
        SCOPED_TRACE(hideShy ? "shy hidden" : "shy shown");
        setHideShy(hideShy);
        selection().setKeyframes({});
        selection().setLayers({sample.plainLayer});
        controller->selectAll();
        // Expected: all layers in stack order without the locked one, and also without the shy one
        // while shy layers are hidden. Select-all on layers also empties the key selection.
        QList<Id> expected = stack();
        expected.removeAll(sample.lockedLayer);
        if (hideShy)
            expected.removeAll(sample.shyLayer);
        EXPECT_EQ(selection().layers(), expected);
        EXPECT_TRUE(selection().keyframes().isEmpty());
    }
}

TEST_F(TimelineNavigationCommandsTest, SelectAdjacentLayerWalksTheStackPastHiddenShyLayers)
{
    // At least three layers are needed, because the Shift-click check at the end uses the third
    // layer from the bottom.
    const QList<Id> layers = stack();
    ASSERT_GE(layers.size(), 3);
    // Stack: ... Solid, Plain, Locked, Shy, Adjustment Layer ...
    struct Case
    {
        const char* name;
        bool hideShy;
        QList<Id> selected;
        int step;
        bool extend;
        QList<Id> expected;
    };
    // A step of -1 moves up toward the first layer and +1 moves down. At either end the selection
    // stays as it is. With nothing selected, up takes the bottom layer and down the top one.
    // Extending adds the layer below the lowest one selected, while a plain step replaces the
    // selection with the layer above the highest one selected.
    const Case cases[] = {
        {"nothing selected, up", false, {}, -1, false, {layers.last()}},
        {"nothing selected, down", false, {}, 1, false, {layers.first()}},
        {"the top layer, up", false, {layers.first()}, -1, false, {layers.first()}},
        {"the bottom layer, down", false, {layers.last()}, 1, false, {layers.last()}},
        {"shown shy layer, up", false, {sample.adjustmentLayer}, -1, false, {sample.shyLayer}},
        {"hidden shy layer, up", true, {sample.adjustmentLayer}, -1, false, {sample.lockedLayer}},
        {"hidden shy layer, down", true, {sample.lockedLayer}, 1, false, {sample.adjustmentLayer}},
        {"down from the lowest of two, extending",
         false,
         {sample.solidLayer, sample.plainLayer},
         1,
         true,
         {sample.solidLayer, sample.plainLayer, sample.lockedLayer}},
        {"up from the highest of two", false, {sample.solidLayer, sample.plainLayer}, -1, false, {sample.mattedLayer}},
    };
    // The viewport is only 60 pixels high, so taking the bottom layer needs the controller to
    // scroll.
    controller->setViewportSize(800, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setHideShy(c.hideShy);
        selection().setLayers(c.selected);
        // Scroll is reset so that no case starts from the previous case's scroll position.
        controller->setScrollY(0);
        controller->selectAdjacentLayer(c.step, c.extend);
        EXPECT_EQ(controller->selectedLayerIds(), c.expected);
    }

    // The layer taken comes into view and anchors a following Shift click.
    setHideShy(false);
    selection().setLayers({});
    controller->setScrollY(0);
    controller->selectAdjacentLayer(-1, false);
    const TlRow& bottom = controller->rows().at(controller->rowIndex(layers.last(), QString(), TlRow::Layer));
    EXPECT_GE(bottom.y, controller->scrollY());
    // The bottom layer's row must lie wholly between scrollY and scrollY plus the viewport height.
    EXPECT_LE(bottom.y + bottom.height, controller->scrollY() + controller->viewportHeight());
    const Id third = layers.at(layers.size() - 3);
    // Shift-clicking the third layer from the bottom selects the last three layers. That only
    // happens if the layer just walked to became the anchor.
    controller->selectRow(controller->rowIndex(third, QString(), TlRow::Layer), Qt::ShiftModifier);
    EXPECT_EQ(controller->selectedLayerIds(), layers.mid(layers.size() - 3));
}

TEST_F(TimelineNavigationCommandsTest, SelectLabelGroupSelectsEveryLayerOfTheSelectedLabels)
{
    project().beginBatch(QStringLiteral("Labels"), 1);
    // Every layer first gets label 1. Then two layers get 3 and two get 5, all inside one batch.
    for (const Id layer : stack())
        ASSERT_TRUE(project().setLayerLabel(sample.mainComp, layer, 1));
    ASSERT_TRUE(project().setLayerLabel(sample.mainComp, sample.solidLayer, 3));
    ASSERT_TRUE(project().setLayerLabel(sample.mainComp, sample.lockedLayer, 3));
    ASSERT_TRUE(project().setLayerLabel(sample.mainComp, sample.parentLayer, 5));
    ASSERT_TRUE(project().setLayerLabel(sample.mainComp, sample.audioLayer, 5));
    project().endBatch();

    // The solid layer has label 3 and the audio layer label 5. So the result is the four layers
    // with labels 3 or 5, and no layer with label 1.
    selection().setLayers({sample.solidLayer, sample.audioLayer});
    controller->selectLabelGroup();
    EXPECT_EQ(controller->selectedLayerIds(),
              (QList<Id>{sample.parentLayer, sample.solidLayer, sample.lockedLayer, sample.audioLayer}));
}

TEST_F(TimelineNavigationCommandsTest, TogglePlaybackStopsOrPlaysTheWorkAreaWithTheLastOptions)
{
    services::PreviewEngine* engine = session.previewEngine();
    ASSERT_NE(engine, nullptr);

    // The user's last playback: the whole composition at a custom rate, no looping, muted.
    services::PlaybackOptions last;
    last.compId = sample.mainComp;
    last.range = services::PlaybackRangeEntireDuration;
    last.time = 7.0;
    last.rateMode = services::PlaybackRateCustom;
    last.customFps = 5.0;
    last.loop = false;
    last.mute = true;
    last.aroundSeconds = 1.5;
    // Playing straight on the engine sets these as the last options, which the toggle then reuses.
    engine->play(last);
    ASSERT_TRUE(engine->isPlaying());

    // While playing, the toggle stops playback.
    controller->togglePlayback();
    EXPECT_FALSE(engine->isPlaying());

    controller->setCurrentTime(3.0);
    // The spy is attached before the second toggle, so it catches every tick of the new playback.
    QSignalSpy ticks(engine, &services::PreviewEngine::playbackTimeChanged);
    controller->togglePlayback();
    ASSERT_TRUE(engine->isPlaying());
    // Range becomes the work area and time becomes the current 3 s. Rate mode, custom fps, loop,
    // mute and around-seconds all carry over from the last playback.
    const services::PlaybackOptions played = engine->playbackOptions();
    EXPECT_EQ(played.compId, qint64(sample.mainComp));
    EXPECT_EQ(played.range, services::PlaybackRangeWorkArea);
    EXPECT_DOUBLE_EQ(played.time, 3.0);
    EXPECT_EQ(played.rateMode, services::PlaybackRateCustom);
    EXPECT_DOUBLE_EQ(played.customFps, 5.0);
    EXPECT_FALSE(played.loop);
    EXPECT_TRUE(played.mute);
    EXPECT_DOUBLE_EQ(played.aroundSeconds, 1.5);

    // It really runs, inside the work area (2 s to 5 s).
    QV_WAIT_TRUE_WITHIN(!ticks.isEmpty(), 10000);
    // Waits up to 10000 ms for a tick. The time is read from the signal's second argument.
    const double t = ticks.constLast().at(1).toDouble();
    EXPECT_GE(t, 2.0);
    EXPECT_LT(t, 5.0);

    controller->togglePlayback();
    EXPECT_FALSE(engine->isPlaying());
}

TEST_F(TimelineNavigationCommandsTest, ACompositionSwitchChangesOneFlagAsOneStep)
{
    struct Case
    {
        int which;
        bool on;
        bool hideShy, motionBlur, draft;
        bool recorded;
    };
    // Index 0 sets hide-shy, 1 motion blur and 2 draft, and the cases build on each other. Index 7
    // changes nothing and records nothing. Turning motion blur on when it is already on records
    // nothing either.
    const Case cases[] = {
        {0, true, true, false, false, true}, {1, true, true, true, false, true},   {2, true, true, true, true, true},
        {0, false, false, true, true, true}, {7, false, false, true, true, false}, {1, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.on);
        // History is read before each call, so only the step this case adds is compared.
        const QStringList before = project().historyLabels();
        controller->setCompositionSwitch(c.which, c.on);
        const model::Composition* comp = controller->comp();
        ASSERT_NE(comp, nullptr);
        EXPECT_EQ(comp->hideShy, c.hideShy);
        EXPECT_EQ(comp->enableMotionBlur, c.motionBlur);
        EXPECT_EQ(comp->draft, c.draft);
        if (c.recorded) {
            EXPECT_EQ(project().historyLabels(), before + QStringList{QStringLiteral("Composition Switches")});
            EXPECT_EQ(project().undoText(), QStringLiteral("Composition Switches"));
        } else {
            EXPECT_EQ(project().historyLabels(), before);
        }
    }
}

} // namespace
} // namespace timeline_navigation_commands_test
