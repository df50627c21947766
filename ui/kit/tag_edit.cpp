/*
 * Edits a list of keywords. Each tag is a TagChip laid out in a flow layout, followed by a
 * borderless line edit that always stays last. Text typed or pasted into the input is split at
 * commas, semicolons and line breaks. Each complete part becomes a tag when a separator is typed,
 * when Return is pressed or when a completion is chosen, while the remainder stays in the input.
 * Any change to m_tags rebuilds every chip and the tab order. Chips report removal through a
 * callback into removeTag, so a chip is only ever deleted later, never while its own handler is
 * still running.
 */
#include "ui/kit/tag_edit.h"

#include "ui/kit/flow_layout.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTextDocument>

#include <algorithm>

namespace qv::ui {

namespace {

const QRegularExpression& separatorPattern()
{
    // One shared compiled pattern, used both to split text into tags and to find the last
    // separator while typing.
    static const QRegularExpression pattern(QStringLiteral("[,;\\n]"));
    return pattern;
}

bool containsIgnoringCase(const QStringList& list, const QString& text)
{
    // Tags are compared case-insensitively everywhere, so "Photo" and "photo" are treated as the
    // same tag.
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const QString& entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; });
}

// One tag with a close box; removal goes through the owner's callback so the owner decides when chips die.
class TagChip : public QWidget
{
public:
    // The remove callback is owned by the chip and runs from a click or a key; the chip itself
    // never deletes anything.
    TagChip(const QString& text, std::function<void()> remove, QWidget* parent)
        : QWidget(parent), m_text(text), m_remove(std::move(remove))
    {
        setObjectName(QStringLiteral("tagChip"));
        // The tag is the user's own text: plain in the tooltip and the accessible name, never markup.
        setAccessibleName(text);
        setToolTip(Qt::convertFromPlainText(text));
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        Theme::updateOnChange(this);
    }
    ~TagChip() override = default;

    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        const int textWidth = QFontMetrics(Theme::uiFont()).horizontalAdvance(m_text);
        // The text width is capped at 180px and 27px is added for the left padding and the close
        // box. For example, 50px of text gives a 77x20 chip, and longer texts are elided when
        // painted.
        return {std::min(textWidth, 180) + 27, 20};
    }
    QSize minimumSizeHint() const override { return {38, 20}; }

    // A 14x14 box, 3px in from the right edge and centred vertically; on a 20px chip it starts at
    // y = 3.
    QRect closeRect() const { return {width() - 17, (height() - 14) / 2, 14, 14}; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The press is always accepted so it does not reach TagEdit::mousePressEvent, which would
        // move focus to the input.
        event->accept();
        // The hit area is 2px larger on each side than the drawn box (18x18), which makes the
        // small icon easier to hit.
        if (event->button() == Qt::LeftButton &&
            closeRect().adjusted(-2, -2, 2, 2).contains(event->position().toPoint()))
            remove();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const bool hovered = closeRect().contains(event->position().toPoint());
        if (hovered != m_closeHovered) {
            m_closeHovered = hovered;
            update();
        }
        QWidget::mouseMoveEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            event->accept();
            remove();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void leaveEvent(QEvent* event) override
    {
        m_closeHovered = false;
        update();
        QWidget::leaveEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1));
        painter.setBrush(Theme::color(underMouse() ? Theme::hover : Theme::panelHeader));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

        const QFont font = Theme::uiFont();
        painter.setFont(font);
        painter.setPen(Theme::color(isEnabled() ? Theme::text : Theme::textDisabled));
        // 6px of left padding, and the 25px taken off the width leaves room for the close box on
        // the right.
        const QRect textBox(6, 0, width() - 25, height());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(m_text, Qt::ElideRight, textBox.width()));
        Theme::paintIcon(&painter, QRectF(closeRect()).adjusted(2, 2, -2, -2), QStringLiteral("close"),
                         Theme::color(m_closeHovered ? Theme::textBright : Theme::textDim));
    }

private:
    void remove()
    {
        if (m_remove)
            m_remove();
    }

    QString m_text;
    std::function<void()> m_remove;
    bool m_closeHovered = false;
};

} // namespace

TagEdit::TagEdit(QWidget* parent) : QWidget(parent)
{
    m_layout = new FlowLayout(this, 3, 4, 3);
    m_layout->setStretchLast(true);

    m_input = new QLineEdit(this);
    m_input->setFrame(false);
    // The input draws no frame or background of its own; TagEdit::paintEvent draws one border
    // around chips and input together.
    m_input->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; }"));
    m_input->setMinimumWidth(64);
    m_input->setFixedHeight(20);
    // The filter catches Backspace on an empty input and repaints the border when the input gains
    // or loses focus.
    m_input->installEventFilter(this);
    m_input->setAccessibleName(tr("Add keyword"));
    m_layout->addWidget(m_input);
    setFocusProxy(m_input);
    setMouseTracking(true);

    m_suggestions = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestions, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Suggestions match anywhere in a string, not only at its start.
    m_completer->setFilterMode(Qt::MatchContains);
    m_input->setCompleter(m_completer);

    // textChanged also fires on programmatic setText, so handleTextChanged checks
    // m_suppressTextChange. textEdited fires only for user edits, so the provider is asked only
    // while the user types.
    connect(m_input, &QLineEdit::textChanged, this, &TagEdit::handleTextChanged);
    connect(m_input, &QLineEdit::textEdited, this, &TagEdit::updateSuggestions);
    connect(m_input, &QLineEdit::returnPressed, this, &TagEdit::commitInput);
    // Choosing a completion is passed straight to addTags, the same path as typing it and pressing
    // Return.
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, &TagEdit::addTags);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Height-for-width lets an enclosing layout give the control more rows as chips wrap onto new
    // lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Theme::updateOnChange(this);
}

TagEdit::~TagEdit() = default;

// Keeps the first spelling of each tag, ignoring case, after collapsing whitespace. For example,
// {" a  b", "A B", ""} becomes {"a b"}.
void TagEdit::setTags(const QStringList& tags)
{
    QStringList taken;
    for (const QString& tag : tags) {
        const QString simple = tag.simplified();
        if (!simple.isEmpty() && !containsIgnoringCase(taken, simple))
            taken.append(simple);
    }
    // An unchanged list skips the rebuild, so chips, focus and tab order stay as they are.
    if (taken == m_tags)
        return;
    m_tags = taken;
    rebuildChips();
}

void TagEdit::setSuggestionProvider(SuggestionProvider provider)
{
    m_suggestionProvider = std::move(provider);
    if (!m_suggestionProvider)
        m_suggestions->setStringList({});
}

// Drops empty parts, tags already present and repeats within the same text. With m_tags {"Y"}, the
// text "x, y;x\nz" adds {"x", "z"}, emitted once in that order.
void TagEdit::addTags(const QString& text)
{
    QStringList collected;
    for (const QString& part : text.split(separatorPattern(), Qt::SkipEmptyParts)) {
        const QString simple = part.simplified();
        if (simple.isEmpty() || containsIgnoringCase(m_tags, simple) || containsIgnoringCase(collected, simple))
            continue;
        collected.append(simple);
    }
    // The input is cleared and suggestions emptied even when nothing new was added. setInputText
    // is used so that clearing does not trigger separator handling again.
    setInputText(QString());
    m_suggestions->setStringList({});
    if (collected.isEmpty())
        return;
    m_tags.append(collected);
    rebuildChips();
    emit tagsAdded(collected);
}

void TagEdit::removeTag(const QString& tag)
{
    // The match is exact and case-sensitive, unlike the duplicate checks; chips always pass their
    // own stored text.
    const qsizetype index = m_tags.indexOf(tag);
    if (index < 0)
        return;
    // The chip that asked may be the caller: keep a copy, the chip and its text go at the next event-loop pass.
    const QString removed = m_tags.takeAt(index);
    // The chips are rebuilt before the signal, so listeners that read tags() already see the tag
    // gone.
    rebuildChips();
    m_input->setFocus();
    emit tagRemoved(removed);
}

void TagEdit::setInputText(const QString& text)
{
    // The previous flag is restored rather than reset, because this runs nested inside
    // handleTextChanged, which calls addTags, which calls setInputText.
    const bool previous = m_suppressTextChange;
    m_suppressTextChange = true;
    m_input->setText(text);
    m_suppressTextChange = previous;
}

void TagEdit::handleTextChanged(const QString& text)
{
    if (m_suppressTextChange)
        return;
    // Everything up to the last separator is committed, and the text after it becomes the new
    // input. Pasting "foo, bar; ba" adds "foo" and "bar" and leaves "ba" to type on. A trailing
    // separator leaves the input empty, because addTags has already cleared it.
    const qsizetype last = text.lastIndexOf(separatorPattern());
    if (last < 0)
        return;
    const QString rest = text.mid(last + 1).trimmed();
    addTags(text.left(last));
    if (!rest.isEmpty())
        setInputText(rest);
}

void TagEdit::updateSuggestions(const QString&)
{
    if (!m_suggestionProvider)
        return;
    // The text may have been committed by the separator handling since the edit; ask for what is left.
    const QString text = m_input->text().trimmed();
    // An empty input yields no suggestions, so the completer popup has nothing to show.
    m_suggestions->setStringList(text.isEmpty() ? QStringList() : m_suggestionProvider(text));
}

void TagEdit::commitInput()
{
    const QString text = m_input->text();
    // Input holding only whitespace is cleared on Return, and no tag is added.
    if (text.trimmed().isEmpty()) {
        if (!text.isEmpty())
            setInputText(QString());
        return;
    }
    addTags(text);
}

void TagEdit::rebuildChips()
{
    for (QWidget* chip : std::as_const(m_chips)) {
        // The chip is hidden and taken out of the layout now, so it disappears at once even though
        // it is deleted later.
        chip->hide();
        m_layout->removeWidget(chip);
        // A chip may be inside its own remove callback right now.
        chip->deleteLater();
    }
    m_chips.clear();
    // The input is taken out and added back after the new chips, so it always stays last in the
    // flow.
    m_layout->removeWidget(m_input);

    for (const QString& tag : std::as_const(m_tags)) {
        auto* chip = new TagChip(
            tag, [this, tag] { removeTag(tag); }, this);
        m_layout->addWidget(chip);
        chip->show();
        m_chips.append(chip);
    }
    m_layout->addWidget(m_input);
    // New chips join the end of the window's focus chain; hanging them behind the input first keeps them within
    // the tag edit, then the input moves behind the last of them.
    QWidget* previous = m_input;
    for (QWidget* chip : std::as_const(m_chips)) {
        setTabOrder(previous, chip);
        previous = chip;
    }
    if (previous != m_input)
        setTabOrder(previous, m_input);

    // The tag count changes the needed height, so the layout and the parent's geometry are both
    // refreshed.
    m_layout->invalidate();
    updateGeometry();
    update();
}

bool TagEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Backspace on an empty input removes the last tag, and returning true keeps the key
            // from reaching the line edit.
            if (key->key() == Qt::Key_Backspace && m_input->text().isEmpty() && !m_tags.isEmpty()) {
                removeTag(m_tags.last());
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The border colour depends on the input's focus, so focus changes need a repaint.
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize TagEdit::sizeHint() const
{
    // The height is computed for the current width, but never for less than 160px, so a
    // not-yet-sized widget gets a sensible hint.
    return {160, heightForWidth(std::max(width(), 160))};
}

QSize TagEdit::minimumSizeHint() const
{
    return {96, 26};
}

int TagEdit::heightForWidth(int width) const
{
    // 26px keeps a single row at least as tall as the minimum size hint.
    return std::max(m_layout->heightForWidth(width), 26);
}

bool TagEdit::hasHeightForWidth() const
{
    return true;
}

void TagEdit::mousePressEvent(QMouseEvent* event)
{
    // A click on the empty area between chips sends focus to the input.
    m_input->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TagEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(m_input->hasFocus() ? Theme::accent : Theme::borderLight), 1));
    painter.setBrush(Theme::color(Theme::input));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

} // namespace qv::ui
