#include "ui/panels/simple_param_controls.h"

#include "core/effect_descriptor.h"

namespace qv::ui {

NumberControl::NumberControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant NumberControl::value() const { return {}; }
void NumberControl::setValue(const QVariant&) {}
void NumberControl::setExpressionActive(bool) {}
double NumberControl::stepFor(double, double, int) { return 1; }

AngleControl::AngleControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant AngleControl::value() const { return {}; }
void AngleControl::setValue(const QVariant&) {}
void AngleControl::setExpressionActive(bool) {}

BoolControl::BoolControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant BoolControl::value() const { return {}; }
void BoolControl::setValue(const QVariant&) {}

ChoiceControl::ChoiceControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant ChoiceControl::value() const { return {}; }
void ChoiceControl::setValue(const QVariant&) {}

ColorControl::ColorControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant ColorControl::value() const { return {}; }
void ColorControl::setValue(const QVariant&) {}

PointParamControl::PointParamControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant PointParamControl::value() const { return {}; }
void PointParamControl::setValue(const QVariant&) {}
void PointParamControl::setExpressionActive(bool) {}

LayerControl::LayerControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant LayerControl::value() const { return m_layerId; }
void LayerControl::setValue(const QVariant&) {}
void LayerControl::setLayers(const QList<Entry>&) {}
void LayerControl::selectCurrent() {}

} // namespace qv::ui
