/*
 * Exercises how the timeline controller maps time onto the view, using the fixture's sample
 * composition, controller, selection and project. It checks the following behaviours: the current
 * time snaps to whole frames and stays within the composition; zoom is held between the fit zoom
 * and 80 pixels a frame, with a stored 0 meaning fit; an anchor stays put while zooming; frame
 * zoom toggles; viewport resizes re-clamp the zoom and scroll; scrolling stays in range; the
 * defaults hold without a composition; and each tab keeps its own view state.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "support/timeline_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace timeline_view_mapping_test {
namespace {

using namespace qv;

class TimelineViewMapping : public test::TimelineTest
{
};

// The sample composition is 10 s at 25 fps.
TEST_F(TimelineViewMapping, CurrentTimeSnapsToFramesAndStaysOnTheComposition)
{
    // The last frame starts one frame before the end: 10 − 0.04.
    EXPECT_DOUBLE_EQ(controller->lastFrameTime(), 9.96);
    EXPECT_DOUBLE_EQ(controller->frameDuration(), 0.04);
    const struct
    {
        double asked;
        double stored;
    } cases[] = {{20.0, 9.96}, {-1.0, 0.0}, {1.019, 1.0}, {1.021, 1.04}, {9.97, 9.96}};
    for (const auto& c : cases) {
        controller->setCurrentTime(c.asked);
        // The snapped time must reach both the selection's copy for the composition and the
        // controller's own copy.
        EXPECT_NEAR(selection().currentTime(sample.mainComp), c.stored, 1e-9) << c.asked;
        EXPECT_NEAR(controller->currentTime(), c.stored, 1e-9) << c.asked;
    }
}

TEST_F(TimelineViewMapping, AHundredthOfASecondCountsAsOneFrame)
{
    model::CompSettings settings;
    settings.name = QStringLiteral("Blip");
    settings.frameRate = {25, 1};
    // Shorter than one frame at 25 fps, so the duration is rounded up to a whole frame.
    settings.duration = 0.01;
    const model::Id blip = project().newComposition(settings);
    ASSERT_NE(blip, 0);
    controller->openComp(blip);
    ASSERT_EQ(controller->compId(), blip);
    EXPECT_DOUBLE_EQ(controller->compDuration(), 0.04);
    EXPECT_DOUBLE_EQ(controller->lastFrameTime(), 0.0);
}

TEST_F(TimelineViewMapping, ZoomIsClampedBetweenFitAndEightyPixelsPerFrame)
{
    controller->setViewportSize(1000, 300);
    QSignalSpy viewChanged(controller.get(), &ui::TimelineController::viewChanged);
    const double fit = controller->fitPixelsPerSecond();
    // A 1000-pixel viewport showing a 10 s composition gives 100 pixels per second.
    EXPECT_DOUBLE_EQ(fit, 100.0);
    const struct
    {
        double asked;
        double stored;
    } cases[] = {{1e9, 2000.0}, {0.0, 0.0}, {fit * 1.00005, 0.0}, {fit * 3, fit * 3}, {-5.0, 0.0}};
    for (const auto& c : cases) {
        controller->setZoom(c.asked, 0.0);
        EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, c.stored) << c.asked;
    }
    // There is one signal per call, including the call whose stored zoom stays at 0.
    EXPECT_EQ(viewChanged.size(), int(std::size(cases)));
    EXPECT_DOUBLE_EQ(controller->maxPixelsPerSecond(), 2000.0);
}

TEST_F(TimelineViewMapping, ZoomKeepsTheAnchorOrCentresAnOffscreenCurrentTime)
{
    controller->setViewportSize(1000, 300);
    // An anchor in the view stays under the pointer.
    controller->setZoom(400.0, 250.0);
    EXPECT_NEAR(controller->xToTime(250.0), 2.5, 1e-9);
    controller->setZoom(800.0, 250.0);
    EXPECT_NEAR(controller->xToTime(250.0), 2.5, 1e-9);
    // The current time, scrolled out of view, lands in the middle.
    controller->setCurrentTime(8.0);
    // Confirms the precondition: at 800 px/s the view spans only 1.25 s, so 8 s is off screen.
    ASSERT_LT(controller->viewState().scrollTime + 1000.0 / 800.0, 8.0);
    // An anchor of −1 means no pointer anchor, so an off-screen current time is centred. At 1000
    // px/s this gives scroll 7.5.
    controller->setZoom(1000.0, -1.0);
    EXPECT_NEAR(controller->timeToX(8.0), 500.0, 1e-6);
}

TEST_F(TimelineViewMapping, FrameZoomTogglesBackToWhereItCameFrom)
{
    controller->setViewportSize(1000, 300);
    controller->toggleFrameZoom();
    // 16 pixels a frame × 25 fps = 400 pixels per second.
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), 400.0);
    controller->toggleFrameZoom();
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 0.0);

    // Already at 16 pixels per frame or more: back to the remembered zoom.
    controller->setZoom(300.0, 0.0);
    // At 300 px/s (12 pixels a frame) the toggle goes to 400 and remembers 300. At 1200 (48 pixels
    // a frame) the next toggle returns to 300.
    controller->toggleFrameZoom();
    controller->setZoom(1200.0, 0.0);
    controller->toggleFrameZoom();
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), 300.0);
}

TEST_F(TimelineViewMapping, ViewportResizesFollowFitAndReclampAnExplicitZoom)
{
    QSignalSpy viewChanged(controller.get(), &ui::TimelineController::viewChanged);
    // The width is raised to at least 16 and the height to at least 0. Repeating the same size
    // emits nothing, so the spy sees one signal.
    controller->setViewportSize(5, -3);
    EXPECT_EQ(controller->viewportWidth(), 16);
    EXPECT_EQ(controller->viewportHeight(), 0);
    controller->setViewportSize(5, -3);
    EXPECT_EQ(viewChanged.size(), 1);

    controller->setViewportSize(1000, 300);
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), 100.0);
    controller->setViewportSize(2000, 300);
    // While the zoom is at fit, the zoom follows the width: 2000 / 10 s = 200.
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), 200.0);

    controller->setZoom(500.0, 0.0);
    controller->setScrollTime(100.0);
    // At 500 px/s the 2000-pixel view spans 4 s, so the largest scroll is 10 − 4 = 6.
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, 6.0);
    controller->setViewportSize(4000, 300);
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 500.0);
    // The explicit zoom survives the resize. The view now spans 8 s, so the scroll is clamped to
    // 10 − 8 = 2.
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, 2.0);
    // A zoom below the new fit is raised to it and stored as that number.
    controller->setViewportSize(8000, 300);
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 800.0);
}

TEST_F(TimelineViewMapping, ScrollingStaysInRangeAndEnsureVisibleBringsTimesIn)
{
    controller->setViewportSize(1000, 300);
    controller->setZoom(500.0, 0.0);
    controller->setScrollTime(-4.0);
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, 0.0);
    controller->setScrollY(500);
    // Scroll Y is clamped to its maximum.
    EXPECT_EQ(controller->scrollY(), controller->maxScrollY());

    controller->ensureTimeVisible(5.0);
    // A time past the right edge is brought in to 2 pixels short of the edge, which at 500 px/s
    // puts the scroll at 3.004.
    EXPECT_NEAR(controller->timeToX(5.0), 998.0, 1e-6);
    controller->ensureTimeVisible(1.0);
    // A time left of the view is placed at the left edge, so the scroll becomes 1.
    EXPECT_NEAR(controller->timeToX(1.0), 0.0, 1e-6);
    const double before = controller->viewState().scrollTime;
    controller->ensureTimeVisible(1.5);
    // 1.5 s is already visible (x = 250), so ensureTimeVisible leaves the scroll alone.
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, before);
}

TEST_F(TimelineViewMapping, WithoutACompositionTheDefaultsHoldAndNothingMoves)
{
    selection().setActiveComp(0);
    ASSERT_EQ(controller->compId(), 0);
    // With no composition the controller reports a 10 s duration at 30 fps.
    EXPECT_DOUBLE_EQ(controller->compDuration(), 10.0);
    EXPECT_DOUBLE_EQ(controller->frameDuration(), 1.0 / 30.0);
    controller->setZoom(500.0, 0.0);
    controller->setScrollTime(2.0);
    controller->setCurrentTime(3.0);
    // The zoom, scroll and current-time setters are ignored without a composition.
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 0.0);
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, 0.0);
    EXPECT_DOUBLE_EQ(controller->currentTime(), 0.0);
}

TEST_F(TimelineViewMapping, ViewStatesLiveWithTheirTabs)
{
    controller->setViewportSize(1000, 300);
    controller->setZoom(500.0, 0.0);
    controller->openComp(sample.precompItem);
    // The precomposition gets its own fresh view state at fit.
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 0.0);
    controller->openComp(sample.mainComp);
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 500.0);
    controller->closeTab(sample.mainComp);
    controller->openComp(sample.mainComp);
    // Closing the tab discards its view state, so reopening starts at fit again.
    EXPECT_DOUBLE_EQ(controller->viewState().pixelsPerSecond, 0.0);
}

} // namespace
} // namespace timeline_view_mapping_test
