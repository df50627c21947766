/*
 * Paints three clickable parts (previous, toggle, next) through KeyframeGlyphs and turns left
 * clicks on them into three signals. setState stores the flags the painting depends on, mouse
 * moves track which part is under the pointer, and paintEvent hands the flags, the hovered part
 * and the enabled state to paintKeyNavigator. Hit testing and painting are both given the full
 * widget rect.
 */
#include "ui/panels/key_navigator.h"

#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv::ui {

KeyNavigator::KeyNavigator(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking delivers moves without a button held, which the hover highlight needs.
    setMouseTracking(true);
    Theme::updateOnChange(this);
}

void KeyNavigator::setState(bool hasPrevious, bool onKeyframe, bool hasNext)
{
    // Called for every row on every time step: repaint only what changed.
    if (hasPrevious == m_hasPrevious && onKeyframe == m_onKeyframe && hasNext == m_hasNext)
        return;
    m_hasPrevious = hasPrevious;
    m_onKeyframe = onKeyframe;
    m_hasNext = hasNext;
    update();
}

QSize KeyNavigator::sizeHint() const
{
    // The same fixed 42 x 22 as the minimum, so layouts never shrink the three parts.
    return {42, 22};
}

QSize KeyNavigator::minimumSizeHint() const
{
    return {42, 22};
}

void KeyNavigator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignoring non-left presses lets the parent widget handle them.
        event->ignore();
        return;
    }
    switch (KeyframeGlyphs::navigatorPartAt(QRectF(rect()), event->position())) {
    case KeyframeGlyphs::previousKeyPart:
        emit previousClicked();
        break;
    case KeyframeGlyphs::toggleKeyPart:
        emit toggleClicked();
        break;
    case KeyframeGlyphs::nextKeyPart:
        emit nextClicked();
        break;
    // A point outside all three parts emits nothing.
    default:
        break;
    }
}

void KeyNavigator::mouseMoveEvent(QMouseEvent* event)
{
    const int part = KeyframeGlyphs::navigatorPartAt(QRectF(rect()), event->position());
    // The pointer moving within one part causes no repaint.
    if (part == m_hoveredPart)
        return;
    m_hoveredPart = part;
    update();
}

void KeyNavigator::leaveEvent(QEvent* event)
{
    // -1 clears the hover, so no part stays highlighted after the pointer leaves.
    m_hoveredPart = -1;
    update();
    QWidget::leaveEvent(event);
}

void KeyNavigator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KeyframeGlyphs::paintKeyNavigator(&painter, QRectF(rect()), m_hasPrevious, m_onKeyframe, m_hasNext, m_hoveredPart,
                                      isEnabled());
}

} // namespace qv::ui
