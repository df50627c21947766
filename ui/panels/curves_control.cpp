#include "ui/panels/curves_control.h"

#include "ui/kit/histogram_data.h"

namespace qv::ui {

CurvesControl::CurvesControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent) {}
QVariant CurvesControl::value() const { return m_value; }
void CurvesControl::setValue(const QVariant&) {}
void CurvesControl::setHistogram(const HistogramData&) {}
void CurvesControl::resizeEvent(QResizeEvent*) {}

} // namespace qv::ui
