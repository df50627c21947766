#include "ui/panels/gradient_editor.h"

namespace qv::ui {

GradientEditor::GradientEditor(QWidget* parent) : QWidget(parent) {}
void GradientEditor::setGradient(const model::Gradient& gradient) { m_stops = gradient; }
QRectF GradientEditor::barRect() const { return {}; }
double GradientEditor::markerX(int) const { return 0; }
QSize GradientEditor::sizeHint() const { return {200, 55}; }
QSize GradientEditor::minimumSizeHint() const { return {120, 55}; }
void GradientEditor::mousePressEvent(QMouseEvent*) {}
void GradientEditor::mouseMoveEvent(QMouseEvent*) {}
void GradientEditor::mouseReleaseEvent(QMouseEvent*) {}
void GradientEditor::resizeEvent(QResizeEvent*) {}
void GradientEditor::paintEvent(QPaintEvent*) {}
void GradientEditor::syncFields() {}
void GradientEditor::resortSelected() {}
void GradientEditor::removeSelected() {}

} // namespace qv::ui
