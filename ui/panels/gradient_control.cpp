#include "ui/panels/gradient_control.h"

#include "ui/panels/gradient_editor.h"

namespace qv::ui {

GradientControl::GradientControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant GradientControl::value() const { return {}; }
void GradientControl::setValue(const QVariant&) {}

} // namespace qv::ui
