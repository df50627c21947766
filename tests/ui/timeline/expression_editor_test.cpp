/*
 * Drives an ExpressionEditor with simulated keys, focus changes and plain-text loads, then reads
 * back what it shows. The checks cover the extra selections that mark a bracket pair, the text and
 * cursor after editing keys, the commitRequested and cancelRequested signals, the highlighter's
 * formats taken from each block layout, and the font setup. Each test builds its own editor. The
 * focus and shortcut tests show and activate a real window first. The fill helper is the shared
 * entry point: it loads text and moves the cursor by key presses.
 */
#include "ui/timeline/expression_editor.h"

#include "ui/kit/theme.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace expression_editor_test {
namespace {

using qv::ui::ExpressionEditor;
namespace Theme = qv::ui::Theme;

// Fills the editor as the host does, then puts the cursor `fromEnd` characters before the end with the keyboard.
void fill(ExpressionEditor& editor, const QString& text, int fromEnd = 0)
{
    editor.setPlainText(text);
    // Ctrl+End goes to the end of the whole document, not just the current line, so multi-block
    // text ends with the cursor after its last character.
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < fromEnd; ++i)
        QTest::keyClick(&editor, Qt::Key_Left);
}

// Collects the start of every extra selection and checks that each covers exactly one character in
// the theme's selection and bright-text colours. The list is sorted, so the order in which the
// editor adds the pair does not matter.
QList<int> highlightedPositions(const ExpressionEditor& editor)
{
    QList<int> positions;
    for (const QTextEdit::ExtraSelection& selection : editor.extraSelections()) {
        EXPECT_EQ(selection.cursor.selectionEnd() - selection.cursor.selectionStart(), 1);
        EXPECT_EQ(selection.format.background().color(), Theme::color(Theme::selection));
        EXPECT_EQ(selection.format.foreground().color(), Theme::color(Theme::textBright));
        positions << selection.cursor.selectionStart();
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

TEST(ExpressionEditor, aBracketBesideTheCursorAndItsPartnerAreHighlighted)
{
    struct Case
    {
        const char* text;
        int fromEnd;
        QList<int> highlighted;
    };
    // Positions count from 0. In "foo(1, (2))" the cursor ends at 11, so only the ")" at 10 is
    // beside it, and its partner is the "(" at 3. With "(a)(b)" and 3 steps back, the cursor sits
    // at 3 between ")" and "("; the "(" wins and pairs 3 with 5. In "[a{b}c]" the cursor at 3 has
    // "b" on it, so the "{" behind it at 2 pairs with 4.
    const Case cases[] = {
        // The ")" inside the string counts, so the last one finds no partner.
        {"f(')')", 0, {}},
        {"foo(1, (2))", 0, {3, 10}},
        // The character at the cursor goes before the one behind it.
        {"(a)(b)", 3, {3, 5}},
        {"[a{b}c]", 4, {2, 4}},
        // At the very start only position 0 is tried.
        {"(a)", 3, {0, 2}},
        {")(", 2, {}},
        {"foo(1)", 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionEditor editor;
        fill(editor, QString::fromUtf8(c.text), c.fromEnd);
        EXPECT_EQ(highlightedPositions(editor), c.highlighted);
    }
}

TEST(ExpressionEditor, movingAwayFromOrDeletingABracketClearsTheHighlight)
{
    ExpressionEditor editor;
    fill(editor, QStringLiteral("foo(1, (2))"));
    ASSERT_EQ(highlightedPositions(editor), QList<int>({3, 10}));
    // Home moves the cursor to 0. There "f" is no bracket and nothing lies behind it, so both
    // selections must go.
    QTest::keyClick(&editor, Qt::Key_Home);
    EXPECT_TRUE(editor.extraSelections().isEmpty());

    // Deleting the bracket at the cursor leaves the cursor where it was, and the pair goes too.
    fill(editor, QStringLiteral("(a)"), 3);
    ASSERT_EQ(highlightedPositions(editor), QList<int>({0, 2}));
    // After Delete the text is "a)" with the cursor still at 0, beside neither bracket.
    QTest::keyClick(&editor, Qt::Key_Delete);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
}

TEST(ExpressionEditor, keysIndentCommitAndCancel)
{
    struct Case
    {
        const char* before;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* after;
        int commits;
        int cancels;
    };
    // Return copies the line's leading whitespace and adds four spaces when the line ends in an
    // opener, even with a trailing space after it. So "  if (x) {" gives 2 + 4 = 6 spaces, while
    // "\tf(a," only repeats the tab. Ctrl+Return and keypad Enter commit, and Shift+Escape
    // cancels, each leaving the text as it was. A "}" typed on a line of eight spaces removes
    // four; three spaces, or a line with other text, keep their whitespace.
    const Case cases[] = {
        {"  if (x) {", Qt::Key_Return, Qt::NoModifier, "  if (x) {\n      ", 0, 0},
        {"\tf(a,", Qt::Key_Return, Qt::NoModifier, "\tf(a,\n\t", 0, 0},
        {"  list = [ ", Qt::Key_Return, Qt::ShiftModifier, "  list = [ \n      ", 0, 0},
        {"x", Qt::Key_Return, Qt::ControlModifier, "x", 1, 0},
        {"x", Qt::Key_Enter, Qt::KeypadModifier, "x", 1, 0},
        {"x", Qt::Key_Escape, Qt::ShiftModifier, "x", 0, 1},
        {"a", Qt::Key_Tab, Qt::NoModifier, "a    ", 0, 0},
        {"        ", Qt::Key_BraceRight, Qt::NoModifier, "    }", 0, 0},
        {"   ", Qt::Key_BraceRight, Qt::NoModifier, "   }", 0, 0},
        {"  x ", Qt::Key_BraceRight, Qt::NoModifier, "  x }", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        SCOPED_TRACE(int(c.key));
        ExpressionEditor editor;
        QSignalSpy commits(&editor, &ExpressionEditor::commitRequested);
        QSignalSpy cancels(&editor, &ExpressionEditor::cancelRequested);
        fill(editor, QString::fromUtf8(c.before));
        // Sending the character rather than the key code makes the event carry the text "}", which
        // is what gets inserted.
        if (c.key == Qt::Key_BraceRight)
            QTest::keyClick(&editor, '}');
        else
            QTest::keyClick(&editor, c.key, c.modifiers);
        const QString expected = QString::fromUtf8(c.after);
        EXPECT_EQ(editor.toPlainText(), expected);
        // Every case, including commit and cancel, expects the cursor at the end of the resulting
        // text.
        EXPECT_EQ(editor.textCursor().position(), expected.size());
        EXPECT_EQ(commits.count(), c.commits);
        EXPECT_EQ(cancels.count(), c.cancels);
    }
}

TEST(ExpressionEditor, returnReplacesTheSelectionAndTheOutdentedBraceUndoesInOneStep)
{
    ExpressionEditor editor;
    fill(editor, QStringLiteral("    if (a) {b"));
    // Shift+Left selects the trailing "b", so Return replaces it, and the new line gets 4 + 4 = 8
    // spaces from the indented "{".
    QTest::keyClick(&editor, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("    if (a) {\n        "));

    QTest::keyClick(&editor, '}');
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("    if (a) {\n    }"));
    // A single Ctrl+Z takes back both the typed "}" and its outdent, restoring the eight spaces.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("    if (a) {\n        "));
}

TEST(ExpressionEditor, insertedTextReplacesTheSelectionAndTypingGoesOnAfterIt)
{
    ExpressionEditor editor;
    // "a + b * 2" has 9 characters, so 4 steps back put the cursor at 5, and Shift+Left then
    // selects the "b" at 4.
    fill(editor, QStringLiteral("a + b * 2"), 4);
    QTest::keyClick(&editor, Qt::Key_Left, Qt::ShiftModifier);
    editor.insertText(QStringLiteral("thisLayer.transform.opacity"));
    // Typing continues right after the inserted text, which shows the cursor was left at its end.
    QTest::keyClicks(&editor, QStringLiteral("/100"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a + thisLayer.transform.opacity/100 * 2"));
}

TEST(ExpressionEditor, losingTheFocusCommitsUnlessAnotherWindowOrAPickTargetTakesIt)
{
    struct Case
    {
        Qt::FocusReason reason;
        std::optional<bool> probe;
        int commits;
    };
    // No commit happens when focus leaves because the window changes or a popup opens, nor for the
    // menu bar with a false probe. Mouse, Tab and other reasons commit unless pickTargetProbe
    // returns true. The text stays unchanged in every case.
    const Case cases[] = {
        {Qt::ActiveWindowFocusReason, std::nullopt, 0},
        {Qt::PopupFocusReason, std::nullopt, 0},
        {Qt::MenuBarFocusReason, false, 0},
        {Qt::MouseFocusReason, std::nullopt, 1},
        {Qt::MouseFocusReason, false, 1},
        {Qt::MouseFocusReason, true, 0},
        {Qt::TabFocusReason, std::nullopt, 1},
        {Qt::OtherFocusReason, true, 0},
    };
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* editor = new ExpressionEditor(&window);
    auto* elsewhere = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(elsewhere);
    // The window is shown and made active so that setFocus really moves keyboard focus and the
    // editor gets a focus-out with the given reason.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        SCOPED_TRACE(c.probe ? (*c.probe ? "probe true" : "probe false") : "no probe");
        // Clearing the probe first stops a lambda from an earlier case from answering in a case
        // that sets none.
        editor->pickTargetProbe = nullptr;
        if (c.probe)
            editor->pickTargetProbe = [answer = *c.probe] { return answer; };
        fill(*editor, QStringLiteral("time * 2"));
        // Focus comes in before the spy exists, so only the focus-out below is counted.
        editor->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(editor->hasFocus());
        QSignalSpy commits(editor, &ExpressionEditor::commitRequested);
        // Moving focus to the line edit gives the editor its focus-out with this case's reason.
        elsewhere->setFocus(c.reason);
        EXPECT_EQ(commits.count(), c.commits);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("time * 2"));
    }
}

TEST(ExpressionEditor, keepsItsCancelAndCommitKeysFromTheWindowsShortcuts)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int commits;
        int cancels;
    };
    // Each key also gets a window-wide action with the same shortcut. The editor must take the key
    // first, so no action fires while the editor emits its own signal.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, 0, 1},
        {Qt::Key_Return, Qt::ControlModifier, 1, 0},
        {Qt::Key_Enter, Qt::ControlModifier, 1, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
    };
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* editor = new ExpressionEditor(&window);
    layout->addWidget(editor);
    QList<QAction*> shortcuts;
    for (const Case& c : cases) {
        auto* action = new QAction(&window);
        // key | modifiers joins the key and the modifier flags into one combination for
        // QKeySequence.
        action->setShortcut(QKeySequence(c.key | c.modifiers));
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
        shortcuts.append(action);
    }
    // A key the editor does not claim still reaches the window.
    auto* lock = new QAction(&window);
    lock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    window.addAction(lock);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(editor->hasFocus());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // This spy watches only the action bound to this case's key.
        QSignalSpy fired(shortcuts[qsizetype(i)], &QAction::triggered);
        QSignalSpy commits(editor, &ExpressionEditor::commitRequested);
        QSignalSpy cancels(editor, &ExpressionEditor::cancelRequested);
        // The text is reloaded each round, so every case starts from the same content and cursor.
        fill(*editor, QStringLiteral("time * 2"));
        QTest::keyClick(editor, c.key, c.modifiers);
        EXPECT_EQ(fired.count(), 0);
        EXPECT_EQ(commits.count(), c.commits);
        EXPECT_EQ(cancels.count(), c.cancels);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("time * 2"));
    }
    QSignalSpy locked(lock, &QAction::triggered);
    // Ctrl+L is not a commit or cancel key, so the editor lets it through and the window's action
    // fires once.
    QTest::keyClick(editor, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(locked.count(), 1);
}

// The highlighter's format at a position of a block, read from the block's layout.
QTextCharFormat formatAt(const QTextBlock& block, int position)
{
    QTextCharFormat found;
    // Keeps the last range that covers the position, so where a later rule overlaps an earlier
    // one, the later rule decides. A position no range covers gives a default format.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            found = range.format;
    }
    return found;
}

// Requires an explicit foreground property, because a default format would still report some
// foreground colour.
bool hasColour(const QTextCharFormat& format, Theme::Role role)
{
    return format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == Theme::color(role);
}

TEST(ExpressionEditor, laterRulesColourOverEarlierOnes)
{
    struct Case
    {
        const char* text;
        int position;
        std::optional<Theme::Role> role;
        bool bold;
        bool italic;
    };
    // Position 8 is the "2", and positions 10 and 13 lie in the line comment. In "if (a) return
    // 1.5e3;" position 17 is the "e" of the exponent, still coloured as a number. In the quoted
    // case, position 11 is the "v" of "var", after the escaped quote at 8. Position 2 of "a + b"
    // is the operator, which gets no colour.
    const Case cases[] = {
        {"value * 2 // double it", 0, Theme::expressionText, false, false},
        {"value * 2 // double it", 8, Theme::warning, false, false},
        {"value * 2 // double it", 10, Theme::textDim, false, true},
        {"value * 2 // double it", 13, Theme::textDim, false, true},
        // Word boundaries: the "this" of thisComp is no keyword.
        {"thisComp.layer(1)", 0, Theme::expressionText, false, false},
        {"if (a) return 1.5e3;", 0, Theme::accent, true, false},
        {"if (a) return 1.5e3;", 17, Theme::warning, false, false},
        // An escaped quote does not end the string, so the keyword after it is string text.
        {R"(x = 'it\'s var')", 11, Theme::success, false, false},
        {"a + b", 2, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.position);
        ExpressionEditor editor;
        editor.setPlainText(QString::fromUtf8(c.text));
        const QTextCharFormat format = formatAt(editor.document()->firstBlock(), c.position);
        if (c.role)
            EXPECT_TRUE(hasColour(format, *c.role));
        else
            EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
        // A weight of 600 or more counts as bold.
        EXPECT_EQ(format.fontWeight() >= 600, c.bold);
        EXPECT_EQ(format.fontItalic(), c.italic);
    }
}

TEST(ExpressionEditor, aBlockCommentColoursTheBlocksItSpansAndFollowsEdits)
{
    ExpressionEditor editor;
    editor.setPlainText(QStringLiteral("a /* one\ntwo 2\nthree */ b\nvalue"));
    const auto commented = [&](int blockNumber, int position) {
        const QTextCharFormat format = formatAt(editor.document()->findBlockByNumber(blockNumber), position);
        return format.fontItalic() && hasColour(format, Theme::textDim);
    };
    EXPECT_FALSE(commented(0, 0));
    EXPECT_TRUE(commented(0, 2));
    EXPECT_TRUE(commented(1, 0));
    EXPECT_TRUE(commented(1, 4)); // digits inside the comment
    EXPECT_TRUE(commented(2, 7));
    EXPECT_FALSE(commented(2, 9));
    EXPECT_FALSE(commented(3, 0));

    // Deleting the "*/" leaves the comment open down to the last block.
    const int close = int(editor.toPlainText().indexOf(QStringLiteral("*/")));
    fill(editor, editor.toPlainText(), int(editor.toPlainText().size()) - close);
    QTest::keyClick(&editor, Qt::Key_Delete);
    QTest::keyClick(&editor, Qt::Key_Delete);
    ASSERT_EQ(editor.toPlainText(), QStringLiteral("a /* one\ntwo 2\nthree  b\nvalue"));
    EXPECT_TRUE(commented(2, 7));
    // The last block now counts as comment, so the edit also recoloured blocks after the one that
    // changed.
    EXPECT_TRUE(commented(3, 0));
}

TEST(ExpressionEditor, usesAFixedPitchFontAtTheInterfaceSize)
{
    ExpressionEditor editor;
    const QFontInfo info(editor.font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(editor.font().pointSize(), Theme::uiFont().pointSize());
    EXPECT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    // The tab stop is four space advances in the editor's own font.
    EXPECT_DOUBLE_EQ(editor.tabStopDistance(), 4 * QFontMetricsF(editor.font()).horizontalAdvance(QLatin1Char(' ')));
}

} // namespace
} // namespace expression_editor_test
