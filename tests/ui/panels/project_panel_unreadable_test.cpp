/*
 * Checks that footage which still exists but can no longer be decoded is flagged in the project
 * panel like missing footage, and that Find Missing relinks it. A PNG is imported, overwritten
 * with non-image bytes and rechecked through the footage manager. The item's panel row must then
 * turn italic in the theme's warning colour and carry an "Unreadable:" tooltip. A scripted file
 * choice answers the Find Missing prompt with an intact copy, after which the mark and the
 * manager's unreadable list must be gone.
 */
#include "ui/panels/project_panel.h"

#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "support/footage_fixtures.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"
#include "ui/kit/theme.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>

namespace project_panel_unreadable_test {
namespace {

using qv::model::Id;
using qv::ui::ProjectPanel;

class ProjectPanelUnreadableTest : public qv::test::UiSessionTest
{
protected:
    ProjectPanelUnreadableTest() { panel.setContext(context); }

    // Returns the context menu's action with the given object name, or null. It uses EXPECT rather
    // than ASSERT because gtest's ASSERT macros only compile in functions returning void.
    QAction* unreadableMenuEntry(QMenu* menu, const char* objectName)
    {
        QAction* found = menu->findChild<QAction*>(QLatin1String(objectName));
        EXPECT_TRUE(found) << objectName;
        return found;
    }

    ProjectPanel panel;
};

TEST_F(ProjectPanelUnreadableTest, AnUnreadableFileIsMarkedLikeAMissingOneAndFindMissingReplacesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString damaged = dir.filePath(QStringLiteral("plate.png"));
    const QString good = dir.filePath(QStringLiteral("copy/plate.png"));
    ASSERT_TRUE(qv::test::writeTestPng(damaged));
    ASSERT_TRUE(qv::test::writeTestPng(good));
    qv::services::FootageManager& footage = *session.footageManager();
    qv::services::ImportOptions options;
    options.sequences = false;
    // QList::value(0) yields 0 when the import produced no items, so a failed import is caught by
    // the next check instead of crashing.
    const Id id = footage.importFilesBlocking({damaged}, options).itemIds().value(0);
    ASSERT_NE(id, 0);

    // The file stays in place under the same name, so the recheck finds it present and only
    // decoding can fail.
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("these bytes are no picture");
    file.close();
    footage.updateFootageStatus(false);

    const QTreeWidgetItem* row = panel.rowOf(id);
    ASSERT_TRUE(row);
    QV_WAIT_TRUE(row->font(ProjectPanel::columnName).italic());
    EXPECT_EQ(row->foreground(ProjectPanel::columnName).color(), qv::ui::Theme::color(qv::ui::Theme::warning));
    // Rich text of the plain text, its spaces kept as non-breaking ones.
    const QString tip = row->toolTip(ProjectPanel::columnName).replace(QChar::Nbsp, QLatin1Char(' '));
    // The expectation is built from the path as the project stored it, shown with native
    // separators, since that is the form the tooltip prints.
    const QString stored = session.project()->snapshot().itemById(id)->footage.path;
    EXPECT_TRUE(tip.contains(QStringLiteral("Unreadable: %1 (").arg(QDir::toNativeSeparators(stored))))
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("Missing")));

    qv::test::ScriptedDialogs dialogs;
    dialogs.choosePaths({good});
    const std::unique_ptr<QMenu> menu(panel.createContextMenu(nullptr));
    QAction* findMissing = unreadableMenuEntry(menu.get(), "ctxFindMissing");
    ASSERT_TRUE(findMissing->isEnabled());
    findMissing->trigger();

    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    EXPECT_EQ(dialogs.fileChoices[0].value(1), QStringLiteral("Find \"plate.png\""));
    // The row is looked up again after the relink instead of reusing the earlier pointer; its
    // tooltip falls back to the bare file name.
    EXPECT_EQ(panel.selectedIds(), QList<qint64>{id});
    row = panel.rowOf(id);
    EXPECT_FALSE(row->font(ProjectPanel::columnName).italic());
    EXPECT_EQ(row->toolTip(ProjectPanel::columnName), QStringLiteral("plate.png"));
    EXPECT_TRUE(footage.unreadableFootage().isEmpty());
}

} // namespace
} // namespace project_panel_unreadable_test
