// The whole window: a composition opened from the Project panel is what the viewer shows, even when the viewer was
// showing a footage item.
#include "app/main_window.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/segmented_control.h"
#include "ui/panels/project_panel.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_panel.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include "support/main_window_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_conditions.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace open_composition_test {
namespace {

using namespace qv::ui;
using qv::model::Id;

// Fixture for the cases below. It makes two 64 by 36 compositions, "Edit" and "Titles", and
// imports a 16 by 9 still as "Plate". It makes "Edit" active before the window is shown, then
// finds the Project and viewer panels and the viewer's kind control that the test drives.
class OpenCompositionTest : public qv::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fatal failure in the base setup leaves no usable window, so the rest of this setup is
        // skipped instead of running without one.
        if (HasFatalFailure())
            return;
        // The footage file is written into this folder, so the folder has to exist first.
        ASSERT_TRUE(scratch.isValid());
        qv::model::Project* project = window->sessionObject()->project();
        qv::model::CompSettings settings;
        settings.size = QSize(64, 36);
        settings.name = QStringLiteral("Edit");
        edit = project->newComposition(settings, 0);
        settings.name = QStringLiteral("Titles");
        // The same settings are reused with only the name changed; an id of 0 means creation
        // failed, which the asserts below catch.
        titles = project->newComposition(settings, 0);
        ASSERT_NE(edit, 0);
        ASSERT_NE(titles, 0);

        const QString picturePath = scratch.filePath(QStringLiteral("plate.png"));
        // Its 16 by 9 size matches the width and height given in the footage record below.
        QImage picture(16, 9, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(picturePath));
        qv::model::ItemFootage record;
        record.kind = qv::model::FootageKindStill;
        record.path = picturePath;
        record.width = 16;
        record.height = 9;
        record.frameRate = {30, 1};
        record.hasVideo = true;
        // The import name, not the file name, is what the viewer's name text shows when the
        // footage is open.
        plate = project->importFootage(record, QStringLiteral("Plate"));
        ASSERT_NE(plate, 0);

        window->sessionObject()->selection()->setActiveComp(edit);
        window->show();
        // The clicks need real row geometry, which the tree only has once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        // Panels are found by id; qobject_cast gives null if the object is another type, and the
        // asserts below catch that.
        for (const PanelEntry& entry : window->registeredEntries()) {
            if (entry.panel->id() == QStringLiteral("project"))
                projectPanel = qobject_cast<ProjectPanel*>(entry.panel->object());
            else if (entry.panel->id() == QStringLiteral("viewer"))
                viewerPanel = qobject_cast<ViewerPanel*>(entry.panel->object());
        }
        ASSERT_TRUE(projectPanel);
        ASSERT_TRUE(viewerPanel);
        viewer = viewerPanel->viewerWidget();
        ASSERT_TRUE(viewer);
        // In this test, index 2 of this control is the footage tab and index 0 the composition
        // tab.
        kinds = viewer->findChild<SegmentedControl*>(QStringLiteral("viewer.kind"));
        ASSERT_TRUE(kinds);
    }

    // As a person does it: the row is clicked, then double-clicked.
    void doubleClickItem(Id id)
    {
        QTreeWidget* tree = projectPanel->tree();
        QTreeWidgetItem* row = projectPanel->rowOf(id);
        // An assertion here only leaves this helper; the calling test keeps running after it.
        ASSERT_TRUE(row);
        // Scrolling first keeps the row's rectangle inside the viewport, so both clicks land on
        // the row.
        tree->scrollToItem(row);
        // On the name, near the left: the docked panel is narrower than its columns.
        const QRect rect = tree->visualItemRect(row);
        const QPoint at(rect.left() + 24, rect.center().y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The fixture owns the folder, so the still stays on disk for the whole test and is removed
    // with the fixture.
    QTemporaryDir scratch;
    ProjectPanel* projectPanel = nullptr;
    ViewerPanel* viewerPanel = nullptr;
    ViewerWidget* viewer = nullptr;
    SegmentedControl* kinds = nullptr;
    // Zero means not created yet; SetUp asserts that each one is set.
    Id edit = 0;
    Id titles = 0;
    Id plate = 0;
};

TEST_F(OpenCompositionTest, DoubleClickedCompositionLeavesTheFootageForTheCompositionTab)
{
    // Another composition switches the active one; the one already active only has the viewer to switch.
    const struct
    {
        const char* label;
        bool another;
        const char* name;
    } cases[] = {
        {"another composition", true, "Titles"},
        {"the active composition", false, "Edit"},
    };
    // Both cases run on one window, so the second starts from whatever state the first leaves.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        const Id target = each.another ? titles : edit;

        // Each case first puts the viewer on the footage, so opening the composition has to move
        // it off that tab.
        doubleClickItem(plate);
        QV_WAIT_EQ(kinds->currentIndex(), 2);
        QV_WAIT_EQ(viewer->nameText(), QStringLiteral("Plate"));

        doubleClickItem(target);
        // This is checked without waiting: the active composition must already be switched once
        // the double-click has been delivered.
        EXPECT_EQ(window->sessionObject()->selection()->activeComp(), target);
        QV_WAIT_EQ(kinds->currentIndex(), 0);
        // The scene agrees with the control: kind 0 is the composition view, and it shows the
        // target.
        EXPECT_EQ(viewer->scene()->viewerKind, 0);
        EXPECT_EQ(viewer->scene()->activeCompId(), target);
        EXPECT_TRUE(viewer->canvas()->isVisible());
        QV_WAIT_EQ(viewer->nameText(), QString::fromLatin1(each.name));
        // The footage stays one click away.
        QTest::mouseClick(kinds, Qt::LeftButton, Qt::NoModifier, kinds->segmentRect(2).center());
        QV_WAIT_EQ(kinds->currentIndex(), 2);
        EXPECT_EQ(viewer->nameText(), QStringLiteral("Plate"));
    }
}

} // namespace
} // namespace open_composition_test
