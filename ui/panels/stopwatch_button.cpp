#include "ui/panels/stopwatch_button.h"

namespace qv::ui {

StopwatchButton::StopwatchButton(QWidget* parent) : QAbstractButton(parent) { setCheckable(true); }
QSize StopwatchButton::sizeHint() const { return {18, 22}; }
QSize StopwatchButton::minimumSizeHint() const { return {18, 22}; }
void StopwatchButton::enterEvent(QEnterEvent*) {}
void StopwatchButton::leaveEvent(QEvent*) {}
void StopwatchButton::paintEvent(QPaintEvent*) {}

} // namespace qv::ui
