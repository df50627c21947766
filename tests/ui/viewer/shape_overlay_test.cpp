/*
 * Tests for the shape tools (rectangle, rounded rectangle, ellipse and star): a drag on the canvas
 * either makes a new shape layer, adds a mask to the selected layer or adds a group to a selected
 * shape layer, depending on the selection and the draw target. The tests also cover gestures that
 * make nothing, Shift, Alt and Space while dragging, arrow keys changing a star's point count,
 * corner roundness and full-size shapes. Results are read back from the new layer's contents and
 * each shape property's value at time 0.
 */
#include "ui/viewer/shape_overlay.h"

#include "model/shape_schema.h"
#include "path_tools_fixture.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace shape_overlay_test {
namespace {

using qv::model::Id;
using qv::model::ShapeNode;
using qv::test::drag;
using qv::test::moveTo;
using qv::test::press;
using qv::test::release;

QVariant shapeValue(const ShapeNode& node, const char16_t* id)
{
    // Reads the property at time 0.
    return qv::model::propertyValueAtTime(node.properties, id, 0.0);
}

QStringList namesOf(const QList<ShapeNode>& nodes)
{
    QStringList names;
    for (const ShapeNode& node : nodes)
        names.append(node.name);
    return names;
}

class ShapeOverlayTest : public qv::test::PathToolsTest
{
protected:
    // The layer that is not the solid, once exactly one was added.
    Id newLayer() const
    {
        const QList<Id> ids = layerIds();
        for (const Id id : ids) {
            if (id != solid)
                return id;
        }
        return 0;
    }
};

TEST_F(ShapeOverlayTest, DragWithNothingSelectedMakesAShapeLayerWhereThePointerWent)
{
    uiState.setToolId(qv::ui::ToolIds::rectangle);
    selection().setLayers({});
    // Composition rectangle (200, 200) - (400, 300).
    drag(canvas.get(), {QPointF(100, 100), QPointF(150, 120), QPointF(200, 150)});

    ASSERT_EQ(layerIds().size(), 2);
    const Id shapeLayer = newLayer();
    EXPECT_EQ(project().undoText(), QStringLiteral("New Shape Layer"));
    EXPECT_EQ(selection().layers(), QList<Id>{shapeLayer});
    const QList<ShapeNode>& contents = layer(shapeLayer)->contents;
    ASSERT_EQ(contents.size(), 1);
    EXPECT_EQ(contents[0].name, QStringLiteral("Rectangle 1"));
    ASSERT_EQ(namesOf(contents[0].contents),
              (QStringList{QStringLiteral("Rectangle Path 1"), QStringLiteral("Fill 1")}));
    const ShapeNode& rect = contents[0].contents[0];
    // Size is the composition rectangle's extent, 200 by 100.
    EXPECT_EQ(shapeValue(rect, u"size").toPointF(), QPointF(200, 100));
    // The fill gets colour (76, 154, 255).
    EXPECT_EQ(shapeValue(contents[0].contents[1], u"color").value<QColor>(), QColor(76, 154, 255));
    // The new layer's own transform puts the rectangle back under the pointer.
    const QPointF position = shapeValue(rect, u"position").toPointF();
    // The rectangle's position is its centre in layer space; mapped to the composition it gives
    // (300, 250), the middle of the drag.
    EXPECT_EQ(context().layerToCompTransform(*layer(shapeLayer)).map(position), QPointF(300, 250));
}

TEST_F(ShapeOverlayTest, DrawTargetDecidesBetweenMaskNewLayerAndGroup)
{
    uiState.setToolId(qv::ui::ToolIds::rectangle);
    selection().setLayers({solid});
    // Composition (800, 500) - (1000, 600): the solid's layer rectangle (40, 60) - (240, 160).
    drag(canvas.get(), {QPointF(400, 250), QPointF(450, 270), QPointF(500, 300)});
    ASSERT_EQ(maskIds().size(), 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Mask"));
    // The new mask is left selected.
    EXPECT_EQ(selection().masks(), (QList<qv::model::MaskRef>{{solid, maskIds().first()}}));
    EXPECT_EQ(maskPath(maskIds().first()), qv::model::PathShape::fromRect(QRectF(40, 60, 200, 100)));
    EXPECT_EQ(layerIds().size(), 1);

    uiState.setDrawTarget(qv::ui::UiState::DrawShape);
    // With DrawShape the same drag makes a layer even though the solid is selected, and the
    // solid's masks stay at one.
    drag(canvas.get(), {QPointF(400, 250), QPointF(450, 270), QPointF(500, 300)});
    EXPECT_EQ(layerIds().size(), 2);
    EXPECT_EQ(maskIds().size(), 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("New Shape Layer"));
    const Id shapeLayer = newLayer();

    // A selected shape layer gets a group on top and stays selected.
    uiState.setDrawTarget(qv::ui::UiState::DrawAutomatic);
    // The previous step left the new shape layer selected, so the automatic target adds a group to
    // its contents.
    drag(canvas.get(), {QPointF(100, 100), QPointF(150, 150)});
    EXPECT_EQ(layer(shapeLayer)->contents.size(), 2);
    EXPECT_EQ(project().undoText(),
              QStringLiteral("Add %1").arg(qv::model::schema::shapeTypeDisplayName(qv::model::ShapeTypeGroup)));
    EXPECT_EQ(selection().layers(), QList<Id>{shapeLayer});
    EXPECT_EQ(layerIds().size(), 2);
}

TEST_F(ShapeOverlayTest, ClicksSliversAndTheFootageViewerMakeNothing)
{
    uiState.setToolId(qv::ui::ToolIds::ellipse);
    const QStringList history = project().historyLabels();
    const QList<QList<QPointF>> gestures = {
        {QPointF(100, 100)},
        {QPointF(100, 100), QPointF(102, 101)},
        // Past the drag threshold, but one widget pixel high.
        {QPointF(100, 100), QPointF(200, 101)},
    };
    for (const QList<QPointF>& gesture : gestures)
        drag(canvas.get(), gesture);
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_EQ(layerIds().size(), 1);

    scene.viewerKind = 2;
    drag(canvas.get(), {QPointF(100, 100), QPointF(300, 300)});
    EXPECT_EQ(project().historyLabels(), history);
    // The fixture shares the scene, so the viewer kind is put back.
    scene.viewerKind = 0;
}

TEST_F(ShapeOverlayTest, ShiftAltAndSpaceShapeTheEllipse)
{
    uiState.setToolId(qv::ui::ToolIds::ellipse);
    // From composition (200, 200), the pointer 120 across and 40 down.
    press(canvas.get(), QPointF(100, 100));
    moveTo(canvas.get(), QPointF(160, 120));
    // Shift makes a square from the longer side, 120.
    EXPECT_EQ(shapes->dragRecord(Qt::ShiftModifier).rect, QRectF(200, 200, 120, 120));
    // Alt draws from the press as centre: (200 - 120, 200 - 40), 240 by 80.
    EXPECT_EQ(shapes->dragRecord(Qt::AltModifier).rect, QRectF(80, 160, 240, 80));

    // Space moves the whole shape; letting go of it resizes again.
    QTest::keyPress(canvas.get(), Qt::Key_Space);
    // With Space held, the 10 by 10 widget move shifts the whole 120 by 40 rectangle by 20
    // composition pixels.
    moveTo(canvas.get(), QPointF(170, 130));
    EXPECT_EQ(shapes->dragRecord(Qt::NoModifier).rect, QRectF(220, 220, 120, 40));
    // The release is sent to the overlay itself.
    shapes->keyRelease(QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier));
    // The drag now runs from the moved corner (220, 220) to composition (360, 260), 140 by 40, and
    // Shift squares it to 140.
    moveTo(canvas.get(), QPointF(180, 130), Qt::ShiftModifier);
    release(canvas.get(), QPointF(180, 130), Qt::ShiftModifier);

    const ShapeNode& ellipse = layer(newLayer())->contents[0].contents[0];
    EXPECT_EQ(layer(newLayer())->contents[0].name, QStringLiteral("Ellipse 1"));
    EXPECT_EQ(shapeValue(ellipse, u"size").toPointF(), QPointF(140, 140));
}

TEST_F(ShapeOverlayTest, ArrowsCountStarPointsWithinLimitsAndRoundedCornersFitTheBox)
{
    uiState.setToolId(qv::ui::ToolIds::star);
    // Straight up from the centre, 140 composition pixels.
    press(canvas.get(), QPointF(480, 270));
    // The pointer 70 widget pixels above the centre is 140 composition pixels, which becomes the
    // outer radius.
    moveTo(canvas.get(), QPointF(480, 200));
    for (int i = 0; i < 120; ++i)
        QTest::keyClick(canvas.get(), Qt::Key_Up);
    EXPECT_EQ(shapes->polygonPoints(), 100);
    release(canvas.get(), QPointF(480, 200));
    const ShapeNode& star = layer(newLayer())->contents[0].contents[0];
    EXPECT_EQ(shapeValue(star, u"points").toDouble(), 100.0);
    EXPECT_EQ(shapeValue(star, u"starType").toInt(), 0);
    EXPECT_DOUBLE_EQ(shapeValue(star, u"outerRadius").toDouble(), 140.0);
    // The inner radius is half the outer one.
    EXPECT_DOUBLE_EQ(shapeValue(star, u"innerRadius").toDouble(), 70.0);
    EXPECT_DOUBLE_EQ(shapeValue(star, u"rotation").toDouble(), 0.0);

    press(canvas.get(), QPointF(480, 270));
    moveTo(canvas.get(), QPointF(480, 200));
    for (int i = 0; i < 120; ++i)
        QTest::keyClick(canvas.get(), Qt::Key_Down);
    EXPECT_EQ(shapes->polygonPoints(), 3);
    // Escape cancels the star, so no third layer is made.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    release(canvas.get(), QPointF(480, 200));
    EXPECT_EQ(layerIds().size(), 2);

    // 60 by 30 composition pixels is under twice the 20 px radius.
    uiState.setToolId(qv::ui::ToolIds::roundedRect);
    selection().setLayers({});
    // The 30 by 15 widget drag is 60 by 30 composition pixels; roundness is held to half the
    // shorter side, 15.
    drag(canvas.get(), {QPointF(100, 100), QPointF(130, 115)});
    ASSERT_EQ(layerIds().size(), 3);
    // The newest layer is listed first.
    const ShapeNode& rounded = layer(layerIds().first())->contents[0].contents[0];
    EXPECT_DOUBLE_EQ(shapeValue(rounded, u"roundness").toDouble(), 15.0);
}

TEST_F(ShapeOverlayTest, FullSizeShapeFillsTheCompositionOrMasksTheSelectedLayersContent)
{
    // A tool id that is not a shape tool makes nothing.
    shapes->fullSizeShape(QStringLiteral("pen"));
    EXPECT_EQ(layerIds().size(), 1);

    shapes->fullSizeShape(qv::ui::ToolIds::ellipse);
    ASSERT_EQ(layerIds().size(), 2);
    const ShapeNode& ellipse = layer(newLayer())->contents[0].contents[0];
    // With nothing selected the shape covers the composition, 1920 by 1080, at position (0, 0).
    EXPECT_EQ(shapeValue(ellipse, u"size").toPointF(), QPointF(1920, 1080));
    EXPECT_EQ(shapeValue(ellipse, u"position").toPointF(), QPointF(0, 0));

    selection().setLayers({solid});
    shapes->fullSizeShape(qv::ui::ToolIds::rectangle);
    ASSERT_EQ(maskIds().size(), 1);
    // With the solid selected the rectangle becomes a mask covering the solid's whole 400 by 200
    // layer.
    EXPECT_EQ(maskPath(maskIds().first()), qv::model::PathShape::fromRect(QRectF(0, 0, 400, 200)));
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Mask"));
}

} // namespace
} // namespace shape_overlay_test
