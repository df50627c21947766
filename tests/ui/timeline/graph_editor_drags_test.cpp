/*
 * Checks the graph editor's mouse drags against the project model. The drags cover key moves, box
 * moves and edge scaling, speed and value handles, key velocity, colour components, cancelling and
 * undo. A fixture built on the shared timeline fixture fixes zoom, viewport and scroll, so screen
 * and graph coordinates map exactly. Each test shows the selected keys' properties, then starts a
 * drag with beginDragForTest and feeds it mouse positions. These calls sit between the
 * controller's beginInteraction and commitInteraction, which turn the whole drag into one undo
 * entry. Cases that share a fixture undo and cancel before the next case starts.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "support/keyframe_builders.h"
#include "support/timeline_fixture.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace graph_editor_drags_test {
namespace {

using namespace qv;
using Editor = ui::GraphEditor;

const QString kPosition = QStringLiteral("transform.position");
const QString kOpacity = QStringLiteral("transform.opacity");
const QString kRotation = QStringLiteral("transform.rotation");

// 250 pixels per second at 25 fps: a frame is 10 pixels. The plot's usable height is 300 pixels, and the tests set
// a value range of 0..300, so a pixel is one graph unit.
constexpr double kPixelsPerSecond = 250.0;
constexpr int kWidth = 1200;
constexpr int kHeight = 354;

class GraphEditorDragsTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        test::TimelineTest::SetUp();
        // If the base fixture failed fatally, setup stops before touching the controller.
        if (HasFatalFailure())
            return;
        // The controller's viewport and the editor widget get the same size, so graphToScreen and
        // the drag code agree on where a time and a value lie.
        controller->setViewportSize(kWidth, kHeight);
        controller->setZoom(kPixelsPerSecond, 0);
        controller->setScrollTime(0.0);
        // Snapping starts off here; only the key-drag cases turn it on.
        controller->viewState().snap = false;
        view.resize(kWidth, kHeight);
        editor = new Editor(controller.get(), &view);
        editor->setGeometry(0, 0, kWidth, kHeight);
        view.show();
    }

    // A reference into the sample's plain layer in the main composition.
    model::PropertyRef plain(const QString& path) const { return {sample.mainComp, sample.plainLayer, path}; }
    model::KeyRef plainKey(const QString& path, double time) const
    {
        return {sample.mainComp, sample.plainLayer, path, time};
    }

    void setKeys(const model::PropertyRef& ref, const QList<model::Keyframe>& keys)
    {
        // setKeyframes returns false on failure, and the project's last error is printed with the
        // assertion.
        ASSERT_TRUE(project().setKeyframes(ref, keys)) << project().lastError().toStdString();
    }

    // Shows the properties of the selected keys in the given graph type, at a fixed value range.
    void show(const QList<model::KeyRef>& selected, int graphType)
    {
        // The graph type is set before rebuild so the curves are built for it. The fixed 0..300
        // range is applied after rebuild and makes one pixel one graph unit.
        controller->viewState().graphType = graphType;
        selection().setKeyframes(selected);
        editor->rebuild();
        editor->setVerticalRange(0.0, 300.0);
        // Stops the test if no curve was built for the selection.
        ASSERT_FALSE(editor->curves().isEmpty());
    }

    QPointF screen(double time, double value) const { return editor->graphToScreen(QPointF(time, value)); }

    model::Property property(const model::PropertyRef& ref)
    {
        // Reads from a fresh snapshot on each call. It returns an empty property when the
        // reference finds nothing, so keys() then gives an empty list.
        const model::ProjectSnapshot snapshot = project().snapshot();
        const model::Property* found = snapshot.property(ref);
        return found ? *found : model::Property();
    }

    QList<QPair<double, QVariant>> keys(const model::PropertyRef& ref)
    {
        QList<QPair<double, QVariant>> out;
        for (const model::Keyframe& key : property(ref).keyframes)
            out.append({key.t, key.v});
        return out;
    }

    // The times of the selected keys, sorted, which shows whether the selection followed the moved
    // keys.
    QList<double> selectedTimes()
    {
        QList<double> times;
        for (const model::KeyRef& key : selection().keyframes())
            times.append(key.time);
        std::sort(times.begin(), times.end());
        return times;
    }

    static void expectTimes(const QList<double>& times, const QList<double>& expected)
    {
        ASSERT_EQ(times.size(), expected.size());
        for (int i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times.at(i), expected.at(i), 1e-9) << i;
    }

    // A hit on key index key of curve index curve. The last field carries box edges in the scaling
    // test and stays 0 here.
    Editor::Hit keyHit(int curve, int key) const { return {Editor::HitKind::key, curve, key, 0, 0}; }

    QWidget view;
    Editor* editor = nullptr;
};

// One key-drag case: the mouse offset in pixels, whether Shift is held, whether snapping is on,
// and the expected time and value of the key.
struct MoveCase
{
    const char* name;
    double dx;
    double dy;
    bool shift;
    bool snap;
    double expectedTime;
    double expectedValue;
};

// The grabbed key is opacity 25 at 4 s; the current time is 4.2 s, 50 pixels to its right.
TEST_F(GraphEditorDragsTest, KeyDragLandsOnFramesOrTheCurrentTime)
{
    // A frame is 10 px, so 4 px stays put and 6 px reaches 4.04 s. At 44.5 px, 4.45 frames round
    // to 4, giving 4.16 s. With snapping on, the current time 50 px away is only 5.5 px off and
    // wins; at 43 px it is 7 px off, and the frame wins. 20 px up adds 20 to 25. With Shift only
    // the larger move counts: 60 px is 6 frames, 4.24 s.
    const MoveCase cases[] = {
        {"less than half a frame stays", 4, 0, false, false, 4.0, 25.0},
        {"past half a frame takes the next", 6, 0, false, false, 4.04, 25.0},
        {"snap off: nearest frame", 44.5, 0, false, false, 4.16, 25.0},
        {"snap on, 5.5 px from now: now", 44.5, 0, false, true, 4.2, 25.0},
        {"snap on, 7 px from now: nearest frame", 43, 0, false, true, 4.16, 25.0},
        {"value follows the mouse", 0, -20, false, false, 4.0, 45.0},
        {"shift keeps the larger vertical move", 30, -60, true, false, 4.0, 85.0},
        {"shift keeps the larger horizontal move", 60, -30, true, false, 4.24, 25.0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The current time, which is the snap target, is 4.2 s in every case.
        controller->setCurrentTime(4.2);
        controller->viewState().snap = c.snap;
        show({plainKey(kOpacity, 4.0)}, 0);
        const QPointF press = screen(4.0, 25.0);
        // Curve 0, key 1 is the 4 s key; index 0 is the earlier opacity key.
        editor->beginDragForTest(Editor::DragMode::moveKeys, keyHit(0, 1), press);
        controller->beginInteraction(QStringLiteral("Move Keyframes"));
        // moveDrag takes the absolute mouse position, and its offset from the press point decides
        // the result.
        editor->moveDrag(press + QPointF(c.dx, c.dy), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        controller->commitInteraction();

        const auto after = keys(plain(kOpacity));
        ASSERT_EQ(after.size(), 2);
        EXPECT_NEAR(after.at(1).first, c.expectedTime, 1e-9);
        EXPECT_NEAR(after.at(1).second.toDouble(), c.expectedValue, 1e-9);
        // The selection moves with the key to its new time.
        expectTimes(selectedTimes(), {c.expectedTime});
        // Only the case that moves vertically without Shift checks the readout: the key's time and
        // a value change of 20.
        if (c.dy != 0 && !c.shift) {
            EXPECT_EQ(editor->readout(), controller->formatTime(c.expectedTime) + QStringLiteral("   \u0394 20.00"));
        }
        // Undo restores the keys, and cancelDrag clears the editor's drag before the next case.
        project().undo();
        editor->cancelDrag();
    }
}

TEST_F(GraphEditorDragsTest, SeveralKeysMoveByTheGrabbedKeysSnappedOffset)
{
    // The first key sits between frames; only the grabbed one is put on a frame.
    setKeys(plain(kOpacity), {test::key(1.013, 100.0), test::key(4.0, 25.0)});
    show({plainKey(kOpacity, 1.013), plainKey(kOpacity, 4.0)}, 0);
    const QPointF press = screen(4.0, 25.0);
    editor->beginDragForTest(Editor::DragMode::moveKeys, keyHit(0, 1), press);
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    // The second move replaces the first. 44 px is 4.4 frames, so the grabbed key lands on 4.16 s.
    // That 0.16 s offset moves the 1.013 s key to 1.173 s, off the frame grid.
    editor->moveDrag(press + QPointF(20, 0), Qt::NoModifier);
    editor->moveDrag(press + QPointF(44, 0), Qt::NoModifier);
    controller->commitInteraction();

    const auto after = keys(plain(kOpacity));
    ASSERT_EQ(after.size(), 2);
    EXPECT_NEAR(after.at(0).first, 1.173, 1e-9);
    EXPECT_NEAR(after.at(1).first, 4.16, 1e-9);
    EXPECT_EQ(after.at(0).second.toDouble(), 100.0);
    EXPECT_EQ(after.at(1).second.toDouble(), 25.0);
    expectTimes(selectedTimes(), {1.173, 4.16});
}

TEST_F(GraphEditorDragsTest, CurveDragChangesItsComponentAndBoxMoveChangesAll)
{
    struct Case
    {
        const char* name;
        Editor::DragMode mode;
        Editor::Hit hit;
        QPointF expectedFirst;
        QPointF expectedLast;
    };
    // The position keys are (300, 300) at 1 s and (1500, 700) at 4 s. Dragging the X curve 50 px
    // up adds 50 to the X of both selected keys; the box move adds 50 to both components.
    const Case cases[] = {
        {"X curve", Editor::DragMode::moveKeys, keyHit(0, 1), QPointF(350, 300), QPointF(1550, 700)},
        {"box", Editor::DragMode::boxMove, {Editor::HitKind::box, -1, -1, 0, 0}, QPointF(350, 350), QPointF(1550, 750)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Graph type 1 splits position into one curve per component, two here.
        show({plainKey(kPosition, 1.0), plainKey(kPosition, 4.0)}, 1);
        ASSERT_EQ(editor->curves().size(), 2);
        const QPointF press = screen(4.0, 150.0);
        editor->beginDragForTest(c.mode, c.hit, press);
        controller->beginInteraction(QStringLiteral("Move Keyframes"));
        editor->moveDrag(press + QPointF(0, -50), Qt::NoModifier);
        controller->commitInteraction();

        const auto after = keys(plain(kPosition));
        ASSERT_EQ(after.size(), 2);
        // Times compare exactly because the drag has no horizontal part.
        EXPECT_EQ(after.at(0).first, 1.0);
        EXPECT_EQ(after.at(1).first, 4.0);
        EXPECT_EQ(after.at(0).second.toPointF(), c.expectedFirst);
        EXPECT_EQ(after.at(1).second.toPointF(), c.expectedLast);
        project().undo();
        editor->cancelDrag();
    }
}

TEST_F(GraphEditorDragsTest, BoxMoveOnTheSpeedGraphChangesOnlyTimes)
{
    // With graph type 0, position shows as a single speed curve.
    show({plainKey(kPosition, 1.0), plainKey(kPosition, 4.0)}, 0);
    ASSERT_TRUE(editor->curves().constFirst().speed);
    const QPointF press = screen(2.0, 100.0);
    editor->beginDragForTest(Editor::DragMode::boxMove, {Editor::HitKind::box, -1, -1, 0, 0}, press);
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    // 50 px right is 0.2 s, so the 1 s key moves to 1.2 s. On the speed graph the 50 px up changes
    // no value.
    editor->moveDrag(press + QPointF(50, -50), Qt::NoModifier);
    controller->commitInteraction();

    const auto after = keys(plain(kPosition));
    ASSERT_EQ(after.size(), 2);
    EXPECT_NEAR(after.at(0).first, 1.2, 1e-9);
    EXPECT_EQ(after.at(0).second.toPointF(), QPointF(300, 300));
    EXPECT_EQ(after.at(1).second.toPointF(), QPointF(1500, 700));
    // The readout here is the moved time alone.
    EXPECT_EQ(editor->readout(), controller->formatTime(1.2));
}

// Rotation keys 10 at 1 s and 40 at 4 s: the box spans 1..4 s and 10..40.
TEST_F(GraphEditorDragsTest, BoxEdgesStopAtTwoPercentInTimeAndMirrorValues)
{
    setKeys(plain(kRotation), {test::key(1.0, 10.0), test::key(4.0, 40.0)});
    struct Case
    {
        const char* name;
        int edges;
        QPointF pressGraph;
        QPointF mouseGraph;
        QList<QPair<double, double>> expected;
        QString readout;
    };
    // The left edge, dragged from 1 s to 6 s, passes the fixed right edge at 4 s and stops at 2%
    // of the 3 s span, 0.06 s, so the key lands at 3.94 s. The right edge moved to 2.5 s gives 1.5
    // of 3 s, or 50%. The top edge moved from 40 to -5 against the fixed bottom at 10 gives -15 of
    // 30, or -50%, mirroring the values. The corner takes the right edge to 7 s (200%) and the
    // bottom to 25 (50%).
    const Case cases[] = {
        {"left past right",
         Editor::edgeLeft,
         {1.0, 25.0},
         {6.0, 25.0},
         {{3.94, 10.0}, {4.0, 40.0}},
         QStringLiteral("Time 2%   Value 100%")},
        {"right half way",
         Editor::edgeRight,
         {4.0, 25.0},
         {2.5, 25.0},
         {{1.0, 10.0}, {2.5, 40.0}},
         QStringLiteral("Time 50%   Value 100%")},
        {"top past bottom",
         Editor::edgeTop,
         {2.0, 40.0},
         {2.0, -5.0},
         {{1.0, 10.0}, {4.0, -5.0}},
         QStringLiteral("Time 100%   Value -50%")},
        {"bottom and right corner",
         Editor::edgeBottom | Editor::edgeRight,
         {4.0, 10.0},
         {7.0, 25.0},
         {{1.0, 25.0}, {7.0, 40.0}},
         QStringLiteral("Time 200%   Value 50%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show({plainKey(kRotation, 1.0), plainKey(kRotation, 4.0)}, 0);
        const QPointF press = screen(c.pressGraph.x(), c.pressGraph.y());
        // The dragged edges go as flags in the hit's last field; curve and key are -1 because no
        // key was grabbed.
        editor->beginDragForTest(Editor::DragMode::boxScale, {Editor::HitKind::boxEdge, -1, -1, 0, c.edges}, press);
        controller->beginInteraction(QStringLiteral("Scale Keyframes"));
        editor->scaleDrag(screen(c.mouseGraph.x(), c.mouseGraph.y()));
        controller->commitInteraction();

        const auto after = keys(plain(kRotation));
        ASSERT_EQ(after.size(), c.expected.size());
        for (int i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(after.at(i).first, c.expected.at(i).first, 1e-9) << i;
            EXPECT_NEAR(after.at(i).second.toDouble(), c.expected.at(i).second, 1e-6) << i;
        }
        EXPECT_EQ(editor->readout(), c.readout);
        // The undo label matches the label given to beginInteraction.
        EXPECT_EQ(project().undoText(), QStringLiteral("Scale Keyframes"));
        project().undo();
        editor->cancelDrag();
    }
}

// Position is spatial: the automatic graph shows its speed, one curve with keys at 1 s and 4 s.
TEST_F(GraphEditorDragsTest, SpeedHandlesAndKeyVelocitySetEases)
{
    struct Case
    {
        const char* name;
        Editor::DragMode mode;
        Editor::HitKind kind;
        int key;
        double mouseTime;
        bool outSide;
        double influence;
        QString readout;
    };
    // The mouse value sets the speed, 120 in every case. The mouse time sets the influence as a
    // share of the 3 s segment: past the neighbour it stops at 100%, and behind its own key at
    // 0.1%. A mouse 1 s from the 4 s key gives 33.3%.
    const Case cases[] = {
        {"out handle past the neighbour", Editor::DragMode::speedHandle, Editor::HitKind::outHandle, 0, 5.5, true,
         100.0, QStringLiteral("Speed 120.00/sec   Influence 100.0%")},
        {"out handle behind its key", Editor::DragMode::speedHandle, Editor::HitKind::outHandle, 0, 0.5, true, 0.1,
         QStringLiteral("Speed 120.00/sec   Influence 0.1%")},
        {"in handle a third of the way", Editor::DragMode::speedHandle, Editor::HitKind::inHandle, 1, 3.0, false,
         100.0 / 3.0, QStringLiteral("Speed 120.00/sec   Influence 33.3%")},
        {"in handle past the neighbour", Editor::DragMode::speedHandle, Editor::HitKind::inHandle, 1, 0.0, false, 100.0,
         QStringLiteral("Speed 120.00/sec   Influence 100.0%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show({plainKey(kPosition, 1.0), plainKey(kPosition, 4.0)}, 0);
        ASSERT_TRUE(editor->curves().constFirst().speed);
        // The press starts at the grabbed key's time.
        const double keyTime = c.key == 0 ? 1.0 : 4.0;
        editor->beginDragForTest(c.mode, {c.kind, 0, c.key, 0, 0}, screen(keyTime, 50.0));
        controller->beginInteraction(QStringLiteral("Edit Keyframe Velocity"));
        editor->speedDrag(screen(c.mouseTime, 120.0));
        controller->commitInteraction();

        const model::Keyframe key = property(plain(kPosition)).keyframes.at(c.key);
        // Out handles write easeOut and in handles write easeIn; only the first ease of each is
        // checked.
        const QList<model::Ease>& eases = c.outSide ? key.easeOut : key.easeIn;
        ASSERT_FALSE(eases.isEmpty());
        EXPECT_NEAR(eases.at(0).speed, 120.0, 1e-6);
        EXPECT_NEAR(eases.at(0).influence, c.influence, 1e-6);
        EXPECT_EQ(editor->readout(), c.readout);
        project().undo();
        editor->cancelDrag();
    }

    // A middle key dragged up and down sets the speed on both sides and keeps the influences it had.
    setKeys(plain(kPosition),
            {test::key(1.0, QPointF(300, 300)), test::key(2.5, QPointF(900, 500)), test::key(4.0, QPointF(1500, 700))});
    // Each ease is given as speed then influence: speed 10 on both sides, influence 40 in and 60
    // out.
    ASSERT_TRUE(project().setKeyEase(plainKey(kPosition, 2.5), {{10.0, 40.0}}, {{10.0, 60.0}}));
    show({plainKey(kPosition, 2.5)}, 0);
    editor->beginDragForTest(Editor::DragMode::keyVelocity, keyHit(0, 1), screen(2.5, 10.0));
    controller->beginInteraction(QStringLiteral("Keyframe Velocity"));
    // The mouse value 80 sets both speeds. The time barely moves, and the influences of 40 and 60
    // stay as they were.
    editor->speedDrag(screen(2.52, 80.0));
    controller->commitInteraction();
    const model::Keyframe key = property(plain(kPosition)).keyframes.at(1);
    ASSERT_FALSE(key.easeIn.isEmpty());
    ASSERT_FALSE(key.easeOut.isEmpty());
    EXPECT_NEAR(key.easeIn.at(0).speed, 80.0, 1e-6);
    EXPECT_NEAR(key.easeOut.at(0).speed, 80.0, 1e-6);
    EXPECT_NEAR(key.easeIn.at(0).influence, 40.0, 1e-6);
    EXPECT_NEAR(key.easeOut.at(0).influence, 60.0, 1e-6);
    // For key velocity the readout shows only the speed.
    EXPECT_EQ(editor->readout(), QStringLiteral("Speed 80.00/sec"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Keyframe Velocity"));
}

TEST_F(GraphEditorDragsTest, ValueHandleShapesTheSegment)
{
    // Opacity is drawn as a value curve, not a speed curve, even with graph type 0.
    show({plainKey(kOpacity, 1.0)}, 0);
    const Editor::Curve& curve = editor->curves().constFirst();
    ASSERT_FALSE(curve.speed);
    // handlePoint gives the out handle's screen position, so the press starts on the handle
    // itself.
    editor->beginDragForTest(Editor::DragMode::valueHandle, {Editor::HitKind::outHandle, 0, 0, 0, 0},
                             editor->handlePoint(0, 0, 1));
    controller->beginInteraction(QStringLiteral("Edit Keyframe Velocity"));
    // Flat and a third of the way along: no speed, a third of influence.
    editor->valueHandleDrag(screen(1.5, 100.0));
    // Only the last position counts: 2 s is 1 s into the 3 s span to the next key at 4 s. The
    // earlier move to 1.5 s is replaced.
    editor->valueHandleDrag(screen(2.0, 100.0));
    controller->commitInteraction();

    const model::Keyframe key = property(plain(kOpacity)).keyframes.at(0);
    ASSERT_FALSE(key.easeOut.isEmpty());
    EXPECT_NEAR(key.easeOut.at(0).speed, 0.0, 1e-6);
    EXPECT_NEAR(key.easeOut.at(0).influence, 100.0 / 3.0, 1e-6);
    EXPECT_EQ(editor->readout(), QStringLiteral("Speed 0.00/sec   Influence 33.3%"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Edit Keyframe Velocity"));
}

TEST_F(GraphEditorDragsTest, ColourKeyMovedBy255UnitsChangesItsComponentByOne)
{
    // The shape layer's first colour, a fill.
    model::PropertyRef fill{sample.mainComp, sample.shapeLayer, QString()};
    const model::ProjectSnapshot snapshot = project().snapshot();
    const model::Layer* layer = snapshot.layerById(sample.mainComp, sample.shapeLayer);
    ASSERT_TRUE(layer);
    // Takes the first colour property in traversal order; later matches are skipped once the path
    // is set.
    model::forEachProperty(*layer, [&](const QString& path, const model::Property& p) {
        if (fill.path.isEmpty() && p.meta().valueType == model::ValueTypeColor)
            fill.path = path;
    });
    ASSERT_FALSE(fill.path.isEmpty());
    // Red at 1 s, blue at 3 s.
    setKeys(fill, {test::key(1.0, QColor(255, 0, 0)), test::key(3.0, QColor(0, 0, 255))});

    // A pixel is a graph unit, and a colour's graph runs 0..255 for each component.
    const std::pair<double, double> cases[] = {{255.0, 0.0}, {51.0, 0.8}};
    for (const auto& [down, red] : cases) {
        SCOPED_TRACE(down);
        show({{fill.compId, fill.layerId, fill.path, 1.0}}, 1);
        // Graph type 1 shows four component curves for the colour; curve 0 is the one whose drag
        // changes red.
        ASSERT_EQ(editor->curves().size(), 4);
        // The press is at value 255, the red component of the first key.
        const QPointF press = screen(1.0, 255.0);
        editor->beginDragForTest(Editor::DragMode::moveKeys, keyHit(0, 0), press);
        controller->beginInteraction(QStringLiteral("Move Keyframes"));
        editor->moveDrag(press + QPointF(0, down), Qt::NoModifier);
        controller->commitInteraction();

        const auto after = keys(fill);
        ASSERT_EQ(after.size(), 2);
        const QColor moved = after.at(0).second.value<QColor>();
        EXPECT_NEAR(moved.redF(), red, 1e-4);
        EXPECT_NEAR(moved.greenF(), 0.0, 1e-4);
        EXPECT_NEAR(moved.blueF(), 0.0, 1e-4);
        EXPECT_NEAR(moved.alphaF(), 1.0, 1e-4);
        // The blue key at 3 s was not selected and stays as set.
        EXPECT_EQ(after.at(1).second.value<QColor>(), QColor(0, 0, 255));
        project().undo();
        editor->cancelDrag();
    }
}

TEST_F(GraphEditorDragsTest, CancelRestoresKeysValuesAndSelectionWithoutUndoEntry)
{
    show({plainKey(kOpacity, 1.0), plainKey(kOpacity, 4.0)}, 0);
    const auto before = keys(plain(kOpacity));
    const QStringList history = project().historyLabels();
    const QPointF press = screen(4.0, 25.0);
    editor->beginDragForTest(Editor::DragMode::moveKeys, keyHit(0, 1), press);
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    // 100 px is 10 frames, 0.4 s, so both selected keys sit at 1.4 s and 4.4 s before the cancel.
    editor->moveDrag(press + QPointF(100, -30), Qt::NoModifier);
    ASSERT_NE(keys(plain(kOpacity)), before);
    expectTimes(selectedTimes(), {1.4, 4.4});

    // Without commitInteraction, cancelDrag also closes the open interaction: the depth returns to
    // 0 and the history gains no entry.
    editor->cancelDrag();
    EXPECT_EQ(editor->mode(), Editor::DragMode::none);
    EXPECT_TRUE(editor->readout().isEmpty());
    EXPECT_EQ(controller->interactionDepth(), 0);
    EXPECT_EQ(keys(plain(kOpacity)), before);
    expectTimes(selectedTimes(), {1.0, 4.0});
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(GraphEditorDragsTest, WholeDragIsOneUndoEntry)
{
    show({plainKey(kOpacity, 1.0), plainKey(kOpacity, 4.0)}, 0);
    const auto before = keys(plain(kOpacity));
    const qsizetype entries = project().historyLabels().size();
    const QPointF press = screen(4.0, 25.0);
    editor->beginDragForTest(Editor::DragMode::moveKeys, keyHit(0, 1), press);
    controller->beginInteraction(QStringLiteral("Move Keyframes"));
    // Each step goes 10 px right and 5 px up. The last step is 50 px, which is 5 frames or 0.2 s,
    // and 25 px up.
    for (int step = 1; step <= 5; ++step)
        editor->moveDrag(press + QPointF(10 * step, -5 * step), Qt::NoModifier);
    controller->commitInteraction();

    const auto after = keys(plain(kOpacity));
    ASSERT_EQ(after.size(), 2);
    // Both selected keys shift by the same 0.2 s.
    EXPECT_NEAR(after.at(0).first, 1.2, 1e-9);
    EXPECT_NEAR(after.at(1).first, 4.2, 1e-9);
    // The last move's whole offset, not the sum of the moves.
    EXPECT_NEAR(after.at(1).second.toDouble(), 50.0, 1e-9);
    // All five moves together add a single history entry.
    EXPECT_EQ(project().historyLabels().size(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(keys(plain(kOpacity)), before);
}

} // namespace
} // namespace graph_editor_drags_test
