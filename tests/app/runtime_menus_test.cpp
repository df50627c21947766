// The menus refilled at run time: Edit > History, File > Open Recent and Window > Workspace, opened as a person
// opens them and driven through their entries.
#include "app/main_window.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/project_data.h"
#include "services/session.h"
#include "services/settings.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace runtime_menus_test {

using namespace qv::ui;

// Each test gets its own environment object, a scratch directory for the files the recent list
// points at, and a new MainWindow that is built only after both are checked.
class RuntimeMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Asserting here stops the test before the window is built if either the environment or
        // the scratch directory is unusable.
        ASSERT_TRUE(environment.isValid());
        ASSERT_TRUE(scratch.isValid());
        window = std::make_unique<MainWindow>();
    }
    // The window is destroyed before the fixture's members, so environment and scratch outlive it.
    void TearDown() override { window.reset(); }

    // The submenu, refilled as when it opens.
    QMenu* openMenu(const QString& name) const
    {
        // Emitting aboutToShow by hand runs whatever refills the submenu, without popping it up; a
        // name that matches no menu returns null.
        auto* menu = window->findChild<QMenu*>(name);
        if (menu)
            emit menu->aboutToShow();
        return menu;
    }

    // Separators become "-" and other entries their object names, so a whole layout compares as
    // one list, such as {"app.recent.0", "app.recent.1", "-", "app.clearRecent"}.
    static QStringList entryNames(const QMenu* menu)
    {
        QStringList names;
        for (const QAction* entry : menu->actions())
            names.append(entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
        return names;
    }

    // Creates an empty file in scratch and returns its full path; a failed open is reported with
    // the name, but the path is still returned.
    QString touch(const QString& name) const
    {
        const QString path = scratch.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        return path;
    }

    qv::test::InProcessEnvironment environment;
    QTemporaryDir scratch;
    std::unique_ptr<MainWindow> window;
};

TEST_F(RuntimeMenusTest, HistoryListsTheLastTwentyStepsWithTheCurrentOneChecked)
{
    ASSERT_TRUE(window->findChild<QMenu*>(QStringLiteral("menu.Edit.History")));
    qv::model::Project* project = window->sessionObject()->project();
    // A limit of 100 leaves room for all 25 steps the loop builds.
    project->setUndoLimit(100);
    // Each new composition adds one history step, so the label count doubles as a running number;
    // the "&" in each name is what escapeMnemonics later has to double.
    while (project->historyLabels().size() < 25) {
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("A & B %1").arg(project->historyLabels().size());
        ASSERT_NE(project->newComposition(settings, 0), 0);
    }

    QMenu* menu = openMenu(QStringLiteral("menu.Edit.History"));
    QStringList expected;
    // With 25 steps and a menu of twenty entries, the first step shown is 25 - 20 = 5, and the
    // last is 24.
    for (int i = 5; i < 25; ++i)
        expected.append(QStringLiteral("app.history.%1").arg(i));
    EXPECT_EQ(entryNames(menu), expected);
    // Returns the step index stored in the data of the first checked entry, or -1 when none is
    // checked.
    auto checkedIndex = [menu] {
        for (const QAction* entry : menu->actions()) {
            if (entry->isChecked())
                return entry->data().toInt();
        }
        return -1;
    };
    EXPECT_EQ(checkedIndex(), 24);
    const QStringList labels = project->historyLabels();
    // The last entry's text is step 24's label with its "&" escaped, so the menu shows the label
    // as written.
    EXPECT_EQ(menu->actions().constLast()->text(), MainWindow::escapeMnemonics(labels.at(24)));

    // After one undo the menu still lists twenty steps, and only the check moves back to 23.
    ASSERT_TRUE(project->undo());
    menu = openMenu(QStringLiteral("menu.Edit.History"));
    EXPECT_EQ(menu->actions().size(), 20);
    EXPECT_EQ(checkedIndex(), 23);

    // Triggering an entry jumps the history to that step; reopening the menu moves the check there
    // too.
    menu->findChild<QAction*>(QStringLiteral("app.history.10"))->trigger();
    EXPECT_EQ(project->historyIndex(), 10);
    menu = openMenu(QStringLiteral("menu.Edit.History"));
    EXPECT_EQ(checkedIndex(), 10);
}

TEST_F(RuntimeMenusTest, OpenRecentLeavesOutDeletedFilesAndClears)
{
    ASSERT_TRUE(window->findChild<QMenu*>(QStringLiteral("menu.File.Open Recent")));
    const QString kept = touch(QStringLiteral("Q&A.qvfray"));
    const QString deleted = touch(QStringLiteral("gone.qvfray"));
    const QString newest = touch(QStringLiteral("newest.qvfray"));
    // Added oldest first, so the newest path ends up as app.recent.0 and the kept file as
    // app.recent.1.
    for (const QString& path : {kept, deleted, newest})
        qv::services::settings::addRecentProject(path);
    // The file is removed after it was recorded; refilling the menu drops it, leaving two entries,
    // a separator and Clear.
    ASSERT_TRUE(QFile::remove(deleted));

    QMenu* menu = openMenu(QStringLiteral("menu.File.Open Recent"));
    EXPECT_EQ(entryNames(menu), (QStringList{"app.recent.0", "app.recent.1", "-", "app.clearRecent"}));
    auto* ampersand = menu->findChild<QAction*>(QStringLiteral("app.recent.1"));
    ASSERT_TRUE(ampersand);
    EXPECT_EQ(ampersand->data().toString(), kept);
    // The menu shows one "&": it is doubled in the text.
    EXPECT_EQ(ampersand->text(), QDir::toNativeSeparators(kept).replace(QStringLiteral("&"), QStringLiteral("&&")));
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("app.recent.0"))->data().toString(), newest);

    // Clear empties the stored list and refills the open menu at once, without another
    // aboutToShow, leaving one disabled placeholder.
    menu->findChild<QAction*>(QStringLiteral("app.clearRecent"))->trigger();
    EXPECT_TRUE(qv::services::settings::recentProjects().isEmpty());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().constFirst()->text(), QStringLiteral("No recent projects"));
    EXPECT_FALSE(menu->actions().constFirst()->isEnabled());
}

TEST_F(RuntimeMenusTest, WorkspaceMenuListsWorkspacesAndSwitchesAfterItCloses)
{
    auto* menu = window->findChild<QMenu*>(QStringLiteral("menu.Window.Workspace"));
    ASSERT_TRUE(menu);
    QAction* remove = window->action(QStringLiteral("deleteWorkspace"));
    QAction* reset = window->action(QStringLiteral("resetWorkspace"));
    ASSERT_TRUE(remove && reset);

    QStringList builtIn;
    for (const QString& name : MainWindow::builtInWorkspaces())
        builtIn.append(QStringLiteral("app.workspace.") + name);
    // This menu is read without openMenu, so its entries must already match the workspaces when
    // the window is built and after each change.
    QStringList names = entryNames(menu);
    EXPECT_EQ(names.mid(0, 6), builtIn + QStringList{"-"});
    // With no user workspace, the built-ins and one separator are all the separators there are.
    EXPECT_EQ(names.count(QStringLiteral("-")), 1) << names.join(',').toStdString();
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("app.workspace.Default"))->isChecked());

    // The new user workspace becomes current and gets its own block between two separators after
    // the built-ins.
    ASSERT_TRUE(window->saveWorkspaceAs(QStringLiteral("R&D")));
    names = entryNames(menu);
    EXPECT_EQ(names.mid(0, 8), builtIn + QStringList({"-", "app.workspace.R&D", "-"}));
    EXPECT_EQ(names.count(QStringLiteral("-")), 2);
    EXPECT_TRUE(remove->isEnabled());
    auto* user = menu->findChild<QAction*>(QStringLiteral("app.workspace.R&D"));
    ASSERT_TRUE(user);
    // The object name keeps the single "&" while the text doubles it, so the menu shows "R&D"
    // rather than a mnemonic.
    EXPECT_EQ(user->text(), QStringLiteral("R&&D"));
    EXPECT_TRUE(user->isChecked());
    // The reset command's text names the current workspace with its "&" doubled; the leading "&R"
    // stays its mnemonic.
    EXPECT_EQ(reset->text(), QStringLiteral("&Reset \"R&&D\" to Saved Layout"));

    menu->findChild<QAction*>(QStringLiteral("app.workspace.Text"))->trigger();
    // Right after the trigger the switch has not happened yet; QV_WAIT_EQ polls until the current
    // workspace becomes Text.
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("R&D"));
    QV_WAIT_EQ(window->currentWorkspaceName(), QStringLiteral("Text"));
    EXPECT_EQ(reset->text(), QStringLiteral("&Reset \"Text\" to Saved Layout"));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("app.workspace.Text"))->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("app.workspace.R&D"))->isChecked());

    // Deleting the user workspace removes its entry and its second separator, and Delete is
    // disabled again once no user workspace is left.
    ASSERT_TRUE(window->deleteWorkspace(QStringLiteral("R&D")));
    EXPECT_EQ(entryNames(menu).count(QStringLiteral("-")), 1);
    EXPECT_FALSE(remove->isEnabled());
}

} // namespace runtime_menus_test
