/*
 * Tests TokenEdit, a single-line QTextEdit that shows a template such as {name}_{frame} with each
 * token as a pill object and serialises the pills back to braced keys. The shown helper reads the
 * edit's document directly, printing pills by the label stored in their character format. The
 * fixture registers two tokens, each with a key, a label and an example value. The tests cover
 * loading without signals, typing and pasting, editing around pills, the insert menu and the
 * example line.
 */
#include "ui/kit/token_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using qv::ui::TokenEdit;

// shown treats characters of this object type as pills, so the value must match the type the edit
// writes into its document.
constexpr int kTokenType = QTextFormat::UserObject + 1;

// The document as text with every pill written as [label].
QString shown(const TokenEdit& edit)
{
    QString text;
    for (QTextBlock block = edit.editor()->document()->begin(); block.isValid(); block = block.next()) {
        // Blocks are joined with '/', so any stray second line would appear in the expected
        // strings.
        if (block != edit.editor()->document()->begin())
            text += QLatin1Char('/');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().objectType() != kTokenType) {
                text += fragment.text();
                continue;
            }
            // Adjacent pills with equal formats merge into one fragment, one object character per
            // pill. The loop below therefore prints the label once per character.
            const QString label = fragment.charFormat().stringProperty(QTextFormat::UserProperty + 2);
            for (int i = 0; i < fragment.length(); ++i)
                text += QLatin1Char('[') + label + QLatin1Char(']');
        }
    }
    return text;
}

struct TokenFixture
{
    TokenFixture()
    {
        // The second token has an empty label, so its pill and menu entry fall back to the key
        // "frame". Its example value is 0001.
        edit.setTokens({{QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("shot")},
                        {QStringLiteral("frame"), QString(), QStringLiteral("0001")}});
        edit.show();
    }
    void cursorToEnd()
    {
        QTextCursor cursor = edit.editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        edit.editor()->setTextCursor(cursor);
    }

    TokenEdit edit;
};

TEST(TokenEdit, SetTemplateShowsPillsAndSerialisesBack)
{
    const struct
    {
        QString input;
        QString shown;
        QString templateText;
    } cases[] = {
        {QStringLiteral("{name}_{frame}"), QStringLiteral("[Name]_[frame]"), QStringLiteral("{name}_{frame}")},
        {QStringLiteral("a\r\n{name}\nb"), QStringLiteral("a[Name]b"), QStringLiteral("a{name}b")},
        // Unknown keys and bare braces also become pills showing the key.
        {QStringLiteral("{x}{}{name}{name}"), QStringLiteral("[x][][Name][Name]"), QStringLiteral("{x}{}{name}{name}")},
        {QStringLiteral("{{name}}"), QStringLiteral("{[Name]}"), QStringLiteral("{{name}}")},
    };
    for (const auto& c : cases) {
        TokenFixture f;
        QSignalSpy changed(&f.edit, &TokenEdit::templateChanged);
        // Loading a template puts the cursor at 0 and emits nothing. CR and LF characters are
        // dropped without a separator, unknown or empty keys still become pills, and in {{name}}
        // only the inner braces form a pill.
        f.edit.setTemplateText(c.input);
        EXPECT_EQ(shown(f.edit), c.shown) << c.input.toStdString();
        EXPECT_EQ(f.edit.templateText(), c.templateText);
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_EQ(f.edit.editor()->textCursor().position(), 0);
    }
}

TEST(TokenEdit, TypedTokenTextBecomesAPillOnlyForKnownKeys)
{
    TokenFixture f;
    QSignalSpy changed(&f.edit, &TokenEdit::templateChanged);
    f.edit.editor()->setFocus();
    // An unclosed {name stays plain text; the closing brace typed next turns it into a pill.
    QTest::keyClicks(f.edit.editor(), QStringLiteral("{name"));
    EXPECT_EQ(shown(f.edit), QStringLiteral("{name"));
    QTest::keyClicks(f.edit.editor(), QStringLiteral("}_x"));
    EXPECT_EQ(shown(f.edit), QStringLiteral("[Name]_x"));
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("{name}_x"));
    // Typed text becomes a pill only for a known key, unlike setTemplateText, which makes pills of
    // unknown keys too.
    QTest::keyClicks(f.edit.editor(), QStringLiteral("{foo}"));
    EXPECT_EQ(shown(f.edit), QStringLiteral("[Name]_x{foo}"));
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("{name}_x{foo}"));
    ASSERT_FALSE(changed.isEmpty());
    // Thirteen reports match 5 + 3 + 5 typed characters; the pill rebuild adds none.
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("{name}_x{foo}"));
    // One report per real change: each key press but none for the rebuild itself.
    EXPECT_EQ(changed.size(), 13);
}

TEST(TokenEdit, EditingAroundPills)
{
    TokenFixture f;
    f.edit.setTemplate(QStringLiteral("a{name}"));
    // Loading leaves the cursor at 0, so it is moved past the pill before typing.
    f.cursorToEnd();
    QSignalSpy changed(&f.edit, &TokenEdit::templateChanged);

    // Text typed right after a pill is plain.
    QTest::keyClick(f.edit.editor(), Qt::Key_B);
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("a{name}b"));
    // The first Backspace removes 'b'; the next removes the pill, which is a single object
    // character.
    QTest::keyClick(f.edit.editor(), Qt::Key_Backspace);
    // Backspace after a pill takes the whole pill.
    QTest::keyClick(f.edit.editor(), Qt::Key_Backspace);
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("a"));
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("a"));

    // Return never makes a second line; pasted lines are joined.
    QTest::keyClick(f.edit.editor(), Qt::Key_Return);
    EXPECT_EQ(f.edit.editor()->document()->blockCount(), 1);
    // The pasted newline is dropped and the known {frame} becomes a pill. characterCount includes
    // the closing paragraph separator, hence the -1 for the end position.
    QApplication::clipboard()->setText(QStringLiteral("_{frame}\nend"));
    f.edit.editor()->paste();
    EXPECT_EQ(f.edit.editor()->document()->blockCount(), 1);
    EXPECT_EQ(shown(f.edit), QStringLiteral("a_[frame]end"));
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("a_{frame}end"));
    EXPECT_EQ(f.edit.editor()->textCursor().position(), f.edit.editor()->document()->characterCount() - 1);
}

TEST(TokenEdit, InsertMenuFollowsTheTokens)
{
    TokenFixture f;
    QToolButton* insert = f.edit.insertButton();
    EXPECT_TRUE(insert->isEnabled());
    const QList<QAction*> actions = insert->menu()->actions();
    // One action per token, in setTokens order, each titled by its label or its key.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("frame"));

    f.edit.setTemplate(QStringLiteral("ab"));
    QTextCursor cursor = f.edit.editor()->textCursor();
    // Position 1 lies between 'a' and 'b', where the triggered action inserts its pill with a
    // single report.
    cursor.setPosition(1);
    f.edit.editor()->setTextCursor(cursor);
    QSignalSpy changed(&f.edit, &TokenEdit::templateChanged);
    actions.at(1)->trigger();
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("a{frame}b"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("a{frame}b"));

    // Relabelling keeps the template and reports nothing.
    f.edit.setTokens({{QStringLiteral("frame"), QStringLiteral("Frame number"), QStringLiteral("7")}});
    EXPECT_EQ(shown(f.edit), QStringLiteral("a[Frame number]b"));
    EXPECT_EQ(f.edit.templateText(), QStringLiteral("a{frame}b"));
    EXPECT_EQ(changed.size(), 1);

    // With no tokens the menu is emptied and the button disabled. The pill survives, now showing
    // its key.
    f.edit.setTokens({});
    EXPECT_FALSE(insert->isEnabled());
    EXPECT_TRUE(insert->menu()->actions().isEmpty());
    EXPECT_EQ(shown(f.edit), QStringLiteral("a[frame]b"));
}

TEST(TokenEdit, ExampleLineReplacesKnownTokens)
{
    const struct
    {
        QString templateText;
        QString example;
    } cases[] = {
        {QString(), QStringLiteral("Example: (empty)")},
        {QStringLiteral("{name}_{frame}.png"), QStringLiteral("Example: shot_0001.png")},
        {QStringLiteral("{name}_{take}"), QStringLiteral("Example: shot_{take}")},
    };
    for (const auto& c : cases) {
        TokenFixture f;
        // Known keys are replaced by their example values, unknown ones stay braced, and an empty
        // template reads "(empty)".
        f.edit.setTemplate(c.templateText);
        EXPECT_EQ(f.edit.exampleText(), c.example);
    }

    TokenFixture f;
    f.edit.setExampleVisible(false);
    // The example label is found through its object name.
    EXPECT_TRUE(f.edit.findChild<QLabel*>(QStringLiteral("tokenExample"))->isHidden());
}

} // namespace
