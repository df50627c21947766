/*
 * A labelled slider row: a caption on the left, a track with a round handle, and value text on the
 * right, which a click opens for typing and a sideways drag scrubs. Each user change goes through
 * commitValue, which rounds to m_decimals, clamps to the range and opens an edit with
 * editingStarted. finishEditing closes the edit with editingFinished; it runs on release, focus
 * loss, pointer loss, a typed value, and when m_editTimer runs out after key and wheel steps.
 * m_drag records what the current press is doing. The setters and commitValue store m_value
 * already normalized, so tests against it compare rounded values.
 */
#include "ui/kit/slider_row.h"

#include "ui/kit/edit_grouping_p.h"
#include "ui/kit/inline_editor.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/theme.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double kHandleRadius = 5.5;
// Whole pixels of room the handle needs beside the track.
constexpr int kHandleRoom = 6;
// The hit box is 16 px square, wider than the 11 px handle drawn from kHandleRadius, so the handle
// is easier to grab.
constexpr double kHandleBox = 2 * kHandleRoom + 4;
// A press this close beside the track still grabs the handle.
constexpr double kTrackSlack = 8;
// This is how far, in pixels, the pointer must move sideways from a press on the value before the
// press becomes a scrub instead of a click that opens the editor.
constexpr double kScrubThreshold = 3;
// The inline editor keeps at least this width even when the value column is narrower.
constexpr int kMinimumEditorWidth = 60;
constexpr int kRowHeight = 22;

} // namespace

SliderRow::SliderRow(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label), m_editTimer(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_editTimer->setSingleShot(true);
    m_editTimer->setInterval(kEditTimeoutMs);
    connect(m_editTimer, &QTimer::timeout, this, &SliderRow::finishEditing);
    Theme::updateOnChange(this);
}

SliderRow::~SliderRow()
{
    discardInlineEditor(m_editor, this);
}

void SliderRow::setValue(double value)
{
    // NaN would pass through normalize unchanged and never compare equal, so it is dropped.
    if (std::isnan(value))
        return;
    const double v = normalize(value);
    // setValue only repaints: it emits nothing and opens no edit.
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void SliderRow::setRange(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return;
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    // A swapped pair of bounds is accepted. The reset value and the current value are pulled into
    // the new range without valueChanged.
    m_resetValue = std::clamp(m_resetValue, m_minimum, m_maximum);
    m_value = normalize(m_value);
    update();
}

void SliderRow::setLabelWidth(int width)
{
    m_labelWidth = std::max(0, width);
    updateGeometry();
    update();
}

void SliderRow::setValueWidth(int width)
{
    // Any width below 17, negatives included, becomes 16.
    m_valueWidth = width < 17 ? 16 : width;
    updateGeometry();
    update();
}

void SliderRow::setShowPlusSign(bool show)
{
    m_showPlusSign = show;
    update();
}

QString SliderRow::valueText() const
{
    QString text = QString::number(m_value, 'f', m_decimals);
    // The value is kept at its decimals, so a zero shows as zero: -0 loses its sign.
    if (m_value == 0) {
        if (text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
    } else if (m_showPlusSign && m_value > 0) {
        text.prepend(QLatin1Char('+'));
    }
    return text + m_suffix;
}

double SliderRow::trackLeft() const
{
    // The track starts after the handle room, after the caption plus an 8 px gap when a caption is
    // shown, and after 1 more pixel. For example, a label width of 80 gives 6 + 88 + 1 = 95.
    return kHandleRoom + (m_labelWidth > 0 ? m_labelWidth + 8 : 0) + 1;
}

double SliderRow::trackWidth() const
{
    // This is the width left after the value column, the left part, the handle room on the right
    // and a 10 px gap. It is at least 1, so fractionAt never divides by zero. For example, width
    // 300 with value width 50 and label width 80 gives 300 - 50 - 94 - 6 - 10 = 140.
    return std::max(1.0, width() - m_valueWidth - (trackLeft() - 1) - kHandleRoom - 10);
}

QPointF SliderRow::handleCentre() const
{
    return QPointF(trackLeft() + fractionOf(m_value) * trackWidth(), height() / 2.0);
}

QRectF SliderRow::captionRect() const
{
    return QRectF(0, 0, m_labelWidth, height());
}

QRectF SliderRow::valueRect() const
{
    return QRectF(width() - m_valueWidth, 0, m_valueWidth, height());
}

QRectF SliderRow::handleBox() const
{
    const QPointF centre = handleCentre();
    // The box is centred on the handle, with its x rounded to a whole pixel.
    return QRectF(std::round(centre.x()) - kHandleBox / 2, centre.y() - kHandleBox / 2, kHandleBox, kHandleBox);
}

double SliderRow::fractionOf(double value) const
{
    // An empty range, where the minimum equals the maximum, puts the handle at the left end
    // instead of dividing by zero.
    if (m_minimum >= m_maximum)
        return 0;
    return std::clamp((value - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0);
}

double SliderRow::fractionAt(double x) const
{
    return std::clamp((x - trackLeft()) / trackWidth(), 0.0, 1.0);
}

double SliderRow::valueOfFraction(double fraction) const
{
    // The clamp catches floating-point results that land just past either end.
    return std::clamp(m_minimum + (m_maximum - m_minimum) * fraction, m_minimum, m_maximum);
}

double SliderRow::normalize(double value) const
{
    // For example, with 2 decimals 1.234 becomes 1.23, and -0.004 becomes -0, which valueText
    // shows as 0.
    const double scale = std::pow(10.0, m_decimals);
    return std::clamp(std::round(value * scale) / scale, m_minimum, m_maximum);
}

QSize SliderRow::sizeHint() const
{
    return QSize(m_labelWidth + m_valueWidth + 120, kRowHeight);
}

QSize SliderRow::minimumSizeHint() const
{
    return QSize(m_labelWidth + m_valueWidth + 56, kRowHeight);
}

void SliderRow::commitValue(double value)
{
    const double v = normalize(value);
    // A value that rounds to the current one emits nothing, so small drag movements within one
    // rounding step are silent. A NaN stops here too.
    if (v == m_value || std::isnan(v))
        return;
    // The first real change opens the edit, and later changes before finishEditing belong to that
    // same edit.
    if (!m_editing) {
        m_editing = true;
        emit editingStarted();
    }
    m_value = v;
    update();
    emit valueChanged(m_value);
}

void SliderRow::finishEditing()
{
    // The timer is stopped even when no edit is open, so a leftover timeout cannot end a later
    // edit.
    m_editTimer->stop();
    if (!m_editing)
        return;
    m_editing = false;
    emit editingFinished();
}

void SliderRow::stepBy(int steps, Qt::KeyboardModifiers modifiers)
{
    double delta = steps * m_step;
    if (modifiers & Qt::ShiftModifier)
        delta *= 10;
    if (modifiers & Qt::AltModifier)
        delta *= 0.1;
    // Modifiers scale the step: Shift by 10, Alt by 0.1, both together by 1. A step too small to
    // survive rounding is raised to one unit of the last decimal. For example, a step of 0.01 with
    // Alt and 1 decimal gives 0.001, which is raised to 0.1.
    const double smallest = std::pow(10.0, -m_decimals);
    if (std::abs(delta) < smallest)
        delta = std::copysign(smallest, delta);
    commitValue(m_value + delta);
    // Key steps have no release, so the timer ends the edit after a pause. Each step restarts the
    // timer, so rapid presses form one edit.
    if (m_editing)
        m_editTimer->start();
}

QLineEdit* SliderRow::editor() const
{
    return m_editor.data();
}

void SliderRow::openEditor(const QString& initialText)
{
    if (m_editor || !isEnabled())
        return;
    // Any pending stepped edit ends first, so a typed value makes its own edit.
    finishEditing();

    auto* editor = new QLineEdit(this);
    editor->setFrame(true);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int editorWidth = std::max(m_valueWidth, kMinimumEditorWidth);
    // The editor is right-aligned over the value column, 1 px inside at the top and bottom.
    editor->setGeometry(width() - editorWidth, 1, editorWidth, height() - 2);
    m_editor = editor;
    showInlineEditor(editor, this, valueText(), initialText);
    update();
}

void SliderRow::closeEditor(bool apply)
{
    // m_closingEditor blocks a nested call, such as one from the FocusOut that the filter turns
    // into closeEditor(true).
    if (!m_editor || m_closingEditor)
        return;
    m_closingEditor = true;
    const auto [typed, hadFocus] = takeInlineEditor(m_editor, this);

    if (apply) {
        QString text = typed.trimmed();
        const QString suffix = m_suffix.trimmed();
        // For example, the suffix " %" lets both "12.5%" and "12,5 %" read as 12.5.
        if (!suffix.isEmpty() && text.endsWith(suffix, Qt::CaseInsensitive))
            text.chop(suffix.size());
        text = text.trimmed();
        // A lone comma is a decimal comma; beside a point it is a group separator and the text is refused.
        if (!text.contains(QLatin1Char('.')))
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = QLocale::c().toDouble(text, &ok);
        // The C locale reads "nan" and "inf"; neither is a value the row can hold.
        if (ok && std::isfinite(v)) {
            // A typed value opens and closes its own edit immediately. Text that does not parse
            // leaves the value unchanged, though the editor still closes.
            commitValue(v);
            finishEditing();
        }
    }
    // Focus returns to the row only if the editor had it, so closing after a click elsewhere does
    // not pull focus back.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_closingEditor = false;
    update();
}

bool SliderRow::event(QEvent* event)
{
    if (losesPointer(event, this)) {
        // No release will come: a drag keeps what it changed as one edit, a press on the value opens no editor, and
        // the pointer passing over the row later moves nothing.
        if (m_drag != Drag::idle) {
            m_drag = Drag::idle;
            update();
        }
        finishEditing();
    }
    return QWidget::event(event);
}

bool SliderRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor.data())
        return QWidget::eventFilter(watched, event);
    if (handleInlineEditorKey(event, [this](bool apply) { closeEditor(apply); }))
        return true;
    // Losing focus applies what was typed.
    if (event->type() == QEvent::FocusOut)
        closeEditor(true);
    return QWidget::eventFilter(watched, event);
}

void SliderRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press ends any edit started from keys or the wheel, so the drag becomes its own edit.
    finishEditing();
    const QPointF position = event->position();
    m_pressPosition = position;
    const double left = trackLeft();
    const double right = left + trackWidth();
    // The tests run in order: the value column, then the handle box, then the track with
    // kTrackSlack on each side. A press anywhere else, such as on the caption, starts nothing.
    if (valueRect().contains(position)) {
        m_drag = Drag::valuePress;
        m_startFraction = fractionOf(m_value);
    } else if (handleBox().contains(position)) {
        m_drag = Drag::handle;
        // The offset between the pointer and the handle centre is kept, so grabbing off-centre
        // does not make the handle jump.
        m_grabOffset = handleCentre().x() - position.x();
        update();
    } else if (position.x() >= left - kTrackSlack && position.x() <= right + kTrackSlack) {
        m_drag = Drag::handle;
        m_grabOffset = 0;
        // A press on the track moves the handle there at once, and the drag continues from that
        // point.
        commitValue(valueOfFraction(fractionAt(position.x())));
        update();
    }
    event->accept();
}

void SliderRow::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    switch (m_drag) {
    case Drag::handle:
        commitValue(valueOfFraction(fractionAt(position.x() + m_grabOffset)));
        break;
    // With no button held, only the hover state and the cursor follow the pointer.
    case Drag::idle: {
        const bool hovered = handleBox().contains(position);
        if (hovered != m_handleHovered) {
            m_handleHovered = hovered;
            update();
        }
        setCursor(valueRect().contains(position) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        break;
    }
    case Drag::valuePress:
        // The press stays a click until the pointer has moved kScrubThreshold px from where it was
        // pressed.
        if (std::abs(position.x() - m_pressPosition.x()) < kScrubThreshold)
            break;
        m_drag = Drag::valueScrub;
        [[fallthrough]];
    case Drag::valueScrub: {
        const double factor = (event->modifiers() & Qt::ShiftModifier) ? 0.1 : 1.0;
        // Scrubbing is relative to the value at the press, and the full range spans at least 120
        // px of pointer travel; Shift slows it tenfold. For example, with a range of 0..100 and a
        // 140 px track, a 70 px drag adds 50, or 5 with Shift.
        const double moved = (position.x() - m_pressPosition.x()) / std::max(trackWidth(), 120.0);
        commitValue(valueOfFraction(m_startFraction + factor * moved));
        break;
    }
    }
    event->accept();
}

void SliderRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = m_drag;
    m_drag = Drag::idle;
    // A value press that never became a scrub committed nothing, so it opens the editor rather
    // than finishing an edit.
    if (drag == Drag::valuePress)
        openEditor();
    else if (drag == Drag::handle || drag == Drag::valueScrub)
        finishEditing();
    update();
    event->accept();
}

void SliderRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    const bool onCaption = m_labelWidth > 0 && captionRect().contains(position);
    // A double-click away from the caption and the handle acts as an ordinary press, so a quick
    // second click on the track still moves the handle.
    if (event->button() != Qt::LeftButton || !(onCaption || handleBox().contains(position))) {
        mousePressEvent(event);
        return;
    }
    // The reset is a self-contained edit: the first finishEditing closes any edit left by the
    // first click, and the second closes the reset's own edit.
    m_drag = Drag::idle;
    finishEditing();
    emit resetRequested();
    commitValue(m_resetValue);
    finishEditing();
    update();
    event->accept();
}

void SliderRow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        openEditor();
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Jumping to either end groups with nearby key steps through the same timer.
        commitValue(event->key() == Qt::Key_Home ? m_minimum : m_maximum);
        if (m_editing)
            m_editTimer->start();
        return;
    case Qt::Key_Left:
    case Qt::Key_Down:
        stepBy(-1, modifiers);
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        stepBy(1, modifiers);
        return;
    case Qt::Key_PageUp:
        stepBy(10, modifiers);
        return;
    case Qt::Key_PageDown:
        stepBy(-10, modifiers);
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    // A single digit, sign or separator typed without Ctrl or Alt opens the editor with that
    // character as its initial text.
    if (plain && text.size() == 1 && (text.at(0).isDigit() || QStringLiteral("-+.,").contains(text.at(0)))) {
        openEditor(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SliderRow::wheelEvent(QWheelEvent* event)
{
    // Unfocused rows leave the wheel to the scroll area around them.
    if (!hasFocus() || !isEnabled()) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    // Only the direction counts, so each wheel event steps once whatever the size of its delta.
    if (delta != 0)
        stepBy(delta > 0 ? 1 : -1, event->modifiers());
    event->accept();
}

void SliderRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Losing focus ends a stepped edit at once instead of waiting for the timer.
    finishEditing();
    update();
}

void SliderRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void SliderRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool focused = hasFocus();

    if (m_labelWidth > 0) {
        const QRectF caption = captionRect();
        painter.setFont(font());
        // The caption is dimmed unless the row has focus.
        painter.setPen(Theme::color(!enabled ? Theme::textDisabled : focused ? Theme::text : Theme::textDim));
        const QString elided = QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, int(caption.width()));
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, elided);
    }

    const double left = trackLeft();
    const double span = trackWidth();
    const QPointF handle = handleCentre();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::sliderGroove));
    painter.drawRoundedRect(QRectF(left - 2, handle.y() - 1.5, span + 4, 3), 1.5, 1.5);

    if (enabled) {
        // The fill grows from the reset value, so a centred range fills from its middle.
        const double resetX = left + fractionOf(m_resetValue) * span;
        // When the handle is less than half a pixel from the reset point, no fill is drawn.
        if (std::abs(handle.x() - resetX) > 0.5) {
            painter.setBrush(Theme::color(Theme::accent));
            const double from = std::min(resetX, handle.x());
            painter.drawRoundedRect(QRectF(from, handle.y() - 1.5, std::abs(handle.x() - resetX), 3), 1.5, 1.5);
        }
    }

    if (focused && enabled) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(Theme::accent), 1.5));
        // The focus ring is drawn 2 px outside the handle's radius.
        painter.drawEllipse(handle, 7.5, 7.5);
    }

    Theme::Role handleFill = Theme::sliderHandle;
    if (!enabled)
        handleFill = Theme::textDisabled;
    else if (m_drag == Drag::handle || m_handleHovered)
        handleFill = Theme::textBright;
    painter.setPen(QPen(Theme::color(Theme::border), 1));
    painter.setBrush(Theme::color(handleFill));
    painter.drawEllipse(handle, kHandleRadius, kHandleRadius);

    // The value text is skipped while the editor covers it.
    if (!m_editor) {
        painter.setFont(font());
        painter.setPen(Theme::color(enabled ? Theme::text : Theme::textDisabled));
        painter.drawText(valueRect().adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, valueText());
    }
}

} // namespace qv::ui
