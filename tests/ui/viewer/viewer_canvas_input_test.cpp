// The viewer canvas's input: keys claimed from the window's shortcuts, project items and effects dropped on the
// picture, and the pixel under the pointer published to the window's info hub.
#include "viewer_widget_fixture.h"

#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_info_hub.h"
#include "ui/viewer/viewer_scene.h"

#include <QAction>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace viewer_canvas_input_test {
namespace {

using qv::model::Id;
using qv::ui::ViewerInfoHub;

// Fixture that makes the window the context's host, so the viewer's window shortcuts and its info
// hub both hang off one QMainWindow, and that collects every status message the viewer shows.
class ViewerCanvasInputTest : public qv::test::ViewerWidgetTest
{
protected:
    // The base setup runs first so the context exists before its host and status callback are
    // replaced. Clearing messages lets each test count only the statuses it caused.
    void SetUp() override
    {
        ViewerWidgetTest::SetUp();
        context.host = &window;
        messages.clear();
        // The effect test counts these lines to tell a refusal that is reported from one that
        // stays silent.
        context.showStatus = [this](const QString& text) { messages.append(text); };
    }

    // Dereferences the session's project without a check; every test relies on the base fixture
    // having created one.
    qv::model::Project& project() { return *session.project(); }

    // Looks comp up in the project's current snapshot on every call, so each read reflects the
    // edits made since the last one.
    const qv::model::Composition& composition() const
    {
        return *session.project()->snapshot().compositionById(comp);
    }

    // Evaluates the layer's transform position at time 0, the value that the nudge and drop checks
    // compare.
    QPointF position(Id layer) const
    {
        return qv::model::propertyValueAtTime(session.project()->snapshot().layerById(comp, layer)->transform,
                                              u"position", 0.0)
            .toPointF();
    }

    // Parent of the QActions the key test adds, and the host under which the pixel test finds the
    // info hub.
    QMainWindow window;
    // Passed as a drag's source. The refusal test passes null instead, which marks a drag coming
    // from another program.
    QObject dragSource;
    QStringList messages;
};

// --- Keys

TEST_F(ViewerCanvasInputTest, ArrowsGoToTheOverlaysOnlyWithSomethingToNudge)
{
    // The viewer must sit inside the window so that the window's shortcuts compete with the canvas
    // for the arrow and Escape keys.
    window.setCentralWidget(viewer.get());
    auto* right = new QAction(QStringLiteral("Right"), &window);
    right->setShortcut(QKeySequence(Qt::Key_Right));
    auto* escape = new QAction(QStringLiteral("Escape"), &window);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    window.addAction(right);
    window.addAction(escape);
    QSignalSpy rightFired(right, &QAction::triggered);
    QSignalSpy escapeFired(escape, &QAction::triggered);
    // The key checks below use the selection tool, where arrows nudge the selected layers.
    uiState.setToolId(qv::ui::ToolIds::selection);
    showPicture();
    window.resize(900, 620);
    window.show();
    window.activateWindow();
    // Key clicks only reach the canvas and the window's shortcuts once the window is really
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    viewer->canvas()->setFocus();

    // With a layer selected the canvas claims Right: Shift+Right moves the layer by 10 along x,
    // adds one Nudge undo step, and the shortcut never fires.
    session.selection()->setLayers({solid});
    const QPointF before = position(solid);
    QTest::keyClick(viewer->canvas(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(rightFired.count(), 0);
    EXPECT_EQ(position(solid), before + QPointF(10, 0));
    EXPECT_EQ(project().undoText(), QStringLiteral("Nudge"));

    // With nothing selected there is nothing to nudge, so the key falls through to the window's
    // shortcut, and the layer stays where the first nudge left it.
    session.selection()->setLayers({});
    QTest::keyClick(viewer->canvas(), Qt::Key_Right);
    EXPECT_EQ(rightFired.count(), 1);
    EXPECT_EQ(position(solid), before + QPointF(10, 0));

    // A drag of the layer under way keeps Escape for itself.
    session.selection()->setLayers({solid});
    // A press at the picture's centre over the selected solid, followed by a move, starts a layer
    // drag. While it runs, Escape stays with the canvas; after the release, the next Escape
    // reaches the shortcut.
    const QPointF centre = viewer->canvas()->mapFromNormalized(QPointF(0.5, 0.5));
    QTest::mousePress(viewer->canvas(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::mouseMove(viewer->canvas(), (centre + QPointF(30, 10)).toPoint());
    QTest::keyClick(viewer->canvas(), Qt::Key_Escape);
    EXPECT_EQ(escapeFired.count(), 0);
    QTest::mouseRelease(viewer->canvas(), Qt::LeftButton, Qt::NoModifier, (centre + QPointF(30, 10)).toPoint());
    QTest::keyClick(viewer->canvas(), Qt::Key_Escape);
    EXPECT_EQ(escapeFired.count(), 1);
    // Takes the viewer back out of the window, so the window does not delete a widget that the
    // fixture still holds.
    window.takeCentralWidget();
}

// --- Drops

TEST_F(ViewerCanvasInputTest, DroppedItemsBecomeSelectedLayersInOneStep)
{
    showPicture();
    const Id first = project().newSolid(QStringLiteral("First"), QSize(100, 100), Qt::blue);
    const Id second = project().newSolid(QStringLiteral("Second"), QSize(100, 100), Qt::yellow);
    // The id list mixes a space, a non-number and a zero in with the two real ids. Only the two
    // real ids become layers, as the count of three below shows.
    QMimeData data;
    data.setData(QLatin1String(qv::ui::itemIdsMimeType),
                 QStringLiteral("%1, %2,x,0").arg(first).arg(second).toLatin1());
    const QPointF point = viewer->canvas()->mapFromNormalized(QPointF(0.25, 0.5));
    // History length before the drop; the check after it proves that all the new layers came from
    // a single undo entry.
    const int entries = project().historyLabels().size();

    EXPECT_TRUE(viewer->acceptsDrag(&data, &dragSource));
    ASSERT_TRUE(viewer->handleDrop(&data, &dragSource, point));

    ASSERT_EQ(project().historyLabels().size(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Layers"));
    const qv::model::Composition& c = composition();
    // The fixture's solid plus the two dropped items. The item listed last ends up at index 0 and
    // the first at index 1, while the selection keeps the order in which the items were listed.
    ASSERT_EQ(c.layers.size(), 3);
    EXPECT_EQ(c.layers[0]->source, second);
    EXPECT_EQ(c.layers[1]->source, first);
    EXPECT_EQ(session.selection()->layers(), (QList<Id>{c.layers[1]->id, c.layers[0]->id}));
    // The top dropped layer is positioned at the composition point that the scene maps from the
    // drop point.
    const QPointF target = viewer->scene()->widgetToComp(point);
    EXPECT_NEAR(position(c.layers[0]->id).x(), target.x(), 1e-6);
    EXPECT_NEAR(position(c.layers[0]->id).y(), target.y(), 1e-6);
}

TEST_F(ViewerCanvasInputTest, DragsAreRefusedWithoutSourceOrOnALayerViewer)
{
    showPicture();
    const Id item = project().newSolid(QStringLiteral("First"), QSize(100, 100), Qt::blue);
    QMimeData items;
    items.setData(QLatin1String(qv::ui::itemIdsMimeType), QByteArray::number(item));
    QMimeData effect;
    effect.setData(QLatin1String(qv::ui::effectMimeType), QByteArrayLiteral("fy.gaussianBlur"));

    // A drag from another program: nothing of it counts, through the real events too.
    EXPECT_FALSE(viewer->acceptsDrag(&items, nullptr));
    // The real drag enter and drop events must be refused too. The drop starts out unaccepted, so
    // only the canvas could accept it.
    const QPoint centre = viewer->canvas()->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &items, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer->canvas(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &items, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(viewer->canvas(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    // The composition still holds only the fixture's solid.
    EXPECT_EQ(composition().layers.size(), 1);

    // A layer viewer refuses item drops but still accepts effect drops, and dropItems there
    // returns no new layers.
    ASSERT_TRUE(viewer->openLayerViewer(solid));
    settle();
    EXPECT_FALSE(viewer->acceptsDrag(&items, &dragSource));
    EXPECT_TRUE(viewer->acceptsDrag(&effect, &dragSource));
    EXPECT_TRUE(viewer->dropItems({item}, QPointF(10, 10)).isEmpty());
}

TEST_F(ViewerCanvasInputTest, EffectsGoToTheLayerUnderThePointOrTheShownLayer)
{
    showPicture();
    const QPointF centre = viewer->canvas()->mapFromNormalized(QPointF(0.5, 0.5));
    // Normalized 1.5 lies beyond the picture, so no layer is under this point.
    const QPointF outside = viewer->canvas()->mapFromNormalized(QPointF(1.5, 1.5));

    EXPECT_EQ(viewer->dropEffect(QStringLiteral("fy.gaussianBlur"), outside), 0);
    // The selection is emptied first, so the check after the drop shows that the layer which took
    // the effect became selected.
    session.selection()->setLayers({});
    const Id onSolid = viewer->dropEffect(QStringLiteral("fy.gaussianBlur"), centre);
    EXPECT_NE(onSolid, 0);
    EXPECT_EQ(session.selection()->layers(), QList<Id>{solid});

    // An id the project does not know is reported with its refusal.
    EXPECT_EQ(viewer->dropEffect(QStringLiteral("fy.noSuchEffect"), centre), 0);
    // Exactly one status line: the one for the unknown id. The later refusals on the locked layer
    // add none.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages.first().isEmpty());

    ASSERT_TRUE(viewer->openLayerViewer(solid));
    settle();
    // In a layer viewer the shown layer takes the effect even when it is dropped outside the
    // picture. This second successful drop leaves the solid with two effects.
    EXPECT_NE(viewer->dropEffect(QStringLiteral("fy.gaussianBlur"), outside), 0);
    EXPECT_EQ(session.project()->snapshot().layerById(comp, solid)->effects.size(), 2);

    // A locked layer refuses effects in both the layer viewer and the composition viewer, and does
    // so silently.
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    EXPECT_EQ(viewer->dropEffect(QStringLiteral("fy.gaussianBlur"), centre), 0);
    viewer->showCompositionViewer();
    settle();
    EXPECT_EQ(viewer->dropEffect(QStringLiteral("fy.gaussianBlur"), centre), 0);
    EXPECT_EQ(messages.size(), 1);
}

// --- Pixel information

TEST_F(ViewerCanvasInputTest, PointerPublishesTheFramePixelAndClearsOnceOnLeaving)
{
    // Requests are recorded so that the test can answer the viewer's frame request by hand.
    recordRequests();
    viewer->setContext(context, nullptr);
    settle();
    ASSERT_FALSE(requests.isEmpty());
    // Half resolution, each pixel its own colour.
    qv::services::ViewFrame frame = answer(requests.last());
    // The frame is 960x540, half of the 1920x1080 positions the hub reports below.
    frame.image = QImage(960, 540, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 960; ++x)
            frame.image.setPixelColor(x, y, QColor(x % 256, y % 256, (x / 256) * 16 + y / 256));
    }
    deliver(frame);

    // A second viewer on the same context shares the window's hub; Leave sent to both viewers must
    // still clear the hub only once.
    qv::ui::ViewerWidget second;
    second.setContext(context, nullptr);
    ViewerInfoHub* hub = ViewerInfoHub::instance(&window);
    QSignalSpy cleared(hub, &ViewerInfoHub::pixelCleared);

    const QPointF normalized(0.3, 0.6);
    // At normalized (0.3, 0.6) the hub reports about (576, 648) in full-size coordinates. The
    // colour there comes from frame pixel (288, 324), because the frame is at half resolution.
    QTest::mouseMove(viewer->canvas(), viewer->canvas()->mapFromNormalized(normalized).toPoint());
    ASSERT_TRUE(hub->hasPixel());
    EXPECT_TRUE(hub->insidePicture());
    const QPointF p = hub->position();
    EXPECT_NEAR(p.x(), 1920 * 0.3, 3.0);
    EXPECT_NEAR(p.y(), 1080 * 0.6, 3.0);
    EXPECT_EQ(hub->color(), frame.image.pixelColor(int(p.x() / 2), int(p.y() / 2)));

    viewer->setZoomPercent(10);
    // At 10% zoom the picture shrinks, so widget point (3, 3) falls outside it. The hub then
    // reports an invalid colour and a negative x.
    QTest::mouseMove(viewer->canvas(), QPoint(3, 3));
    EXPECT_FALSE(hub->color().isValid());
    EXPECT_FALSE(hub->insidePicture());
    EXPECT_TRUE(hub->position().x() < 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewer->canvas(), &leave);
    QApplication::sendEvent(second.canvas(), &leave);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(hub->hasPixel());

    // The window may drop its hub first; the viewers then publish nothing.
    delete hub;
    // These calls must run without touching the deleted hub; they pass as long as nothing crashes.
    QTest::mouseMove(viewer->canvas(), viewer->canvas()->mapFromNormalized(normalized).toPoint());
    QApplication::sendEvent(viewer->canvas(), &leave);
}

} // namespace
} // namespace viewer_canvas_input_test
