/*
 * Tests for the pen tool: drawing masks vertex by vertex on a selected solid, making a shape layer
 * when nothing is selected, dragging out mirrored tangents, reversing, closing and deleting
 * vertices, the add, delete and convert vertex modes, drawing in the layer viewer, and the rubber
 * band drawn to the hovered point. Each test drives the canvas with mouse and key events, then
 * reads the mask path, history labels and selection back from the project.
 */
#include "ui/viewer/pen_overlay.h"

#include "path_tools_fixture.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace pen_overlay_test {
namespace {

using qv::model::Id;
using qv::model::PathShape;
using qv::model::ShapeNode;
using qv::test::drag;
using qv::test::moveTo;
using qv::test::press;
using qv::test::release;
using qv::ui::PenMode;

class PenOverlayTest : public qv::test::PathToolsTest
{
protected:
    void SetUp() override
    {
        qv::test::PathToolsTest::SetUp();
        uiState.setToolId(qv::ui::ToolIds::pen);
    }

    QStringList lastEntries(int count) const
    {
        // Returns the newest count labels; the history grows at its end.
        return session.project()->historyLabels().mid(session.project()->historyLabels().size() - count);
    }

    QList<QPointF> points(Id mask) const
    {
        QList<QPointF> result;
        // Reads the path at the scene's current time through the fixture's helper.
        for (const qv::model::PathVertex& v : maskPath(mask).vertices)
            result.append(v.point);
        return result;
    }
};

TEST_F(PenOverlayTest, ClicksOnASolidDrawAMaskVertexByVertexAndTheFirstVertexClosesIt)
{
    selection().setLayers({solid});
    // Widget (430, 245), (530, 245) and (530, 295) are layer (100, 50), (300, 50) and (300, 150).
    click(QPointF(430, 245));
    click(QPointF(530, 245));
    click(QPointF(530, 295));
    ASSERT_EQ(maskIds().size(), 1);
    const Id mask = maskIds().first();
    EXPECT_EQ(points(mask), (QList<QPointF>{QPointF(100, 50), QPointF(300, 50), QPointF(300, 150)}));
    EXPECT_FALSE(maskPath(mask).closed);
    // The first click both makes the mask and adds its first vertex, as a single "New Path" entry.
    EXPECT_EQ(lastEntries(3),
              (QStringList{QStringLiteral("New Path"), QStringLiteral("Add Vertex"), QStringLiteral("Add Vertex")}));
    // The vertex just added, index 2, is the one left selected.
    EXPECT_EQ(selection().pathVertices(), QList<qv::model::MaskVertexRef>{vertexOf(solid, mask, 2)});

    // Clicking the first vertex again closes the path without adding a fourth vertex, and ends the
    // path in progress.
    click(QPointF(430, 245));
    EXPECT_TRUE(maskPath(mask).closed);
    EXPECT_EQ(maskPath(mask).vertices.size(), 3);
    EXPECT_EQ(project().undoText(), QStringLiteral("Close Path"));
    EXPECT_EQ(pen->pathInProgress(scene.pathTargets(context())), -1);
}

TEST_F(PenOverlayTest, WithNothingSelectedTheFirstClickMakesAShapeLayer)
{
    // Widget (100, 100) and (200, 100) are composition (200, 200) and (400, 200) at half scale.
    click(QPointF(100, 100));
    click(QPointF(200, 100));
    ASSERT_EQ(layerIds().size(), 2);
    // The composition's layers are listed top first, so the new shape layer sits above the solid.
    const Id shapeLayer = layerIds().first();
    EXPECT_EQ(selection().layers(), QList<Id>{shapeLayer});
    const QList<ShapeNode>& contents = layer(shapeLayer)->contents;
    ASSERT_EQ(contents.size(), 1);
    EXPECT_EQ(contents[0].name, QStringLiteral("Shape 1"));
    ASSERT_EQ(contents[0].contents.size(), 2);
    EXPECT_EQ(contents[0].contents[0].name, QStringLiteral("Path 1"));
    EXPECT_EQ(contents[0].contents[1].name, QStringLiteral("Fill 1"));
    const PathShape path =
        qv::model::propertyValueAtTime(contents[0].contents[0].properties, u"path", 0.0).value<PathShape>();
    ASSERT_EQ(path.vertices.size(), 2);
    EXPECT_FALSE(path.closed);
    const QTransform toComp = context().layerToCompTransform(*layer(shapeLayer));
    // Vertices are kept in the shape layer's own space; mapping them back puts them under the
    // clicks.
    EXPECT_EQ(toComp.map(path.vertices[0].point), QPointF(200, 200));
    EXPECT_EQ(toComp.map(path.vertices[1].point), QPointF(400, 200));
    EXPECT_EQ(lastEntries(2), (QStringList{QStringLiteral("New Path"), QStringLiteral("Add Vertex")}));
}

TEST_F(PenOverlayTest, DraggingAfterAClickMirrorsTheTangentsAndAShortDragLeavesACorner)
{
    selection().setLayers({solid});
    const qsizetype entries = project().historyLabels().size();
    // The 20 widget pixel drag is 40 layer pixels: the out tangent follows the pointer and the in
    // tangent mirrors it.
    drag(canvas.get(), {QPointF(430, 245), QPointF(440, 245), QPointF(450, 245)});
    // A one pixel drag adds the vertex with null tangents, as a plain click would.
    drag(canvas.get(), {QPointF(530, 245), QPointF(531, 246)});
    // One entry for the new path and one for the added vertex; dragging out tangents adds none of
    // its own.
    EXPECT_EQ(project().historyLabels().size(), entries + 2);
    const PathShape path = maskPath(maskIds().first());
    ASSERT_EQ(path.vertices.size(), 2);
    EXPECT_EQ(path.vertices[0].outTangent, QPointF(40, 0));
    EXPECT_EQ(path.vertices[0].inTangent, QPointF(-40, 0));
    EXPECT_TRUE(path.vertices[1].outTangent.isNull());
    EXPECT_TRUE(path.vertices[1].inTangent.isNull());
}

TEST_F(PenOverlayTest, ClickingTheFirstVertexOfAnOpenPathReversesItToExtendThatEnd)
{
    const Id mask = addMask({QPointF(100, 50), QPointF(300, 50), QPointF(300, 150)}, false);
    selectMask(mask);
    // Widget (430, 245) is layer (100, 50), the open path's first vertex, so the path is reversed
    // and that vertex, now at index 2, becomes the end that grows.
    click(QPointF(430, 245));
    EXPECT_EQ(project().undoText(), QStringLiteral("Reverse Path"));
    EXPECT_EQ(selection().pathVertices(), QList<qv::model::MaskVertexRef>{vertexOf(solid, mask, 2)});
    // Widget (480, 320) is layer ((480 - 380) * 2, (320 - 220) * 2) = (200, 200), appended after
    // the old first vertex.
    click(QPointF(480, 320));
    EXPECT_EQ(points(mask), (QList<QPointF>{QPointF(300, 150), QPointF(300, 50), QPointF(100, 50), QPointF(200, 200)}));
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Vertex"));
}

TEST_F(PenOverlayTest, ControlClickDeletesOnlyWithNoPathInProgress)
{
    const Id square = addSquareMask();
    selectMask(square);
    // Widget (530, 245) is the square's vertex (300, 50), index 1.
    click(QPointF(530, 245), Qt::ControlModifier);
    EXPECT_EQ(points(square), (QList<QPointF>{QPointF(100, 50), QPointF(300, 150), QPointF(100, 150)}));
    EXPECT_EQ(project().undoText(), QStringLiteral("Delete Path Points"));

    // A new path is in progress: the same click now adds to it.
    click(QPointF(100, 100));
    ASSERT_EQ(maskIds().size(), 2);
    const Id drawn = maskIds().last();
    // With a path in progress, the control click at the square's vertex (100, 50) is added to the
    // new path and the square keeps its three vertices.
    click(QPointF(430, 245), Qt::ControlModifier);
    EXPECT_EQ(maskPath(square).vertices.size(), 3);
    EXPECT_EQ(points(drawn), (QList<QPointF>{QPointF(-560, -240), QPointF(100, 50)}));
}

TEST_F(PenOverlayTest, EscapeWhileDraggingTheFirstTangentsTakesTheNewPathBack)
{
    selection().setLayers({solid});
    const QStringList history = project().historyLabels();
    press(canvas.get(), QPointF(100, 100));
    // The press has already made the mask; moving with the button down drags out the first
    // vertex's tangents.
    moveTo(canvas.get(), QPointF(120, 100));
    EXPECT_EQ(maskIds().size(), 1);
    EXPECT_TRUE(pen->wantsKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)));
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    // Escape removes the mask made by the press and ends the scene's interaction.
    EXPECT_TRUE(maskIds().isEmpty());
    EXPECT_FALSE(scene.interacting);
    release(canvas.get(), QPointF(120, 100));
    // The later release records nothing, so the history is back to where it was before the press.
    EXPECT_EQ(project().historyLabels(), history);
    // With no path in progress the pen no longer asks for Escape.
    EXPECT_FALSE(pen->wantsKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)));
}

TEST_F(PenOverlayTest, VertexModesAddDeleteAndConvert)
{
    const Id mask = addSquareMask();
    selectMask(mask);

    tools.setPenMode(int(PenMode::AddVertex));
    const QStringList history = project().historyLabels();
    // Off the path this mode does nothing and records no history.
    click(QPointF(100, 100));
    EXPECT_EQ(project().historyLabels(), history);
    // Widget (480, 245) is layer (200, 50), halfway along the top edge, so a corner vertex is
    // inserted at index 1.
    click(QPointF(480, 245));
    ASSERT_EQ(maskPath(mask).vertices.size(), 5);
    EXPECT_TRUE(near(maskPath(mask).vertices[1].point, QPointF(200, 50), 1e-3));
    EXPECT_TRUE(maskPath(mask).vertices[1].inTangent.isNull());
    EXPECT_TRUE(maskPath(mask).vertices[1].outTangent.isNull());
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Vertex"));

    tools.setPenMode(int(PenMode::ConvertVertex));
    // After the insert, index 2 is the corner (300, 50) under widget (530, 245); converting gives
    // it tangents.
    click(QPointF(530, 245));
    EXPECT_FALSE(maskPath(mask).vertices[2].outTangent.isNull());
    EXPECT_EQ(project().undoText(), QStringLiteral("Convert Vertex"));

    tools.setPenMode(int(PenMode::DeleteVertex));
    // The same point in delete mode removes that vertex, leaving 4.
    click(QPointF(530, 245));
    EXPECT_EQ(maskPath(mask).vertices.size(), 4);
    EXPECT_EQ(project().undoText(), QStringLiteral("Delete Path Points"));
}

TEST_F(PenOverlayTest, InTheLayerViewerClicksDrawMasksInTheLayersOwnPixels)
{
    // Viewer kind 1 shows the layer given by viewerLayerId. There, widget (100, 50) and (150, 50)
    // become layer (200, 100) and (300, 100): twice the widget point, with no offset.
    scene.viewerKind = 1;
    scene.viewerLayerId = solid;
    click(QPointF(100, 50));
    click(QPointF(150, 50));
    ASSERT_EQ(maskIds().size(), 1);
    EXPECT_EQ(points(maskIds().first()), (QList<QPointF>{QPointF(200, 100), QPointF(300, 100)}));
    // The mask goes on the viewer's layer although no layer is selected, and it stays unselected.
    EXPECT_TRUE(selection().layers().isEmpty());

    // Nothing is drawn in the footage viewer.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    // Viewer kind 2 is the footage viewer.
    scene.viewerKind = 2;
    const QStringList history = project().historyLabels();
    click(QPointF(300, 300));
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(PenOverlayTest, RubberBandFollowsTheHoverButNotAPressedButton)
{
    selection().setLayers({solid});
    click(QPointF(430, 245));
    const auto bandPixels = [this] {
        // Samples row 245, between the vertex at x = 430 and the pointer, counting pixels with
        // gray above 100.
        const QImage shot = canvas->grab().toImage();
        int lit = 0;
        for (int x = 560; x <= 600; ++x)
            lit += qGray(shot.pixel(x, 245)) > 100 ? 1 : 0;
        return lit;
    };
    // A hover with no button pressed draws the band from the last vertex at (430, 245) to the
    // pointer.
    qv::test::sendMouse(canvas.get(), QEvent::MouseMove, QPointF(630, 245), Qt::NoButton, Qt::NoButton);
    EXPECT_GT(bandPixels(), 10);
    // The next vertex's tangents are being dragged out: no band.
    press(canvas.get(), QPointF(630, 400));
    moveTo(canvas.get(), QPointF(640, 400));
    EXPECT_EQ(bandPixels(), 0);
    release(canvas.get(), QPointF(640, 400));
    // Return ends the path in progress.
    QTest::keyClick(canvas.get(), Qt::Key_Return);
    EXPECT_EQ(pen->pathInProgress(scene.pathTargets(context())), -1);
}

} // namespace
} // namespace pen_overlay_test
