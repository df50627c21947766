#include "ui/panels/mini_slider.h"

namespace qv::ui {

MiniSlider::MiniSlider(QWidget* parent) : QWidget(parent) {}
void MiniSlider::setRange(double minimum, double maximum) { m_minimum = minimum; m_maximum = maximum; }
void MiniSlider::setValue(double value) { m_value = value; }
double MiniSlider::valueAt(double) const { return m_minimum; }
QSize MiniSlider::sizeHint() const { return {96, 22}; }
QSize MiniSlider::minimumSizeHint() const { return {36, 22}; }
void MiniSlider::mousePressEvent(QMouseEvent*) {}
void MiniSlider::mouseMoveEvent(QMouseEvent*) {}
void MiniSlider::mouseReleaseEvent(QMouseEvent*) {}
void MiniSlider::paintEvent(QPaintEvent*) {}

} // namespace qv::ui
