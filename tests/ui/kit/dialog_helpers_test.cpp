/*
 * Tests for the dialog, menu and file-choice helpers, run through hooks instead of real modal
 * windows. ScriptedDialogs from the test support queues answers and records each dialog, menu and
 * file choice it handles. An answer callback receives the built dialog, so a test can inspect its
 * widgets by object name and return a result. Tests check return values, button order and roles,
 * plain-text handling, which menu picks trigger their action, and that all hooks are empty again
 * once the ScriptedDialogs object is gone.
 */
#include "support/ui_fixtures.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/file_dialogs.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// messageDialog returns the index of the clicked button within this list.
const QStringList kThreeButtons{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};

TEST(DialogHelpersTest, MessageDialogAnswersWithTheClickedButtonOrMinusOne)
{
    test::ScriptedDialogs dialogs;
    // Answers are used in queue order, one per dialog: button 1, then button 0, then a close that
    // returns -1.
    dialogs.clickButton(1);
    dialogs.clickButton(0);
    dialogs.close();
    EXPECT_EQ(ui::messageDialog(nullptr, QStringLiteral("Close"), QStringLiteral("Save?"), kThreeButtons), 1);
    EXPECT_EQ(ui::messageDialog(nullptr, QStringLiteral("Close"), QStringLiteral("Save?"), kThreeButtons), 0);
    EXPECT_EQ(ui::messageDialog(nullptr, QStringLiteral("Close"), QStringLiteral("Save?"), kThreeButtons), -1);
    ASSERT_EQ(dialogs.dialogs.size(), 3);
    EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("messageDialog"));
    EXPECT_EQ(dialogs.dialogs.at(0).title, QStringLiteral("Close"));
}

TEST(DialogHelpersTest, MessageDialogShowsItsButtonsInOrderWithTheFirstAsDefault)
{
    test::ScriptedDialogs dialogs;
    QStringList seen;
    // The callback's int return value becomes the dialog's result.
    dialogs.answer([&](QDialog* dialog) {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        for (int i = 0; i < 3; ++i) {
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("messageButton%1").arg(i));
            // If a widget is missing, the callback returns early so that seen stays short and the
            // expectation below fails instead of dereferencing null.
            if (!button || !box)
                return int(QDialog::Rejected);
            const bool accepts = box->buttonRole(button) == QDialogButtonBox::AcceptRole;
            seen.append(QStringLiteral("%1%2%3").arg(button->text(), accepts ? QStringLiteral(" accept") : QString(),
                                                     button->isDefault() ? QStringLiteral(" default") : QString()));
        }
        EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 3);
        return int(QDialog::Rejected);
    });
    ui::messageDialog(nullptr, QStringLiteral("t"), QStringLiteral("m"), kThreeButtons);
    // Only the first button has AcceptRole and is the default; the others have neither.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Save accept default"), QStringLiteral("Don't Save"),
                                 QStringLiteral("Cancel")}));

    // No buttons at all: only closing ends it.
    dialogs.answer([](QDialog* dialog) {
        EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
        // With an empty button list only rejecting ends the dialog, and messageDialog maps that to
        // -1.
        dialog->reject();
        return dialog->result();
    });
    EXPECT_EQ(ui::messageDialog(nullptr, QStringLiteral("t"), QStringLiteral("m"), {}), -1);
}

TEST(DialogHelpersTest, MessageTextIsPlainAndDetailsAppearOnlyWhenGiven)
{
    test::ScriptedDialogs dialogs;
    const QString markup = QStringLiteral("<b>x</b> & <img src=\"y\">");
    bool plain = false;
    bool hasDetails = true;
    QString details;
    const auto inspect = [&](QDialog* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("messageText"));
        // Plain-text format makes the markup show literally instead of being rendered as bold text
        // or an image.
        plain = label && label->textFormat() == Qt::PlainText && label->text() == markup && label->wordWrap();
        auto* box = dialog->findChild<QPlainTextEdit*>(QStringLiteral("messageDetails"));
        // The details box exists only when details are passed, and it is read-only.
        hasDetails = box != nullptr;
        details = box ? box->toPlainText() : QString();
        EXPECT_TRUE(!box || box->isReadOnly());
        return int(QDialog::Rejected);
    };
    dialogs.answer(inspect);
    ui::showMessage(nullptr, QStringLiteral("Import"), markup);
    EXPECT_TRUE(plain);
    EXPECT_FALSE(hasDetails);

    dialogs.answer(inspect);
    ui::showMessage(nullptr, QStringLiteral("Import"), markup, QStringLiteral("line 1\nline 2"));
    EXPECT_TRUE(hasDetails);
    EXPECT_EQ(details, QStringLiteral("line 1\nline 2"));
}

TEST(DialogHelpersTest, ShowMessageOffersOneOkButton)
{
    test::ScriptedDialogs dialogs;
    QStringList texts;
    dialogs.answer([&](QDialog* dialog) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            texts.append(button->objectName() + QLatin1Char('=') + button->text());
        return int(QDialog::Rejected);
    });
    ui::showMessage(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    // showMessage builds exactly one button, named messageButton0 with the text "OK".
    EXPECT_EQ(texts, QStringList{QStringLiteral("messageButton0=OK")});
}

TEST(DialogHelpersTest, AskTextChangesTheTextOnlyWhenAccepted)
{
    test::ScriptedDialogs dialogs;
    QString text = QStringLiteral("Comp 1");

    dialogs.answer([](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("textInput"));
        EXPECT_EQ(dialog->objectName(), QStringLiteral("textInputDialog"));
        // The current text is preset and fully selected, so typing replaces it.
        EXPECT_TRUE(edit && edit->text() == QStringLiteral("Comp 1") && edit->selectedText() == edit->text());
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ui::askText(nullptr, QStringLiteral("Rename"), QStringLiteral("Name:"), text));

    // false fills in the text without accepting, so askText returns false and leaves text
    // unchanged; without that argument the dialog is accepted.
    dialogs.fillText(QStringLiteral("Edited"), false);
    EXPECT_FALSE(ui::askText(nullptr, QStringLiteral("Rename"), QStringLiteral("Name:"), text));
    EXPECT_EQ(text, QStringLiteral("Comp 1"));

    dialogs.fillText(QStringLiteral("Main & Titles"));
    EXPECT_TRUE(ui::askText(nullptr, QStringLiteral("Rename"), QStringLiteral("Name:"), text));
    EXPECT_EQ(text, QStringLiteral("Main & Titles"));
    // The recorded text of an input dialog is its prompt label.
    EXPECT_EQ(dialogs.dialogs.last().text, QStringLiteral("Name:"));
}

TEST(DialogHelpersTest, ExecDialogRunsTheHookAndHooksComeBackAfterwards)
{
    {
        test::ScriptedDialogs dialogs;
        dialogs.answer([](QDialog*) { return 7; });
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("custom"));
        // execDialog returns whatever the hook returns, 7 here, instead of a real dialog result.
        EXPECT_EQ(ui::execDialog(&dialog), 7);
        EXPECT_EQ(dialogs.dialogs.first().objectName, QStringLiteral("custom"));
    }
    // When the ScriptedDialogs object goes out of scope, every hook is cleared.
    EXPECT_FALSE(ui::dialogHooks().runDialog);
    EXPECT_FALSE(ui::dialogHooks().chooseFiles);
    EXPECT_FALSE(ui::dialogHooks().revealPath);
}

// A menu run by a hook triggers what was picked only when it is enabled; unanswered menus choose nothing.
TEST(DialogHelpersTest, ExecMenuTriggersAnEnabledPickAndOnlyReturnsADisabledOne)
{
    QMenu menu;
    QAction* plain = menu.addAction(QStringLiteral("&Plain"));
    plain->setData(1);
    QMenu* sub = menu.addMenu(QStringLiteral("More"));
    QAction* nested = sub->addAction(QStringLiteral("Nested"));
    nested->setData(2);
    QAction* disabled = menu.addAction(QStringLiteral("Disabled"));
    disabled->setData(3);
    disabled->setEnabled(false);
    QList<int> triggered;
    for (QAction* action : {plain, nested, disabled})
        QObject::connect(action, &QAction::triggered,
                         [&triggered, action] { triggered.append(action->data().toInt()); });

    test::ScriptedDialogs dialogs;
    // Entries count from 1 over the flattened list Plain, More/Nested, Disabled, so 2 is Nested
    // and 3 is Disabled. Entry 99 matches nothing, and the fifth call has no queued answer; both
    // return null.
    dialogs.pickMenuEntry(2);
    dialogs.pickMenuEntry(3);
    // Text matching ignores the & mnemonic marker in "&Plain".
    dialogs.pickMenuText(QStringLiteral("Plain"));
    dialogs.pickMenuEntry(99);
    EXPECT_EQ(ui::execMenu(&menu, QPoint()), nested);
    EXPECT_EQ(ui::execMenu(&menu, QPoint()), disabled);
    EXPECT_EQ(ui::execMenu(&menu, QPoint()), plain);
    EXPECT_EQ(ui::execMenu(&menu, QPoint()), nullptr);
    EXPECT_EQ(ui::execMenu(&menu, QPoint()), nullptr);
    // Only the enabled picks trigger their actions, Nested (2) then Plain (1); the disabled pick
    // is returned but not triggered.
    EXPECT_EQ(triggered, (QList<int>{2, 1}));
    // All five menus are recorded, including the unanswered one, with submenu entries listed as
    // "More/Nested".
    ASSERT_EQ(dialogs.menus.size(), 5);
    EXPECT_EQ(dialogs.menus.at(0),
              (QStringList{QStringLiteral("Plain"), QStringLiteral("More/Nested"), QStringLiteral("Disabled")}));
}

TEST(DialogHelpersTest, FileChoicesGoThroughTheHookWithModeCaptionAndFolder)
{
    test::ScriptedDialogs dialogs;
    dialogs.choosePaths({QStringLiteral("/work/a.mov"), QStringLiteral("/work/b.mov")});
    dialogs.choosePaths({});
    dialogs.choosePaths({QStringLiteral("/out")});

    EXPECT_EQ(ui::askOpenFile(nullptr, QStringLiteral("Import"), QStringLiteral("/work"), QStringLiteral("*.mov")),
              QStringLiteral("/work/a.mov"));
    EXPECT_EQ(ui::askSaveFile(nullptr, QStringLiteral("Save As"), QStringLiteral("/work"), QStringLiteral("*.qvfray")),
              QString());
    EXPECT_EQ(ui::askFolder(nullptr, QStringLiteral("Output"), QStringLiteral("/")), QStringLiteral("/out"));

    const QList<QStringList> expected{
        {QStringLiteral("open"), QStringLiteral("Import"), QStringLiteral("/work")},
        {QStringLiteral("save"), QStringLiteral("Save As"), QStringLiteral("/work")},
        {QStringLiteral("folder"), QStringLiteral("Output"), QStringLiteral("/")},
    };
    // Each choice is recorded as mode, caption and folder; the filter is not part of the record.
    EXPECT_EQ(dialogs.fileChoices, expected);

    dialogs.choosePaths({QStringLiteral("/x"), QStringLiteral("/y")});
    // runFileDialog hands back every chosen path, not only the first.
    EXPECT_EQ(ui::runFileDialog(QStringLiteral("open"), nullptr, QString(), QString(), QString()),
              (QStringList{QStringLiteral("/x"), QStringLiteral("/y")}));
}

} // namespace
