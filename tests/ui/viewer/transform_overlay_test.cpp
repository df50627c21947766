/*
 * Drives the transform overlay with synthetic mouse and key input on the fitted canvas: moves,
 * axis-locked moves, centre and guide snapping, handle scaling, rotation, pan-behind, nudging,
 * locked-layer picking, shift and marquee selection, double clicks and cursors. Each test starts
 * from a 400x200 solid at composition (960, 540) with anchor (200, 100). Results are read back as
 * property values, history labels and undo text, and most cases undo their edit so the next one
 * starts from the same state.
 */
#include "ui/viewer/transform_overlay.h"

#include "core/frame_buffer.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "render/render_request.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "support/pixel_checks.h"
#include "transform_overlay_fixture.h"
#include "ui/kit/theme.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace transform_overlay_test {
namespace {

using qv::model::Id;
using qv::test::drag;
using qv::test::moveTo;
using qv::test::press;
using qv::test::release;
using qv::test::sendMouse;
using qv::ui::TransformOverlay;

// Property paths passed to the fixture's value, point and set helpers.
const QString kPosition = QStringLiteral("transform.position");
const QString kAnchor = QStringLiteral("transform.anchorPoint");
const QString kScale = QStringLiteral("transform.scale");
const QString kRotation = QStringLiteral("transform.rotation");

// Compares each coordinate against the tolerance separately rather than measuring the distance
// between the points.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

class TransformOverlayTest : public qv::test::TransformOverlayTest
{
protected:
    // Shift held from the first move on: held at the press it would toggle the layer's selection instead.
    void shiftDrag(const QList<QPointF>& path)
    {
        // The press carries no modifier; every later move and the release carry Shift.
        press(canvas.get(), path.first());
        for (qsizetype i = 1; i < path.size(); ++i)
            moveTo(canvas.get(), path[i], Qt::ShiftModifier);
        release(canvas.get(), path.last(), Qt::ShiftModifier);
    }

    void SetUp() override
    {
        qv::test::TransformOverlayTest::SetUp();
        // 400x200 in the middle: on the canvas from (380, 220) to (580, 320).
        solid = addSolid(QSize(400, 200));
        ASSERT_NE(solid, 0);
        ASSERT_EQ(point(solid, kPosition), QPointF(960, 540));
        ASSERT_EQ(point(solid, kAnchor), QPointF(200, 100));
    }

    Id solid = 0;
};

TEST_F(TransformOverlayTest, DragMovesByCompositionPixelsAsOneStepAndAClickRecordsNothing)
{
    selection().setLayers({solid});
    const QStringList before = project().historyLabels();

    // A 2 px wiggle is a click: the layer stays selected and nothing is recorded.
    press(canvas.get(), QPointF(480, 270));
    moveTo(canvas.get(), QPointF(482, 270));
    release(canvas.get(), QPointF(482, 270));
    EXPECT_EQ(selection().layers(), QList<Id>{solid});
    EXPECT_EQ(project().historyLabels(), before);
    EXPECT_EQ(point(solid, kPosition), QPointF(960, 540));

    // The net movement is (100, 0) widget pixels, which is (200, 0) in the composition, so 960
    // becomes 1160. The wobble in y along the way leaves no trace, and the whole drag is one
    // history entry.
    drag(canvas.get(), {QPointF(480, 270), QPointF(482, 271), QPointF(530, 273), QPointF(580, 270)});
    EXPECT_EQ(point(solid, kPosition), QPointF(1160, 540));
    EXPECT_EQ(project().historyLabels().size(), before.size() + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Layer"));
    // After the release the scene is no longer interacting and the overlay's drag mode is back to
    // 0.
    EXPECT_FALSE(scene.interacting);
    EXPECT_EQ(overlay->dragMode(), 0);

    // A press on an unselected layer selects it and drags it in the same gesture.
    selection().setLayers({});
    // (500, 300) lies inside the solid. Moving up 50 widget pixels is -100 in the composition, so
    // y goes from 540 to 440.
    drag(canvas.get(), {QPointF(500, 300), QPointF(500, 250)});
    EXPECT_EQ(selection().layers(), QList<Id>{solid});
    EXPECT_EQ(point(solid, kPosition), QPointF(1160, 440));
}

TEST_F(TransformOverlayTest, ShiftKeepsTheSmallerAxisAndEscapeRestoresThePress)
{
    selection().setLayers({solid});
    // The pointer moves (80, 20) widget pixels. Only the larger x movement is kept, which is +160
    // in the composition, so the position becomes (1120, 540). The next drag moves (10, 40), so
    // only y changes, by +80, to 620.
    shiftDrag({QPointF(480, 270), QPointF(560, 290)});
    EXPECT_EQ(point(solid, kPosition), QPointF(1120, 540));
    shiftDrag({QPointF(520, 270), QPointF(530, 310)});
    EXPECT_EQ(point(solid, kPosition), QPointF(1120, 620));

    const QStringList before = project().historyLabels();
    // A plain drag is pressed and moved, then cancelled with Escape before release.
    press(canvas.get(), QPointF(520, 300));
    moveTo(canvas.get(), QPointF(600, 350));
    EXPECT_NE(point(solid, kPosition), QPointF(1120, 620));
    // wantsKey accepts Escape only while a drag is live; after the cancel it returns false.
    EXPECT_TRUE(overlay->wantsKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)));
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_EQ(point(solid, kPosition), QPointF(1120, 620));
    EXPECT_EQ(overlay->dragMode(), 0);
    EXPECT_FALSE(scene.interacting);
    EXPECT_FALSE(project().isInBatch());
    // The rest of the gesture does nothing.
    moveTo(canvas.get(), QPointF(700, 350));
    release(canvas.get(), QPointF(700, 350));
    EXPECT_EQ(point(solid, kPosition), QPointF(1120, 620));
    EXPECT_EQ(project().historyLabels(), before);
    EXPECT_FALSE(overlay->wantsKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)));
}

// The left edge starts at 760; a 95 px drag brings it to 950, 10 composition pixels (5 widget pixels) from the centre.
TEST_F(TransformOverlayTest, CentreSnapsWithinEightWidgetPixelsUnlessSnappingIsOffWhileGuidesStillSnap)
{
    selection().setLayers({solid});
    const QColor accent = qv::ui::Theme::color(qv::ui::Theme::accent);

    press(canvas.get(), QPointF(480, 270));
    moveTo(canvas.get(), QPointF(575, 270));
    // The snap wins over the raw 190 composition pixels, which would give 1150. The left edge
    // lands on 960, so the position is 1160.
    EXPECT_EQ(point(solid, kPosition), QPointF(1160, 540));
    // The snap line is in composition coordinates and spans the full frame height at x = 960.
    EXPECT_TRUE(overlay->snapLines().contains(QLineF(960, 0, 960, 1080)));
    const QImage shot = canvas->grab().toImage();
    // It is drawn at widget x 480 (960 × 0.5) in the accent colour, while the column next to it
    // shows the black background. Row 40 is above the solid, whose top is at widget y 220.
    EXPECT_EQ(shot.pixelColor(480, 40), accent);
    EXPECT_EQ(shot.pixelColor(479, 40), QColor(Qt::black));
    release(canvas.get(), QPointF(575, 270));
    EXPECT_TRUE(overlay->snapLines().isEmpty());
    // Each step is undone so the next one starts again from 960.
    ASSERT_TRUE(project().undo());

    // With snapping off, the raw movement gives 1150 and no line is drawn.
    tools.setSnapping(false);
    press(canvas.get(), QPointF(480, 270));
    moveTo(canvas.get(), QPointF(575, 270));
    EXPECT_EQ(point(solid, kPosition), QPointF(1150, 540));
    EXPECT_TRUE(overlay->snapLines().isEmpty());
    EXPECT_EQ(canvas->grab().toImage().pixelColor(480, 40), QColor(Qt::black));
    release(canvas.get(), QPointF(575, 270));
    ASSERT_TRUE(project().undo());

    // A vertical guide near the edge still catches it; the line is the guide's.
    ASSERT_TRUE(project().setGuides(comp, {qv::model::Guide{2, 955.0}, qv::model::Guide{1, 300.0}}));
    drag(canvas.get(), {QPointF(480, 270), QPointF(575, 270)});
    EXPECT_EQ(point(solid, kPosition), QPointF(1155, 540));
    ASSERT_TRUE(project().undo());
    // With guide snapping also off, the drag again gives the raw 1150.
    scene.snapToGuides = false;
    drag(canvas.get(), {QPointF(480, 270), QPointF(575, 270)});
    EXPECT_EQ(point(solid, kPosition), QPointF(1150, 540));
}

TEST_F(TransformOverlayTest, HandlesScaleTheirAxesAboutTheAnchor)
{
    selection().setLayers({solid});
    struct Case
    {
        int handle;
        Qt::KeyboardModifiers modifiers;
        QPointF layerTarget;
        QPointF scale;
    };
    // The anchor is at (200, 100); the top handle starts at (200, 0), the right one at (400, 100).
    const Case cases[] = {
        {1, Qt::NoModifier, QPointF(200, -100), QPointF(100, 200)},
        {1, Qt::ShiftModifier, QPointF(200, -100), QPointF(200, 200)},
        {3, Qt::NoModifier, QPointF(500, 130), QPointF(150, 100)},
        {4, Qt::NoModifier, QPointF(300, 150), QPointF(50, 50)},
        {4, Qt::ShiftModifier, QPointF(600, 100), QPointF(160, 160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        // The box is fetched again for each case, after the previous case has been undone.
        const TransformOverlay::LayerBox b = box(solid);
        const QPointF start = b.handles[c.handle];
        // The hit test at the handle reports HitScale before any input is sent.
        EXPECT_EQ(overlay->hitTest(context(), start).kind, TransformOverlay::HitScale);
        // The target is given in layer space and mapped to widget coordinates through the layer's
        // current transform.
        drag(canvas.get(), {start, widgetPoint(solid, c.layerTarget)}, c.modifiers);
        EXPECT_TRUE(near(point(solid, kScale), c.scale, 1e-6))
            << point(solid, kScale).x() << " " << point(solid, kScale).y();
        EXPECT_EQ(project().undoText(), QStringLiteral("Scale Layer"));
        ASSERT_TRUE(project().undo());
    }

    // A corner straight above the anchor scales x about the right edge, which stays put; y keeps the anchor.
    ASSERT_TRUE(set(solid, kAnchor, QPointF(0, 100)));
    ASSERT_TRUE(set(solid, kScale, QPointF(80, 100)));
    const TransformOverlay::LayerBox before = box(solid);
    // The box is 160 widget pixels wide at 80% scale, and moving its left corner 40 to the right
    // leaves 120, so x becomes 60. The top sits 50 widget pixels above the anchor, and 30 more
    // makes 80, so y becomes 160.
    drag(canvas.get(), {before.handles[0], before.handles[0] + QPointF(40, -30)});
    EXPECT_TRUE(near(point(solid, kScale), QPointF(60, 160), 1e-6))
        << point(solid, kScale).x() << " " << point(solid, kScale).y();
    const TransformOverlay::LayerBox after = box(solid);
    EXPECT_TRUE(near(after.handles[0], before.handles[0] + QPointF(40, -30), 1e-6));
    EXPECT_NEAR(after.corners[2].x(), before.corners[2].x(), 1e-6);
    EXPECT_NEAR(after.anchor.y(), before.anchor.y(), 1e-6);
}

TEST_F(TransformOverlayTest, ShiftRotationStepsBy45AndAMirroredParentTurnsWithThePointer)
{
    ASSERT_TRUE(set(solid, kRotation, 10.0));
    uiState.setToolId(qv::ui::ToolIds::rotate);
    selection().setLayers({solid});
    // The pivot is the anchor, the canvas point (480, 270).
    for (const QPointF end : {QPointF(530, 300), QPointF(480, 330), QPointF(420, 260), QPointF(500, 200)}) {
        // The start is 50 widget pixels right of the pivot, and the small first step begins the
        // drag before the turn. Each end lands on a multiple of 45 even though the rotation
        // started at 10, so the step is counted from zero rather than from the start value.
        shiftDrag({QPointF(530, 270), QPointF(535, 275), end});
        const double rotation = value(solid, kRotation).toDouble();
        EXPECT_EQ(std::fmod(rotation, 45.0), 0.0) << rotation;
        EXPECT_EQ(project().undoText(), QStringLiteral("Rotate Layer"));
        ASSERT_TRUE(project().undo());
    }

    // Under a parent mirrored in x, the layer's own rotation runs the other way on screen.
    const Id parent = addNullLayer(comp);
    ASSERT_TRUE(set(parent, kScale, QPointF(-100, 100)));
    ASSERT_TRUE(project().setLayerParent(comp, solid, parent, true, 0.0));
    // The angle of the top edge, corners[0] to corners[1], in widget coordinates where y points
    // down, so a positive change is clockwise on screen.
    const auto screenAngle = [&] {
        const TransformOverlay::LayerBox b = box(solid);
        const QPointF edge = b.corners[1] - b.corners[0];
        return std::atan2(edge.y(), edge.x()) * 180.0 / M_PI;
    };
    const double before = screenAngle();
    const QPointF pivot = box(solid).anchor;
    // The pointer turns 30 degrees clockwise on screen about the pivot.
    const QPointF start = pivot + QPointF(60, 0);
    // A positive sine in y-down coordinates places the end 30 degrees clockwise from the start.
    const QPointF end = pivot + QPointF(60 * std::cos(M_PI / 6), 60 * std::sin(M_PI / 6));
    drag(canvas.get(), {start, end});
    double turned = screenAngle() - before;
    // remainder folds the difference into the range -180 to 180, so a wrap past ±180 still reads
    // as 30.
    turned = std::remainder(turned, 360.0);
    EXPECT_NEAR(turned, 30.0, 1e-6);
}

// Renders the composition straight from the project snapshot with the preview engine's renderer,
// independent of the canvas.
qv::core::FrameBuffer renderComposition(qv::services::Session& session, Id comp)
{
    qv::render::RenderRequest request;
    request.snapshot = session.project()->snapshot();
    request.compId = comp;
    return session.previewEngine()->renderer()->render(request).image;
}

TEST_F(TransformOverlayTest, PanBehindMovesTheAnchorAndKeepsEveryPixel)
{
    // A rotation and an unequal scale mean that moving the anchor only keeps the pixels if the
    // position is compensated through the full transform.
    ASSERT_TRUE(set(solid, kRotation, 90.0));
    ASSERT_TRUE(set(solid, kScale, QPointF(50, 200)));
    const qv::core::FrameBuffer before = renderComposition(session, comp);
    ASSERT_FALSE(before.isNull());

    uiState.setToolId(qv::ui::ToolIds::panBehind);
    selection().setLayers({solid});
    // Pan behind changes both anchor and position in one step, and the rendered frame must match
    // the earlier one pixel for pixel.
    drag(canvas.get(), {QPointF(480, 270), QPointF(490, 270), QPointF(500, 290)});
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Anchor Point"));
    EXPECT_NE(point(solid, kAnchor), QPointF(200, 100));
    EXPECT_NE(point(solid, kPosition), QPointF(960, 540));
    EXPECT_TRUE(qv::test::samePixels(before, renderComposition(session, comp)));
}

TEST_F(TransformOverlayTest, NudgingAParentWithItsChildMovesTheChildOnce)
{
    const Id parent = addNullLayer(comp);
    ASSERT_TRUE(project().setLayerParent(comp, solid, parent, true, 0.0));
    const QPointF parentStart = point(parent, kPosition);
    const QPointF childStart = point(solid, kPosition);
    // The child's layer origin in composition coordinates.
    const auto childOnScreen = [&] { return context().layerToCompTransform(*layer(solid)).map(QPointF(0, 0)); };
    const QPointF screenStart = childOnScreen();
    selection().setLayers({solid, parent});
    ASSERT_TRUE(overlay->canNudge());

    const QStringList before = project().historyLabels();
    // Shift+Right nudges 10 composition pixels and Up nudges 1, and each key press is its own
    // history entry. Only the parent moves; the child's own position is unchanged, yet it moves
    // (10, -1) on screen, so it is moved once and not twice.
    QTest::keyClick(canvas.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(canvas.get(), Qt::Key_Up);
    EXPECT_EQ(point(parent, kPosition), parentStart + QPointF(10, -1));
    EXPECT_EQ(point(solid, kPosition), childStart);
    EXPECT_EQ(childOnScreen(), screenStart + QPointF(10, -1));
    EXPECT_EQ(project().historyLabels().size(), before.size() + 2);
    EXPECT_EQ(project().undoText(), QStringLiteral("Nudge"));

    // A locked layer is never nudged; with nothing movable the arrows stay free.
    ASSERT_TRUE(project().setLayerSwitch(comp, parent, qv::model::LayerSwitchLocked, true));
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    EXPECT_FALSE(overlay->canNudge());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // keyPress returns false, leaving the arrow key to other handlers.
    EXPECT_FALSE(overlay->keyPress(&key, canvas.get()));
    uiState.setToolId(qv::ui::ToolIds::hand);
    // Under the hand tool the overlay is not active.
    EXPECT_FALSE(overlay->isActive());
}

// A full-frame locked solid on top of the 400x200 one.
TEST_F(TransformOverlayTest, ClickOnALockedLayerSelectsTheUnlockedOneUnderItByBox)
{
    const Id top = addSolid(QSize(1920, 1080), Qt::blue);
    ASSERT_TRUE(project().setLayerSwitch(comp, top, qv::model::LayerSwitchLocked, true));
    selection().setLayers({top});

    // (400, 300) is on the locked full-frame solid and also inside the smaller solid's box, which
    // spans widget (380, 220) to (580, 320). The one-pixel move still counts as a click.
    drag(canvas.get(), {QPointF(400, 300), QPointF(401, 300)});
    EXPECT_EQ(selection().layers(), QList<Id>{solid});

    // Nothing unlocked under it and no selected box there: the selection empties.
    drag(canvas.get(), {QPointF(100, 100), QPointF(100, 101)});
    EXPECT_TRUE(selection().layers().isEmpty());

    // Locked layers never move, but show a box.
    selection().setLayers({top});
    EXPECT_EQ(box(top).locked, true);
    // A locked box has no handles, so a hit test at its corner finds nothing.
    EXPECT_EQ(overlay->hitTest(context(), QPointF(0, 0)).kind, TransformOverlay::HitNone);
}

TEST_F(TransformOverlayTest, ShiftTogglesAndTheMarqueeSelectsWhatItMeets)
{
    // At composition (200, 200) the 100x100 solid sits at widget (100, 100), spanning 75 to 125.
    const Id other = addSolid(QSize(100, 100), Qt::green);
    ASSERT_TRUE(set(other, kPosition, QPointF(200, 200)));
    selection().setLayers({solid});
    // A drag made of a single point is a Shift click: it adds other, and a Shift click on solid
    // then removes solid.
    drag(canvas.get(), {QPointF(100, 100)}, Qt::ShiftModifier);
    EXPECT_EQ(selection().layers(), (QList<Id>{solid, other}));
    drag(canvas.get(), {QPointF(500, 300)}, Qt::ShiftModifier);
    EXPECT_EQ(selection().layers(), QList<Id>{other});

    // A press on empty space clears at once; the release selects what the rectangle meets.
    const QStringList before = project().historyLabels();
    press(canvas.get(), QPointF(900, 20));
    EXPECT_TRUE(selection().layers().isEmpty());
    moveTo(canvas.get(), QPointF(700, 200));
    // The rectangle from (900, 20) to (560, 240) overlaps the solid's top-right corner at widget
    // (580, 220), so the solid is selected.
    moveTo(canvas.get(), QPointF(560, 240));
    release(canvas.get(), QPointF(560, 240));
    EXPECT_EQ(selection().layers(), QList<Id>{solid});
    // A Shift marquee over the other solid adds it to the current selection. No selection step
    // writes history.
    drag(canvas.get(), {QPointF(10, 10), QPointF(60, 60), QPointF(120, 120)}, Qt::ShiftModifier);
    EXPECT_EQ(selection().layers(), (QList<Id>{solid, other}));
    EXPECT_EQ(project().historyLabels(), before);
}

TEST_F(TransformOverlayTest, DoubleClicksOpenWhatTheLayerHolds)
{
    QSignalSpy layerViews(&scene, &qv::ui::ViewerScene::layerViewRequested);
    // A double click on a plain solid asks the scene for that layer's view and also selects the
    // layer.
    sendMouse(canvas.get(), QEvent::MouseButtonDblClick, QPointF(480, 270), Qt::LeftButton, Qt::LeftButton);
    release(canvas.get(), QPointF(480, 270));
    ASSERT_EQ(layerViews.count(), 1);
    EXPECT_EQ(layerViews.at(0).at(0).value<Id>(), solid);
    EXPECT_EQ(selection().layers(), QList<Id>{solid});

    const Id nested = project().precompose(comp, {solid}, QStringLiteral("Nested"), true);
    ASSERT_NE(nested, 0);
    // precompose returns an id; this checks that the snapshot holds a composition with that id.
    const Id nestedComp = project().snapshot().compositionById(nested) ? nested : 0;
    ASSERT_NE(nestedComp, 0);
    sendMouse(canvas.get(), QEvent::MouseButtonDblClick, QPointF(480, 270), Qt::LeftButton, Qt::LeftButton);
    release(canvas.get(), QPointF(480, 270));
    // The same double click now lands on the precomposed layer. It opens the nested composition as
    // the active one and emits no further layer-view request.
    EXPECT_EQ(selection().activeComp(), nestedComp);
    EXPECT_EQ(layerViews.count(), 1);
}

TEST_F(TransformOverlayTest, CursorsFollowToolAndHit)
{
    selection().setLayers({solid});
    const auto shapeAt = [&](QPointF p) {
        QCursor c;
        EXPECT_TRUE(overlay->cursor(p, canvas.get(), &c));
        return c.shape();
    };
    const TransformOverlay::LayerBox b = box(solid);
    // Handles 1 and 3 get the vertical and horizontal resize cursors, handle 4 the forward
    // diagonal and handle 2 the back diagonal. Inside the box the cursor is SizeAll, away from it
    // an arrow, and just outside corner 2 is the rotate zone with a bitmap cursor.
    EXPECT_EQ(shapeAt(b.handles[1]), Qt::SizeVerCursor);
    EXPECT_EQ(shapeAt(b.handles[3]), Qt::SizeHorCursor);
    EXPECT_EQ(shapeAt(b.handles[4]), Qt::SizeFDiagCursor);
    EXPECT_EQ(shapeAt(b.handles[2]), Qt::SizeBDiagCursor);
    EXPECT_EQ(shapeAt(QPointF(500, 290)), Qt::SizeAllCursor);
    EXPECT_EQ(shapeAt(QPointF(50, 50)), Qt::ArrowCursor);
    EXPECT_EQ(overlay->hitTest(context(), b.corners[2] + QPointF(10, 10)).kind, TransformOverlay::HitRotate);
    EXPECT_EQ(shapeAt(b.corners[2] + QPointF(10, 10)), Qt::BitmapCursor);

    // The icon cursors are built once.
    uiState.setToolId(qv::ui::ToolIds::rotate);
    QCursor first;
    QCursor second;
    ASSERT_TRUE(overlay->cursor(QPointF(10, 10), canvas.get(), &first));
    ASSERT_TRUE(overlay->cursor(QPointF(20, 10), canvas.get(), &second));
    // Both cursor calls return pixmaps with the same cacheKey and a hot spot at (12, 12).
    EXPECT_EQ(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    EXPECT_EQ(first.hotSpot(), QPoint(12, 12));

    // Text in edit, another viewer or another tool: the overlay steps aside.
    uiState.setToolId(qv::ui::ToolIds::pen);
    QCursor none;
    // Under the pen tool the overlay supplies no cursor and does not take the press.
    EXPECT_FALSE(overlay->cursor(QPointF(480, 270), canvas.get(), &none));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(480, 270), QPointF(480, 270), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(overlay->mousePress(&click, canvas.get()));
}

} // namespace
} // namespace transform_overlay_test
