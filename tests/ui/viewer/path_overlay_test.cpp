/*
 * Tests the path overlay's on-canvas editing of mask and shape-path vertices: marquee selection
 * and dragging, Shift deselection and axis locking, segment drags, tangent handles with Alt
 * breaking smoothness, the free-transform box, Escape cancelling a drag, deletion, first-vertex
 * and open or close commands, and arrow nudges. Tests build on the fixture's solid and its square
 * mask and check vertex positions in layer space, the selection, and the undo history's labels and
 * length. In the fixture's view a layer point p shows at p / 2 + (380, 220), so the square's
 * vertex 0 at (100, 50) is at widget (430, 245) and vertex 2 at (300, 150) is at (530, 295).
 */
#include "ui/viewer/path_overlay.h"

#include "path_tools_fixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>

namespace path_overlay_test {
namespace {

using qv::model::Id;
using qv::model::MaskVertexRef;
using qv::model::PathShape;
using qv::test::drag;
using qv::test::moveTo;
using qv::test::press;
using qv::test::release;
using qv::test::sendMouse;

class PathOverlayTest : public qv::test::PathToolsTest
{
protected:
    // value() returns a default vertex for an index outside the list, so a missing vertex reads as
    // (0, 0) instead of failing.
    QPointF vertexAt(Id mask, int index) const { return maskPath(mask).vertices.value(index).point; }
};

TEST_F(PathOverlayTest, MarqueeThenDragMovesTheSelectedPointsAndClicksOnNothingStepBack)
{
    // With nothing selected the press belongs to the layer tools underneath.
    QMouseEvent empty(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const Id mask = addSquareMask();
    selection().setLayers({solid});
    // Returning false hands the press on to the layer tools.
    EXPECT_FALSE(paths->mousePress(&empty, canvas.get()));

    selection().setMasks({{solid, mask}});
    // The marquee covers layer (80, 30) to (320, 80), taking vertices 0 and 1 at y 50 and leaving
    // the bottom pair at y 150.
    drag(canvas.get(), {QPointF(420, 235), QPointF(450, 240), QPointF(540, 260)});
    EXPECT_EQ(selection().pathVertices(), (QList<MaskVertexRef>{vertexOf(solid, mask, 0), vertexOf(solid, mask, 1)}));

    const qsizetype entries = project().historyLabels().size();
    // Pressing on selected vertex 0 and ending 10 and 5 widget pixels away moves both selected
    // vertices by (20, 10) in the layer.
    drag(canvas.get(), {QPointF(430, 245), QPointF(435, 245), QPointF(440, 250)});
    EXPECT_EQ(vertexAt(mask, 0), QPointF(120, 60));
    EXPECT_EQ(vertexAt(mask, 1), QPointF(320, 60));
    EXPECT_EQ(vertexAt(mask, 2), QPointF(300, 150));
    // The whole drag is one history entry.
    EXPECT_EQ(project().historyLabels().size(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Path Points"));
    EXPECT_FALSE(scene.interacting);

    // The first click on empty canvas clears only the vertices, the second the mask; neither adds
    // history.
    click(QPointF(100, 100));
    EXPECT_TRUE(selection().pathVertices().isEmpty());
    EXPECT_EQ(selection().masks(), (QList<qv::model::MaskRef>{{solid, mask}}));
    click(QPointF(100, 100));
    EXPECT_TRUE(selection().masks().isEmpty());
    EXPECT_EQ(project().historyLabels().size(), entries + 1);
}

TEST_F(PathOverlayTest, ShiftClickDeselectsWithoutDraggingAndASegmentDragTakesBothEnds)
{
    const Id mask = addSquareMask();
    selectMask(mask);
    selection().setPathVertices({vertexOf(solid, mask, 0), vertexOf(solid, mask, 1)});
    const PathShape before = maskPath(mask);
    const QStringList history = project().historyLabels();

    // The Shift-press deselects vertex 0, and the following move drags nothing.
    drag(canvas.get(), {QPointF(430, 245), QPointF(460, 260)}, Qt::ShiftModifier);
    EXPECT_EQ(selection().pathVertices(), QList<MaskVertexRef>{vertexOf(solid, mask, 1)});
    EXPECT_EQ(maskPath(mask), before);
    EXPECT_EQ(project().historyLabels(), history);

    // A plain press on a selected vertex keeps the whole selection and drags all of it.
    selection().setPathVertices({vertexOf(solid, mask, 0), vertexOf(solid, mask, 3)});
    // Five widget pixels left is ten layer pixels, moving both selected vertices to x 90.
    drag(canvas.get(), {QPointF(430, 245), QPointF(425, 245)});
    EXPECT_EQ(vertexAt(mask, 0), QPointF(90, 50));
    EXPECT_EQ(vertexAt(mask, 3), QPointF(90, 150));
    ASSERT_TRUE(project().undo());
    // Shift from the first move on keeps the larger axis (at the press it would deselect).
    press(canvas.get(), QPointF(430, 245));
    // The move is 20 by 5 widget pixels, so only the x part, 40 layer pixels, is kept.
    moveTo(canvas.get(), QPointF(450, 250), Qt::ShiftModifier);
    release(canvas.get(), QPointF(450, 250), Qt::ShiftModifier);
    EXPECT_EQ(vertexAt(mask, 0), QPointF(140, 50));
    EXPECT_EQ(vertexAt(mask, 3), QPointF(140, 150));
    ASSERT_TRUE(project().undo());

    // The bottom edge runs from vertex 2 to vertex 3.
    selection().setPathVertices({vertexOf(solid, mask, 0)});
    // Widget (480, 295) is layer (200, 150), the middle of the bottom edge; the press replaces the
    // selection with both ends, and 20 widget pixels up lifts them by 40 while vertex 0 stays.
    drag(canvas.get(), {QPointF(480, 295), QPointF(480, 285), QPointF(480, 275)});
    EXPECT_EQ(selection().pathVertices(), (QList<MaskVertexRef>{vertexOf(solid, mask, 2), vertexOf(solid, mask, 3)}));
    EXPECT_EQ(vertexAt(mask, 2), QPointF(300, 110));
    EXPECT_EQ(vertexAt(mask, 3), QPointF(100, 110));
    EXPECT_EQ(vertexAt(mask, 0), QPointF(100, 50));
}

TEST_F(PathOverlayTest, TangentDragKeepsASmoothVertexSmoothUnlessAltBreaksIt)
{
    PathShape path;
    path.vertices = {
        {QPointF(100, 50), {}, {}}, {QPointF(300, 100), QPointF(0, -40), QPointF(0, 20)}, {QPointF(100, 150), {}, {}}};
    const Id mask = project().addMaskFromPath(comp, solid, path, QString(), qv::model::MaskModeAdd);
    selectMask(mask);
    selection().setPathVertices({vertexOf(solid, mask, 1)});

    // The out handle (300, 120) shows at (530, 280); the pointer ends at layer (340, 100).
    drag(canvas.get(), {QPointF(530, 280), QPointF(540, 275), QPointF(550, 270)});
    qv::model::PathVertex v = maskPath(mask).vertices[1];
    // The out tangent becomes (340, 100) - (300, 100) = (40, 0); the in tangent keeps its length
    // 40 and turns opposite.
    EXPECT_TRUE(near(v.outTangent, QPointF(40, 0)));
    EXPECT_TRUE(near(v.inTangent, QPointF(-40, 0)));
    EXPECT_EQ(v.point, QPointF(300, 100));
    EXPECT_EQ(project().undoText(), QStringLiteral("Edit Path Tangent"));
    EXPECT_EQ(selection().pathVertices(), QList<MaskVertexRef>{vertexOf(solid, mask, 1)});

    ASSERT_TRUE(project().undo());
    drag(canvas.get(), {QPointF(530, 280), QPointF(540, 275), QPointF(550, 270)}, Qt::AltModifier);
    v = maskPath(mask).vertices[1];
    EXPECT_TRUE(near(v.outTangent, QPointF(40, 0)));
    // With Alt the in tangent keeps its original (0, -40).
    EXPECT_EQ(v.inTangent, QPointF(0, -40));
}

TEST_F(PathOverlayTest, FreeTransformBoxScalesFromTheOppositeHandleAndRotatesInSteps)
{
    const Id mask = addSquareMask();
    selectMask(mask);
    // A double-click on the outline takes every vertex and shows the box (430, 245) - (530, 295).
    click(QPointF(480, 245));
    // Press, release, double-click event, release, in the order a real double-click sends them.
    sendMouse(canvas.get(), QEvent::MouseButtonDblClick, QPointF(480, 245), Qt::LeftButton, Qt::LeftButton);
    release(canvas.get(), QPointF(480, 245));
    EXPECT_EQ(selection().pathVertices().size(), 4);
    EXPECT_TRUE(paths->isFreeTransform());

    // The middle top handle moves the top edge alone: 60 / 50 about the bottom edge.
    drag(canvas.get(), {QPointF(480, 245), QPointF(480, 240), QPointF(480, 235)});
    // Ten widget pixels up moves the top edge from layer y 50 to 30 while the bottom edge at 150
    // stays.
    EXPECT_TRUE(near(vertexAt(mask, 0), QPointF(100, 30)));
    EXPECT_TRUE(near(vertexAt(mask, 1), QPointF(300, 30)));
    EXPECT_TRUE(near(vertexAt(mask, 2), QPointF(300, 150)));
    EXPECT_EQ(project().undoText(), QStringLiteral("Free Transform Points"));
    EXPECT_TRUE(paths->isFreeTransform());
    ASSERT_TRUE(project().undo());

    // With Shift the one active factor scales both axes, still about the bottom middle (200, 150).
    drag(canvas.get(), {QPointF(480, 245), QPointF(480, 240), QPointF(480, 235)}, Qt::ShiftModifier);
    // Height grows from 100 to 120, a factor of 1.2; x scales the same about 200: 200 + (100 -
    // 200) * 1.2 = 80 and 200 + 100 * 1.2 = 320.
    EXPECT_TRUE(near(vertexAt(mask, 0), QPointF(80, 30)));
    EXPECT_TRUE(near(vertexAt(mask, 2), QPointF(320, 150)));
    ASSERT_TRUE(project().undo());

    // The rotate ring: 50 degrees round the centre (480, 270) snaps to 45.
    const auto around = [](double degrees) {
        const double r = degrees * M_PI / 180.0;
        return QPointF(480 + 40 * std::cos(r), 270 + 40 * std::sin(r));
    };
    // The press at (480, 230) lies 40 pixels above the centre, outside the box, at -90 degrees;
    // ending at -40 sweeps 50 degrees.
    drag(canvas.get(), {QPointF(480, 230), around(-70), around(-40)}, Qt::ShiftModifier);
    const QTransform turn = QTransform().rotate(45);
    // The centre (480, 270) is layer (200, 100), so vertex 0 is (-100, -50) from it before the
    // turn.
    EXPECT_TRUE(near(vertexAt(mask, 0), turn.map(QPointF(-100, -50)) + QPointF(200, 100), 1e-6));
    EXPECT_TRUE(near(vertexAt(mask, 2), turn.map(QPointF(100, 50)) + QPointF(200, 100), 1e-6));

    // A press beyond the ring puts the box away.
    click(QPointF(100, 100));
    EXPECT_FALSE(paths->isFreeTransform());
}

TEST_F(PathOverlayTest, ShortMovesRecordNothingAndEscapeRestoresThePress)
{
    const Id mask = addSquareMask();
    selectMask(mask);
    selection().setPathVertices({vertexOf(solid, mask, 0)});
    const PathShape before = maskPath(mask);
    const QStringList history = project().historyLabels();

    // A one-pixel move records no history entry.
    drag(canvas.get(), {QPointF(430, 245), QPointF(431, 246)});
    EXPECT_EQ(project().historyLabels(), history);

    press(canvas.get(), QPointF(430, 245));
    moveTo(canvas.get(), QPointF(460, 260));
    // The path changes live while the drag is still held.
    EXPECT_NE(maskPath(mask), before);
    EXPECT_TRUE(paths->wantsKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)));
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_EQ(maskPath(mask), before);
    EXPECT_FALSE(scene.interacting);
    // Escape also closes the drag's batch and clears the interacting flag, so the later moves and
    // release change nothing and record nothing.
    EXPECT_FALSE(project().isInBatch());
    moveTo(canvas.get(), QPointF(470, 270));
    release(canvas.get(), QPointF(470, 270));
    EXPECT_EQ(maskPath(mask), before);
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(PathOverlayTest, DeleteKeepsTwoVerticesOrRemovesTheMask)
{
    const Id mask = addMask({QPointF(100, 50), QPointF(300, 50), QPointF(200, 150)});
    selectMask(mask);
    selection().setPathVertices({vertexOf(solid, mask, 0)});
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    // Removing one of three vertices leaves two, and the mask stays.
    EXPECT_EQ(maskPath(mask).vertices.size(), 2);
    EXPECT_EQ(project().undoText(), QStringLiteral("Delete Path Points"));
    EXPECT_TRUE(selection().pathVertices().isEmpty());

    selection().setPathVertices({vertexOf(solid, mask, 1)});
    QTest::keyClick(canvas.get(), Qt::Key_Backspace);
    // A deletion that would leave one vertex removes the whole mask; Backspace acts as Delete, and
    // undo brings the mask back.
    EXPECT_TRUE(maskIds().isEmpty());
    EXPECT_EQ(project().undoText(), QStringLiteral("Delete Path Points"));
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(maskIds(), QList<Id>{mask});
}

TEST_F(PathOverlayTest, DeletingAShapePathDownToOneVertexRemovesItsElement)
{
    uiState.setToolId(qv::ui::ToolIds::pen);
    // Two pen clicks create a shape layer with a two-vertex path.
    drag(canvas.get(), {QPointF(100, 100)});
    drag(canvas.get(), {QPointF(200, 100)});
    uiState.setToolId(qv::ui::ToolIds::selection);
    const Id shapeLayer = layerIds().first();
    ASSERT_EQ(layer(shapeLayer)->contents.size(), 1);
    const Id element = layer(shapeLayer)->contents[0].contents[0].id;
    selection().setPathVertices({MaskVertexRef{shapeLayer, element, 1, false}});
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    // Removing one of the two vertices removes the path element, while the group holding it stays.
    ASSERT_EQ(layer(shapeLayer)->contents.size(), 1);
    EXPECT_EQ(layer(shapeLayer)->contents[0].nodeById(element), nullptr);
    EXPECT_EQ(project().undoText(), QStringLiteral("Delete Path Points"));
}

TEST_F(PathOverlayTest, DeletingOnAKeyframedMaskLeavesKeysOfDifferentCountsThatStillPlay)
{
    const Id mask = addSquareMask();
    const qv::model::PropertyRef ref{comp, solid, QStringLiteral("masks/%1/path").arg(mask)};
    ASSERT_TRUE(project().setAnimated(ref, true, 0.0));
    PathShape later = maskPath(mask);
    for (qv::model::PathVertex& v : later.vertices)
        v.point += QPointF(20, 0);
    // A second key at 1 s shifts every vertex 20 pixels right.
    ASSERT_TRUE(project().setValueAtTime(ref, 1.0, QVariant::fromValue(later)));

    selection().setCurrentTime(comp, 1.0);
    selectMask(mask);
    selection().setPathVertices({vertexOf(solid, mask, 3)});
    // Deleting at 1 s edits only the key at that time, leaving it with three vertices while the
    // key at 0 s keeps four.
    paths->deleteSelectedPoints();
    EXPECT_EQ(maskPath(mask).vertices.size(), 3);

    // Between keys of different counts the earlier key's path holds.
    selection().setCurrentTime(comp, 0.5);
    EXPECT_EQ(maskPath(mask).vertices.size(), 4);
    // The unshifted x of 100 shows that at 0.5 s the earlier key is held, not blended with the
    // three-vertex key.
    EXPECT_EQ(maskPath(mask).vertices[0].point, QPointF(100, 50));
    // Painting with keys of different counts must still produce a picture.
    EXPECT_FALSE(canvas->grab().isNull());
    selection().setCurrentTime(comp, 0.0);
    EXPECT_EQ(maskPath(mask).vertices.size(), 4);
}

TEST_F(PathOverlayTest, PathCommandsFollowTheSelection)
{
    const Id mask = addSquareMask();
    selectMask(mask);
    // A selected mask with no selected vertices is still a command target.
    EXPECT_TRUE(paths->hasCommandTargets());
    EXPECT_TRUE(paths->allCommandTargetsClosed());
    EXPECT_FALSE(paths->hasSelectedVertices());

    selection().setPathVertices({vertexOf(solid, mask, 0)});
    // Vertex 0 is already first, so it cannot be made first.
    EXPECT_FALSE(paths->canSetFirstVertex());
    selection().setPathVertices({vertexOf(solid, mask, 2)});
    ASSERT_TRUE(paths->canSetFirstVertex());
    paths->setFirstVertexCommand();
    // The order rotates so old vertex 2 is first and old vertex 0 moves to index 2; the selection
    // follows to index 0.
    EXPECT_EQ(vertexAt(mask, 0), QPointF(300, 150));
    EXPECT_EQ(vertexAt(mask, 2), QPointF(100, 50));
    EXPECT_EQ(selection().pathVertices(), QList<MaskVertexRef>{vertexOf(solid, mask, 0)});
    EXPECT_EQ(project().undoText(), QStringLiteral("Set First Vertex"));

    paths->setClosed(false);
    EXPECT_FALSE(maskPath(mask).closed);
    EXPECT_EQ(project().undoText(), QStringLiteral("Open Path"));
    EXPECT_FALSE(paths->allCommandTargetsClosed());
    selection().setPathVertices({vertexOf(solid, mask, 2)});
    // An open path offers no first-vertex command.
    EXPECT_FALSE(paths->canSetFirstVertex());
    paths->setClosed(true);
    EXPECT_TRUE(maskPath(mask).closed);
    EXPECT_EQ(project().undoText(), QStringLiteral("Close Path"));
}

TEST_F(PathOverlayTest, ArrowKeysNudgeSelectedPointsInContentPixels)
{
    const Id mask = addSquareMask();
    selectMask(mask);
    selection().setPathVertices({vertexOf(solid, mask, 1)});
    QTest::keyClick(canvas.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(canvas.get(), Qt::Key_Up);
    // Shift+Right moves 10 and a plain Up moves 1 layer pixel: (300, 50) becomes (310, 49).
    EXPECT_EQ(vertexAt(mask, 1), QPointF(310, 49));
    EXPECT_EQ(vertexAt(mask, 0), QPointF(100, 50));
    EXPECT_EQ(project().undoText(), QStringLiteral("Nudge Path Points"));
    // Other modifiers leave the arrows to the window.
    QKeyEvent controlLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
    // keyPress returns false, leaving Ctrl+Left to the window, and the point does not move.
    EXPECT_FALSE(paths->keyPress(&controlLeft, canvas.get()));
    EXPECT_EQ(vertexAt(mask, 1), QPointF(310, 49));
}

} // namespace
} // namespace path_overlay_test
