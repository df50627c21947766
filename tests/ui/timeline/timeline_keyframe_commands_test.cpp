/*
 * Tests the timeline controller's keyframe commands: adding and toggling keys, the stopwatch, hold
 * toggling, selecting related keys, the interpolation and velocity dialogs, and Easy Ease. Each
 * test edits the plain layer of the fixture's sample project and then reads the project snapshot
 * back through small helpers. Dialogs are answered by test::ScriptedDialogs callbacks that set
 * widgets and return an accept or reject code, so each command runs without user input. The
 * newEntries helper remembers how far the undo history has been read, so a test calls it once to
 * skip earlier entries and again to see only what its command added.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "support/keyframe_builders.h"
#include "support/timeline_fixture.h"
#include "ui/timeline/keyframe_velocity_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QPointF>
#include <gtest/gtest.h>

namespace timeline_keyframe_commands_test {
namespace {

using namespace qv;
using model::Id;

const QString kPosition = QStringLiteral("transform.position");
const QString kOpacity = QStringLiteral("transform.opacity");
const QString kScale = QStringLiteral("transform.scale");

// Fixture for the keyframe command tests, with helpers that read the plain layer's keys, selection
// and undo history.
class TimelineKeyframeCommandsTest : public test::TimelineTest
{
protected:
    model::PropertyRef plain(const QString& path) const { return {sample.mainComp, sample.plainLayer, path}; }
    // A reference to one key of a plain layer property, found by its time in seconds.
    model::KeyRef plainKey(const QString& path, double time) const
    {
        return {sample.mainComp, sample.plainLayer, path, time};
    }

    // The property as the project holds it now; an empty one when it is gone.
    model::Property property(const model::PropertyRef& ref)
    {
        const model::ProjectSnapshot snapshot = project().snapshot();
        const model::Property* found = snapshot.property(ref);
        return found ? *found : model::Property();
    }

    // Times of the property's keys in the order the project stores them; empty when the property
    // is gone or has no keys.
    QList<double> keyTimes(const model::PropertyRef& ref)
    {
        QList<double> times;
        for (const model::Keyframe& key : property(ref).keyframes)
            times.append(key.t);
        return times;
    }

    // Selected keys of the plain layer as (path, time).
    QList<QPair<QString, double>> selectedKeys()
    {
        QList<QPair<QString, double>> keys;
        for (const model::KeyRef& key : selection().keyframes())
            keys.append({key.path, key.time});
        return keys;
    }

    void setKeys(const QString& path, const QList<model::Keyframe>& keys)
    {
        // ASSERT_TRUE inside a void helper only ends this helper on failure, so callers keep
        // running after a failed set.
        ASSERT_TRUE(project().setKeyframes(plain(path), keys)) << project().lastError().toStdString();
    }

    // The undo entries made since the last call.
    QStringList newEntries()
    {
        const QStringList labels = project().historyLabels();
        // Only the labels past the last count read are new; m_seen then moves to the full length,
        // so a second call with no new work returns an empty list.
        const QStringList added = labels.mid(m_seen);
        m_seen = int(labels.size());
        return added;
    }

private:
    int m_seen = 0;
};

TEST_F(TimelineKeyframeCommandsTest, AddTransformKeyFollowsSeparatedDimensionsAndSkipsAudio)
{
    const Id comp = sample.mainComp;
    // With position separated on the solid layer, a position key must go to its x and y properties
    // rather than to the combined one.
    ASSERT_TRUE(project().setPositionSeparated(comp, sample.solidLayer, true));
    newEntries();
    // Three layers are selected: the separated solid layer, the null layer, which keeps a combined
    // position, and the audio layer, which takes no transform keys.
    selection().setLayers({sample.solidLayer, sample.nullLayer, sample.audioLayer});
    controller->setCurrentTime(2.0);

    controller->addTransformKey(QStringLiteral("position"));

    EXPECT_EQ(keyTimes({comp, sample.solidLayer, QStringLiteral("transform.xPosition")}), QList<double>{2.0});
    EXPECT_EQ(keyTimes({comp, sample.solidLayer, QStringLiteral("transform.yPosition")}), QList<double>{2.0});
    EXPECT_TRUE(keyTimes({comp, sample.solidLayer, kPosition}).isEmpty());
    EXPECT_EQ(keyTimes({comp, sample.nullLayer, kPosition}), QList<double>{2.0});
    // Counts keys on every property of the audio layer, so a key added anywhere on it would fail
    // the check.
    int audioKeys = 0;
    model::forEachProperty(*project().snapshot().layerById(comp, sample.audioLayer),
                           [&](const QString&, const model::Property& p) { audioKeys += int(p.keyframes.size()); });
    EXPECT_EQ(audioKeys, 0);
    // The keys on all layers are added under a single undo entry.
    EXPECT_EQ(newEntries(), QStringList{QStringLiteral("Add Keyframe")});
}

TEST_F(TimelineKeyframeCommandsTest, ToggleKeyframeRemovesAKeyWithinAMicrosecondElseAdds)
{
    // The current time sits on frames, so the key is the one half a microsecond off.
    setKeys(kOpacity, {test::key(1.0000005, 100.0), test::key(4.0, 25.0)});
    // The key at 1.0000005 is 0.5 µs from the current time of 1.0, inside the one-microsecond
    // tolerance, so toggling removes it.
    controller->setCurrentTime(1.0);
    controller->toggleKeyframe(plain(kOpacity));
    EXPECT_EQ(keyTimes(plain(kOpacity)), QList<double>{4.0});
    EXPECT_EQ(project().undoText(), QStringLiteral("Remove Keyframe"));

    // No key is now within a microsecond of 1.0, so the same toggle adds one there.
    controller->toggleKeyframe(plain(kOpacity));
    EXPECT_EQ(keyTimes(plain(kOpacity)), (QList<double>{1.0, 4.0}));
}

TEST_F(TimelineKeyframeCommandsTest, StopwatchRemovesAllKeysOrStartsWithOne)
{
    controller->setCurrentTime(2.0);
    // The opacity keys are expected to be gone after the first toggle; the second toggle starts
    // over with one key at the current time of 2.0.
    controller->toggleStopwatch(plain(kOpacity));
    EXPECT_TRUE(keyTimes(plain(kOpacity)).isEmpty());
    controller->toggleStopwatch(plain(kOpacity));
    EXPECT_EQ(keyTimes(plain(kOpacity)), QList<double>{2.0});
}

TEST_F(TimelineKeyframeCommandsTest, HoldToggleMakesMixedKeysHoldThenLinear)
{
    // Only the key at 1 s is made hold, so the selection of both position keys starts out mixed.
    ASSERT_TRUE(project().convertKeysToHold({plainKey(kPosition, 1.0)}));
    selection().setKeyframes({plainKey(kPosition, 1.0), plainKey(kPosition, 4.0)});
    const auto outgoing = [&] {
        QList<model::Interpolation> kinds;
        for (const model::Keyframe& key : property(plain(kPosition)).keyframes)
            kinds.append(key.outInterpolation);
        return kinds;
    };

    // A mixed selection becomes all hold; once all keys are hold the next toggle turns them all
    // linear.
    controller->toggleHoldKeyframes();
    EXPECT_EQ(outgoing(), (QList<model::Interpolation>{model::InterpolationHold, model::InterpolationHold}));
    controller->toggleHoldKeyframes();
    EXPECT_EQ(outgoing(), (QList<model::Interpolation>{model::InterpolationLinear, model::InterpolationLinear}));
}

TEST_F(TimelineKeyframeCommandsTest, SelectRelatedKeyframes)
{
    // Opacity 100, 50, 100, 25; position keys at 1 and 4 s.
    setKeys(kOpacity, {test::key(1.0, 100.0), test::key(2.0, 50.0), test::key(3.0, 100.0), test::key(4.0, 25.0)});
    using Keys = QList<QPair<QString, double>>;
    // One case per call: the keys to select, the mode passed to selectRelatedKeyframes, and the
    // selection expected afterwards.
    struct Case
    {
        const char* name;
        QList<model::KeyRef> selected;
        int mode;
        Keys expected;
    };
    // Cases trace through the opacity values above. Selecting 2 s and 3 s in the "earlier" mode
    // selects only the key at 1 s. Selecting the key at 3 s, worth 100, in the equal-values mode
    // selects both keys worth 100, at 1 s and 3 s.
    const QList<Case> cases = {
        {"earlier than the first key: none", {plainKey(kOpacity, 1.0)}, 0, {}},
        {"earlier", {plainKey(kOpacity, 3.0), plainKey(kOpacity, 2.0)}, 0, {{kOpacity, 1.0}}},
        {"later, per property",
         {plainKey(kOpacity, 2.0), plainKey(kPosition, 1.0)},
         1,
         {{kOpacity, 3.0}, {kOpacity, 4.0}, {kPosition, 4.0}}},
        {"later than the last key: none", {plainKey(kOpacity, 4.0)}, 1, {}},
        {"equal values, the selected included", {plainKey(kOpacity, 3.0)}, 2, {{kOpacity, 1.0}, {kOpacity, 3.0}}},
        {"equal to either of two values",
         {plainKey(kOpacity, 2.0), plainKey(kOpacity, 4.0)},
         2,
         {{kOpacity, 2.0}, {kOpacity, 4.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the selection, so results do not carry over from the case before.
        selection().setKeyframes(c.selected);
        controller->selectRelatedKeyframes(c.mode);
        EXPECT_EQ(selectedKeys(), c.expected);
    }
}

TEST_F(TimelineKeyframeCommandsTest, ContinuousBezierCopiesIncomingSpeedsOntoOutgoing)
{
    // The first key has different incoming and outgoing speeds, with each ease written as {speed,
    // influence} per dimension.
    model::Keyframe eased = test::key(1.0, QPointF(100, 100), model::InterpolationBezier, model::InterpolationBezier);
    eased.easeIn = {{10, 20}, {20, 30}};
    eased.easeOut = {{0, 40}, {0, 50}};
    setKeys(kScale, {eased, test::key(4.0, QPointF(50, 50))});
    selection().setKeyframes({plainKey(kScale, 1.0)});
    newEntries();

    test::ScriptedDialogs dialogs;
    dialogs.answer([](QDialog* dialog) {
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            // On the 6-entry combo, index 3 is chosen to make the key continuous.
            if (combo->count() == 6) // the temporal choice, the only one with Hold
                combo->setCurrentIndex(3);
        }
        return int(QDialog::Accepted);
    });
    controller->keyframeInterpolationDialog();

    const model::Keyframe key = property(plain(kScale)).keyframes.value(0);
    // Continuous Bezier copies the incoming speeds 10 and 20 onto the outgoing eases and keeps the
    // outgoing influences 40 and 50.
    EXPECT_EQ(key.easeOut, (QList<model::Ease>{{10, 40}, {20, 50}}));
    EXPECT_EQ(key.easeIn, (QList<model::Ease>{{10, 20}, {20, 30}}));
    EXPECT_TRUE(key.continuous);
    EXPECT_FALSE(key.autoBezier);
    EXPECT_EQ(newEntries(), QStringList{QStringLiteral("Keyframe Interpolation")});
}

TEST_F(TimelineKeyframeCommandsTest, SpatialInterpolationTouchesOnlySpatialKeysInOneEntry)
{
    // One spatial key (position) and one non-spatial key (opacity) are selected together, and
    // opacity's spatial flag is kept so that it can be compared after the dialog.
    selection().setKeyframes({plainKey(kPosition, 1.0), plainKey(kOpacity, 1.0)});
    const model::Keyframe opacityBefore = property(plain(kOpacity)).keyframes.value(0);
    newEntries();

    test::ScriptedDialogs dialogs;
    dialogs.answer([](QDialog* dialog) {
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            // The 6-entry combo gets index 5, marked hold. The enabled 5-entry combo gets index 3,
            // marked continuous Bezier; position's spatialContinuous flag is checked below.
            if (combo->count() == 6)
                combo->setCurrentIndex(5); // hold
            else if (combo->count() == 5 && combo->isEnabled())
                combo->setCurrentIndex(3); // continuous Bezier
        }
        return int(QDialog::Accepted);
    });
    controller->keyframeInterpolationDialog();

    const model::Keyframe position = property(plain(kPosition)).keyframes.value(0);
    EXPECT_EQ(position.outInterpolation, model::InterpolationHold);
    EXPECT_TRUE(position.spatialContinuous);
    EXPECT_FALSE(position.spatialAuto);
    // Both keys take the hold choice, but the spatial choice leaves opacity's spatial flag as it
    // was.
    const model::Keyframe opacity = property(plain(kOpacity)).keyframes.value(0);
    EXPECT_EQ(opacity.outInterpolation, model::InterpolationHold);
    EXPECT_EQ(opacity.spatialContinuous, opacityBefore.spatialContinuous);
    EXPECT_EQ(newEntries(), QStringList{QStringLiteral("Keyframe Interpolation")});

    // Current Settings on both sides: nothing to do.
    dialogs.answer([](QDialog*) { return int(QDialog::Accepted); });
    controller->keyframeInterpolationDialog();
    EXPECT_TRUE(newEntries().isEmpty());
}

TEST_F(TimelineKeyframeCommandsTest, VelocityDialogWritesOneEasePerDimension)
{
    setKeys(kScale, {test::key(1.0, QPointF(100, 100)), test::key(4.0, QPointF(50, 50))});
    struct Case
    {
        QString path;
        int eases;
    };
    // Scale has two dimensions and gets two eases per side; position is expected to get a single
    // ease.
    for (const Case& c : {Case{kScale, 2}, Case{kPosition, 1}}) {
        SCOPED_TRACE(c.path.toStdString());
        selection().setKeyframes({plainKey(c.path, 1.0), plainKey(c.path, 4.0)});
        newEntries();

        test::ScriptedDialogs dialogs;
        model::Ease shownIn{-1, -1};
        dialogs.answer([&](QDialog* dialog) {
            auto* velocity = qobject_cast<ui::KeyframeVelocityDialog*>(dialog);
            if (!velocity)
                return int(QDialog::Rejected);
            shownIn = velocity->incoming();
            // The incoming ease is {5, 30} and the outgoing {7, 40}, with the flag set to true.
            // The checks below expect the outgoing speed 7 to be replaced by 5 and the influence
            // 40 to be kept.
            velocity->setValues({5, 30}, {7, 40}, true);
            return int(QDialog::Accepted);
        });
        controller->keyframeVelocityDialog();

        // A linear key shows the default ease (the field rounds to two decimals).
        EXPECT_EQ(shownIn.speed, 0.0);
        // The dialog shows the linear key's default ease, with speed 0 and the default influence
        // rounded to two decimals.
        EXPECT_NEAR(shownIn.influence, model::kDefaultInfluence, 0.01);
        for (const model::Keyframe& key : property(plain(c.path)).keyframes) {
            EXPECT_EQ(key.easeIn, QList<model::Ease>(c.eases, model::Ease{5, 30}));
            // Continuous: the outgoing speed is the incoming one.
            EXPECT_EQ(key.easeOut, QList<model::Ease>(c.eases, model::Ease{5, 40}));
            EXPECT_TRUE(key.continuous);
            EXPECT_FALSE(key.autoBezier);
        }
        EXPECT_EQ(newEntries(), QStringList{QStringLiteral("Keyframe Velocity")});
    }
}

TEST_F(TimelineKeyframeCommandsTest, EasyEaseReportsTheKeyCountOnlyWhenItActs)
{
    // With nothing selected, Easy Ease does nothing, shows no status and adds no undo entry.
    newEntries();
    controller->easyEase(model::EaseSideBoth);
    EXPECT_TRUE(recorded.statuses.isEmpty());
    EXPECT_TRUE(newEntries().isEmpty());

    selection().setKeyframes({plainKey(kPosition, 1.0), plainKey(kPosition, 4.0), plainKey(kOpacity, 1.0)});
    // Two position keys and one opacity key are selected, so the status counts 3 keys and one Easy
    // Ease entry is added.
    controller->easyEase(model::EaseSideBoth);
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Easy Ease applied to 3 keyframe(s)")});
    EXPECT_EQ(project().undoText(), QStringLiteral("Easy Ease"));
}

} // namespace
} // namespace timeline_keyframe_commands_test
