/*
 * Drives the view tool overlay through the fitted-canvas fixture. Each test either picks the zoom
 * or hand tool through uiState, or sets scene.roiPending directly. It then sends mouse or key
 * events to the canvas and reads back the zoom ratio, centre, image rect and the scene's region
 * fields. The composition is 1920 wide, so at ratio 1 the 960 pixel canvas shows half of it.
 */
#include "view_overlays_fixture.h"

#include <QCursor>
#include <QKeyEvent>
#include <QTest>

#include <tuple>

namespace view_tool_overlay_test {
namespace {

using qv::test::drag;
using qv::test::moveTo;
using qv::test::press;
using qv::test::release;

class ViewToolOverlayTest : public qv::test::ViewOverlaysTest
{
protected:
    void expectCentre(QPointF expected)
    {
        // A tolerance is used because the centre is a fraction derived from widget pixels.
        EXPECT_NEAR(canvas->center().x(), expected.x(), 1e-9);
        EXPECT_NEAR(canvas->center().y(), expected.y(), 1e-9);
    }
};

TEST_F(ViewToolOverlayTest, ZoomClickGoesToTheNextLevelAndAltToThePrevious)
{
    uiState.setToolId(qv::ui::ToolIds::zoom);
    // Each tuple is the start ratio, whether Alt is held, and the ratio expected after the click.
    // 8 and 1/16 stay put at the ends of the levels. 0.7 lies between levels, so a click goes up
    // to 1 and an Alt-click down to 2/3.
    const std::tuple<double, bool, double> cases[] = {
        {1.0, false, 2.0},          {1.0, true, 2.0 / 3.0}, {8.0, false, 8.0},
        {1.0 / 16, true, 1.0 / 16}, {0.7, false, 1.0},      {0.7, true, 2.0 / 3.0},
    };
    for (const auto& [from, alt, to] : cases) {
        SCOPED_TRACE(testing::Message() << from << (alt ? " alt-click" : " click"));
        zoomTo(from);
        const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
        press(canvas.get(), {300, 200}, modifiers);
        release(canvas.get(), {300, 200}, modifiers);
        EXPECT_DOUBLE_EQ(canvas->zoomRatio(), to);
    }
}

TEST_F(ViewToolOverlayTest, ZoomRectangleFillsTheCanvasAndCentresOnIt)
{
    uiState.setToolId(qv::ui::ToolIds::zoom);
    struct Case
    {
        QPointF from;
        QPointF to;
        double ratio;
        // The picture's centre at 1 is (0.5, 0.5); the canvas shows its middle half.
        QPointF centre;
    };
    // Traced for the second case: a 480 by 270 rectangle is half the canvas each way, so the ratio
    // doubles. Its middle, widget x 240, is 240 / 1920 left of the picture's centre, giving 0.375.
    // The third case has reversed corners and full canvas height, so the ratio stays 1 and only x
    // moves.
    const Case cases[] = {
        {{100, 100}, {104, 200}, 1.0, {0.5, 0.5}}, // 4 px wide: a slipped click
        {{0, 0}, {480, 270}, 2.0, {0.375, 0.375}}, // half by half: twice the ratio
        {{480, 540}, {0, 0}, 1.0, {0.375, 0.5}},   // half by full height: recentred only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rectangle to " << c.to.x() << ", " << c.to.y());
        zoomTo(1.0);
        canvas->setCenter({0.5, 0.5});
        drag(canvas.get(), {c.from, (c.from + c.to) / 2, c.to});
        EXPECT_DOUBLE_EQ(canvas->zoomRatio(), c.ratio);
        expectCentre(c.centre);
    }
    zoomTo(1.0);
    // A 5 by 5 drag still zooms in, unlike the 4 pixel wide rectangle above, which left ratio and
    // centre as they were.
    drag(canvas.get(), {{100, 100}, {105, 105}});
    EXPECT_GT(canvas->zoomRatio(), 1.0);
}

TEST_F(ViewToolOverlayTest, HandPansByThePointerTravelFromTheFirstMove)
{
    uiState.setToolId(qv::ui::ToolIds::hand);
    zoomTo(1.0);
    const QPointF start = canvas->imageRect().topLeft();
    QCursor cursor;
    ASSERT_TRUE(viewTool->cursor({400, 300}, canvas.get(), &cursor));
    EXPECT_EQ(cursor.shape(), Qt::OpenHandCursor);

    press(canvas.get(), {400, 300});
    // The very first one-pixel move already pans; there is no drag distance to cross first.
    moveTo(canvas.get(), {401, 300});
    EXPECT_EQ(canvas->imageRect().topLeft(), start + QPointF(1, 0));
    ASSERT_TRUE(viewTool->cursor({401, 300}, canvas.get(), &cursor));
    EXPECT_EQ(cursor.shape(), Qt::ClosedHandCursor);
    moveTo(canvas.get(), {420, 310});
    release(canvas.get(), {420, 310});
    EXPECT_EQ(canvas->imageRect().topLeft(), start + QPointF(20, 10));
    EXPECT_EQ(canvas->zoomRatio(), 1.0);
}

TEST_F(ViewToolOverlayTest, RegionDrawnPartlyOutsideIsClippedToTheComposition)
{
    // Drawn whatever the tool: the selection tool's press never reaches the layers.
    QSignalSpy edited(&scene, &qv::ui::ViewerScene::viewOptionsEdited);
    zoomTo(0.25);
    // No tool is chosen; the pending flag alone makes the next drag draw a region.
    scene.roiPending = true;
    QCursor cursor;
    ASSERT_TRUE(viewTool->cursor({100, 100}, canvas.get(), &cursor));
    EXPECT_EQ(cursor.shape(), Qt::CrossCursor);
    // The picture spans (240, 135) to (720, 405): from (-560, -140) to (960, 540) in composition pixels.
    press(canvas.get(), {100, 100});
    moveTo(canvas.get(), {300, 200});
    // While drawn, the rectangle's outline shows over the black picture and its inside is left alone.
    const QImage shot = canvas->grab().toImage();
    EXPECT_NE(qGray(shot.pixel(300, 160)), 0);
    EXPECT_EQ(qGray(shot.pixel(280, 170)), 0);
    moveTo(canvas.get(), {480, 270});
    release(canvas.get(), {480, 270});
    EXPECT_FALSE(scene.roiPending);
    EXPECT_TRUE(scene.roiEnabled);
    // The drawn rectangle maps to -560, -140 through 960, 540 in composition pixels. Clipping
    // drops the negative part, which leaves 960 by 540 from the origin.
    EXPECT_EQ(scene.roi, QRect(0, 0, 960, 540));
    EXPECT_EQ(edited.count(), 1);

    // A drag that never left the threshold sets nothing, but the pending mode ends all the same.
    scene.roiPending = true;
    drag(canvas.get(), {{500, 300}, {501, 301}});
    EXPECT_FALSE(scene.roiPending);
    EXPECT_EQ(scene.roi, QRect(0, 0, 960, 540));
    // The signal fires again although the region is unchanged, because ending the pending mode
    // counts as an edit.
    EXPECT_EQ(edited.count(), 2);
}

TEST_F(ViewToolOverlayTest, EscapeCancelsAPendingRegionAndIsLeftToOthersOtherwise)
{
    QSignalSpy edited(&scene, &qv::ui::ViewerScene::viewOptionsEdited);
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // With nothing pending the overlay declines Escape, so the key goes to other handlers and no
    // edit is signalled.
    EXPECT_FALSE(viewTool->wantsKey(escape));
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_EQ(edited.count(), 0);

    scene.roiPending = true;
    EXPECT_TRUE(viewTool->wantsKey(escape));
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_FALSE(scene.roiPending);
    EXPECT_FALSE(scene.roiEnabled);
    EXPECT_EQ(edited.count(), 1);
}

} // namespace
} // namespace view_tool_overlay_test
