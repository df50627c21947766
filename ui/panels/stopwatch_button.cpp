/*
 * A checkable button that takes no focus and is drawn entirely by the keyframe stopwatch glyph,
 * which reflects the checked, enabled and hovered states. Enter and leave events track the hover
 * and repaint.
 */
#include "ui/panels/stopwatch_button.h"

#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/theme.h"

#include <QPainter>

namespace qv::ui {

StopwatchButton::StopwatchButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    Theme::updateOnChange(this);
}

QSize StopwatchButton::sizeHint() const
{
    return {18, 22};
}

QSize StopwatchButton::minimumSizeHint() const
{
    return {18, 22};
}

void StopwatchButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StopwatchButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StopwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A 16 × 16 glyph centred in the widget; at the 18 × 22 hint it sits at (1, 3).
    const QRectF glyph((width() - 16) / 2, (height() - 16) / 2, 16, 16);
    KeyframeGlyphs::paintStopwatch(&painter, glyph, isChecked(), isEnabled(), m_hovered);
}

} // namespace qv::ui
