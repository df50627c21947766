// The shortcut editor over the main window's real commands: conflicts and Reassign, Remove and Default, the working
// copy that only OK hands to the registry, the filter and the rows a user can select.
#include "app/main_window.h"
#include "app/shortcut_editor_dialog.h"
#include "app/shortcut_registry.h"

#include "ui/kit/search_field.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace shortcut_editor_test {

using namespace qv::ui;

// Each test builds a MainWindow, takes its registry and opens the editor over it; TearDown
// destroys the editor before the window it was given.
class ShortcutEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        window = std::make_unique<MainWindow>();
        registry = window->shortcutRegistryObject();
        openEditor();
    }
    void TearDown() override
    {
        editor.reset();
        window.reset();
    }

    // Can be called again to get a dialog built from the registry's current state; it replaces the
    // previous editor and looks up the tree, key field and message label again.
    void openEditor()
    {
        editor = std::make_unique<ShortcutEditorDialog>(registry, window.get());
        editor->show();
        // Waiting until the dialog is exposed lets the mouse clicks below land on visible widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        tree = editor->findChild<QTreeWidget*>(QStringLiteral("shortcuts.tree"));
        keyEdit = editor->findChild<QKeySequenceEdit*>(QStringLiteral("shortcuts.edit"));
        message = editor->findChild<QLabel*>(QStringLiteral("shortcuts.message"));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(keyEdit, nullptr);
        ASSERT_NE(message, nullptr);
    }

    // Looks a button up by object name; a name that matches nothing gives null.
    QPushButton* button(const char* name) const { return editor->findChild<QPushButton*>(QString::fromLatin1(name)); }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Walks every item, nested ones included, and compares the id stored under idRole in column 0;
    // the first match wins and no match returns null.
    QTreeWidgetItem* row(const QString& id) const
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, ShortcutEditorDialog::idRole).toString() == id)
                return *it;
        }
        return nullptr;
    }
    // Only top-level items are searched, matched by their visible title in column 0.
    QTreeWidgetItem* group(const QString& title) const
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == title)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }
    // Scrolling first makes visualItemRect give an on-screen rectangle, so the click at its center
    // reaches the row as a user's would.
    void clickRow(QTreeWidgetItem* item) const
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
    }
    // Asserts that the click made the row current, so a later step never acts on the wrong
    // command.
    void selectCommand(const QString& id) const
    {
        QTreeWidgetItem* item = row(id);
        ASSERT_NE(item, nullptr) << id.toStdString();
        clickRow(item);
        ASSERT_EQ(tree->currentItem(), item);
    }
    void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers) const
    {
        keyEdit->setFocus();
        QTest::keyClick(keyEdit, key, modifiers);
    }
    // Column 1 holds the shortcut text; in the tests below, italic marks a row whose key in the
    // working copy differs from its default.
    QString shortcutCell(const QString& id) const { return row(id)->text(1); }
    bool italicCell(const QString& id) const { return row(id)->font(1).italic(); }
    // Lists the keys in the settings group "shortcuts", which is where the registry's saved
    // overrides are read from here.
    QStringList storedOverrides() const
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("shortcuts"));
        return settings.childKeys();
    }

    // The defaults of app.save and app.saveAs that the tests expect, compared with both the key
    // field and the registry.
    const QKeySequence save{Qt::CTRL | Qt::Key_S};
    const QKeySequence saveAs{Qt::CTRL | Qt::SHIFT | Qt::Key_S};
    qv::test::InProcessEnvironment environment;
    std::unique_ptr<MainWindow> window;
    ShortcutRegistry* registry = nullptr;
    std::unique_ptr<ShortcutEditorDialog> editor;
    QTreeWidget* tree = nullptr;
    QKeySequenceEdit* keyEdit = nullptr;
    QLabel* message = nullptr;
};

TEST_F(ShortcutEditorTest, HeldKeyIsRefusedUntilReassignMovesItAndOkAppliesBothChanges)
{
    selectCommand(QStringLiteral("app.save"));
    EXPECT_EQ(keyEdit->keySequence(), save);
    // Reassign stays off until an Assign has met a key that another command holds.
    EXPECT_FALSE(button("shortcuts.reassign")->isEnabled());

    typeKey(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(keyEdit->keySequence(), saveAs);
    // Ctrl+Shift+S already belongs to Save As, so Assign is refused: the message names the
    // holder's menu path and Save's cell keeps its old key.
    click("shortcuts.assign");
    EXPECT_EQ(
        message->text(),
        QStringLiteral("%1 is already the shortcut of \"File > Save As > Save As...\". Every command works in the "
                       "whole window, so a key can run only one. Choose Reassign to move it here, or pick "
                       "another key.")
            .arg(saveAs.toString(QKeySequence::NativeText)));
    EXPECT_TRUE(button("shortcuts.reassign")->isEnabled());
    EXPECT_EQ(shortcutCell(QStringLiteral("app.save")), save.toString(QKeySequence::NativeText));

    // Reassign moves the key in the working copy only: Save gets it, Save As is left with none,
    // and both rows turn italic.
    click("shortcuts.reassign");
    EXPECT_EQ(shortcutCell(QStringLiteral("app.save")), saveAs.toString(QKeySequence::NativeText));
    EXPECT_TRUE(italicCell(QStringLiteral("app.save")));
    EXPECT_EQ(shortcutCell(QStringLiteral("app.saveAs")), QString());
    EXPECT_TRUE(italicCell(QStringLiteral("app.saveAs")));
    EXPECT_FALSE(button("shortcuts.reassign")->isEnabled());
    EXPECT_EQ(message->text(),
              QStringLiteral("%1 now runs \"File > Save\".").arg(saveAs.toString(QKeySequence::NativeText)));
    // Nothing reaches the commands before OK.
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.save")), save);

    // Save As takes Save's old key: a swap the two-pass apply must carry out without losing either key.
    selectCommand(QStringLiteral("app.saveAs"));
    // Ctrl+S is free in the working copy now that Save has moved off it, so Assign succeeds
    // without a conflict.
    typeKey(Qt::Key_S, Qt::ControlModifier);
    click("shortcuts.assign");
    EXPECT_EQ(shortcutCell(QStringLiteral("app.saveAs")), save.toString(QKeySequence::NativeText));

    // OK applies the working copy; if the keys were applied one by one, Save As could meet Ctrl+S
    // still held by Save.
    QTest::mouseClick(editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.save")), saveAs);
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.saveAs")), save);
    // Only the two changed commands are stored, and in this order.
    EXPECT_EQ(storedOverrides(), (QStringList{QStringLiteral("app.save"), QStringLiteral("app.saveAs")}));
}

TEST_F(ShortcutEditorTest, RemoveAndDefaultWorkOnTheSelectedCommand)
{
    selectCommand(QStringLiteral("app.save"));
    // Assigning the key a command already holds raises no conflict and reports the same "now runs"
    // message.
    click("shortcuts.assign");
    EXPECT_EQ(message->text(),
              QStringLiteral("%1 now runs \"File > Save\".").arg(save.toString(QKeySequence::NativeText)));

    // Remove empties the key field and the cell, and the empty shortcut counts as a change, so the
    // row turns italic.
    click("shortcuts.clear");
    EXPECT_EQ(message->text(), QStringLiteral("\"File > Save\" has no shortcut now."));
    EXPECT_TRUE(keyEdit->keySequence().isEmpty());
    EXPECT_EQ(shortcutCell(QStringLiteral("app.save")), QString());
    EXPECT_TRUE(italicCell(QStringLiteral("app.save")));

    // Save's default now sits on another command; Default takes it back from there.
    selectCommand(QStringLiteral("app.revert"));
    // Ctrl+S is free because Save's key was just removed, so Revert can take it without Reassign.
    typeKey(Qt::Key_S, Qt::ControlModifier);
    click("shortcuts.assign");
    EXPECT_EQ(shortcutCell(QStringLiteral("app.revert")), save.toString(QKeySequence::NativeText));
    selectCommand(QStringLiteral("app.save"));
    // Default restores Save's key without a conflict prompt, clears it from Revert, and leaves
    // Save's row upright since it matches the default again.
    click("shortcuts.reset");
    EXPECT_EQ(shortcutCell(QStringLiteral("app.save")), save.toString(QKeySequence::NativeText));
    EXPECT_FALSE(italicCell(QStringLiteral("app.save")));
    EXPECT_EQ(shortcutCell(QStringLiteral("app.revert")), QString());
    EXPECT_EQ(keyEdit->keySequence(), save);
}

TEST_F(ShortcutEditorTest, KeyFieldKeepsOnlyTheFirstCombination)
{
    const QKeySequence first(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F11);
    selectCommand(QStringLiteral("app.revert"));
    typeKey(Qt::Key_F11, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // A second combination typed into the same field is dropped, so the key kept is the first,
    // Ctrl+Alt+Shift+F11.
    QTest::keyClick(keyEdit, Qt::Key_K, Qt::ControlModifier);
    // Assigned before the field settles, and shown once it has.
    click("shortcuts.assign");
    EXPECT_EQ(shortcutCell(QStringLiteral("app.revert")), first.toString(QKeySequence::NativeText));
    QV_WAIT_EQ(keyEdit->keySequence(), first);
}

TEST_F(ShortcutEditorTest, ResetAllWaitsForOkAndThenLeavesNoStoredOverride)
{
    // The override goes straight through the registry and is saved before the editor is reopened,
    // so the dialog starts from a changed command.
    ASSERT_TRUE(
        registry->assign(QStringLiteral("app.save"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12), true));
    registry->saveOverrides();
    ASSERT_EQ(storedOverrides(), QStringList{QStringLiteral("app.save")});
    openEditor();

    // Reset All changes only the working copy; Cancel discards it, so the registry and the stored
    // override keep Ctrl+Alt+Shift+F12.
    click("shortcuts.resetAll");
    EXPECT_EQ(message->text(), QStringLiteral("All shortcuts are back to their defaults."));
    EXPECT_EQ(shortcutCell(QStringLiteral("app.save")), save.toString(QKeySequence::NativeText));
    editor->reject();
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.save")),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12));
    EXPECT_EQ(storedOverrides(), QStringList{QStringLiteral("app.save")});

    // A new editor reads the registry again and shows the override.
    openEditor();
    EXPECT_EQ(shortcutCell(QStringLiteral("app.save")),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12).toString(QKeySequence::NativeText));
    click("shortcuts.resetAll");
    // After OK the defaults are back, and since defaults are not stored, the settings group ends
    // up empty.
    QTest::mouseClick(editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(registry->currentShortcut(QStringLiteral("app.save")), save);
    EXPECT_EQ(storedOverrides(), QStringList());
}

TEST_F(ShortcutEditorTest, FilterFindsKeysAndMenusAndGroupsCannotBeSelected)
{
    auto* search = editor->findChild<SearchField*>(QStringLiteral("shortcuts.search"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->searchDelay(), 80);
    search->setFocus();

    // "ctrl+s" matches shortcut text: Save and Save As stay visible, others hide, and a group with
    // no matching child, like Help, hides too.
    QTest::keyClicks(search, QStringLiteral("ctrl+s"));
    // The filter is applied after the search delay, so the first check polls for it.
    QV_WAIT_TRUE(row(QStringLiteral("app.undo"))->isHidden());
    EXPECT_FALSE(row(QStringLiteral("app.save"))->isHidden());
    EXPECT_FALSE(row(QStringLiteral("app.saveAs"))->isHidden());
    EXPECT_TRUE(row(QStringLiteral("app.openProject"))->isHidden());
    EXPECT_TRUE(group(QStringLiteral("Help"))->isHidden());

    search->clear();
    // "file" matches the group title, so every child under File stays visible while Undo hides.
    QTest::keyClicks(search, QStringLiteral("file"));
    QV_WAIT_TRUE(!row(QStringLiteral("app.openProject"))->isHidden());
    QTreeWidgetItem* file = group(QStringLiteral("File"));
    for (int i = 0; i < file->childCount(); ++i)
        EXPECT_FALSE(file->child(i)->isHidden()) << file->child(i)->text(0).toStdString();
    EXPECT_TRUE(row(QStringLiteral("app.undo"))->isHidden());

    // A group row takes no selection, and leaves the key field and the buttons off.
    selectCommand(QStringLiteral("app.save"));
    EXPECT_TRUE(button("shortcuts.assign")->isEnabled());
    // Clicking a group row clears the selection instead of moving it there.
    clickRow(file);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_FALSE(file->flags() & Qt::ItemIsSelectable);
    for (const char* name : {"shortcuts.assign", "shortcuts.clear", "shortcuts.reset", "shortcuts.reassign"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(keyEdit->isEnabled());
}

} // namespace shortcut_editor_test
