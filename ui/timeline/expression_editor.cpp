/*
 * A plain-text editor for expressions, with JavaScript-like colouring, bracket-pair highlighting
 * and a few typing rules. JsHighlighter colours each block with the shared patterns, and carries
 * an open block comment into the next block through the block state. Escape and Return become
 * cancel and commit requests for the host: plain Return inserts an indented new line, while
 * Control or the keypad's Return commits. Tab inserts four spaces, and a closing brace typed after
 * indentation outdents. Losing focus commits, unless the focus only moved to another window, a
 * popup or the menu bar, or unless pickTargetProbe returns true.
 */
#include "ui/timeline/expression_editor.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

namespace qv::ui {

namespace {

struct JsPatterns
{
    // Word boundaries keep, e.g., "timer" from matching "time".
    QRegularExpression names{QStringLiteral(
        "\\b(time|value|thisComp|thisLayer|thisProperty|index|comp|layer|effect|mask|content|transform|text|wiggle|"
        "loopOut|loopIn|loopOutDuration|loopInDuration|valueAtTime|velocity|numKeys|key|nearestKey|linear|ease|easeIn|"
        "easeOut|clamp|random|seedRandom|noise|timeToFrames|framesToTime|degreesToRadians|radiansToDegrees|length|"
        "normalize|add|sub|mul|div|lookAt|Math|position|scale|rotation|opacity|anchorPoint|inPoint|outPoint|width|"
        "height|parent|toComp|fromComp)\\b")};
    QRegularExpression keywords{
        QStringLiteral("\\b(var|let|const|function|return|if|else|for|while|do|break|continue|switch|case|default|new|"
                       "typeof|true|false|null|undefined|try|catch|finally|throw|in|of|this)\\b")};
    // Integers, decimals and exponents, e.g. 12, 3.5 and 1e-3; with ".5", only the 5 matches.
    QRegularExpression numbers{QStringLiteral(R"re(\b\d+(\.\d+)?([eE][+-]?\d+)?\b)re")};
    // Double- or single-quoted, with backslash escapes; a quote with no closing partner starts no
    // string.
    QRegularExpression strings{QStringLiteral(R"re("(\\.|[^"\\])*"|'(\\.|[^'\\])*')re")};
    QRegularExpression lineComments{QStringLiteral("//[^\n]*")};
};

// Compiled once per process, on first use; the highlighter runs for every block of every editor.
const JsPatterns& jsPatterns()
{
    static const JsPatterns patterns;
    return patterns;
}

// Block state 1: the block ends inside an unterminated block comment.
class JsHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        // Built on every call so the colours follow the theme.
        QTextCharFormat names;
        names.setForeground(Theme::color(Theme::expressionText));
        QTextCharFormat keywords;
        keywords.setForeground(Theme::color(Theme::accent));
        keywords.setFontWeight(600);
        QTextCharFormat numbers;
        numbers.setForeground(Theme::color(Theme::warning));
        QTextCharFormat strings;
        strings.setForeground(Theme::color(Theme::success));
        QTextCharFormat comments;
        comments.setForeground(Theme::color(Theme::textDim));
        comments.setFontItalic(true);

        const JsPatterns& patterns = jsPatterns();
        // Later rules win where spans overlap: a keyword in a string is a string, digits in a comment a comment.
        const std::pair<const QRegularExpression*, const QTextCharFormat*> rules[] = {
            {&patterns.names, &names},     {&patterns.keywords, &keywords},     {&patterns.numbers, &numbers},
            {&patterns.strings, &strings}, {&patterns.lineComments, &comments},
        };
        for (const auto& [pattern, format] : rules) {
            for (auto it = pattern->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                setFormat(int(match.capturedStart()), int(match.capturedLength()), *format);
            }
        }

        setCurrentBlockState(0);
        const QLatin1StringView open("/*");
        const QLatin1StringView close("*/");
        qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(open);
        while (start >= 0) {
            const qsizetype end = text.indexOf(close, start);
            qsizetype length;
            if (end < 0) {
                // The comment runs to the end of the block, and state 1 carries it into the next
                // block.
                setCurrentBlockState(1);
                length = text.size() - start;
            } else {
                length = end - start + 2;
            }
            setFormat(int(start), int(length), comments);
            // The search resumes after each comment, so several comments on one line are each
            // coloured.
            start = text.indexOf(open, start + length);
        }
    }
};

bool isIndentOnly(const QString& text)
{
    // An empty prefix also counts as indent only.
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

ExpressionEditor::ExpressionEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    // The style hint and fixed pitch let the font resolve to another monospace font when Consolas
    // is not available.
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    const int uiPoints = Theme::uiFont().pointSize();
    // The UI font's point size, or 9 when that font is sized in pixels and pointSize returns -1.
    font.setPointSize(uiPoints > 0 ? uiPoints : 9);
    setFont(font);

    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops every four spaces of the editor font, matching the four spaces that Tab inserts.
    setTabStopDistance(4 * QFontMetricsF(this->font()).horizontalAdvance(QLatin1Char(' ')));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The highlighter is parented to the document, which deletes it.
    m_highlighter = new JsHighlighter(document());

    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ExpressionEditor::highlightBracket);
    // An edit that keeps the cursor in place (Delete) would otherwise leave a stale pair behind.
    connect(this, &QPlainTextEdit::textChanged, this, &ExpressionEditor::highlightBracket);
    // After a theme change, rehighlighting rebuilds the colours, and the bracket pair is redrawn
    // in the new ones.
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        m_highlighter->rehighlight();
        highlightBracket();
    });
}

ExpressionEditor::~ExpressionEditor() = default;

void ExpressionEditor::insertText(const QString& text)
{
    // Any selection is replaced, and the moved cursor is set back so the caret follows the
    // inserted text.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
}

int ExpressionEditor::matchBracket(int position) const
{
    const QString text = toPlainText();
    // A position outside the text, such as the end of the text, has no bracket.
    if (position < 0 || position >= text.size())
        return -1;
    static const QString opening = QStringLiteral("([{");
    static const QString closing = QStringLiteral(")]}");
    const QChar own = text[position];
    int step = 1;
    // The search runs forward from an opening bracket and backward from a closing one.
    qsizetype index = opening.indexOf(own);
    QChar partner;
    if (index >= 0) {
        partner = closing[index];
    } else if ((index = closing.indexOf(own)) >= 0) {
        partner = opening[index];
        step = -1;
    } else {
        return -1;
    }
    // Only brackets of the starting kind count: in "(a(b)c)" from 0, depth goes 1, 2, then back to
    // 1, and the ")" at 6 is returned.
    int depth = 0;
    for (qsizetype i = position; i >= 0 && i < text.size(); i += step) {
        if (text[i] == own) {
            ++depth;
        } else if (text[i] == partner) {
            if (depth == 1)
                return int(i);
            --depth;
        }
    }
    // An unbalanced bracket gives -1.
    return -1;
}

void ExpressionEditor::highlightBracket()
{
    QList<QTextEdit::ExtraSelection> selections;
    const int cursorPosition = textCursor().position();
    // The character after the cursor is tried first, then the one before; only the first one that
    // has a partner is highlighted.
    for (int position : {cursorPosition, cursorPosition - 1}) {
        const int match = matchBracket(position);
        if (match < 0)
            continue;
        QTextCharFormat format;
        format.setBackground(Theme::color(Theme::selection));
        format.setForeground(Theme::color(Theme::textBright));
        for (int at : {position, match}) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document());
            selection.cursor.setPosition(at);
            // Each selection covers one character: the bracket or its partner.
            selection.cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            selection.format = format;
            selections.append(selection);
        }
        break;
    }
    // This is set even when the list is empty, which clears an earlier pair.
    setExtraSelections(selections);
}

bool ExpressionEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Accepting these keys at ShortcutOverride keeps shortcuts bound to them from firing
        // first, so keyPressEvent receives them.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ExpressionEditor::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        emit cancelRequested();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // Control-Return, or Return or Enter from the keypad, commits instead of adding a line.
        if (event->modifiers() & (Qt::ControlModifier | Qt::KeypadModifier)) {
            emit commitRequested();
            return;
        }
        QTextCursor cursor = textCursor();
        const QString before = cursor.block().text().left(cursor.positionInBlock());
        // The indent is the run of spaces and tabs at the start of the current line, up to the
        // cursor.
        qsizetype run = 0;
        while (run < before.size() && (before[run] == QLatin1Char(' ') || before[run] == QLatin1Char('\t')))
            ++run;
        QString indent = before.left(run);
        const QString trimmed = before.trimmed();
        // After an opening bracket the new line gets four more spaces, e.g. "  foo(" gives a new
        // line with 6 spaces.
        if (trimmed.endsWith(QLatin1Char('{')) || trimmed.endsWith(QLatin1Char('(')) ||
            trimmed.endsWith(QLatin1Char('[')))
            indent += QStringLiteral("    ");
        cursor.insertText(QLatin1Char('\n') + indent);
        setTextCursor(cursor);
        return;
    }
    if (key == Qt::Key_Tab) {
        event->accept();
        // Tab inserts four spaces instead of a tab character.
        insertText(QStringLiteral("    "));
        return;
    }
    if (event->text() == QLatin1String("}")) {
        QTextCursor cursor = textCursor();
        const QString before = cursor.block().text().left(cursor.positionInBlock());
        // This applies only when at least four whitespace characters and nothing else precede the
        // caret, e.g. eight spaces then "}" leaves four spaces before the brace.
        if (before.size() >= 4 && isIndentOnly(before)) {
            // One undo step takes back the outdent and the brace together.
            cursor.beginEditBlock();
            QTextCursor outdent(document());
            outdent.setPosition(cursor.position());
            outdent.setPosition(cursor.position() - 4, QTextCursor::KeepAnchor);
            outdent.removeSelectedText();
            // The base class types the brace at the caret, which has moved back along with the
            // removed text.
            QPlainTextEdit::keyPressEvent(event);
            cursor.endEditBlock();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ExpressionEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        // Another window, a popup or the menu bar only borrows the focus; the edit goes on when it returns.
        return;
    default:
        break;
    }
    // When the host has set the probe and it returns true, losing focus does not commit.
    if (pickTargetProbe && pickTargetProbe())
        return;
    // Any other loss of focus, such as a click elsewhere, commits the text.
    emit commitRequested();
}

} // namespace qv::ui
