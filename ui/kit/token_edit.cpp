/*
 * Edits a file-name template in a one-line QTextEdit. Each {key} is a single object-replacement
 * character whose format carries the key and the text to show, and TokenObject paints it as a
 * pill. rebuildDocument turns template text into that document and templateText turns it back, so
 * the two must agree for round trips to keep the text. handleContentsChanged follows each edit and
 * rebuilds the document when a line break gets in or a known {key} arrives as plain characters. It
 * emits templateChanged only when the template differs from the last one recorded. m_suppress
 * silences handleContentsChanged during programmatic rebuilds.
 */
#include "ui/kit/token_edit.h"

#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/theme_notifier.h"
#include "ui/kit/token_edit_p.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

// U+FFFC, the one document character that stands for each pill.
constexpr QChar kObjectChar = QChar::ObjectReplacementCharacter;

const QRegularExpression& tokenPattern()
{
    // No nested braces: in "{a{b}" only "{b}" matches, and "{}" gives an empty key.
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]*)\\}"));
    return pattern;
}

// The key is what templateText writes back; the display text is what is measured and painted.
// AlignMiddle centres the pill on the text line.
QTextCharFormat tokenFormat(const QString& key, const QString& display)
{
    QTextCharFormat format;
    format.setObjectType(kTokenObjectType);
    format.setProperty(kTokenKeyProperty, key);
    format.setProperty(kTokenTextProperty, display);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

} // namespace

QSizeF TokenObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const QFontMetricsF metrics(Theme::uiFont());
    // 14 px wider than the label for padding; height is one line plus 2.
    return {metrics.horizontalAdvance(format.stringProperty(kTokenTextProperty)) + 14, metrics.height() + 2};
}

void TokenObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    // save and restore hand the editor's painter back unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::selection));
    // Inset by 1 px on each side so neighbouring pills do not touch.
    const QRectF pill = rect.adjusted(1, 0.5, -1, -0.5);
    painter->drawRoundedRect(pill, 3, 3);
    // The key comes from the template text: drawn as plain text, never interpreted as markup.
    painter->setFont(Theme::uiFont());
    painter->setPen(Theme::color(Theme::selectionText));
    painter->drawText(pill, Qt::AlignCenter, format.stringProperty(kTokenTextProperty));
    painter->restore();
}

TokenEdit::TokenEdit(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    column->addLayout(row);

    m_editor = new QTextEdit(this);
    m_editor->setObjectName(QStringLiteral("tokenEditor"));
    // Pastes arrive as plain text; any {key} in them is then turned into pills by
    // handleContentsChanged.
    m_editor->setAcceptRichText(false);
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTabChangesFocus(true);
    const QFont font = Theme::uiFont();
    m_editor->setFont(font);
    m_editor->document()->setDocumentMargin(3);
    // Fixed to one line of the font plus margins; the editor never shows a second line.
    m_editor->setFixedHeight(QFontMetrics(font).height() + 14);
    m_editor->setAccessibleName(tr("File name template"));
    m_editor->installEventFilter(this);
    m_tokenObject = new TokenObject(this);
    // Every character with kTokenObjectType is sized and drawn by m_tokenObject, which is parented
    // to this widget.
    m_editor->document()->documentLayout()->registerHandler(kTokenObjectType, m_tokenObject);
    row->addWidget(m_editor, 1);

    m_menu = new QMenu(this);
    m_insertButton = new QToolButton(this);
    m_insertButton->setObjectName(QStringLiteral("tokenInsert"));
    m_insertButton->setIcon(Theme::icon(QStringLiteral("plus")));
    m_insertButton->setText(tr("Insert"));
    m_insertButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_insertButton->setPopupMode(QToolButton::InstantPopup);
    m_insertButton->setToolTip(tr("Insert a token at the cursor"));
    m_insertButton->setMenu(m_menu);
    // Stays disabled until setTokens supplies a non-empty list.
    m_insertButton->setEnabled(false);
    row->addWidget(m_insertButton);

    m_exampleLabel = new QLabel(this);
    m_exampleLabel->setObjectName(QStringLiteral("tokenExample"));
    m_exampleLabel->setTextFormat(Qt::PlainText);
    m_exampleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_exampleLabel->setProperty("dim", true);
    column->addWidget(m_exampleLabel);

    connect(m_editor->document(), &QTextDocument::contentsChanged, this, &TokenEdit::handleContentsChanged);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &TokenEdit::handleCursorMoved);
    // Pill colours are read at paint time, so a repaint is enough after a theme change.
    connect(Theme::notifier(), &ThemeNotifier::changed, m_editor, [this] { m_editor->viewport()->update(); });
    updateExample();
}

TokenEdit::~TokenEdit()
{
    // The document may outlive the handler by a moment while children are torn down.
    disconnect(m_editor->document(), nullptr, this, nullptr);
    disconnect(m_editor, nullptr, this, nullptr);
}

void TokenEdit::setTokens(const QList<Token>& tokens)
{
    // Each menu action captures its own copy of the token.
    m_tokens = tokens;
    m_menu->clear();
    for (const Token& token : std::as_const(m_tokens)) {
        const QString text = token.label.isEmpty() ? token.key : token.label;
        QAction* action = m_menu->addAction(escapeMnemonics(text));
        connect(action, &QAction::triggered, this, [this, token] { insertToken(token); });
    }
    m_insertButton->setEnabled(!m_tokens.isEmpty());
    // Rebuilding from the current text gives existing pills the new labels; m_suppress keeps
    // templateChanged from firing.
    rebuildDocument(templateText());
    updateExample();
}

void TokenEdit::setTemplate(const QString& text)
{
    QString clean = text;
    clean.remove(QLatin1Char('\n'));
    clean.remove(QLatin1Char('\r'));
    // Comparing first keeps the cursor where it is when the template has not changed.
    if (clean == templateText())
        return;
    rebuildDocument(clean);
    QTextCursor cursor = m_editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_editor->setTextCursor(cursor);
    m_editor->setCurrentCharFormat(QTextCharFormat());
    updateExample();
}

// Example: two adjacent {n} pills share one fragment of two U+FFFC characters and come out as
// "{n}{n}". Blocks are joined with no separator, so line breaks are lost.
QString TokenEdit::templateText() const
{
    QString text;
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() != kTokenObjectType) {
                text += fragment.text();
                continue;
            }
            // Neighbouring pills of one key share a fragment.
            const QString token = QLatin1Char('{') + format.stringProperty(kTokenKeyProperty) + QLatin1Char('}');
            for (const QChar c : fragment.text())
                text += c == kObjectChar ? token : QString(c);
        }
    }
    return text;
}

void TokenEdit::setExampleVisible(bool visible)
{
    m_exampleLabel->setVisible(visible);
}

QString TokenEdit::exampleText() const
{
    return m_exampleLabel->text();
}

QString TokenEdit::displayText(const QString& key) const
{
    const auto token =
        std::find_if(m_tokens.cbegin(), m_tokens.cend(), [&](const Token& candidate) { return candidate.key == key; });
    // The label of the first token with that key. An unknown key, or a token with an empty label,
    // shows the key itself.
    return token != m_tokens.cend() && !token->label.isEmpty() ? token->label : key;
}

bool TokenEdit::isKnownKey(const QString& key) const
{
    return std::any_of(m_tokens.cbegin(), m_tokens.cend(), [&](const Token& token) { return token.key == key; });
}

// Example: "a{n}b" becomes plain "a", a pill for n, then plain "b". Every match becomes a pill
// here, known or not. m_suppress is saved and restored so nested calls keep the outer value, and
// m_lastTemplate records the rebuilt text for the next comparison.
void TokenEdit::rebuildDocument(const QString& text)
{
    const bool previous = m_suppress;
    m_suppress = true;
    QTextCursor cursor(m_editor->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    const QTextCharFormat plain;
    qsizetype done = 0;
    for (auto it = tokenPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > done)
            cursor.insertText(text.mid(done, match.capturedStart() - done), plain);
        const QString key = match.captured(1);
        cursor.insertText(QString(kObjectChar), tokenFormat(key, displayText(key)));
        done = match.capturedEnd();
    }
    if (done < text.size())
        cursor.insertText(text.mid(done), plain);
    cursor.movePosition(QTextCursor::End);
    m_editor->setTextCursor(cursor);
    m_editor->setCurrentCharFormat(plain);
    m_lastTemplate = templateText();
    m_suppress = previous;
}

// insertText replaces any selection. The contentsChanged that follows runs handleContentsChanged,
// which emits templateChanged.
void TokenEdit::insertToken(const Token& token)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(QString(kObjectChar), tokenFormat(token.key, token.label.isEmpty() ? token.key : token.label));
    m_editor->setTextCursor(cursor);
    m_editor->setCurrentCharFormat(QTextCharFormat());
    m_editor->setFocus();
}

void TokenEdit::handleContentsChanged()
{
    if (m_suppress)
        return;
    const QString old = m_lastTemplate;
    QString text = templateText();
    QTextDocument* document = m_editor->document();
    // A second block means a line break got in; the rebuild drops it because templateText joins
    // blocks with nothing between them.
    bool rebuild = document->blockCount() > 1;
    if (!rebuild) {
        const QString plain = document->toPlainText();
        for (auto it = tokenPattern().globalMatch(plain); it.hasNext() && !rebuild;)
            rebuild = isKnownKey(it.next().captured(1));
    }
    if (rebuild) {
        // The cursor is kept by its distance from the end, since a rebuild shortens the text
        // before it. characterCount counts the closing paragraph separator, hence the −1. Example:
        // "x{n}|y" has fromEnd 1; after the rebuild, x, pill and y plus the separator count 4, so
        // the cursor lands at 2, just after the pill.
        const int fromEnd = document->characterCount() - 1 - m_editor->textCursor().position();
        rebuildDocument(text);
        text = templateText();
        QTextCursor cursor = m_editor->textCursor();
        cursor.setPosition(std::max(0, document->characterCount() - 1 - fromEnd));
        m_editor->setTextCursor(cursor);
        m_editor->setCurrentCharFormat(QTextCharFormat());
    }
    m_lastTemplate = text;
    if (text != old) {
        updateExample();
        emit templateChanged(text);
    }
}

// Runs on every cursor move.
void TokenEdit::handleCursorMoved()
{
    // Right after a pill the typing format is the pill's: typed characters must stay plain text.
    if (m_editor->currentCharFormat().objectType() == kTokenObjectType)
        m_editor->setCurrentCharFormat(QTextCharFormat());
}

// Each known token is replaced by its example; an unknown match is skipped without moving done, so
// its "{key}" text stays. Example: with n giving "001", "shot_{n}_{x}" shows "shot_001_{x}".
void TokenEdit::updateExample()
{
    const QString text = templateText();
    QString example;
    qsizetype done = 0;
    for (auto it = tokenPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto token = std::find_if(m_tokens.cbegin(), m_tokens.cend(),
                                        [&](const Token& candidate) { return candidate.key == match.captured(1); });
        if (token == m_tokens.cend())
            continue;
        example += text.mid(done, match.capturedStart() - done) + token->example;
        done = match.capturedEnd();
    }
    example += text.mid(done);
    m_exampleLabel->setText(example.isEmpty() ? tr("Example: (empty)") : tr("Example: %1").arg(example));
}

// Return and Enter are swallowed so typing never makes a second block; pasted line breaks are
// removed by the rebuild.
bool TokenEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv::ui
