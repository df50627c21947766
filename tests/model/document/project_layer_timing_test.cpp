/*
 * Tests the layer timing edits on Project: in and out trims, start time, time stretch about a
 * pivot, reversing, slip, slide, split, time remapping and freeze frame, plus the free functions
 * scaleLayerKeys and shiftLayerKeys. Each test resets the project to the same seven-layer
 * composition, runs edits, and reads the layer back through layer() and opacity(). Accepted edits
 * are checked for the new times, key and marker positions, interpolation sides and undo labels.
 * Refusals go through expectRefused, which checks the message, an unchanged shared state object
 * and a one-entry history. A separate case shows that edits which change nothing return true and
 * record nothing.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_layer_timing.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"

#include "support/document_fixtures.h"
#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/project_compare.h"
#include "support/qt_printers.h"

#include <QRectF>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace qv::model {
namespace project_layer_timing_test {
namespace {

// Layers are appended in this order, so kVideo sits at index 0 and kAnimated at index 1 in Main.
constexpr Id kComp = 1;
constexpr Id kVideo = 10;    // 10 s video footage, [0, 10), start 0
constexpr Id kAnimated = 11; // null [2, 4), start 2, keyed opacity, a keyed mask and two markers
constexpr Id kSolid = 12;
constexpr Id kStill = 13;
constexpr Id kText = 14;
constexpr Id kShape = 15;
constexpr Id kPrecomp = 16; // shows the 8 s composition 5

using test::key;
using test::marker;

// Main lasts 20 s; items 2 to 5 are the 10 s video, the still, the red solid and the 8 s Inner
// composition used as layer sources.
ProjectSnapshot timingFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"), QSize(1920, 1080), 20.0);
    builder.addFootage(2, QStringLiteral("clip.mov"), QSize(1920, 1080), 10.0);
    builder.addFootage(3, QStringLiteral("still.png"), QSize(640, 480), 0.0, FootageKindStill);
    builder.addSolid(4, QStringLiteral("Red"), QSize(100, 100), Qt::red);
    builder.addComposition(5, QStringLiteral("Inner"), QSize(640, 480), 8.0);

    builder.addLayer(kComp, test::makeTestLayer(LayerTypeFootage, kVideo, 2, QStringLiteral("Clip")));

    Layer animated = test::makeTestLayer(LayerTypeNull, kAnimated, 0, QStringLiteral("Animated"));
    animated.in = 2.0;
    animated.out = 4.0;
    animated.startTime = 2.0;
    // Bezier out of the first key with a known speed, hold out of the second, so scaling and side swaps show.
    Keyframe first = key(3.0, 0.0, InterpolationLinear, InterpolationBezier);
    // Speed 40 out of the first key; stretching by 2 should halve it and mirroring should turn it
    // into an incoming speed of -40.
    first.easeOut = {Ease{40.0, 30.0}};
    findMutableProperty(animated.transform, u"opacity")
        ->setKeyframes({first, key(3.5, 100.0, InterpolationLinear, InterpolationHold)});
    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Mask 1"));
    mask.id = 20;
    // Mask keys at 2.5 and 3.0 show whether mask properties move along with the layer.
    findMutableProperty(mask.properties, u"opacity")->setKeyframes({key(2.5, 0.0), key(3.0, 100.0)});
    animated.masks = {mask};
    // Marker a has a 1 s duration so the stretch tests can show how durations change.
    animated.markers = {marker(3.0, QStringLiteral("a"), 1.0), marker(3.5, QStringLiteral("b"))};
    builder.addLayer(kComp, animated);

    builder.addLayer(kComp, test::makeTestLayer(LayerTypeSolid, kSolid, 4, QStringLiteral("Red Solid")));
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeFootage, kStill, 3, QStringLiteral("Still")));
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeText, kText, 0, QStringLiteral("Title")));
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeShape, kShape, 0, QStringLiteral("Shape")));
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeFootage, kPrecomp, 5, QStringLiteral("Inner")));
    return builder.snapshot();
}

// Collects a property's key times in stored order so key positions compare in one assertion.
QList<double> keyTimes(const Property* property)
{
    QList<double> times;
    for (const Keyframe& k : property->keyframes)
        times.append(k.t);
    return times;
}

class LayerTimingTest : public ::testing::Test
{
protected:
    void SetUp() override { project.reset(timingFixture()); }

    // Reads from the project's current snapshot on every call, so it reflects the latest edit.
    const Layer& layer(Id id) const
    {
        const Layer* found = project.snapshot().layerById(kComp, id);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    const Property* opacity(Id id) const { return findProperty(layer(id).transform, u"opacity"); }

    // The refusal left the document as it was: same state object, no new history entry.
    void expectRefused(bool ok, const QString& message, const std::shared_ptr<const ProjectData>& before)
    {
        EXPECT_FALSE(ok);
        EXPECT_EQ(project.lastError(), message);
        EXPECT_EQ(project.snapshot().shared(), before);
        // A reset leaves one history label, so a size of 1 means the refused edit recorded
        // nothing.
        EXPECT_EQ(project.historyLabels().size(), 1);
    }

    Project project;
};

TEST_F(LayerTimingTest, TrimsMoveOnlyTheirPointAndRefuseAnEmptyLayer)
{
    // In 2.5, out 6.0 and start -1.0 are applied one after another, each as its own undo step.
    ASSERT_TRUE(project.setLayerInPoint(kComp, kAnimated, 2.5));
    EXPECT_EQ(project.undoText(), QStringLiteral("Trim Layer In Point"));
    ASSERT_TRUE(project.setLayerOutPoint(kComp, kAnimated, 6.0));
    EXPECT_EQ(project.undoText(), QStringLiteral("Trim Layer Out Point"));
    ASSERT_TRUE(project.setLayerStartTime(kComp, kAnimated, -1.0));
    EXPECT_EQ(project.undoText(), QStringLiteral("Set Layer Start Time"));

    const Layer& trimmed = layer(kAnimated);
    EXPECT_EQ(trimmed.in, 2.5);
    EXPECT_EQ(trimmed.out, 6.0);
    EXPECT_EQ(trimmed.startTime, -1.0);
    // Keys at 3.0 and 3.5 and the first marker at 3.0 stay put; none of the three trims moves
    // them.
    EXPECT_EQ(keyTimes(opacity(kAnimated)), (QList<double>{3.0, 3.5}));
    EXPECT_EQ(trimmed.markers.first().time, 3.0);

    project.reset(timingFixture());
    const auto before = project.snapshot().shared();
    // In must stay strictly before out: in 4.0 equals the out point and out 2.0 equals the in
    // point, so both are refused.
    expectRefused(project.setLayerInPoint(kComp, kAnimated, 4.0),
                  QStringLiteral("The in point must be before the out point."), before);
    expectRefused(project.setLayerOutPoint(kComp, kAnimated, 2.0),
                  QStringLiteral("The out point must be after the in point."), before);
    expectRefused(project.setLayerInPoint(kComp, 99, 1.0), QStringLiteral("Layer 99 does not exist in composition 1."),
                  before);
}

TEST_F(LayerTimingTest, StretchFactorBounds)
{
    // Stretch is a percentage whose magnitude must lie in [0.01, 1000000], either sign; zero,
    // values just outside the range, NaN and infinity are refused.
    const QString message =
        QStringLiteral("The stretch factor must be between 0.01 % and 1000000 % (negative plays backwards).");
    const struct
    {
        double stretch;
        bool accepted;
    } cases[] = {
        {0.01, true},
        {-0.01, true},
        {1000000.0, true},
        {-1000000.0, true},
        {0.0099, false},
        {0.0, false},
        {1000000.5, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stretch);
        project.reset(timingFixture());
        const auto before = project.snapshot().shared();
        // An accepted stretch is stored exactly as given and keeps in before out, even when
        // negative.
        const bool ok = project.setLayerStretch(kComp, kVideo, c.stretch, 0.0);
        if (c.accepted) {
            EXPECT_TRUE(ok) << project.lastError().toStdString();
            EXPECT_EQ(layer(kVideo).stretch, c.stretch);
            EXPECT_LT(layer(kVideo).in, layer(kVideo).out);
            EXPECT_EQ(project.undoText(), QStringLiteral("Time Stretch"));
        } else {
            expectRefused(ok, message, before);
        }
    }
}

TEST_F(LayerTimingTest, StretchAboutPivotScalesTimesKeysAndMarkers)
{
    // The factor 200 / 100 = 2 about pivot 2.0 maps t to 2 + (t - 2) * 2: start 2 stays 2, out 4
    // becomes 6, and keys 3 and 3.5 become 4 and 5.
    ASSERT_TRUE(project.setLayerStretch(kComp, kAnimated, 200.0, 2.0));
    const Layer& stretched = layer(kAnimated);
    EXPECT_EQ(stretched.stretch, 200.0);
    EXPECT_EQ(stretched.startTime, 2.0);
    EXPECT_EQ(stretched.in, 2.0);
    EXPECT_EQ(stretched.out, 6.0);
    EXPECT_EQ(keyTimes(opacity(kAnimated)), (QList<double>{4.0, 5.0}));
    // Twice the time for the same change: half the speed.
    EXPECT_DOUBLE_EQ(opacity(kAnimated)->keyframes.first().easeOut.first().speed, 20.0);
    // Mask keys 2.5 and 3.0 map to 3 and 4 by the same rule.
    EXPECT_EQ(keyTimes(findProperty(stretched.masks.first().properties, u"opacity")), (QList<double>{3.0, 4.0}));
    ASSERT_EQ(stretched.markers.size(), 2);
    EXPECT_EQ(stretched.markers.at(0).time, 4.0);
    // Marker durations scale too: 1 s becomes 2 s while the marker itself moves from 3.0 to 4.0.
    EXPECT_EQ(stretched.markers.at(0).duration, 2.0);
    EXPECT_EQ(stretched.markers.at(1).time, 5.0);
}

TEST_F(LayerTimingTest, NegativeStretchMirrorsAndSwapsKeySides)
{
    // Factor -1 about 0 negates every time: start 2 becomes -2 and [2, 4] becomes [-4, -2], with
    // in and out swapped so in stays the lower one.
    ASSERT_TRUE(project.setLayerStretch(kComp, kAnimated, -100.0, 0.0));
    const Layer& mirrored = layer(kAnimated);
    EXPECT_EQ(mirrored.stretch, -100.0);
    EXPECT_EQ(mirrored.startTime, -2.0);
    EXPECT_EQ(mirrored.in, -4.0);
    EXPECT_EQ(mirrored.out, -2.0);

    // Keys at 3.0 and 3.5 land at -3.0 and -3.5 and are re-sorted, and each key trades its in and
    // out interpolation, so the former hold-out key now holds on its in side.
    const QList<Keyframe>& keys = opacity(kAnimated)->keyframes;
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys.at(0).t, -3.5);
    EXPECT_EQ(keys.at(0).v.toDouble(), 100.0);
    EXPECT_EQ(keys.at(0).inInterpolation, InterpolationHold);
    EXPECT_EQ(keys.at(0).outInterpolation, InterpolationLinear);
    EXPECT_EQ(keys.at(1).t, -3.0);
    EXPECT_EQ(keys.at(1).inInterpolation, InterpolationBezier);
    EXPECT_EQ(keys.at(1).outInterpolation, InterpolationLinear);
    EXPECT_DOUBLE_EQ(keys.at(1).easeIn.first().speed, -40.0);

    // Markers are re-sorted by their new times; marker a keeps its 1 s duration instead of turning
    // negative.
    ASSERT_EQ(mirrored.markers.size(), 2);
    EXPECT_EQ(mirrored.markers.at(0).comment, QStringLiteral("b"));
    EXPECT_EQ(mirrored.markers.at(0).time, -3.5);
    EXPECT_EQ(mirrored.markers.at(1).comment, QStringLiteral("a"));
    EXPECT_EQ(mirrored.markers.at(1).time, -3.0);
    EXPECT_EQ(mirrored.markers.at(1).duration, 1.0);
}

TEST_F(LayerTimingTest, ReverseMirrorsAboutTheMiddleAndTwiceRestores)
{
    // Trimmed to [1, 5] with start 0, the layer reverses about the middle, 3, so a time t maps to
    // 6 - t.
    ASSERT_TRUE(project.setLayerInPoint(kComp, kAnimated, 1.0));
    ASSERT_TRUE(project.setLayerOutPoint(kComp, kAnimated, 5.0));
    ASSERT_TRUE(project.setLayerStartTime(kComp, kAnimated, 0.0));
    const Layer original = layer(kAnimated);

    ASSERT_TRUE(project.reverseLayer(kComp, kAnimated));
    EXPECT_EQ(project.undoText(), QStringLiteral("Time-Reverse Layer"));
    const Layer& reversed = layer(kAnimated);
    EXPECT_EQ(reversed.stretch, -100.0);
    // Start 0 maps to 6, in and out map onto each other, and keys 3.0 and 3.5 become 3.0 and 2.5,
    // sorted as 2.5 then 3.0.
    EXPECT_EQ(reversed.startTime, 6.0);
    EXPECT_EQ(reversed.in, 1.0);
    EXPECT_EQ(reversed.out, 5.0);
    EXPECT_EQ(keyTimes(opacity(kAnimated)), (QList<double>{2.5, 3.0}));
    // The key now first is the former 3.5 key, its hold moved to the in side.
    EXPECT_EQ(opacity(kAnimated)->keyframes.first().inInterpolation, InterpolationHold);
    EXPECT_EQ(reversed.markers.first().comment, QStringLiteral("b"));
    EXPECT_EQ(reversed.markers.first().time, 2.5);

    ASSERT_TRUE(project.reverseLayer(kComp, kAnimated));
    // The mirrored times here are exact in binary, so the layer comes back equal.
    EXPECT_EQ(layer(kAnimated), original);
}

TEST_F(LayerTimingTest, SlipMovesTheSourceAndSlideMovesEverything)
{
    // Slip without keys changes only the start time, 2 to 3, leaving in, out, keys and markers
    // where they were.
    ASSERT_TRUE(project.slipLayer(kComp, kAnimated, 1.0, false));
    EXPECT_EQ(project.undoText(), QStringLiteral("Slip Layer"));
    EXPECT_EQ(layer(kAnimated).startTime, 3.0);
    EXPECT_EQ(layer(kAnimated).in, 2.0);
    EXPECT_EQ(layer(kAnimated).out, 4.0);
    EXPECT_EQ(keyTimes(opacity(kAnimated)), (QList<double>{3.0, 3.5}));
    EXPECT_EQ(layer(kAnimated).markers.first().time, 3.0);

    // Slip with keys also moves every key and marker by 1 s: opacity 3.0 and 3.5 to 4.0 and 4.5,
    // mask 2.5 and 3.0 to 3.5 and 4.0, marker b from 3.5 to 4.5.
    ASSERT_TRUE(project.slipLayer(kComp, kAnimated, 1.0, true));
    EXPECT_EQ(layer(kAnimated).startTime, 4.0);
    EXPECT_EQ(layer(kAnimated).in, 2.0);
    EXPECT_EQ(keyTimes(opacity(kAnimated)), (QList<double>{4.0, 4.5}));
    EXPECT_EQ(keyTimes(findProperty(layer(kAnimated).masks.first().properties, u"opacity")), (QList<double>{3.5, 4.0}));
    EXPECT_EQ(layer(kAnimated).markers.at(1).time, 4.5);

    // Slide shifts everything by -1.5: start 4 to 2.5, [2, 4] to [0.5, 2.5], keys 4.0 and 4.5 to
    // 2.5 and 3.0, marker a from 4.0 to 2.5.
    ASSERT_TRUE(project.slideLayer(kComp, kAnimated, -1.5));
    EXPECT_EQ(project.undoText(), QStringLiteral("Move Layer in Time"));
    EXPECT_EQ(layer(kAnimated).startTime, 2.5);
    EXPECT_EQ(layer(kAnimated).in, 0.5);
    EXPECT_EQ(layer(kAnimated).out, 2.5);
    EXPECT_EQ(keyTimes(opacity(kAnimated)), (QList<double>{2.5, 3.0}));
    EXPECT_EQ(layer(kAnimated).markers.at(0).time, 2.5);
}

TEST_F(LayerTimingTest, SplitPutsTheLaterPartDirectlyAbove)
{
    const auto before = project.snapshot().shared();
    const QString outside = QStringLiteral("A layer can only be split between its in and out points.");
    // The split time must lie strictly inside (2, 4): both end points, a time outside the layer
    // and NaN are refused.
    for (double time : {2.0, 4.0, 1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(time);
        // splitLayer returns the new layer's id, 0 on refusal, so expectRefused is given false
        // directly.
        EXPECT_EQ(project.splitLayer(kComp, kAnimated, time), 0);
        expectRefused(false, outside, before);
    }
    EXPECT_EQ(project.splitLayer(99, kAnimated, 3.0), 0);
    expectRefused(false, QStringLiteral("Layer 11 does not exist in composition 99."), before);

    // Splitting at 3.2 leaves [2, 3.2] on the original and puts [3.2, 4] on a new layer.
    const Id copy = project.splitLayer(kComp, kAnimated, 3.2);
    ASSERT_NE(copy, 0);
    EXPECT_TRUE(project.lastError().isEmpty());
    EXPECT_EQ(project.undoText(), QStringLiteral("Split Layer"));
    const Composition* comp = project.snapshot().compositionById(kComp);
    ASSERT_EQ(comp->layers.size(), 8);
    // The copy takes kAnimated's old index 1 and the original moves down to 2.
    EXPECT_EQ(comp->layerIndex(copy), 1);
    EXPECT_EQ(comp->layerIndex(kAnimated), 2);

    const Layer& later = layer(copy);
    const Layer& earlier = layer(kAnimated);
    EXPECT_EQ(later.name, earlier.name);
    EXPECT_EQ(later.in, 3.2);
    EXPECT_EQ(later.out, 4.0);
    EXPECT_EQ(earlier.in, 2.0);
    EXPECT_EQ(earlier.out, 3.2);
    // Both halves keep the timing and the animation; only owned ids are new.
    EXPECT_EQ(later.startTime, earlier.startTime);
    EXPECT_EQ(later.transform, earlier.transform);
    EXPECT_EQ(later.markers, earlier.markers);
    ASSERT_EQ(later.masks.size(), 1);
    EXPECT_NE(later.masks.first().id, earlier.masks.first().id);
    EXPECT_NE(later.masks.first().id, 0);

    // Undo brings back the very state object taken before the split.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(project.snapshot().shared(), before);
}

TEST_F(LayerTimingTest, TimeRemapNeedsADuration)
{
    // Solid, text, shape, null and still layers have no source duration, so enabling remap and
    // freezing are refused for them, while the precomp's 8 s source qualifies.
    const QString message =
        QStringLiteral("Time remapping needs a layer with a duration (video, sequence, audio or a composition).");
    const auto before = project.snapshot().shared();
    for (Id id : {kSolid, kText, kShape, kAnimated, kStill}) {
        SCOPED_TRACE(id);
        expectRefused(project.setTimeRemapEnabled(kComp, id, true), message, before);
    }
    const QString freezeMessage =
        QStringLiteral("Freeze frame needs a layer with a duration (video, sequence, audio or a composition).");
    expectRefused(project.freezeFrame(kComp, kSolid, 1.0), freezeMessage, before);
    expectRefused(project.freezeFrame(kComp, kStill, 1.0), freezeMessage, before);

    ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kPrecomp, true));
    EXPECT_EQ(project.undoText(), QStringLiteral("Enable Time Remapping"));
}

TEST_F(LayerTimingTest, EnablingTimeRemapKeysTheInAndOutPoints)
{
    const struct
    {
        double stretch;
        double endValue;
    } cases[] = {{100.0, 10.0}, {200.0, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stretch);
        project.reset(timingFixture());
        // Only the stretch is changed here, through editLayer, so in 0 and out 10 stay as in the
        // fixture.
        ASSERT_TRUE(project.editLayer(kComp, kVideo, QStringLiteral("Setup"), [&](Layer& l) {
            l.stretch = c.stretch;
            return true;
        }));
        ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kVideo, true));
        const Layer& remapped = layer(kVideo);
        EXPECT_TRUE(remapped.timeRemapEnabled);
        ASSERT_EQ(remapped.timeRemap.keyframes.size(), 2);
        const Keyframe& first = remapped.timeRemap.keyframes.at(0);
        const Keyframe& last = remapped.timeRemap.keyframes.at(1);
        // Keys sit at the in and out points and hold the source time shown there: at stretch 200,
        // comp time 10 shows source time 10 / 2 = 5.
        EXPECT_EQ(first.t, 0.0);
        EXPECT_EQ(first.v.toDouble(), 0.0);
        EXPECT_EQ(last.t, 10.0);
        EXPECT_EQ(last.v.toDouble(), c.endValue);
        for (const Keyframe& k : {first, last}) {
            EXPECT_EQ(k.inInterpolation, InterpolationLinear);
            EXPECT_EQ(k.outInterpolation, InterpolationLinear);
        }
    }
}

TEST_F(LayerTimingTest, DisablingTimeRemapDiscardsTheKeys)
{
    ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kVideo, true));
    // The keys made by the first enable, kept so the re-enable at the end can be compared with
    // them.
    const Property defaults = layer(kVideo).timeRemap;
    ASSERT_TRUE(project.editLayer(kComp, kVideo, QStringLiteral("Edit"), [](Layer& l) {
        // Adds a key and an expression so the disable below has something to discard.
        l.timeRemap.setValueAtTime(5.0, 2.0);
        l.timeRemap.expression = QStringLiteral("time * 2");
        return true;
    }));
    ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kVideo, false));
    EXPECT_EQ(project.undoText(), QStringLiteral("Disable Time Remapping"));
    EXPECT_FALSE(layer(kVideo).timeRemapEnabled);
    EXPECT_TRUE(layer(kVideo).timeRemap.keyframes.isEmpty());
    EXPECT_TRUE(layer(kVideo).timeRemap.expression.isEmpty());

    ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kVideo, true));
    // Re-enabling builds the default keys again instead of bringing back the edited ones.
    EXPECT_EQ(layer(kVideo).timeRemap, defaults);
}

TEST_F(LayerTimingTest, FreezeFrameHoldsTheSourceTimeShowing)
{
    // With start 1.0, comp time 2.5 shows source time 2.5 - 1.0 = 1.5; freezing turns remapping on
    // with one key holding that value on both sides.
    ASSERT_TRUE(project.setLayerStartTime(kComp, kVideo, 1.0));
    ASSERT_TRUE(project.freezeFrame(kComp, kVideo, 2.5));
    EXPECT_EQ(project.undoText(), QStringLiteral("Freeze Frame"));
    const Layer& frozen = layer(kVideo);
    EXPECT_TRUE(frozen.timeRemapEnabled);
    ASSERT_EQ(frozen.timeRemap.keyframes.size(), 1);
    EXPECT_EQ(frozen.timeRemap.keyframes.first().t, 2.5);
    EXPECT_DOUBLE_EQ(frozen.timeRemap.keyframes.first().v.toDouble(), 1.5);
    EXPECT_EQ(frozen.timeRemap.keyframes.first().inInterpolation, InterpolationHold);
    EXPECT_EQ(frozen.timeRemap.keyframes.first().outInterpolation, InterpolationHold);

    // With remapping on, the remapped source time is what freezes: keys (0, 0) and (10, 5) give 1.25 at 2.5 s.
    project.reset(timingFixture());
    // Stretch 200 about 0 makes the video [0, 20); trimming out to 10 and enabling remap gives
    // keys (0, 0) and (10, 5).
    ASSERT_TRUE(project.setLayerStretch(kComp, kVideo, 200.0, 0.0));
    ASSERT_TRUE(project.setLayerOutPoint(kComp, kVideo, 10.0));
    ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kVideo, true));
    ASSERT_TRUE(project.freezeFrame(kComp, kVideo, 2.5));
    ASSERT_EQ(layer(kVideo).timeRemap.keyframes.size(), 1);
    EXPECT_DOUBLE_EQ(layer(kVideo).timeRemap.keyframes.first().v.toDouble(), 1.25);
}

TEST_F(LayerTimingTest, EditsThatChangeNothingRecordNothing)
{
    const struct
    {
        const char* name;
        std::function<bool(Project&)> edit;
    } cases[] = {
        {"in point", [](Project& p) { return p.setLayerInPoint(kComp, kAnimated, 2.0); }},
        {"out point", [](Project& p) { return p.setLayerOutPoint(kComp, kAnimated, 4.0); }},
        {"start time", [](Project& p) { return p.setLayerStartTime(kComp, kAnimated, 2.0); }},
        {"stretch", [](Project& p) { return p.setLayerStretch(kComp, kAnimated, 100.0, 3.0); }},
        {"slide", [](Project& p) { return p.slideLayer(kComp, kAnimated, 0.0); }},
        {"slip", [](Project& p) { return p.slipLayer(kComp, kAnimated, 0.0, false); }},
        {"slip with keys", [](Project& p) { return p.slipLayer(kComp, kAnimated, 0.0, true); }},
        {"remap off", [](Project& p) { return p.setTimeRemapEnabled(kComp, kSolid, false); }},
        {"remap on", [](Project& p) { return p.setTimeRemapEnabled(kComp, kVideo, true); }},
        {"freeze again", [](Project& p) { return p.freezeFrame(kComp, kVideo, 2.5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project.reset(timingFixture());
        // The "on" states: remapping already on, and an identical freeze already in place.
        if (QByteArray(c.name) == "remap on") {
            ASSERT_TRUE(project.setTimeRemapEnabled(kComp, kVideo, true));
        }
        if (QByteArray(c.name) == "freeze again") {
            ASSERT_TRUE(project.freezeFrame(kComp, kVideo, 2.5));
        }
        const auto before = project.snapshot().shared();
        const QStringList history = project.historyLabels();
        QSignalSpy spy(&project, &Project::changed);
        // A no-op counts as success: it returns true, clears lastError, emits no changed signal,
        // adds no history and keeps the same state object.
        EXPECT_TRUE(c.edit(project)) << project.lastError().toStdString();
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(project.historyLabels(), history);
        EXPECT_EQ(project.snapshot().shared(), before);
    }
    // Reversing and splitting always change the layer: they have no such value.
}

TEST_F(LayerTimingTest, NonFiniteTimesAreRefused)
{
    // Every time argument must be finite, including the stretch pivot and the slide and slip
    // offsets, and all of them share one message.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString message = QStringLiteral("The time must be a finite number of seconds.");
    const auto before = project.snapshot().shared();
    expectRefused(project.setLayerInPoint(kComp, kAnimated, -inf), message, before);
    expectRefused(project.setLayerOutPoint(kComp, kAnimated, inf), message, before);
    expectRefused(project.setLayerStartTime(kComp, kAnimated, nan), message, before);
    expectRefused(project.setLayerStretch(kComp, kAnimated, 200.0, inf), message, before);
    expectRefused(project.slideLayer(kComp, kAnimated, inf), message, before);
    expectRefused(project.slipLayer(kComp, kAnimated, nan, true), message, before);
    expectRefused(project.freezeFrame(kComp, kVideo, nan), message, before);
}

TEST(LayerKeyTimesTest, ScaleAndShiftReachEveryKeyedPropertyAndLeaveUnkeyedListsShared)
{
    // Works on a plain Layer outside any Project: scaleLayerKeys(layer, pivot, factor) maps a key
    // time t to pivot + (t - pivot) * factor.
    Layer layer = schema::makeLayer(LayerTypeNull);
    layer.out = 10.0;
    findMutableProperty(layer.transform, u"rotation")->setKeyframes({key(1.0, 0.0), key(2.0, 90.0)});
    layer.timeRemap.setKeyframes({key(0.0, 0.0), key(4.0, 4.0)});
    const Layer original = layer;

    // Pivot 1 and factor 3: rotation keys 1 and 2 go to 1 and 4, and the time remap keys 0 and 4
    // go to -2 and 10, so time remap is scaled as well.
    scaleLayerKeys(&layer, 1.0, 3.0);
    EXPECT_EQ(keyTimes(findProperty(layer.transform, u"rotation")), (QList<double>{1.0, 4.0}));
    EXPECT_EQ(keyTimes(&layer.timeRemap), (QList<double>{-2.0, 10.0}));
    // The audio list holds no keys: it is not copied.
    EXPECT_EQ(layer.audio.constData(), original.audio.constData());

    // Adds 0.5 to every key time, the remap keys included.
    shiftLayerKeys(&layer, 0.5);
    EXPECT_EQ(keyTimes(findProperty(layer.transform, u"rotation")), (QList<double>{1.5, 4.5}));
    EXPECT_EQ(keyTimes(&layer.timeRemap), (QList<double>{-1.5, 10.5}));

    // Factor 1 and shift 0 move nothing, so the transform list must still share its data with the
    // original's.
    Layer unchanged = original;
    scaleLayerKeys(&unchanged, 5.0, 1.0);
    shiftLayerKeys(&unchanged, 0.0);
    EXPECT_EQ(unchanged.transform.constData(), original.transform.constData());
}

} // namespace
} // namespace project_layer_timing_test
} // namespace qv::model
