// The viewer panel: its action table, the states updateActions keeps, snapshots held by key and Save Frame As.
#include "viewer_widget_fixture.h"
#include "support/wait_conditions.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/render_queue.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_panel.h"
#include "ui/viewer/viewer_scene.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace viewer_panel_test {
namespace {

using qv::model::Id;
using qv::ui::ViewerPanel;

// Replaces the base fixture's viewer with the one inside a ViewerPanel, and routes that viewer's
// requests into the same requests list that the base helpers answer.
class ViewerPanelTest : public qv::test::ViewerWidgetTest
{
protected:
    void SetUp() override
    {
        ViewerWidgetTest::SetUp();
        // The panel brings its own viewer.
        viewer.reset();
        panel = std::make_unique<ViewerPanel>(&settings);
        shown()->resize(800, 520);
        // Without this sink the panel's viewer would send its requests somewhere the test cannot
        // answer them.
        shown()->requestSink = [this](const qv::services::ViewRequest& request) { requests.append(request); };
        shown()->show();
    }

    void TearDown() override
    {
        // The panel is destroyed before the base teardown runs.
        panel.reset();
        ViewerWidgetTest::TearDown();
    }

    qv::ui::ViewerWidget* shown() const { return panel->viewerWidget(); }

    // Takes an action id without the "viewer." prefix that the object names carry. A missing id
    // fails the test with that id and returns null.
    QAction* act(const char* id) const
    {
        QAction* action = panel->action(QString::fromLatin1(id));
        EXPECT_TRUE(action) << id;
        return action;
    }

    // Bound, with the answer to its first request on the canvas.
    void showFrame(const QColor& color = Qt::green)
    {
        // Binds the panel, answers its newest request with a frame of one colour, and requires
        // that the canvas now holds a picture.
        panel->setContext(context);
        settle();
        ASSERT_FALSE(requests.isEmpty());
        deliver(answer(requests.last(), color));
        ASSERT_TRUE(shown()->canvas()->hasImage());
    }

    void releaseKey(Qt::Key key, bool autoRepeat)
    {
        // The autoRepeat flag separates the repeats of a held key from its real release.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(shown(), &release);
    }

    qv::ui::ToolSettings settings;
    std::unique_ptr<ViewerPanel> panel;
};

TEST_F(ViewerPanelTest, TheTableIsBuiltOnceInItsOrderOnTheFirstContext)
{
    // Before any context the panel has no menu items and no actions.
    EXPECT_TRUE(panel->menuItems().isEmpty());
    EXPECT_EQ(panel->action(QStringLiteral("zoomIn")), nullptr);

    panel->setContext(context);
    const QList<qv::ui::PanelMenuItem> items = panel->menuItems();
    // 69 entries, of which 6 are separators. This matches the 63 QAction children counted at the
    // end.
    ASSERT_EQ(items.size(), 69);
    ASSERT_TRUE(items.first().action && items.last().action);
    EXPECT_EQ(items.first().action->objectName(), QStringLiteral("viewer.zoomIn"));
    EXPECT_EQ(items.last().action->objectName(), QStringLiteral("viewer.saveFrame"));
    EXPECT_EQ(items.last().menu, QStringLiteral("Composition"));
    EXPECT_EQ(items.last().submenu, QStringLiteral("Save Frame As"));

    // Each separator follows the action named here.
    QStringList before;
    // Starting at 1 and reading item i-1 as an action relies on no separator coming first and no
    // two separators being adjacent.
    for (int i = 1; i < items.size(); ++i) {
        if (!items[i].action)
            before << items[i - 1].action->objectName();
    }
    EXPECT_EQ(before, (QStringList{"viewer.zoomFitUpTo100", "viewer.layerControls", "viewer.takeSnapshot4",
                                   "viewer.centerAnchorPoint", "viewer.fitToCompHeight", "viewer.resetTransform"}));

    // Spot checks of what the table generates.
    EXPECT_EQ(act("nudgeDown10")->text(), QStringLiteral("Nudge Down by 10"));
    // The nudge by 10 uses Shift with the arrow; taking a snapshot uses Shift with the function
    // key that shows it.
    EXPECT_EQ(act("nudgeDown10")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Down));
    EXPECT_EQ(act("takeSnapshot2")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
    EXPECT_EQ(act("showSnapshot4")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_FALSE(act("showSnapshot1")->autoRepeat());
    EXPECT_EQ(act("zoomFitUpTo100")->shortcutContext(), Qt::WindowShortcut);

    // A second context builds nothing new: the first action is the same object and the child count
    // stays at 63.
    panel->setContext(context);
    const QList<qv::ui::PanelMenuItem> again = panel->menuItems();
    ASSERT_EQ(again.size(), 69);
    EXPECT_EQ(again.first().action, items.first().action);
    EXPECT_EQ(panel->findChildren<QAction*>().size(), 63);
}

TEST_F(ViewerPanelTest, ChoosingTheShownChannelAgainReturnsToRgb)
{
    panel->setContext(context);
    EXPECT_EQ(act("channelGreen")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_2));

    // Green is channel 2 and RGB is channel 0; triggering the shown channel again switches back to
    // RGB.
    act("channelGreen")->trigger();
    EXPECT_EQ(shown()->scene()->channel, 2);
    EXPECT_TRUE(act("channelGreen")->isChecked());

    act("channelGreen")->trigger();
    EXPECT_EQ(shown()->scene()->channel, 0);
    EXPECT_TRUE(act("channelRGB")->isChecked());
    EXPECT_FALSE(act("channelGreen")->isChecked());
}

TEST_F(ViewerPanelTest, ChoosingTheCurrentResolutionKeepsItChecked)
{
    panel->setContext(context);
    // Half resolution is stored as 2; triggering it again must leave it checked rather than
    // toggled off.
    act("resolutionHalf")->trigger();
    ASSERT_EQ(shown()->scene()->resolution, 2);
    act("resolutionHalf")->trigger();
    EXPECT_TRUE(act("resolutionHalf")->isChecked());
    EXPECT_FALSE(act("resolutionAuto")->isChecked());
}

TEST_F(ViewerPanelTest, ThePenActionLeavesAVertexModeOnlyWhenInOne)
{
    panel->setContext(context);
    QSignalSpy modes(&settings, &qv::ui::ToolSettings::penModeChanged);

    // The first penModeChanged comes from this call and the second from the pen action resetting
    // the mode to 0. Returning to the pen later, with the mode already 0, emits nothing.
    settings.setPenMode(1);
    act("toolPen")->trigger();
    EXPECT_EQ(uiState.toolId(), QStringLiteral("pen"));
    EXPECT_EQ(settings.penMode, 0);
    EXPECT_EQ(modes.size(), 2);
    EXPECT_TRUE(act("toolPen")->isChecked());

    act("toolHand")->trigger();
    act("toolPen")->trigger();
    EXPECT_EQ(modes.size(), 2);

    // The current tool chosen again stays checked.
    act("toolPen")->trigger();
    EXPECT_TRUE(act("toolPen")->isChecked());
}

TEST_F(ViewerPanelTest, AFootageItemDisablesTheCompositionOnlyActions)
{
    qv::model::Guide guide;
    // A guide is set so that Clear Guides starts out enabled and its disabling below means
    // something.
    ASSERT_TRUE(session.project()->setGuides(comp, {guide}));
    panel->setContext(context);
    EXPECT_TRUE(act("clearGuides")->isEnabled());
    EXPECT_TRUE(act("saveFrame")->isEnabled());
    EXPECT_TRUE(act("regionOfInterest")->isEnabled());

    qv::model::ItemFootage footage;
    footage.path = QStringLiteral("/footage/logo.png");
    footage.width = 64;
    footage.height = 64;
    footage.hasVideo = true;
    const Id item = session.project()->importFootage(footage, QStringLiteral("logo.png"));
    // In a footage viewer the composition-only actions are disabled, while zooming stays
    // available.
    ASSERT_TRUE(panel->openFootageViewer(item));

    EXPECT_FALSE(act("saveFrame")->isEnabled());
    EXPECT_FALSE(act("regionOfInterest")->isEnabled());
    EXPECT_FALSE(act("clearGuides")->isEnabled());
    EXPECT_TRUE(act("zoomIn")->isEnabled());
    EXPECT_TRUE(act("zoomFitUpTo100")->isEnabled());
}

TEST_F(ViewerPanelTest, OpeningAViewerRaisesThePanelOnlyWhenTheViewerTookIt)
{
    panel->setContext(context);
    const Id other = addComposition(QStringLiteral("Other"));
    const Id foreign = addNullLayer(other);

    // A layer of another composition is refused, and so is comp, which is not footage. A refused
    // open raises no panel.
    EXPECT_FALSE(panel->openLayerViewer(foreign));
    EXPECT_FALSE(panel->openFootageViewer(comp));
    EXPECT_TRUE(recorded.panels.isEmpty());

    EXPECT_TRUE(panel->openLayerViewer(solid));
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("viewer")});
}

TEST_F(ViewerPanelTest, LayerCommandsAreAvailableOnlyWithEditableLayers)
{
    panel->setContext(context);
    session.selection()->setLayers({});
    EXPECT_FALSE(act("fitToComp")->isEnabled());
    session.selection()->setLayers({solid});
    EXPECT_TRUE(act("fitToComp")->isEnabled());
    EXPECT_TRUE(act("resetTransform")->isEnabled());
    ASSERT_TRUE(session.project()->setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    // The action state follows the lock only after the change is processed, so the check polls.
    QV_WAIT_TRUE(!act("fitToComp")->isEnabled());
}

// The mask and shape path actions answer for the path overlay's selection and act through it.
TEST_F(ViewerPanelTest, PathActionsFollowTheSelectedMask)
{
    // A closed four-point rectangle on the solid, used as the mask.
    const Id mask = session.project()->addMaskFromPath(
        comp, solid, qv::model::PathShape::fromPoints({{100, 50}, {300, 50}, {300, 150}, {100, 150}}, true),
        QString(), qv::model::MaskModeAdd);
    ASSERT_NE(mask, 0);
    showFrame();
    // With nothing selected, the path actions are disabled.
    EXPECT_FALSE(act("pathClosed")->isEnabled());
    EXPECT_FALSE(act("setFirstVertex")->isEnabled());

    session.selection()->setLayers({solid});
    session.selection()->setMasks({qv::model::MaskRef{solid, mask}});
    // Selection changes alone do not refresh the actions; updateActions is called to pick them up.
    session.selection()->setPathVertices({qv::model::MaskVertexRef{solid, mask, 2, true}});
    panel->updateActions();
    ASSERT_TRUE(act("pathClosed")->isEnabled());
    EXPECT_TRUE(act("pathClosed")->isChecked());
    ASSERT_TRUE(act("setFirstVertex")->isEnabled());
    EXPECT_TRUE(act("freeTransformPoints")->isEnabled());

    act("setFirstVertex")->trigger();
    EXPECT_EQ(session.project()->undoText(), QStringLiteral("Set First Vertex"));
    // Triggering the checked Closed action opens the path. Its undo text shows that it ran through
    // the overlay.
    act("pathClosed")->trigger();
    EXPECT_EQ(session.project()->undoText(), QStringLiteral("Open Path"));
    panel->updateActions();
    EXPECT_FALSE(act("pathClosed")->isChecked());
    EXPECT_FALSE(act("setFirstVertex")->isEnabled()) << "an open path keeps its first vertex";
}

// --- Snapshots

TEST_F(ViewerPanelTest, AHeldShowKeyShowsTheSnapshotUntilItIsReleased)
{
    showFrame();
    EXPECT_FALSE(act("showSnapshot2")->isEnabled());

    // Slots count from 0 while the action names count from 1, so Take Snapshot 2 fills slot 1.
    act("takeSnapshot2")->trigger();
    ASSERT_TRUE(shown()->hasSnapshot(1));
    EXPECT_TRUE(act("showSnapshot2")->isEnabled());
    EXPECT_TRUE(recorded.statuses.contains(QStringLiteral("Snapshot 2 taken")));

    act("showSnapshot2")->trigger();
    EXPECT_EQ(shown()->shownSnapshot(), 1);
    EXPECT_TRUE(shown()->statusText().startsWith(QStringLiteral("Snapshot 2")));

    // The repeats of a held key change nothing; the real release ends the showing.
    releaseKey(Qt::Key_F6, true);
    EXPECT_EQ(shown()->shownSnapshot(), 1);
    releaseKey(Qt::Key_F5, false);
    EXPECT_EQ(shown()->shownSnapshot(), 1);
    releaseKey(Qt::Key_F6, false);
    EXPECT_EQ(shown()->shownSnapshot(), -1);
    EXPECT_FALSE(act("showSnapshot2")->isChecked());
    EXPECT_FALSE(shown()->statusText().startsWith(QStringLiteral("Snapshot")));
}

TEST_F(ViewerPanelTest, ASnapshotKeepsTheChannelItWasTakenWith)
{
    // A half-transparent green frame viewed through the alpha channel appears as grey of about
    // 128.
    showFrame(QColor(0, 255, 0, 128));
    act("channelAlpha")->trigger();
    act("takeSnapshot1")->trigger();
    // Switching back to RGB before showing the snapshot proves that the snapshot kept the alpha
    // view.
    act("channelRGB")->trigger();
    act("showSnapshot1")->trigger();

    const QImage& picture = shown()->canvas()->image();
    const QColor pixel = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_NEAR(pixel.red(), 128, 2);
    EXPECT_EQ(pixel.red(), pixel.green());
    EXPECT_EQ(pixel.green(), pixel.blue());
}

TEST_F(ViewerPanelTest, ARegionSnapshotIsShownOverItsRegionOnly)
{
    panel->setContext(context);
    settle();
    ASSERT_FALSE(requests.isEmpty());
    qv::services::ViewFrame frame = answer(requests.last());
    // In 1920x1080 this region covers x 480..1440 and y 270..810, which is normalized (0.25, 0.25,
    // 0.5, 0.5).
    frame.region = QRect(480, 270, 960, 540);
    // The viewer keeps only frames that match what it asks; a region frame comes with a region request.
    shown()->scene()->roi = frame.region;
    shown()->scene()->roiEnabled = true;
    shown()->scheduleFrame();
    settle();
    frame = answer(requests.last());
    ASSERT_EQ(frame.region, QRect(480, 270, 960, 540));
    deliver(frame);
    const QRectF live = shown()->canvas()->sourceRect();
    ASSERT_EQ(live, QRectF(0.25, 0.25, 0.5, 0.5));

    act("takeSnapshot1")->trigger();
    act("showSnapshot1")->trigger();
    ASSERT_EQ(shown()->shownSnapshot(), 0);
    // The snapshot is drawn over the same part of the canvas as the live region frame.
    EXPECT_EQ(shown()->canvas()->sourceRect(), live);
}

TEST_F(ViewerPanelTest, OpeningAProjectEmptiesTheSlots)
{
    showFrame();
    act("takeSnapshot1")->trigger();
    act("takeSnapshot4")->trigger();
    act("showSnapshot4")->trigger();
    ASSERT_EQ(shown()->shownSnapshot(), 3);

    // The emitted projectOpened signal empties all four slots, ends the showing, and disables the
    // show actions.
    emit session.projectOpened();

    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(shown()->hasSnapshot(slot)) << slot;
    EXPECT_EQ(shown()->shownSnapshot(), -1);
    EXPECT_FALSE(act("showSnapshot1")->isEnabled());
    EXPECT_FALSE(act("showSnapshot4")->isChecked());
}

// --- Save Frame As

class SaveFrameTest : public ViewerPanelTest
{
protected:
    void atFrame(int frame)
    {
        const qv::model::FrameRate rate = session.project()->snapshot().compositionById(comp)->frameRate;
        // Turns a frame number into seconds: frame × denominator / numerator. For example, frame
        // 42 at 30000/1001 gives 42042 / 30000 = 1.4014.
        session.selection()->setCurrentTime(comp, double(frame) * rate.denominator / rate.numerator);
    }

    // The folder and file name the dialog was offered.
    QStringList proposed(const qv::test::ScriptedDialogs& dialogs) const
    {
        // Each fileChoices entry holds the dialog kind, its title and the proposed path, at
        // indexes 0, 1 and 2.
        EXPECT_EQ(dialogs.fileChoices.size(), 1);
        if (dialogs.fileChoices.isEmpty())
            return {};
        const QFileInfo info(dialogs.fileChoices.first().value(2));
        return {info.absolutePath(), info.fileName()};
    }
};

TEST_F(SaveFrameTest, AnUnsavedProjectProposesPicturesOrHomeWithTheCompositionsNameAndFrame)
{
    panel->setContext(context);
    atFrame(42);
    qv::test::ScriptedDialogs dialogs;
    act("saveFrame")->trigger();

    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The same fallback the panel is expected to use: the pictures folder if it exists, otherwise
    // the home folder.
    const QString folder = QDir(pictures).exists() ? pictures : QDir::homePath();
    // The proposed name is the composition's name followed by the frame number in parentheses.
    EXPECT_EQ(proposed(dialogs), (QStringList{QDir(folder).absolutePath(), QStringLiteral("Comp 1 (42).png")}));
    EXPECT_EQ(dialogs.fileChoices.first().value(0), QStringLiteral("save"));
    EXPECT_EQ(dialogs.fileChoices.first().value(1), QStringLiteral("Save Frame As"));
}

TEST_F(SaveFrameTest, ANameFromTheProjectStaysOneFileInTheProposedFolder)
{
    struct Case
    {
        QString name;
        QString file;
    };
    // A slash, a tab, or a name made only of dots becomes "_", so the name stays one file inside
    // the proposed folder.
    const QList<Case> cases = {
        {QStringLiteral("a/b"), QStringLiteral("a_b (42).png")},
        {QStringLiteral(".."), QStringLiteral("_ (42).png")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here (42).png")},
    };
    panel->setContext(context);
    atFrame(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(session.project()->setItemName(comp, c.name));
        qv::test::ScriptedDialogs dialogs;
        act("saveFrame")->trigger();
        EXPECT_EQ(proposed(dialogs).value(1), c.file);
    }
}

TEST_F(SaveFrameTest, ASavedProjectProposesItsFolderAndTheChosenFileIsWritten)
{
    const QString folder = environment.root() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Once the project is saved, its folder becomes the one proposed.
    ASSERT_TRUE(session.saveAs(folder + QStringLiteral("/show.qvfy")).ok());
    panel->setContext(context);
    atFrame(3);

    const QString target = folder + QStringLiteral("/still.png");
    qv::test::ScriptedDialogs dialogs;
    dialogs.choosePaths({target});
    act("saveFrame")->trigger();
    EXPECT_EQ(proposed(dialogs), (QStringList{QDir(folder).absolutePath(), QStringLiteral("Comp 1 (3).png")}));

    // The still is written in the background; the test waits up to 20 s for the Saved status.
    QV_WAIT_TRUE_WITHIN(!recorded.statuses.isEmpty() && recorded.statuses.last().startsWith("Saved"), 20000);
    EXPECT_EQ(recorded.statuses.last(), QStringLiteral("Saved ") + QDir::toNativeSeparators(target));
    // The written image has the full 1920x1080 composition size.
    EXPECT_EQ(QImage(target).size(), QSize(1920, 1080));
}

TEST_F(SaveFrameTest, ARefusedSaveShowsTheQueuesMessage)
{
    const QString folderNamedLikeAFile = environment.root() + QStringLiteral("/taken.png");
    // A folder takes the chosen path, so the queue refuses it and its message is shown as the
    // status.
    ASSERT_TRUE(QDir().mkpath(folderNamedLikeAFile));
    panel->setContext(context);
    qv::test::ScriptedDialogs dialogs;
    dialogs.choosePaths({folderNamedLikeAFile});
    act("saveFrame")->trigger();

    ASSERT_FALSE(recorded.statuses.isEmpty());
    EXPECT_TRUE(recorded.statuses.last().contains(QStringLiteral("not a regular file")))
        << recorded.statuses.last().toStdString();
}

TEST_F(SaveFrameTest, ACancelledDialogSavesNothing)
{
    panel->setContext(context);
    qv::test::ScriptedDialogs dialogs;
    // With no path scripted the dialog returns empty, and no status follows.
    act("saveFrame")->trigger();
    EXPECT_EQ(dialogs.fileChoices.size(), 1);
    EXPECT_TRUE(recorded.statuses.isEmpty());
}

} // namespace
} // namespace viewer_panel_test
