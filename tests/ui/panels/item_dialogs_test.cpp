/*
 * Tests the item dialogs against a live UI session. The session's project and selection hold the
 * state, and the dialogs read them through the fixture's context. uniqueItemName picks the first
 * free numbered name for one item type from a project snapshot. defaultFolder follows the session
 * selection. The settings dialogs are driven by a scripted answer that types into whichever field
 * has focus. Each test first builds items through the session project, then takes a fresh snapshot
 * or sets the selection before asking, so the dialogs see the items just made.
 */
#include "ui/panels/item_dialogs.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "support/ui_fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QSize>
#include <QTest>

#include <functional>

namespace item_dialogs_test {
namespace {

using qv::model::Id;
using qv::ui::ItemDialogs;

// Adds nothing to the UI session fixture; it only groups these tests under their own suite name.
class ItemDialogsNamesTest : public qv::test::UiSessionTest
{
};

// Numbered default names count only items of their own type, compared exactly.
TEST_F(ItemDialogsNamesTest, UniqueNamesSkipTakenNumbersOfTheSameTypeOnly)
{
    qv::model::Project& project = *session.project();
    // Comp 1 and Comp 2 are compositions, Comp 3 is a solid, and comp 4 differs only in case, so
    // each kind of near-clash is covered.
    addComposition(QStringLiteral("Comp 1"));
    addComposition(QStringLiteral("Comp 2"));
    ASSERT_NE(project.newSolid(QStringLiteral("Comp 3"), QSize(10, 10), Qt::red), 0);
    addComposition(QStringLiteral("comp 4"));

    const qv::model::ProjectSnapshot snapshot = project.snapshot();
    // For compositions, 1 and 2 are taken. The solid called Comp 3 and the lower-case comp 4 do
    // not count, so 3 is the first free number.
    EXPECT_EQ(ItemDialogs::uniqueItemName(snapshot, QStringLiteral("Comp"), qv::model::ItemTypeComposition),
              QStringLiteral("Comp 3"));
    // No solid has the base name with 1, so numbering for solids starts at 1 even though a solid
    // already holds Comp 3.
    EXPECT_EQ(ItemDialogs::uniqueItemName(snapshot, QStringLiteral("Comp"), qv::model::ItemTypeSolid),
              QStringLiteral("Comp 1"));
    EXPECT_EQ(ItemDialogs::uniqueItemName(snapshot, QStringLiteral("Solid"), qv::model::ItemTypeSolid),
              QStringLiteral("Solid 1"));
}

// New items go into the selected folder, or beside the first selected item that still exists.
TEST_F(ItemDialogsNamesTest, DefaultFolderFollowsTheFirstExistingSelectedItem)
{
    qv::model::Project& project = *session.project();
    qv::model::Selection& selection = *session.selection();
    const ItemDialogs dialogs(context);
    EXPECT_EQ(dialogs.defaultFolder(), 0);

    const Id folder = project.newFolder(QStringLiteral("Shots"));
    const Id solid = project.newSolid(QStringLiteral("Red"), QSize(10, 10), Qt::red, folder);
    ASSERT_NE(solid, 0);
    const Id loose = project.newSolid(QStringLiteral("Blue"), QSize(10, 10), Qt::blue);

    struct Case
    {
        QList<Id> items;
        Id folder;
    };
    // A selected folder gives itself and an item gives its parent folder. Only the first selected
    // item counts, so loose (at the top) before solid gives 0. An id with no item is passed over
    // for the next one, and an empty selection gives 0.
    const Case cases[] = {
        {{folder}, folder}, {{solid}, folder}, {{loose, solid}, 0}, {{987654, solid}, folder}, {{}, 0}};
    for (const Case& c : cases) {
        selection.setItems(c.items);
        // The streamed size tells which row failed.
        EXPECT_EQ(dialogs.defaultFolder(), c.folder) << c.items.size();
    }
}

// The offered name is selected when the dialog opens: a person who types a name and presses Enter gets exactly
// that name, as in Pre-compose.
TEST_F(ItemDialogsNamesTest, TypingANameReplacesTheOfferedOne)
{
    qv::test::ScriptedDialogs scripted;
    struct Case
    {
        const char* dialog;
        const char* nameField;
        qv::model::ItemType type;
        std::function<bool(ItemDialogs&)> open;
    };
    const Case cases[] = {
        {"New Composition", "compName", qv::model::ItemTypeComposition,
         [](ItemDialogs& dialogs) { return dialogs.compositionSettings(0); }},
        {"New Solid", "solidName", qv::model::ItemTypeSolid,
         [](ItemDialogs& dialogs) { return dialogs.solidSettings(0); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.dialog);
        QString offered;
        QString focusedField;
        // The scripted answer runs in place of the modal run. It shows and activates the dialog so
        // keyboard focus is real, records the offered name and the focused field's object name,
        // types the new name, presses Return, and hands back the dialog's result.
        scripted.answer([&](QDialog* dialog) {
            dialog->show();
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            auto* name = dialog->findChild<QLineEdit*>(QString::fromLatin1(row.nameField));
            offered = name ? name->text() : QString();
            QWidget* focus = QApplication::focusWidget();
            focusedField = focus ? focus->objectName() : QString();
            QTest::keyClicks(focus, QStringLiteral("Crash Test A"));
            QTest::keyClick(focus, Qt::Key_Return);
            return dialog->result();
        });
        ItemDialogs dialogs(context);
        // Return must have accepted the dialog, so opening reports success.
        EXPECT_TRUE(row.open(dialogs));
        EXPECT_FALSE(offered.isEmpty());
        EXPECT_EQ(focusedField, QString::fromLatin1(row.nameField));
        const qv::model::ProjectSnapshot snapshot = session.project()->snapshot();
        EXPECT_NE(snapshot.itemByName(QStringLiteral("Crash Test A"), row.type), nullptr);
        // Had the offered text not been selected, the typed keys would have been appended to it;
        // this rules out that combined name.
        EXPECT_EQ(snapshot.itemByName(offered + QStringLiteral("Crash Test A"), row.type), nullptr);
    }
}

} // namespace
} // namespace item_dialogs_test
