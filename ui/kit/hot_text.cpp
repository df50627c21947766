/*
 * Implements the shared behaviour of the scrubbable value fields. A left press that moves 3 pixels
 * horizontally becomes scrub() calls with pixel deltas, a plain click or Return opens a QLineEdit
 * placed over the field, and arrow keys call step(). Subclasses supply the text, the parsing and
 * the value changes; this code groups each gesture into one edit between editingStarted and
 * editingFinished, and a single-shot timer closes a run of arrow-key steps. The editor is watched
 * through eventFilter, so Tab, Shift+Tab and focus loss apply its text, and Tab then moves on to
 * the neighbouring field in reading order.
 */
#include "ui/kit/hot_text.h"

#include "ui/kit/edit_grouping_p.h"
#include "ui/kit/inline_editor.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/theme.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Horizontal pixels a left press must travel before it becomes a scrub; a shorter movement still
// lets the release count as a click.
constexpr double kDragThreshold = 3.0;

// Reading order of fields on screen: rows from the top, then from the left within a row.
bool readsBefore(const QRect& a, const QRect& b)
{
    // Two fields share a row when their tops differ by at most half the taller height. With
    // heights of 20 and tops of 0 and 8, 16 is not above 20, so the left edges decide; with tops
    // of 0 and 12, 24 exceeds 20 and the higher field comes first.
    const int tallest = std::max(a.height(), b.height());
    if (std::abs(a.top() - b.top()) * 2 > tallest)
        return a.top() < b.top();
    return a.left() < b.left();
}

// Searches all descendants of within, not only its direct children. The calling field is always
// kept, even when hidden or disabled, so that neighbourInRow can find its own index.
QList<HotText*> rowCandidates(QWidget* within, const HotText* self)
{
    QList<HotText*> found;
    for (HotText* field : within->findChildren<HotText*>()) {
        if (field == self || (field->isVisibleTo(within) && field->isEnabled()))
            found.append(field);
    }
    if (!found.contains(self))
        found.append(const_cast<HotText*>(self));
    return found;
}

} // namespace

HotText::HotText(QWidget* parent) : QWidget(parent), m_editTimer(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeHorCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // A run of arrow-key steps stays one edit until kEditTimeoutMs pass without another step; the
    // timeout then ends the edit through finishEditing.
    m_editTimer->setSingleShot(true);
    m_editTimer->setInterval(kEditTimeoutMs);
    connect(m_editTimer, &QTimer::timeout, this, &HotText::finishEditing);
    Theme::updateOnChange(this);
}

HotText::~HotText()
{
    discardInlineEditor(m_editor, this);
}

void HotText::setExpressionActive(bool active)
{
    if (m_expressionActive == active)
        return;
    m_expressionActive = active;
    update();
}

QLineEdit* HotText::editor() const
{
    return m_editor.data();
}

QString HotText::editText() const
{
    return displayText();
}

// Default hooks: nothing is prepared before a scrub, and no modified click is consumed.
void HotText::beginScrub() {}

bool HotText::modifiedClick(Qt::KeyboardModifiers)
{
    return false;
}

void HotText::markEditingStarted()
{
    // Repeated calls within one edit emit editingStarted only once.
    if (m_editing)
        return;
    m_editing = true;
    emit editingStarted();
}

void HotText::finishEditing()
{
    // The timer is stopped first so that a pending step timeout cannot fire after this edit has
    // ended; editingFinished is emitted only when markEditingStarted opened an edit.
    m_editTimer->stop();
    if (!m_editing)
        return;
    m_editing = false;
    emit editingFinished();
}

QFont HotText::resolvedFont() const
{
    return Theme::uiFont().resolve(font());
}

int HotText::measureText() const
{
    return QFontMetrics(resolvedFont()).horizontalAdvance(displayText());
}

void HotText::refresh()
{
    // updateGeometry runs only when the measured width changed, so a plain repaint does not make
    // layouts recompute. m_textWidth starts at -1, so the first call always updates.
    const int width = measureText();
    if (width != m_textWidth) {
        m_textWidth = width;
        updateGeometry();
    }
    update();
}

QSize HotText::sizeHint() const
{
    const QFontMetrics metrics(resolvedFont());
    // The hint is five pixels wider than the text and at least 18 high: a 40-pixel text in a font
    // 14 pixels high gives 45 by 18.
    return QSize(metrics.horizontalAdvance(displayText()) + 5, std::max(18, metrics.height() + 4));
}

QSize HotText::minimumSizeHint() const
{
    return sizeHint();
}

void HotText::openEditor(const QString& initialText)
{
    if (m_editor || !isEnabled())
        return;
    // Ends any open edit first, so typed text is not merged with a preceding scrub or arrow-key
    // run. Clearing the press state makes a pending move or release do nothing.
    finishEditing();
    m_pressed = false;
    m_dragging = false;

    // The editor lives in the parent so it may be wider than the field; without a parent it is a
    // child of the field, which then paints nothing beneath it.
    QWidget* host = parentWidget() ? parentWidget() : this;
    auto* editor = new QLineEdit(host);
    editor->setFrame(true);
    editor->setFont(Theme::uiFont());

    // The editor is placed in host coordinates, at least 56 wide and 8 wider than the field. When
    // it would reach the host's right edge it is shifted to end there: in a host 200 wide, a field
    // at x 170 gets an editor 56 wide moved to left 144. An editor wider than the host starts at
    // 0.
    QRect area = parentWidget() ? geometry() : rect();
    area.setWidth(std::max(56, width() + 8));
    if (area.x() + area.width() >= host->width())
        area.moveRight(std::max(area.width(), host->width()) - 1);
    if (area.left() < 0)
        area.moveLeft(0);
    // The editor keeps the field's vertical centre while growing to its own preferred height.
    const int centreY = area.top() + height() / 2;
    area.setHeight(std::max(editor->sizeHint().height(), height()));
    area.moveTop(centreY - area.height() / 2);
    editor->setGeometry(area);

    m_editor = editor;
    showInlineEditor(editor, this, editText(), initialText);
    update();
}

void HotText::closeEditor(bool apply)
{
    // m_committing makes any call that arrives while this one is running return at once, so the
    // text is taken and applied only once.
    if (!m_editor || m_committing)
        return;
    m_committing = true;
    const auto [text, hadFocus] = takeInlineEditor(m_editor, this);

    // Confirming an unchanged editor must not round the value to its shown precision.
    if (apply && text.trimmed() != editText().trimmed()) {
        // finishEditing then closes the edit the apply opened, so a typed value forms one edit of
        // its own.
        applyEditText(text);
        finishEditing();
    }
    // Focus returns to the field only if the editor held it, so clicking elsewhere does not pull
    // focus back.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_committing = false;
    // Re-measures, since the applied value may change the width of the displayed text, and
    // repaints now that the editor is gone.
    refresh();
}

HotText* HotText::neighbourInRow(bool forward) const
{
    // The nearest ancestor with a true hotTextRow property bounds the row. Without one, the parent
    // is searched, then the grandparent if the parent holds no other field.
    QWidget* container = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (w->property("hotTextRow").toBool()) {
            container = w;
            break;
        }
    }
    QList<HotText*> candidates;
    if (container) {
        candidates = rowCandidates(container, this);
    } else if (QWidget* parent = parentWidget()) {
        candidates = rowCandidates(parent, this);
        if (candidates.size() < 2 && parent->parentWidget())
            candidates = rowCandidates(parent->parentWidget(), this);
    }
    if (candidates.size() < 2)
        return nullptr;

    // Positions are compared in one shared frame, so fields under different parents sort
    // correctly; stable_sort keeps the search order for fields at equal positions.
    QWidget* frame = container ? container : candidates.first()->window();
    const auto placed = [frame](const HotText* field) {
        return QRect(field->mapTo(frame, QPoint(0, 0)), field->size());
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const HotText* a, const HotText* b) { return readsBefore(placed(a), placed(b)); });
    const qsizetype n = candidates.size();
    const qsizetype i = candidates.indexOf(const_cast<HotText*>(this));
    // Wraps at both ends; adding n before subtracting keeps the index non-negative. With three
    // fields, going backward from index 0 gives 2.
    return candidates.at(forward ? (i + 1) % n : (i + n - 1) % n);
}

bool HotText::event(QEvent* event)
{
    if (losesPointer(event, this)) {
        // No release will come: the scrub keeps what it changed as one edit, and a mere press opens no editor.
        const bool dragged = m_dragging;
        m_pressed = false;
        m_dragging = false;
        finishEditing();
        if (dragged)
            update();
    }
    return QWidget::event(event);
}

bool HotText::eventFilter(QObject* watched, QEvent* event)
{
    // Only the editor this field opened is handled here; other watched objects go to the base
    // class.
    if (watched != m_editor.data())
        return QWidget::eventFilter(watched, event);
    // Keys that the shared inline-editor handler consumes close the editor through closeEditor,
    // with the apply flag the handler passes.
    if (handleInlineEditorKey(event, [this](bool apply) { closeEditor(apply); }))
        return true;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Backtab, or Tab with Shift, moves backward.
            const bool forward = key == Qt::Key_Tab && !(keyEvent->modifiers() & Qt::ShiftModifier);
            // Found before applying: the value change may rebuild or hide fields of the row.
            QPointer<HotText> next = neighbourInRow(forward);
            closeEditor(true);
            if (next)
                next->openEditor();
            // Consumed so that the editor's Tab does not also move focus through the normal chain.
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        // Losing focus any other way applies the text.
        closeEditor(true);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HotText::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press ends any arrow-key run still waiting on its timer, so the scrub starts a separate
    // edit.
    finishEditing();
    m_pressed = true;
    m_dragging = false;
    m_pressPosition = event->position();
    m_lastX = m_pressPosition.x();
    event->accept();
}

void HotText::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x();
    if (!m_dragging) {
        // Nothing happens until the pointer has moved kDragThreshold pixels horizontally; vertical
        // motion never starts a scrub.
        if (std::abs(x - m_pressPosition.x()) < kDragThreshold) {
            event->accept();
            return;
        }
        // Deltas count from the press point, so the first scrub includes the threshold distance: a
        // press at x 10 and a move to x 14 give a first delta of 4.
        m_lastX = m_pressPosition.x();
        m_dragging = true;
        beginScrub();
    }
    const double delta = x - m_lastX;
    m_lastX = x;
    // Zero deltas, which come from purely vertical moves, are skipped.
    if (delta != 0)
        scrub(delta, event->modifiers());
    event->accept();
}

void HotText::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasPressed = m_pressed;
    const bool dragged = m_dragging;
    m_pressed = false;
    m_dragging = false;
    // A drag ends its edit on release. A click opens the editor only when released inside the
    // field and not consumed by modifiedClick, so dragging off the field cancels the click.
    if (dragged) {
        finishEditing();
        update();
    } else if (wasPressed && rect().contains(event->position().toPoint()) && !modifiedClick(event->modifiers())) {
        openEditor();
    }
    event->accept();
}

void HotText::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        openEditor();
        return;
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up: {
        // Right and Up step by +1, Left and Down by -1, and the modifiers are passed on to step.
        const bool up = event->key() == Qt::Key_Right || event->key() == Qt::Key_Up;
        step(up ? 1 : -1, event->modifiers());
        // The timer restarts only when step began an edit; each further key press pushes the end
        // of the run back by kEditTimeoutMs.
        if (m_editing)
            m_editTimer->start();
        return;
    }
    default:
        break;
    }
    const QString text = event->text();
    // A plain digit, or one of + - * / . , : ;, opens the editor with that character as its text,
    // so typing starts directly on a focused field.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && (text.at(0).isDigit() || QStringLiteral("+-*/.,:;").contains(text.at(0)))) {
        openEditor(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void HotText::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void HotText::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Losing focus ends an arrow-key run at once rather than waiting for the timer.
    finishEditing();
    update();
}

void HotText::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void HotText::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void HotText::paintEvent(QPaintEvent*)
{
    // Without a parent the editor is a child of this field and covers it, so nothing is drawn.
    if (m_editor && m_editor->parentWidget() == this)
        return;
    QPainter painter(this);
    const QFont font = resolvedFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // Hover and dragging lighten the colour on a dark theme and darken it on a light one; a
    // disabled field overrides both.
    QColor color = Theme::color(m_expressionActive ? Theme::expressionText : Theme::accent);
    if (!isEnabled())
        color = Theme::color(Theme::textDisabled);
    else if (m_hovered || m_dragging)
        color = Theme::isLight() ? color.darker(125) : color.lighter(130);

    const QString text = displayText();
    // The text is clipped to the width less a 2-pixel margin on each side.
    const int textWidth = std::min(metrics.horizontalAdvance(text), std::max(0, width() - 4));
    const int textTop = (height() - metrics.height()) / 2;
    const QRect textRect(2, textTop, textWidth, metrics.height());
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    QColor underline = color;
    underline.setAlpha(isEnabled() ? 150 : 90);
    // The 1-pixel underline sits 2 pixels below the baseline and is kept within the widget's
    // bottom row.
    const int underlineY = std::min(height() - 1, textTop + metrics.ascent() + 2);
    painter.fillRect(QRect(textRect.left(), underlineY, textRect.width(), 1), underline);

    // The dotted focus frame is left out while an editor is open.
    if (hasFocus() && !m_editor) {
        QColor focus = Theme::color(Theme::accent);
        focus.setAlpha(170);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(focus, 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void HotText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Disabling the field discards an open editor without applying it; a font change re-measures
    // because the text width depends on the font.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        closeEditor(false);
        update();
    } else if (event->type() == QEvent::FontChange) {
        refresh();
    }
}

} // namespace qv::ui
