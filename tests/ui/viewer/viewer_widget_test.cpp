/*
 * Tests ViewerWidget and ViewerCanvas. Checked behaviors: real rendering through the preview
 * engine, coalescing of edits into one request, and dropping any frame that does not answer the
 * outstanding request. Also checked: playback frames, status text formatting, the kind switch,
 * removal of overlays with the widget, canvas input defaults, and view tools taking presses before
 * layer picking. Most tests swap in a recording request sink and deliver hand-made frames through
 * the engine's frameReady signal, calling settle so the zero-interval request timer runs. Only
 * RealSessionShowsTheRedSolid renders through the engine.
 */
#include "viewer_widget_fixture.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/marker.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/view_request.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/segmented_control.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace viewer_widget_test {
namespace {

using qv::services::ViewFrame;
using qv::services::ViewRequest;
using qv::test::PaintCounter;
using qv::test::ViewerWidgetTest;
using qv::ui::ViewerWidget;

TEST_F(ViewerWidgetTest, RealSessionShowsTheRedSolid)
{
    // Before any context is set, the canvas shows the no-composition placeholder.
    EXPECT_EQ(viewer->canvas()->placeholderText(),
              QStringLiteral("No composition open.\nCreate one with Composition > New Composition, or double-click one "
                             "in the Project panel."));
    viewer->setContext(context, nullptr);
    ASSERT_NE(viewer->clientId(), 0u);
    // The real engine renders asynchronously, so the test polls for up to 15 s until the status
    // ends with a render time or "cached".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QString status = viewer->statusText();
            return !viewer->isWaiting() && (status.endsWith(QStringLiteral("ms")) || status.endsWith("cached"));
        },
        15000))
        << viewer->statusText().toStdString();
    const QColor centre = centrePixel();
    // Thresholds rather than exact values allow for small color changes in rendering.
    EXPECT_GT(centre.red(), 230);
    EXPECT_LT(centre.green(), 25);
    EXPECT_LT(centre.blue(), 25);
    EXPECT_EQ(viewer->frameSize(), QSize(1920, 1080));
    EXPECT_EQ(viewer->nameText(), QStringLiteral("Comp 1"));
    EXPECT_FALSE(viewer->timeText().isEmpty());
    EXPECT_FALSE(viewer->canvas()->isBusy());
}

TEST_F(ViewerWidgetTest, EditsInOneTurnMakeOneRequestAndOverlayChangesNone)
{
    recordRequests();
    viewer->setContext(context, nullptr);
    settle();
    ASSERT_EQ(requests.size(), 1);
    const ViewRequest first = requests.first();
    EXPECT_EQ(first.compId, comp);
    EXPECT_EQ(first.clientId, viewer->clientId());
    EXPECT_EQ(first.layerId, 0);
    // A null region means the whole frame is requested, not a region of interest.
    EXPECT_TRUE(first.roi.isNull());
    EXPECT_FALSE(first.draft);

    // Five edits in one event-loop turn coalesce into a single new request once the timer runs.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(
            session.project()->setValueAtTime({comp, solid, QStringLiteral("transform.opacity")}, 0.0, 50.0 + i));
    settle();
    EXPECT_EQ(requests.size(), 2);

    // What the overlays draw changes: a repaint, no new picture.
    PaintCounter counter;
    viewer->canvas()->installEventFilter(&counter);
    // Guides and composition markers change only what overlays draw, so each edit must cause a
    // repaint without a new request.
    const struct
    {
        const char* name;
        std::function<bool()> edit;
    } overlayEdits[] = {
        {"guides",
         [&] {
             return session.project()->setGuides(comp, {qv::model::Guide{1, 300.0}});
         }},
        {"marker",
         [&] {
             qv::model::Marker marker;
             marker.time = 1.0;
             return session.project()->addCompMarker(comp, marker);
         }},
    };
    for (const auto& c : overlayEdits) {
        SCOPED_TRACE(c.name);
        const int paints = counter.paints;
        ASSERT_TRUE(c.edit());
        // Waits for the paint count to rise, since the repaint is posted rather than done at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > paints; }, 5000));
        settle();
        EXPECT_EQ(requests.size(), 2);
    }
}

TEST_F(ViewerWidgetTest, FramesThatAnswerNothingAskedAreDropped)
{
    recordRequests();
    viewer->setContext(context, nullptr);
    settle();
    ASSERT_EQ(requests.size(), 1);
    // Built to answer the first request exactly; each case below changes one field of it.
    const ViewFrame good = answer(requests.last());

    const struct
    {
        const char* name;
        std::function<void(ViewFrame&)> spoil;
    } cases[] = {
        {"another viewer's client", [](ViewFrame& f) { f.clientId += 1; }},
        {"another composition", [](ViewFrame& f) { f.compId += 100; }},
        {"another frame", [](ViewFrame& f) { f.frame += 1; }},
        {"a layer alone", [&](ViewFrame& f) { f.layerId = solid; }},
        {"a region nobody asked for", [](ViewFrame& f) { f.region = QRect(0, 0, 100, 100); }},
        {"no picture", [](ViewFrame& f) { f.image = QImage(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrame frame = good;
        c.spoil(frame);
        deliver(frame);
        // A mismatched frame is dropped: the widget shows nothing and keeps waiting.
        EXPECT_TRUE(viewer->frame().isNull());
        EXPECT_TRUE(viewer->isWaiting());
    }

    // The user moved on before the frame came: it is no longer the one to show.
    session.selection()->setCurrentTime(comp, 2.0);
    deliver(good);
    EXPECT_TRUE(viewer->frame().isNull());
    settle();
    ASSERT_EQ(requests.size(), 2);
    deliver(answer(requests.last(), Qt::blue));
    EXPECT_FALSE(viewer->frame().isNull());
    EXPECT_FALSE(viewer->isWaiting());
    EXPECT_EQ(centrePixel(), QColor(Qt::blue));

    // The layer kind asks for its layer and takes nothing rendered for the composition.
    ASSERT_TRUE(viewer->openLayerViewer(solid));
    settle();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.last().layerId, solid);
    EXPECT_EQ(viewer->nameText(), QStringLiteral("Comp 1  \u203a  Red Solid"));
    ViewFrame composition = answer(requests.last(), Qt::yellow);
    // The layer viewer takes only frames for its layer, so a composition frame (layerId 0) is
    // ignored.
    composition.layerId = 0;
    deliver(composition);
    EXPECT_TRUE(viewer->isWaiting());
    deliver(answer(requests.last(), Qt::yellow));
    EXPECT_FALSE(viewer->isWaiting());
    EXPECT_EQ(centrePixel(), QColor(Qt::yellow));

    // With a region on, only frames of that region count, and they cover only its part of the canvas.
    viewer->showCompositionViewer();
    // The region is set on the scene and then switched on, which alone sends a new request
    // carrying it.
    viewer->scene()->roi = QRect(480, 270, 960, 540);
    viewer->setRegionOfInterest(true);
    settle();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.last().roi, QRect(480, 270, 960, 540));
    ViewFrame whole = answer(requests.last(), Qt::cyan);
    // A whole-frame answer does not match the region request and is dropped.
    whole.region = QRect();
    deliver(whole);
    EXPECT_TRUE(viewer->isWaiting());
    deliver(answer(requests.last(), Qt::cyan));
    EXPECT_FALSE(viewer->isWaiting());
    // The region is 480 to 1440 of 1920 in x and 270 to 810 of 1080 in y, giving the normalized
    // rectangle 0.25, 0.25, 0.5, 0.5.
    EXPECT_EQ(viewer->canvas()->sourceRect(), QRectF(0.25, 0.25, 0.5, 0.5));
}

TEST_F(ViewerWidgetTest, PlaybackFramesShowForAnyClientAndStoppingAsksOnce)
{
    recordRequests();
    qv::services::PreviewEngine* engine = session.previewEngine();
    engine->setAudioOutputFactory([] { return std::make_unique<qv::services::NullAudioOutput>(); });
    viewer->setContext(context, nullptr);
    settle();
    ASSERT_EQ(requests.size(), 1);

    qv::services::PlaybackOptions options;
    options.compId = comp;
    options.range = qv::services::PlaybackRangeEntireDuration;
    options.resolution = qv::services::ResolutionQuarter;
    options.mute = true;
    // The playback client id differs from the viewer's own, yet playback frames are still shown.
    options.clientId = viewer->clientId() + 41;
    engine->play(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->frame().isNull(); }, 15000));
    EXPECT_TRUE(viewer->statusText().endsWith(QStringLiteral(" fps"))) << viewer->statusText().toStdString();
    EXPECT_EQ(centrePixel().red(), 255);

    // Moving the time while playing asks for nothing: playback brings its own frames.
    session.selection()->setCurrentTime(comp, 3.0);
    settle();
    // Moving the time during playback sends no request.
    EXPECT_EQ(requests.size(), 1);

    engine->stop();
    settle();
    // Stopping playback sends exactly one request, and the fps status goes away.
    EXPECT_EQ(requests.size(), 2);
    EXPECT_FALSE(viewer->statusText().endsWith(QStringLiteral(" fps")));
}

TEST_F(ViewerWidgetTest, StatusTellsRenderTimeCacheAndPreliminaryFrames)
{
    recordRequests();
    viewer->setContext(context, nullptr);
    settle();
    ASSERT_EQ(requests.size(), 1);
    const ViewRequest request = requests.last();

    const struct
    {
        double renderMs;
        bool fromCache;
        QString status;
    } cases[] = {
        {4.26, false, QStringLiteral("Half  \u00b7  4.3 ms")},
        {37.6, false, QStringLiteral("Half  \u00b7  38 ms")},
        {9.96, false, QStringLiteral("Half  \u00b7  10.0 ms")},
        {12.0, true, QStringLiteral("Half  \u00b7  cached")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        ViewFrame frame = answer(request);
        frame.renderMs = c.renderMs;
        frame.fromCache = c.fromCache;
        deliver(frame);
        EXPECT_EQ(viewer->statusText(), c.status);
    }

    // A stand-in at a lower resolution spins until the final frame is in.
    viewer->scheduleFrame();
    settle();
    ASSERT_EQ(requests.size(), 2);
    ViewFrame preliminary = answer(requests.last());
    preliminary.preliminary = true;
    // Resolution 4 reads "Quarter"; a preliminary frame is shown but keeps the widget waiting and
    // the canvas busy.
    preliminary.resolution = 4;
    preliminary.renderMs = 2.0;
    deliver(preliminary);
    EXPECT_EQ(viewer->statusText(), QStringLiteral("preliminary  \u00b7  Quarter  \u00b7  2.0 ms"));
    EXPECT_TRUE(viewer->isWaiting());
    EXPECT_TRUE(viewer->canvas()->isBusy());
    ViewFrame final = answer(requests.last());
    // Resolution 1 reads "Full"; the final frame ends the wait and the busy state.
    final.resolution = 1;
    final.renderMs = 20.0;
    deliver(final);
    EXPECT_EQ(viewer->statusText(), QStringLiteral("Full  \u00b7  20 ms"));
    EXPECT_FALSE(viewer->canvas()->isBusy());
}

TEST_F(ViewerWidgetTest, KindSwitchFollowsKindsAndProjectOpenedDisablesLayerAndFootage)
{
    recordRequests();
    viewer->setContext(context, nullptr);
    settle();
    // The kind switch is found by its object name.
    auto* kinds = viewer->findChild<qv::ui::SegmentedControl*>(QStringLiteral("viewer.kind"));
    ASSERT_NE(kinds, nullptr);
    const auto click = [&](int segment) {
        QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->segmentRect(segment).center());
    };

    // Layer and Footage wait for something to show.
    click(1);
    EXPECT_EQ(viewer->scene()->viewerKind, 0);
    EXPECT_FALSE(viewer->openLayerViewer(solid + 1000));

    ASSERT_TRUE(viewer->openLayerViewer(solid));
    EXPECT_EQ(kinds->currentIndex(), 1);
    click(0);
    EXPECT_EQ(viewer->scene()->viewerKind, 0);
    EXPECT_EQ(kinds->currentIndex(), 0);
    // Once a layer has been opened, switching back to the layer segment restores that same layer.
    click(1);
    EXPECT_EQ(viewer->scene()->viewerKind, 1);
    EXPECT_EQ(viewer->scene()->viewerLayerId, solid);

    // Opening a project resets the viewer to the composition and disables the layer and footage
    // segments, so clicks on them change nothing.
    emit session.projectOpened();
    EXPECT_EQ(viewer->scene()->viewerKind, 0);
    EXPECT_EQ(kinds->currentIndex(), 0);
    click(1);
    click(2);
    EXPECT_EQ(viewer->scene()->viewerKind, 0);
    EXPECT_EQ(kinds->currentIndex(), 0);
}

// The widget's own overlays leave the canvas with it; the canvas outliving it holds none.
TEST_F(ViewerWidgetTest, OverlaysInInputOrderAndGoneWithTheWidget)
{
    qv::ui::ViewerCanvas* canvas = viewer->canvas();
    // The canvas holds nine overlays, eight of which come from the tools.
    ASSERT_EQ(canvas->overlays().size(), 9);
    ASSERT_EQ(viewer->toolOverlays().size(), 8);
    viewer->setContext(context, nullptr);
    // Reparented so that it outlives the widget.
    canvas->setParent(nullptr);
    std::unique_ptr<qv::ui::ViewerCanvas> kept(canvas);
    viewer.reset();
    EXPECT_TRUE(kept->overlays().isEmpty());
}

// Clicks belong to the tools and the image view's own zoom keys stay off; a claimed key beats the window's shortcuts.
TEST(ViewerCanvasTest, LeavesClicksAndZoomKeysToTheViewer)
{
    qv::ui::ViewerCanvas canvas;
    // The image view's click-to-zoom is off, while wheel zoom, strong focus and mouse tracking are
    // on.
    EXPECT_FALSE(canvas.toggleZoomOnClick());
    EXPECT_TRUE(canvas.zoomOnWheel());
    EXPECT_EQ(canvas.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(canvas.hasMouseTracking());

    QSignalSpy resized(&canvas, &qv::ui::ViewerCanvas::resized);
    canvas.resize(400, 300);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    EXPECT_GE(resized.size(), 1);
    QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    canvas.setImage(picture, QSize(800, 600));
    const double ratio = canvas.zoomRatio();
    // Neither the plus key nor a click changes zoom, so the view stays in fit mode.
    QTest::keyClick(&canvas, Qt::Key_Plus);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(canvas.zoomRatio(), ratio);
    EXPECT_EQ(canvas.zoomMode(), qv::ui::ImageView::Fit);

    // keyFilter claims only key A; a claimed ShortcutOverride is accepted, so the key goes to the
    // canvas instead of triggering window shortcuts.
    canvas.keyFilter = [](const QKeyEvent* event) { return event->key() == Qt::Key_A; };
    QKeyEvent claimed(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier);
    // Events start out ignored, so acceptance can only come from the canvas.
    claimed.ignore();
    QCoreApplication::sendEvent(&canvas, &claimed);
    EXPECT_TRUE(claimed.isAccepted());
    QKeyEvent passed(QEvent::ShortcutOverride, Qt::Key_B, Qt::NoModifier);
    passed.ignore();
    QCoreApplication::sendEvent(&canvas, &passed);
    EXPECT_FALSE(passed.isAccepted());
}

// The hand and zoom overlay sees every press first: a zoom click over a layer zooms without picking it, and a pending
// region is drawn over a layer with the selection tool without moving or selecting it.
TEST_F(ViewerWidgetTest, ViewToolsWinPressesOverLayerPicking)
{
    showPicture();
    qv::ui::ViewerCanvas* canvas = viewer->canvas();
    const QPointF centre(canvas->width() / 2.0, canvas->height() / 2.0);
    const double ratio = canvas->zoomRatio();
    // With the zoom tool, a click over the solid zooms in and selects nothing.
    uiState.setToolId(qv::ui::ToolIds::zoom);
    qv::test::press(canvas, centre);
    qv::test::release(canvas, centre);
    EXPECT_GT(canvas->zoomRatio(), ratio);
    EXPECT_TRUE(session.selection()->layers().isEmpty());

    uiState.setToolId(qv::ui::ToolIds::selection);
    const QString lastEdit = session.project()->undoText();
    // With a region pending, a drag with the selection tool draws the region and turns it on. It
    // neither selects nor moves the layer, which the unchanged undo text confirms.
    viewer->scene()->roiPending = true;
    qv::test::drag(canvas, {centre, centre + QPointF(40, 30), centre + QPointF(80, 60)});
    EXPECT_TRUE(viewer->scene()->roiEnabled);
    EXPECT_FALSE(viewer->scene()->roi.isEmpty());
    EXPECT_TRUE(session.selection()->layers().isEmpty());
    EXPECT_EQ(session.project()->undoText(), lastEdit);
}

} // namespace
} // namespace viewer_widget_test
