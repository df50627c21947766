/*
 * Drives the graph editor with synthetic mouse, wheel, key and context-menu events and checks the
 * selection, the drag mode, the controller's interaction depth, the undo stack and the view state
 * that follow. Each test starts from the fixture's sample project, where the opacity curve of the
 * plain layer has keys at 1 s and 4 s, and shows one property through the helper that selects it
 * and rebuilds the editor. The helpers only build and send events, so every effect the tests see
 * goes through the editor's own handlers. Cases that loop return the project, the selection or the
 * view to a known state before the next case, because key positions and the transform box depend
 * on them.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property_ref.h"
#include "services/preview_engine.h"
#include "support/pointer_loss_input.h"
#include "support/timeline_fixture.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace graph_editor_input_test {
namespace {

using namespace qv;
using model::Id;
using ui::GraphEditor;
using Mode = GraphEditor::DragMode;

const QString kPosition = QStringLiteral("transform.position");
const QString kOpacity = QStringLiteral("transform.opacity");

// The editor hosted as the time graph hosts it: 1000 x 400 of plot over its toolbar, the timeline 100 px per second.
class GraphEditorInputTest : public test::TimelineTest
{
protected:
    // Builds the timeline fixture, then sizes the controller's viewport to the plot and places the
    // editor over the whole window. The extra toolbar height puts the toolbar strip below y = 400,
    // which the toolbar test checks.
    void SetUp() override
    {
        TimelineTest::SetUp();
        // A fatal failure in the base setup leaves no controller to host the editor, so the rest
        // is skipped.
        if (HasFatalFailure())
            return;
        controller->setViewportSize(1000, 400);
        window = std::make_unique<QWidget>();
        window->resize(1000, 400 + GraphEditor::toolbarHeight);
        editor = new GraphEditor(controller.get(), window.get());
        editor->setGeometry(0, 0, 1000, 400 + GraphEditor::toolbarHeight);
        window->show();
        // Lets the show and the layout run so that the geometry and hit tests read the sized
        // widget.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The editor is a child of the window and keeps the controller's pointer, so the window
        // goes first, before the base teardown releases the controller.
        window.reset();
        TimelineTest::TearDown();
    }

    // Makes the given property of the plain layer the only selected property and rebuilds, so
    // curve 0 is that property's curve.
    void show(const QString& path)
    {
        selection().setProperties({{sample.mainComp, sample.plainLayer, path}});
        editor->rebuild();
        // A failure here ends only this helper; the calling test goes on.
        ASSERT_FALSE(editor->curves().isEmpty());
    }

    model::KeyRef keyRef(const QString& path, double time) const
    {
        return {sample.mainComp, sample.plainLayer, path, time};
    }

    // Times in the order the selection lists them; tests that compare two or more keys after
    // several clicks sort first.
    QList<double> selectedTimes() const
    {
        QList<double> times;
        for (const model::KeyRef& key : session.selection()->keyframes())
            times.append(key.time);
        return times;
    }

    // Screen point of key k on curve 0, rounded to whole pixels for QTest; with the opacity keys,
    // key 0 is at 1 s and key 1 at 4 s.
    QPoint key(int k, int side = 0) const { return editor->keyPoint(0, k, side).toPoint(); }

    void press(const QPoint& at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(editor, button, modifiers, at);
    }
    void move(const QPoint& to) { QTest::mouseMove(editor, to); }
    void release(const QPoint& at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(editor, button, modifiers, at);
    }

    // A vertical angle delta with no pixel delta; 120 is one standard wheel notch, and the
    // modifiers choose between value zoom, time scroll and time zoom.
    void wheel(const QPoint& at, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(at, editor->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor, &event);
    }

    // Sends the event straight to the editor so the auto-repeat flag can be set, which QTest's key
    // clicks do not allow.
    void spaceEvent(QEvent::Type type, bool autoRepeat)
    {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QApplication::sendEvent(editor, &event);
    }

    // The auto-zoom toggle mirrors the view state's autoZoom, so tests read it to see whether a
    // view change turned auto zoom off.
    bool autoButtonChecked() const { return editor->button(QStringLiteral("autoZoom"))->isChecked(); }

    std::unique_ptr<QWidget> window;
    GraphEditor* editor = nullptr;
};

// --- Keys and the band

TEST_F(GraphEditorInputTest, ClickingAKeySelectsItAndRecordsNothing)
{
    show(kOpacity);
    // A press on a key only arms the drag; no interaction opens until the pointer moves past the
    // threshold.
    press(key(1));
    EXPECT_EQ(editor->mode(), Mode::keyPressed);
    release(key(1));

    // The release selects the key at 4 s and leaves the undo stack empty, because selecting alone
    // is not a project edit.
    EXPECT_EQ(selectedTimes(), QList<double>{4.0});
    EXPECT_EQ(editor->mode(), Mode::none);
    EXPECT_EQ(controller->interactionDepth(), 0);
    EXPECT_FALSE(project().canUndo());
}

TEST_F(GraphEditorInputTest, ShiftClickingASelectedKeyDeselectsItAndStartsNoDrag)
{
    show(kOpacity);
    selection().setKeyframes({keyRef(kOpacity, 1.0), keyRef(kOpacity, 4.0)});
    const QPoint at = key(0);

    // Shift on a key that is already selected removes it from the selection at once and arms no
    // drag, so the later move opens nothing.
    press(at, Qt::ShiftModifier);
    EXPECT_EQ(selectedTimes(), QList<double>{4.0});
    EXPECT_EQ(editor->mode(), Mode::none);
    move(at + QPoint(40, 20));
    EXPECT_EQ(controller->interactionDepth(), 0);
    release(at + QPoint(40, 20), Qt::ShiftModifier);
    EXPECT_EQ(selectedTimes(), QList<double>{4.0});
    EXPECT_FALSE(project().canUndo());
}

TEST_F(GraphEditorInputTest, TheBandSelectsLiveAndShiftKeepsWhatWasSelected)
{
    show(kOpacity);
    selection().setKeyframes({keyRef(kOpacity, 1.0)});
    const QPoint second = key(1);

    // Starting away from any key arms the band; it becomes a live band only on the first move.
    press(second - QPoint(30, 30), Qt::ShiftModifier);
    EXPECT_EQ(editor->mode(), Mode::rubberPending);
    move(second + QPoint(30, 30));
    EXPECT_EQ(editor->mode(), Mode::rubberBand);
    // Shift keeps the key at 1 s that was selected before the band, and adds the key at 4 s as
    // soon as the band covers it.
    EXPECT_EQ(selectedTimes(), (QList<double>{1.0, 4.0}));

    // Shrinking the band so the key falls outside deselects it before the release.
    move(second - QPoint(10, 10));
    EXPECT_EQ(selectedTimes(), QList<double>{1.0});
    release(second - QPoint(10, 10), Qt::ShiftModifier);
    EXPECT_EQ(selectedTimes(), QList<double>{1.0});

    // Without Shift the band replaces the selection.
    press(second - QPoint(30, 30));
    move(second + QPoint(30, 30));
    release(second + QPoint(30, 30));
    EXPECT_EQ(selectedTimes(), QList<double>{4.0});
}

TEST_F(GraphEditorInputTest, PressesAwayFromKeysClearTheSelectionOnlyWhenPlainAndInsideThePlot)
{
    show(kOpacity);
    // The plot stops above the toolbar, so a point 10 px below its bottom is on the toolbar strip.
    const QRect plot = editor->plotRect();
    struct Case
    {
        const char* name;
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        bool kept;
    };
    const Case cases[] = {
        {"plain click", QPoint(700, 60), Qt::NoModifier, false},
        {"shift click", QPoint(700, 60), Qt::ShiftModifier, true},
        {"on the toolbar strip", QPoint(700, plot.bottom() + 10), Qt::NoModifier, true},
    };
    // Each case starts from the key at 1 s selected, so a kept selection and a cleared one can be
    // told apart.
    for (const Case& c : cases) {
        selection().setKeyframes({keyRef(kOpacity, 1.0)});
        press(c.at, c.modifiers);
        release(c.at, c.modifiers);
        EXPECT_EQ(selectedTimes(), c.kept ? QList<double>{1.0} : QList<double>{}) << c.name;
        EXPECT_EQ(editor->mode(), Mode::none) << c.name;
    }
}

TEST_F(GraphEditorInputTest, WithoutACompositionPressesAndWheelDoNothing)
{
    show(kOpacity);
    selection().setKeyframes({keyRef(kOpacity, 1.0)});
    const QPoint at = key(1);
    // Closing the composition's tab leaves the controller with no composition, and the editor then
    // ignores presses and the wheel.
    controller->closeTab(sample.mainComp);
    ASSERT_EQ(controller->comp(), nullptr);

    press(at);
    EXPECT_EQ(editor->mode(), Mode::none);
    release(at);
    wheel(at, 120, Qt::NoModifier);
    EXPECT_FALSE(project().canUndo());
}

// --- Thresholds and the interaction

TEST_F(GraphEditorInputTest, TheFirstMoveBeyondThreePixelsChoosesTheDragAndOpensItsInteraction)
{
    struct Case
    {
        const char* name;
        QString path;
        QPoint offset;
        Mode mode;
        int depth;
    };
    // The three-pixel move stays a pending key press; past it, on a speed curve the main direction
    // chooses between velocity and moving keys, while on a value curve even a vertical move moves
    // keys.
    const Case cases[] = {
        {"within the threshold", kPosition, QPoint(3, 0), Mode::keyPressed, 0},
        {"speed curve, mostly vertical", kPosition, QPoint(2, -12), Mode::keyVelocity, 1},
        {"speed curve, mostly horizontal", kPosition, QPoint(12, -2), Mode::moveKeys, 1},
        {"value curve, vertical", kOpacity, QPoint(0, 12), Mode::moveKeys, 1},
    };
    for (const Case& c : cases) {
        show(c.path);
        // Only position is shown as a speed curve here; opacity shows its values.
        ASSERT_EQ(editor->curves().first().speed, c.path == kPosition) << c.name;
        const QPoint at = key(0);
        const GraphEditor::Hit hit = editor->hitTest(at);
        ASSERT_EQ(hit.kind, GraphEditor::HitKind::key) << c.name;

        press(at);
        move(at + c.offset);
        EXPECT_EQ(editor->mode(), c.mode) << c.name;
        EXPECT_EQ(controller->interactionDepth(), c.depth) << c.name;
        release(at + c.offset);
        EXPECT_EQ(editor->mode(), Mode::none) << c.name;
        EXPECT_EQ(controller->interactionDepth(), 0) << c.name;
        // Clears the key selected by the press so the next case's click starts from nothing.
        selection().setKeyframes({});
    }
}

TEST_F(GraphEditorInputTest, PressesOnHandlesAndTheTransformBoxStartTheirDrags)
{
    show(kOpacity);
    using Kind = GraphEditor::HitKind;
    // Read again on each call because undo and the selection in each case change the box.
    const auto box = [this] { return editor->transformBoxRect(); };
    struct Case
    {
        const char* name;
        std::function<QPointF()> at;
        Kind kind;
        int edges;
        Mode mode;
    };
    // An edge hit carries the edge flags it grabbed; a corner sets two of them, and those choose
    // which sides the scale moves.
    const Case cases[] = {
        {"out handle", [&] { return editor->handlePoint(0, 0, 1); }, Kind::outHandle, 0, Mode::valueHandle},
        {"in handle", [&] { return editor->handlePoint(0, 1, 0); }, Kind::inHandle, 0, Mode::valueHandle},
        {"inside the box", [&] { return QPointF(box().center().x(), box().top() + 20); }, Kind::box, 0, Mode::boxMove},
        {"right edge", [&] { return QPointF(box().right() - 3, box().center().y()); }, Kind::boxEdge,
         GraphEditor::edgeRight, Mode::boxScale},
        {"top left corner", [&] { return box().topLeft() + QPointF(2, -2); }, Kind::boxEdge,
         GraphEditor::edgeLeft | GraphEditor::edgeTop, Mode::boxScale},
    };
    for (const Case& c : cases) {
        // Both keys are selected so that the transform box exists and both handles are hit-tested.
        selection().setKeyframes({keyRef(kOpacity, 1.0), keyRef(kOpacity, 4.0)});
        ASSERT_FALSE(box().isEmpty());
        const QPointF point = c.at();
        // A null point means the editor found no handle or box at that place, which would make the
        // case meaningless.
        ASSERT_FALSE(point.isNull()) << c.name;
        const GraphEditor::Hit hit = editor->hitTest(point);
        EXPECT_EQ(hit.kind, c.kind) << c.name;
        EXPECT_EQ(hit.edges, c.edges) << c.name;

        const QPoint at = point.toPoint();
        press(at);
        EXPECT_EQ(editor->mode(), c.mode) << c.name;
        // A 2 px step in each direction stays inside the drag threshold, so no interaction opens
        // yet; the 10 px step opens it.
        move(at + QPoint(2, 2));
        EXPECT_EQ(controller->interactionDepth(), 0) << c.name;
        move(at + QPoint(10, 10));
        EXPECT_EQ(controller->interactionDepth(), 1) << c.name;
        release(at + QPoint(10, 10));
        EXPECT_EQ(controller->interactionDepth(), 0) << c.name;
        EXPECT_EQ(editor->mode(), Mode::none) << c.name;
        // Back to the keys as built, for the next case's geometry.
        while (project().canUndo())
            project().undo();
    }
}

// Needs the keyframe drags: the drag must change the project for an entry to be recorded.
TEST_F(GraphEditorInputTest, AKeyDragBecomesOneUndoEntryUnderItsLabel)
{
    struct Case
    {
        QString path;
        QPoint offset;
        const char* label;
    };
    // On the position speed curve the mostly vertical move drags velocity; on the opacity value
    // curve the horizontal move shifts keys in time.
    const Case cases[] = {
        {kPosition, QPoint(2, -40), "Keyframe Velocity"},
        {kOpacity, QPoint(60, 0), "Move Keyframes"},
    };
    for (const Case& c : cases) {
        show(c.path);
        const QPoint at = key(0);
        press(at);
        // The halfway move crosses the threshold and chooses the drag, here (1, -20) for position,
        // which is mostly vertical; the second move then adds to the same interaction.
        move(at + c.offset / 2);
        move(at + c.offset);
        release(at + c.offset);
        EXPECT_EQ(project().undoText(), QString::fromLatin1(c.label));
        // One undo must empty the stack, which shows the two moves were recorded as a single
        // entry.
        ASSERT_TRUE(project().undo());
        EXPECT_FALSE(project().canUndo()) << c.label;
        selection().setKeyframes({});
    }
}

// The Edit menu's undo and redo are the project's.
TEST_F(GraphEditorInputTest, UndoAndRedoOfAKeyDragKeepTheDraggedKeysSelected)
{
    show(kOpacity);
    // Click then Shift-click selects both keys through the editor itself, not through the
    // selection model.
    press(key(0));
    release(key(0));
    press(key(1), Qt::ShiftModifier);
    release(key(1), Qt::ShiftModifier);
    QList<double> before = selectedTimes();
    std::sort(before.begin(), before.end());
    ASSERT_EQ(before.size(), 2);

    const QPoint at = key(1);
    press(at);
    // Dragging key 1 with both selected moves both 60 px right, so the sorted times after differ
    // from those before.
    move(at + QPoint(30, 0));
    move(at + QPoint(60, 0));
    release(at + QPoint(60, 0));
    ASSERT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
    QList<double> after = selectedTimes();
    std::sort(after.begin(), after.end());
    ASSERT_EQ(after.size(), 2);
    ASSERT_NE(after, before);

    // Undo first, then redo, each checked against the selection and the editor's own selected-key
    // marks.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        ASSERT_TRUE(undo ? project().undo() : project().redo());
        QList<double> times = selectedTimes();
        std::sort(times.begin(), times.end());
        EXPECT_EQ(times, undo ? before : after);
        for (const double t : undo ? before : after)
            EXPECT_TRUE(editor->isKeySelected(0, t)) << t;
    }
}

TEST_F(GraphEditorInputTest, AKeyDragWhoseReleaseGoesElsewhereEndsAsOneUndoEntry)
{
    show(kOpacity);
    // Time of the first opacity key in the current snapshot, or -1 when the property or its keys
    // are missing.
    const auto firstKeyTime = [this] {
        const model::Property* opacity = project().snapshot().property({sample.mainComp, sample.plainLayer, kOpacity});
        return opacity && !opacity->keyframes.isEmpty() ? opacity->keyframes.first().t : -1.0;
    };
    const double before = firstKeyTime();
    // Each way the pointer can be taken away while the button is still held must end the drag as
    // if it had been released.
    for (const test::PointerLoss loss : {test::PointerLoss::modalDialog, test::PointerLoss::otherWindow,
                                         test::PointerLoss::hidden, test::PointerLoss::disabled}) {
        SCOPED_TRACE(test::pointerLossName(loss));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const QPoint at = key(0);
        test::press(editor, at);
        // Two moves: the first passes the threshold and starts moving keys, the second carries the
        // key further right.
        test::moveTo(editor, at + QPoint(40, 0));
        test::moveTo(editor, at + QPoint(80, 0));
        ASSERT_EQ(editor->mode(), Mode::moveKeys);
        const double moved = firstKeyTime();
        ASSERT_GT(moved, before);

        // After the pointer is lost the editor must have closed its interaction and the project
        // batch, leaving one finished undo entry.
        test::losePointer(editor, loss);
        EXPECT_EQ(editor->mode(), Mode::none);
        EXPECT_EQ(controller->interactionDepth(), 0);
        EXPECT_FALSE(project().isInBatch());
        EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframes"));
        // The pointer passing over the curves later moves nothing.
        test::sendMouse(editor, QEvent::MouseMove, at + QPoint(160, 0), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(firstKeyTime(), moved);

        ASSERT_TRUE(project().undo());
        EXPECT_FALSE(project().canUndo());
        EXPECT_EQ(firstKeyTime(), before);
        // Re-enables and re-shows the editor, clears the selection and rebuilds the curves so the
        // next kind of loss starts from the same state.
        editor->setEnabled(true);
        editor->show();
        selection().setKeyframes({});
        show(kOpacity);
    }
}

// Needs the keyframe drags: cancelling returns the project and closes the interaction.
TEST_F(GraphEditorInputTest, EscapeCancelsARunningDrag)
{
    show(kOpacity);
    const QPoint at = key(0);
    press(at);
    move(at + QPoint(80, 0));
    ASSERT_EQ(editor->mode(), Mode::moveKeys);

    // Escape ends the drag before any release, so the release that follows finds no drag to
    // commit.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->mode(), Mode::none);
    EXPECT_EQ(controller->interactionDepth(), 0);
    release(at + QPoint(80, 0));
    EXPECT_FALSE(project().canUndo());
    const model::Property* opacity = project().snapshot().property({sample.mainComp, sample.plainLayer, kOpacity});
    ASSERT_NE(opacity, nullptr);
    // The first key still sits at 1 s, so the cancel put the project back and recorded nothing.
    EXPECT_EQ(opacity->keyIndexAt(1.0), 0);
}

TEST_F(GraphEditorInputTest, DoubleClickingAKeyEditsItsValue)
{
    show(kOpacity);
    // Collects the dialog the double click opens, so the test can read its title without a user
    // answering it.
    test::ScriptedDialogs dialogs;
    QTest::mouseDClick(editor, Qt::LeftButton, {}, key(1));
    // The release that follows the double click must not start a drag from it.
    QTest::mouseRelease(editor, Qt::LeftButton, {}, key(1));
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs.first().title, QStringLiteral("Opacity"));
    EXPECT_EQ(editor->mode(), Mode::none);
}

// --- View

TEST_F(GraphEditorInputTest, AnAltRectangleZoomsOnlyWhenLargerThanSixPixelsBothWays)
{
    show(kOpacity);
    struct Case
    {
        QPoint size;
        bool zooms;
    };
    const Case cases[] = {
        {QPoint(6, 80), false}, {QPoint(80, 6), false}, {QPoint(6, 6), false}, {QPoint(300, 80), true}};
    for (const Case& c : cases) {
        // Each case starts from the fixture's 100 px per second with auto zoom on, so the
        // not-zooming cases can be compared exactly.
        controller->setZoom(0, 0);
        controller->viewState().autoZoom = true;
        editor->rebuild();
        const double vMin = editor->vMin(), vMax = editor->vMax();
        const QPoint from(300, 100);
        const QPoint to = from + c.size;
        // Graph coordinates of the corners before the zoom, which the zoom must turn into the new
        // view.
        const QPointF topLeft = editor->screenToGraph(from);
        const QPointF bottomRight = editor->screenToGraph(to);

        press(from, Qt::AltModifier);
        EXPECT_EQ(editor->mode(), Mode::zoomRect);
        move(to);
        release(to, Qt::AltModifier);
        const auto where = testing::Message() << c.size.x() << " x " << c.size.y();
        if (!c.zooms) {
            EXPECT_EQ(editor->vMin(), vMin) << where;
            EXPECT_EQ(editor->vMax(), vMax) << where;
            EXPECT_EQ(controller->pixelsPerSecond(), 100.0) << where;
            EXPECT_TRUE(autoButtonChecked()) << where;
            continue;
        }
        // Screen y grows downward, so the bottom corner gives the lowest value and the top corner
        // the highest.
        EXPECT_DOUBLE_EQ(editor->vMin(), bottomRight.y());
        EXPECT_DOUBLE_EQ(editor->vMax(), topLeft.y());
        // The rectangle's time span fills the 1000 px plot, so the new zoom is 1000 divided by
        // that span, and its left time becomes the scroll time.
        EXPECT_NEAR(controller->pixelsPerSecond(), 1000.0 / (bottomRight.x() - topLeft.x()), 1e-6);
        EXPECT_NEAR(controller->viewState().scrollTime, topLeft.x(), 1e-9);
        // Zooming values by hand turns auto zoom off, in the view state and on the toolbar.
        EXPECT_FALSE(autoButtonChecked());
        EXPECT_FALSE(controller->viewState().autoZoom);
    }
}

TEST_F(GraphEditorInputTest, SpaceTapTogglesPlaybackAndSpaceDragPans)
{
    show(kOpacity);
    services::PreviewEngine* engine = session.previewEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_FALSE(engine->isPlaying());

    // A tap, with the auto-repeats a held key sends, plays once.
    spaceEvent(QEvent::KeyPress, false);
    // A held space key sends alternating auto-repeat releases and presses; the editor must treat
    // them as one tap and toggle playback once.
    for (int i = 0; i < 3; ++i) {
        spaceEvent(QEvent::KeyRelease, true);
        spaceEvent(QEvent::KeyPress, true);
    }
    spaceEvent(QEvent::KeyRelease, false);
    EXPECT_TRUE(engine->isPlaying());
    // A second tap stops playback.
    QTest::keyClick(editor, Qt::Key_Space);
    EXPECT_FALSE(engine->isPlaying());

    // Held with a drag: the view follows the mouse and nothing plays.
    controller->setZoom(200, 0);
    controller->setScrollTime(2.0);
    editor->rebuild();
    struct Case
    {
        QPoint offset;
        double scrollTime;
        bool autoZoom;
    };
    // At 200 px per second, dragging 100 px left scrolls 0.5 s later (2.0 to 2.5) and 100 px right
    // scrolls 0.5 s earlier; the 2 px vertical part keeps auto zoom on, while the 40 px vertical
    // drag turns it off and shifts values.
    const Case cases[] = {{QPoint(-100, 0), 2.5, true}, {QPoint(100, 2), 1.5, true}, {QPoint(0, 40), 2.0, false}};
    for (const Case& c : cases) {
        controller->setScrollTime(2.0);
        controller->viewState().autoZoom = true;
        editor->rebuild();
        const double vMin = editor->vMin(), vMax = editor->vMax();
        const QPoint from(500, 200);

        // Space must be down before the press so the press starts a pan rather than a band.
        spaceEvent(QEvent::KeyPress, false);
        press(from);
        EXPECT_EQ(editor->mode(), Mode::pan);
        move(from + c.offset);
        release(from + c.offset);
        spaceEvent(QEvent::KeyRelease, false);

        const auto where = testing::Message() << c.offset.x() << ", " << c.offset.y();
        EXPECT_FALSE(engine->isPlaying()) << where;
        EXPECT_NEAR(controller->viewState().scrollTime, c.scrollTime, 1e-9) << where;
        EXPECT_EQ(autoButtonChecked(), c.autoZoom) << where;
        if (!c.autoZoom) {
            // Dragged down: the values under the mouse move down with it.
            const double shift = 40.0 / (editor->plotRect().height() - 28) * (vMax - vMin);
            EXPECT_NEAR(editor->vMin(), vMin + shift, 1e-9);
            EXPECT_NEAR(editor->vMax(), vMax + shift, 1e-9);
        }
    }
}

TEST_F(GraphEditorInputTest, TheWheelZoomsValuesOrScrollsOrZoomsTime)
{
    show(kOpacity);
    const QPoint at(500, 150);
    struct Case
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int delta;
        double pixelsPerSecond;
        double scrollTime;
        bool values;
    };
    // Shift scrolls time by 0.4 s per 120 delta at 200 px per second, so -240 scrolls 0.8 s later,
    // to 2.8. Ctrl zooms time to 250 px per second around x = 500: the time there is 2.0 + 500 /
    // 200 = 4.5 before, so the scroll becomes 4.5 - 500 / 250 = 2.5.
    const Case cases[] = {
        {"plain", Qt::NoModifier, 120, 200.0, 2.0, true},
        {"shift", Qt::ShiftModifier, 120, 200.0, 1.6, false},
        {"shift back", Qt::ShiftModifier, -240, 200.0, 2.8, false},
        {"ctrl", Qt::ControlModifier, 120, 250.0, 2.0 + 500.0 / 200.0 - 500.0 / 250.0, false},
    };
    for (const Case& c : cases) {
        // Every case starts at 200 px per second scrolled to 2 s with auto zoom on, so each
        // expectation is absolute.
        controller->setZoom(200, 0);
        controller->setScrollTime(2.0);
        controller->viewState().autoZoom = true;
        editor->rebuild();
        const double vMin = editor->vMin(), vMax = editor->vMax();
        // The value under the cursor, which a plain wheel zoom must keep under it.
        const double under = editor->screenToGraph(at).y();

        wheel(at, c.delta, c.modifiers);
        EXPECT_NEAR(controller->pixelsPerSecond(), c.pixelsPerSecond, 1e-9) << c.name;
        EXPECT_NEAR(controller->viewState().scrollTime, c.scrollTime, 1e-9) << c.name;
        EXPECT_EQ(autoButtonChecked(), !c.values) << c.name;
        if (c.values) {
            // One notch narrows the value range to 80 % around the cursor and turns auto zoom off;
            // time zoom and scroll are untouched.
            EXPECT_NEAR(editor->vMax() - editor->vMin(), (vMax - vMin) * 0.8, 1e-9);
            EXPECT_NEAR(editor->screenToGraph(at).y(), under, 1e-9);
            EXPECT_FALSE(controller->viewState().autoZoom);
        }
    }
}

TEST_F(GraphEditorInputTest, FitSelectionWithOneKeyFitsEverything)
{
    show(kOpacity);
    // Moves the view away from any fit so each fit has something to change.
    const auto scramble = [&] {
        controller->setZoom(400, 0);
        controller->setScrollTime(5.0);
        editor->setVerticalRange(-1000, 1000);
    };
    QToolButton* fitAll = editor->button(QStringLiteral("fitAll"));
    QToolButton* fitSelection = editor->button(QStringLiteral("fitSelection"));
    ASSERT_TRUE(fitAll && fitSelection);

    scramble();
    QTest::mouseClick(fitAll, Qt::LeftButton);
    const double pps = controller->pixelsPerSecond();
    const double scroll = controller->viewState().scrollTime;
    const double vMin = editor->vMin(), vMax = editor->vMax();
    // Keys at 1 s and 4 s with 8 % of their span on each side; values from the auto fit.
    EXPECT_NEAR(pps, 1000.0 / (3.0 * 1.16), 1e-6);
    EXPECT_NEAR(scroll, 1.0 - 3.0 * 0.08, 1e-9);
    EXPECT_TRUE(autoButtonChecked());
    EXPECT_LT(vMin, 25.0);
    EXPECT_GT(vMax, 100.0);

    scramble();
    selection().setKeyframes({keyRef(kOpacity, 4.0)});
    QTest::mouseClick(fitSelection, Qt::LeftButton);
    // With a single key selected there is no span to fit, so Fit Selection gives exactly the Fit
    // All view, auto zoom included.
    EXPECT_EQ(controller->pixelsPerSecond(), pps);
    EXPECT_EQ(controller->viewState().scrollTime, scroll);
    EXPECT_EQ(editor->vMin(), vMin);
    EXPECT_EQ(editor->vMax(), vMax);
    EXPECT_TRUE(autoButtonChecked());

    // Two keys: their values with a tenth of their range around, and auto zoom off.
    scramble();
    selection().setKeyframes({keyRef(kOpacity, 1.0), keyRef(kOpacity, 4.0)});
    QTest::mouseClick(fitSelection, Qt::LeftButton);
    EXPECT_NEAR(controller->pixelsPerSecond(), pps, 1e-9);
    // The key values 25 and 100 span 75, so a tenth, 7.5, is added on each side.
    EXPECT_NEAR(editor->vMin(), 25.0 - 7.5, 1e-9);
    EXPECT_NEAR(editor->vMax(), 100.0 + 7.5, 1e-9);
    EXPECT_FALSE(autoButtonChecked());
}

// --- Toolbar and menus

TEST_F(GraphEditorInputTest, TheToolbarShowsItsButtonsInOrderAndMirrorsTheViewState)
{
    // Expected left-to-right order on the toolbar; each button's object name is these keys behind
    // the "timeline.graph." prefix.
    const QStringList keys = {"type",       "transformBox", "snap",         "autoZoom", "fitSelection",
                              "fitAll",     "separate",     "editKeyframe", "hold",     "linear",
                              "autoBezier", "easyEase",     "easeIn",       "easeOut"};
    const QStringList checkable = {"transformBox", "snap", "autoZoom"};
    // Forces the layout now so the buttons' x positions are final before they are compared.
    editor->toolbar()->layout()->activate();
    // Starts below any real x so the first button passes the strictly-increasing check.
    int x = -1;
    for (const QString& key : keys) {
        auto* b = editor->findChild<QToolButton*>(QStringLiteral("timeline.graph.") + key);
        ASSERT_NE(b, nullptr) << key.toStdString();
        EXPECT_EQ(b, editor->button(key));
        EXPECT_EQ(b->isCheckable(), checkable.contains(key)) << key.toStdString();
        EXPECT_GT(b->x(), x) << key.toStdString();
        EXPECT_FALSE(b->toolTip().isEmpty()) << key.toStdString();
        x = b->x();
    }
    EXPECT_EQ(editor->button(QStringLiteral("separate"))->text(), QStringLiteral("X | Y"));
    EXPECT_EQ(editor->toolbar()->geometry(), QRect(0, 400, 1000, GraphEditor::toolbarHeight));

    // The toggles follow the view state on every rebuild, and a click writes it.
    ui::TimelineController::ViewState& state = controller->viewState();
    for (const bool on : {false, true}) {
        // Sets all three toggles together, then checks that a rebuild alone makes the buttons
        // follow.
        state.showTransformBox = state.snap = state.autoZoom = on;
        editor->rebuild();
        for (const QString& key : checkable)
            EXPECT_EQ(editor->button(key)->isChecked(), on) << key.toStdString();
    }
    // After the loop every toggle is on, so a click on each one turns its state off.
    QTest::mouseClick(editor->button(QStringLiteral("snap")), Qt::LeftButton);
    EXPECT_FALSE(state.snap);
    QTest::mouseClick(editor->button(QStringLiteral("transformBox")), Qt::LeftButton);
    EXPECT_FALSE(state.showTransformBox);
}

TEST_F(GraphEditorInputTest, TheGraphMenuShowsTheCurrentTypeAndSwitchesIt)
{
    show(kPosition);
    QToolButton* type = editor->button(QStringLiteral("type"));
    auto* menu = type->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    test::ScriptedDialogs dialogs;

    // Value graph as current type with the reference graph on, so the menu should open with those
    // entries checked.
    controller->viewState().graphType = 1;
    controller->viewState().showReferenceGraph = true;
    // The scripted pick answers the menu by index; entry 2 is "Edit Speed Graph", which sets graph
    // type 2.
    dialogs.pickMenuEntry(2);
    QTest::mouseClick(type, Qt::LeftButton);
    ASSERT_EQ(dialogs.menus.size(), 1);
    EXPECT_EQ(dialogs.menus.first(),
              (QStringList{"Auto-Select Graph Type", "Edit Value Graph", "Edit Speed Graph", "Show Reference Graph"}));
    EXPECT_EQ(controller->viewState().graphType, 2);
    // Before the pick, only the current type and the reference entry were checked; the picked one checks itself.
    QStringList checked;
    for (QAction* action : menu->actions()) {
        if (action->isChecked())
            checked.append(action->text());
    }
    // The picked action checks itself on top of the ones checked when the menu opened, so three
    // entries are checked after it.
    EXPECT_EQ(checked, (QStringList{"Edit Value Graph", "Edit Speed Graph", "Show Reference Graph"}));
    bool hasReference = false;
    // The reference graph on means at least one curve is marked as reference.
    for (const GraphEditor::Curve& curve : editor->curves())
        hasReference = hasReference || curve.reference;
    EXPECT_TRUE(hasReference);

    // Picking the reference entry again toggles it off, leaving only the position speed curve.
    dialogs.pickMenuText(QStringLiteral("Show Reference Graph"));
    QTest::mouseClick(type, Qt::LeftButton);
    EXPECT_FALSE(controller->viewState().showReferenceGraph);
    EXPECT_EQ(editor->curves().size(), 1);
    EXPECT_TRUE(editor->curves().first().speed);
}

TEST_F(GraphEditorInputTest, TheContextMenuOffersKeyCommandsOnAKeyAndViewCommandsElsewhere)
{
    show(kOpacity);
    test::ScriptedDialogs dialogs;
    // Sends the event directly, carrying both the widget and the global point.
    const auto contextMenu = [&](const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->mapToGlobal(at));
        QApplication::sendEvent(editor, &event);
    };

    selection().setKeyframes({keyRef(kOpacity, 1.0)});
    // A context menu on the key at 4 s selects that key in place of the 1 s one before the key
    // commands are offered.
    contextMenu(key(1));
    ASSERT_EQ(dialogs.menus.size(), 1);
    EXPECT_EQ(dialogs.menus.last(),
              (QStringList{"Edit Value\u2026", "Keyframe Interpolation\u2026", "Keyframe Velocity\u2026",
                           "Toggle Hold Keyframe", "Easy Ease", "Easy Ease In", "Easy Ease Out", "Delete"}));
    EXPECT_EQ(selectedTimes(), QList<double>{4.0});

    // The pick runs on the key the menu was opened on.
    dialogs.pickMenuText(QStringLiteral("Delete"));
    contextMenu(key(0));
    const model::Property* opacity = project().snapshot().property({sample.mainComp, sample.plainLayer, kOpacity});
    ASSERT_NE(opacity, nullptr);
    ASSERT_EQ(opacity->keyframes.size(), 1);
    EXPECT_EQ(opacity->keyframes.first().t, 4.0);

    // Away from every key the view commands are offered; picking auto zoom turns it off here.
    dialogs.pickMenuText(QStringLiteral("Auto-Zoom Graph Height"));
    contextMenu(QPoint(700, 30));
    EXPECT_EQ(dialogs.menus.last(),
              (QStringList{"Fit All Graphs to View", "Fit Selection to View", "Auto-Zoom Graph Height"}));
    EXPECT_FALSE(controller->viewState().autoZoom);
    EXPECT_FALSE(autoButtonChecked());
}

TEST_F(GraphEditorInputTest, SeparateDimensionsActsOnTheLayersWhosePositionIsShown)
{
    // Position shown on the plain layer, opacity on the null layer; only the layer whose position
    // is shown is selected and separated.
    selection().setProperties(
        {{sample.mainComp, sample.plainLayer, kPosition}, {sample.mainComp, sample.nullLayer, kOpacity}});
    editor->rebuild();
    QTest::mouseClick(editor->button(QStringLiteral("separate")), Qt::LeftButton);

    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});
    // The separation is one undoable project edit under its own label.
    EXPECT_EQ(project().undoText(), QStringLiteral("Separate Dimensions"));
    const model::Layer* plain = project().snapshot().layerById(sample.mainComp, sample.plainLayer);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->separated);
}

} // namespace
} // namespace graph_editor_input_test
