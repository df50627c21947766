#include "view_overlays_fixture.h"

#include "ui/kit/theme.h"

#include <QCursor>
#include <QImage>

#include <tuple>

namespace guides_overlay_test {
namespace {

using qv::model::Guide;
using qv::test::drag;
using qv::test::press;
using qv::test::release;

constexpr int H = Qt::Horizontal;
constexpr int V = Qt::Vertical;

class GuidesOverlayTest : public qv::test::ViewOverlaysTest
{
protected:
    void setGuides(const QList<Guide>& list) { ASSERT_TRUE(project().setGuides(comp, list)); }

    // The guide edit of the last gesture is one undo entry: undone once, the guides are back as they were.
    void expectOneUndoEntry(const QString& label, const QList<Guide>& before)
    {
        EXPECT_EQ(project().undoText(), label);
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(compGuides(), before);
    }
};

TEST_F(GuidesOverlayTest, DraggedGuideFollowsThePointerInOneUndoEntry)
{
    const QList<Guide> before{{H, 200}, {V, 400}};
    setGuides(before);
    // At half size the horizontal guide lies at widget y 100.
    drag(canvas.get(), {{500, 100}, {500, 110}, {500, 150.4}});
    EXPECT_EQ(compGuides(), (QList<Guide>{{H, 301}, {V, 400}}));
    expectOneUndoEntry(QStringLiteral("Move Guide"), before);

    // The vertical one, grabbed by x.
    drag(canvas.get(), {{201, 300}, {260, 300}});
    EXPECT_EQ(compGuides(), (QList<Guide>{{H, 200}, {V, 520}}));
}

TEST_F(GuidesOverlayTest, ReleaseOffThePictureOrTheCanvasRemovesTheGuideInTheSameEntry)
{
    // A horizontal guide at the composition's middle shows at the canvas's middle at any zoom.
    const QList<Guide> before{{V, 100}, {H, 540}};
    struct Case
    {
        double zoom;
        double releaseY;
        QList<Guide> expected;
    };
    const Case cases[] = {
        // At 1/4 the picture spans widget y 135 to 405.
        {0.25, 300, {{V, 100}, {H, 660}}},
        {0.25, 420, {{V, 100}}}, // below the composition
        {0.25, 100, {{V, 100}}}, // above it
        // At 2 the canvas shows only the picture's middle: off the canvas is still inside the composition.
        {2.0, 10, {{V, 100}, {H, 410}}},
        {2.0, -2, {{V, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " release at y " << c.releaseY);
        setGuides(before);
        zoomTo(c.zoom);
        drag(canvas.get(), {{600, 270}, {600, 280}, {600, c.releaseY}});
        EXPECT_EQ(compGuides(), c.expected);
        expectOneUndoEntry(QStringLiteral("Move Guide"), before);
    }
}

TEST_F(GuidesOverlayTest, NearestGuideWithinFourPixelsIsGrabbedAndTheLaterOnTies)
{
    // Widget y 100, x 200, y 103, y 100.
    const QList<Guide> before{{H, 200}, {V, 400}, {H, 206}, {H, 200}};
    const std::tuple<double, int> cases[] = {{102, 2}, {100, 3}, {96, 3}, {108, -1}, {95, -1}};
    for (const auto& [pressY, grabbed] : cases) {
        SCOPED_TRACE(testing::Message() << "press at y " << pressY);
        setGuides(before);
        drag(canvas.get(), {{600, pressY}, {600, 250}, {600, 250}});
        QList<Guide> expected = before;
        if (grabbed >= 0)
            expected[grabbed].position = 500;
        EXPECT_EQ(compGuides(), expected);
    }
}

TEST_F(GuidesOverlayTest, GuidesStayPutWhenTheyCannotBeEdited)
{
    const QList<Guide> before{{H, 200}};
    const std::function<void()> setups[] = {
        [&] { scene.lockGuides = true; },
        [&] { scene.showGuides = false; },
        [&] { uiState.setToolId(qv::ui::ToolIds::rotate); },
        [&] { scene.viewerKind = 1; },
        [&] { uiState.setTextEditing(42, 0, 0); },
    };
    setGuides(before);
    int index = 0;
    for (const auto& setup : setups) {
        SCOPED_TRACE(testing::Message() << "setup " << index++);
        scene.lockGuides = false;
        scene.showGuides = true;
        scene.viewerKind = 0;
        uiState.setToolId(qv::ui::ToolIds::selection);
        uiState.setTextEditing(0, 0, 0);
        setup();
        QCursor cursor;
        EXPECT_FALSE(guides->input()->cursor(QPointF(500, 100), canvas.get(), &cursor));
        drag(canvas.get(), {{500, 100}, {500, 200}});
        EXPECT_EQ(compGuides(), before);
        EXPECT_EQ(project().undoText(), QStringLiteral("Change Guides"));
    }
}

TEST_F(GuidesOverlayTest, ClickWithoutMoveOrStoppedDragLeavesNoEntry)
{
    const QList<Guide> before{{H, 200}, {V, 400}};
    setGuides(before);
    QCursor cursor;
    ASSERT_TRUE(guides->input()->cursor(QPointF(500, 101), canvas.get(), &cursor));
    EXPECT_EQ(cursor.shape(), Qt::SplitVCursor);
    ASSERT_TRUE(guides->input()->cursor(QPointF(198, 300), canvas.get(), &cursor));
    EXPECT_EQ(cursor.shape(), Qt::SplitHCursor);

    press(canvas.get(), {500, 100});
    release(canvas.get(), {500, 100});
    EXPECT_EQ(compGuides(), before);
    EXPECT_EQ(project().undoText(), QStringLiteral("Change Guides"));

    // A tool change mid-drag rolls the drag back.
    press(canvas.get(), {500, 100});
    qv::test::moveTo(canvas.get(), {500, 200});
    ASSERT_EQ(compGuides().first().position, 400);
    guides->stop(false);
    EXPECT_EQ(compGuides(), before);
    EXPECT_FALSE(scene.interacting);
    EXPECT_EQ(project().undoText(), QStringLiteral("Change Guides"));
}

TEST_F(GuidesOverlayTest, SafeFramesAreFixedShares)
{
    // At half size; in composition pixels the action frame spans 96..1824 by 54..1026, the title frame 192..1728
    // by 108..972.
    EXPECT_EQ(guides->actionSafeRect(), QRectF(48, 27, 864, 486));
    EXPECT_EQ(guides->titleSafeRect(), QRectF(96, 54, 768, 432));
}

// The frames are a 3 px shadow under a 1 px line, the same all along each edge: a corner is no darker or brighter
// than the middle of an edge.
TEST_F(GuidesOverlayTest, SafeFrameOutlinesAreEvenAroundTheCorners)
{
    scene.titleActionSafe = true;
    const QImage shot = canvas->grab().toImage();
    // The action frame's outline pixels run from (48, 27) to (911, 512) at half size.
    const QRgb line = shot.pixel(400, 27);
    const QRgb shadow = shot.pixel(400, 26);
    EXPECT_NE(line, shadow);
    EXPECT_NE(shadow, shot.pixel(400, 40));
    for (const QPoint corner : {QPoint(48, 27), QPoint(911, 27), QPoint(48, 512), QPoint(911, 512), QPoint(48, 300)})
        EXPECT_EQ(shot.pixel(corner), line) << corner.x() << ", " << corner.y();
    for (const QPoint outside : {QPoint(47, 26), QPoint(912, 513), QPoint(47, 300), QPoint(400, 513)})
        EXPECT_EQ(shot.pixel(outside), shadow) << outside.x() << ", " << outside.y();
}

// Vertical grid lines crossing a row of the black picture between the horizontal lines.
int gridColumns(const QImage& shot, int row, int left, int right)
{
    int lines = 0;
    bool onLine = false;
    for (int x = left; x < right; ++x) {
        const bool bright = qGray(shot.pixel(x, row)) > 10;
        lines += bright && !onLine;
        onLine = bright;
    }
    return lines;
}

TEST_F(GuidesOverlayTest, GridSpacingDoublesUntilLinesAreSixPixelsApart)
{
    scene.showGrid = true;
    struct Case
    {
        double zoom;
        int spacing;
        int columns;
    };
    const Case cases[] = {
        {0.5, 100, 19},
        // 100 at 1/16 is 6.25 px: kept.
        {1.0 / 16, 100, 19},
        // 10 at 1/16 doubles four times, to 160 (10 px): 11 lines in 1920.
        {1.0 / 16, 10, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " spacing " << c.spacing);
        scene.gridSpacing = c.spacing;
        zoomTo(c.zoom);
        const QRectF picture = canvas->imageRect();
        const QImage shot = canvas->grab().toImage();
        // Half a line gap below the picture's top, clear of the horizontal lines.
        const int row = int(picture.top() + c.spacing * scene.viewScale() / 2.0 + 1);
        EXPECT_EQ(gridColumns(shot, row, int(picture.left()) + 1, int(picture.right())), c.columns);
    }
}

TEST_F(GuidesOverlayTest, GuidesCrossTheWholeCanvasOnlyInTheCompositionViewer)
{
    setGuides({{V, 960}, {H, 1080}});
    zoomTo(1.0 / 16);
    // The picture is 120 x 67.5 at (420, 236.25); the guides reach the canvas's edges.
    const QRgb cyan = qv::ui::Theme::color(qv::ui::Theme::labelCyan).rgb();
    QImage shot = canvas->grab().toImage();
    EXPECT_EQ(shot.pixel(480, 5), cyan);
    EXPECT_EQ(shot.pixel(10, 304), cyan);

    scene.viewerKind = 1;
    shot = canvas->grab().toImage();
    EXPECT_NE(shot.pixel(480, 5), cyan);
    EXPECT_TRUE(guides->guides().isEmpty());
}

} // namespace
} // namespace guides_overlay_test
