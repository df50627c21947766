/*
 * Tests the Output To dialog. It splits a path template into a folder line edit and a token name
 * editor, joins them back, shows a preview line, and offers a browse button and a conflict policy.
 * The preview comes from an optional resolver callback that is asked again whenever the path
 * changes; without one, the raw template is shown. The helpers read the preview label and replace
 * a line edit's text through key events, so the dialog's edit signals fire as for a typing user.
 */
#include "ui/panels/output_to_dialog.h"

#include "support/dialog_input.h"
#include "support/ui_fixtures.h"
#include "ui/kit/token_edit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace output_to_dialog_test {
namespace {

using qv::test::child;
using qv::ui::OutputToDialog;
using qv::ui::TokenEdit;

QString previewOf(OutputToDialog& dialog)
{
    return child<QLabel>(&dialog, "otPreview")->text();
}

// Selects all and deletes with Backspace before typing, so the edit ends holding exactly the text
// and every change arrives as keyboard input.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

TEST(OutputToDialogTest, APathTemplateSplitsAtItsLastSlashAndComesBackWhole)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    // With no slash the folder is empty. Otherwise the folder is everything before the last slash
    // and the name everything after, and pathTemplate joins them back exactly.
    const Case cases[] = {
        {"{comp}", "", "{comp}"},
        {"/home/ada/Renders/{comp}_{width}x{height}", "/home/ada/Renders", "{comp}_{width}x{height}"},
        {"renders/{project}/{comp}", "renders/{project}", "{comp}"},
        // Under the root the folder is "/", so the template stays absolute.
        {"/{comp}", "/", "{comp}"},
    };
    OutputToDialog dialog;
    dialog.setDefaultFolder(QStringLiteral("/home/ada/Renders"));
    auto* folder = child<QLineEdit>(&dialog, "otFolder");
    // The default folder shows only as placeholder text; it never fills the field.
    EXPECT_EQ(folder->placeholderText(), QStringLiteral("Default: /home/ada/Renders"));
    for (const Case& c : cases) {
        dialog.setPathTemplate(QLatin1String(c.path));
        EXPECT_EQ(folder->text(), QLatin1String(c.folder)) << c.path;
        EXPECT_EQ(child<TokenEdit>(&dialog, "otName")->templateText(), QLatin1String(c.name)) << c.path;
        EXPECT_EQ(dialog.pathTemplate(), QLatin1String(c.path));
    }
    // An empty default removes the placeholder.
    dialog.setDefaultFolder(QString());
    EXPECT_TRUE(folder->placeholderText().isEmpty());
}

TEST(OutputToDialogTest, TheTypedFolderAndNameMakeOnePathTemplate)
{
    OutputToDialog dialog;
    auto* folder = child<QLineEdit>(&dialog, "otFolder");
    dialog.setPathTemplate(QStringLiteral("{comp}"));
    EXPECT_EQ(previewOf(dialog), QStringLiteral("{comp}"));

    struct Case
    {
        const char* typed;
        const char* path;
    };
    // A trailing slash is not doubled, surrounding spaces are trimmed, and a blank folder leaves
    // just the name.
    const Case cases[] = {
        {"/tmp/out/", "/tmp/out/{comp}"},
        {"  /tmp/out  ", "/tmp/out/{comp}"},
        {"/tmp/out", "/tmp/out/{comp}"},
        {"   ", "{comp}"},
    };
    for (const Case& c : cases) {
        retype(folder, QLatin1String(c.typed));
        EXPECT_EQ(dialog.pathTemplate(), QLatin1String(c.path)) << c.typed;
        EXPECT_EQ(previewOf(dialog), QLatin1String(c.path)) << c.typed;
    }

    // A blank name leaves no output file, whatever the folder says.
    retype(folder, QStringLiteral("/tmp/out"));
    // The name part here is only spaces. Trimmed, it is empty, so pathTemplate is empty and the
    // preview reports no output file.
    dialog.setPathTemplate(QStringLiteral("/tmp/out/   "));
    EXPECT_EQ(dialog.pathTemplate(), QString());
    EXPECT_EQ(previewOf(dialog), QStringLiteral("(no output file)"));

    // Spaces around the name go too.
    dialog.setPathTemplate(QStringLiteral("/tmp/out/ {comp} "));
    EXPECT_EQ(dialog.pathTemplate(), QStringLiteral("/tmp/out/{comp}"));
}

TEST(OutputToDialogTest, TheResultLineShowsWhatTheResolverMakesOfTheTemplate)
{
    OutputToDialog dialog;
    QStringList asked;
    dialog.setPathTemplate(QStringLiteral("/tmp/out/{comp}"));
    // Setting a resolver asks it at once with the current template, which is why asked already
    // holds one path.
    dialog.setPreviewResolver([&asked](const QString& path) {
        asked.append(path);
        return QStringLiteral("/tmp/out/Main.mp4");
    });
    EXPECT_EQ(asked, QStringList{QStringLiteral("/tmp/out/{comp}")});
    EXPECT_EQ(previewOf(dialog), QStringLiteral("/tmp/out/Main.mp4"));

    // Inserting a token from the menu asks again; the menu offers the eight {key} tokens only.
    auto* name = child<TokenEdit>(&dialog, "otName");
    const QList<QAction*> offered = name->insertButton()->menu()->actions();
    QStringList texts;
    for (const QAction* action : offered)
        texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{"Composition name", "Project name", "Frame width", "Frame height", "Frame rate",
                                  "Output module name", "Date (yyyy-MM-dd)", "Date and time"}));
    // The cursor is moved to the end so the token is appended: offered[2] is Frame width, making
    // the name {comp}{width}.
    name->editor()->moveCursor(QTextCursor::End);
    offered[2]->trigger();
    EXPECT_EQ(asked.last(), QStringLiteral("/tmp/out/{comp}{width}"));

    // The policy is no part of the path.
    const qsizetype before = asked.size();
    auto* conflict = child<QComboBox>(&dialog, "otConflict");
    EXPECT_EQ(conflict->count(), 3);
    // Changing the policy leaves the path alone, so the resolver is not asked again.
    dialog.setConflict(2);
    EXPECT_EQ(dialog.conflict(), 2);
    EXPECT_EQ(conflict->currentText(), QStringLiteral("Skip the item"));
    EXPECT_EQ(asked.size(), before);

    // An empty resolver makes the preview fall back to the raw template.
    dialog.setPreviewResolver({});
    EXPECT_EQ(previewOf(dialog), QStringLiteral("/tmp/out/{comp}{width}"));
}

TEST(OutputToDialogTest, BrowseStartsAtTheTypedOrDefaultFolder)
{
    qv::test::ScriptedDialogs dialogs;
    OutputToDialog dialog;
    dialog.setDefaultFolder(QStringLiteral("/home/ada/Renders"));
    dialog.setPathTemplate(QStringLiteral("{comp}"));
    auto* browse = child<QPushButton>(&dialog, "otBrowse");
    auto* folder = child<QLineEdit>(&dialog, "otFolder");

    // With no scripted path the browse is cancelled. The recorded request holds the kind, the
    // caption and the start folder, which is the default because no folder was typed.
    QTest::mouseClick(browse, Qt::LeftButton);
    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    EXPECT_EQ(dialogs.fileChoices[0], (QStringList{"folder", "Output Folder", "/home/ada/Renders"}));
    EXPECT_TRUE(folder->text().isEmpty()) << "cancelled";

    dialogs.choosePaths({QStringLiteral("/srv/finals")});
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(folder->text(), QStringLiteral("/srv/finals"));
    EXPECT_EQ(previewOf(dialog), QStringLiteral("/srv/finals/{comp}"));
    // The next browse starts from the typed folder, and with no further scripted path, cancelling
    // leaves the field unchanged.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(dialogs.fileChoices[2][2], QStringLiteral("/srv/finals"));
    EXPECT_EQ(folder->text(), QStringLiteral("/srv/finals"));
}

} // namespace
} // namespace output_to_dialog_test
