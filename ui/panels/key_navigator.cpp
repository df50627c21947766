#include "ui/panels/key_navigator.h"

namespace qv::ui {

KeyNavigator::KeyNavigator(QWidget* parent) : QWidget(parent) {}
void KeyNavigator::setState(bool hasPrevious, bool onKeyframe, bool hasNext)
{
    m_hasPrevious = hasPrevious;
    m_onKeyframe = onKeyframe;
    m_hasNext = hasNext;
}
QSize KeyNavigator::sizeHint() const { return {42, 22}; }
QSize KeyNavigator::minimumSizeHint() const { return {42, 22}; }
void KeyNavigator::mousePressEvent(QMouseEvent*) {}
void KeyNavigator::mouseMoveEvent(QMouseEvent*) {}
void KeyNavigator::leaveEvent(QEvent*) {}
void KeyNavigator::paintEvent(QPaintEvent*) {}

} // namespace qv::ui
