/*
 * Drives a TimeGraph widget with synthetic mouse, key and wheel events, then checks what each
 * gesture did to keyframes, markers, layers, the work area, the selection, the undo history and
 * the view. The TimelineTest-based fixture puts the graph in a shown top-level window, pins zoom
 * and scroll, expands the plain layer and its transform group, and parks the current time at 9.5
 * s. Its helpers turn times into pixels through the controller and read key and selection times
 * back from the model. Most cases expect a finished gesture to add exactly one history entry with
 * a given undo text, and undo it so the next case starts from the sample state.
 */
#include "ui/timeline/time_graph.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "services/preview_engine.h"
#include "support/model_printers.h"
#include "support/pointer_loss_input.h"
#include "support/timeline_fixture.h"
#include "support/widget_input.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace time_graph_input_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimeGraph;
using ui::TlRow;

// Path of the position property. The first test asserts that the plain layer holds position keys
// at 1 s and 4 s, and later tests aim at those keys.
const QString kPosition = QStringLiteral("transform.position");

class TimeGraphInputTest : public test::TimelineTest
{
protected:
    // Builds the graph and view state that every test's pixel arithmetic relies on. The window
    // must be exposed before any event is sent, because row rectangles and time-to-pixel mapping
    // need a laid-out widget.
    void SetUp() override
    {
        TimelineTest::SetUp();
        // If the base fixture failed fatally, nothing below may touch the controller or the
        // sample.
        if (HasFatalFailure())
            return;
        window = std::make_unique<QWidget>();
        graph = addTimeGraph(window.get(), 1000, 700);
        controller->setZoom(0.0, 0.0);
        controller->setScrollTime(0.0);
        // Expanding the layer and then its transform group creates the property rows that rowOf
        // looks up, including position and opacity.
        controller->setExpanded(sample.plainLayer, QString(), true, false);
        controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), true, false);
        // 9.5 s is far from the times the layer-move cases aim at, so Shift snapping catches the
        // current time only in the case that sets it to 7 s.
        controller->setCurrentTime(9.5);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first, while the objects the base fixture built the graph on still exist.
    void TearDown() override
    {
        window.reset();
        TimelineTest::TearDown();
    }

    // Rounds the controller's time-to-pixel mapping to a whole pixel, since events land on integer
    // points. One pixel is roughly a quarter of a 25 fps frame, which the layer-move cases rely
    // on.
    int x(double t) const { return qRound(controller->timeToX(t)); }

    // The vertical middle of a row, where its keys and its bar sit.
    int middle(int row) const { return graph->rowRect(row).top() + 10; }

    // Where a position key of the plain layer is drawn: x from its time, y at the middle of the
    // position row.
    QPoint keyPoint(double t) const { return {x(t), middle(rowOf(sample.plainLayer, kPosition, TlRow::PropertyRow))}; }

    // Reads the live layer from the controller, so each call sees the model as it is after the
    // last gesture.
    const model::Layer& layer(Id id) const
    {
        const model::Layer* l = controller->layerById(id);
        EXPECT_NE(l, nullptr);
        return *l;
    }

    // Key times of the plain layer's position, in the property's stored order. Returns an empty
    // list if the property is missing.
    QList<double> positionKeyTimes() const
    {
        QList<double> times;
        const model::Property* position = layer(sample.plainLayer).property(kPosition);
        EXPECT_NE(position, nullptr);
        if (position)
            for (const model::Keyframe& k : position->keyframes)
                times.append(k.t);
        return times;
    }

    // Times of every selected key, on any property, sorted so comparisons do not depend on the
    // order the selection keeps them in.
    QList<double> selectedKeyTimes()
    {
        QList<double> times;
        for (const model::KeyRef& k : selection().keyframes())
            times.append(k.time);
        std::sort(times.begin(), times.end());
        return times;
    }

    // Escape goes to the graph itself; the first test uses it to cancel a drag in progress.
    void escape() { QTest::keyClick(graph, Qt::Key_Escape); }

    // Owns the top-level widget; graph is the TimeGraph placed inside it.
    std::unique_ptr<QWidget> window;
    TimeGraph* graph = nullptr;
};

bool onFrame(double t)
{
    return std::abs(t * 25.0 - std::round(t * 25.0)) < 1e-6;
}

// --- Keyframes

TEST_F(TimeGraphInputTest, AKeyDragWaitsForFourPixelsAndBecomesOneUndoEntryOrIsUndoneByEscape)
{
    ASSERT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
    const int history = project().historyIndex();
    const QPoint start = keyPoint(1.0);

    // Both passes perform the same drag. The release pass undoes its move and clears the
    // selection, so the escape pass starts from keys at 1 s and 4 s.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "escape" : "release");
        // A press on a key selects that key alone, before any movement.
        test::press(graph, start);
        const QList<model::KeyRef> pressed = selection().keyframes();
        ASSERT_EQ(pressed.size(), 1);
        // Three pixels is under the drag threshold, so the key must not have moved yet.
        test::moveTo(graph, start + QPoint(3, 0));
        EXPECT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
        // Forty pixels is past the threshold. The key follows live, lands on a whole frame and
        // stays the only selected key.
        test::moveTo(graph, start + QPoint(40, 0));
        ASSERT_EQ(positionKeyTimes().size(), 2);
        const double moved = positionKeyTimes().first();
        EXPECT_GT(moved, 1.3);
        EXPECT_TRUE(onFrame(moved)) << moved;
        EXPECT_EQ(selectedKeyTimes(), QList<double>{moved});

        if (cancel) {
            // Escape while the button is still down restores the times and the selection and
            // leaves history unchanged. The release that follows must not apply the move again.
            escape();
            test::release(graph, start + QPoint(40, 0));
            EXPECT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
            EXPECT_EQ(selectedKeyTimes(), QList<double>{1.0});
            EXPECT_EQ(project().historyIndex(), history);
        } else {
            test::release(graph, start + QPoint(40, 0));
            EXPECT_EQ(project().historyIndex(), history + 1);
            EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
            ASSERT_TRUE(project().undo());
            EXPECT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
            selection().setKeyframes({});
        }
        // Whichever way the drag ended, no interaction may be left open.
        EXPECT_EQ(controller->interactionDepth(), 0);
        services::PreviewEngine* engine = controller->previewEngine();
        ASSERT_NE(engine, nullptr);
        // A return of 1 shows the engine's interaction count was zero before this call, so the
        // drag left no interaction flag set. The false call balances the true one.
        EXPECT_EQ(engine->setInteracting(true), 1);
        engine->setInteracting(false);
    }
}

// The Edit menu's undo and redo are the project's.
TEST_F(TimeGraphInputTest, UndoAndRedoOfAKeyDragKeepTheDraggedKeysSelected)
{
    // A plain click and then a Shift click build a selection holding both position keys.
    ASSERT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
    test::press(graph, keyPoint(1.0));
    test::release(graph, keyPoint(1.0));
    test::press(graph, keyPoint(4.0), Qt::ShiftModifier);
    test::release(graph, keyPoint(4.0), Qt::ShiftModifier);
    ASSERT_EQ(selectedKeyTimes(), (QList<double>{1.0, 4.0}));

    const QPoint start = keyPoint(1.0);
    // The 20 px step crosses the threshold before the final point, so both selected keys move
    // together.
    test::drag(graph, {start, start + QPoint(20, 0), start + QPoint(40, 0)});
    const QList<double> moved = positionKeyTimes();
    ASSERT_GT(moved.first(), 1.3);
    ASSERT_EQ(selectedKeyTimes(), moved);

    // Undo and redo also restore the selection: the keys follow their times back to 1 s and 4 s
    // and forward again.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
    EXPECT_EQ(selectedKeyTimes(), (QList<double>{1.0, 4.0}));
    ASSERT_TRUE(project().redo());
    EXPECT_EQ(selectedKeyTimes(), moved);
}

TEST_F(TimeGraphInputTest, AKeyDragWhoseReleaseGoesElsewhereEndsAsOneUndoEntry)
{
    const int history = project().historyIndex();
    const QPoint start = keyPoint(1.0);
    // Each kind of pointer loss ends the drag with no release event reaching the graph.
    for (const test::PointerLoss loss : {test::PointerLoss::modalDialog, test::PointerLoss::otherWindow,
                                         test::PointerLoss::hidden, test::PointerLoss::disabled}) {
        SCOPED_TRACE(test::pointerLossName(loss));
        // Earlier passes can leave another window active or the graph hidden, so each pass first
        // makes the window active again.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::press(graph, start);
        test::moveTo(graph, start + QPoint(40, 0));
        const double moved = positionKeyTimes().first();
        ASSERT_GT(moved, 1.3);

        // Losing the pointer must close the batch and commit the move as a single entry, the same
        // as a release would.
        test::losePointer(graph, loss);
        EXPECT_EQ(controller->interactionDepth(), 0);
        EXPECT_FALSE(project().isInBatch());
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
        // The pointer passing over the row later moves nothing.
        test::sendMouse(graph, QEvent::MouseMove, start + QPoint(120, 0), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(positionKeyTimes(), (QList<double>{moved, 4.0}));

        // Undo restores the keys. Clearing the selection and re-enabling and showing the graph
        // return it to the state the next pass expects.
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(positionKeyTimes(), (QList<double>{1.0, 4.0}));
        selection().setKeyframes({});
        graph->setEnabled(true);
        graph->show();
    }
}

TEST_F(TimeGraphInputTest, AltOnTheFirstOrLastKeyScalesAboutTheOtherEndAndOnAMiddleKeyMoves)
{
    // With Alt, dragging the first or last selected key scales all selected keys about the other
    // end. For "first about last", dragging 1 s to 2.6 s about the anchor 4 s gives factor (4 −
    // 2.6) / (4 − 1) ≈ 0.467, so 1 s lands on 2.6 s. For "factor floor", 6 s is past the anchor;
    // factor 0.02 puts the key at 4 − 3 × 0.02 = 3.94 s. For "middle moves", every key shifts by
    // the 1 s drag.
    const model::PropertyRef ref{sample.mainComp, sample.plainLayer, kPosition};
    const struct
    {
        const char* name;
        QList<double> keys;
        double pressed;
        double to;
        QList<double> expected;
    } cases[] = {
        {"first about last", {1.0, 4.0}, 1.0, 2.6, {2.6, 4.0}},
        {"last about first", {1.0, 4.0}, 4.0, 2.6, {1.0, 2.6}},
        // Past the anchor the factor would turn negative; it stops at 0.02.
        {"factor floor", {1.0, 4.0}, 1.0, 6.0, {3.94, 4.0}},
        {"middle moves", {1.0, 2.0, 4.0}, 2.0, 3.0, {2.0, 3.0, 5.0}},
    };
    // Each case replaces the position keys outright, with values equal to their times, and selects
    // all of them. Cases therefore do not depend on one another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<model::Keyframe> keys;
        QList<model::KeyRef> refs;
        for (double t : c.keys) {
            model::Keyframe k;
            k.t = t;
            k.v = QPointF(t, t);
            keys.append(k);
            refs.append({ref.compId, ref.layerId, ref.path, t});
        }
        ASSERT_TRUE(project().setKeyframes(ref, keys));
        selection().setKeyframes(refs);
        const int history = project().historyIndex();

        test::drag(graph, {keyPoint(c.pressed), keyPoint(c.pressed) + QPoint(2, 0), keyPoint(c.to)}, Qt::AltModifier);
        const QList<double> times = positionKeyTimes();
        ASSERT_EQ(times.size(), c.expected.size());
        for (qsizetype i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.expected[i], 1e-6) << i;
        EXPECT_EQ(project().historyIndex(), history + 1);
        // Only the three-key case grabs a middle key, so only it is recorded as a move rather than
        // a scale.
        EXPECT_EQ(project().undoText(),
                  c.keys.size() == 3 ? QStringLiteral("Move Keyframes") : QStringLiteral("Scale Keyframes in Time"));
        EXPECT_EQ(selectedKeyTimes().size(), c.expected.size());
    }
}

TEST_F(TimeGraphInputTest, TheRubberBandSelectsKeysAddsWithShiftAndAClickOnEmptyRowsClears)
{
    const int positionRow = rowOf(sample.plainLayer, kPosition, TlRow::PropertyRow);
    const int opacityRow = rowOf(sample.plainLayer, QStringLiteral("transform.opacity"), TlRow::PropertyRow);
    // Two pixels into the position row, so the band starts inside it and not in the row above.
    const int top = graph->rowRect(positionRow).top() + 2;

    // Around the 1 s keys of position and the rows down to opacity.
    const QPoint from(x(0.5), top);
    // The band spans 0.5 s to 1.5 s across the position row down to the opacity row. The first
    // selected time must be 1.0.
    const QPoint to(x(1.5), graph->rowRect(opacityRow).bottom() - 2);
    // The 5 px step crosses the threshold; without it the gesture would be a click.
    test::drag(graph, {from, from + QPoint(5, 5), to});
    const int withBoth = int(selection().keyframes().size());
    EXPECT_GE(withBoth, 2);
    EXPECT_EQ(selectedKeyTimes().first(), 1.0);

    // Shift adds the 4 s position key to what is there.
    const QPoint from4(x(3.5), middle(positionRow) - 3);
    // A band around only the 4 s position key. With Shift it adds exactly one key to what was
    // already selected.
    test::drag(graph, {from4, from4 + QPoint(5, 5), QPoint(x(4.5), middle(positionRow) + 3)}, Qt::ShiftModifier);
    EXPECT_EQ(selection().keyframes().size(), withBoth + 1);

    // A click between keys on a property row empties the keys but keeps the layers.
    selection().setLayers({sample.plainLayer});
    // A one-point drag is a plain click, here on empty space between keys of a property row.
    test::drag(graph, {QPoint(x(2.5), middle(positionRow))});
    EXPECT_TRUE(selection().keyframes().isEmpty());
    EXPECT_TRUE(selection().isLayerSelected(sample.plainLayer));

    // Below the last row everything goes.
    const int last = graph->rowRect(int(controller->rows().size()) - 1).bottom();
    ASSERT_LT(last + 10, graph->height());
    // One selected key, so the test can see the click below the rows clear keys and layers alike.
    selection().setKeyframes({{sample.mainComp, sample.plainLayer, kPosition, 1.0}});
    test::drag(graph, {QPoint(x(2.5), last + 10)});
    EXPECT_TRUE(selection().keyframes().isEmpty());
    EXPECT_TRUE(selection().layers().isEmpty());
}

TEST_F(TimeGraphInputTest, MarkersMoveToWholeFramesKeepingTheirCommentsAsOneUndoEntry)
{
    ASSERT_TRUE(
        project().addLayerMarker(sample.mainComp, sample.plainLayer, model::Marker{2.0, QStringLiteral("Hit")}));
    const auto compMarkers = [this] { return controller->comp()->markers; };
    const auto layerMarkers = [this] { return layer(sample.plainLayer).markers; };

    // Composition markers are grabbed in the header marker strip, and layer markers near the top
    // of the layer's row. The composition case relies on the sample's Cut marker at 3 s.
    const struct
    {
        const char* name;
        int y;
        double from;
        std::function<QList<model::Marker>()> markers;
        QString comment;
    } cases[] = {
        {"composition", TimeGraph::markerStripTop + 7, 3.0, compMarkers, QStringLiteral("Cut")},
        {"layer", graph->rowRect(rowOf(sample.plainLayer)).top() + 5, 2.0, layerMarkers, QStringLiteral("Hit")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int history = project().historyIndex();
        const QPoint at(x(c.from), c.y);
        // The end point is 7.01 s, a quarter frame past 7 s, so the marker must land on the whole
        // frame at 7 s.
        test::drag(graph, {at, at + QPoint(5, 0), at + QPoint(x(7.01) - x(c.from), 0)});
        const QList<model::Marker> markers = c.markers();
        const auto moved = std::find_if(markers.cbegin(), markers.cend(),
                                        [&](const model::Marker& m) { return m.comment == c.comment; });
        ASSERT_NE(moved, markers.cend());
        EXPECT_NEAR(moved->time, 7.0, 1e-9);
        // No marker may be left at the old time, so the marker moved rather than being copied.
        EXPECT_EQ(std::count_if(markers.cbegin(), markers.cend(),
                                [&](const model::Marker& m) { return std::abs(m.time - c.from) < 1e-9; }),
                  0);
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), QStringLiteral("Move Marker"));
    }
}

TEST_F(TimeGraphInputTest, AMarkerDroppedOnAnotherMarkersTimeKeepsBothUntilUndone)
{
    // Composition markers: Start 1 s, Cut 3 s, Outro 6 s.
    ASSERT_TRUE(project().setLayerMarkers(sample.mainComp, sample.plainLayer,
                                          {{2.0, QStringLiteral("Hit")}, {5.0, QStringLiteral("Land")}}));
    const auto compMarkers = [this] { return controller->comp()->markers; };
    const auto layerMarkers = [this] { return layer(sample.plainLayer).markers; };
    const int compStrip = TimeGraph::markerStripTop + 7;
    const int layerStrip = graph->rowRect(rowOf(sample.plainLayer)).top() + 5;
    using Markers = QList<model::Marker>;
    const auto m = [](double t, const char* comment) { return model::Marker{t, QString::fromLatin1(comment)}; };

    // Each expected list gives the dropped marker after the one already at that time, and the
    // comparison is in order. In the third case, Swap (the later of the two at 3 s) leaves, and
    // Cut stays.
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        std::function<Markers()> markers;
        int y;
        double from;
        double to;
        Markers expected;
    } cases[] = {
        {"composition marker onto another",
         [] {},
         compMarkers,
         compStrip,
         3.0,
         6.0,
         {m(1.0, "Start"), m(6.0, "Outro"), m(6.0, "Cut")}},
        {"layer marker onto another", [] {}, layerMarkers, layerStrip, 2.0, 5.0, {m(5.0, "Land"), m(5.0, "Hit")}},
        // The press takes the last of two markers sharing a time; only that one leaves.
        {"one of two sharing a time",
         [&] {
             ASSERT_TRUE(project().setCompMarkers(sample.mainComp,
                                                  {m(1.0, "Start"), m(3.0, "Cut"), m(3.0, "Swap"), m(6.0, "Outro")}));
         },
         compMarkers,
         compStrip,
         3.0,
         8.0,
         {m(1.0, "Start"), m(3.0, "Cut"), m(6.0, "Outro"), m(8.0, "Swap")}},
    };
    // Each case is undone at the end, so the first two start from the sample's markers. The third
    // case sets its own composition markers first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        const Markers before = c.markers();
        const int history = project().historyIndex();
        const QPoint at(x(c.from), c.y);
        test::drag(graph, {at, at + QPoint(5, 0), QPoint(x(c.to), c.y)});
        EXPECT_EQ(c.markers(), c.expected);
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), QStringLiteral("Move Marker"));
        // Undo must bring back the exact earlier list, including its order.
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(c.markers(), before);
    }
}

// --- Layers

TEST_F(TimeGraphInputTest, AClickOnABarSelectsThatLayerAloneWithoutAnUndoEntry)
{
    // Two layers are selected, and a click on one bar must narrow the selection to that layer.
    selection().setLayers({sample.solidLayer, sample.plainLayer});
    const int history = project().historyIndex();
    const int row = rowOf(sample.plainLayer);
    const QPoint at(x(5.0), middle(row));
    // The 3 px move stays under the threshold, so this is a click. A selection change is not an
    // undoable edit.
    test::drag(graph, {at, at + QPoint(3, 0)});
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
    EXPECT_EQ(project().historyIndex(), history);
}

TEST_F(TimeGraphInputTest, MovedLayersLandOnFramesAndWithShiftCatchNearbyTimes)
{
    const Id id = sample.footageLayer;
    const model::Layer& before = layer(id);
    // The in point starts at 0, so the drag offset in seconds equals the new in point.
    ASSERT_DOUBLE_EQ(before.in, 0.0);
    const double length = before.out - before.in;
    const int row = rowOf(id);
    // Grabs the middle of the bar, away from the trim edges.
    const QPoint grab(x(length / 2), middle(row));

    // For "frames", 6.035 s is 150.875 frames and rounds to 151, which is 6.04 s. With Shift, the
    // same aim catches the 6 s marker. 7.035 s catches the current time set to 7 s. 1.965 s
    // catches the work area start at 2 s.
    const struct
    {
        const char* name;
        double current;
        // Where the in point is dragged to: a quarter frame off, as a pixel is about a quarter of a frame.
        double aim;
        Qt::KeyboardModifiers modifiers;
        double expected;
    } cases[] = {
        {"frames", 9.5, 6.035, Qt::NoModifier, 6.04},
        {"marker", 9.5, 6.035, Qt::ShiftModifier, 6.0},
        {"current time", 7.0, 7.035, Qt::ShiftModifier, 7.0},
        {"work area start", 9.5, 1.965, Qt::ShiftModifier, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setCurrentTime(c.current);
        const int history = project().historyIndex();
        // Shifts the grab point by the pixel distance from 0 s to the aim, so the in point arrives
        // at about that time.
        const QPoint target = grab + QPoint(x(c.aim) - x(0.0), 0);
        test::drag(graph, {grab, grab + QPoint(6, 0), target}, c.modifiers);
        EXPECT_NEAR(layer(id).in, c.expected, 1e-9);
        // A move keeps the layer's length; only its position in time changes.
        EXPECT_NEAR(layer(id).out - layer(id).in, length, 1e-9);
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), QStringLiteral("Move Layer"));
        ASSERT_TRUE(project().undo());
    }
}

TEST_F(TimeGraphInputTest, TrimsStopWhereTheSourceEndsAndKeepOneFrame)
{
    // Both layers start at 3 s and show 4 s to 4.5 s; the 2 s clip covers 3 s to 5 s, the solid has no length.
    const struct
    {
        const char* name;
        Id layer;
        double inAtLeft;
        double outAtRight;
    } cases[] = {
        {"footage", sample.footageLayer, 3.0, 5.0},
        {"solid", sample.solidLayer, 1.0, 9.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Slides the layer so that it starts at 3 s, whatever its current start.
        ASSERT_TRUE(project().slideLayer(sample.mainComp, c.layer, 3.0 - layer(c.layer).startTime));
        ASSERT_TRUE(project().setLayerInPoint(sample.mainComp, c.layer, 4.0));
        ASSERT_TRUE(project().setLayerOutPoint(sample.mainComp, c.layer, 4.5));
        const int y = middle(rowOf(c.layer));

        // Presses on the in edge at 4 s and steps 6 px outward, then drags far left to 1 s.
        // Footage stops at its source start of 3 s; the solid has no source length and reaches 1
        // s.
        test::drag(graph, {QPoint(x(4.0), y), QPoint(x(4.0) - 6, y), QPoint(x(1.0), y)});
        EXPECT_NEAR(layer(c.layer).in, c.inAtLeft, 1e-9);
        EXPECT_EQ(project().undoText(), QStringLiteral("Trim Layer In Point"));
        // The out edge dragged to 9 s stops at the footage's source end, 5 s, while the solid
        // reaches 9 s.
        test::drag(graph, {QPoint(x(4.5), y), QPoint(x(4.5) + 6, y), QPoint(x(9.0), y)});
        EXPECT_NEAR(layer(c.layer).out, c.outAtRight, 1e-9);
        EXPECT_EQ(project().undoText(), QStringLiteral("Trim Layer Out Point"));

        // Each edge dragged across the other stops one frame short of it.
        const double in = layer(c.layer).in;
        const double out = layer(c.layer).out;
        // Each edge dragged past the other stops one 25 fps frame (0.04 s) short. For footage
        // whose out point is 5 s, the in point stops at 4.96 s.
        test::drag(graph, {QPoint(x(in), y), QPoint(x(in) + 6, y), QPoint(x(9.5), y)});
        EXPECT_NEAR(layer(c.layer).in, out - 0.04, 1e-9);
        // Undo first, so the out-edge drag starts from the in and out points read above.
        ASSERT_TRUE(project().undo());
        test::drag(graph, {QPoint(x(out), y), QPoint(x(out) - 6, y), QPoint(x(0.2), y)});
        EXPECT_NEAR(layer(c.layer).out, in + 0.04, 1e-9);
    }
}

TEST_F(TimeGraphInputTest, AltOnAnEdgeStretchesAndTheSourceExtentSlipsWithinTheSource)
{
    // The 2 s clip starts at 3 s and shows 4 s to 4.5 s: its source runs 3 s to 5 s on either side of the bar.
    const Id id = sample.footageLayer;
    ASSERT_TRUE(project().slideLayer(sample.mainComp, id, 3.0 - layer(id).startTime));
    ASSERT_TRUE(project().setLayerInPoint(sample.mainComp, id, 4.0));
    ASSERT_TRUE(project().setLayerOutPoint(sample.mainComp, id, 4.5));
    const int y = middle(rowOf(id));

    // Hovering on the in edge at 4 s shows a resize cursor, and inside the bar at 4.25 s an arrow.
    // At 3.5 s the pointer is outside the bar but within the source's 3–5 s extent, so an open
    // hand shows. At 6 s, beyond the source, the cursor is an arrow again.
    const struct
    {
        double hover;
        Qt::CursorShape shape;
    } cursors[] = {
        {4.0, Qt::SizeHorCursor}, {4.25, Qt::ArrowCursor}, {3.5, Qt::OpenHandCursor}, {6.0, Qt::ArrowCursor}};
    for (const auto& c : cursors) {
        test::moveTo(graph, QPoint(x(c.hover), y));
        EXPECT_EQ(graph->cursor().shape(), c.shape) << c.hover;
    }

    // The out edge doubled away from the fixed in point.
    test::drag(graph, {QPoint(x(4.5), y), QPoint(x(4.5) + 6, y), QPoint(x(5.0), y)}, Qt::AltModifier);
    EXPECT_EQ(project().undoText(), QStringLiteral("Time Stretch"));
    EXPECT_NEAR(layer(id).stretch, 200.0, 1e-6);
    EXPECT_NEAR(layer(id).in, 4.0, 1e-9);
    ASSERT_TRUE(project().undo());

    const struct
    {
        const char* name;
        double to;
        double start;
    } slips[] = {
        {"a little", 3.1, 2.6},
        // The source's end stops at the out point.
        {"far", 0.5, 2.5},
    };
    for (const auto& c : slips) {
        SCOPED_TRACE(c.name);
        // Dragging the source extent left of the bar slips the source under fixed in and out
        // points. Moving from 3.5 s to 3.1 s moves the start from 3 s to 2.6 s. Aiming at 0.5 s
        // would move it to 0 s, but the 2 s source must still reach the 4.5 s out point, so the
        // start stops at 2.5 s.
        test::drag(graph, {QPoint(x(3.5), y), QPoint(x(3.5) - 6, y), QPoint(x(c.to), y)});
        EXPECT_EQ(project().undoText(), QStringLiteral("Slip Layer"));
        EXPECT_NEAR(layer(id).startTime, c.start, 1e-9);
        EXPECT_NEAR(layer(id).in, 4.0, 1e-9);
        EXPECT_NEAR(layer(id).out, 4.5, 1e-9);
        ASSERT_TRUE(project().undo());
    }
}

TEST_F(TimeGraphInputTest, APressThatEndsAnExpressionEditActsOnTheRowThatWasUnderThePointer)
{
    const model::PropertyRef ref{sample.mainComp, sample.expressionLayer, sample.expressionPath};
    controller->setExpanded(sample.expressionLayer, QString(), true, false);
    controller->setExpanded(sample.expressionLayer, QStringLiteral("transform"), true, false);
    // Opening the editor makes the expression row taller than a normal row, which pushes the rows
    // below it down.
    controller->beginExpressionEdit(ref);
    ASSERT_NE(graph->expressionEditor(), nullptr);
    ASSERT_TRUE(graph->expressionEditor()->isVisible());
    const int editedRow = rowOf(sample.expressionLayer, sample.expressionPath, TlRow::Expression);
    ASSERT_GT(graph->rowRect(editedRow).height(), 22);

    // The plain layer lies below the open editor; the commit moves it up under the pointer's old place.
    selection().setLayers({sample.solidLayer});
    const int row = rowOf(sample.plainLayer);
    // The point is taken while the editor is open, so it lies over the plain layer's bar as it is
    // drawn at that moment.
    const QPoint at(x(5.0), middle(row));
    ASSERT_LT(at.y(), graph->height());
    // The click ends the edit, and the graph must act on the layer that was under the pointer
    // before the rows moved back up.
    test::drag(graph, {at});
    EXPECT_EQ(controller->expressionEdit(), model::PropertyRef());
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
}

// --- Header

TEST_F(TimeGraphInputTest, WorkAreaDragsStopAFrameApartAndInsideTheComposition)
{
    // The sample's work area runs from 2 s to 5 s in a 10 s composition at 25 fps.
    const int y = TimeGraph::workAreaTop + 5;
    // For "start past the end", the start stops at 5 − 0.04 = 4.96 s. For "end below the start",
    // the end stops at 2.04 s. Moving the 3 s area left by 4 s clamps at 0 s, giving 0–3 s. Moving
    // it right by 8 s clamps at 10 s, giving 7–10 s.
    const QRect w = graph->workAreaRect();
    const struct
    {
        const char* name;
        int pressX;
        int toX;
        double start;
        double end;
    } cases[] = {
        {"start past the end", w.left() + 1, x(8.0), 5.0 - 0.04, 5.0},
        {"end below the start", w.right() - 1, x(0.5), 2.0, 2.04},
        {"move to the left", w.center().x(), w.center().x() - x(4.0) + x(0.0), 0.0, 3.0},
        {"move to the right", w.center().x(), w.center().x() + x(8.0) - x(0.0), 7.0, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int history = project().historyIndex();
        test::drag(graph, {QPoint(c.pressX, y), QPoint(c.pressX + 5, y), QPoint(c.toX, y)});
        const auto area = controller->comp()->workArea;
        EXPECT_NEAR(area.first, c.start, 1e-9);
        EXPECT_NEAR(area.second, c.end, 1e-9);
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), QStringLiteral("Set Work Area"));
        ASSERT_TRUE(project().undo());
    }
}

TEST_F(TimeGraphInputTest, DoubleClicksResetTheWorkAreaOpenPrecompositionsAndEditExpressions)
{
    // Sends the same sequence Qt produces for a real double click: press, release, double-click
    // event, release.
    const auto doubleClick = [this](QPoint at) {
        test::press(graph, at);
        test::release(graph, at);
        test::sendMouse(graph, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        test::release(graph, at);
    };
    // A double click on the work area bar resets it to the whole 10 s composition.
    doubleClick(graph->workAreaRect().center());
    EXPECT_EQ(controller->comp()->workArea, std::make_pair(0.0, 10.0));

    controller->setExpanded(sample.expressionLayer, QString(), true, false);
    controller->setExpanded(sample.expressionLayer, QStringLiteral("transform"), true, false);
    const int expressionRow = rowOf(sample.expressionLayer, sample.expressionPath, TlRow::Expression);
    doubleClick(QPoint(x(5.0), middle(expressionRow)));
    EXPECT_EQ(controller->expressionEdit(),
              (model::PropertyRef{sample.mainComp, sample.expressionLayer, sample.expressionPath}));
    // Closes the edit that the double click opened before the next part of the test.
    controller->endExpressionEdit();

    const int precompRow = rowOf(sample.precompLayer);
    // A double click on a precomposition layer's bar makes its composition the one shown.
    doubleClick(QPoint(x(1.0), middle(precompRow)));
    EXPECT_EQ(controller->compId(), sample.precompItem);
}

// --- Wheel and auto-scroll

TEST_F(TimeGraphInputTest, TheWheelScrollsRowsOrTimeAndZoomsWithCtrl)
{
    // A short graph, so rows overflow and can scroll 100 px. The viewport size excludes the
    // header.
    graph->resize(1000, 200);
    controller->setViewportSize(1000, 200 - TimeGraph::headerHeight);
    controller->setZoom(controller->pixelsPerSecond() * 4.0, 0.0);
    controller->setScrollTime(3.0);
    controller->setScrollY(100);
    ASSERT_EQ(controller->scrollY(), 100);
    const double pps = controller->pixelsPerSecond();

    // One wheel notch is an angle delta of 120, with its sign giving the direction.
    auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
        const QPointF at(300, 100);
        QWheelEvent event(at, graph->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(graph, &event);
    };
    wheel(1, Qt::NoModifier);
    // Without modifiers, each notch scrolls rows by 66 px: one notch up gives 100 − 66, and two
    // notches down add 132.
    EXPECT_EQ(controller->scrollY(), 100 - 66);
    wheel(-2, Qt::NoModifier);
    EXPECT_EQ(controller->scrollY(), 100 - 66 + 132);

    // With Shift, the wheel scrolls time: one notch moves the view 80 px earlier, that is 80 / pps
    // seconds.
    wheel(1, Qt::ShiftModifier);
    EXPECT_NEAR(controller->viewState().scrollTime, 3.0 - 80.0 / pps, 1e-9);

    // With Ctrl, one notch zooms by 1.25 and keeps the time under x = 300 in place.
    const double under = controller->xToTime(300);
    wheel(1, Qt::ControlModifier);
    EXPECT_NEAR(controller->pixelsPerSecond(), pps * 1.25, 1e-6);
    EXPECT_NEAR(controller->xToTime(300), under, 1e-6);
}

TEST_F(TimeGraphInputTest, AutoScrollWaitsWhilePendingAndRunsDuringAScrub)
{
    // A 4× zoom scrolled to 3 s leaves room to scroll earlier in time.
    controller->setZoom(controller->pixelsPerSecond() * 4.0, 0.0);
    controller->setScrollTime(3.0);
    const int row = rowOf(sample.plainLayer);

    // Still pending three pixels from the press, right at the left edge.
    test::press(graph, QPoint(20, middle(row)));
    test::moveTo(graph, QPoint(17, middle(row)));
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, 3.0);
    test::release(graph, QPoint(17, middle(row)));

    // A press at y = 5 starts a scrub. Near the left edge, time scrolls earlier.
    test::press(graph, QPoint(100, 5));
    test::moveTo(graph, QPoint(5, 5));
    QTest::qWait(100);
    EXPECT_LT(controller->viewState().scrollTime, 3.0);
    // Moving back inside the view stops auto-scroll. The short wait lets any pending step finish
    // before the reading is taken, and the next 100 ms must leave it unchanged.
    test::moveTo(graph, QPoint(300, 5));
    QTest::qWait(10);
    const double stopped = controller->viewState().scrollTime;
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, stopped);
    test::release(graph, QPoint(300, 5));
}

} // namespace
} // namespace time_graph_input_test
